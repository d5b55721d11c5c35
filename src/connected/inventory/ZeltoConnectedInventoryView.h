#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/screen/ZeltoConnectedDirectoryRequest.h"
#include "connected/inventory/ZeltoConnectedInventoryCSV.h"
#include "connected/session/ZeltoCancelToken.h"
#include "domain/ZeltoInventorySummary.h"
#include "ui/ZeltoFileChooser.h"

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class ZeltoConnectedDirectoryPagination;
class ZeltoConnectedDirectorySearch;
class ZeltoConnectedInventoryTableModel;
class ZeltoInventorySummaryView;
class ZeltoQuickNumbers;

// The "Inventario" section of the connected register: the branch's articles
// page by page, or, once a kind or stock filter is chosen, the whole catalog
// filtered here; the whole branch's stock summary; and every inventory write
// of the connected mode, through the sheets it opens (article, stock
// movement, tax treatment, quick number), the deletion and the CSV export.
// It keeps only view state, which starts afresh each time it is made. Every
// read is keyed by the request it was made for: an answer to a request that
// is no longer current changes nothing.
class ZeltoConnectedInventoryView final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { all, product, service };
    enum class Availability { all, available, replenish, out, untracked };

    // The sheet on screen; its id decides when another replaces it.
    struct Route {
        enum class Kind { edit, quickNumber, movement, tax, create, createService };
        Kind kind = Kind::create;
        // edit: the article's id.
        QString productID;
        // quickNumber, movement (none when reviewing the pending movement).
        std::optional<ZeltoConnectedProduct> product;
        // tax: the articles.
        std::set<QString> ids;

        // "edit-<id>", "quick-number-<id>", "movement", "tax", "create",
        // "create-service".
        QString id() const;
    };

    struct SummaryRequest {
        ZeltoConnectedScope scope;
        int64_t catalogRevision = 0;
        QUuid refresh;
        bool operator==(const SummaryRequest&) const = default;
    };

    // A flag another screen raises to ask for the new-service editor.
    struct ServiceRequest {
        std::function<bool()> value;
        std::function<void(bool)> set;
    };

    struct Inputs {
        ZeltoConnectedScope scope;
        std::optional<ZeltoConnectedCatalogClient> client;
        std::optional<QString> currency;
        std::optional<QString> locale;
        int64_t catalogRevision = 0;
        // None: a read-only screen that opens no sheet.
        std::optional<ZeltoConnectedDirectoryAdministration> administration;
        std::optional<ServiceRequest> serviceRequest;
        // Told after every write this screen or its sheets made.
        std::function<void()> onChange;
        QPointer<ZeltoQuickNumbers> quickNumbers;
        // Where the export is saved and the article images are read from.
        ZeltoFileChooser chooser = ZeltoFileChooser::system();
    };

    struct State {
        QString query;
        ZeltoConnectedDirectoryRequest request;
        // Paged mode: the page read.
        std::shared_ptr<const ZeltoConnectedProductPage> page;
        // Filtered mode: the whole list read, and the places in it that
        // pass the filters, in the order read.
        std::shared_ptr<const std::vector<ZeltoConnectedProduct>> catalog;
        std::optional<std::vector<const ZeltoConnectedProduct*>> filtered;
        std::vector<ZeltoConnectedCatalogCategory> categories;
        std::optional<int64_t> categoryID;
        Kind kind = Kind::all;
        Availability availability = Availability::all;
        std::set<QString> selection;
        std::optional<Route> route;
        std::optional<ZeltoConnectedProduct> removal;
        bool pendingMovement = false;
        std::optional<QString> notice;
        std::optional<QString> failure;
        bool loading = true;
        bool working = false;
        std::optional<QString> categoryNotice;
        QUuid summaryRefresh = QUuid::createUuid();
        std::optional<ZeltoInventorySummary> summary;
        bool summaryUnavailable = false;
        std::optional<ZeltoConnectedInventoryCSV> exportDocument;
        bool exporting = false;
        bool preparingExport = false;
    };

    static constexpr int64_t kPageSize = 100;
    static constexpr size_t kLargestTaxSelection = 200;

    explicit ZeltoConnectedInventoryView(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedInventoryView() override;

    const State& state() const { return m_state; }
    const Inputs& inputs() const { return m_inputs; }
    // What the table lists: the filtered articles, else the page's.
    std::vector<const ZeltoConnectedProduct*> products() const;
    // The one selected article still listed, or none.
    std::optional<ZeltoConnectedProduct> selected() const;
    SummaryRequest summaryRequest() const;

    // The row filter of filtered mode.
    static bool byFilters(const ZeltoConnectedProduct& product, Kind kind, Availability availability);
    // A price of the table, in the tenant's currency and locale when they
    // name one, else in pesos.
    QString price(int64_t cents) const;
    static QString title(Kind kind);
    static QString title(Availability availability);

    // The search field's submission (trimmed): page 1 of that query.
    void search(const QString& query);
    // The current query at `page`, under a fresh request id.
    void lookup(int64_t page);
    void setKind(Kind kind);
    void setAvailability(Availability availability);
    void setCategory(std::optional<int64_t> categoryID);
    // A new revision of the workspace's catalog: the same page again, and
    // the summary.
    void setCatalogRevision(int64_t revision);
    // "Actualizar".
    void refreshAll();
    // Opens the new-service editor when the request is raised and may be
    // acted on (inventory rights, no sheet, categories known).
    void takeServiceRequest();
    void setRoute(std::optional<Route> route);
    QDialog* sheet() const;
    // Opens the delete confirmation; "Eliminar" runs the deletion.
    void requestRemoval(const ZeltoConnectedProduct& product);
    QMessageBox* removalConfirmation() const;
    void exportInventory();
    // What a filtered read ends with: the articles that pass `kind` and
    // `availability` (as they were when the read began) become the rows.
    void showFiltered(std::shared_ptr<const std::vector<ZeltoConnectedProduct>> read, Kind kind,
                      Availability availability);

    QTableView* table() const { return m_table; }
    ZeltoConnectedInventoryTableModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static QCoro::Task<> load(QPointer<ZeltoConnectedInventoryView> self, ZeltoConnectedDirectoryRequest request,
                              ZeltoCancelToken cancel);
    static QCoro::Task<> loadSummary(QPointer<ZeltoConnectedInventoryView> self, SummaryRequest request,
                                     ZeltoCancelToken cancel);
    static QCoro::Task<> loadCategories(QPointer<ZeltoConnectedInventoryView> self, ZeltoCancelToken cancel);
    static QCoro::Task<> deleteProduct(QPointer<ZeltoConnectedInventoryView> self, ZeltoConnectedProduct product);
    static QCoro::Task<> prepareExport(QPointer<ZeltoConnectedInventoryView> self);
    void setRequest(ZeltoConnectedDirectoryRequest request);
    void reloadSummary();
    void reloadCategories();
    void reloadFromFirst();
    void checkPendingMovement();
    void changed();
    void saveQuickNumber(const ZeltoConnectedProduct& product, const QString& text);
    void saveExport();
    QDialog* makeSheet(const Route& route);
    void showRows();
    void syncSelection();
    void render();
    void renderHeader();

    Inputs m_inputs;
    ZeltoConnectedCatalogClient m_client;
    State m_state;
    ZeltoCancelToken m_listCancel;
    ZeltoCancelToken m_summaryCancel;
    ZeltoCancelToken m_categoryCancel;
    bool m_started = false;
    bool m_syncingSelection = false;
    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_removalBox;

    QWidget* m_progress;
    QPushButton* m_new = nullptr;
    QToolButton* m_actions = nullptr;
    QAction* m_editAction = nullptr;
    QAction* m_movementAction = nullptr;
    QAction* m_taxAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QPushButton* m_pendingButton = nullptr;
    QToolButton* m_export;
    QToolButton* m_refresh;
    QStackedWidget* m_summaryStrip;
    ZeltoInventorySummaryView* m_summary;
    ZeltoConnectedDirectorySearch* m_search;
    QComboBox* m_kindPicker;
    QComboBox* m_availabilityPicker;
    QComboBox* m_categoryPicker;
    QLabel* m_categoryNotice;
    QLabel* m_notice;
    QStackedWidget* m_content;
    QWidget* m_failurePage;
    QWidget* m_loadingPage;
    QTableView* m_table;
    QWidget* m_emptyPage;
    ZeltoConnectedInventoryTableModel* m_model;
    // Each tax treatment's name by its code, as last read.
    std::map<QString, QString> m_taxNames;
    ZeltoConnectedDirectoryPagination* m_pagination;
    QLabel* m_count;
};

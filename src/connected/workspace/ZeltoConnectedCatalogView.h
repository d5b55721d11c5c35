#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedCatalogCategory.h"
#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/catalog/ZeltoConnectedStockAvailability.h"
#include "connected/sale/wire/ZeltoConnectedSaleLine.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "connected/workspace/ZeltoConnectedCodeRow.h"
#include "ui/ZeltoCatalogItem.h"
#include "ui/ZeltoRegisterShiftStatus.h"

class QBoxLayout;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ZeltoCatalogItemsView;
class ZeltoCatalogLayoutPicker;
class ZeltoClock;
class ZeltoConnectedScanLookup;
class ZeltoSettingsStore;

// The selling catalog of an open connected register: the branch's articles
// a page of 100 at a time, filtered by category, subcategory and a typed
// search, with the register's shift read on every refresh (loading first,
// then what the service said). One load runs at a time (`busy`): a refresh
// waits for the running one in short steps, a search, a page change or a
// filter change asked meanwhile is dropped. While it is the live selling
// surface, the stock of the tracked articles on
// screen is asked again every 15 s. Articles reach the open order through
// what the register hands it (`setInputs`).
class ZeltoConnectedCatalogView final : public QWidget {
    Q_OBJECT
public:
    using OnShiftStatus = std::function<void(ZeltoRegisterShiftStatus)>;

    static constexpr int64_t kPageSize = 100;

    // What the register hands the catalog, again on every change of the
    // sale or of the section.
    struct Inputs {
        // Formatting of the tiles' prices.
        std::optional<QString> currency;
        std::optional<QString> locale;
        // The catalog is the selling surface on screen.
        bool isActive = false;
        // A new value asks for the keyboard in the search field.
        QUuid focusRequest;
        // The order takes articles now.
        bool canAdd = false;
        // The order becomes a quotation: any article may pass its stock.
        bool quoteOnly = false;
        // The order may sell without stock where nothing is reserved.
        bool stockException = false;
        // Live stock by product document id.
        std::map<QString, ZeltoConnectedStockAvailability> stock;
        std::vector<ZeltoConnectedSaleLine> cartLines;
        // One unit; throws the refusal to show.
        std::function<void(const ZeltoConnectedProduct&)> add;
        // A scanned article with the per-scan quantity; throws the refusal.
        std::function<void(const ZeltoConnectedProduct&, int64_t)> addScanned;
        // Asks the service for the stock of these articles; the answers come
        // back through `stock`.
        std::function<QCoro::Task<>(QStringList)> refreshStock;
        // Opens the branch's order a scanned or typed folio names; false
        // when none does. May throw the failure to show.
        std::function<QCoro::Task<bool>(QString)> openScannedOrder;
    };

    struct State {
        std::optional<ZeltoConnectedProductPage> page;
        // 1-based.
        int64_t pageNumber = 1;
        // Raised after every page read; the tiles fetch their photos again.
        int64_t photoRefreshRevision = 0;
        // A scanned article, shown alone instead of the page.
        std::optional<ZeltoConnectedProduct> lookup;
        std::vector<ZeltoConnectedCatalogCategory> categories;
        std::optional<int64_t> categoryID;
        std::optional<int64_t> subcategoryID;
        // The search field as typed.
        QString query;
        // The trimmed text of the last search; every page read uses it.
        QString appliedQuery;
        // One load runs.
        bool busy = false;
        // The running load is a filter change: results dimmed, paging hidden.
        bool applyingFilter = false;
        std::optional<QString> notice;
    };

    // What the results show: any change starts them again at the top.
    struct CollectionPosition {
        QString query;
        int64_t page = 1;
        std::optional<QString> scan;
        std::optional<int64_t> category;
        std::optional<int64_t> subcategory;

        bool operator==(const CollectionPosition&) const = default;
    };

    ZeltoConnectedCatalogView(ZeltoConnectedScope scope, ZeltoConnectedCatalogClient client,
                              ZeltoSettingsStore& settings, bool uiTesting, ZeltoClock& clock,
                              OnShiftStatus onShiftStatus, QWidget* parent = nullptr);
    ~ZeltoConnectedCatalogView() override;

    // A new revision reads the catalog and the shift again (the first one
    // at once, and with it the whole catalog for the scans); the page
    // number, the search and the filter stay.
    void setRevision(int64_t revision);
    // The service said its catalog changed: scans stop trusting what they
    // read before.
    void catalogChanged();
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    ZeltoConnectedCodeRow& codeRow() const { return *m_codeRow; }
    // The register's counter actions, shown under the title (owned here).
    void setCounterActions(QWidget* actions);

    const State& state() const { return m_state; }
    const std::optional<ZeltoConnectedProductPage>& page() const { return m_state.page; }
    bool isBusy() const { return m_state.busy; }
    const QString& appliedQuery() const { return m_state.appliedQuery; }
    // The message under the controls; empty when none is shown. While a
    // scan waits for the register's first full read of its catalog, how far
    // that read is.
    QString notice() const;
    // Answers the code row's scans.
    ZeltoConnectedScanLookup& scanLookup() const { return *m_scanLookup; }

    // The scanned article alone, else the page's articles.
    std::span<const ZeltoConnectedProduct> rows() const;
    // "Resultado del escaneo", "1 artículo" or "N artículos".
    QString resultCount() const;
    // Of the chosen category; of every category, each id once, when none is.
    std::vector<ZeltoConnectedCatalogCategory::Subcategory> availableSubcategories() const;
    // The tracked articles on screen, sorted; none while the catalog is not
    // the live surface.
    QStringList stockRequestIDs() const;
    CollectionPosition collectionPosition() const;
    // The tile of `product`, with its line of the order when it has one.
    ZeltoCatalogItem item(const ZeltoConnectedProduct& product, const ZeltoConnectedSaleLine* cartLine) const;

    // A chip: dropped while a load runs or when it is the filter in force.
    void applyFilter(std::optional<int64_t> category, std::optional<int64_t> subcategory);
    // One unit of `product` into the order; the refusal becomes the notice.
    void addProduct(const ZeltoConnectedProduct& product);
    // Reads the register's shift again for its badge alone, apart from the
    // loads: no loading report, and only the newest shift read is told.
    void refreshShift();

Q_SIGNALS:
    // The state changed.
    void changed();

private:
    static QCoro::Task<> refresh(QPointer<ZeltoConnectedCatalogView> self, ZeltoCancelToken token);
    // Reads page `number` under the applied search and filter; never
    // touches `busy`, which its callers hold.
    static QCoro::Task<> fetchPage(QPointer<ZeltoConnectedCatalogView> self, int64_t number, ZeltoCancelToken token);
    static QCoro::Task<> loadPage(QPointer<ZeltoConnectedCatalogView> self, int64_t number);
    static QCoro::Task<> loadFilteredPage(QPointer<ZeltoConnectedCatalogView> self, ZeltoCancelToken token);
    static QCoro::Task<> search(QPointer<ZeltoConnectedCatalogView> self);
    // Return in the search: an order folio ("#…") opens its order; any
    // other text is searched, then its exact match is added.
    static QCoro::Task<> searchAndOpen(QPointer<ZeltoConnectedCatalogView> self);
    static QCoro::Task<> pollStock(QPointer<ZeltoConnectedCatalogView> self, QStringList ids, ZeltoCancelToken token);
    static QCoro::Task<> rereadShift(QPointer<ZeltoConnectedCatalogView> self, uint64_t read);

    void buildHeader(QVBoxLayout* column);
    void buildSearch(QVBoxLayout* column);
    void buildControls(QVBoxLayout* column);
    void buildResults(QVBoxLayout* column);
    void buildPagination(QVBoxLayout* column);
    QPushButton* chip(const QString& title, const QString& identifier, std::function<void()> action);
    // Redraws from the state and inputs and follows what they key.
    void sync();
    void showSearchBorder();
    std::optional<QString> shownNotice() const;
    void showNotice();
    void showChips();
    // The category chips beside the count and the layout while they fit
    // there whole, else on a line of their own above them.
    void fitControls();
    void showResults();
    void showPagination();
    void followStock();
    void report(ZeltoRegisterShiftStatus status);
    void searchOrFocus();
    void clearSearch();
    void resizeEvent(QResizeEvent* event) override;
    static ZeltoConnectedCodeRow::Inputs codeRowInputs(QPointer<ZeltoConnectedCatalogView> self);

    ZeltoConnectedScope m_scope;
    ZeltoConnectedCatalogClient m_client;
    ZeltoSettingsStore& m_settings;
    bool m_uiTesting = false;
    ZeltoClock& m_clock;
    OnShiftStatus m_onShiftStatus;
    // Answers the code row's scans (owned here).
    ZeltoConnectedScanLookup* m_scanLookup = nullptr;
    Inputs m_inputs;
    State m_state;
    std::optional<int64_t> m_revision;
    bool m_inputsSet = false;
    // A folio from the search field is being looked up.
    bool m_openingOrder = false;

    ZeltoCancelToken m_refreshing;
    ZeltoCancelToken m_filtering;
    ZeltoCancelToken m_polling;
    ZeltoCancelToken m_shiftReading;
    // Counts the shift reads started: an older one's answer is not told.
    uint64_t m_shiftRead = 0;
    std::optional<QStringList> m_polledIDs;
    std::optional<CollectionPosition> m_shownPosition;
    // What the chip rows were last built from: ids and names.
    std::vector<std::pair<int64_t, QString>> m_shownCategories;
    std::vector<std::pair<int64_t, QString>> m_shownSubcategories;

    QToolButton* m_refreshButton = nullptr;
    QVBoxLayout* m_counterSlot = nullptr;
    QBoxLayout* m_searchControls = nullptr;
    QWidget* m_searchField = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearButton = nullptr;
    QToolButton* m_searchButton = nullptr;
    ZeltoConnectedCodeRow* m_codeRow = nullptr;
    QBoxLayout* m_controlsRow = nullptr;
    QBoxLayout* m_controlsTail = nullptr;
    QScrollArea* m_categories = nullptr;
    QWidget* m_categorySpace = nullptr;
    QWidget* m_miniProgress = nullptr;
    QLabel* m_count = nullptr;
    ZeltoCatalogLayoutPicker* m_layoutPicker = nullptr;
    QScrollArea* m_subcategories = nullptr;
    QLabel* m_notice = nullptr;
    QStackedWidget* m_content = nullptr;
    QGraphicsOpacityEffect* m_dimming = nullptr;
    ZeltoCatalogItemsView* m_items = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDetail = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_blank = nullptr;
    QWidget* m_filterLoading = nullptr;
    QWidget* m_pagination = nullptr;
    QPushButton* m_backButton = nullptr;
    QWidget* m_pagingRow = nullptr;
    QLabel* m_pageLabel = nullptr;
    QToolButton* m_previousButton = nullptr;
    QToolButton* m_nextButton = nullptr;
};

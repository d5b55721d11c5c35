#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "connected/workspace/ZeltoConnectedCodeRow.h"
#include "ui/ZeltoRegisterShiftStatus.h"

class QLabel;
class QLineEdit;
class QToolButton;
class ZeltoCatalogItemsView;
class ZeltoClock;
class ZeltoConnectedAccount;
class ZeltoSettingsStore;

// The selling catalog of an open connected register: the first page of the
// branch's articles in the tile grid, and the register's shift read, which
// it reports on every refresh (loading first, then what the service said).
// A refresh runs at its first revision (the register builds it hidden, so
// that its answer settles the register) and at every new one; a refresh
// asked while one runs waits for it, then reads the same page again.
// Its add buttons and Return in the search hand articles to the open order
// through what the register gives it (`setOrder`).
class ZeltoConnectedCatalogView final : public QWidget {
    Q_OBJECT
public:
    using OnShiftStatus = std::function<void(ZeltoRegisterShiftStatus)>;
    // Opens the branch's order a scanned code names; true when one opened.
    using FindOrder = std::function<QCoro::Task<bool>(QString)>;

    static constexpr int64_t kPageSize = 100;

    // What the open order lets the catalog do, handed again on every change
    // of the sale.
    struct Order {
        // The order takes articles now.
        bool canAdd = false;
        // Units of each product already in the order, by document id.
        std::map<QString, int64_t> quantities;
        // Adds one unit; throws the refusal to show.
        std::function<void(const ZeltoConnectedProduct&)> add;
        // Adds a scanned article with the per-scan quantity; throws the
        // refusal to show.
        std::function<void(const ZeltoConnectedProduct&, int64_t)> addScanned;
    };

    ZeltoConnectedCatalogView(ZeltoConnectedScope scope, ZeltoConnectedAccount& account, ZeltoSettingsStore& settings,
                              bool uiTesting, ZeltoClock& clock, OnShiftStatus onShiftStatus,
                              QWidget* parent = nullptr);
    ~ZeltoConnectedCatalogView() override;

    // A new revision reads the catalog and the shift again.
    void setRevision(int64_t revision);
    const std::optional<ZeltoConnectedProductPage>& page() const { return m_page; }
    bool isBusy() const { return m_busy; }
    const QString& appliedQuery() const { return m_appliedQuery; }
    void setOrder(Order order);
    void setFindOrder(FindOrder findOrder) { m_findOrder = std::move(findOrder); }
    ZeltoConnectedCodeRow& codeRow() const { return *m_codeRow; }
    // The article of the last scan, shown alone until the next page read.
    const std::optional<ZeltoConnectedProduct>& lookup() const { return m_lookup; }
    // The message under the search; empty when none is shown.
    QString notice() const;

private:
    static QCoro::Task<> refresh(QPointer<ZeltoConnectedCatalogView> self);
    // Reads page 1 for the applied search; false when the view went.
    static QCoro::Task<bool> loadFirstPage(QPointer<ZeltoConnectedCatalogView> self);
    // Applies the typed search (dropped while a load runs).
    static QCoro::Task<> search(QPointer<ZeltoConnectedCatalogView> self);
    // Return in the search: applies it, then adds the article whose SKU,
    // barcode or name is the text.
    static QCoro::Task<> searchAndAdd(QPointer<ZeltoConnectedCatalogView> self);
    void addProduct(const QString& id);
    void setNotice(const std::optional<QString>& text);
    void searchOrFocus();
    void showPage();
    void report(ZeltoRegisterShiftStatus status);
    void setBusy(bool busy);
    static ZeltoConnectedCodeRow::Inputs codeRowInputs(QPointer<ZeltoConnectedCatalogView> self);

    ZeltoConnectedScope m_scope;
    ZeltoConnectedAccount& m_account;
    ZeltoClock& m_clock;
    OnShiftStatus m_onShiftStatus;
    std::optional<int64_t> m_revision;
    bool m_busy = false;
    std::optional<ZeltoConnectedProductPage> m_page;
    Order m_order;
    FindOrder m_findOrder;
    std::optional<ZeltoConnectedProduct> m_lookup;

    // The trimmed text of the last search; every page read uses it.
    QString m_appliedQuery;

    QLineEdit* m_search = nullptr;
    QToolButton* m_searchButton = nullptr;
    ZeltoCatalogItemsView* m_items = nullptr;
    QLabel* m_notice = nullptr;
    ZeltoConnectedCodeRow* m_codeRow = nullptr;
};

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/session/ZeltoConnectedScope.h"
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
// Adding to the order waits for the sale screen: the add buttons stay
// disabled, with their reason.
class ZeltoConnectedCatalogView final : public QWidget {
    Q_OBJECT
public:
    using OnShiftStatus = std::function<void(ZeltoRegisterShiftStatus)>;

    static constexpr int64_t kPageSize = 100;

    ZeltoConnectedCatalogView(ZeltoConnectedScope scope, ZeltoConnectedAccount& account, ZeltoSettingsStore& settings,
                              bool uiTesting, ZeltoClock& clock, OnShiftStatus onShiftStatus,
                              QWidget* parent = nullptr);
    ~ZeltoConnectedCatalogView() override;

    // A new revision reads the catalog and the shift again.
    void setRevision(int64_t revision);
    const std::optional<ZeltoConnectedProductPage>& page() const { return m_page; }
    bool isBusy() const { return m_busy; }
    const QString& appliedQuery() const { return m_appliedQuery; }

private:
    static QCoro::Task<> refresh(QPointer<ZeltoConnectedCatalogView> self);
    // Reads page 1 for the applied search; false when the view went.
    static QCoro::Task<bool> loadFirstPage(QPointer<ZeltoConnectedCatalogView> self);
    // Applies the typed search (dropped while a load runs).
    static QCoro::Task<> search(QPointer<ZeltoConnectedCatalogView> self);
    void searchOrFocus();
    void showPage();
    void report(ZeltoRegisterShiftStatus status);

    ZeltoConnectedScope m_scope;
    ZeltoConnectedAccount& m_account;
    ZeltoClock& m_clock;
    OnShiftStatus m_onShiftStatus;
    std::optional<int64_t> m_revision;
    bool m_busy = false;
    std::optional<ZeltoConnectedProductPage> m_page;

    // The trimmed text of the last search; every page read uses it.
    QString m_appliedQuery;

    QLineEdit* m_search = nullptr;
    QToolButton* m_searchButton = nullptr;
    ZeltoCatalogItemsView* m_items = nullptr;
    QLabel* m_notice = nullptr;
};

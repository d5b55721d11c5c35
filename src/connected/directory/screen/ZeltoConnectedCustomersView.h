#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/screen/ZeltoConnectedDirectoryRequest.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/session/ZeltoCancelToken.h"
#include "platform/ZeltoClock.h"

class QDialog;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class ZeltoConnectedDirectoryPagination;
class ZeltoConnectedDirectorySearch;

// The connected register's customers section: the branch's directory
// customers page by page, or, when the directory is refused to this user or
// there is no directory client, the owner's plain search as one page. A row
// opens the customer's file (or the owner's detail view); "Nuevo cliente"
// opens the editor. Loads are keyed by their request: an answer for a
// request that is no longer current changes nothing.
class ZeltoConnectedCustomersView final : public QWidget {
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>>(QString query)>;
    // A view of one customer, given the list's reload.
    using Detail = std::function<QWidget*(const ZeltoConnectedCheckoutCustomer& customer, std::function<void()> reload)>;

    // A flag another screen raises to ask for the new-customer sheet.
    struct CreateRequest {
        std::function<bool()> value;
        std::function<void(bool)> set;
    };

    struct State {
        QString query;
        ZeltoConnectedDirectoryRequest request;
        std::vector<ZeltoConnectedCheckoutCustomer> customers;
        std::map<QString, ZeltoDirectoryCustomer> contacts;
        std::optional<QString> failure;
        bool loading = false;
        int64_t pageCount = 1;
    };

    // `zone` is the branch's, in which the customer's file dates orders.
    ZeltoConnectedCustomersView(Search search, std::optional<ZeltoConnectedDirectoryAdministration> administration,
                                std::optional<CreateRequest> createRequest, std::optional<Detail> detail,
                                QWidget* parent = nullptr, QTimeZone zone = ZeltoTimeZone::branch());
    ~ZeltoConnectedCustomersView() override;

    const State& state() const { return m_state; }
    // Consumes a raised create request: opens the editor when this user may
    // create customers, else only lowers the flag.
    void takeCreateRequest();
    // The same query and page again.
    void reload();
    // The sheet on screen, if any.
    QDialog* sheet() const { return m_sheet; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<> load(QPointer<ZeltoConnectedCustomersView> self, ZeltoConnectedDirectoryRequest request,
                              ZeltoCancelToken cancel);
    void setRequest(ZeltoConnectedDirectoryRequest request);
    void render();
    void fillTable();
    void openCustomer(const ZeltoConnectedCheckoutCustomer& customer);
    void openCreate();
    void present(QDialog* sheet);

    Search m_search;
    std::optional<ZeltoConnectedDirectoryAdministration> m_administration;
    std::optional<CreateRequest> m_createRequest;
    std::optional<Detail> m_detail;
    QTimeZone m_zone;
    State m_state;
    ZeltoCancelToken m_cancel;
    bool m_started = false;
    QPointer<QDialog> m_sheet;

    QToolButton* m_refresh;
    ZeltoConnectedDirectorySearch* m_searchBar;
    QStackedWidget* m_content;
    QWidget* m_failurePage;
    QWidget* m_loadingPage;
    QTableWidget* m_table;
    QWidget* m_emptyPage;
    ZeltoConnectedDirectoryPagination* m_pagination;
};

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/reports/ZeltoConnectedSalesPage.h"
#include "connected/session/ZeltoCancelToken.h"

class QComboBox;

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class ZeltoConnectedSalesRows;

// The branch's sales history: a page of sales at a time with a folio
// search, an optional status filter, the page's totals, paging and the
// detail of one sale in a sheet. It never talks to the service: its pages
// come from the operations its builder hands it.
class ZeltoConnectedSalesView final : public QWidget {
    Q_OBJECT
public:
    using Status = ZeltoConnectedSaleSummary::Status;
    using Load = std::function<QCoro::Task<ZeltoConnectedSalesPage>(QString query, int64_t page, ZeltoCancelToken)>;
    using LoadStatus = std::function<QCoro::Task<ZeltoConnectedSalesPage>(QString query, int64_t page,
                                                                          std::optional<Status>, ZeltoCancelToken)>;
    // The content of a sale's sheet, given a callback that reloads the list
    // and one that closes the sheet.
    using OrderDetail = std::function<QWidget*(const ZeltoConnectedSaleSummary&, std::function<void()> reload,
                                               std::function<void()> dismiss)>;

    struct Inputs {
        std::optional<QString> currency;
        std::optional<QString> locale;
        std::optional<QString> timeZone;
        Load load;
        bool showTitle = true;
        bool pendingOnly = false;
        int64_t reloadRevision = 0;
        // When given, every load goes through it and the status filter is
        // offered (unless pendingOnly).
        LoadStatus loadStatus;
        // Without it the sheet shows the sale's own summary.
        OrderDetail orderDetail;
    };

    // The load wanted now; a change to an unequal value starts it.
    struct Request {
        QString query;
        int64_t page = 1;
        int64_t version = 0;
        std::optional<Status> status;
        bool openMatch = false;
        bool operator==(const Request&) const = default;
    };

    struct State {
        QString text;
        Request request;
        std::optional<ZeltoConnectedSalesPage> page;
        std::optional<QString> failure;
        bool loading = false;
        std::optional<ZeltoConnectedSaleSummary> selection;
        bool operator==(const State&) const = default;
    };

    explicit ZeltoConnectedSalesView(Inputs inputs, QWidget* parent = nullptr);
    ~ZeltoConnectedSalesView() override;

    const State& state() const { return m_state; }
    // The builder's counter: a new value reloads the list.
    void setReloadRevision(int64_t revision);
    // The search text, trimmed of white space and "#" at both ends, as the
    // query of page 1; with `openMatch` the matching sale opens.
    void submitSearch(bool openMatch);
    // The sheet of the selected sale, while it is open.
    QDialog* sheet() const { return m_sheet; }

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    void setRequest(Request request);
    void render();
    void openSelection();
    QWidget* summary(const ZeltoConnectedSaleSummary& sale, QDialog* sheet);
    static QCoro::Task<> fetch(QPointer<ZeltoConnectedSalesView> view, Request request, ZeltoCancelToken cancel);

    Inputs m_inputs;
    State m_state;
    ZeltoCancelToken m_loading;
    QPointer<QDialog> m_sheet;
    bool m_rendering = false;
    bool m_renderPending = false;

    QPushButton* m_refresh = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_clear = nullptr;
    QComboBox* m_status = nullptr;
    QStackedWidget* m_results = nullptr;
    QWidget* m_loadingPane = nullptr;
    QWidget* m_failurePane = nullptr;
    QLabel* m_failureText = nullptr;
    QWidget* m_emptyPane = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QTableView* m_table = nullptr;
    ZeltoConnectedSalesRows* m_rows = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_totals = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_pageText = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
};

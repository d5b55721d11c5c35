#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ZeltoClock;

// The search-and-pick panel with which the cashier attaches a customer of
// the branch to the order, or sets it back to the general public. It stores
// nothing and never reaches the service itself: the host searches and
// receives the pick.
class ZeltoConnectedSaleCustomers final : public QWidget {
    Q_OBJECT

public:
    using Search = std::function<QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>>(QString query)>;
    // Nothing means "Público general".
    using Choose = std::function<void(std::optional<ZeltoConnectedCheckoutCustomer>)>;

    // The pause that lets typing settle before one search goes out.
    static constexpr std::chrono::milliseconds kPause{250};

    ZeltoConnectedSaleCustomers(std::optional<ZeltoConnectedCheckoutCustomer> selection, Search search, Choose choose,
                                ZeltoClock& clock, QWidget* parent = nullptr);

    const std::vector<ZeltoConnectedCheckoutCustomer>& customers() const { return m_customers; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& failure() const { return m_failure; }

private:
    void setQuery(const QString& query);
    static QCoro::Task<> load(QPointer<ZeltoConnectedSaleCustomers> panel, QString query, quint64 run);
    void refresh();

    std::optional<ZeltoConnectedCheckoutCustomer> m_selection;
    Search m_search;
    Choose m_choose;
    ZeltoClock& m_clock;
    QString m_query;
    std::vector<ZeltoConnectedCheckoutCustomer> m_customers;
    bool m_loading = false;
    std::optional<QString> m_failure;
    // Only the newest run may write: each new text starts a new one.
    quint64 m_run = 0;

    QLineEdit* m_field = nullptr;
    QPushButton* m_general = nullptr;
    QLabel* m_status = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
};

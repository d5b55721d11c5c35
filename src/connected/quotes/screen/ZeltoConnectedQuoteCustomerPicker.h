#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class ZeltoClock;

// The small sheet that picks the customer of a new quote: the branch's
// customers searched by name as the operator types (each text searched
// once it stands for 170 ms), and "Público general" for none. It reports
// the choice and leaves closing to whoever opened it.
class ZeltoConnectedQuoteCustomerPicker final : public QDialog {
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>>(QString)>;
    using Choose = std::function<void(std::optional<ZeltoConnectedCheckoutCustomer>)>;

    static constexpr std::chrono::milliseconds kDebounce{170};

    ZeltoConnectedQuoteCustomerPicker(Search search, Choose choose, ZeltoClock& clock, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const std::vector<ZeltoConnectedCheckoutCustomer>& rows() const { return m_rows; }
    const std::optional<QString>& error() const { return m_error; }

private:
    static QCoro::Task<> searching(QPointer<ZeltoConnectedQuoteCustomerPicker> picker, int generation, QString query);
    void start();
    void refresh();

    Search m_search;
    Choose m_choose;
    ZeltoClock& m_clock;
    // Each text searched is a generation; only the current one may change
    // what the picker shows.
    int m_generation = 0;
    bool m_loading = true;
    std::vector<ZeltoConnectedCheckoutCustomer> m_rows;
    std::optional<QString> m_error;

    QLineEdit* m_query = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorLine = nullptr;
    QListWidget* m_list = nullptr;
};

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/session/ZeltoCancelToken.h"
#include "platform/ZeltoClock.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ZeltoSegmentedRow;

// One customer's file: its data, its purchases and its quotes, each read
// from the directory when its tab, page or a reload asks for it. Only the
// read of the tab on screen may write: switching tabs cancels the read
// still running, and a late answer changes nothing.
class ZeltoConnectedCustomerDossier final : public QDialog {
    Q_OBJECT
public:
    enum class Tab { information, purchases, quotes };
    // The account statement of the customer, made when it is shown.
    using Credit = std::function<QWidget*()>;

    // The key of the read the screen wants.
    struct Load {
        Tab section = Tab::information;
        int64_t page = 1;
        int64_t revision = 0;

        bool operator==(const Load&) const = default;
    };

    struct State {
        Tab section = Tab::information;
        std::optional<ZeltoDirectoryCustomer> record;
        std::optional<ZeltoDirectoryCustomerQuotes> quotes;
        std::optional<QString> failure;
        bool busy = true;
        std::map<Tab, int64_t> pages;
        int64_t revision = 0;
    };

    // "Datos", "Compras", "Cotizaciones".
    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRaw(const QString& text);
    // How an order or quote status reads.
    static QString status(const QString& raw);
    // A quote's total as the quotes tab shows it, "—" when it does not read.
    static QString quoteTotal(const ZeltoDirectoryCustomerQuotes::Quote& quote);
    // An order's day in the branch's zone, or the first ten characters when
    // the time does not read.
    static QString orderDay(const QString& createdAt, const QTimeZone& zone);

    ZeltoConnectedCustomerDossier(ZeltoConnectedCheckoutCustomer customer,
                                  ZeltoConnectedDirectoryAdministration administration, std::function<void()> onChange,
                                  std::optional<Credit> credit, QWidget* parent = nullptr,
                                  QTimeZone zone = ZeltoTimeZone::branch());
    ~ZeltoConnectedCustomerDossier() override;

    const State& state() const { return m_state; }
    void selectTab(Tab tab);
    void selectPage(int64_t page);
    QPushButton* editButton() const { return m_edit; }
    QStackedWidget* content() const { return m_content; }

private:
    static QCoro::Task<> load(QPointer<ZeltoConnectedCustomerDossier> self, Load key, ZeltoCancelToken cancel);
    int64_t currentPage() const;
    void start();
    void render();
    QWidget* information();
    QWidget* purchases();
    QWidget* quotes();
    QWidget* pageRow(int64_t count, QWidget* parent);
    void openEditor();
    void openCredit();

    ZeltoConnectedCheckoutCustomer m_customer;
    ZeltoConnectedDirectoryAdministration m_administration;
    std::function<void()> m_onChange;
    std::optional<Credit> m_credit;
    QTimeZone m_zone;
    State m_state;
    ZeltoCancelToken m_cancel;

    QLabel* m_title;
    QPushButton* m_edit = nullptr;
    ZeltoSegmentedRow* m_tabs;
    QStackedWidget* m_content;
};

#include "e2e/EveryScreenStates.h"

#include <tuple>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include "connected/cash/ZeltoConnectedCashClosePanel.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ScreenWalks.h"
#include "e2e/ShopDaySteps.h"
#include "e2e/ShopDayTable.h"

using namespace ProgramDriver;

namespace {

using ScreenWalks::Start;

// The window of the visible widget named `inside`, once shown.
QWidget* windowOf(const char* inside)
{
    return waitShown(inside)->window();
}

void press(const QWidget& root, const QString& text)
{
    auto* button = qobject_cast<QAbstractButton*>(buttonLabelled(root, text));
    if (!button)
        throw Fault(QStringLiteral("no button %1").arg(text).toStdString());
    button->click();
}

// Goes back to the section `row` of `window` and returns the window.
QWidget* section(QWidget& window, const char* row)
{
    click(row);
    return &window;
}

// The local "Cobrar" over an order of two, with `method` chosen.
ScreenWalker::Reach localCheckout(QWidget& window, const QString& method)
{
    return [window = QPointer<QWidget>(&window), method]() -> QWidget* {
        section(*window, "zelto-pos-register");
        EveryScreenStates::orderOfTwo("order-empty-state", "zelto-catalog-add-product");
        click("open-checkout");
        QWidget* sheet = windowOf("checkout-form");
        QAbstractButton* choice = ScreenWalks::shownButton(*sheet, QStringLiteral("checkout-method-") + method);
        if (!choice)
            return nullptr;
        choice->click();
        return sheet;
    };
}

// The local close, counted by denominations: two notes of 200.
ScreenWalker::Reach localClosing(QWidget& window)
{
    return [window = QPointer<QWidget>(&window)]() -> QWidget* {
        section(*window, "zelto-pos-cash");
        press(*window, QStringLiteral("Preparar cierre"));
        QWidget* sheet = windowOf("cash-close-expected");
        press(*sheet, QStringLiteral("Denominaciones"));
        type(sheet->findChild<QLineEdit*>(QStringLiteral("cash-denomination-20000")), QStringLiteral("2"));
        return sheet;
    };
}

// The history of local closes, as its sheet opens.
ScreenWalker::Reach localHistory(QWidget& window)
{
    return [window = QPointer<QWidget>(&window)]() -> QWidget* {
        section(*window, "zelto-pos-cash");
        click("zelto-local-cash-history");
        return windowOf("zelto-local-cash-history-sheet");
    };
}

ScreenWalker::Reach sectionReach(QWidget& window, const char* row)
{
    return [window = QPointer<QWidget>(&window), row]() -> QWidget* { return section(*window, row); };
}

// An order of two charged in cash at the local register.
void sellLocal(QWidget& window)
{
    localCheckout(window, QStringLiteral("cash"))();
    click("confirm-checkout");
    waitShown("sale-recorded-subtitle");
    click("receipt-done");
    waitFor([] { return !shown("sale-recorded"); }, QStringLiteral("the receipt closed"));
}

// The local shift closed, counted as expected in its total.
void closeLocal(QWidget& window)
{
    section(window, "zelto-pos-cash");
    press(window, QStringLiteral("Preparar cierre"));
    QWidget* sheet = windowOf("cash-close-expected");
    const QString expected = waitShown<QLabel>("cash-close-expected")->text();
    for (QLineEdit* line : sheet->findChildren<QLineEdit*>())
        if (line->accessibleName() == QStringLiteral("Efectivo contado"))
            type(line, QString(expected).remove(QLatin1Char('$')).remove(QLatin1Char(',')));
    click("cash-close-submit");
    waitFor([] { return !shown("cash-close-submit"); }, QStringLiteral("the shift closed"));
}

// The connected "Cobrar" over an order of two, with `method` chosen.
ScreenWalker::Reach connectedCheckout(const QString& method)
{
    return [method]() -> QWidget* {
        ShopDaySteps::sellingReady();
        EveryScreenStates::orderOfTwo("zelto-connected-sale-empty", "zelto-connected-add-product");
        click("zelto-connected-sale-checkout");
        click(QStringLiteral("zelto-connected-sale-method-%1").arg(method).toLatin1().constData());
        return windowOf("zelto-connected-sale-method-card");
    };
}

// The connected close sheet, as a person opens it again: on its count.
ZeltoConnectedCashClosePanel& closeSheet(QWidget& window)
{
    section(window, "zelto-pos-cash");
    click("zelto-connected-cash-close");
    ZeltoConnectedCashClosePanel* sheet = nullptr;
    waitFor([&] { return (sheet = ShopDaySteps::shownOfType<ZeltoConnectedCashClosePanel>()) != nullptr; },
            QStringLiteral("the close sheet"));
    // A close the walk left under review is counted again.
    if (auto* back = ScreenWalks::shownButton(*sheet, QStringLiteral("zelto-connected-cash-close-back")))
        back->click();
    return *sheet;
}

// The connected close, counted by denominations: two notes of 200.
ScreenWalker::Reach connectedClosing(QWidget& window)
{
    return [window = QPointer<QWidget>(&window)]() -> QWidget* {
        ZeltoConnectedCashClosePanel& sheet = closeSheet(*window);
        press(sheet, QStringLiteral("Denominaciones"));
        type(sheet.findChild<QLineEdit*>(QStringLiteral("zelto-connected-denomination-20000")), QStringLiteral("2"));
        return &sheet;
    };
}

// María's statement, in the customers section, a payment typed in.
ScreenWalker::Reach statement(QWidget& window)
{
    return [window = QPointer<QWidget>(&window)]() -> QWidget* {
        section(*window, "zelto-pos-customers");
        click("zelto-connected-customers-open-cus-1");
        click("zelto-connected-customer-dossier-statement");
        QWidget* sheet = windowOf("zelto-customer-credit-pay");
        // A payment on account typed in: "Registrar abono" can be pressed.
        waitFor([] { return shown("zelto-customer-credit-payment-amount")->isEnabled(); },
                QStringLiteral("the statement read"));
        type("zelto-customer-credit-payment-amount", QStringLiteral("10"));
        type("zelto-customer-credit-received", QStringLiteral("20"));
        return sheet;
    };
}

ScreenWalker::Reach tableTwo(bool precheck)
{
    return [precheck]() -> QWidget* {
        QWidget& tables = ShopDayTable::openTable(QStringLiteral("Mesa 2"));
        if (precheck) {
            click("zelto-connected-serve-precheck");
            waitShown("zelto-connected-serve-precheck-total");
        }
        return &tables;
    };
}

// What María buys on her account, so that her statement has a debt to pay.
void sellOnAccount()
{
    ShopDaySteps::sellingReady();
    EveryScreenStates::orderOfTwo("zelto-connected-sale-empty", "zelto-connected-add-product");
    ShopDaySteps::chooseCustomer(QStringLiteral("Mar"), "cus-1");
    click("zelto-connected-sale-checkout");
    click("zelto-connected-sale-method-credit");
    click("zelto-connected-sale-submit");
    ShopDaySteps::receiptFolio();
    click("zelto-connected-sale-done");
    waitFor([] { return !shown("zelto-connected-sale-recorded"); }, QStringLiteral("the sheet closed"));
}

// The connected shift closed, its count the expected cash.
void closeConnected(QWidget& window)
{
    section(window, "zelto-pos-cash");
    const QString expected = labelNamed(window, QStringLiteral("Efectivo esperado"));
    ZeltoConnectedCashClosePanel& sheet = closeSheet(window);
    press(sheet, QStringLiteral("Importe total"));
    type("zelto-connected-cash-counted", QString(expected).remove(QLatin1Char('$')).remove(QLatin1Char(',')));
    click("zelto-connected-cash-close-review");
    // The section may still be reading the shift the walk left it on: the
    // close, refused meanwhile ("Hay otra consulta de caja en curso."), is
    // asked again once that answer is in.
    QElapsedTimer asked;
    waitFor(
        [&] {
            if (shown("zelto-connected-cash-report"))
                return true;
            auto* submit = shown<QAbstractButton>("zelto-connected-cash-close-submit");
            if (submit && submit->isEnabled() && (!asked.isValid() || asked.elapsed() > 500)) {
                submit->click();
                asked.start();
            }
            return false;
        },
        QStringLiteral("the shift closed"));
}

ScreenWalker::Reach connectedReport(QWidget& window)
{
    return [window = QPointer<QWidget>(&window)]() -> QWidget* {
        section(*window, "zelto-pos-cash");
        click("zelto-connected-cash-report");
        return windowOf("zelto-cash-report");
    };
}

}  // namespace

namespace EveryScreenStates {

void openForBusiness()
{
    click("zelto-pos-cash");
    click("zelto-local-cash-open");
    QWidget* sheet = waitShown("zelto-local-cash-open-sheet");
    type(sheet->findChild<QLineEdit*>(), QStringLiteral("500"));
    auto* open = qobject_cast<QAbstractButton*>(buttonLabelled(*sheet, QStringLiteral("Abrir turno")));
    if (!open)
        throw Fault("the shift's sheet offers no Abrir turno");
    open->click();
    waitFor([] { return !shown("zelto-local-cash-open-sheet"); }, QStringLiteral("the shift opened"));
    stockTwoArticles();
}

void stockTwoArticles()
{
    click("zelto-pos-inventory");
    for (const auto& [name, price, code] :
         {std::tuple{"Cuaderno", "35", "PAP-001"}, std::tuple{"Lapicero", "12.50", "PAP-002"}}) {
        click("zelto-local-inventory-new");
        type("zelto-local-product-name", QString::fromLatin1(name));
        type("zelto-local-product-sku", QString::fromLatin1(code));
        type("zelto-local-product-price", QString::fromLatin1(price));
        type("zelto-local-product-stock", QStringLiteral("20"));
        // Its first tax treatment.
        auto* tax = waitShown<QComboBox>("zelto-local-product-tax");
        tax->setCurrentIndex(1);
        Q_EMIT tax->activated(1);
        click("zelto-local-product-save");
        waitFor([] { return !shown("zelto-local-product-save"); }, QStringLiteral("the article saved"));
    }
    click("zelto-pos-register");
}

void orderOfTwo(const char* empty, const char* add)
{
    if (!shown(empty))
        return;
    int added = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>(QString::fromLatin1(add)))
            if (added < 2 && button->isVisible() && button->isEnabled()) {
                button->click();
                ++added;
            }
    waitFor([&] { return !shown(empty); }, QStringLiteral("an order of two articles"));
}

void walkLocal(QWidget& window, const QString& where)
{
    // The count stays a count: its sheet's "Cerrar turno" would close the
    // shift the other starts need.
    const ScreenWalker::Options open = ScreenWalks::options(ScreenWalks::leaving() << QStringLiteral("cash-close-submit"));
    ScreenWalks::walk({Start{QStringLiteral("Cobrar con tarjeta"), localCheckout(window, QStringLiteral("card"))},
                       Start{QStringLiteral("Cobrar con transferencia"), localCheckout(window, QStringLiteral("transfer"))},
                       Start{QStringLiteral("Cobrar mixto"), localCheckout(window, QStringLiteral("mixed"))},
                       Start{QStringLiteral("Cierre por denominaciones"), localClosing(window)}},
                      where, open);
    sellLocal(window);
    closeLocal(window);
    ScreenWalks::walk({Start{QStringLiteral("Ventas"), sectionReach(window, "zelto-pos-sales")},
                       Start{QStringLiteral("Historial de cierres"), localHistory(window)}},
                      where + QStringLiteral(" › Turno cerrado"));
}

void walkConnected(QWidget& window, const QString& where)
{
    // Nor does a charge start on the terminal: it would hold the register
    // until it settles (its wait is a walk of its own).
    const ScreenWalker::Options open =
        ScreenWalks::options(ScreenWalks::leaving() << QStringLiteral("zelto-connected-cash-close-submit")
                                                    << QStringLiteral("zelto-connected-sale-terminal-start"));
    sellOnAccount();
    ScreenWalks::walk({Start{QStringLiteral("Cobrar con tarjeta"), connectedCheckout(QStringLiteral("card"))},
                       Start{QStringLiteral("Cobrar mixto"), connectedCheckout(QStringLiteral("mixed"))},
                       Start{QStringLiteral("Cierre por denominaciones"), connectedClosing(window)},
                       Start{QStringLiteral("Estado de cuenta"), statement(window)},
                       Start{QStringLiteral("Mesa 2"), tableTwo(false)},
                       Start{QStringLiteral("Mesa 2 · Precuenta"), tableTwo(true)}},
                      where, open);
    closeConnected(window);
    ScreenWalks::walk({Start{QStringLiteral("Reporte de cierre de caja"), connectedReport(window)}},
                      where + QStringLiteral(" › Turno cerrado"));
}

void walkCardWait(const QString& where)
{
    // The charge started once; the register then offers to see it again.
    const auto waiting = []() -> QWidget* {
        ShopDaySteps::sellingReady();
        if (shown("zelto-connected-sale-terminal-open")) {
            click("zelto-connected-sale-terminal-open");
        } else {
            connectedCheckout(QStringLiteral("card"))();
            click("zelto-connected-sale-terminal-start");
        }
        return windowOf("zelto-connected-sale-terminal-waiting");
    };
    ScreenWalks::walk({Start{QStringLiteral("Cobro en terminal"), waiting}}, where);
}

}  // namespace EveryScreenStates

#include <ostream>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoLocalization.h"
#include "app/ZeltoMainWindow.h"
#include "domain/ZeltoMoney.h"
#include "e2e/EveryScreenStates.h"
#include "e2e/KeyboardWalk.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopFake.h"
#include "support/MemoryKeyring.h"
#include "support/TestChild.h"
#include "support/guide/ZeltoGuideHost.h"

// The keyboard walk of the every-screen check: in each register
// (demonstration, free local, connected) a sale is made with keys alone, as
// a cashier who does not reach for the mouse makes it, and after each step
// the walk looks where the keyboard focus landed. Each fault is told as
// "shown keys STEP: FAULT"; the test expects none.

using namespace ProgramDriver;

namespace KeyboardWalk {

// The names the walk looks for, in the register it walks.
struct Names {
    const char* code;
    const char* quantity;
    const char* add;
    const char* checkout;
    const char* cash;
    // The cash received, the field "Cobrar" opens on.
    const char* received;
    const char* units;
};

const Names kLocal{"zelto-local-scan", "zelto-local-scan-quantity", "zelto-catalog-add-product", "open-checkout",
                   "order-quick-tender", "cash-received", "order-units"};
const Names kConnected{"zelto-connected-scan", "zelto-connected-scan-quantity", "zelto-connected-add-product",
                       "zelto-connected-sale-checkout", "zelto-connected-sale-shortcut-cash",
                       "zelto-connected-sale-cash-received", "zelto-connected-sale-units"};

void fault(const QString& step, const QString& what)
{
    tell(QStringLiteral("keys"), {step + QLatin1Char(':'), what});
}

// The focus on the widget named `name`, once the step's own work is done;
// told when it is elsewhere.
bool expectFocus(const QString& step, const char* name)
{
    const bool there = QTest::qWaitFor(
        [&] {
            const QWidget* now = focused();
            return now && now->objectName() == QLatin1String(name);
        },
        5000);
    if (!there)
        fault(step, QStringLiteral("the focus is on %1, not on %2").arg(describe(focused()), QString::fromLatin1(name)));
    return there;
}

int unitsInOrder(const Names& names)
{
    auto* units = shown<QLabel>(names.units);
    return units ? units->text().section(QLatin1Char(' '), 0, 0).toInt() : 0;
}

bool isCard(const QWidget* widget, const Names& names)
{
    return widget && widget->objectName() == QLatin1String(names.add);
}

// Tells every stop of `stops` that comes before the one it follows on
// screen (the column `column` of the window, its left and right edges).
void tellDisorder(const QString& step, QWidget* from, const QList<QWidget*>& stops, int left, int right)
{
    QWidget* previous = from;
    for (QWidget* stop : stops) {
        if (!stop)
            continue;
        const QRect at = place(stop);
        if (at.center().x() < left || at.center().x() > right)
            fault(step, QStringLiteral("%1 lies outside its column").arg(describe(stop)));
        else if (!comesAfter(previous, stop))
            fault(step, QStringLiteral("%1 comes after %2 but lies before it").arg(describe(stop), describe(previous)));
        previous = stop;
    }
}

// The code field takes a code and Return, as a scanner types them.
void scan(const Names& names, const QString& code, int units)
{
    const int before = unitsInOrder(names);
    typeKeys(code);
    press(Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return unitsInOrder(names) == before + units; }, kStepMilliseconds))
        fault(QStringLiteral("scan ") + code,
              QStringLiteral("the order has %1 units, not %2").arg(unitsInOrder(names)).arg(before + units));
    expectFocus(QStringLiteral("scan ") + code, names.code);
}

// The walk of one register, from its code field holding the focus, with
// articles whose codes are `first` and `second` on sale: it ends with the
// sale recorded and the register ready for the next.
void sell(const Names& names, const QString& first, const QString& second, const std::function<void()>& charge)
{
    scan(names, first, 1);

    // The quantity per scan, set and confirmed with "Listo" (Return).
    press(Qt::Key_Tab);
    if (expectFocus(QStringLiteral("Tab from the code field"), names.quantity)) {
        press(Qt::Key_Space);
        press(Qt::Key_Backspace);
        typeKeys(QStringLiteral("2"));
        press(Qt::Key_Return);
        if (expectFocus(QStringLiteral("Listo of the quantity per scan"), names.code))
            scan(names, second, 2);
    }

    // A scan shows its article alone; the whole catalog comes back by keys.
    if (shown("zelto-connected-back-to-catalog")) {
        tabUntil([](const QWidget* stop) { return stop && stop->objectName() == QLatin1String("zelto-connected-back-to-catalog"); },
                 30);
        press(Qt::Key_Space);
        // The grid makes the tiles it shows: at 1,024 × 768 a row and a half.
        waitFor([] { return !shown("zelto-connected-back-to-catalog") && allNamed(QStringLiteral("catalog-tile")).size() >= 2; },
                QStringLiteral("the whole catalog"));
    }

    // Tab walks the catalog in screen order, down to one card, and on to
    // the order column past the cards at once.
    QWidget* code = shown(names.code);
    code->setFocus();
    const int catalogRight = place(code->parentWidget()).right() + 1;
    QList<QWidget*> stops = tabUntil([&](const QWidget* stop) { return isCard(stop, names); }, 20);
    if (stops.isEmpty() || !isCard(stops.last(), names)) {
        fault(QStringLiteral("Tab from the code field"),
              QStringLiteral("no card within 20 stops: %1").arg(describe(stops.value(stops.size() - 1))));
        return;
    }
    tellDisorder(QStringLiteral("Tab over the catalog"), code, stops, 0, catalogRight);
    QWidget* card = stops.last();
    QWidget* firstCard = nullptr;
    for (QWidget* add : allNamed(QString::fromLatin1(names.add)))
        if (add->isEnabled() && (!firstCard || comesAfter(add, firstCard)))
            firstCard = add;
    if (card != firstCard)
        fault(QStringLiteral("Tab into the cards"),
              QStringLiteral("it reaches %1, not the first card %2").arg(describe(card), describe(firstCard)));

    // The arrows move over the cards as they lie; Return adds the card's
    // article.
    press(Qt::Key_Right);
    QWidget* right = focused();
    if (!isCard(right, names) || right == card || place(right).top() != place(card).top()
        || place(right).left() <= place(card).left())
        fault(QStringLiteral("Right on a card"), QStringLiteral("the focus is on %1").arg(describe(right)));
    // A row below, when the catalog has one.
    bool rowBelow = false;
    for (QWidget* add : allNamed(QString::fromLatin1(names.add)))
        rowBelow = rowBelow || (add->isEnabled() && place(add).top() > place(right).top());
    if (rowBelow) {
        press(Qt::Key_Down);
        QWidget* below = focused();
        if (!isCard(below, names) || place(below).top() <= place(right).top())
            fault(QStringLiteral("Down on a card"), QStringLiteral("the focus is on %1").arg(describe(below)));
        press(Qt::Key_Up);
    }
    press(Qt::Key_Left);
    const int before = unitsInOrder(names);
    const QString chosen = focused() ? focused()->accessibleName() : QString();
    press(Qt::Key_Return);
    if (!QTest::qWaitFor([&] { return unitsInOrder(names) == before + 1; }, kStepMilliseconds))
        fault(QStringLiteral("Return on a card"), QStringLiteral("the order still has %1 units").arg(before));
    if (!QTest::qWaitFor([&] { return focused() && focused()->accessibleName() == chosen; }, 5000))
        fault(QStringLiteral("Return on a card"), QStringLiteral("the focus left %1 for %2").arg(chosen, describe(focused())));

    // One stop for the cards: the next Tab is the order column's, which it
    // walks down to "Cobrar", and right after it the quick payments.
    stops = tabUntil([&](const QWidget* stop) { return stop && stop->objectName() == QLatin1String(names.checkout); },
                     40);
    if (stops.isEmpty() || stops.last()->objectName() != QLatin1String(names.checkout)) {
        fault(QStringLiteral("Tab from the cards"), QStringLiteral("no %1 within 40 stops").arg(QString::fromLatin1(names.checkout)));
    } else {
        if (isCard(stops.first(), names))
            fault(QStringLiteral("Tab from the cards"), QStringLiteral("it goes on to another card"));
        tellDisorder(QStringLiteral("Tab down the order column"), stops.first(), stops.mid(1), catalogRight, 1024);
        press(Qt::Key_Tab);
    }
    QWidget* quickCash = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->accessibleName() == QStringLiteral("Cobrar con efectivo"))
                quickCash = button;
    if (!quickCash)
        throw Fault("no “Cobrar con efectivo”");
    if (focused() != quickCash) {
        fault(QStringLiteral("Tab after Cobrar"),
              QStringLiteral("the focus is on %1, not on “Cobrar con efectivo”").arg(describe(focused())));
        quickCash->setFocus();
    }
    // From the quick payments round to the code field nothing of the order
    // column above them is met: its controls made as the order grew were
    // reached on the way down.
    QWidget* column = quickCash;
    while (column->parentWidget() && place(column->parentWidget()).left() >= catalogRight)
        column = column->parentWidget();
    stops = tabUntil([&](const QWidget* stop) { return !stop || stop->objectName() == QLatin1String(names.code); }, 80);
    for (QWidget* stop : stops)
        if (stop && column->isAncestorOf(stop) && place(stop).top() < place(quickCash).top())
            fault(QStringLiteral("Tab after the quick payments"),
                  QStringLiteral("%1 comes after them but lies above them").arg(describe(stop)));
    quickCash->setFocus();

    // "Cobrar" is one key away from anywhere in the selling section:
    // Ctrl+Return; Escape gives the focus back.
    press(Qt::Key_Return, Qt::ControlModifier);
    expectFocus(QStringLiteral("Ctrl+Return"), names.received);
    press(Qt::Key_Escape);
    if (!QTest::qWaitFor([&] { return focused() == quickCash; }, 5000))
        fault(QStringLiteral("Escape on Cobrar"), QStringLiteral("the focus is on %1").arg(describe(focused())));

    // The sale, from "Cobrar con efectivo".
    quickCash->setFocus();
    press(Qt::Key_Space);
    if (expectFocus(QStringLiteral("Cobrar con efectivo"), names.received))
        charge();
    if (unitsInOrder(names) != 0)
        fault(QStringLiteral("the sale"), QStringLiteral("the order still has %1 units").arg(unitsInOrder(names)));
    expectFocus(QStringLiteral("the sale recorded and its sheet closed"), names.code);
}

// Return in the cash field (the total is there), then "Listo" on the
// receipt, its default.
void chargeLocally()
{
    press(Qt::Key_Return);
    waitShown("sale-recorded");
    press(Qt::Key_Return);
    if (!QTest::qWaitFor([] { return !shown("sale-recorded"); }, 5000))
        fault(QStringLiteral("Return on the receipt"), QStringLiteral("the receipt stays"));
}

// "Exacto" for the cash received, the sale sent with Return on its button,
// and "Nueva venta", which the recorded sale's receipt gives the focus.
void chargeConnected()
{
    waitFor([] { return shown<QAbstractButton>("zelto-connected-sale-cash-exact"); }, QStringLiteral("the quote"));
    press(Qt::Key_Tab);
    if (!expectFocus(QStringLiteral("Tab from the cash received"), "zelto-connected-sale-cash-exact"))
        return;
    press(Qt::Key_Space);
    waitFor([] { return shown<QAbstractButton>("zelto-connected-sale-submit")->isEnabled(); },
            QStringLiteral("the sale ready to send"));
    for (int stop = 0; stop < 12 && focused() && focused()->objectName() != QLatin1String("zelto-connected-sale-submit");
         ++stop)
        press(Qt::Key_Tab);
    if (!expectFocus(QStringLiteral("Tab to the send button"), "zelto-connected-sale-submit"))
        return;
    press(Qt::Key_Return);
    waitShown("zelto-connected-sale-recorded");
    if (!expectFocus(QStringLiteral("the sale recorded"), "zelto-connected-sale-done"))
        return;
    press(Qt::Key_Return);
    waitFor([] { return !shown("zelto-connected-sale-recorded"); }, QStringLiteral("the receipt closed"));
}

// The lists by keys: Tab reaches each table, the next Tab leaves it for the
// control after it, Shift+Tab comes back and the next Shift+Tab leaves it
// upwards; the arrows move between its rows and Return opens the current
// one, as a click on it does.
namespace Lists {

bool isNamed(const QWidget* widget, const char* name)
{
    return widget && widget->objectName() == QLatin1String(name);
}

// The section of the row `row`, chosen by keys on the sidebar.
void section(const char* row)
{
    waitShown(row)->setFocus();
    press(Qt::Key_Space);
}

// Tab from the focus into the table `name`, out of it and back both ways;
// the focus ends on the table. False when Tab never reaches it.
bool tabThrough(const QString& step, const char* name)
{
    const QList<QWidget*> stops = tabUntil([&](const QWidget* stop) { return isNamed(stop, name); }, 40);
    if (stops.isEmpty() || !isNamed(stops.last(), name)) {
        fault(step, QStringLiteral("Tab reaches no %1 within 40 stops").arg(QString::fromLatin1(name)));
        return false;
    }
    QWidget* table = stops.last();
    const auto outside = [table](const QWidget* stop) { return stop && stop != table && !table->isAncestorOf(stop); };
    press(Qt::Key_Tab);
    if (!outside(focused()))
        fault(step, QStringLiteral("Tab stays in the table, on %1").arg(describe(focused())));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    if (focused() != table)
        fault(step, QStringLiteral("Shift+Tab goes to %1, not back to the table").arg(describe(focused())));
    table->setFocus(Qt::BacktabFocusReason);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    if (!outside(focused()))
        fault(step, QStringLiteral("Shift+Tab stays in the table, on %1").arg(describe(focused())));
    table->setFocus(Qt::TabFocusReason);
    return true;
}

// Return on the table's current row opens a sheet over the window, which
// Escape closes.
void opensByReturn(const QString& step)
{
    const QPointer<QWidget> under = QApplication::activeModalWidget();
    QPointer<QWidget> sheet;
    press(Qt::Key_Return);
    if (!QTest::qWaitFor(
            [&] {
                sheet = QApplication::activeModalWidget();
                return sheet && sheet != under && sheet->isVisible();
            },
            5000)) {
        fault(step, QStringLiteral("Return on a row opens nothing"));
        return;
    }
    press(Qt::Key_Escape);
    if (!QTest::qWaitFor([&] { return !sheet || !sheet->isVisible(); }, 5000))
        fault(step, QStringLiteral("Escape leaves %1 open").arg(describe(sheet)));
}

// From the inventory table holding the focus: a stock entry of the first
// article that follows its stock, by keys. "Registrar movimiento" is the
// movement sheet's default, so Return in "Unidades" presses it: it refuses
// 12.5, records 2, and Return then closes the receipt.
void moveStock()
{
    const QString step = QStringLiteral("Registrar movimiento");
    QAction* movement = nullptr;
    for (QAction* action : waitShown<QToolButton>("zelto-local-inventory-actions")->menu()->actions())
        if (action->text() == step)
            movement = action;
    if (!movement)
        throw Fault("the inventory's actions offer no Registrar movimiento");
    // The arrows choose the row.
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    for (int row = 0; row < 20 && !movement->isEnabled(); ++row)
        press(Qt::Key_Down);
    for (int stop = 0; stop < 20 && !isNamed(focused(), "zelto-local-inventory-actions"); ++stop)
        press(Qt::Key_Tab, Qt::ShiftModifier);
    if (!movement->isEnabled() || !isNamed(focused(), "zelto-local-inventory-actions")) {
        fault(step, QStringLiteral("no article to move by keys, or Shift+Tab reaches no “…”"));
        return;
    }
    // The menu runs its own loop once open: its keys are pressed from there.
    auto* inMenu = new QTimer(movement);
    inMenu->setInterval(10);
    QObject::connect(inMenu, &QTimer::timeout, inMenu, [inMenu, movement] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        inMenu->deleteLater();
        for (int item = 0; item < 4 && menu->activeAction() != movement; ++item)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    inMenu->start();
    press(Qt::Key_Space);
    if (!expectFocus(step, "zelto-local-inventory-movement-quantity"))
        waitShown("zelto-local-inventory-movement-quantity")->setFocus();
    typeKeys(QStringLiteral("12.5"));
    press(Qt::Key_Return);
    const auto refused = [] {
        const QWidget* sheet = QApplication::activeModalWidget();
        return sheet && showsText(*sheet, QStringLiteral("Ingresa una cantidad entera."));
    };
    if (!QTest::qWaitFor(refused, 5000))
        fault(step, QStringLiteral("Return in Unidades with 12.5 says nothing"));
    press(Qt::Key_Tab);
    expectFocus(QStringLiteral("Tab from Unidades"), "zelto-local-inventory-movement-reason");
    typeKeys(QStringLiteral("Compra a proveedor"));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_A, Qt::ControlModifier);
    typeKeys(QStringLiteral("2"));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    if (!QTest::qWaitFor([] { return shown("zelto-local-inventory-movement-receipt") != nullptr; }, 5000)) {
        fault(step, QStringLiteral("Enter in Unidades records nothing"));
        return;
    }
    press(Qt::Key_Return);
    if (!QTest::qWaitFor([] { return !shown("zelto-local-inventory-movement-receipt"); }, 5000))
        fault(step, QStringLiteral("Return on the receipt leaves it open"));
}

// The local register's lists: its customers, its sales (the walk's sale
// among them) and its inventory, with a stock entry.
void walkLocal()
{
    section("zelto-pos-customers");
    if (shown("zelto-customers-table") && tabThrough(QStringLiteral("Clientes"), "zelto-customers-table"))
        opensByReturn(QStringLiteral("Return on a customer"));
    section("zelto-pos-sales");
    if (tabThrough(QStringLiteral("Ventas"), "zelto-local-sales-table"))
        opensByReturn(QStringLiteral("Return on a sale"));
    section("zelto-pos-inventory");
    if (tabThrough(QStringLiteral("Inventario"), "zelto-local-inventory-table"))
        moveStock();
    section("zelto-pos-register");
}

// The customer's statement reached by keys from the customers' list, and a
// payment on account of 10 pesos received with 20 in cash, registered.
void payOnAccount(QAbstractItemView& customers, const QString& name)
{
    const QString step = QStringLiteral("Estado de cuenta");
    const auto onHerRow = [&] { return customers.currentIndex().siblingAtColumn(0).data(Qt::AccessibleTextRole) == name; };
    for (int row = 0; row < customers.model()->rowCount() && !onHerRow(); ++row)
        press(Qt::Key_Down);
    if (!onHerRow())
        fault(step, QStringLiteral("Down never reaches %1's row").arg(name));
    press(Qt::Key_Return);
    const QList<QWidget*> stops = tabUntil(
        [](const QWidget* stop) { return isNamed(stop, "zelto-connected-customer-dossier-statement"); }, 30);
    if (stops.isEmpty() || !isNamed(stops.last(), "zelto-connected-customer-dossier-statement")) {
        fault(step, QStringLiteral("Tab reaches no “Estado de cuenta” on %1's file").arg(name));
        return;
    }
    press(Qt::Key_Space);
    waitFor(
        [] {
            const QWidget* amount = shown("zelto-customer-credit-payment-amount");
            return amount && amount->isEnabled();
        },
        QStringLiteral("the statement read"));
    if (!tabThrough(step, "zelto-customer-credit-orders"))
        return;
    // Down the payment form under the table.
    const std::pair<const char*, const char*> form[] = {{"zelto-customer-credit-payment-amount", "10"},
                                                        {"zelto-customer-credit-method", nullptr},
                                                        {"zelto-customer-credit-received", "20"},
                                                        {"zelto-customer-credit-confirmed", " "},
                                                        {"zelto-customer-credit-pay", nullptr}};
    for (const auto& [control, keys] : form) {
        press(Qt::Key_Tab);
        if (!expectFocus(QStringLiteral("Tab down the payment form"), control))
            return;
        if (keys)
            typeKeys(QString::fromLatin1(keys));
    }
    press(Qt::Key_Space);
    const QString change = waitShown<QLabel>("zelto-customer-credit-change")->text();
    if (change != ZeltoMoney::formatted(1'000))
        fault(step, QStringLiteral("the change given is %1, not $10.00").arg(change));
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
}

// The connected register's lists: its sales, its customers, and a payment
// on account in the statement of María, who owes.
void walkConnected()
{
    section("zelto-pos-sales");
    waitFor([] { return shown("zelto-connected-sales-table") != nullptr; }, QStringLiteral("the sales listed"));
    if (tabThrough(QStringLiteral("Ventas"), "zelto-connected-sales-table"))
        opensByReturn(QStringLiteral("Return on a sale"));
    section("zelto-pos-customers");
    waitFor([] { return shown("zelto-connected-customers-table") != nullptr; }, QStringLiteral("the customers listed"));
    if (tabThrough(QStringLiteral("Clientes"), "zelto-connected-customers-table"))
        payOnAccount(*shown<QAbstractItemView>("zelto-connected-customers-table"), QStringLiteral("María López"));
    section("zelto-pos-register");
}

}  // namespace Lists

// The program as the user starts it: the tour already seen, so that the
// walk starts where a cashier does every day.
void skipTheTour(ZeltoSettingsStore& defaults)
{
    defaults.setValue(QString::fromLatin1(ZeltoGuideHost::kIntroKey), true);
}

int walkLocal(const QString& folder, bool freeLocal)
{
    ZeltoLocalization::install();
    QApplication::setOrganizationName(QStringLiteral("Quembino"));
    QApplication::setApplicationName(QStringLiteral("Quembino Zelto"));
    ZeltoQSettingsStore defaults(folder + QStringLiteral("/settings.ini"));
    skipTheTour(defaults);
    Quembino_ZeltoApp app(defaults, {QStringLiteral("quembino-zelto")}, zeltoOpenDemoRegister);
    app.writeModeFlags(false, freeLocal);
    ZeltoMainWindow& window = app.mainWindow();
    window.resize(1024, 768);
    window.show();
    window.activateWindow();
    try {
        if (freeLocal) {
            // The start panel: the business's name, then Return.
            waitShown("zelto-free-business-name")->setFocus();
            typeKeys(QStringLiteral("Tienda Centro"));
            press(Qt::Key_Return);
            if (!QTest::qWaitFor([] { return shown("zelto-pos-sidebar") != nullptr; }, 5000)) {
                fault(QStringLiteral("Return in the business's name"), QStringLiteral("the business did not open"));
                click("zelto-free-open");
            }
        }
        waitShown("zelto-pos-sidebar");
        expectFocus(QStringLiteral("the register open"), kLocal.code);
        QString first = QStringLiteral("DEMO-001");
        QString second = QStringLiteral("DEMO-002");
        if (freeLocal) {
            EveryScreenStates::openForBusiness();
            first = QStringLiteral("PAP-001");
            second = QStringLiteral("PAP-002");
        }
        waitShown(kLocal.code)->setFocus();
        sell(kLocal, first, second, chargeLocally);
        Lists::walkLocal();
    } catch (const std::exception& failure) {
        return tellFault(failure);
    }
    return 0;
}

}  // namespace KeyboardWalk

ZELTO_TEST_CHILD_WITHOUT_APPLICATION(keysDemonstration)
{
    return asTheProgram([&] { return KeyboardWalk::walkLocal(arguments.at(0), false); });
}

ZELTO_TEST_CHILD_WITHOUT_APPLICATION(keysFreeLocal)
{
    return asTheProgram([&] { return KeyboardWalk::walkLocal(arguments.at(0), true); });
}

ZELTO_TEST_CHILD_WITHOUT_APPLICATION(keysConnected)
{
    using namespace KeyboardWalk;
    // The walk looks at the keys, not at the keyring: the session is kept in
    // memory, so it runs wherever no Secret Service does.
    ZeltoConnectedKeyring::useForTesting(std::make_shared<MemoryKeyring>());
    return asTheProgram([&] {
        return runInProgram(arguments, [](Program& program) {
            skipTheTour(program.defaults);
            program.app.mainWindow().activateWindow();
            click("zelto-connected-sign-in");
            // The register chosen by keys: "Elegir caja", then the register
            // picked in its list.
            waitShown("zelto-connected-choose-register")->setFocus();
            press(Qt::Key_Space);
            const QList<QWidget*> stops = tabUntil(
                [](const QWidget* stop) { return stop && stop->objectName() == QLatin1String("zelto-connected-register"); },
                10);
            if (stops.isEmpty() || stops.last()->objectName() != QLatin1String("zelto-connected-register")) {
                fault(QStringLiteral("Elegir caja"), QStringLiteral("Tab reaches no register list"));
                pick("zelto-connected-register", QStringLiteral("Caja 1"));
            } else {
                // Down picks the next register; the list goes with its
                // popover once one is picked.
                const QPointer<QComboBox> list = qobject_cast<QComboBox*>(stops.last());
                while (list && list->currentText() != QStringLiteral("Caja 1")
                       && list->currentIndex() + 1 < list->count())
                    press(Qt::Key_Down);
            }
            waitShown("zelto-connected-register-workspace");
            waitFor([] { return shown("catalog-tile") != nullptr; }, QStringLiteral("the register's catalog"));
            expectFocus(QStringLiteral("the register chosen"), kConnected.code);
            waitShown(kConnected.code)->setFocus();
            sell(kConnected, QStringLiteral("CAF-001"), QStringLiteral("TE-001"), chargeConnected);
            Lists::walkConnected();
        });
    });
}

namespace KeyboardWalk {

// One register's walk: its name in the test's and its child.
struct Register {
    const char* name;
    const char* child;
};

// Printed by its name, so that a test keeps its name from one build to the
// next.
void PrintTo(const Register& walk, std::ostream* out)
{
    *out << walk.name;
}

}  // namespace KeyboardWalk

namespace {

using KeyboardWalk::Register;

class EveryScreenKeysTest : public ::testing::TestWithParam<Register> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        prepareDayFolder(folder.path());
    }

    std::string faults() const { return told.filter(QStringLiteral("shown keys ")).join(QLatin1Char('\n')).toStdString(); }
    std::string all() const { return told.join(QLatin1Char('\n')).toStdString(); }

    QTemporaryDir folder;
    QStringList told;
};

TEST_P(EveryScreenKeysTest, SellsByKeysAlone)
{
    const QString child = QString::fromLatin1(GetParam().child);
    if (child == QLatin1String("keysConnected")) {
        ShopFake fake(QStringList{QStringLiteral("--scenario"), QStringLiteral("seeded"), QStringLiteral("--role"),
                                  QStringLiteral("admin")});
        ASSERT_TRUE(fake.listening());
        ASSERT_EQ(runChild(&fake, folder.path(), child, {}, told, nullptr, {}, 240000), 0) << all();
    } else {
        ASSERT_EQ(runChild(dayEnvironment(nullptr, folder.path()), folder.path(), child, {}, told, nullptr, {}, 240000), 0)
            << all();
    }
    EXPECT_EQ(faults(), "");
}

INSTANTIATE_TEST_SUITE_P(EachRegister, EveryScreenKeysTest,
                         ::testing::Values(Register{"Demonstration", "keysDemonstration"},
                                           Register{"FreeEdition", "keysFreeLocal"},
                                           Register{"Connected", "keysConnected"}),
                         [](const ::testing::TestParamInfo<Register>& info) { return std::string(info.param.name); });

}  // namespace

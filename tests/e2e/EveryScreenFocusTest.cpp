#include <optional>
#include <tuple>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoLocalization.h"
#include "app/ZeltoMainWindow.h"
#include "e2e/EveryScreenStates.h"
#include "e2e/KeyboardWalk.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopDaySteps.h"
#include "e2e/ShopFake.h"
#include "support/AccessibilityCheck.h"
#include "support/FocusCheck.h"
#include "support/LanguageCheck.h"
#include "support/MemoryKeyring.h"
#include "support/SpokenNames.h"
#include "support/TestChild.h"
#include "support/guide/ZeltoGuideHost.h"

// Where the keyboard focus lands: in each register the steps that open a
// sheet or end one, taken by keys where a cashier takes them by keys, and
// after each the focus looked for where the next step is (a sheet's first
// field, else its main action), never on nothing, on "Cerrar" or on a stop
// that speaks no name; from there Tab meets named stops only, in the order
// they lie on the screen. Each fault is told as "shown focus STEP: FAULT";
// the test expects none.

using namespace ProgramDriver;
using namespace KeyboardWalk;

namespace FocusWalk {

void fault(const QString& step, const QString& what)
{
    tell(QStringLiteral("focus"), {step + QLatin1Char(':'), what});
}

// Whether the focus is on `control`: its identifier, else the name a screen
// reader speaks for it.
bool isOn(QWidget* focus, const QString& control)
{
    return focus && (focus->objectName() == control || SpokenNames::of(*focus) == control);
}

// The focus on `control` once the step's own work is done, and Tab from
// there meeting named stops only; what the window says heard whole (its
// title, its controls each by what it acts on, its keys named the
// program's way). Told when not.
bool lands(const QString& step, const QString& control)
{
    const bool there = QTest::qWaitFor([&] { return isOn(focused(), control); }, 5000);
    if (!there)
        fault(step, QStringLiteral("the focus is on %1, not on %2").arg(describe(focused()), control));
    if (QWidget* window = QApplication::activeWindow())
        for (const QString& heard : FocusCheck::unnamedStops(*window) + AccessibilityCheck::faults(*window)
                                        + AccessibilityCheck::alike(*window) + LanguageCheck::foreignKeyNames(*window))
            fault(step, heard);
    return there;
}

// Tab goes round the active window's stops as they lie on the screen, top
// to bottom and left to right: once round, it goes back up only once.
void inScreenOrder(const QString& step)
{
    QWidget* window = QApplication::activeWindow();
    const QList<QWidget*> stops = window ? FocusCheck::tabStops(*window) : QList<QWidget*>();
    QStringList backwards;
    for (qsizetype at = 0; at < stops.size(); ++at) {
        QWidget* next = stops[(at + 1) % stops.size()];
        if (!comesAfter(stops[at], next))
            backwards << QStringLiteral("%1 after %2").arg(describe(next), describe(stops[at]));
    }
    if (backwards.size() > 1)
        fault(step, QStringLiteral("Tab goes back up the screen %1 times: %2")
                        .arg(QString::number(backwards.size()), backwards.join(QStringLiteral("; "))));
}

// Gives the focus to `control` as Tab would, and presses `key` on it.
void pressOn(const char* control, Qt::Key key = Qt::Key_Space)
{
    waitFor([&] { return shown(control) && shown(control)->isEnabled(); }, QString::fromLatin1(control));
    shown(control)->setFocus(Qt::TabFocusReason);
    press(key);
}

// The sheet that shows `inside` closed, as Escape closes it; nothing when
// it shows in the register's window.
void closeSheet(const char* inside)
{
    QWidget* control = shown(inside);
    if (!control || qobject_cast<ZeltoMainWindow*>(control->window()))
        return;
    press(Qt::Key_Escape);
    waitFor([&] { return !shown(inside); }, QString::fromLatin1(inside) + QStringLiteral(" closed"));
}

// The program on the settings of `folder`, in a local mode, its tour seen.
struct LocalProgram {
    LocalProgram(const QString& folder, bool freeLocal) : defaults(folder + QStringLiteral("/settings.ini"))
    {
        ZeltoLocalization::install();
        QApplication::setOrganizationName(QStringLiteral("Quembino"));
        QApplication::setApplicationName(QStringLiteral("Quembino Zelto"));
        defaults.setValue(QString::fromLatin1(ZeltoGuideHost::kIntroKey), true);
        app.emplace(defaults, QStringList{QStringLiteral("quembino-zelto")}, zeltoOpenDemoRegister);
        app->writeModeFlags(false, freeLocal);
        ZeltoMainWindow& window = app->mainWindow();
        window.resize(1024, 768);
        window.show();
        window.activateWindow();
    }
    ZeltoQSettingsStore defaults;
    std::optional<Quembino_ZeltoApp> app;
};

// The free local business, from its first start: its shift opened from the
// order, an order held and taken back, "Cobrar" by card, its shift closed.
void walkFreeLocal()
{
    waitShown("zelto-free-business-name")->setFocus();
    typeKeys(QStringLiteral("Tienda Centro"));
    press(Qt::Key_Return);
    waitShown("zelto-pos-sidebar");

    pressOn("zelto-local-open-shift");
    lands(QStringLiteral("“Abrir turno” in the order"), QStringLiteral("zelto-local-cash-open"));
    pressOn("zelto-local-cash-open");
    lands(QStringLiteral("the shift's sheet"), QStringLiteral("Fondo inicial"));
    typeKeys(QStringLiteral("500"));
    press(Qt::Key_Return);
    lands(QStringLiteral("the shift opened"), QStringLiteral("Preparar cierre"));
    EveryScreenStates::stockTwoArticles();

    // The classifications, from a new article's sheet.
    click("zelto-pos-inventory");
    pressOn("zelto-local-inventory-new");
    lands(QStringLiteral("“Nuevo artículo”"), QStringLiteral("zelto-local-product-name"));
    for (QAbstractButton* button : shown("zelto-local-product-name")->window()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == QStringLiteral("Administrar categorías y subcategorías"))
            button->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    lands(QStringLiteral("“Administrar categorías y subcategorías”"), QStringLiteral("zelto-local-classifications-new"));
    closeSheet("zelto-local-classifications-new");
    closeSheet("zelto-local-product-name");
    click("zelto-pos-register");

    // A held order: Down chooses the one row, Return takes it back.
    EveryScreenStates::orderOfTwo("order-empty-state", "zelto-catalog-add-product");
    click("zelto-local-sale-functions");
    click("zelto-local-pause-order");
    waitShown("order-empty-state");
    click("zelto-local-sale-functions");
    pressOn("order-held-orders");
    if (lands(QStringLiteral("“Órdenes en espera”"), QStringLiteral("picker-list"))) {
        press(Qt::Key_Down);
        if (!shown("picker-confirm")->isEnabled()) {
            fault(QStringLiteral("Down on the one held order"), QStringLiteral("“Recuperar orden” stays off"));
            press(Qt::Key_Space);
        }
        press(Qt::Key_Return);
    }
    waitFor([] { return !shown("order-empty-state"); }, QStringLiteral("the held order back"));

    // "Cobrar" by card: its reference first, then the sheet's buttons as
    // they lie.
    click("open-checkout");
    pressOn("checkout-method-card");
    lands(QStringLiteral("“Cobrar” by card"), QStringLiteral("checkout-reference"));
    inScreenOrder(QStringLiteral("“Cobrar” by card"));
    press(Qt::Key_Escape);
    waitFor([] { return !shown("checkout-form"); }, QStringLiteral("“Cobrar” closed"));

    // The shift closed: its count, its report, and the next shift.
    click("zelto-pos-cash");
    waitFor([] { return focused() && focused()->isVisible(); }, QStringLiteral("the cash section"));
    for (QAbstractButton* button : shown("zelto-local-cash-history")->window()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == QStringLiteral("Preparar cierre"))
            button->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    if (!lands(QStringLiteral("“Preparar cierre”"), QStringLiteral("Efectivo contado")))
        return;
    typeKeys(QString(waitShown<QLabel>("cash-close-expected")->text()).remove(QLatin1Char('$')).remove(QLatin1Char(',')));
    click("cash-close-submit");
    if (lands(QStringLiteral("“Turno cerrado”"), QStringLiteral("zelto-local-cash-report")))
        press(Qt::Key_Escape);
    lands(QStringLiteral("“Turno cerrado” closed"), QStringLiteral("zelto-local-cash-open"));
}

// The article of `sku` chosen in the inventory, and its stock movement.
void openStockMovement(const QString& sku)
{
    ShopDaySteps::selectArticle(sku);
    chooseFromMenu("zelto-connected-inventory-actions", "zelto-connected-inventory-movement");
}

// The connected register of a seeded shop with a table seated.
void walkConnected()
{
    // "Mesas de Vivid": the search first; Return on a table keeps the focus
    // on the list, and the pre-check keeps it on its button.
    ShopDaySteps::sellingReady();
    pressOn("zelto-connected-serve-open");
    lands(QStringLiteral("“Mesas de Vivid”"), QStringLiteral("zelto-connected-serve-search"));
    auto* list = waitShown<QListWidget>("zelto-connected-serve-list");
    waitFor([&] { return list->count() > 0 && list->isEnabled(); }, QStringLiteral("the tables"));
    pressOn("zelto-connected-serve-list", Qt::Key_Down);
    press(Qt::Key_Return);
    waitFor([] { return shown("zelto-connected-serve-precheck") && shown("zelto-connected-serve-precheck")->isEnabled(); },
            QStringLiteral("the table"));
    lands(QStringLiteral("Return on a table"), QStringLiteral("zelto-connected-serve-list"));
    pressOn("zelto-connected-serve-precheck");
    waitShown("zelto-connected-serve-precheck-total");
    lands(QStringLiteral("“Calcular precuenta”"), QStringLiteral("zelto-connected-serve-precheck"));
    closeSheet("zelto-connected-serve-list");

    // The sheets of the register's counter, each on its first field.
    for (const auto& [opener, first, inside] :
         {std::tuple{"zelto-connected-kiosk-open", "zelto-connected-kiosk-folio", "zelto-connected-kiosk-folio"},
          std::tuple{"zelto-connected-delivery-open", "zelto-connected-delivery-orders", "zelto-connected-delivery-orders"}}) {
        ShopDaySteps::sellingReady();
        pressOn(opener);
        lands(SpokenNames::of(*shown(opener)), QString::fromLatin1(first));
        closeSheet(inside);
    }

    // The discount approvals: the first request's "Revisar", then the
    // decision's reason.
    ShopDaySteps::sellingReady();
    if (!shown("zelto-connected-sale-approvals"))
        click("zelto-connected-sale-functions");
    pressOn("zelto-connected-sale-approvals");
    const auto onReview = [] {
        return focused() && focused()->objectName().startsWith(QStringLiteral("zelto-connected-discount-review-"));
    };
    [[maybe_unused]] const bool reviewing = QTest::qWaitFor(onReview, 5000);
    QWidget* first = focused();
    if (!onReview()) {
        fault(QStringLiteral("“Autorizaciones de descuento”"),
              QStringLiteral("the focus is on %1, not on the first “Revisar”").arg(describe(first)));
    } else {
        press(Qt::Key_Space);
        if (lands(QStringLiteral("“Revisar”"), QStringLiteral("zelto-connected-discount-comment")))
            inScreenOrder(QStringLiteral("“Revisar solicitud”"));
        closeSheet("zelto-connected-discount-comment");
    }
    closeSheet("zelto-connected-discount-inbox");

    // The order's discount asked of a supervisor: then "Cerrar".
    EveryScreenStates::orderOfTwo("zelto-connected-sale-empty", "zelto-connected-add-product");
    ShopDaySteps::fillDiscount(QStringLiteral("10"), QStringLiteral("Cliente frecuente"));
    pressOn("zelto-connected-discount-request");
    QLabel* answer = nullptr;
    waitFor(
        [&] {
            answer = shown<QLabel>("zelto-connected-discount-outcome");
            return answer && !answer->text().isEmpty();
        },
        QStringLiteral("the request's answer"));
    if (!lands(QStringLiteral("“Solicitar autorización”"), QStringLiteral("zelto-connected-discount-close")))
        fault(QStringLiteral("“Solicitar autorización”"), answer->text());
    closeSheet("zelto-connected-discount-close");

    // "Cobrar" by card: the terminal's fields under the methods, then the
    // sheet's buttons.
    click("zelto-connected-sale-checkout");
    pressOn("zelto-connected-sale-method-card");
    waitShown("zelto-connected-sale-card-route");
    lands(QStringLiteral("“Cobrar” by card"), QStringLiteral("zelto-connected-sale-method-card"));
    inScreenOrder(QStringLiteral("“Cobrar” by card"));
    closeSheet("zelto-connected-sale-method-card");

    // The close of the shift, on its count.
    click("zelto-pos-cash");
    ShopDaySteps::cashSettled();
    pressOn("zelto-connected-cash-close");
    lands(QStringLiteral("“Cerrar turno”"), QStringLiteral("zelto-connected-cash-counted"));
    closeSheet("zelto-connected-cash-counted");

    // María's statement, on its payment; a sale she owes, on its own.
    click("zelto-pos-customers");
    click("zelto-connected-customers-open-cus-1");
    pressOn("zelto-connected-customer-dossier-statement");
    lands(QStringLiteral("the statement"), QStringLiteral("zelto-customer-credit-payment-amount"));
    closeSheet("zelto-customer-credit-payment-amount");
    closeSheet("zelto-connected-customer-dossier-statement");
    click("zelto-pos-sales");
    auto* sales = waitShown<QTableView>("zelto-connected-sales-table");
    waitFor([&] { return sales->model()->rowCount() > 0; }, QStringLiteral("the sales"));
    sales->setFocus(Qt::TabFocusReason);
    sales->selectRow(0);
    press(Qt::Key_Return);
    waitShown("zelto-connected-order-close");
    QWidget* sale = focused();
    if (!isOn(sale, QStringLiteral("zelto-connected-order-payment-open"))
        && !isOn(sale, QStringLiteral("zelto-connected-order-remission")))
        fault(QStringLiteral("a sale opened from “Ventas”"), QStringLiteral("the focus is on %1").arg(describe(sale)));
    if (isOn(sale, QStringLiteral("zelto-connected-order-payment-open"))) {
        press(Qt::Key_Space);
        lands(QStringLiteral("“Registrar abono”"), QStringLiteral("zelto-connected-order-payment-amount"));
    }
    closeSheet("zelto-connected-order-close");

    // A stock movement, on its kind.
    openStockMovement(QStringLiteral("AGU-001"));
    lands(QStringLiteral("“Movimiento de inventario”"), QStringLiteral("zelto-connected-inventory-movement-kind"));
    closeSheet("zelto-connected-inventory-movement-kind");
}

}  // namespace FocusWalk

ZELTO_TEST_CHILD_WITHOUT_APPLICATION(focusFreeLocal)
{
    return asTheProgram([&] {
        FocusWalk::LocalProgram program(arguments.at(0), true);
        try {
            FocusWalk::walkFreeLocal();
        } catch (const std::exception& failure) {
            return tellFault(failure);
        }
        return 0;
    });
}

ZELTO_TEST_CHILD_WITHOUT_APPLICATION(focusConnected)
{
    // The walk looks at the keys, not at the keyring: the session is kept in
    // memory, so it runs wherever no Secret Service does.
    ZeltoConnectedKeyring::useForTesting(std::make_shared<MemoryKeyring>());
    return asTheProgram([&] {
        return runInProgram(arguments, [](Program& program) {
            program.defaults.setValue(QString::fromLatin1(ZeltoGuideHost::kIntroKey), true);
            signInToCajaUno();
            program.app.mainWindow().activateWindow();
            FocusWalk::walkConnected();
        });
    });
}

namespace {

class EveryScreenFocusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        prepareDayFolder(folder.path());
    }

    std::string faults() const { return told.filter(QStringLiteral("shown focus ")).join(QLatin1Char('\n')).toStdString(); }
    std::string all() const { return told.join(QLatin1Char('\n')).toStdString(); }

    QTemporaryDir folder;
    QStringList told;
};

TEST_F(EveryScreenFocusTest, FreeEditionLandsWhereTheNextStepIs)
{
    ASSERT_EQ(runChild(dayEnvironment(nullptr, folder.path()), folder.path(), QStringLiteral("focusFreeLocal"), {}, told,
                       nullptr, {}, 240000),
              0)
        << all();
    EXPECT_EQ(faults(), "");
}

TEST_F(EveryScreenFocusTest, ConnectedLandsWhereTheNextStepIs)
{
    ShopFake fake(QStringList{QStringLiteral("--scenario"), QStringLiteral("seeded"), QStringLiteral("--role"),
                              QStringLiteral("admin"), QStringLiteral("--table")});
    ASSERT_TRUE(fake.listening());
    ASSERT_EQ(runChild(&fake, folder.path(), QStringLiteral("focusConnected"), {}, told, nullptr, {}, 240000), 0) << all();
    EXPECT_EQ(faults(), "");
}

}  // namespace

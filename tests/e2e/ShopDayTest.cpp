#include <iostream>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>

#include <gtest/gtest.h>

#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "domain/ZeltoMoney.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopDayCard.h"
#include "e2e/ShopDayCheck.h"
#include "e2e/ShopDayClose.h"
#include "e2e/ShopDayInvoices.h"
#include "e2e/ShopDaySteps.h"
#include "e2e/ShopDayTable.h"
#include "e2e/ShopFake.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/LoopbackPrinter.h"
#include "support/TestChild.h"

// A shop's day through the real program against the whole-shop fake
// service in its own process: the program runs in a child of this test, its
// main window offscreen at 1,024 × 768, its session in the real keyring of
// the tests' D-Bus session and its data in a folder the restarts share. It
// is driven by the controls' object names and tells what its screens showed;
// the test kills it where the day says and compares the screens with what
// the service holds at the end.

using namespace ProgramDriver;
using namespace ShopDaySteps;

namespace {

// "Cerrar sesión de Quembino" from the account menu: the keyring item goes.
void signOut()
{
    chooseFromMenu("zelto-workspace-mode", "zelto-workspace-sign-out");
    waitShown("zelto-connected-sign-in");
}

// In the customers section, her account statement takes a cash payment
// on account: "customer-payment AMOUNT CHANGE" as the screen showed it.
void payOnAccount(const char* customerRow, const QString& amount, const QString& received)
{
    click("zelto-pos-customers");
    click(customerRow);
    click("zelto-connected-customer-dossier-statement");
    waitFor(
        [] {
            auto* pay = shown<QAbstractButton>("zelto-customer-credit-pay");
            return pay && shown("zelto-customer-credit-payment-amount")
                && shown<QWidget>("zelto-customer-credit-payment-amount")->isEnabled();
        },
        QStringLiteral("the customer's statement"));
    tellLayoutFaults(QStringLiteral("the customer's statement"));
    type("zelto-customer-credit-payment-amount", amount);
    type("zelto-customer-credit-received", received);
    click("zelto-customer-credit-confirmed");
    click("zelto-customer-credit-pay");
    waitFor(
        [] {
            auto* message = shown<QLabel>("zelto-customer-credit-message");
            return message && message->text() == QStringLiteral("Abono aplicado en Quembino.");
        },
        QStringLiteral("the payment on account applied"));
    auto* change = shown<QLabel>("zelto-customer-credit-change");
    tell(QStringLiteral("customer-payment"),
         {ZeltoMoney::formatted(centsOf(amount + QStringLiteral(".00"))), change ? change->text() : QStringLiteral("-")});
    if (auto* close = shown<QAbstractButton>("zelto-connected-customer-dossier-close"))
        close->click();
}

// The register's inboxes of discount approvals and delivery orders, as a
// manager looks at them: "inbox approvals|delivery empty|listed".
void visitInboxes()
{
    sellingReady();
    if (!shown("zelto-connected-sale-approvals"))
        click("zelto-connected-sale-functions");
    click("zelto-connected-sale-approvals");
    waitFor([] { return shown("zelto-connected-discount-empty") || shown("zelto-connected-discount-list"); },
            QStringLiteral("the approvals inbox"));
    tellLayoutFaults(QStringLiteral("the approvals inbox"));
    tell(QStringLiteral("inbox"), {QStringLiteral("approvals"),
                                   shown("zelto-connected-discount-empty") ? QStringLiteral("empty") : QStringLiteral("listed")});
    click("zelto-connected-discount-close");
    click("zelto-connected-delivery-open");
    waitFor([] { return shown("zelto-connected-delivery-empty") || shown("zelto-connected-delivery-orders"); },
            QStringLiteral("the delivery inbox"));
    tellLayoutFaults(QStringLiteral("the delivery inbox"));
    tell(QStringLiteral("inbox"), {QStringLiteral("delivery"),
                                   shown("zelto-connected-delivery-empty") ? QStringLiteral("empty") : QStringLiteral("listed")});
    click("zelto-connected-delivery-close");
}

// The order becomes a quote ("Nueva desde la orden", reviewed, created),
// the quote is turned into a sale, and its order is paid in cash from the
// pane it opens in: "order-paid FOLIO TOTAL". Back at the register, the
// order says which order holds its articles now, "quoted-order FOLIO", and
// "Cobrar" asks first, naming it: "quoted-charge-asked FOLIO"; the order is
// emptied from there.
void quoteIntoSale(const QString& received)
{
    // The sale's functions fold when the discount dialog opens.
    if (!shown("zelto-connected-sale-open-quotes"))
        click("zelto-connected-sale-functions");
    click("zelto-connected-sale-open-quotes");
    click("zelto-connected-quote-create");
    click("zelto-connected-quote-submit");
    waitShown("zelto-connected-quote-total");
    click("zelto-connected-quote-submit");
    waitFor(
        [] {
            auto* message = shown<QLabel>("zelto-connected-quotes-message");
            return message && message->text() == QStringLiteral("✓ Cotización guardada en Quembino.");
        },
        QStringLiteral("the quote saved"));
    chooseFromMenu("zelto-connected-quote-more", "zelto-connected-quote-convert");
    click("zelto-connected-quote-decision-confirm");
    click("zelto-connected-quote-open-order");
    click("zelto-connected-order-payment-open");
    QWidget* pane = waitShown("zelto-connected-order-payment-received")->window();
    type("zelto-connected-order-payment-received", received);
    click("zelto-connected-order-payment-confirmed");
    tellLayoutFaults(QStringLiteral("the quote's order"));
    click("zelto-connected-order-payment-submit");
    waitFor(
        [&] {
            return !shown("zelto-connected-order-payment-submit")
                && labelNamed(*pane, QStringLiteral("Saldo pendiente")) == ZeltoMoney::formatted(0);
        },
        QStringLiteral("the quote's order paid"));
    tell(QStringLiteral("order-paid"), {rowValue(shown("zelto-connected-order-folio")),
                                        labelNamed(*pane, QStringLiteral("Total"))});
    click("zelto-connected-linked-order-close");
    sellingReady();
    const QString converted = QStringLiteral(", que se convirtió en el pedido ");
    QString said;
    waitFor(
        [&] {
            auto* mark = shown<QLabel>("zelto-connected-sale-quoted-text");
            said = mark ? mark->text() : QString();
            return said.contains(converted);
        },
        QStringLiteral("the order saying its articles became an order"));
    tellLayoutFaults(QStringLiteral("the quoted order"));
    tell(QStringLiteral("quoted-order"), {said.section(converted, 1).chopped(1)});
    click("zelto-connected-sale-checkout");
    auto* question = waitShown<QMessageBox>("zelto-connected-sale-quoted-confirmation");
    static const QRegularExpression named(QStringLiteral("ya están en el pedido (\\S+), de "));
    tell(QStringLiteral("quoted-charge-asked"), {named.match(question->informativeText()).captured(1)});
    click("zelto-connected-sale-quoted-clear-confirm");
    waitShown("zelto-connected-sale-empty");
}

// A card charge whose terminal's provider never answers: the sheet waits,
// the order says until when, and once the wait is over (the register's
// clock moved past it) the charge is left in doubt with its order owing the
// card part, the register selling again: "left-in-doubt FOLIO OWED".
std::pair<QString, int64_t> leaveChargeInDoubt(Program& program)
{
    waitShown("zelto-connected-sale-terminal-status");
    click("zelto-connected-sale-terminal-close");
    waitShown("zelto-connected-sale-pending-wait");
    tellLayoutFaults(QStringLiteral("the terminal's wait"));
    ZeltoConnectedAccount& account = program.app.connectedAccount();
    ShopDayCard::skipTheTerminalsWait(program.clock, account.saleOwner(*account.scope()));
    waitFor([] { return shown("zelto-connected-sale-leave-unpaid"); },
            QStringLiteral("the way out once the terminal's wait is over"));
    click("zelto-connected-sale-terminal-open");
    tell(QStringLiteral("terminal-hint"), {waitShown<QLabel>("zelto-connected-sale-terminal-wait")->text().section(u'.', 0, 0)});
    tellLayoutFaults(QStringLiteral("the silent terminal"));
    click("zelto-connected-sale-terminal-close");
    click("zelto-connected-sale-leave-unpaid");
    type("zelto-connected-sale-abandon-reason", QStringLiteral("Sin respuesta de la terminal"));
    tellLayoutFaults(QStringLiteral("leaving the charge in doubt"));
    click("zelto-connected-sale-abandon-confirm");
    const QString notice = waitShown<QMessageBox>("zelto-connected-sale-left-unpaid")->text();
    static const QRegularExpression owing(QStringLiteral("^El pedido (\\S+) quedó en Quembino con (\\S+) por cobrar\\."));
    const QRegularExpressionMatch said = owing.match(notice);
    if (!said.hasMatch() || !notice.contains(QStringLiteral("revisa en la terminal y en el banco")))
        throw Fault("the charge left in doubt said: " + notice.toStdString());
    tell(QStringLiteral("left-in-doubt"), {said.captured(1), said.captured(2)});
    shown<QMessageBox>("zelto-connected-sale-left-unpaid")->accept();
    return {said.captured(1), centsOf(said.captured(2))};
}

void withdraw(const QString& amount, const QString& reason)
{
    click("zelto-pos-cash");
    cashSettled();
    click("zelto-connected-cash-movement-open");
    QWidget* line = waitShown("zelto-connected-cash-movement-amount");
    QWidget* sheet = line->window();
    if (QWidget* kind = buttonLabelled(*sheet, QStringLiteral("Retiro")))
        qobject_cast<QAbstractButton*>(kind)->click();
    type(line, amount);
    for (QLineEdit* field : sheet->findChildren<QLineEdit*>())
        if (field->placeholderText() == QStringLiteral("Motivo (obligatorio)"))
            type(field, reason);
    click("zelto-connected-cash-movement-submit");
    waitFor(
        [] {
            auto* notice = shown<QLabel>("zelto-connected-cash-notice");
            return notice && notice->text() == QStringLiteral("Movimiento registrado.");
        },
        QStringLiteral("the movement recorded"));
    tell(QStringLiteral("withdrawal"), {ZeltoMoney::formatted(centsOf(amount))});
}

// The sales section lists the day's sales, told as "listed FOLIO TOTAL",
// and shows its report.
void visitSales(int sales)
{
    click("zelto-pos-sales");
    QTableView* table = nullptr;
    waitFor(
        [&] {
            table = shown<QTableView>("zelto-connected-sales-table");
            return table && table->model()->rowCount() >= sales;
        },
        QStringLiteral("the day's sales listed"));
    const QAbstractItemModel& rows = *table->model();
    int folio = -1;
    int total = -1;
    for (int column = 0; column < rows.columnCount(); ++column) {
        const QString title = rows.headerData(column, Qt::Horizontal).toString();
        folio = title == QStringLiteral("Folio") ? column : folio;
        total = title == QStringLiteral("Total") ? column : total;
    }
    if (folio < 0 || total < 0)
        throw Fault("the sales list has no folio or total column");
    for (int row = 0; row < rows.rowCount(); ++row)
        tell(QStringLiteral("listed"), {rows.index(row, folio).data().toString(), rows.index(row, total).data().toString()});
    tellLayoutFaults(QStringLiteral("the sales section"));
    qobject_cast<QAbstractButton*>(buttonLabelled(*waitShown("zelto-connected-sales-sections"), QStringLiteral("Reportes")))
        ->click();
    waitShown("zelto-connected-sales-reports");
    tellLayoutFaults(QStringLiteral("the sales report"));
}

// The cash section of a program started again after a kill during the
// close: the close is settled, at once or once verified with the service.
void closeSettled()
{
    click("zelto-pos-cash");
    // Closed: no shift open any more, nothing left to verify.
    const auto closed = [] {
        return !shown("zelto-connected-cash-reconcile")
            && (showsText(cashSection(), QStringLiteral("Turno cerrado"))
                || showsText(cashSection(), QStringLiteral("Sin turno abierto")));
    };
    waitFor([&] { return closed() || shown("zelto-connected-cash-reconcile"); },
            QStringLiteral("the killed close settled or offered for verification"));
    if (shown("zelto-connected-cash-reconcile")) {
        tell(QStringLiteral("close-verified"), {QStringLiteral("1")});
        click("zelto-connected-cash-reconcile");
    }
    waitFor(closed, QStringLiteral("the shift closed"));
}

// The day's invoice receivers.
const ShopDayInvoices::Receiver kMaria{QStringLiteral("María López"), QStringLiteral("LOLM800101AB1"),
                                       QStringLiteral("06000"), QStringLiteral("612"), QStringLiteral("G03")};
const ShopDayInvoices::Receiver kJorge{QStringLiteral("Jorge Ramírez"), QStringLiteral("RARJ800101AB1"),
                                       QStringLiteral("06700"), QStringLiteral("612"), QStringLiteral("G03")};

}  // namespace

// The morning: sign in, the register, a shift opened with its count, a sale
// in cash with change and its ticket printed on the receipt printer of the
// port given, one by card on the terminal, a discounted one, one on María's
// account and her payment on account, a quote turned into a sale and paid,
// a withdrawal, Mesa 2 split by its guests and paid; then a sale confirmed,
// where the test kills the program. With "first-sale", the first sale only.
ZELTO_TEST_CHILD(shopMorning)
{
    const bool whole = arguments.value(1) != QLatin1String("first-sale");
    const uint16_t printerPort = uint16_t(arguments.value(2).toUInt());
    return runInProgram(arguments, [whole, printerPort](ConnectedProgram& program) {
        if (printerPort != 0)
            useReceiptPrinter(program.app.thermalPrinter(), printerPort);
        signInToCajaUno();
        openShift(QStringLiteral("500.00"));
        tellLayoutFaults(QStringLiteral("the open shift"));
        sellingReady();
        tellLayoutFaults(QStringLiteral("the register"));
        add(QStringLiteral("p-1"), 2);
        add(QStringLiteral("p-4"));
        charge(QStringLiteral("100"));
        receiptFolio();
        tellLayoutFaults(QStringLiteral("the receipt"));
        if (printerPort != 0)
            printTicket();
        tellReceipt(QStringLiteral("cash"));
        if (!whole)
            return signOut();
        add(QStringLiteral("p-6"));
        charge(QString());
        tellReceipt(QStringLiteral("card"));
        add(QStringLiteral("p-1"), 2);
        applyDiscount(QStringLiteral("10"), QStringLiteral("Cliente frecuente"));
        charge(QStringLiteral("70"));
        tellReceipt(QStringLiteral("cash"));
        // On María's account: nothing is paid now.
        add(QStringLiteral("p-2"));
        chooseCustomer(QStringLiteral("Mar"), "cus-1");
        click("zelto-connected-sale-checkout");
        click("zelto-connected-sale-method-credit");
        click("zelto-connected-sale-submit");
        tellReceipt(QStringLiteral("credit"));
        payOnAccount("zelto-connected-customers-open-cus-1", QStringLiteral("20"), QStringLiteral("50"));
        sellingReady();
        add(QStringLiteral("p-5"), 2);
        quoteIntoSale(QStringLiteral("50"));
        ShopDayClose::sellByTransferAndMixed();
        withdraw(QStringLiteral("50.00"), QStringLiteral("Pago a proveedor"));
        // Mesa 2's guests pay their own parts: 56.00 and 103.00.
        ShopDayTable::payByGuests(QStringLiteral("Mesa 2"), {QStringLiteral("60"), QStringLiteral("110")});
        sellingReady();
        add(QStringLiteral("p-4"));
        charge(QStringLiteral("20"));
        // Killed once the confirmed sale is in the register's journal, the
        // step before its request leaves (or its reply is read).
        ZeltoConnectedAccount& account = program.app.connectedAccount();
        const ZeltoConnectedOwner owner = account.saleOwner(*account.scope());
        waitFor([&] { return ZeltoConnectedSaleJournal::inApplicationSupport().pending(owner).has_value(); },
                QStringLiteral("the sale in the journal"));
        TestChild::sayThenWait("confirmed");
    });
}

// The cashier at Caja 1, signed in as herself while the supervisor works at
// Caja 2: two coffees with 10.00 off, over her own allowance, asked of a
// manager and charged in cash once authorised.
ZELTO_TEST_CHILD(shopCashier)
{
    return runInProgram(arguments, [](ConnectedProgram& program) {
        signInToCajaUno();
        const ZeltoConnectedContext& context = *program.app.connectedAccount().state().context;
        tellOperator(context.user.name.value_or(QString()), context.user.role);
        sellingReady();
        add(QStringLiteral("p-1"), 2);
        requestDiscount(QStringLiteral("10"), QStringLiteral("Cliente frecuente"));
        awaitApproval();
        sellingReady();
        charge(QStringLiteral("70"));
        tellReceipt(QStringLiteral("cash"));
    });
}

// The supervisor at Caja 2, where no shift is open while Caja 1 has one:
// its badge says so; the cashier's request, authorised.
ZELTO_TEST_CHILD(shopSupervisor)
{
    return runInProgram(arguments, [](ConnectedProgram& program) {
        signInTo(QStringLiteral("Caja 2"));
        const ZeltoConnectedContext& context = *program.app.connectedAccount().state().context;
        tellOperator(context.user.name.value_or(QString()), context.user.role);
        sellingReady();
        tellShiftBadge();
        approveRequest(QStringLiteral("Cliente de siempre"));
    });
}

// The evening, in the program started again: the killed sale settles or is
// offered for recovery, the sales section lists the day, the first sale is
// invoiced and the invoice cancelled, and the shift is closed by
// denominations, where the test kills the program again.
ZELTO_TEST_CHILD(shopEvening)
{
    return runInProgram(arguments, [](ConnectedProgram&) {
        waitShown("zelto-connected-register-workspace");
        waitFor([] { return shown("zelto-connected-sale-recovery-message") || shown("zelto-connected-sale-recorded"); },
                QStringLiteral("the killed sale offered for recovery or settled"));
        if (shown("zelto-connected-sale-recovery-message")) {
            tell(QStringLiteral("recovery-offered"), {shown<QLabel>("zelto-connected-sale-recovery-message")->text()});
            click("zelto-connected-sale-recover");
        }
        const QString folio = receiptFolio();
        tell(QStringLiteral("recovered"),
             {folio, valueBeside(*waitShown("zelto-connected-sale-receipt-amounts"), QStringLiteral("Total"))});
        click("zelto-connected-sale-done");
        visitSales(9);
        // The first sale invoiced to María, without its tax: 2 × 32.76 and
        // 15.52 come to 94.00 with it; then the invoice cancelled.
        ShopDayInvoices::openInvoices();
        const QString invoice = ShopDayInvoices::issue(
            kMaria, {{QStringLiteral("Café americano"), QStringLiteral("2"), QStringLiteral("32.76")},
                     {QStringLiteral("Concha de vainilla"), QStringLiteral("1"), QStringLiteral("15.52")}});
        ShopDayInvoices::issued(invoice);
        ShopDayInvoices::cancel(invoice);
        visitInboxes();
        ShopDayClose::tellSummaryRows();
        confirmClose(QStringLiteral("500.00"));
        // Killed once the service closed the shift, whether or not this
        // program read its answer.
        waitFor([] { return showsText(cashSection(), QStringLiteral("Turno cerrado")); },
                QStringLiteral("the shift closed"));
        TestChild::sayThenWait("closed");
    });
}

// The night, in the program started once more: the close settles and its
// report shows; the quote's sale is invoiced to Jorge, where the test kills
// the program during the issue.
ZELTO_TEST_CHILD(shopNight)
{
    return runInProgram(arguments, [](ConnectedProgram&) {
        waitShown("zelto-connected-register-workspace");
        closeSettled();
        closeReport();
        // 2 × 20.69 without its tax: 48.00 with it.
        ShopDayInvoices::openInvoices();
        const QString folio = ShopDayInvoices::issue(
            kJorge, {{QStringLiteral("Cuernito"), QStringLiteral("2"), QStringLiteral("20.69")}});
        // Killed once the provider issued it, before its answer could come.
        ShopDayInvoices::issued(folio);
        TestChild::sayThenWait("invoiced");
    });
}

// The next morning, in the program started again: the killed issue is
// settled (at once, or once asked of the provider) and listed once, and the
// next day's shift opens.
ZELTO_TEST_CHILD(shopNextDay)
{
    return runInProgram(arguments, [](ConnectedProgram&) {
        waitShown("zelto-connected-register-workspace");
        ShopDayInvoices::settleAndList();
        openShift(QStringLiteral("500.00"));
        signOut();
    });
}

// A morning whose card terminal's provider never answers: a card charge is
// left in doubt, and the register sells on in cash; the order left owing is
// paid on account in cash from its sheet in "Ventas".
ZELTO_TEST_CHILD(shopSilentTerminal)
{
    return runInProgram(arguments, [](ConnectedProgram& program) {
        signInToCajaUno();
        openShift(QStringLiteral("500.00"));
        sellingReady();
        add(QStringLiteral("p-3"));
        charge(QString());
        const auto [folio, owed] = leaveChargeInDoubt(program);
        sellingReady();
        add(QStringLiteral("p-7"));
        charge(QStringLiteral("30"));
        tellReceipt(QStringLiteral("cash"));
        ShopDayCard::payTheOrderLeftOwing(folio, owed);
        signOut();
    });
}

// A card sale whose charge the provider named, where the test kills the
// program before any answer could come.
ZELTO_TEST_CHILD(shopCardInFlight)
{
    return runInProgram(arguments, [](ConnectedProgram& program) {
        signInToCajaUno();
        openShift(QStringLiteral("500.00"));
        sellingReady();
        add(QStringLiteral("p-6"));
        charge(QString());
        ZeltoConnectedAccount& account = program.app.connectedAccount();
        const ZeltoConnectedOwner owner = account.saleOwner(*account.scope());
        waitFor(
            [&] {
                const auto entry = ZeltoConnectedSaleJournal::inApplicationSupport().pending(owner);
                return entry && entry->terminal() && entry->terminal()->providerIntentID;
            },
            QStringLiteral("the charge named by its provider"));
        TestChild::sayThenWait("charged");
    });
}

// The program started again over that charge, which the provider took
// meanwhile; then a card sale during which the service, whose process is
// arguments[1], stops answering for a while.
ZELTO_TEST_CHILD(shopCardRestarted)
{
    const qint64 service = arguments.value(1).toLongLong();
    return runInProgram(arguments, [service](ConnectedProgram& program) {
        waitShown("zelto-connected-register-workspace");
        ShopDayCard::saleOfAChargeSentBeforeTheRestart();
        sellingReady();
        add(QStringLiteral("p-3"));
        ZeltoConnectedAccount& account = program.app.connectedAccount();
        ShopDayCard::chargeWhileTheServiceStops(account.saleOwner(*account.scope()), service);
        signOut();
    });
}

namespace {

class ShopDayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("ZELTO_TEST_SECRET_SERVICE") != QLatin1String("1"))
            GTEST_SKIP() << "no Secret Service: run through tools/test";
        ASSERT_TRUE(folder.isValid());
        prepareDayFolder(folder.path());
    }

    // Runs the child `name` as runChild does, killed also once the service
    // prints a line holding `orWhenTheServicePrints`, or after `milliseconds`.
    int run(ShopFake& fake, const QString& name, const QStringList& arguments, const char* stopAt = nullptr,
            const QString& orWhenTheServicePrints = QString(), int milliseconds = 120000)
    {
        const auto servicePrinted = [&] {
            return !orWhenTheServicePrints.isEmpty() && !fake.lines().filter(orWhenTheServicePrints).isEmpty();
        };
        return runChild(&fake, folder.path(), name, arguments, shown, stopAt, servicePrinted, milliseconds);
    }

    // What the program told and what the service printed.
    std::string said(ShopFake& fake) const
    {
        return (shown + fake.lines()).join(QLatin1Char('\n')).toStdString();
    }

    QTemporaryDir folder;
    QStringList shown;
};

// The cashier's day with three kills (after a sale's confirmation, during
// the close, during an invoice's issue) and a quote converted while its
// articles wait on the counter: every figure the screens showed is the
// service's, and nothing was made twice.
TEST_F(ShopDayTest, AShopsDayMatchesTheServiceWithoutDoubles)
{
    ShopFake fake({QStringLiteral("--scenario"), QStringLiteral("new"), QStringLiteral("--role"), QStringLiteral("owner"),
                   QStringLiteral("--table"), QStringLiteral("--cut-invoice-reply"), QStringLiteral("RARJ800101AB1")});
    ASSERT_TRUE(fake.listening());
    LoopbackPrinter printer;
    // Killed right after the sale is confirmed.
    ASSERT_EQ(run(fake, QStringLiteral("shopMorning"), {QStringLiteral("whole"), QString::number(printer.port())}, "confirmed"),
              -1)
        << said(fake);
    ASSERT_TRUE(printer.waitForFinishedConnections(1)) << "the first sale's ticket";
    const QByteArray firstTicket = printer.received();

    // Meanwhile the cashier at Caja 1 asks for a discount over her
    // allowance, which the supervisor signed in at Caja 2 authorises: two
    // programs, two operators, each in a keyring of its own.
    QTemporaryDir supervisorFolder;
    QTemporaryDir cashierFolder;
    prepareDayFolder(supervisorFolder.path());
    prepareDayFolder(cashierFolder.path());
    QProcess supervisor;
    QProcess cashier;
    ASSERT_TRUE(fake.signInNextAs(QStringLiteral("1003")));
    startChild(supervisor, &fake, supervisorFolder.path(), QStringLiteral("shopSupervisor"), {}, true);
    ASSERT_TRUE(readChildren({&supervisor}, shown, [&] { return !shown.filter(QStringLiteral("shown operator ")).isEmpty(); },
                             120000))
        << said(fake);
    ASSERT_TRUE(fake.signInNextAs(QStringLiteral("1002")));
    startChild(cashier, &fake, cashierFolder.path(), QStringLiteral("shopCashier"), {}, true);
    readChildren({&supervisor, &cashier}, shown, {}, 240000);
    ASSERT_EQ(exitCodeOf(supervisor), 0) << said(fake);
    ASSERT_EQ(exitCodeOf(cashier), 0) << said(fake);

    // Killed during the close: once the service closed the shift.
    ASSERT_EQ(run(fake, QStringLiteral("shopEvening"), {}, "closed", QStringLiteral(" session_closed ")), -1)
        << said(fake);
    // Killed during the invoice's issue: once the provider issued it, its
    // answer never having come.
    ASSERT_EQ(run(fake, QStringLiteral("shopNight"), {}, "invoiced", QStringLiteral(" RARJ800101AB1 ")), -1)
        << said(fake);
    ASSERT_EQ(run(fake, QStringLiteral("shopNextDay"), {}), 0) << said(fake);
    const std::optional<JsonValue> dump = fake.dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(ShopDayCheck::faults(*dump, shown).join(QLatin1Char('\n')).toStdString(), "") << said(fake);
    EXPECT_EQ(ShopDayCheck::ticketFaults(*dump, shown, firstTicket).join(QLatin1Char('\n')).toStdString(), "")
        << said(fake);
    // The close's ticket, printed the night after the close, row by row.
    ASSERT_TRUE(printer.waitForFinishedConnections(2)) << "the close's ticket";
    EXPECT_EQ(ShopDayCheck::closeTicketFaults(*dump, shown, printer.received().mid(firstTicket.size()))
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "")
        << said(fake);
    // The same rows in the cash section before the close and in its report.
    EXPECT_EQ(ShopDayClose::rowFaults(shown, printer.received().mid(firstTicket.size())).join(QLatin1Char('\n')).toStdString(),
              "")
        << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown layout ")).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(shown.filter(QStringLiteral("shown sale ")).size(), 9) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown quoted-order ")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown ticket ")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown discount-approved ")).size(), 1) << said(fake);
    // Decided with the live channel off, on the cashier's order by itself.
    EXPECT_EQ(shown.filter(QStringLiteral("shown discount-authorised ")).filter(QStringLiteral("Comentario:_Cliente_de_siempre")).size(), 1)
        << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown approvals-opened pending")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown decision-rule shown")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown shift-badge Sin_turno_abierto")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown close-ticket ")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown operator ")).size(), 2) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown table ")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown invoice-issuing ")).size(), 2) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown invoice-cancelled ")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown invoice-listed ")).size(), 2) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown invoice-recovery-offered ")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown close ")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown shift-opened ")).size(), 2) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown recovered ")).size(), 1) << said(fake);
    std::cout << said(fake) << std::endl;
}

// A card terminal whose provider never answers, not even a cancellation,
// blocks the register only for the checkout's 90 s of asking, which the day
// skips on the register's clock: the charge is then left in doubt, its
// order owing the card part at the service with no payment taken, and the
// register sells again. That order, opened in "Ventas", says which charge
// is unconfirmed before it is paid on account.
TEST_F(ShopDayTest, ACardTerminalThatNeverAnswersBlocksTheRegisterOnlyForItsWait)
{
    ShopFake fake({QStringLiteral("--terminal-silent")});
    ASSERT_TRUE(fake.listening());
    ASSERT_EQ(run(fake, QStringLiteral("shopSilentTerminal"), {}), 0) << said(fake);
    const std::optional<JsonValue> dump = fake.dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(ShopDayCheck::faults(*dump, shown).join(QLatin1Char('\n')).toStdString(), "") << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown layout ")).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(shown.filter(QStringLiteral("shown left-in-doubt ")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown terminal-hint La terminal no respondió")).size(), 1) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown sale ")).size(), 1) << said(fake);
    // The register's own wait was 90 s from the charge, as its clock was asked.
    const QStringList waits = shown.filter(QStringLiteral("shown waits-from-charge ")).value(0).split(QLatin1Char(' '));
    EXPECT_TRUE(waits.contains(QStringLiteral("90"))) << said(fake);
    // The order left owing says which charge is unconfirmed, on its sheet
    // and where it is paid, and is paid on account once.
    const QStringList unconfirmed = shown.filter(QStringLiteral("shown unconfirmed-charge ")).value(0).split(QLatin1Char(' '));
    ASSERT_EQ(unconfirmed.size(), 5) << said(fake);
    EXPECT_TRUE(unconfirmed[3].startsWith(QStringLiteral("Un_cobro_con_tarjeta_de_"))) << said(fake);
    EXPECT_TRUE(unconfirmed[3].contains(QStringLiteral("_en_la_terminal_Clip_Caja_1_el_"))) << said(fake);
    EXPECT_EQ(unconfirmed[4], unconfirmed[3]) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown order-payment ")).size(), 1) << said(fake);
}

// A card charge out at the terminal when the program is killed, taken by
// the provider meanwhile: the program started again asks about it before
// saying anything of the terminal and shows its sale. Then a card charge
// during which the service stops answering: the terminal's sheet says only
// that, names no button, and the sale ends once the service answers again.
TEST_F(ShopDayTest, ACardChargeOutlivesAKilledProgramAndAStoppedService)
{
    ShopFake fake({});
    ASSERT_TRUE(fake.listening());
    ASSERT_EQ(run(fake, QStringLiteral("shopCardInFlight"), {}, "charged"), -1) << said(fake);
    // The terminal's provider takes the charge after the program died.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !fake.lines().filter(QStringLiteral("terminal charge settled")).isEmpty(); }, 30000))
        << said(fake);
    ASSERT_EQ(run(fake, QStringLiteral("shopCardRestarted"), {QString::number(fake.processId())}), 0) << said(fake);
    const std::optional<JsonValue> dump = fake.dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(ShopDayCheck::faults(*dump, shown).join(QLatin1Char('\n')).toStdString(), "") << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown layout ")).join(QLatin1Char('\n')).toStdString(), "");
    const QString asked = shown.filter(QStringLiteral("shown charge-asked ")).value(0);
    EXPECT_TRUE(asked == QStringLiteral("shown charge-asked -")
                || asked == QStringLiteral("shown charge-asked Consultando_el_cobro…"))
        << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown sale ")).filter(QStringLiteral(" card ")).size(), 2) << said(fake);
    EXPECT_EQ(shown.filter(QStringLiteral("shown service-silent ")),
              QStringList{QStringLiteral("shown service-silent ")
                          + QString::fromUtf8(ZeltoConnectedSaleCheckout::kChargeUnanswered).replace(u' ', u'_')
                          + QStringLiteral(" no-wait -")})
        << said(fake);
}

// The check of the check: a sale the service makes twice, as a resend under
// a fresh key would, is reported.
TEST_F(ShopDayTest, ASaleMadeTwiceIsReportedAsADouble)
{
    ShopFake fake({QStringLiteral("--resend-first-sale")});
    ASSERT_TRUE(fake.listening());
    ASSERT_EQ(run(fake, QStringLiteral("shopMorning"), {QStringLiteral("first-sale")}), 0) << said(fake);
    const std::optional<JsonValue> dump = fake.dump();
    ASSERT_TRUE(dump);
    const QStringList faults = ShopDayCheck::faults(*dump, shown);
    EXPECT_TRUE(faults.contains(QStringLiteral("double sales: 1"))) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults.contains(QStringLiteral("1 sales shown, 2 orders at the service")))
        << faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

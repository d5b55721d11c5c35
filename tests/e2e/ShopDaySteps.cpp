/*
 * Plays the steps of a shop's day on the program's own windows: selling, discounts and their
 * approval, printing, the cash shift from opening to close, settings and migration. Most steps
 * click or type into widgets found by object name, wait for the screen to show the outcome, and
 * tell it to the test. No state is kept here between calls, so the order is the caller's to keep:
 * sellingReady() before add(), charge() before printTicket() and tellReceipt(), openShift() before
 * confirmClose(), and closeReport() last. Folios, product ids and amounts travel as arguments and
 * return values.
 */
#include "e2e/ShopDaySteps.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "domain/ZeltoMoney.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "printing/ZeltoThermalPrinter.h"
#include "printing/ZeltoPrinterConfiguration.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "connected/inventory/ZeltoConnectedInventoryTableModel.h"
#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "connected/cash/ZeltoConnectedCashClosePanel.h"
#include "migration/ZeltoMacMigrationView.h"

using namespace ProgramDriver;

namespace {

// The sale's functions fold away when the column is short: `name` shown,
// unfolding them when it is not.
void function(const char* name)
{
    if (!shown(name))
        click("zelto-connected-sale-functions");
    click(name);
}

// Null when no tile of that product exists at the moment. The button returned may still be
// disabled, so add() checks that as well.
QPushButton* addButton(const QString& productID)
{
    for (QWidget* tile : allNamed(QStringLiteral("catalog-tile")))
        if (tile->property("productID").toString() == productID)
            return tile->findChild<QPushButton*>(QStringLiteral("zelto-connected-add-product"));
    return nullptr;
}

}  // namespace

namespace ShopDaySteps {

// Reads an amount as the screens print it: "$1,234.50" becomes "1234.50", then 1234 * 100 + 50 =
// 123450. Exactly two decimals are required, so "94" or an empty text throws instead of passing
// for some amount.
int64_t centsOf(QString shown)
{
    shown.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    const QStringList parts = shown.split(QLatin1Char('.'));
    if (parts.size() != 2 || parts[1].size() != 2)
        throw Fault("not an amount: " + shown.toStdString());
    return parts[0].toLongLong() * 100 + parts[1].toLongLong();
}

void sellingReady()
{
    click("zelto-pos-register");
    // The selling view alone is not enough; at least one tile must be there before products can be
    // looked for.
    waitFor([] { return shown("zelto-connected-selling") && shown("catalog-tile"); },
            QStringLiteral("the register's catalog"));
}

void add(const QString& productID, int times)
{
    // The button is searched for again before each click, so no pointer is carried over a catalog
    // that was scrolled or redrawn in between.
    for (int time = 0; time < times; ++time) {
        QPushButton* button = nullptr;
        try {
            // The catalog holds the tiles its screen shows: it is scrolled a
            // page at a time, round again from the top, until the tile shows.
            waitFor(
                [&] {
                    if ((button = addButton(productID)) && button->isEnabled())
                        return true;
                    if (auto* catalog = shown<QAbstractScrollArea>("zelto-connected-catalog")) {
                        QScrollBar* bar = catalog->verticalScrollBar();
                        // setValue() keeps within the bar's range, so the last page is not
                        // skipped. With a maximum of 250 and a page of 100 the stops are 0, 100,
                        // 200, 250 and then 0 again.
                        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
                    }
                    return false;
                },
                QStringLiteral("the tile of ") + productID);
        } catch (const Fault&) {
            // The failed wait is replaced by one that lists the tiles present at that moment, "+"
            // for a button that can be clicked and "-" for one that cannot. This tells a product
            // missing from the catalog view from one that cannot be added.
            QStringList tiles;
            for (QWidget* tile : allNamed(QStringLiteral("catalog-tile"))) {
                auto* add = tile->findChild<QPushButton*>(QStringLiteral("zelto-connected-add-product"));
                tiles << tile->property("productID").toString() + (add && add->isEnabled() ? "+" : "-");
            }
            throw Fault(QStringLiteral("the tile of %1 among %2").arg(productID, tiles.join(u' ')).toStdString());
        }
        button->click();
    }
}

QString receiptFolio()
{
    QString folio;
    waitFor(
        [&] {
            // The folio is looked for beside the recorded mark, and an empty one keeps the wait
            // going. It only reads, so printTicket() and tellReceipt() can both call it for the
            // same sale.
            QWidget* recorded = shown("zelto-connected-sale-recorded");
            folio = recorded ? rowValue(recorded->parentWidget()->findChild<QWidget*>(
                                   QStringLiteral("zelto-connected-sale-folio")))
                             : QString();
            return !folio.isEmpty();
        },
        QStringLiteral("the recorded sale's folio"));
    return folio;
}

void chooseCustomer(const QString& name, const char* id)
{
    // `id` is the object name of the customer's entry, clicked once the search has been typed. The
    // popover going away is taken as the choice made.
    click("zelto-connected-sale-customer");
    type("zelto-connected-sale-customer-search", name);
    click(id);
    waitFor([] { return !shown("zelto-connected-sale-customer-popover"); }, QStringLiteral("the customer chosen"));
}

void charge(const QString& received)
{
    click("zelto-connected-sale-checkout");
    // An empty `received` means payment by card at the terminal; any other text is the cash handed
    // over. Neither way waits for the sale to be recorded: receiptFolio() does that.
    if (received.isEmpty()) {
        click("zelto-connected-sale-method-card");
        click("zelto-connected-sale-terminal-start");
    } else {
        type("zelto-connected-sale-cash-received", received);
        click("zelto-connected-sale-submit");
    }
}

void tellReceipt(const QString& method)
{
    // Must come first: it waits for the receipt, and the plain lookups below do not wait.
    const QString folio = receiptFolio();
    const QString total = valueBeside(*waitShown("zelto-connected-sale-receipt-amounts"), QStringLiteral("Total"));
    // The row may be absent, and "-" is then told in its place, so the sale is told with the same
    // number of fields either way.
    QWidget* change = shown("zelto-connected-sale-receipt-change");
    // An empty value means nothing is owed, and is told as a formatted zero.
    const QString owed = valueBeside(*shown("zelto-connected-sale-receipt-amounts"), QStringLiteral("Saldo por cobrar"));
    tell(QStringLiteral("sale"), {folio, method, total, change ? rowValue(change) : QStringLiteral("-"),
                                  owed.isEmpty() ? ZeltoMoney::formatted(0) : owed});
    // Closes the receipt, so anything that needs it, such as printTicket(), has to run before this
    // step.
    click("zelto-connected-sale-done");
    waitFor([] { return !shown("zelto-connected-sale-recorded"); }, QStringLiteral("the sheet closed"));
}

}  // namespace ShopDaySteps

namespace ShopDaySteps {

QWidget& settingsSection(const char* raw)
{
    // A sidebar on screen means settings are already open, and the step goes straight to the
    // section.
    if (!shown("zelto-settings-sidebar"))
        click("zelto-pos-settings");
    click(QByteArray(QByteArrayLiteral("zelto-settings-section-") + raw).constData());
    return *waitShown("zelto-settings-sidebar")->window();
}

// The panel runs its own event loop, so it is answered from a timer of that
// loop: on the tick after the one that found it shown, once its loop surely
// runs.
void answerFilePanelWith(const QString& path)
{
    // Call this before the click that opens the panel, since that click does not return until the
    // panel closes. The timer belongs to the application and so outlives this function; it keeps
    // polling every 50 ms until a panel has been answered.
    auto* poll = new QTimer(qApp);
    // Shared so that the panel found on one tick is still known on the next. The QPointer turns
    // null if the panel is destroyed in between, and the search starts over.
    auto seen = std::make_shared<QPointer<QFileDialog>>();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, seen] {
        if (*seen && (*seen)->isVisible()) {
            // The whole path typed as the file's name, then "Abrir".
            auto* name = (*seen)->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name)
                throw Fault("the file panel has no name to type");
            name->setText(path);
            // accept() is a protected slot of QFileDialog, so it is invoked by name instead of
            // called.
            QMetaObject::invokeMethod(seen->data(), "accept");
            // Deleted later because this code runs inside the timer's own signal. One call thus
            // answers one panel.
            poll->deleteLater();
            return;
        }
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<QFileDialog*>(window); panel && panel->isVisible())
                *seen = panel;
    });
    poll->start(50);
}

ZeltoMacMigrationView& migrationSheet()
{
    settingsSection("data");
    click("zelto-settings-migrate");
    ZeltoMacMigrationView* sheet = nullptr;
    waitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<ZeltoMacMigrationView*>(window); found && found->isVisible())
                    sheet = found;
            // The sheet can be visible before it has a coordinator; waiting for both lets the
            // caller use the coordinator at once.
            return sheet && sheet->coordinator();
        },
        QStringLiteral("the migration's sheet"));
    return *sheet;
}

void confirmMigrationStep(const char* action, const char* confirm)
{
    click(action);
    click(confirm);
}

QWidget& cashSection()
{
    return *waitShown("zelto-connected-cash");
}

QString productNamed(const QString& name)
{
    QString id;
    waitFor(
        [&] {
            // A tile draws its name; its button says it.
            for (QWidget* tile : allNamed(QStringLiteral("catalog-tile")))
                if (auto* add = tile->findChild<QPushButton*>(QStringLiteral("zelto-connected-add-product"));
                    add && add->accessibleName() == QStringLiteral("Agregar ") + name)
                    id = tile->property("productID").toString();
            // Scrolls on only while nothing was found, so the view stays where the tile is. The
            // match is on the full label, "Agregar " plus the name, and the id returned is what
            // add() takes.
            if (auto* catalog = shown<QAbstractScrollArea>("zelto-connected-catalog"); id.isEmpty() && catalog) {
                QScrollBar* bar = catalog->verticalScrollBar();
                bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
            }
            return !id.isEmpty();
        },
        QStringLiteral("the tile of ") + name);
    return id;
}

QString openShift(const QString& fund)
{
    click("zelto-pos-cash");
    click("zelto-connected-cash-open");
    type("zelto-connected-opening-fund", fund);
    click("zelto-connected-opening-submit");
    // The expected cash is read only after the section says the shift is open. It is both told and
    // returned, so the caller can compare later amounts with it.
    waitFor([] { return showsText(cashSection(), QStringLiteral("Turno abierto")); }, QStringLiteral("the shift opened"));
    const QString expected = labelNamed(cashSection(), QStringLiteral("Efectivo esperado"));
    tell(QStringLiteral("shift-opened"), {expected});
    return expected;
}

void printTicket()
{
    // Waits for the recorded sale, so this can follow charge() directly. The receipt is left open
    // for tellReceipt().
    const QString folio = receiptFolio();
    click("zelto-connected-sale-ticket-print");
    QLabel* status = nullptr;
    waitFor(
        [&] {
            // The button being enabled again is required along with a text, so that a message set
            // while printing is still going on is not taken for the result. Success or failure is
            // not judged here; the text is told as it reads.
            status = shown<QLabel>("zelto-connected-sale-receipt-delivery-status");
            return status && !status->text().isEmpty() && shown<QWidget>("zelto-connected-sale-ticket-print")->isEnabled();
        },
        QStringLiteral("the ticket printed"));
    tell(QStringLiteral("ticket"), {folio});
    tell(QStringLiteral("ticket-status"), {status->text()});
}

void selectArticle(const QString& sku)
{
    click("zelto-pos-inventory");
    auto* table = waitShown<QTableView>("zelto-connected-inventory-table");
    int row = -1;
    waitFor(
        [&] {
            // `row` lives outside the lambda, so returning at the match leaves it on the article's
            // row. Without a match it runs to the row count and the next poll starts again from 0.
            QAbstractItemModel* model = table->model();
            for (row = 0; row < model->rowCount(); ++row)
                if (model->index(row, ZeltoConnectedInventoryTableModel::sku).data().toString() == sku)
                    return true;
            return false;
        },
        QStringLiteral("the inventory's row of ") + sku);
    // Cleared first so that this article ends up as the only one selected.
    table->clearSelection();
    table->selectRow(row);
}

void fillDiscount(const QString& amount, const QString& reason)
{
    // Leaves the sheet open with its fields filled; applyDiscount() and requestDiscount() differ
    // in the button they press next.
    function("zelto-connected-sale-discount");
    auto* method = waitShown<QComboBox>("zelto-connected-discount-method");
    method->setCurrentIndex(1);
    type("zelto-connected-discount-value", amount);
    waitShown<QPlainTextEdit>("zelto-connected-discount-reason")->setPlainText(reason);
}

void applyDiscount(const QString& amount, const QString& reason)
{
    fillDiscount(amount, reason);
    click("zelto-connected-discount-apply");
    waitFor([] { return !shown("zelto-connected-discount-apply"); }, QStringLiteral("the discount applied"));
}

void requestDiscount(const QString& amount, const QString& reason)
{
    fillDiscount(amount, reason);
    click("zelto-connected-discount-request");
    waitFor(
        [] {
            auto* outcome = shown<QLabel>("zelto-connected-discount-outcome");
            auto* close = shown<QAbstractButton>("zelto-connected-discount-close");
            // The outcome's text alone does not end the wait: the close button must also be
            // enabled, as it is clicked below.
            return outcome && !outcome->text().isEmpty() && close && close->isEnabled();
        },
        QStringLiteral("the discount asked for"));
    // `amount` has to be whole, without decimals: "15" becomes "15.00", 1500 cents. An amount
    // already written as "15.50" would make "15.50.00" and throw.
    tell(QStringLiteral("discount-requested"), {ZeltoMoney::formatted(centsOf(amount + QStringLiteral(".00")))});
    tell(QStringLiteral("discount-outcome"), {shown<QLabel>("zelto-connected-discount-outcome")->text()});
    click("zelto-connected-discount-close");
}

void awaitApproval()
{
    // The live channel is off: the order reads its request by itself.
    QLabel* mark = nullptr;
    // Up to two minutes, since nothing here prompts the order to read its request.
    waitFor(
        [&] {
            mark = shown<QLabel>("zelto-connected-sale-discount-mark-text");
            return mark && mark->text().contains(QStringLiteral("Autorizada"));
        },
        QStringLiteral("the discount authorised on the order"), 120000);
    // Blanks become "_" so that the mark is told as a single word.
    tell(QStringLiteral("discount-authorised"), {QString(mark->text()).replace(u' ', u'_')});
}

void approveRequest(const QString& comment)
{
    QString id;
    QElapsedTimer opened;
    opened.start();
    // Opened again and again, as a supervisor looks in, until it opens
    // where the cashier's request waits.
    waitFor(
        [&] {
            // The timer starts before the wait, so the first opening comes after a second, and
            // each later one at least a second after the one before.
            if (!shown("zelto-connected-discount-inbox")) {
                if (opened.elapsed() < 1000)
                    return false;
                function("zelto-connected-sale-approvals");
                opened.restart();
            }
            // Loading, or neither a list nor the empty notice, means the inbox has not been read
            // yet: it is left open for the next poll instead of being closed too early.
            auto* loading = shown("zelto-connected-discount-loading");
            if (loading || !(shown("zelto-connected-discount-empty") || shown("zelto-connected-discount-list")))
                return false;
            // A request found under another scope does not count; the pending scope must be the
            // one checked. With several requests waiting, the last visible button visited gives
            // the id.
            auto* pending = shown<QAbstractButton>("zelto-connected-discount-scope-pending");
            for (QWidget* list : allNamed(QStringLiteral("zelto-connected-discount-list")))
                for (QAbstractButton* button : list->findChildren<QAbstractButton*>())
                    if (button->isVisible() && button->objectName().startsWith(QStringLiteral("zelto-connected-discount-review-")))
                        id = button->objectName().mid(QStringLiteral("zelto-connected-discount-review-").size());
            if (!id.isEmpty() && pending && pending->isChecked())
                return true;
            // Forgets an id seen under the wrong scope, so that it cannot end a later round, and
            // closes the inbox to have it read afresh when reopened.
            id.clear();
            click("zelto-connected-discount-close");
            return false;
        },
        QStringLiteral("the inbox opened on a request waiting"), 120000);
    tell(QStringLiteral("approvals-opened"), {QStringLiteral("pending")});
    tellLayoutFaults(QStringLiteral("the requests to authorise"), waitShown("zelto-connected-discount-inbox")->window());
    click(QStringLiteral("zelto-connected-discount-review-%1").arg(id).toLatin1().constData());
    auto* reason = waitShown<QPlainTextEdit>("zelto-connected-discount-comment");
    // A short comment tried first: the rule is told only if its label is shown while the approve
    // button is disabled. The real comment then replaces it.
    reason->setPlainText(QStringLiteral("ok"));
    auto* rule = shown<QLabel>("zelto-connected-discount-comment-rule");
    if (rule && !shown<QWidget>("zelto-connected-discount-approve")->isEnabled())
        tell(QStringLiteral("decision-rule"), {QStringLiteral("shown")});
    reason->setPlainText(comment);
    click("zelto-connected-discount-approve");
    waitFor([] { return !shown("zelto-connected-discount-approve"); }, QStringLiteral("the discount approved"));
    tell(QStringLiteral("discount-approved"), {id});
    click("zelto-connected-discount-close");
}

void useReceiptPrinter(ZeltoThermalPrinter& printer, uint16_t port)
{
    // Sends receipts over TCP to `port` on this same machine, so whatever listens there gets the
    // tickets. Has to be called before printTicket() or closeReport() for them to print there.
    ZeltoPrinterConfiguration receipts;
    receipts.route = ZeltoPrinterConfiguration::Route::tcp;
    receipts.host = QStringLiteral("127.0.0.1");
    receipts.port = port;
    receipts.escPOSConfirmed = true;
    printer.save(receipts);
}

void tellShiftBadge()
{
    ZeltoRegisterShiftBadge* badge = nullptr;
    waitFor(
        [&] {
            // The badge is on screen while its shift is still loading, and its text then is not
            // the answer yet.
            badge = shownOfType<ZeltoRegisterShiftBadge>();
            return badge && badge->status() != ZeltoRegisterShiftStatus::loading;
        },
        QStringLiteral("the register's shift read"));
    tell(QStringLiteral("shift-badge"), {QString(badge->text()).replace(u' ', u'_')});
}

// Its history is offered only while no read or write is in flight.
void cashSettled()
{
    waitFor(
        [] {
            auto* history = shown<QPushButton>("zelto-connected-cash-history");
            return showsText(cashSection(), QStringLiteral("Turno abierto")) && history && history->isEnabled();
        },
        QStringLiteral("the cash section settled on the open shift"));
}

void confirmClose(const QString& deposit)
{
    click("zelto-pos-cash");
    cashSettled();
    // Read before the close sheet opens, and only once the section has settled, as the count below
    // is built from this amount.
    const QString expected = labelNamed(cashSection(), QStringLiteral("Efectivo esperado"));
    click("zelto-connected-cash-close");
    ZeltoConnectedCashClosePanel* closing = nullptr;
    waitFor([&] { return (closing = shownOfType<ZeltoConnectedCashClosePanel>()) != nullptr; },
            QStringLiteral("the close sheet"));
    qobject_cast<QAbstractButton*>(buttonLabelled(*closing, QStringLiteral("Denominaciones")))->click();
    // Splits the expected cash into denominations, all in cents, taking as many of each as fit and
    // passing on the rest. For 9400, a denomination of 5000 is typed once, leaving 4400, and one
    // of 2000 then twice, leaving 400. Any rest that no denomination fits stays uncounted.
    int64_t left = centsOf(expected);
    for (int64_t note : ZeltoCashDenominationRules::kDenominations) {
        // Denominations that do not fit are skipped, and their lines stay as the sheet had them.
        if (left / note == 0)
            continue;
        type(closing->findChild<QLineEdit*>(QStringLiteral("zelto-connected-denomination-") + QString::number(note)),
             QString::number(left / note));
        left %= note;
    }
    // The sum is the panel's own, not one made here, so the test compares what the program
    // counted. With no count, -1 is formatted, which cannot pass for an expected amount of zero or
    // more.
    const QString counted = ZeltoMoney::formatted(closing->countedCents().value_or(-1));
    // The notes go to the bank: the deposit is declared with the close.
    if (!deposit.isEmpty()) {
        // The box is ticked first, then the amount's line is found by its accessible name among
        // the panel's lines.
        closing->findChild<QCheckBox*>(QStringLiteral("zelto-connected-cash-bank-deposit"))->click();
        for (QLineEdit* line : closing->findChildren<QLineEdit*>())
            if (line->accessibleName() == QStringLiteral("Importe del depósito"))
                type(line, deposit);
    }
    tellLayoutFaults(QStringLiteral("the close"));
    click("zelto-connected-cash-close-review");
    // Told between review and submit, while the sheet still shows its figures.
    tell(QStringLiteral("close"), {expected, counted});
    if (!deposit.isEmpty())
        tell(QStringLiteral("deposit"), {labelNamed(*closing, QStringLiteral("Depósito informado"))});
    // Does not wait for the close to finish; the steps in closeReport() take over from here.
    click("zelto-connected-cash-close-submit");
}

void closeReport()
{
    // The report is opened from the section when its button is there, otherwise through the
    // history.
    if (shown("zelto-connected-cash-report")) {
        click("zelto-connected-cash-report");
    } else {
        click("zelto-connected-cash-history");
        click("zelto-connected-cash-history-report");
    }
    ZeltoConnectedCashReportPanel* report = nullptr;
    // The panel can be shown before its PDF is made, and the steps below dereference the document.
    waitFor([&] { return (report = shownOfType<ZeltoConnectedCashReportPanel>()) && report->document().has_value(); },
            QStringLiteral("the close's report"));
    tellLayoutFaults(QStringLiteral("the close's report"));
    // Tells "1" when the PDF holds any bytes and "0" when it is empty.
    tell(QStringLiteral("report"), {QString::number(report->document()->data.size() > 0)});
    ShopDayClose::tellReportRows(*report);
    // Its ticket on the receipt printer, read back row by row by the test.
    click("zelto-cash-report-thermal");
    QLabel* printed = nullptr;
    waitFor(
        [&] {
            // As with a sale's ticket, the message counts once the print button is enabled again,
            // and is told whatever it says.
            printed = shown<QLabel>("zelto-cash-report-thermal-message");
            return printed && !printed->text().isEmpty() && shown<QWidget>("zelto-cash-report-thermal")->isEnabled();
        },
        QStringLiteral("the close's ticket printed"));
    tell(QStringLiteral("close-ticket"), {QString(printed->text()).replace(u' ', u'_')});
    report->reject();
    // The history is still open beneath the report only when the report was reached that way.
    if (auto* history = shown<QAbstractButton>("zelto-connected-cash-history-close"))
        history->click();
}

void tellOperator(const QString& name, const QString& role)
{
    // Only the name has its blanks replaced; the role is told exactly as given.
    tell(QStringLiteral("operator"), {QString(name).replace(u' ', u'_'), role});
}

}  // namespace ShopDaySteps

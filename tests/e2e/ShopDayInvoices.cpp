/*
 * Drives the invoice screens as a person would, finding widgets by object name, and tells the test
 * what each screen showed. issue() and cancel() act on a list that openInvoices() must already
 * have brought up; settleAndList() opens it by itself. issue() hands back the folio without
 * waiting for the outcome, so issued() can follow it, or settleAndList() can pick up a write left
 * pending. Nothing is kept between steps but what the screen holds: rows are looked up again by
 * folio, and a missing row or column ends in a Fault.
 */
#include "e2e/ShopDayInvoices.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "e2e/ProgramDriver.h"
#include "e2e/ShopDaySteps.h"

using namespace ProgramDriver;

namespace {

// What a person waits between two "Consultar resultado" while the provider
// has not finished: asking again at once would only repeat the answer.
constexpr qint64 kAskAgainMilliseconds = 500;

QTableView* invoiceTable()
{
    // Looked up at each call, so null while the list is not on screen. cell() and column() use the
    // result directly: call them only with the list up.
    return shown<QTableView>("zelto-invoice-table");
}

// The row of the list whose folio reads `folio`; -1 when none does.
int rowOf(const QString& folio)
{
    QTableView* table = invoiceTable();
    if (!table)
        return -1;
    const QAbstractItemModel& rows = *table->model();
    // The folio is the first line of column 0. A cell reading "ZL-1A2B3C4D" with more text below a
    // line break still matches "ZL-1A2B3C4D"; the whole first line must be equal.
    for (int row = 0; row < rows.rowCount(); ++row)
        if (rows.index(row, 0).data().toString().section(QLatin1Char('\n'), 0, 0) == folio)
            return row;
    return -1;
}

QString cell(int row, int column)
{
    return invoiceTable()->model()->index(row, column).data().toString().section(QLatin1Char('\n'), 0, 0);
}

// The column titled `title` of the list.
int column(const QString& title)
{
    const QAbstractItemModel& rows = *invoiceTable()->model();
    for (int at = 0; at < rows.columnCount(); ++at)
        if (rows.headerData(at, Qt::Horizontal).toString() == title)
            return at;
    // Throwing with the title keeps a renamed header from becoming an invalid index that reads as
    // empty text.
    throw Fault("the invoice list has no column " + title.toStdString());
}

// The list read, no read under way.
void listRead()
{
    waitFor([] { return shown("zelto-invoice-new") && !shown("zelto-invoice-loading"); },
            QStringLiteral("the invoice list read"));
}

// The sheet `sheet` closed on its success, the list saying `notice` and
// read again.
void closedWith(const char* sheet, const QString& notice, const QString& what)
{
    // All three conditions are checked in the same poll, the notice by its exact text. The rows
    // may still be under a new read at that point, hence the listRead() after it.
    waitFor(
        [&] {
            auto* said = shown<QLabel>("zelto-invoice-notice");
            return !shown(sheet) && said && said->text() == notice;
        },
        what);
    listRead();
}

bool pendingShown()
{
    return shown("zelto-invoice-pending") != nullptr;
}

// "Consultar resultado" until the banner goes, asked again while the
// provider has not finished.
void settlePending()
{
    // Left unstarted, the timer is invalid, so the first enabled button found is clicked at once.
    // Later clicks wait at least 500 ms from the previous one.
    QElapsedTimer asked;
    waitFor(
        [&] {
            // A missing banner counts only once no read is under way.
            if (!pendingShown() && !shown("zelto-invoice-loading"))
                return true;
            auto* reconcile = shown<QAbstractButton>("zelto-invoice-reconcile");
            if (reconcile && reconcile->isEnabled() && (!asked.isValid() || asked.elapsed() >= kAskAgainMilliseconds)) {
                reconcile->click();
                asked.start();
            }
            // A click does not end the wait; a later poll has to find the banner gone.
            return false;
        },
        QStringLiteral("the pending fiscal write settled"));
    listRead();
}

// Types `text` into the named line key by key, as a keyboard with its
// letters would, accents included.
void write(const QByteArray& name, const QString& text)
{
    auto* line = waitShown<QLineEdit>(name.constData());
    type(line, QString());
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(letter), Qt::NoModifier);
}

void choose(QComboBox* box, const QString& data)
{
    // Matched by the item's data, such as "iva16", not by the text shown. findData() gives -1 when
    // nothing matches.
    const int index = box->findData(data);
    if (index < 0)
        throw Fault("no choice " + data.toStdString() + " in " + box->objectName().toStdString());
    box->setCurrentIndex(index);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so it is
    // emitted here for whatever listens to it.
    Q_EMIT box->activated(index);
}

}  // namespace

namespace ShopDayInvoices {

void openInvoices()
{
    click("zelto-pos-sales");
    QWidget* sections = waitShown("zelto-connected-sales-sections");
    QAbstractButton* tab = nullptr;
    waitFor([&] { return (tab = qobject_cast<QAbstractButton*>(buttonLabelled(*sections, QStringLiteral("Facturación")))); },
            QStringLiteral("the invoices tab"));
    tab->click();
    waitShown("zelto-connected-invoices");
    listRead();
}

QString issue(const Receiver& receiver, const std::vector<Concept>& concepts)
{
    click("zelto-invoice-new");
    // The treatments come first: the concepts are drawn again once read.
    waitFor(
        [] {
            // The first concept's box being enabled is the sign that the treatments were read.
            // Writing earlier would lose the text when the concepts are drawn again.
            auto* treatment = shown<QComboBox>("zelto-invoice-concept-1-treatment");
            return treatment && treatment->isEnabled();
        },
        QStringLiteral("the invoice's tax treatments"));
    write("zelto-invoice-name", receiver.name);
    write("zelto-invoice-rfc", receiver.rfc);
    write("zelto-invoice-postal", receiver.postalCode);
    write("zelto-invoice-regime", receiver.regime);
    write("zelto-invoice-use", receiver.use);
    write("zelto-invoice-expedition", QStringLiteral("06000"));
    for (size_t at = 0; at < concepts.size(); ++at) {
        // The sheet already has its first concept, so three concepts take two clicks.
        if (at > 0)
            click("zelto-invoice-add-concept");
        const auto field = [&](const char* key) -> QByteArray {
            // Widget names count from 1: `at` 0 with "price" gives
            // "zelto-invoice-concept-1-price".
            return QStringLiteral("zelto-invoice-concept-%1-").arg(at + 1).toLatin1() + key;
        };
        write(field("description"), concepts[at].description);
        write(field("quantity"), concepts[at].quantity);
        write(field("price"), concepts[at].price);
        write(field("product-key"), QStringLiteral("90101501"));
        write(field("unit-code"), QStringLiteral("H87"));
        choose(waitShown<QComboBox>(field("treatment").constData()), QStringLiteral("iva16"));
    }
    click("zelto-invoice-calculate");
    QLabel* total = nullptr;
    waitFor([&] { return (total = shown<QLabel>("zelto-invoice-preview-total")) && !total->text().isEmpty(); },
            QStringLiteral("the invoice priced"));
    // Folio and total are read and told before the issue is confirmed, so the test knows which
    // invoice to look for even if the program ends during the issue.
    const QString folio = waitShown<QLabel>("zelto-invoice-folio")->text();
    tellLayoutFaults(QStringLiteral("the new invoice"));
    tell(QStringLiteral("invoice-issuing"), {folio, total->text()});
    click("zelto-invoice-issue");
    click("zelto-invoice-confirm-issue");
    return folio;
}

void issued(const QString& folio)
{
    closedWith("zelto-invoice-issue-sheet", QStringLiteral("Factura emitida. Consulta el folio en el listado."),
               QStringLiteral("the invoice issued"));
    const int row = rowOf(folio);
    if (row < 0)
        throw Fault("the issued invoice " + folio.toStdString() + " is not listed");
    tell(QStringLiteral("invoice-issued"), {folio, cell(row, column(QStringLiteral("Total")))});
}

void cancel(const QString& folio)
{
    QTableView* table = invoiceTable();
    // This row number holds only until the list is read again, which is why the check at the end
    // looks the folio up anew.
    const int row = rowOf(folio);
    if (row < 0)
        throw Fault("no invoice " + folio.toStdString() + " to cancel");
    // "Ver" in its row.
    const QModelIndex view = table->model()->index(row, column(QStringLiteral("Acciones")));
    // Scrolled into view first, because visualRect() of a row out of sight lies outside the
    // viewport and the click would miss it.
    table->scrollTo(view);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(view).center());
    click("zelto-invoice-detail-cancel");
    choose(waitShown<QComboBox>("zelto-invoice-cancel-reason"), QStringLiteral("02"));
    tellLayoutFaults(QStringLiteral("the invoice's cancellation"));
    click("zelto-invoice-cancel-request");
    click("zelto-invoice-cancel-confirm-request");
    // This notice only says the request was taken; settlePending() then asks for the result that
    // turns the row to "Cancelada".
    closedWith("zelto-invoice-detail-sheet",
               QStringLiteral("Consulta el resultado de la cancelación con el proveedor."),
               QStringLiteral("the cancellation taken"));
    settlePending();
    const int after = rowOf(folio);
    if (after < 0 || cell(after, column(QStringLiteral("Estado"))) != QStringLiteral("Cancelada"))
        throw Fault("the invoice " + folio.toStdString() + " is not listed cancelled");
    tell(QStringLiteral("invoice-cancelled"), {folio});
}

void settleAndList()
{
    openInvoices();
    if (pendingShown()) {
        // Read before settling, which takes the banner away. The folio is the second piece between
        // the dots: "A · B · C" gives "B".
        const QString pending = waitShown<QLabel>("zelto-invoice-pending-reference")->text();
        tell(QStringLiteral("invoice-recovery-offered"), {pending.section(QStringLiteral(" · "), 1, 1)});
        settlePending();
    }
    tellLayoutFaults(QStringLiteral("the invoices"));
    // With no table on screen the model is null and no row is told.
    const QAbstractItemModel* rows = invoiceTable() ? invoiceTable()->model() : nullptr;
    for (int row = 0; rows && row < rows->rowCount(); ++row)
        tell(QStringLiteral("invoice-listed"), {cell(row, 0), cell(row, column(QStringLiteral("Total"))),
                                                cell(row, column(QStringLiteral("Estado")))});
}

}  // namespace ShopDayInvoices

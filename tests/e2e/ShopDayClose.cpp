/*
 * Sells by transfer and by mixed payment through the program's own screens, and compares the rows
 * of a shift's close as three places give them. The cash section's summary and the PDF report are
 * told as "shown" lines while the program runs; rowFaults later reads those lines back and sets
 * them against the printed ticket. All three pass through closeRows and inCents, so they are cut
 * at the same labels and compared in cents.
 */
#include "e2e/ShopDayClose.h"

#include <optional>
#include <utility>
#include <vector>

#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>

#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "e2e/DayDump.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopDaySteps.h"
#include "support/EscPosDecoder.h"
#include "support/PdfTools.h"

using namespace ProgramDriver;

namespace {

// A row "LABEL  $AMOUNT" of a text, as its label and its amount as shown.
std::optional<std::pair<QString, QString>> amountRow(const QString& line)
{
    // The label takes all it can, so with two amounts on a line the last one counts: "1 x $18.00
    // $18.00" gives "1 x $18.00" and "$18.00".
    static const QRegularExpression amount(QStringLiteral("^(.*\\S)\\s+(-?\\$[0-9,]+\\.[0-9]{2})$"));
    const QRegularExpressionMatch match = amount.match(line.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1), match.captured(2)};
}

// The amount rows of `lines` from "Fondo inicial" to "Efectivo esperado".
std::vector<std::pair<QString, QString>> closeRows(const QStringList& lines)
{
    std::vector<std::pair<QString, QString>> rows;
    for (const QString& line : lines) {
        const std::optional<std::pair<QString, QString>> row = amountRow(line);
        // Lines without an amount are passed over even between the two labels, so headings and
        // rules do not end the reading.
        if (!row || (rows.empty() && row->first != QStringLiteral("Fondo inicial")))
            continue;
        rows.push_back(*row);
        // Stops at the first such row, so if a source was told twice the second telling is not
        // read.
        if (row->first == QStringLiteral("Efectivo esperado"))
            break;
    }
    return rows;
}

// Those rows as "LABEL CENTS", whatever form the amounts took.
QStringList inCents(const std::vector<std::pair<QString, QString>>& rows)
{
    QStringList told;
    for (const auto& [label, shown] : rows) {
        const bool negative = shown.startsWith(u'-');
        // The sign is taken off before parsing and put back after: "-$50.00" gives 5000, then
        // -5000. An amount that cannot be parsed counts as 0.
        const int64_t cents = DayDump::printedCents(negative ? shown.mid(1) : shown).value_or(0);
        told << label + u' ' + QString::number(negative ? -cents : cents);
    }
    return told;
}

// The rows the program told as "shown WHAT LABEL AMOUNT".
QStringList toldRows(const QStringList& shown, const QString& what)
{
    QStringList lines;
    for (const QString& line : shown.filter(QStringLiteral("shown ") + what + u' ')) {
        const QStringList word = line.split(u' ');
        // The words are "shown", the source, the label and the amount; a line of any other length
        // is skipped.
        if (word.size() == 4)
            lines << QString(word[2]).replace(u'_', u' ') + u' ' + word[3];
    }
    return inCents(closeRows(lines));
}

void tellRows(const QString& what, const QStringList& lines)
{
    // Underscores keep a label of several words as one word, which toldRows needs to find four.
    for (const auto& [label, amount] : closeRows(lines))
        tell(what, {QString(label).replace(u' ', u'_'), amount});
}

}  // namespace

namespace ShopDayClose {

void sellByTransferAndMixed()
{
    ShopDaySteps::sellingReady();
    ShopDaySteps::add(QStringLiteral("p-1"));
    click("zelto-connected-sale-checkout");
    click("zelto-connected-sale-method-transfer");
    type("zelto-connected-sale-transfer-reference", QStringLiteral("SPEI-204518"));
    // Runs before the submit, with the transfer's fields on the screen.
    tellLayoutFaults(QStringLiteral("a transfer's checkout"));
    click("zelto-connected-sale-submit");
    ShopDaySteps::tellReceipt(QStringLiteral("transfer"));
    ShopDaySteps::sellingReady();
    ShopDaySteps::add(QStringLiteral("p-4"));
    click("zelto-connected-sale-checkout");
    click("zelto-connected-sale-method-mixed");
    type("zelto-connected-sale-mixed-transfer", QStringLiteral("10"));
    click("zelto-connected-sale-mixed-complete");
    type("zelto-connected-sale-transfer-reference", QStringLiteral("SPEI-204519"));
    tellLayoutFaults(QStringLiteral("a mixed payment's checkout"));
    click("zelto-connected-sale-submit");
    ShopDaySteps::tellReceipt(QStringLiteral("mixed"));
}

void tellSummaryRows()
{
    click("zelto-pos-cash");
    ShopDaySteps::cashSettled();
    QStringList lines;
    // The row's label is the value's accessible description, and values without one are skipped.
    // The order in which the labels are found counts, because the lists are compared in order.
    for (QGroupBox* box : ShopDaySteps::cashSection().findChildren<QGroupBox*>())
        if (box->isVisible() && box->title() == QStringLiteral("Resumen del turno"))
            for (QLabel* value : box->findChildren<QLabel*>())
                if (value->isVisible() && !value->accessibleDescription().isEmpty())
                    lines << value->accessibleDescription() + u' ' + value->text();
    tellRows(QStringLiteral("summary-row"), lines);
}

void tellReportRows(const ZeltoConnectedCashReportPanel& report)
{
    tellRows(QStringLiteral("report-row"), PdfFile(report.document()->data).text(1).split(u'\n'));
}

QStringList rowFaults(const QStringList& shown, const QByteArray& printed)
{
    QStringList ticket;
    try {
        ticket = inCents(closeRows(decodeEscPos(printed).lines()));
    } catch (const EscPosError& error) {
        // Returned alone, since without a readable ticket there is nothing to compare the other
        // two with.
        return {QStringLiteral("the close's ticket does not decode: %1").arg(QString::fromUtf8(error.what()))};
    }
    // An empty ticket would equal a source that told nothing and pass unnoticed, so it is a fault
    // of its own.
    if (ticket.isEmpty())
        return {QStringLiteral("the close's ticket has no rows from «Fondo inicial» to «Efectivo esperado»")};
    QStringList found;
    for (const auto& [what, name] : {std::pair{QStringLiteral("report-row"), QStringLiteral("report")},
                                     std::pair{QStringLiteral("summary-row"), QStringLiteral("cash section's summary")}}) {
        const QStringList rows = toldRows(shown, what);
        // Labels, cents and order must all match, and a source with no rows told differs too.
        if (rows != ticket)
            found << QStringLiteral("the close's ticket reads «%1», the %2 «%3»")
                         .arg(ticket.join(QStringLiteral("; ")), name, rows.join(QStringLiteral("; ")));
    }
    return found;
}

}  // namespace ShopDayClose

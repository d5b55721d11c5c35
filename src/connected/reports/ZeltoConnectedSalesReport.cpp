/*
 * Collects a sales report page by page and writes it as one CSV file. collect() asks for one page
 * at a time, keeps the first page's report description and pagination as the reference for the
 * later ones, and gathers rows in memory. The CSV is built once the number of gathered rows equals
 * the reported total, so a failure on the way leaves no partial file. Cancellation and the
 * caller's scope check are repeated around each request, because both can change while the
 * coroutine is suspended.
 */
#include "connected/reports/ZeltoConnectedSalesReport.h"

#include <cinttypes>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include <QLocale>
#include <QTimeZone>

#include "connected/reports/ZeltoConnectedSalesReportPage.h"
#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoCSV.h"
#include "domain/ZeltoError.h"

namespace ZeltoConnectedSalesReport {

namespace {

using Row = ZeltoConnectedSalesReportPage::Row;
using Snapshot = ZeltoConnectedSalesReportPage::Snapshot;
using Page = ZeltoConnectedSalesReportPage;

// Cents become units with two decimals and a point, whatever the locale: 123405 gives "1234.05"
// and 7 gives "0.07".
QString amountText(std::optional<int64_t> cents)
{
    if (!cents)
        return QStringLiteral("No disponible");
    char digits[32];
    std::snprintf(digits, sizeof digits, "%" PRId64 ".%02" PRId64, *cents / 100, *cents % 100);
    return QString::fromLatin1(digits);
}

// The platform's short date and medium time (seconds, no zone) of `locale`.
QString dateTimeFormat(const QLocale& locale)
{
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Seconds are added after the minutes when the short format lacks them: "HH:mm" becomes
    // "HH:mm:ss". A format that already has them is left alone.
    if (!time.contains(u's'))
        time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.dateFormat(QLocale::ShortFormat) + QStringLiteral(", ") + time;
}

// The cells of a row must follow the header's order, since nothing but position ties a value to
// its column. A new column needs both a header and a cell at the same place.
QByteArray csv(const std::vector<Row>& rows, const Snapshot& snapshot)
{
    const QLocale locale(snapshot.locale);
    const QTimeZone zone(snapshot.timezone.toUtf8());
    const QString format = dateTimeFormat(locale);
    ZeltoCSV::Writer out(qsizetype(rows.size() + 1) * 320);
    out.row();
    for (const char* header : {"Orden", "Documento", "Fecha de la orden", "Zona horaria", "Sucursal", "Cliente",
                               "Estado", "Métodos confirmados", "Moneda", "Subtotal", "Impuestos",
                               "Propinas de Vivid", "Total de la orden", "Pagado confirmado", "Saldo confirmado",
                               "Importada de Zelto Ondravel", "Consulta iniciada UTC"})
        out.cell(QString::fromUtf8(header));
    for (const Row& row : rows) {
        out.row();
        out.cell(row.orderNumber);
        out.cell(row.documentId);
        const std::optional<QDateTime> date = parseDate(row.date);
        // The instant is shown in the snapshot's zone and locale, not the device's; text that
        // can't be read as an instant is written as received.
        out.cell(date ? locale.toString(date->toTimeZone(zone), format) : row.date);
        out.cell(snapshot.timezone);
        out.cell(snapshot.branchDocumentId);
        out.cell(row.customerName);
        const std::optional<ZeltoConnectedReportStatus> status = reportStatus(row.status);
        // A status without a known label keeps its raw word, so the column still tells what was
        // sent.
        out.cell(status ? label(*status) : row.status);
        QStringList methods;
        for (const QString& method : row.paymentMethods)
            methods << ZeltoConnectedReportTenders::label(method);
        out.cell(methods.join(QStringLiteral(" / ")));
        out.cell(snapshot.currency);
        out.cell(amountText(row.subtotalCents));
        out.cell(amountText(row.taxCents));
        // A missing tip is written as "0.00", unlike the other amounts, where a missing value
        // reads "No disponible".
        out.cell(amountText(row.tipCents.value_or(0)));
        out.cell(amountText(row.totalCents));
        // Paid and remaining are shown together or not at all. With a total of 10000, 6000 and
        // 4000 print as "60.00" and "40.00"; 6000 and 3000 make both cells "No disponible", while
        // the total still prints.
        const bool consistent = row.paidCents && row.remainingCents && row.totalCents
                                && *row.paidCents + *row.remainingCents == *row.totalCents;
        out.cell(consistent ? amountText(row.paidCents) : QStringLiteral("No disponible"));
        out.cell(consistent ? amountText(row.remainingCents) : QStringLiteral("No disponible"));
        out.cell(row.imported ? QStringLiteral("Sí") : QStringLiteral("No"));
        out.cell(snapshot.asOf);
    }
    return out.take();
}

}  // namespace

std::optional<QDateTime> parseDate(const QString& text)
{
    return ZeltoCashWireValue::date(text);
}

// The parameters are taken by value because the coroutine still uses them after it has been
// suspended, when the caller's own objects may be gone.
QCoro::Task<Export> collect(ZeltoConnectedReportFilters filters, ZeltoConnectedScope scope,
                            std::function<void()> validateScope, LoadPage load,
                            std::function<void(int64_t accepted, int64_t total)> progress, ZeltoCancelToken cancel)
{
    // Empty until page 1 has been decoded; that also decides whether a request carries an "asOf".
    std::optional<Page> pinned;
    std::unordered_set<QString> seen;
    std::vector<Row> accepted;
    // The loop has no end condition: it leaves by returning on the last page or by throwing.
    for (int64_t number = 1;; ++number) {
        cancel.throwIfCancelled();
        validateScope();
        std::optional<QString> asOf;
        if (pinned)
            asOf = pinned->report.asOf;
        auto loading = load(number, asOf, cancel);
        const QByteArray reply = co_await loading;
        // Checked again before the reply is decoded, so rows fetched under a scope that no longer
        // holds are not accepted.
        cancel.throwIfCancelled();
        validateScope();
        Page page = Page::decode(reply, filters, scope, number);
        if (!pinned) {
            // Keeps page 1's description without its rows, which are moved into `accepted` below.
            pinned = Page{{}, page.pagination, page.report};
        } else if (!(page.report == pinned->report) || page.pagination.total != pinned->pagination.total
                   || page.pagination.pageCount != pinned->pagination.pageCount
                   || page.pagination.pageSize != pinned->pagination.pageSize) {
            throw ZeltoError::invalid(
                QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar."));
        }
        for (Row& row : page.data) {
            // The set spans all pages, so an order that turns up again on a later page is caught
            // as well.
            if (!seen.insert(row.documentId).second)
                throw ZeltoError::invalid(QStringLiteral("Quembino devolvió órdenes repetidas. Actualiza el reporte."));
            accepted.push_back(std::move(row));
        }
        const int64_t total = pinned->pagination.total;
        // Stops at the first page that goes over the total instead of loading the rest.
        if (int64_t(accepted.size()) > total)
            throw ZeltoConnectedError::invalidResponse();
        progress(int64_t(accepted.size()), total);
        if (number < pinned->pagination.pageCount) {
            // The rows were moved from, but the vector keeps its size, so empty() still tells
            // whether the page brought any.
            if (page.data.empty())
                throw ZeltoConnectedError::invalidResponse();
            continue;
        }
        // Reached on the last page, where fewer rows than the total means some are missing. A
        // single empty page with a total of 0 passes and gives a file with just the header and a
        // count of 0.
        if (int64_t(accepted.size()) != total)
            throw ZeltoError::invalid(QStringLiteral("Quembino devolvió un reporte incompleto."));
        // Nothing suspends between this check and the making of the file, so the scope is
        // confirmed right before the rows are written out.
        validateScope();
        co_return Export{csv(accepted, pinned->report), int64_t(accepted.size())};
    }
}

}  // namespace ZeltoConnectedSalesReport

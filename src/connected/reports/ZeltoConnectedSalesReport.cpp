#include "connected/reports/ZeltoConnectedSalesReport.h"

#include <cinttypes>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include <QLocale>
#include <QTimeZone>

#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoCSV.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"

namespace ZeltoConnectedSalesReport {

namespace {

constexpr int64_t kMaxAmount = 9'007'199'254'740'991;  // 2^53 - 1
constexpr int64_t kMaxOrders = 50'000;
constexpr int64_t kMaxPages = 500;
constexpr int64_t kMaxPageSize = 100;

struct Snapshot {
    int64_t version = 0;
    QString tenantId;
    QString branchDocumentId;
    QString fromDay;
    QString toDay;
    QString status;
    QString paymentMethod;
    QString query;
    QString asOf;
    QString timezone;
    QString currency;
    QString locale;

    bool operator==(const Snapshot&) const = default;
};

struct ReportPagination {
    int64_t page = 0;
    int64_t pageSize = 0;
    int64_t pageCount = 0;
    int64_t total = 0;
};

struct Row {
    QString documentId;
    QString orderNumber;
    QString date;
    QString status;
    QString customerName;
    std::optional<int64_t> subtotalCents;
    std::optional<int64_t> taxCents;
    std::optional<int64_t> totalCents;
    std::optional<int64_t> paidCents;
    std::optional<int64_t> tipCents;
    std::optional<int64_t> remainingCents;
    QStringList paymentMethods;
    bool imported = false;
};

struct Page {
    std::vector<Row> data;
    ReportPagination pagination;
    Snapshot report;
};

[[noreturn]] void undecodable()
{
    throw ZeltoConnectedError::invalidResponse();
}

const JsonValue& memberReport(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.isObject() ? object.find(key) : nullptr;
    if (!value)
        undecodable();
    return *value;
}

QString textSalesReport(const JsonValue& object, std::string_view key)
{
    const JsonValue& value = memberReport(object, key);
    if (!value.isString())
        undecodable();
    return value.toQString();
}

int64_t integerReport(const JsonValue& value)
{
    const std::optional<int64_t> exact = value.isNumber() ? value.exactInteger() : std::nullopt;
    if (!exact)
        undecodable();
    return *exact;
}

int64_t integerReport(const JsonValue& object, std::string_view key)
{
    return integerReport(memberReport(object, key));
}

std::optional<int64_t> amount(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    return integerReport(*value);
}

Row readRow(const JsonValue& json)
{
    if (!json.isObject())
        undecodable();
    Row row;
    row.documentId = textSalesReport(json, "documentId");
    row.orderNumber = textSalesReport(json, "orderNumber");
    row.date = textSalesReport(json, "date");
    row.status = textSalesReport(json, "status");
    row.customerName = textSalesReport(json, "customerName");
    row.subtotalCents = amount(json, "subtotalCents");
    row.taxCents = amount(json, "taxCents");
    row.totalCents = amount(json, "totalCents");
    row.paidCents = amount(json, "paidCents");
    row.tipCents = amount(json, "tipCents");
    row.remainingCents = amount(json, "remainingCents");
    const JsonValue& methods = memberReport(json, "paymentMethods");
    if (!methods.isArray())
        undecodable();
    for (const JsonValue& method : methods.array()) {
        if (!method.isString())
            undecodable();
        row.paymentMethods << method.toQString();
    }
    const JsonValue& imported = memberReport(json, "imported");
    if (!imported.isBool())
        undecodable();
    row.imported = imported.toBool();
    return row;
}

Page readPage(const QByteArray& reply)
{
    JsonValue root;
    try {
        root = parseJson(reply);
    } catch (const JsonError&) {
        undecodable();
    }
    Page page;
    const JsonValue& data = memberReport(root, "data");
    if (!data.isArray())
        undecodable();
    page.data.reserve(data.array().size());
    for (const JsonValue& row : data.array())
        page.data.push_back(readRow(row));
    const JsonValue& meta = memberReport(root, "meta");
    const JsonValue& pagination = memberReport(meta, "pagination");
    page.pagination = {integerReport(pagination, "page"), integerReport(pagination, "pageSize"), integerReport(pagination, "pageCount"),
                       integerReport(pagination, "total")};
    const JsonValue& report = memberReport(meta, "report");
    page.report = {integerReport(report, "version"),  textSalesReport(report, "tenantId"),   textSalesReport(report, "branchDocumentId"),
                   textSalesReport(report, "fromDay"),     textSalesReport(report, "toDay"),      textSalesReport(report, "status"),
                   textSalesReport(report, "paymentMethod"), textSalesReport(report, "query"),    textSalesReport(report, "asOf"),
                   textSalesReport(report, "timezone"),    textSalesReport(report, "currency"),   textSalesReport(report, "locale")};
    return page;
}

// The page answers the request it was asked for, within the export's limits.
void checkDescribes(const Page& page, const ZeltoConnectedReportFilters& filters, const ZeltoConnectedScope& scope,
                    int64_t number)
{
    const auto mismatch = [] {
        throw ZeltoError::invalid(
            QStringLiteral("El reporte no coincide con la sucursal, los filtros o el intervalo seleccionado."));
    };
    const Snapshot& report = page.report;
    const ReportPagination& pagination = page.pagination;
    if (report.version != 1 || report.tenantId != scope.tenantID || report.branchDocumentId != scope.branchID
        || report.fromDay != filters.range.fromDay || report.toDay != filters.range.toDay
        || report.status != rawValue(filters.status) || report.paymentMethod != rawValue(filters.paymentMethod)
        || report.query != filters.query || !parseDate(report.asOf)
        || !QTimeZone::isTimeZoneIdAvailable(report.timezone.toUtf8()) || pagination.page != number
        || pagination.pageSize < 1 || pagination.pageSize > kMaxPageSize
        || pagination.pageSize < int64_t(page.data.size()) || pagination.total < 0 || pagination.pageCount < 0)
        mismatch();
    // A busy branch is not told its filters are wrong: its range is too long.
    if (pagination.total > kMaxOrders || pagination.pageCount > kMaxPages)
        throw ZeltoError::invalid(QStringLiteral("El reporte supera 50,000 órdenes. Elige un intervalo más corto."));
}

void validate(const Row& row)
{
    if (row.documentId.isEmpty() || row.orderNumber.isEmpty() || !parseDate(row.date))
        throw ZeltoConnectedError::invalidResponse();
    for (const std::optional<int64_t>& cents :
         {row.subtotalCents, row.taxCents, row.totalCents, row.paidCents, row.tipCents, row.remainingCents})
        if (cents && (*cents < 0 || *cents > kMaxAmount))
            throw ZeltoConnectedError::invalidResponse();
}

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
    if (!time.contains(u's'))
        time.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return locale.dateFormat(QLocale::ShortFormat) + QStringLiteral(", ") + time;
}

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
        out.cell(date ? locale.toString(date->toTimeZone(zone), format) : row.date);
        out.cell(snapshot.timezone);
        out.cell(snapshot.branchDocumentId);
        out.cell(row.customerName);
        const std::optional<ZeltoConnectedReportStatus> status = reportStatus(row.status);
        out.cell(status ? label(*status) : row.status);
        QStringList methods;
        for (const QString& method : row.paymentMethods)
            methods << ZeltoConnectedReportTenders::label(method);
        out.cell(methods.join(QStringLiteral(" / ")));
        out.cell(snapshot.currency);
        out.cell(amountText(row.subtotalCents));
        out.cell(amountText(row.taxCents));
        out.cell(amountText(row.tipCents.value_or(0)));
        out.cell(amountText(row.totalCents));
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

QCoro::Task<Export> collect(ZeltoConnectedReportFilters filters, ZeltoConnectedScope scope,
                            std::function<void()> validateScope, LoadPage load,
                            std::function<void(int64_t accepted, int64_t total)> progress, ZeltoCancelToken cancel)
{
    std::optional<Page> pinned;
    std::unordered_set<QString> seen;
    std::vector<Row> accepted;
    for (int64_t number = 1;; ++number) {
        cancel.throwIfCancelled();
        validateScope();
        std::optional<QString> asOf;
        if (pinned)
            asOf = pinned->report.asOf;
        auto loading = load(number, asOf, cancel);
        const QByteArray reply = co_await loading;
        cancel.throwIfCancelled();
        validateScope();
        Page page = readPage(reply);
        checkDescribes(page, filters, scope, number);
        if (!pinned) {
            pinned = Page{{}, page.pagination, page.report};
        } else if (!(page.report == pinned->report) || page.pagination.total != pinned->pagination.total
                   || page.pagination.pageCount != pinned->pagination.pageCount
                   || page.pagination.pageSize != pinned->pagination.pageSize) {
            throw ZeltoError::invalid(
                QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar."));
        }
        for (Row& row : page.data) {
            validate(row);
            if (!seen.insert(row.documentId).second)
                throw ZeltoError::invalid(QStringLiteral("Quembino devolvió órdenes repetidas. Actualiza el reporte."));
            accepted.push_back(std::move(row));
        }
        const int64_t total = pinned->pagination.total;
        if (int64_t(accepted.size()) > total)
            throw ZeltoConnectedError::invalidResponse();
        progress(int64_t(accepted.size()), total);
        if (number < pinned->pagination.pageCount) {
            if (page.data.empty())
                throw ZeltoConnectedError::invalidResponse();
            continue;
        }
        if (int64_t(accepted.size()) != total)
            throw ZeltoError::invalid(QStringLiteral("Quembino devolvió un reporte incompleto."));
        validateScope();
        co_return Export{csv(accepted, pinned->report), int64_t(accepted.size())};
    }
}

}  // namespace ZeltoConnectedSalesReport

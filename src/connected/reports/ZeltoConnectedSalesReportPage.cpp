/*
 * Turns the JSON reply for one page of the sales report into a ZeltoConnectedSalesReportPage, or
 * throws. decode makes three passes in a fixed order: readPage settles shape and types,
 * checkDescribes compares the query echoed in the page with the one that was asked, and validate
 * looks at the contents of each row. Each pass relies on the one before it, so a malformed reply
 * is refused before its filters are compared. No state is kept between calls.
 */
#include "connected/reports/ZeltoConnectedSalesReportPage.h"

#include <QTimeZone>

#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"

namespace {

using ReportPage = ZeltoConnectedSalesReportPage;
using ReportRow = ReportPage::Row;

// Up to this bound each whole number has its own exact double, so an amount keeps its last cent
// even where JSON numbers are held as doubles.
constexpr int64_t kMaxAmount = 9'007'199'254'740'991;  // 2^53 - 1
constexpr int64_t kMaxOrders = 50'000;
// 500 full pages of 100 rows hold exactly 50,000 orders. With smaller pages this limit is met
// first: at 50 rows a page it stops at 25,000.
constexpr int64_t kMaxPages = 500;
constexpr int64_t kMaxPageSize = 100;

// Being noreturn, it lets callers dereference a pointer or optional right after the check that
// calls it.
[[noreturn]] void undecodable()
{
    throw ZeltoConnectedError::invalidResponse();
}

// A value that is no object counts as one without the key, so a chain such as root, meta,
// pagination needs no check at each step. The result is a reference: the object must outlive its
// use.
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
    // A number for which exactInteger has no value is refused like a string or a null; it is not
    // rounded here.
    const std::optional<int64_t> exact = value.isNumber() ? value.exactInteger() : std::nullopt;
    if (!exact)
        undecodable();
    return *exact;
}

int64_t integerReport(const JsonValue& object, std::string_view key)
{
    return integerReport(memberReport(object, key));
}

// An absent key and a null both give nullopt, which is not the same as 0: a null "taxCents" means
// no amount, a 0 means zero cents. Other values that are not integers refuse the page. It calls
// find unchecked, so the caller must already know that it holds an object, as readRow does.
std::optional<int64_t> amount(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    return integerReport(*value);
}

ReportRow readRow(const JsonValue& json)
{
    if (!json.isObject())
        undecodable();
    ReportRow row;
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
    // An empty array is accepted and leaves the list empty; a single entry that is no string
    // refuses the whole page.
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

ReportPage readPage(const QByteArray& reply)
{
    JsonValue root;
    try {
        root = parseJson(reply);
    } catch (const JsonError&) {
        undecodable();
    }
    ReportPage page;
    const JsonValue& data = memberReport(root, "data");
    if (!data.isArray())
        undecodable();
    page.data.reserve(data.array().size());
    for (const JsonValue& row : data.array())
        page.data.push_back(readRow(row));
    const JsonValue& meta = memberReport(root, "meta");
    const JsonValue& pagination = memberReport(meta, "pagination");
    // Filled by position, so the order must follow the declaration of Pagination. All four are
    // int64_t: two swapped lines would still compile.
    page.pagination = {integerReport(pagination, "page"), integerReport(pagination, "pageSize"), integerReport(pagination, "pageCount"),
                       integerReport(pagination, "total")};
    const JsonValue& report = memberReport(meta, "report");
    // Also filled by position: eleven strings follow the version, and the compiler would not
    // notice two of them trading places.
    page.report = {integerReport(report, "version"),  textSalesReport(report, "tenantId"),   textSalesReport(report, "branchDocumentId"),
                   textSalesReport(report, "fromDay"),     textSalesReport(report, "toDay"),      textSalesReport(report, "status"),
                   textSalesReport(report, "paymentMethod"), textSalesReport(report, "query"),    textSalesReport(report, "asOf"),
                   textSalesReport(report, "timezone"),    textSalesReport(report, "currency"),   textSalesReport(report, "locale")};
    return page;
}

// The page answers the request it was asked for, within the export's limits.
void checkDescribes(const ReportPage& page, const ZeltoConnectedReportFilters& filters, const ZeltoConnectedScope& scope,
                    int64_t number)
{
    const auto mismatch = [] {
        throw ZeltoError::invalid(
            QStringLiteral("El reporte no coincide con la sucursal, los filtros o el intervalo seleccionado."));
    };
    const ReportPage::Snapshot& report = page.report;
    const ReportPage::Pagination& pagination = page.pagination;
    // The row count has only an upper bound: with a page size of 50, 51 rows are refused, while 20
    // or none pass. Zero for total and pageCount passes too, as an empty report is a valid answer.
    if (report.version != 1 || report.tenantId != scope.tenantID || report.branchDocumentId != scope.branchID
        || report.fromDay != filters.range.fromDay || report.toDay != filters.range.toDay
        || report.status != rawValue(filters.status) || report.paymentMethod != rawValue(filters.paymentMethod)
        || report.query != filters.query || !ZeltoCashWireValue::date(report.asOf)
        || !QTimeZone::isTimeZoneIdAvailable(report.timezone.toUtf8()) || pagination.page != number
        || pagination.pageSize < 1 || pagination.pageSize > kMaxPageSize
        || pagination.pageSize < int64_t(page.data.size()) || pagination.total < 0 || pagination.pageCount < 0)
        mismatch();
    // A busy branch is not told its filters are wrong: its range is too long.
    if (pagination.total > kMaxOrders || pagination.pageCount > kMaxPages)
        throw ZeltoError::invalid(QStringLiteral("El reporte supera 50,000 órdenes. Elige un intervalo más corto."));
}

void validate(const ReportRow& row)
{
    if (row.documentId.isEmpty() || row.orderNumber.isEmpty() || !ZeltoCashWireValue::date(row.date))
        throw ZeltoConnectedError::invalidResponse();
    // An absent amount is skipped. Both ends are allowed: 0 and kMaxAmount pass, -1 does not.
    for (const std::optional<int64_t>& cents :
         {row.subtotalCents, row.taxCents, row.totalCents, row.paidCents, row.tipCents, row.remainingCents})
        if (cents && (*cents < 0 || *cents > kMaxAmount))
            throw ZeltoConnectedError::invalidResponse();
}

}  // namespace

ZeltoConnectedSalesReportPage ZeltoConnectedSalesReportPage::decode(const QByteArray& reply,
                                                                    const ZeltoConnectedReportFilters& filters,
                                                                    const ZeltoConnectedScope& scope, int64_t number)
{
    ReportPage page = readPage(reply);
    checkDescribes(page, filters, scope, number);
    // One bad row refuses the page instead of being dropped, so a returned page has as many rows
    // as its reply.
    for (const ReportRow& row : page.data)
        validate(row);
    return page;
}

#include "connected/reports/ZeltoConnectedSalesPage.h"

#include <set>

#include "connected/session/ZeltoConnectedError.h"

namespace {

// The page size of the order-list read.
constexpr size_t kPageSize = 30;

ZeltoConnectedSalesPage read(const QByteArray& data, int64_t page)
{
    using namespace ZeltoConnectedJson;
    const JsonValue reply = parseJson(data);
    object(reply, "reply");
    ZeltoConnectedSalesPage result;
    result.page = page;
    result.pageCount = page;
    const JsonValue::Array& rows = requiredArray(reply, "data");
    if (rows.size() > kPageSize)
        throw ZeltoConnectedError::invalidResponse();
    std::set<QString> ids;
    for (const JsonValue& row : rows) {
        result.sales.push_back(fromJson<ZeltoConnectedSaleSummary>(row));
        if (!ids.insert(result.sales.back().id).second)
            throw ZeltoConnectedError::invalidResponse();
    }
    const JsonValue* meta = optional(reply, "meta");
    const JsonValue* pagination = meta ? optional(object(*meta, "meta"), "pagination") : nullptr;
    if (!pagination)
        return result;
    object(*pagination, "pagination");
    const std::optional<int64_t> echoed = optionalInteger(*pagination, "page");
    const int64_t pageCount = requiredInteger(*pagination, "pageCount");
    const std::optional<int64_t> total = optionalInteger(*pagination, "total");
    if ((echoed && *echoed != page) || pageCount < 0 || (total && *total < 0))
        throw ZeltoConnectedError::invalidResponse();
    result.pageCount = pageCount;
    result.total = total;
    return result;
}

}  // namespace

ZeltoConnectedSalesPage ZeltoConnectedSalesPage::decode(const QByteArray& data, int64_t page)
{
    try {
        return read(data, page);
    } catch (const JsonError&) {
        throw ZeltoConnectedError::invalidResponse();
    }
}

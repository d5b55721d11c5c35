/*
 * Decodes one reply of the order list into a page, reading the text as a stream instead of
 * building a tree first. decode() cuts the text at a NUL and hands it to read(), which collects
 * rows and pagination through nested callbacks in whatever order the keys arrive. The checks that
 * need the whole reply, such as required keys and the page number, therefore run after the stream
 * is finished. Shape problems travel as JsonError inside the file and leave decode() as
 * invalidResponse.
 */
#include "connected/reports/ZeltoConnectedSalesPage.h"

#include <set>
#include <string>

#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonNumber.h"

// The page's decoder, in a file without coroutines so that the instrumented
// fuzz build sees it.

namespace {

using Type = JsonValue::Type;

// The page size of the order-list read.
constexpr size_t kPageSize = 30;

// The key and problem text end with the JsonError: decode() catches it and throws an error that
// carries neither.
[[noreturn]] void failSalesPage(std::string_view key, const char* problem)
{
    throw JsonError("\"" + std::string(key) + "\": " + problem);
}

// A whole number of the pagination, or nothing for null.
std::optional<int64_t> count(JsonStreamReader::Value& value, std::string_view key)
{
    if (value.isNull())
        return std::nullopt;
    if (value.type() != Type::Number)
        failSalesPage(key, "expected a number");
    // The sign is not checked here, so a negative count gets through and is refused at the end of
    // read().
    const std::optional<int64_t> exact = JsonNumber::scaledInteger(value.numberText(), 0);
    if (!exact)
        failSalesPage(key, "expected a whole number");
    return exact;
}

// The flag `given` separates a pagination object that was sent from one that was missing or null,
// since all three numbers can be empty in both cases.
struct Pagination {
    bool given = false;
    std::optional<int64_t> page;
    std::optional<int64_t> pageCount;
    std::optional<int64_t> total;
};

void readPagination(JsonStreamReader::Value& value, Pagination& pagination)
{
    if (value.type() != Type::Object)
        failSalesPage("pagination", "expected an object");
    pagination.given = true;
    bool pageGiven = false;
    bool pageCountGiven = false;
    bool totalGiven = false;
    value.members([&](std::string_view key, JsonStreamReader::Value& member) {
        // std::exchange sets the flag and returns its old value, so the branch is taken for the
        // first "page" alone. The key is compared first, which keeps other keys from setting the
        // flag. The first one counts even when null: a null followed by 2 leaves the page empty.
        if (key == "page" && !std::exchange(pageGiven, true))
            pagination.page = count(member, key);
        else if (key == "pageCount" && !std::exchange(pageCountGiven, true))
            pagination.pageCount = count(member, key);
        else if (key == "total" && !std::exchange(totalGiven, true))
            pagination.total = count(member, key);
    });
}

// Of a key given twice, the first counts; the reader still checks the rest.
ZeltoConnectedSalesPage read(std::string_view text, int64_t page)
{
    JsonStreamReader reader(text);
    JsonStreamReader::Value& reply = reader.root();
    if (reply.type() != Type::Object)
        failSalesPage("reply", "expected an object");
    ZeltoConnectedSalesPage result;
    result.page = page;
    // Stands when no pagination is given: asked for page 3, the result says 3 pages, which makes
    // this one the last.
    result.pageCount = page;
    bool dataGiven = false;
    bool metaGiven = false;
    Pagination pagination;
    std::set<QString> ids;
    reply.members([&](std::string_view key, JsonStreamReader::Value& value) {
        if (key == "data" && !std::exchange(dataGiven, true)) {
            if (value.isNull())
                failSalesPage(key, "value not found");
            if (value.type() != Type::Array)
                failSalesPage(key, "expected an array");
            value.elements([&](JsonStreamReader::Value& row) {
                // Tested before the row is read, so a 31st row ends the decoding without being
                // decoded or stored.
                if (result.sales.size() == kPageSize)
                    failSalesPage(key, "more rows than a page holds");
                result.sales.push_back(readSaleSummary(row));
                // insert() reports false for an id already in the set, which refuses the whole
                // page rather than dropping the second row.
                if (!ids.insert(result.sales.back().id).second)
                    failSalesPage(key, "an order twice");
            });
        } else if (key == "meta" && !std::exchange(metaGiven, true) && !value.isNull()) {
            if (value.type() != Type::Object)
                failSalesPage(key, "expected an object");
            bool paginationGiven = false;
            value.members([&](std::string_view name, JsonStreamReader::Value& member) {
                // The flag is set before the null test, so a null "pagination" uses up the first
                // place and a later one is ignored. The same holds for "meta" above.
                if (name == "pagination" && !std::exchange(paginationGiven, true) && !member.isNull())
                    readPagination(member, pagination);
            });
        }
    });
    reader.finish();
    // An empty array is a valid page without rows; a reply with no "data" at all is not.
    if (!dataGiven)
        failSalesPage("data", "key not found");
    if (!pagination.given)
        return result;
    // Once a pagination object is given its page count is required, while its page and total may
    // be missing or null.
    if (!pagination.pageCount)
        failSalesPage("pageCount", "value not found");
    // A page count of 0 and a total of 0 are accepted. A page number that was sent must equal the
    // one asked for.
    if ((pagination.page && *pagination.page != page) || *pagination.pageCount < 0
        || (pagination.total && *pagination.total < 0))
        throw ZeltoConnectedError::invalidResponse();
    result.pageCount = *pagination.pageCount;
    result.total = pagination.total;
    return result;
}

}  // namespace

ZeltoConnectedSalesPage ZeltoConnectedSalesPage::decode(const QByteArray& data, int64_t page)
{
    // The service's replies are read up to a NUL byte, as parseJson() reads
    // every other reply: a page is taken or refused the same way here.
    std::string_view text(data.constData(), size_t(data.size()));
    // Without a NUL, find() gives npos and substr() keeps the whole text.
    text = text.substr(0, text.find('\0'));
    try {
        return read(text, page);
    } catch (const JsonError&) {
        throw ZeltoConnectedError::invalidResponse();
    }
}

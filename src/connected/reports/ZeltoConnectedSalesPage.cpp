#include "connected/reports/ZeltoConnectedSalesPage.h"

#include <algorithm>
#include <exception>
#include <set>
#include <string>
#include <utility>

#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonNumber.h"

namespace {

using Type = JsonValue::Type;

// The page size of the order-list read.
constexpr size_t kPageSize = 30;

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
    const std::optional<int64_t> exact = JsonNumber::scaledInteger(value.numberText(), 0);
    if (!exact)
        failSalesPage(key, "expected a whole number");
    return exact;
}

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
                if (result.sales.size() == kPageSize)
                    failSalesPage(key, "more rows than a page holds");
                result.sales.push_back(readSaleSummary(row));
                if (!ids.insert(result.sales.back().id).second)
                    failSalesPage(key, "an order twice");
            });
        } else if (key == "meta" && !std::exchange(metaGiven, true) && !value.isNull()) {
            if (value.type() != Type::Object)
                failSalesPage(key, "expected an object");
            bool paginationGiven = false;
            value.members([&](std::string_view name, JsonStreamReader::Value& member) {
                if (name == "pagination" && !std::exchange(paginationGiven, true) && !member.isNull())
                    readPagination(member, pagination);
            });
        }
    });
    reader.finish();
    if (!dataGiven)
        failSalesPage("data", "key not found");
    if (!pagination.given)
        return result;
    if (!pagination.pageCount)
        failSalesPage("pageCount", "value not found");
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
    text = text.substr(0, text.find('\0'));
    try {
        return read(text, page);
    } catch (const JsonError&) {
        throw ZeltoConnectedError::invalidResponse();
    }
}

namespace {

// One of the two reads of the pending page, its failure kept rather than
// thrown so that the other read can still be ended first.
struct Outcome {
    std::optional<ZeltoConnectedSalesPage> page;
    std::exception_ptr failure;
    // Ended because the other read failed first.
    bool cancelled = false;
};

QCoro::Task<Outcome> readDecoded(ZeltoConnectedSalesPage::ReadByStatus read, ZeltoConnectedSaleSummary::Status status,
                                 int64_t page, ZeltoCancelToken cancel)
{
    Outcome outcome;
    try {
        auto reading = read(status, cancel);
        const QByteArray reply = co_await reading;
        outcome.page = ZeltoConnectedSalesPage::decode(reply, page);
    } catch (const ZeltoCancelled&) {
        outcome.failure = std::current_exception();
        outcome.cancelled = true;
    } catch (...) {
        outcome.failure = std::current_exception();
        // The other read is of no use now: it ends rather than waits.
        cancel.cancel();
    }
    co_return outcome;
}

bool isOpenBalance(const ZeltoConnectedSaleSummary& sale)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    return sale.paidCents && sale.remainingCents && *sale.remainingCents >= 1
           && *sale.paidCents + *sale.remainingCents == sale.totalCents
           && (sale.status == Status::pending || sale.status == Status::cod_pending);
}

}  // namespace

QCoro::Task<ZeltoConnectedSalesPage> ZeltoConnectedSalesPage::pending(int64_t page, ReadByStatus read,
                                                                      ZeltoCancelToken cancel)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    // The two reads share a token of their own: a failure of one ends the
    // other without cancelling the caller's work.
    const ZeltoCancelToken reads;
    ZeltoCancelNotifier* inner = reads.notifier();
    QObject::connect(cancel.notifier(), &ZeltoCancelNotifier::cancelled, inner, [inner] { inner->cancel(); });
    if (cancel.isCancelled())
        reads.cancel();
    // Both start here, before either is awaited.
    auto pendingRead = readDecoded(read, Status::pending, page, reads);
    auto deliveryRead = readDecoded(read, Status::cod_pending, page, reads);
    const Outcome first = co_await pendingRead;
    const Outcome second = co_await deliveryRead;
    cancel.throwIfCancelled();
    // The pending read's own failure first; a read ended by the other's
    // failure is no failure of its own.
    for (const Outcome* each : {&first, &second})
        if (each->failure && !each->cancelled)
            std::rethrow_exception(each->failure);
    for (const Outcome* each : {&first, &second})
        if (each->failure)
            std::rethrow_exception(each->failure);

    ZeltoConnectedSalesPage result;
    result.page = page;
    result.pageCount = std::max(first.page->pageCount, second.page->pageCount);
    std::set<QString> kept;
    for (const ZeltoConnectedSalesPage* each : {&*first.page, &*second.page})
        for (const ZeltoConnectedSaleSummary& sale : each->sales)
            if (isOpenBalance(sale) && kept.insert(sale.id).second)
                result.sales.push_back(sale);
    // Newest first; an undated row counts as the most distant past.
    std::stable_sort(result.sales.begin(), result.sales.end(),
                     [](const ZeltoConnectedSaleSummary& a, const ZeltoConnectedSaleSummary& b) {
                         if (!b.date)
                             return bool(a.date);
                         return a.date && *a.date > *b.date;
                     });
    co_return result;
}

/*
 * Answers the GET reads of products, categories and the current shift from data held in memory.
 * The constructor registers one handler per route through serve(), which can park a request until
 * release() answers it. Successful answers go through send(), where a test can rewrite the body.
 * The handlers look at the data when they run, so a change between two requests shows in the
 * second. The functions at the end build records to fill that data with.
 */
#include "support/FakeServiceCatalog.h"

#include <algorithm>
#include <type_traits>

namespace {

// A missing key and a value that is no string both give an empty string, so callers need no check
// of their own.
QString textCatalog(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isString() ? QString::fromStdString(value->string()) : QString();
}

std::optional<int64_t> number(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isNumber() ? value->exactInteger() : std::nullopt;
}

// Applies the extra keys last and through set(), because builders pass keys the base record
// already has, such as "price" and "trackStock".
JsonValue with(JsonValue object, JsonValue::Object extra)
{
    for (auto& [key, value] : extra)
        object.set(key, std::move(value));
    return object;
}

// An absent, empty or non-numeric parameter gives the fallback. Zero and negative numbers parse,
// so they reach the caller as they are.
int64_t queryNumber(const FakeService::Request& request, const QString& name, int64_t fallback)
{
    bool ok = false;
    const qlonglong value = request.queryValue(name).value_or(QString()).toLongLong(&ok);
    return ok ? value : fallback;
}

JsonValue pagination(int64_t page, int64_t pageSize, int64_t total)
{
    // Rounds up: 41 items at 20 a page give (41 + 19) / 20 = 3 pages, and no items give 0. A page
    // size of zero or less reports 0 pages instead of dividing by it.
    const int64_t pageCount = pageSize > 0 ? (total + pageSize - 1) / pageSize : 0;
    return JsonValue(JsonValue::Object{{"page", JsonValue(page)},
                                       {"pageSize", JsonValue(pageSize)},
                                       {"pageCount", JsonValue(pageCount)},
                                       {"total", JsonValue(total)}});
}

// Pages count from 1: page 3 of 20 covers indexes 40 to 59. A page past the end is empty, and so
// is page 0, whose range would end at index 0.
template <typename Item>
JsonValue::Array slice(const std::vector<Item>& items, int64_t page, int64_t pageSize)
{
    JsonValue::Array result;
    const int64_t first = (page - 1) * pageSize;
    for (int64_t i = std::max<int64_t>(first, 0); i < int64_t(items.size()) && i < first + pageSize; ++i) {
        // Accepts records or pointers to them; with pointers, this is where a record gets copied,
        // so only the requested page pays for it.
        if constexpr (std::is_pointer_v<Item>)
            result.push_back(*items[size_t(i)]);
        else
            result.push_back(items[size_t(i)]);
    }
    return result;
}

}  // namespace

// The handlers capture this object, so it has to outlive any request the service may still pass to
// them.
FakeServiceCatalog::FakeServiceCatalog(FakeService& service, FakeServiceAccount& account)
    : m_service(service), m_account(account)
{
    serve("/api/mobile/pos/products", false, [this](const FakeService::Request& request) {
        if (!m_account.authorised(request))
            return FakeService::Reply::empty(401);
        const QString branch = request.queryValue("branch").value_or(QString());
        const QString query = request.queryValue("q").value_or(QString());
        const auto category = request.queryValue("categoryId");
        const auto subcategory = request.queryValue("subcategoryId");
        // Noted, not copied, and the branch compared in UTF-8: a page of a
        // catalog of 50,000 copies its 100 and converts none.
        const std::string branchBytes = branch.toStdString();
        // The pointers refer into `products`, which must not change until slice() has copied the
        // page.
        std::vector<const JsonValue*> matching;
        for (const JsonValue& item : products) {
            const JsonValue* global = item.find("isGlobal");
            const JsonValue* itemBranch = item.find("branchDocumentId");
            // An item with no branch text matches only a request that names no branch, unless it
            // is global.
            const bool sameBranch = itemBranch && itemBranch->isString() ? itemBranch->string() == branchBytes
                                                                         : branchBytes.empty();
            if (!(global && global->isBool() && global->toBool()) && !sameBranch)
                continue;
            // Either field may contain the text. Case is ignored but accents are not: "CAF" finds
            // "Café", "cafe" does not.
            if (!query.isEmpty() && !textCatalog(item, "name").contains(query, Qt::CaseInsensitive)
                && !textCatalog(item, "sku").contains(query, Qt::CaseInsensitive))
                continue;
            // Compared as text, with -1 standing for an item without a category, so such an item
            // drops out when a real id is asked for.
            if (category && QString::number(number(item, "categoryId").value_or(-1)) != *category)
                continue;
            if (subcategory && QString::number(number(item, "subcategoryId").value_or(-1)) != *subcategory)
                continue;
            matching.push_back(&item);
        }
        const int64_t page = queryNumber(request, "page", 1);
        // The cap also shows in the pagination: a request for 500 is answered, and reported, as
        // pages of 100.
        const int64_t pageSize = std::min<int64_t>(queryNumber(request, "pageSize", 20), 100);
        JsonValue reply(JsonValue::Object{
            {"data", JsonValue(slice(matching, page, pageSize))},
            {"meta", JsonValue(JsonValue::Object{{"pagination", pagination(page, pageSize, int64_t(matching.size()))}})}});
        return send(request, std::move(reply));
    });
    // The checks run in this order: authorisation, then the scripted failure, then the hold. A
    // failure set together with a hold is therefore answered at once.
    serve("/api/mobile/pos/products/", true, [this](const FakeService::Request& request) {
        if (!m_account.authorised(request))
            return FakeService::Reply::empty(401);
        if (productFailure)
            return FakeService::Reply::empty(*productFailure);
        // This hold is not recorded in m_held, so release() alone does not find it.
        if (holdProductReads)
            return FakeService::Reply::hold();
        const QString id = request.path.mid(QStringLiteral("/api/mobile/pos/products/").size());
        for (const JsonValue& item : products)
            if (textCatalog(item, "documentId") == id)
                return send(request, JsonValue(JsonValue::Object{{"data", item}}));
        return FakeService::Reply::empty(404);
    });
    serve("/api/mobile/pos/categories", false, [this](const FakeService::Request& request) {
        if (!m_account.authorised(request))
            return FakeService::Reply::empty(401);
        const int64_t page = queryNumber(request, "page", 1);
        const int64_t pageSize = std::min<int64_t>(queryNumber(request, "pageSize", 20), 100);
        JsonValue meta(JsonValue::Object{{"tenant", JsonValue(tenant)},
                                         {"pagination", pagination(page, pageSize, int64_t(categories.size()))}});
        JsonValue reply(JsonValue::Object{{"data", JsonValue(slice(categories, page, pageSize))}, {"meta", meta}});
        return send(request, std::move(reply));
    });
    serve("/api/mobile/pos/sessions/current", false, [this](const FakeService::Request& request) {
        if (!m_account.authorised(request))
            return FakeService::Reply::empty(401);
        // Having no shift is still a 200, with a default JsonValue as "data", not a 404.
        return send(request, JsonValue(JsonValue::Object{{"data", shift ? *shift : JsonValue()}}));
    });
}

// Wraps the handler so that `hold` is asked first for each request. The handler is captured by
// copy because it runs long after this call returns.
void FakeServiceCatalog::serve(const QString& path, bool prefix, FakeService::Handler answer)
{
    FakeService::Handler handler = [this, answer](const FakeService::Request& request) {
        if (hold && hold(request)) {
            // Keeps the request with its handler, so the answer can be worked out later, on
            // release.
            m_held.push_back({request, answer});
            return FakeService::Reply::hold();
        }
        return answer(request);
    };
    if (prefix)
        m_service.onPrefix("GET", path, std::move(handler));
    else
        m_service.on("GET", path, std::move(handler));
}

// Runs the kept handler now, so the answer reflects the data and authorisation at release, not at
// arrival. It calls the handler directly, past `hold`, which would otherwise park the request
// again. False means that the service or m_held has no such request.
bool FakeServiceCatalog::release(const QString& path)
{
    const int index = m_service.heldIndex(path);
    // Matches the path alone, without the query; of several held reads of one path, the earliest
    // recorded is taken.
    const auto held = std::find_if(m_held.begin(), m_held.end(), [&](const Held& entry) { return entry.request.path == path; });
    if (index < 0 || held == m_held.end())
        return false;
    // Copied first, since erasing invalidates the iterator.
    const Held entry = *held;
    m_held.erase(held);
    m_service.answerHeld(index, entry.answer(entry.request));
    return true;
}

// `alter` works on this call's own copy of the body, so the stored records stay as they were.
// Error replies do not pass through here.
FakeService::Reply FakeServiceCatalog::send(const FakeService::Request& request, JsonValue reply) const
{
    if (alter)
        alter(request, reply);
    return FakeService::Reply::json(200, reply);
}

// Both items turn off the default stock tracking. The first keeps the default price of 12.5, the
// second replaces it with 25.
std::vector<JsonValue> FakeServiceCatalog::cafeAndTea()
{
    const auto sellable = [](int64_t id) {
        return JsonValue::Object{
            {"trackStock", JsonValue(false)}, {"id", JsonValue(id)}, {"taxCategoryCode", JsonValue("standard")}};
    };
    JsonValue::Object tea = sellable(2);
    tea.emplace_back("price", JsonValue::number("25"));
    return {product(QStringLiteral("p-1"), QStringLiteral("Café"), QStringLiteral("ABC"), sellable(1)),
            product(QStringLiteral("p-2"), QStringLiteral("Té"), QStringLiteral("TE1"), tea)};
}

// Gives a complete record of branch-1; `extra` can add keys or replace any default.
JsonValue FakeServiceCatalog::product(const QString& documentID, const QString& name, const QString& sku,
                                      JsonValue::Object extra)
{
    JsonValue object(JsonValue::Object{{"documentId", JsonValue(documentID)},
                                       {"name", JsonValue(name)},
                                       {"sku", JsonValue(sku)},
                                       {"stock", JsonValue(5)},
                                       {"kind", JsonValue("product")},
                                       {"isGlobal", JsonValue(false)},
                                       {"branchDocumentId", JsonValue("branch-1")},
                                       {"trackStock", JsonValue(true)},
                                       {"price", JsonValue::number("12.5")}});
    return with(std::move(object), std::move(extra));
}

// Numbers run from 1 and ids from firstID: a count of 3 from 100 gives ids 100 to 102, with
// "art-000001" to "art-000003".
std::vector<JsonValue> FakeServiceCatalog::manyArticles(int count, int64_t firstID, const QString& tax)
{
    std::vector<JsonValue> made;
    // A negative count would turn into a huge size_t and make reserve() throw; with the clamp the
    // result is simply empty.
    made.reserve(size_t(std::max(count, 0)));
    for (int n = 1; n <= count; ++n) {
        // Pads to six digits, which keeps text order equal to numeric order up to 999999; longer
        // numbers are not cut.
        const QString number = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        made.push_back(product(QStringLiteral("art-") + number, QStringLiteral("Artículo de prueba ") + number,
                               QStringLiteral("ART-") + number,
                               {{"id", JsonValue(firstID + n - 1)},
                                {"barcodeText", JsonValue(QStringLiteral("75020") + number)},
                                {"price", JsonValue::number("10")},
                                {"taxCategoryCode", JsonValue(tax)},
                                {"trackStock", JsonValue(false)}}));
    }
    return made;
}

// The branch is nested here, not a plain "branchDocumentId" as in a product; `extra` can replace
// it.
JsonValue FakeServiceCatalog::category(int64_t id, const QString& documentID, const QString& name,
                                       JsonValue::Array subcategories, JsonValue::Object extra)
{
    JsonValue object(JsonValue::Object{{"id", JsonValue(id)},
                                       {"documentId", JsonValue(documentID)},
                                       {"name", JsonValue(name)},
                                       {"branch", JsonValue(JsonValue::Object{{"documentId", JsonValue("branch-1")}})},
                                       {"subcategories", JsonValue(std::move(subcategories))}});
    return with(std::move(object), std::move(extra));
}

JsonValue FakeServiceCatalog::subcategory(int64_t id, const QString& documentID, const QString& name,
                                          JsonValue::Object extra)
{
    JsonValue object(JsonValue::Object{
        {"id", JsonValue(id)}, {"documentId", JsonValue(documentID)}, {"name", JsonValue(name)}});
    return with(std::move(object), std::move(extra));
}

// The branch is given twice, on the shift and inside its register, from the same value so that the
// two agree. The opening cash is in cents: 150000 is 1,500.00.
JsonValue FakeServiceCatalog::openShift(const QString& documentID, const QString& registerID, const QString& branchID)
{
    const JsonValue branch(JsonValue::Object{{"documentId", JsonValue(branchID)}});
    return JsonValue(JsonValue::Object{
        {"documentId", JsonValue(documentID)},
        {"session_status", JsonValue("open")},
        {"opened_at", JsonValue("2026-03-14T15:00:00.000Z")},
        {"opening_cash_cents", JsonValue(150000)},
        {"branch", branch},
        {"register", JsonValue(JsonValue::Object{{"documentId", JsonValue(registerID)}, {"branch", branch}})}});
}

/*
 * Serves the quote routes from one vector of quotes that each read and write works on directly, so
 * a read shows the writes before it. A write to an existing quote runs in a fixed order: the quote
 * is looked up, its status is checked, refusedBeforeApplying() may answer instead, the quote is
 * changed, and applied() logs the change and builds the reply. A refusal by status therefore
 * leaves a pending fault waiting for a later write. Creating takes the fault first, then prices
 * the lines again and demands the total and hash that a tax quote of the same lines gives.
 * Pointers from find() lead into the vector and last only until it grows or shrinks.
 */
#include "support/FakeServiceQuotes.h"

#include <algorithm>
#include <set>

#include "support/FakeServiceOperations.h"

using Reply = FakeService::Reply;
using Request = FakeService::Request;

namespace {

// Used both to cut the rows and to report the page size and page count, so the two agree.
constexpr int kPageSize = 25;

// Reads an integer leniently: a missing key, a value of another type and a number that is no exact
// integer all give 0.
int64_t whole(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isNumber() ? value->exactInteger().value_or(0) : 0;
}

// An empty string stands for a missing key and for a value that is not a string, so a null reads
// as absent.
QString text(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && value->isString() ? value->toQString() : QString();
}

// Net and tax of lines as the tax quote prices them.
std::pair<int64_t, int64_t> price(const JsonValue& lines, const char* priceKey, const char* qtyKey, const char* discountKey)
{
    // Tax is cut to whole cents on each line before it is summed, just as taxQuote() does. Two
    // lines of 105 net give 16 + 16 = 32, where 16 % of their sum, 210, would give 33. Summing
    // first would make create() refuse totals the tax quote had given.
    int64_t net = 0, tax = 0;
    for (const JsonValue& line : lines.array()) {
        // The discount is taken once from the whole line, not from each unit: 3 × 1000 − 500
        // leaves 2500 net and 400 tax.
        const int64_t each = whole(line, priceKey) * whole(line, qtyKey) - whole(line, discountKey);
        net += each;
        tax += each * 16 / 100;
    }
    return {net, tax};
}

// An amount the tax quote sends as a number or as a digit string.
int64_t figure(const JsonValue& amount)
{
    // Text that is no number gives 0, as does a number that is no exact integer.
    return amount.isString() ? amount.toQString().toLongLong() : amount.exactInteger().value_or(0);
}

// The tax quote request of a quote's stored lines.
JsonValue taxRequest(const JsonValue& lines)
{
    // Translates the stored key names into those a tax quote request uses, so the `pricing` hook
    // sees one shape whether a client asks or create() does.
    JsonValue::Array asked;
    int64_t number = 0;
    for (const JsonValue& line : lines.array()) {
        // A line without a category is priced as "standard"; others are sent in lower case,
        // "IVA16" as "iva16".
        const QString category = text(line, "tax_category_code");
        asked.push_back(JsonValue(JsonValue::Object{
            {"id", ++number},
            {"price", whole(line, "unit_price_cents")},
            {"qty", whole(line, "qty")},
            {"discountCents", whole(line, "discount_cents")},
            {"taxCategory", category.isEmpty() ? QStringLiteral("standard") : category.toLower()}}));
    }
    return JsonValue(JsonValue::Object{{"lines", JsonValue(std::move(asked))}});
}

// Works on its own copy, so the object passed in keeps its members. Keys that are not there are
// ignored.
JsonValue without(JsonValue object, std::initializer_list<std::string_view> keys)
{
    std::erase_if(object.object(), [&](const auto& member) {
        return std::find(keys.begin(), keys.end(), std::string_view(member.first)) != keys.end();
    });
    return object;
}

// The error body of the 409 and 422 refusals. Unknown quotes and actions answer 404 with no body
// instead.
Reply status(int code)
{
    return Reply::json(code, JsonValue(JsonValue::Object{{"error", QStringLiteral("refused")}}));
}

}  // namespace

// The handlers hold `this`, so the object has to stay at its address for as long as the routes can
// be called. The bare collection paths are matched exactly and the paths below them by prefix,
// which keeps a create apart from an action on one quote.
FakeServiceQuotes::FakeServiceQuotes(FakeServiceOperations& operations) : m_operations(operations)
{
    m_operations.answer("GET", QStringLiteral("/api/sales/quotes"), [this](const Request& r) { return list(r); });
    m_operations.answerUnder("GET", QStringLiteral("/api/sales/quotes/"), [this](const Request& r) { return read(r); });
    m_operations.answerUnder("GET", QStringLiteral("/api/mobile/pos/quotes/"), [this](const Request& r) { return read(r); });
    m_operations.answer("POST", QStringLiteral("/api/mobile/pos/quotes"), [this](const Request& r) { return create(r); });
    // Both areas end in write(), which tells them apart by the path and the action by the method
    // and the last path part.
    for (const QByteArray method : {"PUT", "POST"})
        m_operations.answerUnder(method, QStringLiteral("/api/sales/quotes/"), [this](const Request& r) { return write(r); });
    for (const QByteArray method : {"DELETE", "POST"})
        m_operations.answerUnder(method, QStringLiteral("/api/mobile/pos/quotes/"), [this](const Request& r) { return write(r); });
    m_operations.answer("POST", QStringLiteral("/api/mobile/tax/quote"), [this](const Request& r) { return taxQuote(r); });
}

// The hook is looked up on each call, so setting it later also changes how quotes already stored
// name their customer.
JsonValue FakeServiceQuotes::customer(const QString& id) const
{
    if (customerOf)
        return customerOf(id);
    return JsonValue(JsonValue::Object{{"documentId", id},
                                       {"firstName", QStringLiteral("Lucía")},
                                       {"lastName", QStringLiteral("Ramírez")},
                                       {"phone", QStringLiteral("5512345678")}});
}

// Asked anew each time, so a test may set or move the clock between two quotes.
QDateTime FakeServiceQuotes::now() const
{
    return clock ? clock->now() : QDateTime::currentDateTimeUtc();
}

// Skips the route's bookkeeping: neither created() nor applied() counts this quote, and its empty
// `content` keeps it out of doubles(). The returned reference is into the vector and is good only
// until another quote is added or removed.
FakeServiceQuotes::Quote& FakeServiceQuotes::add(const QString& title, int64_t total, const QString& status)
{
    Quote quote;
    quote.id = QStringLiteral("q-%1").arg(m_next);
    // Padded to four digits, so 7 gives COT-0007, while 12345 is kept whole. The number is shared
    // with create(), so ids from both ways do not collide.
    quote.folio = QStringLiteral("COT-%1").arg(m_next, 4, 10, QChar('0'));
    ++m_next;
    quote.title = title;
    quote.status = status;
    quote.hash = QString::fromLatin1(kHash);
    // One unit priced at the total, without discount, so the line adds up to the quote. Tax stays
    // 0 and subtotal equals total.
    quote.lines = parseJson(QStringLiteral(R"([{"name":"Café","sku":"SKU-1","qty":1,"unit_price_cents":%1,)"
                                           R"("discount_cents":0,"tax_category_code":"IVA16","productDocumentId":"prod-1"}])")
                                .arg(total)
                                .toUtf8());
    quote.subtotal = total;
    quote.total = total;
    quote.createdAt = now();
    m_quotes.push_back(std::move(quote));
    return m_quotes.back();
}

// Gives null for an unknown id, and the first match if put() stored an id twice. Callers must not
// keep the pointer across an added or erased quote.
FakeServiceQuotes::Quote* FakeServiceQuotes::find(const QString& id)
{
    const auto found = std::find_if(m_quotes.begin(), m_quotes.end(), [&](const Quote& q) { return q.id == id; });
    return found == m_quotes.end() ? nullptr : &*found;
}

int FakeServiceQuotes::doubles() const
{
    // The first quote of a content goes into the set and each later one counts, so three alike
    // give 2. Quotes with empty content, such as those from add(), are left out.
    std::set<QByteArray> seen;
    int twice = 0;
    for (const Quote& quote : m_quotes)
        if (!quote.content.isEmpty() && !seen.insert(quote.content).second)
            ++twice;
    return twice;
}

// Builds the detail shape from the stored lines. Each line must hold the name, sku, qty, unit
// price and discount keys, since these are dereferenced; category and product may be missing.
JsonValue FakeServiceQuotes::json(const Quote& quote, bool withProducts) const
{
    JsonValue::Array lines;
    for (const JsonValue& line : quote.lines.array()) {
        JsonValue stored(JsonValue::Object{{"name", *line.find("name")},
                                           {"sku", *line.find("sku")},
                                           {"qty", *line.find("qty")},
                                           {"unit_price_cents", *line.find("unit_price_cents")},
                                           {"discount_cents", *line.find("discount_cents")}});
        if (const JsonValue* category = line.find("tax_category_code"))
            stored.append("tax_category_code", *category);
        // The detail names the product as an object, the products read as
        // its populated data.
        if (const JsonValue* product = line.find("productDocumentId")) {
            const JsonValue reference(JsonValue::Object{{"documentId", *product}});
            stored.append("product", withProducts ? JsonValue(JsonValue::Object{{"data", reference}}) : reference);
        }
        lines.push_back(std::move(stored));
    }
    JsonValue value(JsonValue::Object{
        {"documentId", quote.id},
        {"title", quote.title},
        {"quote_number", quote.folio},
        {"quote_status", quote.status},
        {"valid_until", quote.validity ? JsonValue(*quote.validity) : JsonValue(nullptr)},
        {"createdAt", quote.createdAt.toString(Qt::ISODateWithMs)},
        {"currency_code", quote.currency},
        {"subtotal_cents", JsonValue(quote.subtotal)},
        // Money arrives as digit strings too.
        {"tax_cents", QString::number(quote.tax)},
        {"total_cents", JsonValue(quote.total)},
        {"notes", quote.notes},
        {"customer", quote.customer ? customer(*quote.customer) : JsonValue(nullptr)},
        {"branch", JsonValue(JsonValue::Object{{"documentId", QStringLiteral("branch-1")}})},
        {"lines", JsonValue(std::move(lines))},
        {"tax_snapshot", JsonValue(JsonValue::Object{{"quoteHash", quote.hash}})},
    });
    // A set order id is what marks a quote as converted, and the order number must be set along
    // with it. `now` here is the linked order's present JSON, not the time.
    if (quote.orderID) {
        const std::optional<JsonValue> now = linkedOrderNow ? linkedOrderNow(*quote.orderID) : std::nullopt;
        // Takes the order's present figure when it is an exact integer, else the one from
        // conversion. A quote of 11600 with 5000 paid since shows paid 5000 and remaining 6600
        // through the hook, but 0 and 11600 without it.
        const auto amount = [&](const char* key, int64_t converted) {
            const JsonValue* held = now ? now->find(key) : nullptr;
            return JsonValue(held && held->exactInteger() ? *held->exactInteger() : converted);
        };
        const JsonValue* status = now ? now->find("order_status") : nullptr;
        value.append("converted_order",
                     JsonValue(JsonValue::Object{{"documentId", *quote.orderID},
                                                 {"order_number", *quote.orderNumber},
                                                 {"order_status", status ? *status : JsonValue(QStringLiteral("pending"))},
                                                 {"total", amount("total", quote.total)},
                                                 {"paid", amount("paid_cents", 0)},
                                                 {"remaining", amount("remaining", quote.total)}}));
    }
    return value;
}

// The filter by id comes before all others and answers in another shape: the full quote with
// product data and no pagination. An unknown id gives an empty list with 200, not 404.
Reply FakeServiceQuotes::list(const Request& request)
{
    if (const std::optional<QString> id = request.queryValue("filters[documentId][$eq]")) {
        JsonValue::Array found;
        if (const Quote* quote = find(*id))
            found.push_back(json(*quote, true));
        return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(std::move(found))}}));
    }
    // The text is taken from the title clause of the filter but compared with both title and
    // folio.
    const QString search = request.queryValue("filters[$or][1][title][$containsi]").value_or(QString());
    const std::optional<QString> from = request.queryValue("filters[createdAt][$gte]");
    const std::optional<QString> until = request.queryValue("filters[createdAt][$lt]");
    std::vector<const Quote*> matching;
    for (const Quote& quote : m_quotes) {
        const bool found = search.isEmpty() || quote.title.contains(search, Qt::CaseInsensitive)
                           || quote.folio.contains(search, Qt::CaseInsensitive);
        // The day is half open: a quote made exactly at `until` belongs to the next day, so
        // adjoining days share none. `until` is read only when `from` is given.
        const bool inDay = !from || (quote.createdAt >= QDateTime::fromString(*from, Qt::ISODateWithMs)
                                     && quote.createdAt < QDateTime::fromString(*until, Qt::ISODateWithMs));
        if (found && inDay)
            matching.push_back(&quote);
    }
    // Stable, so quotes with the same time, as a standing clock makes them, keep the order they
    // were stored in and pages do not shuffle between reads.
    std::stable_sort(matching.begin(), matching.end(), [](const Quote* a, const Quote* b) { return a->createdAt > b->createdAt; });
    const int page = request.queryValue("pagination[page]").value_or("1").toInt();
    // Rounded up: 25 quotes make one page, 26 make two, and none make zero.
    const int pageCount = int((matching.size() + kPageSize - 1) / kPageSize);
    JsonValue::Array rows;
    // Page 2 starts at index 25. A page past the end skips the loop and comes back empty with the
    // same totals.
    for (size_t i = size_t((page - 1) * kPageSize); i < matching.size() && rows.size() < size_t(kPageSize); ++i) {
        const Quote& quote = *matching[i];
        // A row is narrower than the detail: no lines, notes or tax figures, and the customer
        // comes without id and phone, so these need a read of the quote itself.
        rows.push_back(JsonValue(JsonValue::Object{
            {"documentId", quote.id},
            {"quote_number", quote.folio},
            {"quote_status", quote.status},
            {"title", quote.title},
            {"total_cents", JsonValue(quote.total)},
            {"valid_until", quote.validity ? JsonValue(*quote.validity) : JsonValue(nullptr)},
            {"createdAt", quote.createdAt.toString(Qt::ISODateWithMs)},
            {"currency_code", quote.currency},
            {"customer", quote.customer ? without(customer(*quote.customer), {"documentId", "phone"}) : JsonValue(nullptr)},
            {"branch", JsonValue(JsonValue::Object{{"documentId", QStringLiteral("branch-1")}})},
        }));
    }
    JsonValue pagination(JsonValue::Object{{"page", JsonValue(int64_t(page))},
                                           {"pageSize", JsonValue(int64_t(kPageSize))},
                                           {"pageCount", JsonValue(int64_t(pageCount))},
                                           {"total", JsonValue(int64_t(matching.size()))}});
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(std::move(rows))},
                                                        {"meta", JsonValue(JsonValue::Object{{"pagination", pagination}})}}));
}

// Serves both areas and the PDF below them. Splitting on "/" makes the leading slash an empty part
// 0, so the id is part 5 in the mobile path and part 4 in the sales one.
Reply FakeServiceQuotes::read(const Request& request)
{
    const bool mobile = request.path.startsWith(QStringLiteral("/api/mobile/pos/quotes/"));
    QString rest = request.path.section(u'/', mobile ? 5 : 4);
    // The rest of the path still holds the suffix, "q-1/pdf", and has to lose it before the
    // lookup.
    const bool pdf = rest.endsWith(QStringLiteral("/pdf"));
    if (pdf)
        rest.chop(4);
    const Quote* quote = find(rest);
    if (!quote)
        return Reply::empty(404);
    if (pdf)
        return Reply::json(200, FakeServiceOperations::documentReply(quote->folio + QStringLiteral(".pdf")));
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", json(*quote, false)}}));
}

// To be called after the checks that refuse by state and before the first change. A set reply goes
// first and leaves a pending fault for the write after it. A fault that `before` gives no reply
// for stays in place, so that applied() can meet it.
std::optional<Reply> FakeServiceQuotes::refusedBeforeApplying()
{
    if (auto refusal = std::exchange(m_refusal, std::nullopt))
        return refusal;
    if (auto before = FakeServiceWriteFaults::before(m_fault)) {
        m_fault = Fault::none;
        return before;
    }
    return std::nullopt;
}

// To be called once the change is made: the log entry is written even if the fault then spoils the
// reply, so a test can tell a lost reply from a lost write. The exchange clears the fault, so it
// strikes once.
Reply FakeServiceQuotes::applied(const QString& what, Reply reply)
{
    m_applied << what;
    return FakeServiceWriteFaults::after(std::exchange(m_fault, Fault::none), std::move(reply));
}

// Stores nothing and passes no write fault. The `pricing` hook replaces the whole reply, hash
// included.
Reply FakeServiceQuotes::taxQuote(const Request& request)
{
    if (pricing)
        return Reply::json(200, pricing(request.json()));
    JsonValue::Array lines;
    int64_t subtotal = 0, tax = 0;
    const JsonValue body = request.json();
    for (const JsonValue& line : body.find("lines")->array()) {
        // The formula of price() under the request's own key names. Two at 5000 less 1000 give net
        // 9000, tax 1440 and gross 10440. The two must change together, or creates are refused.
        const int64_t net = whole(line, "price") * whole(line, "qty") - whole(line, "discountCents");
        const int64_t added = net * 16 / 100;
        subtotal += net;
        tax += added;
        lines.push_back(JsonValue(JsonValue::Object{
            {"id", *line.find("id")}, {"net", JsonValue(net)}, {"tax", JsonValue(added)}, {"gross", JsonValue(net + added)}}));
    }
    // The hash is the same for any lines; create() expects it back when no `pricing` hook is set.
    return Reply::json(200, JsonValue(JsonValue::Object{{"subtotal", JsonValue(subtotal)},
                                                        {"taxTotal", JsonValue(tax)},
                                                        {"total", JsonValue(subtotal + tax)},
                                                        {"context", JsonValue(JsonValue::Object{{"quoteHash", QString::fromLatin1(kHash)}})},
                                                        {"lines", JsonValue(std::move(lines))},
                                                        {"taxSummary", JsonValue::emptyArray()}}));
}

// The fault is taken before anything else, so a create refused by it uses up no number.
Reply FakeServiceQuotes::create(const Request& request)
{
    if (auto refusal = refusedBeforeApplying())
        return *refusal;
    const JsonValue body = request.json();
    Quote quote;
    quote.id = QStringLiteral("q-%1").arg(m_next);
    quote.folio = QStringLiteral("COT-%1").arg(m_next, 4, 10, QChar('0'));
    // Counted up before the totals are checked, so a create answered 422 leaves a gap in the ids
    // and folios.
    ++m_next;
    quote.title = text(body, "title");
    quote.currency = text(body, "currency_code");
    if (const JsonValue* customer = body.find("customer"))
        quote.customer = text(*customer, "documentId");
    quote.lines = *body.find("lines");
    auto [net, tax] = price(quote.lines, "unit_price_cents", "qty", "discount_cents");
    QString hash = QString::fromLatin1(kHash);
    // The stored lines are priced again by the hook, which must therefore give the same answer for
    // the same lines as it gave the client.
    if (pricing) {
        const JsonValue priced = pricing(taxRequest(quote.lines));
        net = figure(*priced.find("subtotal"));
        tax = figure(*priced.find("taxTotal"));
        const JsonValue* context = priced.find("context");
        // The hash may sit inside `context` or at the top level of the priced reply.
        hash = (context ? context->find("quoteHash") : priced.find("quoteHash"))->toQString();
    }
    // Both must match before anything is stored. One line of 1000 net needs an expected total of
    // 1160; 1159 or another hash gives 422.
    if (net + tax != whole(body, "expectedTotalCents") || text(body, "expectedQuoteHash") != hash)
        return status(422);
    quote.subtotal = net;
    quote.tax = tax;
    quote.total = net + tax;
    quote.hash = hash;
    quote.createdAt = now();
    // Only what doubles() should compare goes in: no id, date or total, so a resent create yields
    // equal bytes. A quote without a customer leaves the key out.
    JsonValue content(JsonValue::Object{{"title", quote.title}, {"lines", quote.lines}});
    if (quote.customer)
        content.append("customer", *quote.customer);
    quote.content = writeJsonBytes(content);
    ++m_created;
    m_quotes.push_back(quote);
    return applied(QStringLiteral("create ") + quote.id,
                   Reply::json(201, JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Object{{"documentId", quote.id}})}})));
}

// An unknown id answers 404 before any pending fault is looked at.
Reply FakeServiceQuotes::write(const Request& request)
{
    const QStringList parts = request.path.split(u'/');  // "", "api", area, "quotes"|"pos", ...
    const bool sales = request.path.startsWith(QStringLiteral("/api/sales/quotes/"));
    // value() gives an empty string past the end, so a path with no action part, as PUT and DELETE
    // use, leaves `action` empty.
    const QString id = sales ? parts.value(4) : parts.value(5);
    const QString action = sales ? parts.value(5) : parts.value(6);
    Quote* quote = find(id);
    if (!quote)
        return Reply::empty(404);
    const auto allowed = [&](std::initializer_list<const char*> statuses) {
        return std::any_of(statuses.begin(), statuses.end(), [&](const char* s) { return quote->status == QLatin1String(s); });
    };
    // Replaces title, notes and validity, and leaves lines and money as they are. A title or note
    // missing from the body becomes empty.
    if (request.method == "PUT") {
        if (!allowed({"draft"}) || quote->orderID)
            return status(409);
        const JsonValue body = request.json();
        // The client must state the total it last saw; another one means its copy is stale and
        // gives 409.
        if (whole(body, "expectedTotalCents") != quote->total)
            return status(409);
        if (auto refusal = refusedBeforeApplying())
            return *refusal;
        quote->title = text(body, "title");
        quote->notes = text(body, "notes");
        const JsonValue* until = body.find("valid_until");
        // A missing or null date clears the validity rather than keeping the old one.
        quote->validity = until && until->isString() ? std::optional(until->toQString()) : std::nullopt;
        return applied(QStringLiteral("update ") + id, Reply::json(200, JsonValue(JsonValue::Object{{"data", json(*quote, false)}})));
    }
    // An accepted quote cannot be deleted, nor can one with an order, whatever its status.
    if (request.method == "DELETE") {
        if (!allowed({"draft", "sent", "rejected", "expired"}) || quote->orderID)
            return status(409);
        if (auto refusal = refusedBeforeApplying())
            return *refusal;
        // Copied first, because after the erase `quote` points at the following element or the
        // end.
        const QString gone = quote->id;
        m_quotes.erase(m_quotes.begin() + (quote - m_quotes.data()));
        return applied(QStringLiteral("delete ") + gone, Reply::json(200, parseJson(R"({"ok":true})")));
    }
    // The order id is what stops a second conversion: the first leaves the status at "accepted",
    // which is in the allowed list.
    if (action == QLatin1String("convert")) {
        if (!allowed({"draft", "sent", "accepted"}) || quote->orderID)
            return status(409);
        if (auto refusal = refusedBeforeApplying())
            return *refusal;
        // The hook sees the quote before its status changes. Without it, quote q-3 with folio
        // COT-0003 becomes order ord-q-3 with number F-COT-0003.
        if (makeOrder) {
            std::tie(quote->orderID, quote->orderNumber) = makeOrder(*quote);
        } else {
            quote->orderID = QStringLiteral("ord-") + id;
            quote->orderNumber = QStringLiteral("F-") + quote->folio;
        }
        quote->status = QStringLiteral("accepted");
        return applied(QStringLiteral("convert ") + id,
                       Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Object{
                                                                                 {"documentId", *quote->orderID},
                                                                                 {"order_number", *quote->orderNumber},
                                                                                 {"total", JsonValue(quote->total)}})}})));
    }
    if (action == QLatin1String("reject")) {
        if (!allowed({"draft", "sent"}) || quote->orderID)
            return status(409);
        if (auto refusal = refusedBeforeApplying())
            return *refusal;
        quote->status = QStringLiteral("rejected");
        return applied(QStringLiteral("reject ") + id, Reply::json(200, parseJson(R"({"ok":true})")));
    }
    // Unlike the other writes, this one does not look for an order, so a converted quote can still
    // be sent.
    if (action == QLatin1String("send")) {
        if (!allowed({"draft", "sent", "accepted"}))
            return status(409);
        if (auto refusal = refusedBeforeApplying())
            return *refusal;
        const QString channel = text(request.json(), "channel");
        // Only a draft moves to "sent"; sending an accepted quote again must not take its
        // acceptance away.
        quote->status = quote->status == QLatin1String("draft") ? QStringLiteral("sent") : quote->status;
        return applied(QStringLiteral("send ") + id,
                       Reply::json(200, JsonValue(JsonValue::Object{{"success", JsonValue(true)},
                                                                    {"channels", JsonValue(JsonValue::Array{JsonValue(channel)})}})));
    }
    return Reply::empty(404);
}

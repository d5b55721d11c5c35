/*
 * Serves customers, products, tax treatments and stock movements from lists in memory, with
 * products shared with the catalog fake so that a write here shows there. The constructor binds
 * the routes to handlers that change or read those lists. A write first calls before(), which may
 * end the request with nothing written, and may leave a fault in m_pendingAfter to be applied to
 * the finished reply. Reads skip that step, so a fault that is set waits for the next write.
 */
#include "support/FakeServiceDirectory.h"

#include <algorithm>
#include <utility>

#include "domain/ZeltoDecimal.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceOperations.h"

using Reply = FakeService::Reply;
using Request = FakeService::Request;

namespace {

const QString kCustomers = QStringLiteral("/api/crm/customers");
const QString kProducts = QStringLiteral("/api/mobile/pos/products");
const QString kMovements = QStringLiteral("/api/mobile/pos/stock/movements");

Reply data(int status, JsonValue value)
{
    return Reply::json(status, JsonValue(JsonValue::Object{{"data", std::move(value)}}));
}

// A missing key, a null pointer from find() and a value of another type all read as an empty
// string, so callers can compare without checking first.
QString text(const JsonValue& object, const char* key)
{
    const JsonValue* value = object.find(key);
    return value && value->isString() ? value->toQString() : QString();
}

}  // namespace

// Each handler holds this, so the object must stay in place while requests are answered, and so
// must the catalog it refers to.
FakeServiceDirectory::FakeServiceDirectory(FakeServiceOperations& operations, FakeServiceCatalog& catalog)
    : m_operations(operations), m_catalog(catalog)
{
    m_operations.answer("GET", kCustomers, [this](const Request& r) { return customerList(r); });
    m_operations.answer("POST", kCustomers, [this](const Request& r) { return customerWrite(r); });
    m_operations.answerUnder("GET", kCustomers + u'/', [this](const Request& r) { return customerRead(r); });
    m_operations.answerUnder("PUT", kCustomers + u'/', [this](const Request& r) { return customerWrite(r); });
    m_operations.answer("POST", kProducts, [this](const Request& r) { return productWrite(r); });
    m_operations.answer("POST", kProducts + QStringLiteral("/tax-treatment-batch"), [this](const Request& r) {
        if (auto ended = before())
            return std::move(*ended);
        const JsonValue body = r.json();
        const QString id = text(body, "taxCategoryDocumentId");
        // Kept in a local array because found points into it until the reply is built.
        const JsonValue::Array known = currentTreatments();
        const auto found = std::find_if(known.begin(), known.end(),
                                        [&](const JsonValue& t) { return text(t, "documentId") == id; });
        // Checked before the loop, so an unknown treatment changes no article and adds nothing to
        // batches.
        if (found == known.end())
            return Reply::json(422, JsonValue(JsonValue::Object{{"error", "Tratamiento desconocido."}}));
        QString applied = id + QStringLiteral(":");
        int64_t updated = 0;
        for (const JsonValue& product : body.find("productDocumentIds")->array()) {
            applied += QLatin1Char(' ') + product.toQString();
            // Only an article whose code differs counts as updated. With three articles sent and
            // one already carrying the code, the reply says 3 matched, 2 updated and 1 unchanged.
            for (JsonValue& article : m_catalog.products)
                if (text(article, "documentId") == product.toQString() && text(article, "taxCategoryCode") != text(*found, "code")) {
                    article.set("taxCategoryCode", text(*found, "code"));
                    ++updated;
                }
        }
        // The entry lists the ids as sent, in the form "t-1: p-1 p-2", including articles that
        // needed no change.
        batches << applied;
        const int64_t n = int64_t(body.find("productDocumentIds")->array().size());
        return data(200, JsonValue(JsonValue::Object{{"productDocumentIds", *body.find("productDocumentIds")},
                                                     {"matchedCount", n},
                                                     {"updatedCount", updated},
                                                     {"unchangedCount", n - updated},
                                                     {"taxCategory", *found}}));
    });
    m_operations.answerUnder("PUT", kProducts + u'/', [this](const Request& r) { return productWrite(r); });
    m_operations.answerUnder("GET", kProducts + u'/', [this](const Request& r) {
        // Drops the base path and the slash after it, leaving the id:
        // "/api/mobile/pos/products/p-1" gives "p-1".
        const QString id = r.path.mid(kProducts.size() + 1);
        for (const JsonValue& article : m_catalog.products)
            if (text(article, "documentId") == id)
                return data(200, article);
        return Reply::json(404, JsonValue(JsonValue::Object{{"error", "No existe."}}));
    });
    m_operations.answerUnder("DELETE", kProducts + u'/', [this](const Request& r) {
        if (auto ended = before())
            return std::move(*ended);
        const QString id = r.path.mid(kProducts.size() + 1);
        // Deleting an id that is not in the catalog removes nothing and still answers 200.
        std::erase_if(m_catalog.products, [&](const JsonValue& p) { return text(p, "documentId") == id; });
        return data(200, JsonValue(JsonValue::Object{{"documentId", id}}));
    });
    m_operations.answer("GET", QStringLiteral("/api/mobile/tax/categories"),
                        [this](const Request&) { return data(200, JsonValue(currentTreatments())); });
    m_operations.answer("POST", kMovements, [this](const Request& r) { return movement(r); });
    m_operations.answer("GET", kMovements, [this](const Request& r) { return movementLookup(r); });
}

JsonValue FakeServiceDirectory::customer(const QString& id, const QString& first, const QString& last,
                                         JsonValue::Object extra)
{
    JsonValue json(JsonValue::Object{{"documentId", id},
                                     {"name", QString(first + QLatin1Char(' ') + last)},
                                     {"firstName", first},
                                     {"lastName", last},
                                     {"branch", JsonValue(JsonValue::Object{{"documentId", "branch-1"}})}});
    // The extra keys are set last, so they can replace the defaults above, the branch for
    // instance, as well as add to them.
    for (auto& [key, value] : extra)
        json.set(key, std::move(value));
    return json;
}

// The pointer leads into the customers list, so it must not be kept across a write that adds a
// customer. It is null when the id is unknown.
const JsonValue* FakeServiceDirectory::findCustomer(const QString& id) const
{
    const auto found = std::find_if(customers.begin(), customers.end(),
                                    [&](const JsonValue& c) { return text(c, "documentId") == id; });
    return found == customers.end() ? nullptr : &*found;
}

std::optional<Reply> FakeServiceDirectory::before()
{
    // A whole reply set for the next write goes first and leaves m_fault untouched, so a fault set
    // as well meets the write after it.
    if (m_reply)
        return std::exchange(m_reply, std::nullopt);
    const Fault fault = std::exchange(m_fault, Fault::none);
    if (auto ended = FakeServiceWriteFaults::before(fault))
        return ended;
    // The fault did not end the request, so it is parked for the handler, which takes it out with
    // std::exchange and applies it to its own reply. Every pass through here overwrites it, so a
    // stale value does not reach a later write.
    m_pendingAfter = fault;
    return std::nullopt;
}

Reply FakeServiceDirectory::customerList(const Request& request) const
{
    const QString query = request.queryValue("q").value_or(QString());
    const int64_t page = int64_t(request.queryValue("page").value_or("1").toLongLong());
    const int64_t size = int64_t(request.queryValue("pageSize").value_or("30").toLongLong());
    JsonValue::Array matching;
    for (const JsonValue& c : customers)
        if (text(c, "name").contains(query, Qt::CaseInsensitive)) {
            // The name is matched on the stored record, and present then alters only the copy that
            // is sent. An empty query matches every customer.
            matching.push_back(c);
            if (present)
                present(matching.back());
        }
    // Rounds up: 61 matches at 30 a page give (61 + 29) / 30 = 3 pages. No matches still give one
    // page.
    const int64_t pages = std::max<int64_t>(1, (int64_t(matching.size()) + size - 1) / size);
    JsonValue::Array shown;
    // Pages count from 1, so page 3 of those 61 starts at index 60 and stops at 61, showing one
    // customer. A page past the end is empty.
    for (int64_t i = (page - 1) * size; i < std::min<int64_t>(page * size, int64_t(matching.size())); ++i)
        shown.push_back(matching[size_t(i)]);
    return Reply::json(200, JsonValue(JsonValue::Object{
                                {"data", JsonValue(std::move(shown))},
                                {"meta", JsonValue(JsonValue::Object{{"pagination", JsonValue(JsonValue::Object{
                                                                                         {"page", page}, {"pageCount", pages}})}})}}));
}

Reply FakeServiceDirectory::customerRead(const Request& request) const
{
    // The rest of the path is an id, optionally followed by a part such as "quotes":
    // "cus-1/quotes" splits in two and "cus-1" stays whole.
    const QStringList parts = request.path.mid(kCustomers.size() + 1).split(QLatin1Char('/'));
    const JsonValue* found = findCustomer(parts.first());
    if (!found)
        return Reply::json(404, JsonValue(JsonValue::Object{{"error", "No existe."}}));
    if (parts.size() == 2 && parts.last() == QLatin1String("quotes")) {
        // A customer without an entry in quotes gets an empty list, not a 404, as the customer
        // itself was found above.
        const auto listed = quotes.find(parts.first());
        const int64_t page = int64_t(request.queryValue("page").value_or("1").toLongLong());
        return Reply::json(200, JsonValue(JsonValue::Object{
                                    {"data", listed == quotes.end() ? JsonValue::emptyArray() : JsonValue(listed->second)},
                                    {"meta", JsonValue(JsonValue::Object{{"pagination", JsonValue(JsonValue::Object{
                                                                                             {"page", page}, {"pageCount", 1}})}})}}));
    }
    // A copy, so what present changes and the order fields added below are not stored.
    JsonValue record = *found;
    if (present)
        present(record);
    if (!record.contains("orders"))
        record.set("orders", JsonValue::emptyArray());
    record.set("ordersMeta", JsonValue(JsonValue::Object{
                                 {"page", int64_t(request.queryValue("ordersPage").value_or("1").toLongLong())}, {"pageCount", 1}}));
    return data(200, std::move(record));
}

Reply FakeServiceDirectory::customerWrite(const Request& request)
{
    if (auto ended = before())
        return std::move(*ended);
    const JsonValue body = request.json();
    // Taken before any return below, so the approval reply carries the fault too.
    const Fault after = std::exchange(m_pendingAfter, Fault::none);
    // Nothing is stored while approval is required: the reply has no documentId and the customers
    // list stays as it was.
    if (approvalRequired)
        return FakeServiceWriteFaults::after(after, Reply::json(200, JsonValue(JsonValue::Object{{"pendingApproval", true}})));
    QString id;
    if (request.method == "PUT") {
        id = request.path.mid(kCustomers.size() + 1);
        if (!findCustomer(id))
            return Reply::empty(404);
    } else {
        id = QStringLiteral("cus-new-%1").arg(++m_serial);
        // A blank record is added first, so that new and existing customers are filled by the same
        // code below.
        customers.push_back(customer(id, QString(), QString()));
    }
    // Searched only now, because adding to the list may move its elements and make an earlier
    // iterator invalid.
    auto stored = std::find_if(customers.begin(), customers.end(),
                               [&](const JsonValue& c) { return text(c, "documentId") == id; });
    JsonValue& record = *stored;
    // These five fields are replaced, not merged: one that the body leaves out becomes an empty
    // string.
    for (const char* key : {"firstName", "lastName", "email", "phone", "whatsapp"})
        record.set(key, text(body, key));
    record.set("name", QString(text(body, "firstName") + QLatin1Char(' ') + text(body, "lastName")));
    record.set("address", *body.find("address"));
    // Unlike the fields above, the limit, tax type and exemption keep their stored value when the
    // body omits them. The limit is parsed from the number's text, which avoids going through a
    // double, and is stored under another key than the one sent.
    if (const JsonValue* limit = body.find("creditLimit"))
        record.set("credit_limit", *ZeltoDecimal::parse(limit->numberText())->scaledRounded(2));
    if (const JsonValue* type = body.find("tax_customer_type"))
        record.set("tax_customer_type", *type);
    if (const JsonValue* exempt = body.find("tax_exempt"))
        record.set("tax_exempt", *exempt);
    return FakeServiceWriteFaults::after(after, data(200, JsonValue(JsonValue::Object{{"documentId", id}})));
}

Reply FakeServiceDirectory::productWrite(const Request& request)
{
    if (auto ended = before())
        return std::move(*ended);
    const Fault after = std::exchange(m_pendingAfter, Fault::none);
    const JsonValue body = request.json();
    // The serial is shared with new customers, so ids are unique but may skip: "cus-new-1" can be
    // followed by "p-new-2".
    const QString id = request.method == "PUT" ? request.path.mid(kProducts.size() + 1)
                                                : QStringLiteral("p-new-%1").arg(++m_serial);
    // A PUT for an id not in the catalog is not refused. It finds nothing here and is stored as a
    // new article under that id.
    const auto stored = std::find_if(m_catalog.products.begin(), m_catalog.products.end(),
                                     [&](const JsonValue& p) { return text(p, "documentId") == id; });
    // The article as the service keeps it: what it had, then the body's
    // keys, its image ids and initial stock in the article's own keys. A
    // new one takes the next numeric id, by which a sale names it.
    int64_t lastNumber = 0;
    for (const JsonValue& product : m_catalog.products)
        if (const JsonValue* number = product.find("id"); number && number->isNumber())
            lastNumber = std::max(lastNumber, number->exactInteger().value_or(0));
    // With 41 as the highest numeric id in the catalog, a new article gets 42; in an empty catalog
    // it gets 1. The body's keys are laid over these defaults, so it can replace them.
    JsonValue article = stored != m_catalog.products.end()
                            ? *stored
                            : JsonValue(JsonValue::Object{{"id", lastNumber + 1},
                                                          {"stock", 0},
                                                          {"isGlobal", false},
                                                          {"branchDocumentId", branch}});
    for (const auto& [key, value] : body.object()) {
        // Only a non-empty list that starts with a number is taken as image ids. An empty list or
        // a list of objects is stored under "images" as sent.
        if (key == "images" && value.isArray() && !value.array().empty() && value.array().front().isNumber())
            article.set("imageIds", value);
        else if (key == "initialStock")
            article.set("stock", value);
        else
            article.set(key, value);
    }
    // Set after the body's keys, so a documentId in the body cannot change the article's id.
    article.set("documentId", id);
    // Runs before the article is stored, so what the hook adds is both kept in the catalog and
    // sent in the reply.
    if (completeArticle)
        completeArticle(article);
    // Setting the stock here also keeps movement() from taking its starting quantity from the
    // article.
    if (const JsonValue* initial = body.find("initialStock"))
        stock[id] = *initial->exactInteger();
    // The old article is removed and the new one added at the end, so an update moves it to the
    // last place. The iterator found above must not be used from here on.
    std::erase_if(m_catalog.products, [&](const JsonValue& p) { return text(p, "documentId") == id; });
    m_catalog.products.push_back(article);
    return FakeServiceWriteFaults::after(after, data(200, article));
}

Reply FakeServiceDirectory::movement(const Request& request)
{
    if (auto ended = before())
        return std::move(*ended);
    const Fault after = std::exchange(m_pendingAfter, Fault::none);
    const JsonValue body = request.json();
    const QString requestId = text(body, "requestId");
    // A repeated requestId with the same body gets the first receipt and moves no stock again. The
    // raw bytes are compared, so the same values with their keys in another order count as
    // different data and get 422.
    if (const auto known = m_movements.find(requestId); known != m_movements.end()) {
        if (known->second.first != request.body)
            return Reply::json(422, JsonValue(JsonValue::Object{{"error", "La solicitud ya se usó con otros datos."},
                                                                {"code", "STOCK_REQUEST_REUSED"}}));
        return FakeServiceWriteFaults::after(after, data(200, known->second.second));
    }
    const QString product = text(body, "productDocumentId");
    // Any kind other than "in" is taken as stock going out.
    const bool entry = text(body, "kind") == QLatin1String("in");
    const int64_t quantity = *body.find("quantity")->exactInteger();
    const auto article = std::find_if(m_catalog.products.begin(), m_catalog.products.end(),
                                      [&](const JsonValue& p) { return text(p, "documentId") == product; });
    // An article of the catalog that no movement touched yet starts from
    // the stock it lists.
    if (!stock.contains(product) && article != m_catalog.products.end())
        if (const JsonValue* listed = article->find("stock"))
            stock[product] = listed->exactInteger().value_or(0);
    // A product found neither in stock nor in the catalog starts at 0, so it can receive stock but
    // not give any out.
    const int64_t held = stock[product];
    const int64_t delta = entry ? quantity : -quantity;
    // With 5 held, taking out 5 leaves 0 and is allowed, while taking out 7 would leave -2 and is
    // refused. A refusal records no requestId, so the same request can succeed once there is
    // enough stock.
    if (held + delta < 0)
        return Reply::json(409, JsonValue(JsonValue::Object{{"error", "No hay existencias suficientes."},
                                                            {"code", "STOCK_INSUFFICIENT"}}));
    // The quantity is kept twice, here and in the catalog's article, and both must change together
    // or the product list would show an old figure.
    stock[product] = held + delta;
    if (article != m_catalog.products.end())
        article->set("stock", held + delta);
    appliedMovements << QStringLiteral("%1 %2 %3 %4").arg(product, text(body, "kind"), QString::number(quantity),
                                                          text(body, "reason"));
    JsonValue receipt(JsonValue::Object{{"requestId", requestId},
                                        {"productDocumentId", product},
                                        {"tenantDocumentId", tenantDocument},
                                        {"branchDocumentId", branch},
                                        {"actorId", actor},
                                        {"source", "manual"},
                                        {"delta", delta},
                                        {"quantityBefore", held},
                                        {"quantityAfter", held + delta},
                                        {"reason", text(body, "reason")}});
    if (const JsonValue* cost = body.find("unitCostCents"))
        receipt.set("unitCostCents", *cost);
    // Stored before the hook below can alter the copy that is sent, so a repeat or a look-up
    // returns the receipt as it was applied.
    m_movements[requestId] = {request.body, receipt};
    JsonValue sent = receipt;
    // The hook is cleared before it is called, so it alters one receipt only. A repeated request
    // returns earlier and does not use it up.
    if (alterNextReceipt)
        std::exchange(alterNextReceipt, nullptr)(sent);
    return FakeServiceWriteFaults::after(after, data(200, std::move(sent)));
}

Reply FakeServiceDirectory::movementLookup(const Request& request) const
{
    const auto known = m_movements.find(request.queryValue("requestId").value_or(QString()));
    // An unknown request is answered with 200 and "missing", which lets the caller tell a movement
    // that was not applied from a look-up that failed.
    if (known == m_movements.end())
        return Reply::json(200, JsonValue(JsonValue::Object{{"missing", true}}));
    return data(200, known->second.second);
}

#include "support/FakeServiceOperations.h"

#include <optional>
#include <set>
#include <string>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QUuid>

namespace {

using Request = FakeService::Request;
using Reply = FakeService::Reply;
// Why a request breaks its route's form; nothing when it has it.
using Check = std::function<std::optional<QString>(const Request&)>;
using Answer = std::function<Reply(const Request&)>;

// The common gate of the body checks: nothing for a body that does not parse, is not an object or
// repeats a key. The parse error is caught here so that a bad body becomes a recorded refusal and
// not an exception in the service.
std::optional<JsonValue> jsonObject(const Request& request)
{
    try {
        JsonValue json = request.json();
        if (json.isObject() && !json.hasDuplicateKeys())
            return json;
    } catch (const JsonError&) {
    }
    return std::nullopt;
}

// A set, so the order of members does not matter when it is compared. It would also hide a
// repeated key, which is why callers take the object from jsonObject(), where repeats are turned
// away.
std::set<std::string> keysOf(const JsonValue& object)
{
    std::set<std::string> keys;
    for (const auto& member : object.object())
        keys.insert(member.first);
    return keys;
}

std::optional<QString> anObject(const Request& request)
{
    if (!jsonObject(request))
        return QStringLiteral("the body is not one JSON object");
    return std::nullopt;
}

// A JSON object of exactly these keys, each a text.
Check textMembers(std::set<std::string> keys)
{
    // The keys are captured by value because the check outlives this call, stored in the route
    // table. A missing member and an extra one both fail the comparison of the sets.
    return [keys](const Request& request) -> std::optional<QString> {
        const auto json = jsonObject(request);
        if (!json || keysOf(*json) != keys)
            return QStringLiteral("the body does not have exactly its members");
        for (const auto& member : json->object())
            if (!member.second.isString())
                return QStringLiteral("a member is not a text");
        return std::nullopt;
    };
}

// Asks only for a text "registerDocumentId"; other members may stand beside it, unlike in
// textMembers().
std::optional<QString> namesRegister(const Request& request)
{
    const auto json = jsonObject(request);
    const JsonValue* named = json ? json->find("registerDocumentId") : nullptr;
    if (!named || !named->isString())
        return QStringLiteral("the body names no register");
    return std::nullopt;
}

std::optional<QString> noBody(const Request& request)
{
    if (!request.body.isEmpty())
        return QStringLiteral("a body where none belongs");
    return std::nullopt;
}

// Only the query item "branch", equal to the branch header.
std::optional<QString> branchQuery(const Request& request)
{
    // With the header "b-1" the query "branch=b-1" passes, while "branch=b-1&page=2" or another
    // value does not. An item without a value counts as empty and fails, since handle() has
    // already required a header that is not empty.
    if (request.query.size() != 1 || request.query.first().first != QLatin1String("branch")
        || request.query.first().second.value_or(QString()).toUtf8() != request.header("X-Branch-DocumentId"))
        return QStringLiteral("the query is not the branch alone");
    return std::nullopt;
}

// The first reason found is the one reported, and the second check does not run after it. Put the
// check that others depend on first.
Check both(Check a, Check b)
{
    return [a, b](const Request& request) {
        auto reason = a(request);
        return reason ? reason : b(request);
    };
}

std::optional<QString> deliveryAction(const Request& request)
{
    // Has to come first: it makes sure that the body parses and "action" is a text, which the
    // lookup further down takes for granted.
    if (auto reason = textMembers({"registerId", "action"})(request))
        return reason;
    static const QRegularExpression blank(QStringLiteral("\\s"));
    // Looks at the raw body, since parsing would hide spacing.
    // {"registerId":"r-1","action":"accept"} passes and the same object with a space after a colon
    // does not; a space inside a value is refused too.
    if (QString::fromUtf8(request.body).contains(blank))
        return QStringLiteral("the action body is not compact");
    const QString action = QString::fromStdString(request.json().find("action")->string());
    if (action != QLatin1String("accept") && action != QLatin1String("reject") && action != QLatin1String("handoff"))
        return QStringLiteral("unknown action");
    return std::nullopt;
}

// Checks that the envelope has exactly its members and how slashes are spelled. The types of the
// members and the signature itself are not examined here.
std::optional<QString> migrationEnvelope(const Request& request)
{
    const auto json = jsonObject(request);
    static const std::set<std::string> keys{"installationId", "devicePublicKey", "requestId", "issuedAt",
                                            "action",         "jobId",           "tenantDocumentId", "branchDocumentId",
                                            "registerDocumentId", "payload",     "signature"};
    if (!json || keysOf(*json) != keys)
        return QStringLiteral("the envelope does not have its eleven members");
    // The literal is a backslash followed by a slash. JSON reads that as a plain slash, so the two
    // spellings can only be told apart in the raw bytes.
    if (request.body.contains("\\/"))
        return QStringLiteral("the envelope escapes \"/\"");
    return std::nullopt;
}

std::optional<QString> stockRequest(const Request& request)
{
    const auto json = jsonObject(request);
    // The list may be empty and its elements are not looked at; stockAnswer() echoes them as they
    // come.
    if (!json || keysOf(*json) != std::set<std::string>{"productDocumentIds"} || !json->find("productDocumentIds")->isArray())
        return QStringLiteral("the stock body is not {\"productDocumentIds\": [...]}");
    return std::nullopt;
}

// Ties the three places that carry the boundary together: the one in the header must be the one
// that opens the body and the one that closes it.
std::optional<QString> multipartUpload(const Request& request)
{
    const QByteArray type = request.header("Content-Type").value_or("");
    const QByteArray prefix = "multipart/form-data; boundary=";
    if (!type.startsWith(prefix))
        return QStringLiteral("the upload is not multipart form data");
    const QByteArray boundary = type.mid(prefix.size());
    // The boundary must be "Zelto-" and 36 upper-case hexadecimal digits or hyphens. The content
    // type is matched only by its shape, so it is not compared with the file's extension.
    static const QRegularExpression file(QStringLiteral(
        "\\A--(Zelto-[0-9A-F-]{36})\\r\\nContent-Disposition: form-data; name=\"files\"; "
        "filename=\"comprobante\\.(pdf|jpg|png|gif|webp|avif)\"\\r\\nContent-Type: [a-z]+/[a-z]+\\r\\n\\r\\n"));
    // The part's header takes about 150 bytes for a PDF, so the first 300 are enough and the
    // file's content need not be converted. Latin-1 maps each byte to one character, so binary
    // data after the header cannot disturb the match.
    const auto match = file.match(QString::fromLatin1(request.body.left(300)));
    if (!match.hasMatch() || match.captured(1).toLatin1() != boundary
        || !request.body.endsWith(QByteArray("\r\n--" + boundary + "--\r\n")))
        return QStringLiteral("the upload body is not one part named files");
    return std::nullopt;
}

Reply json(int status, const char* text)
{
    return Reply::text(status, QByteArray(text));
}

Reply documentAnswer(const Request&)
{
    return Reply::json(200, FakeServiceOperations::documentReply());
}

Reply statementAnswer(const Request& request)
{
    // In "/api/crm/customers/c-1/statement" the part before the first "/" is empty and counts as
    // 0, which makes "c-1" part 4.
    const QString id = request.path.section(QLatin1Char('/'), 4, 4);
    if (request.queryValue(QStringLiteral("format")) == QStringLiteral("json"))
        return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue::emptyObject()}}));
    // Without "format=json" the answer is a document that also names the customer of the path, so
    // a client can tell whose statement it got.
    JsonValue reply = FakeServiceOperations::documentReply(QStringLiteral("estado.pdf"));
    reply.set("data", JsonValue(JsonValue::Object{{"customer", JsonValue(JsonValue::Object{{"documentId", id}})}}));
    return Reply::json(200, reply);
}

// Sends the three ids of the request back with "eligible" added. The route's check has already
// made sure that they are there and are texts.
Reply eligibilityAnswer(const Request& request)
{
    JsonValue data = request.json();
    data.set("eligible", true);
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", data}}));
}

Reply stockAnswer(const Request& request)
{
    JsonValue::Array products;
    // Kept in a variable because find() points into it: looping straight over request.json() would
    // leave the loop reading a value that is already gone.
    const JsonValue body = request.json();
    // One entry per id in the order asked, repeats included, with quantities that agree: 5 held
    // less 1 reserved leaves 4 available. An empty request gets an empty list.
    for (const JsonValue& id : body.find("productDocumentIds")->array())
        products.push_back(JsonValue(JsonValue::Object{{"productDocumentId", id},
                                                       {"physicalQuantity", 5},
                                                       {"reservedQuantity", 1},
                                                       {"availableQuantity", 4}}));
    return Reply::json(200, JsonValue(JsonValue::Object{{"products", JsonValue(std::move(products))}}));
}

Reply sendAnswer(const Request& request)
{
    // Copied within the one expression, while the parsed body that find() points into still
    // exists.
    const JsonValue channel = *request.json().find("channel");
    return Reply::json(200, JsonValue(JsonValue::Object{{"success", true},
                                                        {"channels", JsonValue(JsonValue::Array{channel})}}));
}

Reply dataAnswer(const Request&)
{
    return json(200, R"({"data":{}})");
}

Reply emptyListAnswer(const Request&)
{
    return json(200, R"({"data":[]})");
}

Reply nullAnswer(const Request&)
{
    return json(200, R"({"data":null})");
}

// The answers that stand in for a route's own: no decoder takes them as
// the service's word.
bool generic(const Answer& answer)
{
    const auto* function = answer.target<Reply (*)(const Request&)>();
    return function && (*function == dataAnswer || *function == emptyListAnswer || *function == nullAnswer);
}

}  // namespace

// One entry of the table in handle(): which requests it takes, the form they must have, and the
// answer when a test has configured none.
struct FakeServiceOperations::Route {
    QByteArray method;
    QRegularExpression path;
    Check check;
    Answer answer;
};

// Registers one handler for the five methods under "/api/". It captures this object, which must
// therefore live as long as the service can pass it requests.
FakeServiceOperations::FakeServiceOperations(FakeService& service, FakeServiceAccount& account)
    : m_service(service), m_account(account)
{
    for (const QByteArray method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        m_service.onPrefix(method, QStringLiteral("/api/"), [this](const Request& request) { return handle(request); });
}

void FakeServiceOperations::answer(const QByteArray& method, const QString& path, FakeService::Reply reply)
{
    // The reply is copied into a handler and given again on each request. A second answer for the
    // same method and path replaces the first.
    m_answers[{method, path}] = [reply](const Request&) { return reply; };
}

void FakeServiceOperations::answer(const QByteArray& method, const QString& path, Handler handler)
{
    m_answers[{method, path}] = std::move(handler);
}

// Gives a copy of the exact answer, or an empty handler when there is none, which must be tested
// before it is called. Answers set with answerUnder() are not found here.
FakeServiceOperations::Handler FakeServiceOperations::answerOf(const QByteArray& method, const QString& path) const
{
    const auto found = m_answers.find({method, path});
    return found == m_answers.end() ? Handler() : found->second;
}

void FakeServiceOperations::answerUnder(const QByteArray& method, const QString& prefix, Handler handler)
{
    // Added at the end and not replaced: when two prefixes fit a path, handle() takes the one
    // registered first.
    m_answersUnder.emplace_back(std::make_pair(method, prefix), std::move(handler));
}

// Also removes the handlers that other fakes registered here, such as those of
// FakeServiceOperationSettings, so their routes stop answering.
void FakeServiceOperations::reset()
{
    m_answers.clear();
    m_answersUnder.clear();
    refusals.clear();
    generics.clear();
}

QByteArray FakeServiceOperations::samplePDF()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before the buffer is read. The
        // writer completes the PDF as it closes, so data taken inside the block would be an
        // unfinished file.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Remisión"));
    }
    return buffer.data();
}

JsonValue FakeServiceOperations::documentReply(const QString& fileName)
{
    return JsonValue(JsonValue::Object{{"base64", QString::fromLatin1(samplePDF().toBase64())},
                                       {"fileName", fileName},
                                       {"title", "Remisión"}});
}

// Leaves an entry such as "POST /api/mobile/pos/upload: reason" and answers 400. The query is not
// part of the entry.
FakeService::Reply FakeServiceOperations::refuse(const Request& request, const QString& reason)
{
    refusals.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path + QStringLiteral(": ") + reason);
    return Reply::empty(400);
}

FakeService::Reply FakeServiceOperations::handle(const Request& request)
{
    // Built on the first request and shared by later ones, so the patterns are not set up again
    // each time. The table belongs to no single instance, so its checks and answers must not
    // capture this object.
    static const auto routes = [] {
        const auto route = [](const char* method, const QString& pattern, Check check, Answer answer) {
            // The anchors make a pattern cover the whole path. Alternatives must stand in
            // parentheses, as in "(products|sales)"; a bare "|" would split the pattern and leave
            // each side with one anchor only.
            return Route{method, QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z")),
                         std::move(check), std::move(answer)};
        };
        const Check none = [](const Request&) { return std::optional<QString>(); };
        const Answer data = dataAnswer;
        const Answer empty = emptyListAnswer;
        const Answer nothing = nullAnswer;
        // A path with one service id in it.
        const auto with = [](const char* before, const char* after = "") -> QString {
            // An id contains no "/", so the route for "/api/mobile/pos/orders/o-1" does not take
            // "/api/mobile/pos/orders/o-1/remission", and the two can stand in either order.
            return QLatin1String(before) + QStringLiteral("[A-Za-z0-9_-]+") + QLatin1String(after);
        };
        // The first entry that fits the method and path decides, so a narrower pattern has to
        // stand before a wider one that would also match.
        return std::vector<Route>{
            // Reads.
            route("GET", "/api/mobile/pos/(products|categories|sessions/current|cash-control/settings|sales)", none, empty),
            route("GET", with("/api/mobile/pos/products/"), none, data),
            route("GET", "/api/mobile/pos/sessions/closed-by-day", none, empty),
            route("GET", with("/api/mobile/pos/sessions/", "/(denominations|history|cash-report)"), none, data),
            route("GET", "/api/mobile/pos/discount-approvals",
                  [](const Request& r) -> std::optional<QString> {
                      if (r.query.size() != 1 || r.query.first().first != QLatin1String("scope"))
                          return QStringLiteral("the list is not named by \"scope\" alone");
                      return std::nullopt;
                  },
                  empty),
            route("GET", "/api/mobile/pos/delivery/orders",
                  [](const Request& r) -> std::optional<QString> {
                      if (r.query.size() != 1 || r.query.first().first != QLatin1String("registerId"))
                          return QStringLiteral("the inbox is not asked by \"registerId\" alone");
                      return std::nullopt;
                  },
                  empty),
            route("GET", "/api/mobile/pos/orders",
                  [](const Request& r) -> std::optional<QString> {
                      // branch, q, page, pageSize 30, then the status filter only when one is asked.
                      QStringList names;
                      // Names are collected as a list and not a set, so their order counts and a
                      // repeated name makes the query fail.
                      for (const auto& item : r.query)
                          names << item.first;
                      const QStringList plain{"branch", "q", "page", "pageSize"};
                      // A page of the sales report: its days, filters and pin.
                      const QStringList report{"branch", "fromDay", "toDay", "report", "page", "pageSize", "q",
                                               "status", "paymentMethod"};
                      // "asOf" may be missing or stand last. The two shapes cannot be confused, as
                      // the second name is "fromDay" here and "q" in the plain list; the page size
                      // must then be 100, where the plain list has 30.
                      if (names == report || names == report + QStringList{"asOf"})
                          return r.queryValue("pageSize") == QStringLiteral("100")
                                     ? std::nullopt
                                     : std::optional<QString>(QStringLiteral("not the report's page size"));
                      // "branch, q, page, pageSize" passes with or without "status" at the end,
                      // while "status" in front of "page" does not. The branch must also equal the
                      // one in the header.
                      if ((names != plain && names != plain + QStringList{"status"})
                          || r.queryValue("branch").value_or(QString()).toUtf8() != r.header("X-Branch-DocumentId")
                          || r.queryValue("pageSize") != QStringLiteral("30"))
                          return QStringLiteral("not the order list's query");
                      return std::nullopt;
                  },
                  empty),
            route("GET", with("/api/mobile/pos/orders/"), none, data),
            route("GET", with("/api/mobile/pos/orders/", "/remission"), none, documentAnswer),
            route("GET", with("/api/mobile/pos/orders/", "/credit-payments"), none, empty),
            route("GET", "/api/support/(help-center|contact|overview|tickets)", none, data),
            route("GET", with("/api/support/tickets/"), none, data),
            route("GET", "/api/tenant/quote-settings", none,
                  [](const Request&) { return json(200, R"({"settings":{"default_validity_days":30}})"); }),
            route("GET", "/api/crm/chat/users", none,
                  [](const Request&) {
                      return json(200, R"({"users":[{"id":"user-1","name":"Ana"},{"id":"user-2","name":"Beto"}],"canAssignOthers":false})");
                  }),
            route("GET", "/api/(crm/customers|mobile/pos/customers)", none, empty),
            route("GET", with("/api/crm/customers/"), none, data),
            route("GET", with("/api/crm/customers/", "/statement"), none, statementAnswer),
            route("GET", with("/api/crm/customers/", "/credit-payments"), branchQuery, data),
            route("GET", "/api/mobile/home", none, data),
            route("GET", "/api/mobile/pos/(tenant/branding|transfer/settings|card/availability)", none, data),
            route("GET", "/api/sales/quotes", none, empty),
            route("GET", with("/api/sales/quotes/"), none, data),
            route("GET", with("/api/mobile/pos/quotes/", "/pdf"), none, documentAnswer),
            // Reads that post a body naming the register.
            route("POST", "/api/mobile/pos/kiosk-devices/(pairing|revoke|status)", namesRegister, data),
            route("POST", "/api/mobile/pos/kiosk/(list|read|claim)", namesRegister, nothing),
            route("POST", "/api/mobile/pos/kiosk/reviews", namesRegister,
                  [](const Request&) { return json(200, R"({"data":[],"limit":15})"); }),
            route("POST", "/api/mobile/pos/serve/(accounts|prepare|amount-preview)", namesRegister, data),
            route("POST", "/api/mobile/pos/serve/checkout-lookup", anObject, data),
            route("POST", "/api/mobile/tax/quote",
                  [](const Request& r) { return r.body.isEmpty() ? std::optional<QString>() : anObject(r); }, data),
            route("POST", "/api/mobile/pos/stock/availability", stockRequest, stockAnswer),
            route("POST", "/api/mobile/realtime/pusher/auth", textMembers({"socket_id", "channel_name"}),
                  [](const Request&) { return json(200, R"({"auth":"key:signature"})"); }),
            // Writes.
            route("POST", "/api/mobile/pos/discount-approvals",
                  [](const Request& r) -> std::optional<QString> {
                      const auto body = jsonObject(r);
                      // The two members must be there and no others; what they hold is left open.
                      if (!body || keysOf(*body) != std::set<std::string>{"lines", "reason"})
                          return QStringLiteral("not a discount request");
                      return std::nullopt;
                  },
                  [](const Request&) { return json(200, R"({"approval":null})"); }),
            route("POST", with("/api/mobile/pos/discount-approvals/", "/decision"), textMembers({"decision", "comment"}), data),
            route("POST", with("/api/mobile/pos/discount-approvals/", "/cancel"), noBody, data),
            route("POST", with("/api/mobile/pos/delivery/orders/", "/action"), deliveryAction, data),
            route("POST", "/api/mobile/pos/sessions/open", anObject, data),
            route("POST", with("/api/mobile/pos/sessions/", "/(close|denominations|movements|reopen|invalidate)"), anObject, data),
            route("PUT", with("/api/mobile/pos/sessions/", "/close"), anObject, data),
            route("POST", "/api/mobile/pos/orders",
                  [](const Request& r) -> std::optional<QString> {
                      const auto body = jsonObject(r);
                      // The key travels in the order's body; as a header on a write handle()
                      // refuses it. Other members are not checked here.
                      if (!body || !body->contains("idempotencyKey"))
                          return QStringLiteral("the order carries no idempotency key");
                      return std::nullopt;
                  },
                  data),
            route("POST", "/api/mobile/(clip|mercado-pago-point)/payment", anObject, data),
            route("POST", "/api/mobile/pos/terminal-recovery", anObject, data),
            route("POST", "/api/mobile/zelto/migration-eligibility",
                  textMembers({"tenantDocumentId", "branchDocumentId", "registerDocumentId"}), eligibilityAnswer),
            route("POST", "/api/mobile/zelto/migrations", migrationEnvelope, data),
            route("POST", with("/api/mobile/zelto/imported-records/", "/claim"),
                  both(textMembers({"branchDocumentId", "registerDocumentId"}),
                       [](const Request& r) -> std::optional<QString> {
                           // The branch of a claim stands in the body, so a branch query as the
                           // credit routes ask for is turned away.
                           if (!r.query.isEmpty())
                               return QStringLiteral("a claim with a query");
                           return std::nullopt;
                       }),
                  data),
            route("POST", "/api/mobile/pos/upload", multipartUpload, [](const Request&) { return json(201, R"([{"id":42}])"); }),
            route("POST", with("/api/pos/orders/", "/send"), anObject, sendAnswer),
            route("POST", with("/api/mobile/pos/orders/", "/credit-payments"), both(anObject, branchQuery), data),
            route("PUT", with("/api/mobile/pos/orders/"),
                  [](const Request& r) -> std::optional<QString> {
                      // Compared byte for byte: the same object with a space in it, or with a
                      // further member, is refused.
                      if (r.body != R"({"order_status":"canceled"})" || !r.query.isEmpty())
                          return QStringLiteral("not the cancellation");
                      return std::nullopt;
                  },
                  data),
            route("POST", with("/api/crm/customers/", "/credit-payments"), both(anObject, branchQuery), data),
            route("POST", "/api/mobile/pos/quotes", both(anObject, branchQuery), data),
            route("PUT", with("/api/sales/quotes/"), branchQuery, data),
            route("DELETE", with("/api/mobile/pos/quotes/"), both(noBody, branchQuery), data),
            route("POST", with("/api/mobile/pos/quotes/", "/convert"), branchQuery, data),
            route("POST", with("/api/sales/quotes/", "/(reject|send)"), branchQuery, data),
            route("GET", "/api/accounting/invoicing(/[A-Za-z0-9_/.+=-]+)?", none, data),
            route("POST", "/api/accounting/invoicing(/[A-Za-z0-9_/.+=-]+)?", anObject, data),
            route("PUT", "/api/accounting/invoicing(/[A-Za-z0-9_/.+=-]+)?", anObject, data),
            route("DELETE", "/api/accounting/invoicing/[A-Za-z0-9_.+=-]+", anObject, data),
            route("GET", "/api/mobile/tax/categories", none, data),
            route("POST", "/api/support/(tickets|upload)", none, data),
            route("POST", with("/api/support/tickets/", "/message"), none, data),
            route("PATCH", with("/api/support/tickets/"), none, data),
            route("DELETE", with("/api/support/upload/"), noBody, data),
        };
    }();

    // The frame every request of the account carries.
    const QByteArray requestID = request.header("X-Request-Id").value_or("");
    // A missing header reads as empty or as nothing and fails its comparison. The request id must
    // be an upper-case UUID of 36 characters; the length matters because QUuid also reads the form
    // in braces, which has 38.
    if (request.header("Accept") != QByteArray("application/json") || request.header("X-Device-Id").value_or("").isEmpty()
        || request.header("X-Device-Name") != QByteArray("Quembino Zelto macOS")
        || request.header("X-Device-Platform") != QByteArray("macos")
        || !request.header("X-Device-User-Agent").value_or("").startsWith("Quembino Zelto/")
        || requestID != requestID.toUpper() || QUuid::fromString(QString::fromLatin1(requestID)).isNull()
        || requestID.size() != 36)
        return refuse(request, QStringLiteral("the common headers are incomplete"));
    // Answers 401 without an entry in refusals, so a test can let a sign-in lapse without it being
    // counted as a badly formed request.
    if (!m_account.authorised(request))
        return Reply::empty(401);
    // The checks after this may count on a branch header that is not empty, as branchQuery() does
    // when it compares the query with it.
    if (request.header("X-Tenant-Id").value_or("").isEmpty() || request.header("X-Branch-DocumentId").value_or("").isEmpty())
        return refuse(request, QStringLiteral("no company or branch"));
    const bool get = request.method == "GET";
    // The sale's tax quote is the one request that declares JSON for an
    // empty body: the quote request itself may be empty.
    const bool emptyQuote = request.path == QLatin1String("/api/mobile/tax/quote") && request.body.isEmpty();
    // Header and body must come together: the comparison binds before the "&&" and is true when
    // exactly one of them is there. A read with neither passes, and an empty tax quote passes with
    // or without the header.
    if (request.header("Content-Type").has_value() != !request.body.isEmpty() && !emptyQuote)
        return refuse(request, QStringLiteral("\"Content-Type\" without a body, or a body without it"));
    if (get && !request.body.isEmpty())
        return refuse(request, QStringLiteral("a read with a body"));
    if (!get && request.header("Idempotency-Key"))
        return refuse(request, QStringLiteral("\"Idempotency-Key\" on a write"));
    const bool invoicing = request.path.startsWith(QLatin1String("/api/accounting/"));
    // The header may appear only under "/api/accounting/", and there it must repeat the branch
    // header. Together with the next check, an invoicing read may leave it out and an invoicing
    // write may not.
    if (request.header("X-POS-Branch") && (!invoicing || request.header("X-POS-Branch") != request.header("X-Branch-DocumentId")))
        return refuse(request, QStringLiteral("\"X-POS-Branch\" outside invoicing"));
    if (invoicing && !get && !request.header("X-POS-Branch"))
        return refuse(request, QStringLiteral("an invoicing write without \"X-POS-Branch\""));

    // An exact answer wins over a prefix, and among prefixes the first registered wins. The
    // handler is called in place in its container, so it must not replace or clear its own entry
    // while it runs.
    const Handler* configured = nullptr;
    if (const auto exact = m_answers.find({request.method, request.path}); exact != m_answers.end())
        configured = &exact->second;
    for (const auto& [key, handler] : m_answersUnder) {
        if (!configured && key.first == request.method && request.path.startsWith(key.second))
            configured = &handler;
    }
    for (const Route& route : routes) {
        if (route.method != request.method || !route.path.match(request.path).hasMatch())
            continue;
        // Comes before the configured answer, so a test's answer does not excuse a wrong form. A
        // refusal is final; later routes are not tried.
        if (auto reason = route.check(request))
            return refuse(request, *reason);
        if (configured)
            return (*configured)(request);
        // Noted only when the table's own answer is used: a configured answer has returned by now,
        // and answers that say something of their own are not counted.
        if (generic(route.answer))
            generics.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path);
        return route.answer(request);
    }
    // Paths the table does not list have no form to check beyond the common headers, so their
    // handlers do it themselves. The routes of FakeServiceOperationSettings, such as
    // "/api/tenant/clip-settings", are answered here and keep refusals of their own.
    if (configured)
        return (*configured)(request);
    // Neither a route nor a configured answer fits. This leaves no entry in refusals, so a test
    // sees an unknown path only by the 404.
    return Reply::empty(404);
}

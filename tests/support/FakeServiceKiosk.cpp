/*
 * Answers the kiosk routes from memory, over the public orders and devices that a test fills. The
 * constructor binds each path to a handler, and the handlers read those vectors at request time,
 * so a test may change them between requests. Claim, pairing and revocation share one pattern:
 * take the pending fault, let it refuse, change the state, then pass the reply through the fault
 * again. Sales reach the same orders through linkSalesOf, which takes a sold order out of the
 * list.
 */
#include "support/FakeServiceKiosk.h"

#include "support/FakeServiceOperations.h"
#include "support/FakeServiceSales.h"

namespace {

using Reply = FakeService::Reply;

JsonValue parsed(const char* text)
{
    return parseJson(std::string_view(text));
}

}  // namespace

// The hook keeps this object's address, so the kiosk must outlive the sales' use of it. It returns
// nullopt on both paths and so gives no reply of its own; its work is the change to the order.
void FakeServiceKiosk::linkSalesOf(FakeServiceSales& sales)
{
    sales.settleOrder = [this](const JsonValue& body, const QString& documentID, const QString&) -> std::optional<Reply> {
        const JsonValue* handoff = body.find("kioskHandoff");
        if (!handoff || !handoff->isObject())
            return std::nullopt;
        // An id that matches no order is ignored, and the sale goes on without a link.
        if (JsonValue* order = find(handoff->find("documentId")->toQString())) {
            order->set("status", "completed");
            order->set("orderDocumentId", documentID);
        }
        return std::nullopt;
    };
}

FakeServiceKiosk::FakeServiceKiosk(FakeServiceOperations& operations) : m_operations(operations)
{
    // The routes hold this address as well, so the object must stay where it was built while
    // requests can come in.
    const auto on = [this](const char* path, Reply (FakeServiceKiosk::*handle)(const JsonValue&)) {
        m_operations.answer("POST", QString::fromLatin1(path),
                            [this, handle](const FakeService::Request& request) { return (this->*handle)(request.json()); });
    };
    on("/api/mobile/pos/kiosk/list", &FakeServiceKiosk::list);
    on("/api/mobile/pos/kiosk/read", &FakeServiceKiosk::read);
    on("/api/mobile/pos/kiosk/claim", &FakeServiceKiosk::claim);
    on("/api/mobile/pos/kiosk-devices/pairing", &FakeServiceKiosk::pair);
    on("/api/mobile/pos/kiosk-devices/revoke", &FakeServiceKiosk::revoke);
    // status() takes no body, so it doesn't fit the member pointer that the helper above expects
    // and is bound by hand.
    m_operations.answer("POST", QStringLiteral("/api/mobile/pos/kiosk-devices/status"),
                        [this](const FakeService::Request&) { return status(); });
    // The limit is only reported: the rows go out whole, however many the test has put there.
    m_operations.answer("POST", QStringLiteral("/api/mobile/pos/kiosk/reviews"), [this](const FakeService::Request&) {
        return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(reviews)}, {"limit", 15}}));
    });
}

// The ids inside the template are the same for each order, so tell orders apart by documentId or
// folio, not by localOrderId.
JsonValue FakeServiceKiosk::order(int number)
{
    JsonValue json = parsed(
        R"({"localOrderId":"0f8e2a54-3c1b-4d6e-9a77-1b2c3d4e5f60","status":"pending","branchDocumentId":"branch-1",)"
        R"("sourceRegisterDocumentId":"kiosk-dev","fulfillment":"takeaway","note":"",)"
        R"("lines":[{"productDocumentId":"p-1","quantity":2},{"productDocumentId":"p-2","quantity":1}],)"
        R"("quote":{"totalCents":7000,"quoteHash":"h"},"createdAt":"2026-03-14T18:00:00.000Z","claim":null,"orderDocumentId":null})");
    // Number 7 gives "kiosk-7" and the folio "K-000007".
    json.set("documentId", QStringLiteral("kiosk-%1").arg(number).toStdString());
    json.set("folio", QStringLiteral("K-%1").arg(number, 6, 10, QLatin1Char('0')).toStdString());
    return json;
}

// Each device shares one installationId and starts as active, so adding it to devices uses up a
// slot in status() at once.
JsonValue FakeServiceKiosk::device(const QString& id, const QString& actor)
{
    JsonValue json = parsed(
        R"({"installationId":"0f8e2a54-3c1b-4d6e-9a77-1b2c3d4e5f60","branchDocumentId":"branch-1","registerDocumentId":"reg-1",)"
        R"("createdAt":"2026-03-14T18:00:00Z","lastSeenAt":"2026-03-14T18:05:00Z","revokedAt":null,"status":"active"})");
    json.set("documentId", id.toStdString());
    json.set("name", QString(QStringLiteral("Zuzud ") + id).toStdString());
    json.set("authorizedByActorId", actor.toStdString());
    return json;
}

// The pointer leads into the orders vector, so adding or removing orders can leave it dangling.
// With duplicate ids the first order wins.
JsonValue* FakeServiceKiosk::find(const QString& documentID)
{
    for (auto& order : orders)
        if (order.find("documentId")->toQString() == documentID)
            return &order;
    return nullptr;
}

Reply FakeServiceKiosk::list(const JsonValue& body)
{
    const int64_t page = body.find("page")->exactInteger().value_or(1);
    JsonValue::Array data;
    int64_t total = 0;
    for (const auto& order : orders) {
        // Completed orders are skipped before the count, so they take no place on a page and are
        // left out of the total.
        if (order.find("status")->toQString() == QLatin1String("completed"))
            continue;
        // Here total is still the zero-based position of this order among the open ones. Page 2
        // takes positions 30 to 59, so 35 open orders put five on it.
        if (total >= (page - 1) * 30 && total < page * 30)
            data.push_back(order);
        // Counting goes on past the page, since the reply must give the total over all pages.
        ++total;
    }
    return Reply::json(200, JsonValue(JsonValue::Object{
        {"data", JsonValue(data)},
        {"pagination", JsonValue(JsonValue::Object{{"page", page}, {"pageSize", 30}, {"total", total}})}}));
}

// A folio in the body takes precedence, and documentId is then not looked at. Completed orders can
// still be read here, and no match is a 200 without an order, not a 404.
Reply FakeServiceKiosk::read(const JsonValue& body)
{
    const JsonValue* folio = body.find("folio");
    for (const auto& order : orders) {
        const bool matches = folio ? order.find("folio")->toQString() == folio->toQString()
                                   : order.find("documentId")->toQString() == body.find("documentId")->toQString();
        if (matches)
            return Reply::json(200, JsonValue(JsonValue::Object{{"data", order}}));
    }
    return Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue()}}));
}

Reply FakeServiceKiosk::claim(const JsonValue& body)
{
    // Taking the fault also clears it, so a retry of the same claim meets none.
    const Fault fault = std::exchange(m_fault, Fault::none);
    // A refusal here leaves the order and the claim count untouched.
    if (auto refused = FakeServiceWriteFaults::before(fault))
        return std::move(*refused);
    JsonValue* order = find(body.find("documentId")->toQString());
    if (!order)
        return Reply::empty(404);
    const QString claimID = body.find("claimId")->toQString();
    const JsonValue* claim = order->find("claim");
    if (claim && !claim->isNull()) {
        // Ids are compared as UUIDs, so a difference in letter case alone is still the same claim.
        if (QUuid::fromString(claim->find("claimId")->toQString()) != QUuid::fromString(claimID))
            return Reply::empty(409);
    } else {
        order->set("status", "claimed");
        order->set("claim", JsonValue(JsonValue::Object{{"claimId", claimID},
                                                         {"actorId", actor},
                                                         {"registerDocumentId", body.find("registerDocumentId")->toQString()}}));
        // Recorded only where the claim is applied, so a repeat with the same id adds nothing.
        m_claims.emplace_back(body.find("documentId")->toQString(), QUuid::fromString(claimID));
    }
    // The fault sees the reply only after the claim stands, so a client that loses the answer
    // finds the order claimed.
    return FakeServiceWriteFaults::after(fault, Reply::json(200, JsonValue(JsonValue::Object{{"data", *order}})));
}

Reply FakeServiceKiosk::status()
{
    int64_t used = 0;
    for (const auto& device : devices)
        if (device.find("status")->toQString() == QLatin1String("active"))
            ++used;
    const int64_t limit = additionalSlots + 3;
    // With no additional slots the limit is 3; four active devices then give 0 available, not -1.
    const JsonValue capacity(JsonValue::Object{{"baseSlots", 3},
                                               {"additionalSlots", additionalSlots},
                                               {"limit", limit},
                                               {"used", used},
                                               {"available", std::max<int64_t>(limit - used, 0)}});
    return Reply::json(200, JsonValue(JsonValue::Object{
        {"data", JsonValue(JsonValue::Object{{"capacity", capacity}, {"devices", JsonValue(JsonValue::Array(devices))}})}}));
}

Reply FakeServiceKiosk::pair(const JsonValue& body)
{
    // Counted before the fault is looked at, so refused requests are included, unlike in
    // pairings().
    ++m_pairingRequests;
    const Fault fault = std::exchange(m_fault, Fault::none);
    if (auto refused = FakeServiceWriteFaults::before(fault))
        return std::move(*refused);
    // emplace keeps the first entry: the same command id with another code leaves the old code in
    // place.
    m_pairings.emplace(QUuid::fromString(body.find("commandId")->toQString()), body.find("code")->toQString());
    return FakeServiceWriteFaults::after(
        fault, Reply::json(200, parsed(R"({"data":{"pairingId":"pair-1","expiresAt":"2026-03-14T18:10:00.000Z"}})")));
}

Reply FakeServiceKiosk::revoke(const JsonValue& body)
{
    const Fault fault = std::exchange(m_fault, Fault::none);
    if (auto refused = FakeServiceWriteFaults::before(fault))
        return std::move(*refused);
    const QString id = body.find("deviceDocumentId")->toQString();
    for (auto& device : devices) {
        if (device.find("documentId")->toQString() != id)
            continue;
        // Read before the change below, so the reply can tell a first revocation from a repeat,
        // which keeps its revokedAt and isn't counted.
        const bool again = device.find("status")->toQString() == QLatin1String("revoked");
        if (!again) {
            ++m_revocations;
            device.set("status", "revoked");
            device.set("revokedAt", "2026-03-14T18:30:00Z");
        }
        return FakeServiceWriteFaults::after(
            fault, Reply::json(200, JsonValue(JsonValue::Object{{"data", device}, {"deduplicated", again}})));
    }
    return Reply::empty(404);
}

/*
 * Runs the discount approval client against a fake service and compares its results, or the
 * Spanish error texts it fails with, to fixed expectations. A test signs in as user 42, places a
 * canned answer on the approvals path and then calls the client, so the answer has to be set
 * before the call. Request counts show whether a refusal came before or after anything was sent.
 * The sale calls work on cart lines, while the ticket calls work on a quote whose approval the
 * client remembers between request, refresh and grant.
 */
#include "GatewayTestFixture.h"

#include <functional>

#include "connected/gateway/ZeltoConnectedDiscountApprovals.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/ZeltoConnectedServeDiscountError.h"

using namespace ConnectedTest;

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;
using Status = Approval::Status;
using Client = ZeltoConnectedServeDiscountClient;
using List = ZeltoConnectedServeDiscountList;

// The list is read with GET and a request is made with POST on this same path; decisions and
// cancellations append the approval's id to it.
const QString kPath = QStringLiteral("/api/mobile/pos/discount-approvals");
// Expected when an answer can be decoded but contradicts what was asked, such as another branch or
// another gross. A sale without a discount gets the same text before anything is sent.
const QString kUnverified = QStringLiteral("No se pudo verificar la autorización con Quembino.");
// Expected when the answer cannot be decoded at all, for example without its meta or with a number
// as documentId.
const QString kInvalidResponse = QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar.");
const QString kNeedsApproval = QStringLiteral("Este descuento requiere autorización. Consulta Funciones de venta.");

// Pending until one hour after the fake clock's start, asked by user 42.
Approval approval(const QString& id = "apr-1", Status status = Status::pending, int64_t gross = 5000, int64_t discount = 500)
{
    // The rate is integer basis points: 500 × 10000 / 5000 = 1000, which is 10%. A test that
    // changes grossCents afterwards leaves this rate as it was.
    return {id, status, "Cliente frecuente", std::nullopt, gross, discount, discount * 10000 / gross, QString(64, u'c'),
            "2026-03-14T19:00:00Z", std::nullopt, {42, "Ana"}, {"branch-1"}};
}

// Two units at 2500 make the gross of 5000 that approval() and quote() use by default, so the
// three agree unless a test changes one.
std::vector<ZeltoConnectedSaleItem> linesServeDiscountClient(int64_t discount = 500)
{
    return {{7, "CAF", "Café", 2500, 2, "standard", discount, std::nullopt}};
}

// Builds a list answer for branch-1. Scope, policy and the right to approve are parameters because
// the client checks them against the call it made.
JsonValue inbox(const char* scope, std::vector<Approval> data, const char* policy = nullptr, bool canApprove = true)
{
    JsonValue list = JsonValue::emptyArray();
    for (const auto& item : data)
        list.push(toJson(item));
    JsonValue meta(JsonValue::Object{{"scope", scope}, {"branchDocumentId", "branch-1"}, {"canApprove", canApprove}});
    // Policy and role go in together. Without a policy neither key exists, and the charge-time
    // check then fails as unverified instead of letting the discount pass.
    if (policy) {
        meta.append("policy", parseJson(policy));
        meta.append("userRole", "cajero");
    }
    return JsonValue(JsonValue::Object{{"data", std::move(list)}, {"meta", std::move(meta)}});
}

// Adds the fake clock and the client under test to the gateway fixture. The client stays null
// until openAs42 runs, so a test calls that first.
class ServeDiscountClientTest : public GatewayTest {
protected:
    // Signed in on reg-1 as user 42, the decimal id approvals name.
    void openAs42()
    {
        openAs("42");
        // Empties the request log after signing in, so the counts checked later start at zero.
        service.clearLog();
        client = discountClient({destination("reg-1", "42"), "device-1"}, clock);
    }
    void mine(std::vector<Approval> data, const char* policy = nullptr)
    {
        // Both validateForSale and refresh read this list, so one canned answer serves the
        // charge-time and the ticket tests.
        operations.answer("GET", kPath, FakeService::Reply::json(200, inbox("mine", std::move(data), policy)));
    }
    void created(const std::optional<Approval>& made)
    {
        // The approval key is present even when nothing was made; its empty value is how the
        // service says that no approval is needed.
        operations.answer("POST", kPath,
                          FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"approval", made ? toJson(*made) : JsonValue()}})));
    }
    ZeltoConnectedServeDiscountQuote quote(int64_t gross = 5000, int64_t discount = 500) const
    {
        // Only the totals follow the gross argument; the lines stay worth 5000. The 64 letters b
        // are the revision that the handoff in the grant test has to repeat.
        return {"account-1", QString(64, u'b'), "reg-1", gross, discount, discount * 10000 / gross, linesServeDiscountClient(discount)};
    }

    FakeClock clock;
    std::unique_ptr<Client> client;
};

// The returned approval must carry the sale's gross and the signed-in user's id, or it is refused.
// Its status is not judged here, so a rejected one comes back as a normal result.
TEST_F(ServeDiscountClientTest, RequestForASale)
{
    struct Case {
        const char* name;
        std::optional<Approval> made;
        QString expected;
    };
    Approval otherGross = approval();
    // One cent more than the 5000 of the lines is enough for the answer to be refused.
    otherGross.grossCents = 5001;
    Approval otherRequester = approval();
    otherRequester.requester.id = 43;
    Approval rejected = approval("apr-1", Status::rejected);
    const Case cases[] = {
        {"an approval", approval(), "apr-1 pending"},
        {"a rejected one is returned as it is", rejected, "apr-1 rejected"},
        {"no approval needed", std::nullopt, "none"},
        {"another gross", otherGross, kUnverified},
        {"another requester", otherRequester, kUnverified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest calls SetUp once per test, so the loop calls it again and signs in anew to keep
        // one case's answers and log out of the next.
        SetUp();
        openAs42();
        created(c.made);
        EXPECT_EQ(rendered(client->requestForSale(linesServeDiscountClient(), " Cliente frecuente "),
                           [](const std::optional<Approval>& got) {
                               return got ? got->documentId + u' ' + Approval::rawValue(got->status) : QStringLiteral("none");
                           }),
                  c.expected);
        ASSERT_EQ(service.count(kPath), 1);
        // The reason was passed with a blank on both sides and must arrive trimmed.
        EXPECT_EQ(parseJson(service.requests(kPath).at(0).body).find("reason")->toQString(), "Cliente frecuente");
    }
    // Refused before anything leaves.
    EXPECT_EQ(outcome(client->requestForSale(linesServeDiscountClient(0), "Cliente frecuente")), kUnverified);
    // Two characters are one short of the minimum of three.
    EXPECT_EQ(outcome(client->requestForSale(linesServeDiscountClient(), "ok")),
              "Escribe un motivo de 3 a 500 caracteres para solicitar la autorización.");
    // The one request is that of the loop's last case; the two refusals above added none.
    EXPECT_EQ(service.count(kPath), 1);
    // An answer the client cannot read is the service's invalid answer.
    operations.answer("POST", kPath, FakeService::Reply::json(200, parseJson(R"({"approval":{"documentId":7}})")));
    EXPECT_EQ(outcome(client->requestForSale(linesServeDiscountClient(), "Cliente frecuente")), kInvalidResponse);
}

// Shows the order of the charge-time checks: no discount, policy disabled, organisation maximum,
// role limit, and last the approval. The result is the id to charge with, or nothing when none is
// needed.
TEST_F(ServeDiscountClientTest, ChargeTimeTest)
{
    Approval approved = approval("apr-1", Status::approved);
    Approval consumed = approved;
    // Used as the listed copy while the till still holds the unconsumed one, so the case fails
    // unless the fresh list decides.
    consumed.consumedAt = "2026-03-14T18:10:00Z";
    Approval expired = approved;
    // This is the very instant the fake clock starts at: an approval is already expired at its
    // expiry time, not just after it.
    expired.expiresAt = "2026-03-14T18:00:00Z";
    // The default discount of 1000 basis points equals the maximum and is one above the cashier's
    // 999, so it is allowed, but needs an approval.
    const char* strict = R"({"enabled":true,"maxDiscountBasisPoints":1000,"roleAutoApprovalBasisPoints":{"cajero":999}})";
    // The given approval is what the till holds; the listed ones are what the service answers.
    // Keeping them apart lets a case make them disagree.
    struct Case {
        const char* name;
        std::vector<ZeltoConnectedSaleItem> items;
        std::optional<Approval> given;
        std::vector<Approval> listed;
        const char* policy;
        QString expected;
        int reads;
    };
    // A discount of 501 on 5000 is 1002 basis points, above 1000, and fails although an approval
    // is given: an approval does not lift the maximum. One cent on 1 000 000 rounds down to 0
    // basis points, which a role without an entry may still grant.
    const Case cases[] = {
        {"no discount reads nothing", linesServeDiscountClient(0), std::nullopt, {}, strict, "none", 0},
        {"disabled policy lets anything through", linesServeDiscountClient(2000), std::nullopt, {},
         R"({"enabled":false,"maxDiscountBasisPoints":1,"roleAutoApprovalBasisPoints":{}})", "none", 1},
        {"above the organisation's maximum", linesServeDiscountClient(501), approved, {approved}, strict,
         "El descuento supera el máximo permitido por la organización (10%).", 1},
        {"within the role's own limit", linesServeDiscountClient(), std::nullopt, {},
         R"({"enabled":true,"maxDiscountBasisPoints":1000,"roleAutoApprovalBasisPoints":{"cajero":1000}})", "none", 1},
        {"a role without entry and a discount of 0 basis points", {{7, "X", "X", 1'000'000, 1, "standard", 1, std::nullopt}},
         std::nullopt, {}, R"({"enabled":true,"maxDiscountBasisPoints":1000,"roleAutoApprovalBasisPoints":{}})", "none", 1},
        {"an approved approval", linesServeDiscountClient(), approved, {approved}, strict, "apr-1", 1},
        {"no approval given", linesServeDiscountClient(), std::nullopt, {approved}, strict, kNeedsApproval, 1},
        {"still pending", linesServeDiscountClient(), approval(), {approval()}, strict, kNeedsApproval, 1},
        {"consumed", linesServeDiscountClient(), approved, {consumed}, strict, kNeedsApproval, 1},
        {"expired", linesServeDiscountClient(), expired, {expired}, strict, kNeedsApproval, 1},
        {"not listed", linesServeDiscountClient(), approved, {}, strict, kNeedsApproval, 1},
        {"no policy", linesServeDiscountClient(), approved, {approved}, nullptr, kUnverified, 1},
        // 10^15 × 10 000 does not fit 64 bits: the rate is 1 110 basis
        // points, one above the role's limit.
        {"the largest exact gross", {{7, "X", "X", 9'007'199'254'740'991, 1, "standard", 1'000'000'000'000'000, std::nullopt}},
         std::nullopt, {}, R"({"enabled":true,"maxDiscountBasisPoints":10000,"roleAutoApprovalBasisPoints":{"cajero":1109}})",
         kNeedsApproval, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        openAs42();
        // The answer is in place even for the case that expects no read, so a count of 0 means the
        // client did not ask.
        mine(c.listed, c.policy);
        EXPECT_EQ(rendered(client->validateForSale(c.items, c.given),
                           [](const std::optional<QString>& id) { return id.value_or(QStringLiteral("none")); }),
                  c.expected);
        EXPECT_EQ(service.count(kPath), c.reads);
    }
}

// A list has to match the question in scope and branch, hold no id twice, and under "mine" name
// user 42 as requester. One wrong row fails the whole list instead of being left out.
TEST_F(ServeDiscountClientTest, InboxChecks)
{
    Approval foreign = approval("apr-2");
    // User 7 is not the one signed in, so this approval belongs under pending and is wrong under
    // mine.
    foreign.requester.id = 7;
    Approval otherBranch = approval("apr-3");
    otherBranch.branch.documentId = "branch-2";
    struct Case {
        const char* name;
        List list;
        JsonValue reply;
        QString expected;
    };
    JsonValue wrongBranch = inbox("mine", {});
    // find gives a const pointer; the cast may drop the const because wrongBranch itself is not a
    // const object.
    const_cast<JsonValue*>(wrongBranch.find("meta"))->set("branchDocumentId", "branch-2");
    // The right to approve matters once there are rows: an empty pending list without it is
    // accepted, the same list with one row is not.
    const Case cases[] = {
        {"my requests", List::mine, inbox("mine", {approval()}), "1"},
        {"pending ones of others", List::pending, inbox("pending", {foreign}), "1"},
        {"another scope", List::mine, inbox("pending", {}), kUnverified},
        {"another branch", List::mine, wrongBranch, kUnverified},
        {"the same id twice", List::mine, inbox("mine", {approval(), approval()}), kUnverified},
        {"someone else's in mine", List::mine, inbox("mine", {foreign}), kUnverified},
        {"an approval of another branch", List::pending, inbox("pending", {otherBranch}), kUnverified},
        {"pending without the right to approve", List::pending, inbox("pending", {foreign}, nullptr, false), kUnverified},
        {"empty pending without the right", List::pending, inbox("pending", {}, nullptr, false), "0"},
        {"a list without its meta", List::mine, parseJson(R"({"data":[]})"), kInvalidResponse},
        {"a meta of the wrong type", List::mine, parseJson(R"({"data":[],"meta":[]})"), kInvalidResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        openAs42();
        operations.answer("GET", kPath, FakeService::Reply::json(200, c.reply));
        EXPECT_EQ(rendered(client->inbox(c.list), [](const Client::Inbox& got) { return QString::number(got.data.size()); }),
                  c.expected);
        ASSERT_EQ(service.count(kPath), 1);
        // The scope is expected as the first query parameter, so putting another one before it
        // would break this check.
        EXPECT_EQ(service.requests(kPath).at(0).query.first().second, rawValue(c.list));
    }
}

// Follows one client through a ticket's life, so the steps depend on their order: a refused
// request leaves no ticket, a pending one is tracked, a refresh brings the approval, and the grant
// comes from that.
TEST_F(ServeDiscountClientTest, TicketsGrantsAndRefresh)
{
    openAs42();
    ZeltoConnectedServeDiscountQuote other = quote();
    // The client was opened for reg-1, so a quote of reg-2 is refused before a request is sent.
    other.registerID = "reg-2";
    EXPECT_EQ(outcome(client->request(other, "Cliente frecuente")), "Quembino no confirmó la empresa y la sucursal seleccionadas.");
    EXPECT_EQ(service.count(kPath), 0);

    // For a sale this answer means that no approval is needed; for a quote it is an error, and the
    // user has to update the pre-check.
    created(std::nullopt);
    EXPECT_EQ(outcome(client->request(quote(), "Cliente frecuente")), "La política o el descuento cambió. Actualiza la precuenta.");
    // Unlike requestForSale, which returns a rejected approval, request fails on it and keeps no
    // ticket.
    created(approval("apr-1", Status::rejected));
    EXPECT_EQ(outcome(client->request(quote(), "Cliente frecuente")),
              "La autorización ya no está disponible. Consulta la solicitud o actualiza la precuenta.");
    EXPECT_FALSE(client->tracked(quote()));

    created(approval());
    EXPECT_EQ(await(client->request(quote(), "Cliente frecuente")), approval());
    EXPECT_EQ(client->tracked(quote()), approval());
    EXPECT_FALSE(client->grant(quote(), approval())) << "pending grants nothing";

    Approval approved = approval("apr-1", Status::approved);
    approved.decisionComment = "Va";
    mine({approved});
    // The pending copy goes in and the approved one comes out, matched in the list by the id they
    // share.
    EXPECT_EQ(await(client->refresh(approval(), quote())), approved);
    const auto grant = client->grant(quote(), approved);
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->destination().userId, "42");

    // The grant follows the pre-check it was given for, and nothing else.
    const QByteArray precheck =
        R"({"discountApprovalLines":[{"id":7,"sku":"CAF","name":"Café","price":2500,"qty":2,"taxCategory":"standard","discountCents":500}],)"
        R"("discountEvaluation":{"outcome":"approval_required","grossCents":5000,"discountCents":500,"discountBasisPoints":1000}})";
    // Register, account, revision and discount repeat quote() exactly. The checks below change one
    // argument at a time, so a false result points to that argument.
    ZeltoConnectedServeHandoff handoff;
    handoff.registerDocumentId = "reg-1";
    handoff.accountId = "account-1";
    handoff.revision = QString(64, u'b');
    handoff.tableDiscountCents = 500;
    const ZeltoConnectedOwner me = client->owner();
    ZeltoConnectedOwner otherDevice = me;
    otherDevice.deviceID = "device-2";
    ZeltoConnectedServeHandoff newerRevision = handoff;
    newerRevision.revision = QString(64, u'd');
    EXPECT_TRUE(grant->applies(precheck, handoff, me, clock.now()));
    EXPECT_FALSE(grant->applies(precheck, newerRevision, me, clock.now()));
    EXPECT_FALSE(grant->applies(precheck, handoff, otherDevice, clock.now()));
    EXPECT_FALSE(grant->applies(precheck, handoff, std::nullopt, clock.now()));
    // 3600 seconds after the start is 19:00, the expiry itself, and the grant no longer applies at
    // that instant.
    EXPECT_FALSE(grant->applies(precheck, handoff, me, clock.now().addSecs(3600)));

    // No longer listed: the ticket goes.
    mine({});
    EXPECT_EQ(outcome(client->refresh(approved, quote())),
              "La autorización ya no está disponible. Consulta la solicitud o actualiza la precuenta.");
    EXPECT_FALSE(client->tracked(quote()));
    // The caller still holds an approved copy, but without a ticket it gives no grant.
    EXPECT_FALSE(client->grant(quote(), approved));
}

// Tickets are counted per quote, not per approval: the 25 requests differ in gross while the
// approval id stays apr-1.
TEST_F(ServeDiscountClientTest, AtMostTwentyFourTickets)
{
    openAs42();
    created(approval());
    // Grosses 5000 to 5024 make 25 quotes; after the last one, 5001 to 5024 remain, which is 24.
    for (int64_t gross = 5000; gross < 5025; ++gross) {
        // The answer is replaced on each turn so that its gross equals that of the quote being
        // requested.
        operations.answer("POST", kPath,
                          FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"approval", toJson(approval("apr-1", Status::pending, gross))}})));
        await(client->request(quote(gross), "Cliente frecuente"));
    }
    EXPECT_FALSE(client->tracked(quote(5000))) << "the 25th pushed out the oldest";
    EXPECT_TRUE(client->tracked(quote(5001)));
    EXPECT_TRUE(client->tracked(quote(5024)));
}

// Requests that the account may not make, or whose reason is too short, stop in the client; the
// rest are sent and the answered status is compared with the decision asked for.
TEST_F(ServeDiscountClientTest, DecisionsAndCancellations)
{
    openAs42();
    Approval others = approval("apr-2");
    others.requester.id = 7;
    // The user's own request is put in the pending list too, so the refusal below is about the
    // requester and not about a missing row.
    operations.answer("GET", kPath, FakeService::Reply::json(200, inbox("pending", {others, approval()})));
    const Client::Inbox pending = await(client->inbox(List::pending));
    const QString forbidden = "Esta cuenta no puede realizar esa acción sobre la autorización.";
    EXPECT_EQ(outcome(client->decide(approval(), pending, ZeltoConnectedServeDiscountDecision::approved, "Procede")), forbidden)
        << "nobody decides their own request";
    EXPECT_EQ(outcome(client->cancel(others)), forbidden) << "nor cancels another's";
    EXPECT_EQ(outcome(client->decide(others, pending, ZeltoConnectedServeDiscountDecision::rejected, "no")),
              "Escribe un motivo de 3 a 500 caracteres para registrar la decisión.");
    const QString decision = kPath + "/apr-2/decision";
    EXPECT_EQ(service.count(decision), 0);

    Approval rejected = others;
    rejected.status = Status::rejected;
    operations.answer("POST", decision, FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", toJson(rejected)}})));
    // The service answers "rejected" to an approval, so the result is unverified although the
    // request went out. The next call asks for a rejection and the same answer fits.
    EXPECT_EQ(outcome(client->decide(others, pending, ZeltoConnectedServeDiscountDecision::approved, "Procede")), kUnverified)
        << "answered with another status";
    EXPECT_EQ(outcome(client->decide(others, pending, ZeltoConnectedServeDiscountDecision::rejected, "No procede")), "");
    // The mismatched decision counts as sent too, hence two.
    EXPECT_EQ(service.count(decision), 2);

    Approval cancelled = approval("apr-1", Status::cancelled);
    operations.answer("POST", kPath + "/apr-1/cancel", FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", toJson(cancelled)}})));
    EXPECT_EQ(outcome(client->cancel(approval())), "");
    EXPECT_EQ(service.count(kPath + "/apr-1/cancel"), 1);
}

}  // namespace

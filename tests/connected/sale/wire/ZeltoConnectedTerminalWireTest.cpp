/*
 * Checks the messages exchanged about card terminals: which terminals an operator may use, how a
 * charge is requested and answered, how an unfinished charge is recovered and how its payment is
 * looked up. Replies are built as JSON text around one fixed operator, and each is read against
 * what the caller already knows, such as the tenant, the order or the amount. Requests are
 * compared byte for byte, and refusals by the kind of error they carry.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedTerminalError.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"

namespace {

using Error = ZeltoConnectedTerminalError;
using Provider = ZeltoConnectedTerminalProvider;
namespace Wire = ZeltoConnectedTerminalWire;

const ZeltoConnectedOwner kOwner{{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "dev-1"};

// Returns nothing when the call succeeds, so one comparison covers both results. An exception of
// another type is not caught and fails the test.
std::optional<Error::Case> failureTerminalWire(const auto& call)
{
    try {
        call();
        return std::nullopt;
    } catch (const Error& error) {
        return error.kind();
    }
}

// The texts are pasted in without escaping. The assignment must remain the last key, because a
// test below cuts it off the end by length.
std::string terminal(const char* key, const char* provider, const char* reference, const char* label = "Caja 1",
                     bool enabled = true, const char* assignment = "branch")
{
    return std::string(R"({"key":")") + key + R"(","provider":")" + provider + R"(","reference":")" + reference
        + R"(","label":")" + label + R"(","enabled":)" + (enabled ? "true" : "false")
        + R"(,"configured":true,"assignment":")" + assignment + R"("})";
}

QByteArray replyTerminalWire(const std::string& terminals, const char* scope = R"("tenantId":"tenant-1","branchDocumentId":"branch-1","userId":"user-1")",
                 const char* card = "clip")
{
    return QByteArray::fromStdString(std::string(R"({"cardProvider":")") + card + R"(","manualCardEnabled":true,"terminals":[)"
                                     + terminals + "]," + scope + "}");
}

TEST(ZeltoConnectedTerminalWire, AvailabilityIsCheckedWholeAgainstTheOperator)
{
    // A key is the provider, a colon and the reference, in capitals for clip, so abc123 needs
    // clip:ABC123. The point terminal keeps its reference in small letters, and capitals there are
    // refused.
    const std::string clip = terminal("clip:ABC123", "clip", "abc123");
    const std::string point = terminal("mercado_pago_point:xyz", "mercado_pago_point", "xyz", "Punto", true, "personal");
    const std::string off = terminal("clip:OFF", "clip", "off", "Apagada", false);
    const auto read = Wire::availability(replyTerminalWire(off + "," + clip + "," + point), kOwner);
    EXPECT_EQ(read.terminals.size(), 3u);
    EXPECT_EQ(read.availableTerminals().size(), 2u);
    // The personal terminal wins although the reply names clip as its card provider and lists the
    // clip terminal earlier.
    EXPECT_EQ(read.preferredTerminal()->key, "mercado_pago_point:xyz");
    EXPECT_EQ(Wire::availability(replyTerminalWire(off + "," + clip), kOwner).preferredTerminal()->key, "clip:ABC123");
    // The last 11 characters of point are the quoted word personal and the closing brace;
    // replacing them makes it a branch terminal. With both on the branch and the provider set to
    // manual, the first in the list is expected.
    EXPECT_EQ(Wire::availability(replyTerminalWire(point.substr(0, point.size() - 11) + R"("branch"})" + "," + clip, R"("tenantId":"tenant-1","branchDocumentId":"branch-1","userId":"user-1")", "manual"), kOwner)
                  .preferredTerminal()->key,
              "mercado_pago_point:xyz");
    EXPECT_EQ(Wire::availability(replyTerminalWire(off), kOwner).preferredTerminal(), std::nullopt);

    std::string many;
    for (int i = 0; i < 200; ++i)
        many += (i ? "," : "") + terminal(("clip:T" + std::to_string(i)).c_str(), "clip", ("t" + std::to_string(i)).c_str());
    EXPECT_EQ(failureTerminalWire([&] { Wire::availability(replyTerminalWire(many), kOwner); }), std::nullopt);
    // The added terminal is valid and its key is new, so only the count of 201 can cause the
    // refusal.
    EXPECT_EQ(failureTerminalWire([&] { Wire::availability(replyTerminalWire(many + "," + terminal("clip:X", "clip", "x")), kOwner); }),
              Error::Case::invalidResponse);

    // A reply for another branch, or one that leaves out the user, is wrongScope, which tells it
    // apart from a malformed reply. A single bad terminal refuses the whole reply instead of being
    // skipped.
    const std::pair<QByteArray, Error::Case> refused[] = {
        {replyTerminalWire(terminal("clip:abc123", "clip", "abc123")), Error::Case::invalidResponse},
        {replyTerminalWire(terminal("mercado_pago_point:ABC", "mercado_pago_point", "abc")), Error::Case::invalidResponse},
        {replyTerminalWire(terminal("clip:A", "clip", "a", "Caja ")), Error::Case::invalidResponse},
        {replyTerminalWire(terminal("clip:", "clip", "")), Error::Case::invalidResponse},
        {replyTerminalWire(clip + "," + clip), Error::Case::invalidResponse},
        {replyTerminalWire(clip, R"("tenantId":"tenant-1","branchDocumentId":"branch-1")"), Error::Case::wrongScope},
        {replyTerminalWire(clip, R"("tenantId":"tenant-1","branchDocumentId":"branch-2","userId":"user-1")"), Error::Case::wrongScope},
        {replyTerminalWire(clip, R"("tenantId":"tenant-1","branchDocumentId":"branch-1","userId":"user-1")", "stripe"), Error::Case::invalidResponse},
        {replyTerminalWire(terminal("clip:A", "clip", "a", "Caja", true, "shared")), Error::Case::invalidResponse},
        {"{", Error::Case::invalidResponse},
    };
    for (const auto& [body, kind] : refused)
        EXPECT_EQ(failureTerminalWire([&] { Wire::availability(body, kOwner); }), kind) << body.toStdString();
}

TEST(ZeltoConnectedTerminalWire, FieldRulesAndIntentForms)
{
    // At least 8 characters must follow the prefix. The id with a line feed at its end guards
    // against a pattern ending in a dollar sign, which by default also matches before a final line
    // feed.
    EXPECT_FALSE(acceptsIntentID(Provider::clip, "pinpad-1234567"));
    EXPECT_TRUE(acceptsIntentID(Provider::clip, "pinpad-1234-ABCD"));
    EXPECT_FALSE(acceptsIntentID(Provider::clip, "pinpad-12345678\n"));
    for (const auto& [id, accepted] : std::vector<std::pair<QString, bool>>{
             {"ORD1234", false}, {"ORD12345", true}, {"ord12345", false}, {"ORD-12345", false}})
        EXPECT_EQ(acceptsIntentID(Provider::mercadoPago, id), accepted) << id.toStdString();
    EXPECT_FALSE(Wire::validAmount(0));
    EXPECT_TRUE(Wire::validAmount(1));
    // This is 2^53 − 1; a double holds every whole number up to there exactly, so the cents
    // survive a JSON reader that uses doubles.
    EXPECT_TRUE(Wire::validAmount(9'007'199'254'740'991));
    EXPECT_FALSE(Wire::validAmount(9'007'199'254'740'992));
    for (const QString& id : {QString(), QString(201, 'a'), QString("a b"), QString("a/b"), QString("a.b"), QString::fromUtf8("añ")})
        EXPECT_FALSE(Wire::validPathID(id)) << id.toStdString();
    EXPECT_EQ(Wire::receiptsPath("abc_DEF-123"), "/api/mobile/pos/orders/abc_DEF-123/credit-payments");
    // The id becomes a segment of the path, so it is checked before the path is built. A bad one
    // comes from the caller and counts as invalidRequest, not invalidResponse.
    EXPECT_EQ(failureTerminalWire([] { Wire::receiptsPath("a b"); }), Error::Case::invalidRequest);
    EXPECT_FALSE(Wire::validText(QString::fromUtf8("A\u200B"), 200));  // a format character
    EXPECT_FALSE(Wire::validText(QString::fromUtf8("\u00A0A"), 200));
}

TEST(ZeltoConnectedTerminalWire, ChargesAndTheirAnswers)
{
    const ZeltoConnectedTerminal clip{"clip:ABC", Provider::clip, "abc", "Caja 1", true, true, ZeltoConnectedTerminal::Assignment::branch};
    // The amount is given in cents and written in currency units, 12345 as 123.45, while the
    // branch and the user are taken from the owner.
    EXPECT_EQ(Wire::chargeRequest(clip, 12345, "A/17", kOwner).toStdString(),
              R"({"amount":123.45,"branchDocumentId":"branch-1","expectedUserId":"user-1","reference":"A\/17","terminalKey":"clip:ABC"})");
    EXPECT_TRUE(Wire::chargeRequest(clip, 1, "A-17", kOwner).startsWith(R"({"amount":0.01,)"));
    EXPECT_TRUE(Wire::chargeRequest(clip, 12300, "A-17", kOwner).startsWith(R"({"amount":123,)"));
    auto disabled = clip;
    disabled.enabled = false;
    auto mismatched = clip;
    // The reference is still abc, which calls for clip:ABC, so the terminal no longer agrees with
    // itself and is refused like a disabled one.
    mismatched.key = "clip:abc";
    EXPECT_EQ(failureTerminalWire([&] { Wire::chargeRequest(disabled, 100, "A-17", kOwner); }), Error::Case::terminalUnavailable);
    EXPECT_EQ(failureTerminalWire([&] { Wire::chargeRequest(mismatched, 100, "A-17", kOwner); }), Error::Case::terminalUnavailable);
    for (const auto& [amount, folio] : std::vector<std::pair<int64_t, QString>>{{0, "A-17"}, {100, ""}, {100, "A-17 "}})
        EXPECT_EQ(failureTerminalWire([&] { Wire::chargeRequest(clip, amount, folio, kOwner); }), Error::Case::invalidRequest);

    // The intent id may arrive under several names. Inside transactionId it follows a prefix that
    // is cut off, and only for mercadoPago; for clip the same body gives no id but is no error.
    // When two names are present they must agree.
    const auto intent = [](const char* body, Provider provider) { return Wire::chargeResponse(body, provider).providerIntentID; };
    EXPECT_EQ(intent(R"({"transactionId":"MP-ORDER-ORD01ABCDEF"})", Provider::mercadoPago), QString("ORD01ABCDEF"));
    EXPECT_EQ(intent(R"({"transactionId":"MP-ORDER-ORD01ABCDEF"})", Provider::clip), std::nullopt);
    EXPECT_EQ(intent(R"({"providerIntentId":"pinpad-12345678","orderId":"pinpad-12345678"})", Provider::clip), QString("pinpad-12345678"));
    EXPECT_EQ(Wire::chargeResponse(R"({"status":"pending"})", Provider::clip),
              (ZeltoConnectedTerminalChargeResponse{std::nullopt, QString("pending")}));
    EXPECT_EQ(failureTerminalWire([&] { intent(R"({"providerIntentId":"pinpad-12345678","orderId":"pinpad-87654321"})", Provider::clip); }),
              Error::Case::invalidResponse);
    EXPECT_EQ(failureTerminalWire([&] { intent(R"({"orderId":7})", Provider::clip); }), Error::Case::invalidResponse);
}

TEST(ZeltoConnectedTerminalWire, RecoveriesAndPaymentLookUps)
{
    // Neither enabled nor configured, and the recovery request is still built: a charge already
    // started can be cancelled on a terminal that would refuse a new one.
    const ZeltoConnectedTerminal clip{"clip:ABC", Provider::clip, "abc", "Caja 1", false, false, ZeltoConnectedTerminal::Assignment::branch};
    EXPECT_EQ(Wire::recoveryRequest(ZeltoConnectedTerminalRecoveryAction::cancel, clip, "pinpad-12345678", "ord-1", "A-17", 1000, kOwner)
                  .toStdString(),
              R"({"action":"cancel","amountCents":1000,"expectedUserId":"user-1","orderDocumentId":"ord-1","provider":"clip",)"
              R"("providerIntentId":"pinpad-12345678","reference":"A-17","terminalKey":"clip:ABC"})");
    // This id has the right form for the other provider, so the check has to follow the terminal's
    // own.
    EXPECT_EQ(failureTerminalWire([&] { Wire::recoveryRequest({}, clip, "ORD12345", "ord-1", "A-17", 1000, kOwner); }), Error::Case::invalidRequest);
    EXPECT_EQ(failureTerminalWire([&] { Wire::recoveryRequest({}, clip, "pinpad-12345678", "ord/1", "A-17", 1000, kOwner); }), Error::Case::invalidRequest);

    const auto recovery = [](const std::string& changes) {
        JsonValue json = parseJson(std::string_view(
            R"({"status":"paid","providerIntentId":"pinpad-12345678","orderDocumentId":"ord-1","reference":"Café-1","amountCents":1000,)"
            R"("cancelRequested":true,"message":"Cobro aprobado."})"));
        const JsonValue set = parseJson(changes);
        for (const auto& [key, value] : set.object())
            json.set(key, value);
        // The expected reference spells é as e plus a combining accent, while the reply holds the
        // single character. The two must count as equal, so the comparison cannot be by code
        // units.
        return Wire::recoveryResponse(writeJsonBytes(json), Provider::clip, "pinpad-12345678", "ord-1",
                                      QString::fromUtf8("Cafe\u0301-1"), 1000);
    };
    EXPECT_EQ(recovery("{}").status, ZeltoConnectedTerminalRecoveryStatus::paid);
    for (const std::string& changes : std::vector<std::string>{R"({"providerIntentId":null})", R"({"orderDocumentId":"ord-2"})", R"({"reference":"A-18"})",
                                      R"({"amountCents":999})", R"({"message":""})", R"({"message":")" + std::string(1001, 'm') + "\"}",
                                      R"({"providerStatus":")" + std::string(101, 's') + "\"}", R"({"status":"lost"})"})
        EXPECT_EQ(failureTerminalWire([&] { recovery(changes); }), Error::Case::invalidResponse) << changes;

    const auto lookup = [](const std::string& rows, int64_t total = 1160, int64_t amount = 1000) {
        return Wire::receipt(QByteArray::fromStdString(R"({"data":[)" + rows + "]}"), kOwner, "ord-1", total, amount);
    };
    const auto row = [](const char* status = "completed", const char* method = "credit_card", int amount = 1000) {
        return std::string(R"({"payment":{"documentId":"pay-1","transactionId":"TX-1","amount":)") + std::to_string(amount)
            + R"(,"method":")" + method + R"(","status":")" + status + R"(","purpose":"checkout"},)"
            + R"("order":{"documentId":"ord-1","total":1160},"branch":{"documentId":"branch-1"},"tenant":{"tenantId":"tenant-1"}})";
    };
    EXPECT_EQ(lookup(row()), (ZeltoConnectedTerminalReceipt{"pay-1", "TX-1", 1000}));
    // A row that does not fit, by status, method, amount or order total, means no receipt was
    // found and is not an error. The same fitting row twice is refused, as is an amount of 1000
    // against a total of 900, even with no rows at all.
    EXPECT_EQ(lookup(row("pending")), std::nullopt);
    EXPECT_EQ(lookup(row("completed", "cash")), std::nullopt);
    EXPECT_EQ(lookup(row("completed", "debit", 999)), std::nullopt);
    EXPECT_EQ(lookup(row(), 1200), std::nullopt);
    EXPECT_EQ(failureTerminalWire([&] { lookup(row() + "," + row()); }), Error::Case::invalidResponse);
    EXPECT_EQ(failureTerminalWire([&] { lookup("", 900, 1000); }), Error::Case::invalidResponse);
}

}  // namespace

/*
 * Checks how account replies of the table service are decoded, validated and narrowed to what can
 * be charged. The tests start from sample JSON, change it in place and then decode it, so each
 * case differs from a good reply in a known spot. Two levels of failure are kept apart: a wrong
 * type or a missing required member makes decoding throw, while a well-typed but unacceptable
 * value decodes and is reported by isValid(). The last test builds an account whose units each
 * differ in one condition and looks at which of them remain.
 */
#include <functional>

#include <gtest/gtest.h>

#include "ServeSamples.h"

using namespace ServeSamples;

namespace {

using ServeAccountsChange = std::function<void(JsonValue& reply, JsonValue& account)>;

// Members are reached by position, not by key: the accounts are the second member of the reply.
// The result refers into the reply itself, so a change through it is what gets written and decoded
// later. A sample that gains a member before this one moves the index.
JsonValue& firstAccount(JsonValue& reply)
{
    return reply.object()[1].second.array()[0];
}

// Goes down from the account through its first round and that round's first line to the first
// unit, again by position: rounds at index 4, lines at 3, units at 4.
JsonValue& firstUnit(JsonValue& account)
{
    JsonValue& round = account.object()[4].second.array()[0];
    JsonValue& line = round.object()[3].second.array()[0];
    return line.object()[4].second.array()[0];
}

// Decoding is all or nothing: one bad member anywhere refuses the reply.
TEST(ZeltoServeAccountsTest, DecodingIsStrict)
{
    struct Case {
        const char* name;
        ServeAccountsChange change;
        bool decodes;
    };
    const Case cases[] = {
        {"as written", [](JsonValue&, JsonValue&) {}, true},
        {"money as a string", [](JsonValue&, JsonValue& a) { a.set("remainingItemCents", "1500"); }, false},
        {"a round \"served\"",
         [](JsonValue&, JsonValue& a) { a.object()[4].second.array()[0].set("status", "served"); }, false},
        {"paid null", [](JsonValue&, JsonValue& a) { a.set("paidCents", nullptr); }, true},
        {"a unit without settled",
         [](JsonValue&, JsonValue& a) {
             JsonValue& unit = firstUnit(a);
             // The unit is rebuilt without the one key, so the member is really absent and not
             // merely null, which is a different case for the decoder.
             JsonValue::Object kept;
             for (auto& [key, value] : unit.object())
                 if (key != "settled")
                     kept.emplace_back(key, value);
             unit = JsonValue(std::move(kept));
         },
         false},
        {"a receipt without its tip",
         [](JsonValue&, JsonValue& a) {
             // The three other members of the receipt are present, which leaves the missing
             // tipCents as the reason for the refusal.
             a.set("receipts", JsonValue(JsonValue::Array{JsonValue(JsonValue::Object{
                                   {"orderDocumentId", "ord-1"}, {"orderNumber", "A-1"}, {"paidCents", JsonValue(100)}})}));
         },
         false},
        {"accounts null", [](JsonValue& r, JsonValue&) { r.set("accounts", nullptr); }, false},
        {"a seat as a string", [](JsonValue&, JsonValue& a) { firstUnit(a).set("seat", "1"); }, false},
        {"an unlisted key", [](JsonValue&, JsonValue& a) { a.set("waiter", "Luis"); }, true},
        {"enabled as a number", [](JsonValue& r, JsonValue&) { r.set("enabled", JsonValue(1)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reply for each case, since the change edits it in place and would otherwise
        // carry over to the next one.
        JsonValue json = reply({mesa4()});
        c.change(json, firstAccount(json));
        const QByteArray bytes = writeJsonBytes(json);
        if (c.decodes) {
            const ZeltoServeAccounts decoded = ZeltoServeAccounts::decode(bytes);
            ASSERT_EQ(decoded.accounts.size(), 1u);
            // Holds for each decoding case, so an explicit null for paidCents reads as no amount,
            // not as 0 and not as an error.
            EXPECT_EQ(decoded.accounts[0].paidCents, std::nullopt);
        } else {
            EXPECT_THROW(ZeltoServeAccounts::decode(bytes), JsonError);
        }
    }

    const ZeltoServeAccounts empty = ZeltoServeAccounts::decode(R"({"enabled": true, "accounts": []})");
    EXPECT_TRUE(empty.enabled);
    EXPECT_EQ(empty.amountSplitVersion, std::nullopt);
    // Support depends on the exact version: a missing one and 2 both answer no, and 1 answers yes.
    // A test for "at least 1" would wrongly accept 2.
    EXPECT_FALSE(empty.supportsAmount());
    EXPECT_FALSE(ZeltoServeAccounts::decode(R"({"enabled":true,"accounts":[],"amountSplitVersion":2})").supportsAmount());
    EXPECT_TRUE(ZeltoServeAccounts::decode(R"({"enabled":true,"accounts":[],"amountSplitVersion":1})").supportsAmount());
}

TEST(ZeltoServeAccountsTest, ValidityRules)
{
    // This is 2^53 - 1, the largest value up to which a double holds every integer exactly. It is
    // accepted as a tip, and one more, 2^53, is not.
    const int64_t top = 9'007'199'254'740'991;
    const auto receipt = [](int64_t tip, const QString& number = "A-1") {
        return JsonValue(JsonValue::Array{JsonValue(JsonValue::Object{{"orderDocumentId", "ord-1"},
                                                                      {"orderNumber", number},
                                                                      {"paidCents", JsonValue(100)},
                                                                      {"tipCents", JsonValue(tip)}})});
    };
    struct Case {
        const char* name;
        std::function<void(JsonValue&)> change;
        bool valid;
    };
    // The revision cases fix its form from three sides: 63 and 65 characters fail on length, and
    // 63 plus one capital has the right length of 64 but fails on case. Some rules differ between
    // fields: blanks alone are no table name but pass as a receipt number, and a colon is allowed
    // in a unit id but not in an account id.
    const Case cases[] = {
        {"as written", [](JsonValue&) {}, true},
        {"revision with one upper-case digit",
         [](JsonValue& a) { a.set("revision", QString(QString(63, u'a') + u'A')); }, false},
        {"revision of 63", [](JsonValue& a) { a.set("revision", QString(63, u'a')); }, false},
        {"revision of 65", [](JsonValue& a) { a.set("revision", QString(65, u'a')); }, false},
        {"table name of spaces", [](JsonValue& a) { a.set("tableName", "   "); }, false},
        {"receipt number of one space", [&](JsonValue& a) { a.set("receipts", receipt(0, " ")); }, true},
        {"a unit id in two rounds",
         [](JsonValue& a) {
             // The new round has its own id and number, so the repeated unit id u1 is the
             // conflict, and it counts across rounds.
             a.object()[4].second.push(round("r-2", "2", {line("p-pan", "Pan", 3500, {unit("u1", 3500)})}));
         },
         false},
        {"a unit id with a colon", [](JsonValue& a) { firstUnit(a).set("id", "u:1"); }, true},
        {"an account id with a colon", [](JsonValue& a) { a.set("accountId", "acc:4"); }, false},
        {"seat 0", [](JsonValue& a) { firstUnit(a).set("seat", JsonValue(0)); }, false},
        {"tip -1", [&](JsonValue& a) { a.set("receipts", receipt(-1)); }, false},
        {"tip 2^53 - 1", [&](JsonValue& a) { a.set("receipts", receipt(top)); }, true},
        {"tip 2^53", [&](JsonValue& a) { a.set("receipts", receipt(top + 1)); }, false},
        {"quantity 0", [](JsonValue& a) {
             JsonValue& round = a.object()[4].second.array()[0];
             round.object()[3].second.array()[0].set("quantity", JsonValue(0));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue account = mesa4();
        c.change(account);
        EXPECT_EQ(decodeOne(account).isValid(), c.valid);
    }
}

TEST(ZeltoServeAccountsTest, OnlyUnpaidUnitsOfDeliveredRoundsCanBeCharged)
{
    // Unit a is plainly unpaid, b is settled, and c owes 0 without being settled. Unit d is unpaid
    // like a, but its round is not delivered.
    JsonValue json = account(
        "acc-1", "Mesa 1",
        {round("r-1", "1",
               {line("p-1", "Café", 100,
                     {unit("a", 100), unit("b", 100, std::nullopt, true), unit("c", 100, std::nullopt, false, 0)})}),
         round("r-2", "2", {line("p-1", "Café", 100, {unit("d", 100)})}, false)},
        200);
    // A ready round without a delivery time is not delivered either.
    JsonValue ready = round("r-3", "3", {line("p-1", "Café", 100, {unit("e", 100)})}, false);
    ready.set("status", "ready");
    json.object()[4].second.push(ready);
    // A unit without its original price is left out.
    JsonValue noOriginal(JsonValue::Object{{"id", "f"}, {"remainingCents", JsonValue(100)}, {"settled", false}});
    // The unit joins the line of the delivered round r-1 and is not settled, so only the missing
    // original price can keep it out. The account as a whole stays valid.
    json.object()[4].second.array()[0].object()[3].second.array()[0].object()[4].second.push(noOriginal);

    const ZeltoServeAccount account = decodeOne(json);
    ASSERT_TRUE(account.isValid());
    std::vector<QString> ids;
    for (const auto& unit : account.deliveredUnits())
        ids.push_back(unit.id);
    EXPECT_EQ(ids, (std::vector<QString>{"a", "c"})) << "owing 0 but not settled still counts";
    EXPECT_EQ(account.deliveredRoundCount(), 1);
    EXPECT_EQ(ZeltoServeAccount::Round::title(account.rounds[2].status), "Lista para entregar");

    EXPECT_TRUE(decodeOne(mesa4()).canPreview());
    // The namespace is spelled out because the local variable account hides the sample function of
    // the same name.
    JsonValue settled = ServeSamples::account("acc-2", "Mesa 2", {round("r-1", "1", {line("p-1", "Café", 100, {unit("a", 100, 1, true)})})}, 0);
    EXPECT_TRUE(decodeOne(settled).deliveredUnits().empty());
    EXPECT_FALSE(decodeOne(settled).canPreview());
    JsonValue terminal = mesa4();
    terminal.set("terminalPending", false);
    EXPECT_FALSE(decodeOne(terminal).hasPendingTerminal());
    // The same table could be previewed before, so the pending terminal alone is what blocks it
    // here.
    terminal.set("terminalPending", true);
    EXPECT_TRUE(decodeOne(terminal).hasPendingTerminal());
    EXPECT_FALSE(decodeOne(terminal).canPreview());
}

}  // namespace

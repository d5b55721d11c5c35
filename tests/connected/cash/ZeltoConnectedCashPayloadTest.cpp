/*
 * Pins the JSON exchanged for cash operations, in both directions. Request bodies are encoded from
 * small structs and compared as whole strings, so the order of the keys, their spelling and the
 * absence of a key all count. Replies go the other way: literal texts are parsed into an id, an
 * error or a list of registers, including texts that must be rejected. No network or panel takes
 * part.
 */
#include <gtest/gtest.h>

#include "connected/cash/ZeltoConnectedCashPayload.h"
#include "platform/JsonValue.h"

namespace {

using namespace ZeltoConnectedCashPayload;

// Amount in cents, date, reference and note, in that order. Both the approval and the closing with
// a deposit use it.
const ZeltoConnectedCashBankDeposit kPayloadDeposit{150000, "2026-03-02", "REF-9", ""};

TEST(ZeltoConnectedCashPayload, GoldenBodies)
{
    Closing close;
    close.countedCashCents = 9500;
    close.expectedCashCents = 10000;
    close.salesTotalCents = 12000;
    close.taxTotalCents = 1655;
    close.onAccountCents = 1000;
    // Filled by position, in the order the golden text names them: cash, debit card, credit card,
    // transfer, store credit, on account, discount, tip. The first six add up to the 12000 of
    // salesTotalCents, and the sixth matches onAccountCents.
    close.revenueByMethod = {7000, 2000, 1000, 1000, 0, 1000, 0, 250};
    close.note = "Faltante";
    close.branchDocumentId = "branch-1";
    close.closedDayKey = "2026-03-02";

    struct Case {
        const char* name;
        QByteArray body;
        const char* golden;
    };
    // A copy, so that `close` keeps no deposit and its golden body stays at nine keys.
    Closing withDeposit = close;
    withDeposit.deposit = kPayloadDeposit;
    // Amounts stay integers in cents except `denom`, which is written in pesos: 50 becomes 0.5 and
    // 100000 becomes 1000 with no decimal point. Denominations with a count of zero stay in the
    // list. An absent deposit leaves its key out instead of writing null, while an empty reference
    // or note is still written as "". An expected amount may be negative, as the -500 of the
    // adjustment shows.
    const Case cases[] = {
        {"opening", encoded(ZeltoConnectedCashPayload::Opening{"reg-1", "branch-1", 50000, ""}),
         R"({"registerDocumentId":"reg-1","branchDocumentId":"branch-1","openingCashCents":50000,"note":""})"},
        {"close without deposit: nine keys", encoded(close),
         R"({"counted_cash_cents":9500,"expected_cash_cents":10000,"sales_total_cents":12000,"tax_total_cents":1655,)"
         R"("on_account_cents":1000,"revenue_by_method_json":{"cashCents":7000,"debitCardCents":2000,)"
         R"("creditCardCents":1000,"transferCents":1000,"storeCreditCents":0,"onAccountCents":1000,)"
         R"("discountCents":0,"tipCents":250},"note":"Faltante","branchDocumentId":"branch-1",)"
         R"("closed_day_key":"2026-03-02"})"},
        {"one coin of 50 cents", encoded(Denominations({{50, 1}}, 50)), R"({"items":[{"denom":0.5,"qty":1}],"total_cents":50})"},
        {"one bill of 1000 pesos", encoded(Denominations({{100000, 1}}, 100000)),
         R"({"items":[{"denom":1000,"qty":1}],"total_cents":100000})"},
        {"zeros only", encoded(Denominations({{500, 0}, {20000, 0}}, 0)),
         R"({"items":[{"denom":5,"qty":0},{"denom":200,"qty":0}],"total_cents":0})"},
        {"approval with deposit", encoded(Decision{true, "Revisado", "branch-1", kPayloadDeposit}),
         R"({"approval_decision":"approve","approval_reason":"Revisado","branchDocumentId":"branch-1",)"
         R"("deposit":{"amount_cents":150000,"date":"2026-03-02","reference":"REF-9","note":""}})"},
        {"rejection", encoded(Decision{false, "No cuadra", "branch-1", std::nullopt}),
         R"({"approval_decision":"reject","approval_reason":"No cuadra","branchDocumentId":"branch-1"})"},
        {"withdrawal without reference",
         encoded(ZeltoConnectedCashPayload::Movement(ZeltoConnectedCashMovement{ZeltoConnectedCashMovement::Kind::withdraw, 2500, "Cambio", ""})),
         R"({"movement_type":"withdraw","amount_cents":2500,"reason":"Cambio","reference":""})"},
        {"adjustment: the reason twice", encoded(Adjustment{9000, -500, "Error de captura"}),
         R"({"counted_cash_cents":9000,"expected_cash_cents":-500,"note":"Error de captura","adjustment_reason":"Error de captura"})"},
        {"revision reason", encoded(RevisionReason{"Reapertura"}), R"({"reason":"Reapertura"})"},
    };
    // Both sides are turned into std::string so that the contents are compared and a mismatch
    // prints as readable text.
    for (const Case& row : cases)
        EXPECT_EQ(row.body.toStdString(), std::string(row.golden)) << row.name;

    // Parsed instead of compared with a golden text: the nine keys plus `deposit` make ten, and
    // the nested object must match the deposit serialized by itself.
    const JsonValue deposited = parseJson(encoded(withDeposit));
    EXPECT_EQ(deposited.object().size(), 10u);
    EXPECT_EQ(writeJson(*deposited.find("deposit")), writeJson(toJson(kPayloadDeposit)));
}

TEST(ZeltoConnectedCashPayload, Replies)
{
    // Unknown keys next to the id are ignored.
    EXPECT_EQ(idResponse(R"({"data":{"documentId":"x","other":1}})"), "x");
    // A reply without the id is an error, whether only documentId or the whole `data` object is
    // absent; no empty id is returned.
    EXPECT_THROW(idResponse(R"({"data":{}})"), JsonError);
    EXPECT_THROW(idResponse(R"({})"), JsonError);

    // An empty object still counts as an error reply, just one with neither field set. That
    // differs from the empty and HTML bodies below, which yield no result at all.
    const auto empty = remoteError("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->error);
    EXPECT_FALSE(empty->code);
    const auto coded = remoteError(R"({"error":"Cerrado","code":"CLOSE_REQUEST_PENDING"})");
    ASSERT_TRUE(coded);
    EXPECT_EQ(coded->code, "CLOSE_REQUEST_PENDING");
    EXPECT_FALSE(remoteError(""));
    EXPECT_FALSE(remoteError("<html>"));

    const auto registers = registerList(
        R"({"data":[{"documentId":"reg-1","name":"Caja 1","code":"C1","active":true,"branchDocumentId":"branch-1"}]})");
    // Asserted before front(), which must not be called on an empty list.
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(registers.front().documentId, "reg-1");
    // An entry with only its id is refused rather than filled in with defaults. The check accepts
    // any standard exception, not JsonError in particular.
    EXPECT_THROW(registerList(R"({"data":[{"documentId":"reg-1"}]})"), std::exception);
}

}  // namespace

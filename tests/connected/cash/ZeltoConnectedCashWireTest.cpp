/*
 * Checks how the current cash session is decoded from the service's reply and which replies are
 * refused whole. Two helpers wrap the members a test cares about in a fixed open or closed shift.
 * Accepted replies are then checked field by field, while refused ones must all throw the same
 * message, whatever is wrong with them.
 */
#include <gtest/gtest.h>

#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

// Bare members without braces or a final comma, to be completed by reply.
const char* kOpen = R"("documentId":"s-1","session_status":"open","opening_cash_cents":50000,"opened_at":"2025-03-01T14:00:00Z")";

// `members` follows the open shift's own, so it must begin with a comma or be empty; reply("") is
// the plain open shift.
QByteArray reply(const QString& members)
{
    return (QStringLiteral(R"({"data":{)") + QString::fromLatin1(kOpen) + members + QStringLiteral("}}")).toUtf8();
}

// The other way round from reply: the fixed part already ends in a comma, so `figures` must not be
// empty nor begin with one.
QByteArray closed(const QString& figures)
{
    return (QStringLiteral(R"({"data":{"documentId":"s-1","session_status":"closed","closed_at":"2025-03-01T22:00:00.250Z",)")
            + figures + QStringLiteral("}}"))
        .toUtf8();
}

TEST(ZeltoConnectedCashWire, CurrentSession)
{
    // A null under data means that there is no current shift. A reply without the data key is
    // refused further down.
    EXPECT_EQ(ZeltoConnectedCashWire::session(R"({"data":null})"), std::nullopt);

    const auto open = ZeltoConnectedCashWire::session(reply(""));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->shift.documentID, "s-1");
    EXPECT_EQ(open->note, "");
    EXPECT_FALSE(open->settlement);
    EXPECT_FALSE(open->imported);

    // No difference is sent, so it is worked out as 9,500 - 10,000 = -500. The requester " 0042 "
    // loses its blanks and leading zeros and becomes "42", and an amount may come as text.
    const auto review = ZeltoConnectedCashWire::session(
        reply(R"(,"approval_status":"pending","pending_close_payload_json":{"expected_cash_cents":10000,"counted_cash_cents":9500,
              "requested_by_user_id":" 0042 ","sales_total_cents":"1234"})"));
    ASSERT_TRUE(review && review->settlement);
    EXPECT_TRUE(review->isPendingReview());
    EXPECT_EQ(review->settlement->differenceCents, -500);
    EXPECT_EQ(review->settlement->requestedBy, "42");
    EXPECT_EQ(review->settlement->salesCents, 1234);

    // The closure status alone is enough for a pending review, even when the approval status says
    // approved.
    const auto reviewByClosure = ZeltoConnectedCashWire::session(
        reply(R"(,"closure_status":"pending_review","approval_status":"approved","pending_close_payload_json":{"expected_cash_cents":1,"counted_cash_cents":1})"));
    EXPECT_TRUE(reviewByClosure && reviewByClosure->isPendingReview());

    // The difference sent as text agrees with 9,500 - 10,000. The closer's id sits one level
    // deeper, under data, and an empty origin object already marks the shift as imported.
    const auto done = ZeltoConnectedCashWire::session(
        closed(R"("expected_cash_cents":10000,"counted_cash_cents":9500,"difference_cents":"-500","note":"Cuadre",
               "closed_by":{"data":{"id":"u-17"}},"zelto_migration_origin":{})"));
    ASSERT_TRUE(done && done->settlement);
    EXPECT_EQ(done->settlement->note, "Cuadre");
    EXPECT_EQ(done->note, "Cuadre");
    EXPECT_EQ(done->closedBy, "u-17");
    EXPECT_TRUE(done->imported);
    // A null origin counts the same as none.
    EXPECT_FALSE(ZeltoConnectedCashWire::session(reply(R"(,"zelto_migration_origin":null)"))->imported);
}

TEST(ZeltoConnectedCashWire, RefusedWhole)
{
    struct Case {
        const char* name;
        QByteArray body;
    };
    // Some cases are less plain than their names. "00000000000001" is worth 1 and falls on its
    // length, 500 is the right difference with the wrong sign, and "ayer" is refused though the
    // shift is open. In "counted below zero" the count is at fault, because an expected amount of
    // -1 is accepted at the end of this test.
    const Case cases[] = {
        {"no data key", R"({"session":null})"},
        {"not JSON", "{"},
        {"under review without payload", reply(R"(,"approval_status":"pending")")},
        {"a pending close on a plain open shift", reply(R"(,"pending_close_payload_json":{"expected_cash_cents":1,"counted_cash_cents":1})")},
        {"status in capitals", R"({"data":{"documentId":"s-1","session_status":"OPEN"}})"},
        {"another status", R"({"data":{"documentId":"s-1","session_status":"paused"}})"},
        {"an id with a blank", R"({"data":{"documentId":"s 1","session_status":"open"}})"},
        {"an id of 201 bytes", QByteArray(R"({"data":{"documentId":")") + QByteArray(201, 'a') + R"(","session_status":"open"}})"},
        {"closed without closed_at", R"({"data":{"documentId":"s-1","session_status":"closed","expected_cash_cents":1,"counted_cash_cents":1}})"},
        {"closed_at not a date", reply(R"(,"closed_at":"ayer")")},
        {"a difference that disagrees", closed(R"("expected_cash_cents":10000,"counted_cash_cents":9500,"difference_cents":500)")},
        {"counted below zero", closed(R"("expected_cash_cents":-1,"counted_cash_cents":-1)")},
        {"an amount with a fraction", closed(R"("expected_cash_cents":1,"counted_cash_cents":1,"sales_total_cents":"12.5")")},
        {"an amount with a plus", closed(R"("expected_cash_cents":1,"counted_cash_cents":1,"sales_total_cents":"+12")")},
        {"fourteen digits", closed(R"("expected_cash_cents":1,"counted_cash_cents":1,"sales_total_cents":"00000000000001")")},
        {"above 10^12", closed(R"("expected_cash_cents":1,"counted_cash_cents":1,"sales_total_cents":1000000000001)")},
        {"requester 0", closed(R"("expected_cash_cents":1,"counted_cash_cents":1,"requested_by_user_id":0)")},
        {"requester -3", closed(R"("expected_cash_cents":1,"counted_cash_cents":1,"requested_by_user_id":"-3")")},
        {"requester with a blank", closed(R"("expected_cash_cents":1,"counted_cash_cents":1,"requested_by_user_id":"a b")")},
        {"closed_by an array", closed(R"("expected_cash_cents":1,"counted_cash_cents":1,"closed_by":[1])")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ZeltoConnectedCashWire::session(c.body);
            // Not fatal, so the remaining cases still run after one body was wrongly accepted.
            ADD_FAILURE() << "decoded";
        } catch (const ZeltoConnectedError& error) {
            EXPECT_EQ(error.description(), "Quembino devolvió una respuesta que Zelto no pudo verificar.");
        }
    }
    // Accepted edge forms.
    EXPECT_EQ(ZeltoConnectedCashWire::session(closed(R"("expected_cash_cents":-1,"counted_cash_cents":"-0")"))->settlement->countedCents, 0);
}

}  // namespace

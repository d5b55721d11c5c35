/*
 * Feeds handwritten JSON replies to the decoders of `ZeltoConnectedCashWire` and compares the
 * figures read, or the error text when a reply must be refused. Small builders put a valid reply
 * together from raw JSON fragments, and each table row spoils one part of it. The last two tests
 * cover plain rules without JSON: the day key of an instant in a zone, and the quantity typed for
 * a denomination.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "connected/cash/ZeltoCashDay.h"
#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoCashDenominationRules.h"

namespace {


// The failure a decoder ended with, "" for none.
template <typename Decode>
QString refusal(Decode decode)
{
    // Only `ZeltoConnectedError` becomes text. Another exception type escapes and fails the test,
    // so a decoder must not let a raw JSON error out.
    try {
        decode();
    } catch (const ZeltoConnectedError& error) {
        return error.description();
    }
    return {};
}

// Both texts come from the error type itself, so rewording them does not break these tests. The
// first stands for a body that can't be accepted, the second for a sound body that belongs to
// another branch.
const QString kFiguresWireInvalid = ZeltoConnectedError::invalidResponse().description();
const QString kFiguresWireScope = ZeltoConnectedError::invalidScope().description();

// `branch` is raw JSON, so a name brings its own quotes and "null" gives a real null.
QByteArray thresholdsReply(const QString& data, const QString& branch = R"("branch-1")")
{
    return (QStringLiteral(R"({"data":{)") + data + QStringLiteral(R"(},"meta":{"branchDocumentId":)") + branch
            + QStringLiteral("}}"))
        .toUtf8();
}

QString figures(int64_t warning, int64_t note, int64_t approval, int64_t extraordinary)
{
    // Each `arg` fills the lowest marker left, so the calls must keep the order of the parameters.
    return QStringLiteral(R"("warningDifferenceCents":%1,"noteRequiredDifferenceCents":%2,)"
                          R"("approvalRequiredDifferenceCents":%3,"extraordinaryWithdrawCents":%4)")
        .arg(warning)
        .arg(note)
        .arg(approval)
        .arg(extraordinary);
}

TEST(ZeltoConnectedCashFiguresWire, Thresholds)
{
    // Note and approval are both 1000 here, so neighbouring limits may be equal. The extraordinary
    // limit of 0 is below all of them and still passes, because it is not part of their ascending
    // order.
    const auto read = ZeltoConnectedCashWire::thresholds(thresholdsReply(figures(500, 1000, 1000, 0)), "branch-1");
    EXPECT_EQ(read, (ZeltoConnectedCashThresholds{500, 1000, 1000, 0}));
    // Figures may come as numbers or as digits in a string, and 100'000'000 is still accepted for
    // both approval and extraordinary.
    EXPECT_EQ(ZeltoConnectedCashWire::thresholds(thresholdsReply(R"("warningDifferenceCents":"0",)"
                                                                  R"("noteRequiredDifferenceCents":0,)"
                                                                  R"("approvalRequiredDifferenceCents":100000000,)"
                                                                  R"("extraordinaryWithdrawCents":"100000000")"),
                                                  "branch-1")
                  .extraordinaryWithdrawCents,
              100'000'000);

    struct Case {
        const char* name;
        QByteArray body;
        QString branch;
        QString failure;
    };
    // The limits must rise or stay level from warning to note to approval: a note of 400 under a
    // warning of 500 fails, and so does an approval of 999 under a note of 1000. An empty expected
    // branch matches nothing, so it ends as a scope error even when the reply names a branch.
    const Case cases[] = {
        {"note below warning", thresholdsReply(figures(500, 400, 1000, 0)), "branch-1", kFiguresWireInvalid},
        {"approval below note", thresholdsReply(figures(0, 1000, 999, 0)), "branch-1", kFiguresWireInvalid},
        {"approval above the ceiling", thresholdsReply(figures(0, 0, 100'000'001, 0)), "branch-1", kFiguresWireInvalid},
        {"extraordinary above the ceiling", thresholdsReply(figures(0, 0, 0, 100'000'001)), "branch-1", kFiguresWireInvalid},
        {"negative warning", thresholdsReply(figures(-1, 0, 0, 0)), "branch-1", kFiguresWireInvalid},
        {"a key missing", thresholdsReply(R"("warningDifferenceCents":0)"), "branch-1", kFiguresWireInvalid},
        {"no meta", R"({"data":{}})", "branch-1", kFiguresWireInvalid},
        {"another branch", thresholdsReply(figures(0, 0, 0, 0), R"("branch-2")"), "branch-1", kFiguresWireScope},
        {"no branch named", thresholdsReply(figures(0, 0, 0, 0), "null"), "branch-1", kFiguresWireScope},
        {"no branch expected", thresholdsReply(figures(0, 0, 0, 0)), "", kFiguresWireScope},
        // The body's own fault is told before the branch.
        {"bad body of another branch", thresholdsReply(figures(5, 0, 0, 0), R"("branch-2")"), "branch-1", kFiguresWireInvalid},
    };
    for (const Case& row : cases)
        EXPECT_EQ(refusal([&] { ZeltoConnectedCashWire::thresholds(row.body, row.branch); }), row.failure) << row.name;
}

// Overrides go in front of the valid members, which is how one replaces a default. One that has no
// default, such as "tipCents", is simply added.
QByteArray salesReply(const QString& overrides = {}, const QString& meta = R"("scope":"session","timezone":"America/Mexico_City")")
{
    // The first of two equal keys is the one read.
    QString data = overrides.isEmpty() ? QString() : overrides + u',';
    // The tenders add up to the revenue: 7000 + 2000 + 1000 + 1000 + 0 + 1000 = 12000. The order
    // count is text on purpose, to cover that form as well.
    data += QStringLiteral(R"("revenueCents":12000,"taxCents":1655,"discountCents":0,"orders":"3",)"
                                  R"("breakdown":{"cashCents":7000,"debitCardCents":2000,"creditCardCents":1000,)"
                                  R"("transferCents":1000,"storeCreditCents":0,"onAccountCents":1000},)"
                                  R"("cashMovements":{"netCents":-2500})");
    return (QStringLiteral(R"({"data":{)") + data + QStringLiteral(R"(},"meta":{)") + meta + QStringLiteral("}}")).toUtf8();
}

TEST(ZeltoConnectedCashFiguresWire, Sales)
{
    const ZeltoConnectedCashSales sales = ZeltoConnectedCashWire::summary(salesReply());
    EXPECT_EQ(sales.timezone.id(), "America/Mexico_City");
    EXPECT_EQ(sales.salesCents, 12000);
    EXPECT_EQ(sales.orders, 3);
    EXPECT_EQ(sales.cashCents, 7000);
    EXPECT_EQ(sales.onAccountCents, 1000);
    // Net movements may be negative, since more cash can leave the drawer than enter it. Discounts
    // and tips may not, as the table below shows.
    EXPECT_EQ(sales.netMovementsCents, -2500);
    // The default reply has no "tipCents", and a missing tip counts as zero. The other figures
    // have no such case here, and a breakdown without its tenders is refused.
    EXPECT_EQ(sales.tipCents, 0);
    EXPECT_EQ(ZeltoConnectedCashWire::summary(salesReply(R"("tipCents":"250")")).tipCents, 250);

    struct Case {
        const char* name;
        QByteArray body;
    };
    // "00000000000001" is worth only 1, so it is refused for its fourteen digits and not for its
    // value. A known scope other than "session" is refused too, so figures for a whole day can't
    // pass as those of a shift.
    const Case cases[] = {
        {"another scope", salesReply({}, R"("scope":"day","timezone":"America/Mexico_City")")},
        {"an unknown zone", salesReply({}, R"("scope":"session","timezone":"America/Atlantida")")},
        {"negative discount", salesReply(R"("discountCents":-1)")},
        {"negative tip", salesReply(R"("tipCents":-1)")},
        {"a fraction", salesReply(R"("taxCents":"12.5")")},
        {"fourteen digits", salesReply(R"("taxCents":"00000000000001")")},
        {"no breakdown tender", R"({"data":{"revenueCents":0,"taxCents":0,"discountCents":0,"orders":0,"breakdown":{},"cashMovements":{"netCents":0}},"meta":{"scope":"session","timezone":"UTC"}})"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(refusal([&] { ZeltoConnectedCashWire::summary(row.body); }), kFiguresWireInvalid) << row.name;
}

// Both arguments are raw JSON. The total is given separately from the items so that a case can
// make them disagree.
QByteArray countReply(const QString& items, const QString& total)
{
    return (QStringLiteral(R"({"data":[{"items_json":[)") + items + QStringLiteral(R"(],"total_counted_cents":)") + total
            + QStringLiteral("}]}"))
        .toUtf8();
}

TEST(ZeltoConnectedCashFiguresWire, SavedCount)
{
    // No saved count is a normal answer and gives no value, unlike a reply without "data", which
    // is an error.
    EXPECT_EQ(ZeltoConnectedCashWire::denominations(R"({"data":[]})"), std::nullopt);
    // Face values arrive in pesos and are kept in cents, while subtotals and the total arrive in
    // cents. Here 0.5 × 3 gives 150 and 1000 × 2 gives 200000, together 200150. The result runs
    // from the largest face value to the smallest and keeps the row with quantity 0. A subtotal
    // may be left out.
    const auto count = ZeltoConnectedCashWire::denominations(
        countReply(R"({"denom":0.5,"qty":3,"subtotal":150},{"denom":1000,"qty":"2"},{"denom":500.00,"qty":0})", "200150"));
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, (std::vector<ZeltoCashDenomination>{{100'000, 2}, {50'000, 0}, {50, 3}}));
    // Only the first count is used; a later one need only decode.
    const QByteArray twice = R"({"data":[{"items_json":[{"denom":5,"qty":1}],"total_counted_cents":500},)"
                             R"({"items_json":[{"denom":0.2,"qty":1}],"total_counted_cents":1}]})";
    // The second count has a 0.2 coin and a total of 1, and would be refused if its rules were
    // checked. It is ignored because its fields have the right types.
    EXPECT_EQ(ZeltoConnectedCashWire::denominations(twice), (std::vector<ZeltoCashDenomination>{{500, 1}}));
    const QByteArray undecodable = R"({"data":[{"items_json":[{"denom":5,"qty":1}],"total_counted_cents":500},)"
                                   R"({"items_json":[{"denom":5,"qty":true}],"total_counted_cents":500}]})";
    // Here the later count has `true` as a quantity, which does not decode, so the whole reply is
    // refused although the first count is good.
    EXPECT_EQ(refusal([&] { ZeltoConnectedCashWire::denominations(undecodable); }), kFiguresWireInvalid);

    struct Case {
        const char* name;
        QByteArray body;
    };
    // Where it matters the totals are kept consistent, so only the named fault is left: 1000001
    // pieces of 1 peso do make 100000100 cents. A face value may not repeat even with quantity 0.
    // The subtotal of 5 fails because it is in pesos where 500 cents are due. A quantity may be
    // text, but a face value may not.
    const Case cases[] = {
        {"no items", countReply("", "0")},
        {"a coin that does not exist", countReply(R"({"denom":0.2,"qty":1})", "20")},
        {"over a million", countReply(R"({"denom":1,"qty":1000001})", "100000100")},
        {"a face value twice", countReply(R"({"denom":5,"qty":1},{"denom":5,"qty":0})", "500")},
        {"a total that differs", countReply(R"({"denom":5,"qty":1})", "501")},
        {"a subtotal that differs", countReply(R"({"denom":5,"qty":1,"subtotal":5})", "500")},
        {"denom as text", countReply(R"({"denom":"5","qty":1})", "500")},
        {"no data", R"({})"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(refusal([&] { ZeltoConnectedCashWire::denominations(row.body); }), kFiguresWireInvalid) << row.name;
}

// `code` is a whole member with its key, or empty to leave it out, and an empty `review` leaves
// out the session. The comma is added only when both are there.
QByteArray pendingSessionBody(const QString& code, const QString& review)
{
    QString body = u'{' + code;
    if (!review.isEmpty())
        body += (code.isEmpty() ? QString() : QStringLiteral(",")) + QStringLiteral(R"("session":)") + review;
    return (body + u'}').toUtf8();
}

TEST(ZeltoConnectedCashFiguresWire, CloseHeldForApproval)
{
    // The requesting user is a number here, and the decoder is expected to give it as the text
    // "7".
    const QString review = QStringLiteral(
        R"({"documentId":"s-1","session_status":"open","approval_status":"pending",)"
        R"("pending_close_payload_json":{"expected_cash_cents":10000,"counted_cash_cents":9000,"requested_by_user_id":7}})");
    const QString open = QStringLiteral(R"({"documentId":"s-1","session_status":"open"})");
    const auto held = ZeltoConnectedCashWire::pendingSession(pendingSessionBody(R"("code":"CLOSE_REQUIRES_APPROVAL")", review));
    // Both levels are checked before `requestedBy` is read, because the session and its settlement
    // can each be missing.
    ASSERT_TRUE(held && held->settlement);
    EXPECT_EQ(held->settlement->requestedBy, "7");
    // Without a code, a session that shows a pending close is enough. With another code the same
    // session gives no value, and neither does the right code without a session.
    EXPECT_TRUE(ZeltoConnectedCashWire::pendingSession(pendingSessionBody("", review)));
    EXPECT_FALSE(ZeltoConnectedCashWire::pendingSession(pendingSessionBody(R"("code":"CLOSE_REQUEST_PENDING")", review)));
    EXPECT_FALSE(ZeltoConnectedCashWire::pendingSession(pendingSessionBody(R"("code":"CLOSE_REQUIRES_APPROVAL")", {})));
    // The code says the close awaits approval but the session shows no pending close. That
    // contradiction is an error, not an empty result.
    EXPECT_EQ(refusal([&] {
                  ZeltoConnectedCashWire::pendingSession(pendingSessionBody(R"("code":"CLOSE_REQUIRES_APPROVAL")", open));
              }),
              kFiguresWireInvalid);
}

TEST(ZeltoCashDay, KeyInTheBranchZone)
{
    const QTimeZone minusSix(-6 * 3600);
    struct Case {
        QDateTime instant;
        QTimeZone zone;
        QString key;
    };
    // The day is that of the wall clock in the zone. At six hours behind UTC, 06:30 is 00:30 of
    // the same day, but 03:00 is 21:00 of the day before. The New Year case moves the year back as
    // well, and the year 987 shows that years are padded to four digits.
    const Case cases[] = {
        {QDateTime(QDate(2025, 3, 2), QTime(6, 30), QTimeZone::utc()), minusSix, "2025-03-02"},
        {QDateTime(QDate(2025, 3, 2), QTime(3, 0), QTimeZone::utc()), minusSix, "2025-03-01"},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc()), QTimeZone::utc(), "2024-02-29"},
        {QDateTime(QDate(2026, 1, 1), QTime(5, 0), QTimeZone::utc()), QTimeZone("America/Mexico_City"), "2025-12-31"},
        {QDateTime(QDate(987, 7, 4), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc(), "0987-07-04"},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(ZeltoCashDay::key(row.instant, row.zone), row.key);
        // Every key that `key` makes must also pass `isValid`.
        EXPECT_TRUE(ZeltoCashDay::isValid(row.key)) << row.key.toStdString();
    }
}

TEST(ZeltoCashDenominationRules, TypedQuantity)
{
    struct Case {
        QString text;
        std::optional<int64_t> quantity;
    };
    // The limit is 1000000 pieces, and leading zeros are accepted. Signs, blanks and decimals are
    // refused, not cleaned up, and empty text is no quantity instead of 0. The full-width digit
    // shows that only ASCII digits count, although Unicode classes it as a digit too.
    const Case cases[] = {
        {"0", 0},          {"0000001", 1},      {"1000000", 1'000'000}, {"1000001", std::nullopt},
        {"12345678", std::nullopt}, {"", std::nullopt},   {"+5", std::nullopt},   {"-5", std::nullopt},
        {" 5", std::nullopt},       {"5.0", std::nullopt}, {QStringLiteral("５"), std::nullopt},
    };
    for (const Case& row : cases)
        EXPECT_EQ(ZeltoCashDenominationRules::quantity(row.text), row.quantity) << row.text.toStdString();
}

}  // namespace

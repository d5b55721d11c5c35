/*
 * Checks how discount approvals and quotes are decoded and judged. approval() gives one valid
 * pending approval, and the tests change a copy of it to see decoding, effectiveStatus(),
 * validate() and matchesRequest() react. JSON of the wrong shape throws JsonError, while
 * validate() and make() throw an Error whose kind the tables compare. precheck() and handoff()
 * agree with each other by default, so a refused quote comes from what its row alters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"
#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/ZeltoConnectedServeDiscountQuote.h"

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;
using ApprovalStatus = Approval::Status;
using Error = ZeltoConnectedServeDiscountError;
using ZeltoConnectedJson::fromJson;

// 64 lower-case characters are a form validate() accepts; the acceptance table refuses 63 of them,
// and 64 with the last in upper case.
const QString kFingerprint = QString(64, u'a');

Approval approval()
{
    // The values go in by position, so a new or moved field must be matched here. The amounts
    // agree: 1000 of 10000 cents is 10 %, or 1000 basis points. The two nullopts are optional
    // fields left without a value.
    return {"apr-1", ApprovalStatus::pending, "Cliente frecuente", std::nullopt, 10000, 1000, 1000, kFingerprint,
            "2026-03-01T18:00:00Z", std::nullopt, {42, "Ana"}, {"branch-1"}};
}

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

TEST(ZeltoConnectedServeDiscountApproval, JsonRoundTripAndStrictDecoding)
{
    const Approval original = approval();
    // The comparison is of text, so it also fixes the order of the keys and that optional fields
    // without a value are left out, not written as null.
    EXPECT_EQ(writeJson(toJson(original)),
              R"({"documentId":"apr-1","status":"pending","reason":"Cliente frecuente","grossCents":10000,"discountCents":1000,)"
              R"("discountBasisPoints":1000,"cartFingerprint":")" + std::string(64, 'a')
                  + R"(","expiresAt":"2026-03-01T18:00:00Z","requester":{"id":42,"name":"Ana"},"branch":{"documentId":"branch-1"}})");
    EXPECT_EQ(fromJson<Approval>(toJson(original)), original);

    // An explicit null in an optional field is accepted and reads as no value; the table below
    // shows that expiresAt gets no such leave.
    JsonValue nulls = toJson(original);
    nulls.set("reason", nullptr);
    nulls.set("consumedAt", nullptr);
    EXPECT_FALSE(fromJson<Approval>(nulls).reason);

    struct Case {
        const char* name;
        std::function<void(JsonValue&)> change;
    };
    const Case cases[] = {
        {"unknown status", [](JsonValue& json) { json.set("status", "paused"); }},
        {"amount as text", [](JsonValue& json) { json.set("grossCents", "10000"); }},
        {"null expiry", [](JsonValue& json) { json.set("expiresAt", nullptr); }},
        {"requester without id", [](JsonValue& json) { json.set("requester", JsonValue(JsonValue::Object{{"name", "Ana"}})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue json = toJson(original);
        c.change(json);
        EXPECT_THROW(fromJson<Approval>(json), JsonError);
    }
}

TEST(ZeltoConnectedServeDiscountApproval, EffectiveStatus)
{
    struct Case {
        const char* name;
        ApprovalStatus stored;
        const char* expiresAt;
        const char* now;
        ApprovalStatus effective;
    };
    // The expiry instant itself counts as expired. In the fractional row 100 ms is before 250 ms,
    // so dropping the fraction would expire the approval too early. An expiry with a space for the
    // T expires a pending approval even when now is years earlier, while the rejected and consumed
    // rows keep their status whatever the expiry says.
    const Case cases[] = {
        {"pending a second before expiry", ApprovalStatus::pending, "2026-03-01T18:00:00Z", "2026-03-01T17:59:59Z", ApprovalStatus::pending},
        {"pending at its expiry", ApprovalStatus::pending, "2026-03-01T18:00:00Z", "2026-03-01T18:00:00Z", ApprovalStatus::expired},
        {"approved with fractional expiry", ApprovalStatus::approved, "2026-03-01T18:00:00.250Z", "2026-03-01T18:00:00.100Z",
         ApprovalStatus::approved},
        {"a space in place of the T", ApprovalStatus::pending, "2026-03-01 18:00:00Z", "2020-01-01T00:00:00Z", ApprovalStatus::expired},
        {"rejected stays rejected", ApprovalStatus::rejected, "2026-03-01T18:00:00Z", "2027-01-01T00:00:00Z", ApprovalStatus::rejected},
        {"consumed stays consumed", ApprovalStatus::consumed, "nunca", "2027-01-01T00:00:00Z", ApprovalStatus::consumed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Approval value = approval();
        value.status = c.stored;
        value.expiresAt = QString::fromLatin1(c.expiresAt);
        EXPECT_EQ(value.effectiveStatus(at(c.now)), c.effective);
    }
}

TEST(ZeltoConnectedServeDiscountApproval, AcceptanceTest)
{
    // The unchanged fixture must pass, or the refusals below would prove nothing about the field
    // each row changes.
    EXPECT_NO_THROW(approval().validate("branch-1"));
    struct Case {
        const char* name;
        std::function<void(Approval&)> change;
        bool accepted;
    };
    // The basis point rows leave discountCents at 1000, so accepting 0 and 10000 shows that the
    // range is checked and not the ratio to the amounts. The gross 0 row clears the discount too,
    // or it would also be a discount above the gross.
    const Case cases[] = {
        {"0 basis points", [](Approval& a) { a.discountBasisPoints = 0; }, true},
        {"10 000 basis points", [](Approval& a) { a.discountBasisPoints = 10000; }, true},
        {"an expired, consumed approval", [](Approval& a) { a.status = ApprovalStatus::consumed; a.consumedAt = "x"; }, true},
        {"another branch", [](Approval& a) { a.branch.documentId = "branch-2"; }, false},
        {"an id with a slash", [](Approval& a) { a.documentId = "apr/1"; }, false},
        {"requester 0", [](Approval& a) { a.requester.id = 0; }, false},
        {"gross 0", [](Approval& a) { a.grossCents = 0; a.discountCents = 0; }, false},
        {"discount above gross", [](Approval& a) { a.discountCents = 10001; }, false},
        {"-1 basis points", [](Approval& a) { a.discountBasisPoints = -1; }, false},
        {"10 001 basis points", [](Approval& a) { a.discountBasisPoints = 10001; }, false},
        {"an expiry with a space", [](Approval& a) { a.expiresAt = "2026-03-01 18:00:00Z"; }, false},
        {"an upper-case fingerprint", [](Approval& a) { a.cartFingerprint = QString(63, u'a') + u'A'; }, false},
        {"a fingerprint of 63", [](Approval& a) { a.cartFingerprint = QString(63, u'a'); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Approval value = approval();
        c.change(value);
        if (c.accepted) {
            EXPECT_NO_THROW(value.validate("branch-1"));
            continue;
        }
        try {
            value.validate("branch-1");
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), Error::Case::invalidResponse);
        }
    }
}

TEST(ZeltoConnectedServeDiscountApproval, SameRequestIgnoresTheDecision)
{
    // Status, comment, consumption time and the requester's name may differ within the same
    // request. The expiry is compared as a time: 18:00:00.000Z equals 18:00:00Z, while one second
    // more, further down, does not.
    Approval decided = approval();
    decided.status = ApprovalStatus::consumed;
    decided.decisionComment = "Autorizado";
    decided.consumedAt = "2026-03-01T17:00:00Z";
    decided.requester.name = "Ana María";
    decided.expiresAt = "2026-03-01T18:00:00.000Z";
    EXPECT_TRUE(approval().matchesRequest(decided));
    Approval other = approval();
    other.discountBasisPoints = 999;
    EXPECT_FALSE(approval().matchesRequest(other));
    other = approval();
    other.expiresAt = "2026-03-01T18:00:01Z";
    EXPECT_FALSE(approval().matchesRequest(other));
}

// The discount goes into the line alone; the evaluation stays at 500, so another value makes the
// two disagree. 2500 times 2 is the gross of 5000, and 500 of it is 1000 basis points.
QByteArray precheck(const char* outcome, int64_t discount = 500)
{
    return QStringLiteral(R"({"discountApprovalLines":[{"id":7,"sku":"CAF","name":"Café","price":2500,"qty":2,"taxCategory":"standard","discountCents":%1}],)"
                          R"("discountEvaluation":{"outcome":"%2","grossCents":5000,"discountCents":500,"discountBasisPoints":1000},"total":1})")
        .arg(QString::number(discount), QString::fromLatin1(outcome))
        .toUtf8();
}

ZeltoConnectedServeHandoff handoff()
{
    ZeltoConnectedServeHandoff value;
    value.registerDocumentId = "register-1";
    value.accountId = "account-1";
    value.revision = QString(64, u'b');
    value.tableDiscountCents = 500;
    return value;
}

TEST(ZeltoConnectedServeDiscountQuote, FromAPrecheck)
{
    const auto quote = ZeltoConnectedServeDiscountQuote::make(precheck("approval_required"), handoff());
    EXPECT_EQ(quote.accountID, "account-1");
    EXPECT_EQ(quote.registerID, "register-1");
    EXPECT_EQ(quote.grossCents, 5000);
    EXPECT_EQ(quote.discountBasisPoints, 1000);
    ASSERT_EQ(quote.lines.size(), 1u);

    ZeltoConnectedServeHandoff withoutDiscount = handoff();
    withoutDiscount.tableDiscountCents.reset();
    struct Case {
        const char* name;
        QByteArray reply;
        ZeltoConnectedServeHandoff handoff;
        Error::Case failure;
    };
    // An outcome other than approval_required, a missing table discount or a line total of 400
    // against 500 is reported as changed. Lines with no discount are an invalid response instead,
    // although 0 differs from 500 as well.
    const Case cases[] = {
        {"allowed", precheck("allowed"), handoff(), Error::Case::changed},
        {"blocked", precheck("blocked"), handoff(), Error::Case::changed},
        {"no table discount", precheck("approval_required"), withoutDiscount, Error::Case::changed},
        {"lines that disagree", precheck("approval_required", 400), handoff(), Error::Case::changed},
        {"lines without discount", precheck("approval_required", 0), handoff(), Error::Case::invalidResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ZeltoConnectedServeDiscountQuote::make(c.reply, c.handoff);
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), c.failure);
        }
    }
    // A body without the expected members fails in decoding, so the exception is a JsonError and
    // not an Error with a kind.
    EXPECT_THROW(ZeltoConnectedServeDiscountQuote::make("{}", handoff()), JsonError);
}

}  // namespace

/*
 * Checks the rules shared by kiosk requests, on folios, document ids and dates, and then the
 * review list of remote orders, from its request body to the acceptance of its rows. The review
 * rows are built as text from one valid row, so that a case can join several rows or pad the
 * reply. Acceptance depends on the role and the search passed to `read` as well as on the row, so
 * each case carries both.
 */
#include <gtest/gtest.h>

#include "connected/orders/wire/ZeltoConnectedKioskRemoteReviewWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

namespace {

const ZeltoConnectedScope kKioskWireScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};

TEST(ZeltoConnectedKioskWire, FoliosDocumentIdsAndDates)
{
    using namespace ZeltoConnectedKioskWire;
    using ZeltoConnectedKioskWire::date;
    // The longest accepted id has 128 characters.
    EXPECT_TRUE(validDocumentID(QString(128, 'a')));
    EXPECT_FALSE(validDocumentID(QString(129, 'a')));
    EXPECT_FALSE(validDocumentID("a/b"));
    EXPECT_TRUE(validFolio("K-1"));
    EXPECT_FALSE(validFolio("k-000001"));
    // Normalizing trims the ends and converts to upper case, while `validFolio` accepts no lower
    // case. A missing prefix or an inner blank is not repaired and gives no folio.
    EXPECT_EQ(normalizedFolio("  k-000001 \n"), QString("K-000001"));
    EXPECT_EQ(normalizedFolio("000001"), std::nullopt);
    EXPECT_EQ(normalizedFolio("K-00 01"), std::nullopt);
    EXPECT_TRUE(date("2026-03-14T18:00:00Z"));
    EXPECT_TRUE(date("2026-03-14T18:00:00.123Z"));
    // Both name one instant: 12:00 at six hours behind UTC is 18:00 UTC.
    EXPECT_EQ(date("2026-03-14T12:00:00-0600"), date("2026-03-14T18:00:00Z"));
    EXPECT_FALSE(date("2026-03-14 18:00:00Z"));
    // Well-formed, but February has no 30th day, so the calendar is checked too.
    EXPECT_FALSE(date("2026-02-30T18:00:00Z"));

    EXPECT_EQ(readInput(Selection::documentID("kiosk-1"), kKioskWireScope), QByteArray(R"({"registerDocumentId":"reg-1","documentId":"kiosk-1"})"));
    // `readInput` does not normalize, so a lower-case folio is refused here; a caller has to
    // normalize it first.
    EXPECT_THROW(readInput(Selection::folio("k-000001"), kKioskWireScope), ZeltoError);
    EXPECT_THROW(readInput(Selection::documentID("kiosk/1"), kKioskWireScope), ZeltoConnectedError);
    try {
        // Both the id and the register are wrong. `claimInput` reports a bad id first, `readInput`
        // the missing register.
        readInput(Selection::documentID("kiosk/1"), {"tenant-1", "tdoc-1", "branch-1", std::nullopt});
        ADD_FAILURE();
    } catch (const ZeltoConnectedError& error) {
        EXPECT_EQ(error, ZeltoConnectedError::registerRequired()) << "the register is checked first";
    }
}

// `rows` is the inside of the array, with commas between rows. The default limit is the 15 that
// `request` asks for; a reply naming another limit is refused.
QByteArray reviews(const QString& rows, int limit = 15)
{
    return QStringLiteral(R"({"data":[%1],"limit":%2})").arg(rows).arg(limit).toUtf8();
}

// A valid row of this register with `changes` set on it.
QString row(const char* changes = "{}")
{
    // The amounts agree: 1000 total - 400 paid = 600 remaining. Changing one alone breaks the sum.
    JsonValue json = parseJson(std::string_view(
        R"({"source":"kiosk_device","orderDocumentId":"ord-1","folio":"V-100","kioskFolio":null,"branchDocumentId":"branch-1",)"
        R"("registerDocumentId":"reg-1","ownedByCurrentOperator":true,"totalCents":1000,"paidCents":400,"remainingCents":600,)"
        R"("status":"pending","paymentState":"none_observed","terminal":null,"createdAt":"2026-03-14T18:00:00Z"})"));
    const JsonValue set = parseJson(std::string_view(changes));
    for (const auto& [key, value] : set.object())
        json.set(key, value);
    return QString::fromUtf8(writeJsonBytes(json));
}

TEST(ZeltoConnectedKioskRemoteReviewWire, RepliesAreTakenWholeOrRefused)
{
    using namespace ZeltoConnectedKioskRemoteReviewWire;
    using Role = ZeltoConnectedKioskDeviceRole;
    // A kiosk folio is normalized, a blank search leaves the member out, and another folio such as
    // v-100 keeps its case. An inner blank is refused.
    EXPECT_EQ(request(QString("  k-000001 "), kKioskWireScope), QByteArray(R"({"registerDocumentId":"reg-1","folio":"K-000001","limit":15})"));
    EXPECT_EQ(request(QString("   "), kKioskWireScope), QByteArray(R"({"registerDocumentId":"reg-1","limit":15})"));
    EXPECT_EQ(request(QString("v-100"), kKioskWireScope), QByteArray(R"({"registerDocumentId":"reg-1","folio":"v-100","limit":15})"));
    EXPECT_THROW(request(QString("V 100"), kKioskWireScope), ZeltoError);

    struct Case {
        const char* name;
        QByteArray reply;
        Role role;
        std::optional<QString> search;
        bool accepted;
    };
    // A canceled row may have 0 remaining although 1000 - 500 would leave 500. Sales may see only
    // their own rows, a supervisor also those of others, but not even an administrator gets rows
    // of another register. A search may match the kiosk folio, and two different orders for one
    // folio are refused. The 192,000 blanks are legal whitespace inside the array, so that reply
    // fails on size alone.
    const Case cases[] = {
        {"a pending row", reviews(row()), Role::sales, std::nullopt, true},
        {"remaining that does not add up", reviews(row(R"({"remainingCents":500})")), Role::sales, std::nullopt, false},
        {"limit 20", reviews(row(), 20), Role::sales, std::nullopt, false},
        {"another register", reviews(row(R"({"registerDocumentId":"reg-2"})")), Role::administrator, std::nullopt, false},
        {"another operator's row for sales", reviews(row(R"({"ownedByCurrentOperator":false})")), Role::sales, std::nullopt, false},
        {"another operator's row for a supervisor", reviews(row(R"({"ownedByCurrentOperator":false})")), Role::supervisor, std::nullopt, true},
        {"a canceled row with nothing left", reviews(row(R"({"status":"canceled","paidCents":500,"remainingCents":0})")), Role::sales,
         std::nullopt, true},
        {"verified paid while pending", reviews(row(R"({"paymentState":"verified_paid"})")), Role::sales, std::nullopt, false},
        {"a terminal above the total", reviews(row(R"({"terminal":{"provider":"clip","amountCents":1001}})")), Role::sales, std::nullopt, false},
        {"a counter row matched by its kiosk folio", reviews(row(R"({"source":"counter_queue","kioskFolio":"K-000001"})")), Role::sales,
         QString("k-000001"), true},
        {"a kiosk folio in lower case", reviews(row(R"({"source":"counter_queue","kioskFolio":"k-000001"})")), Role::sales, std::nullopt, false},
        {"two rows for one folio", reviews(row() + "," + row(R"({"orderDocumentId":"ord-2"})")), Role::sales, QString("V-100"), false},
        {"an id twice", reviews(row() + "," + row()), Role::sales, std::nullopt, false},
        {"an unknown status", reviews(row(R"({"status":"lost"})")), Role::sales, std::nullopt, false},
        {"a date without T", reviews(row(R"({"createdAt":"2026-03-14 18:00:00Z"})")), Role::sales, std::nullopt, false},
        {"over 192,000 bytes", reviews(row() + QString(192'000, ' ')), Role::sales, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted cases hold a single row, so the size also shows that the row was not silently
        // dropped.
        if (c.accepted)
            EXPECT_EQ(read(c.reply, kKioskWireScope, c.role, c.search).size(), 1u);
        else
            EXPECT_THROW(read(c.reply, kKioskWireScope, c.role, c.search), ZeltoConnectedError);
    }
}

}  // namespace

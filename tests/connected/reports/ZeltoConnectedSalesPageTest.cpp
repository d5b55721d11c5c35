/*
 * Checks how a page of sales is decoded from the service's JSON, and how a page of open balances
 * is merged from two such reads. Decoding is strict about amounts, ids and pagination, where one
 * bad row refuses the whole page, and lenient about blank names, unreadable date texts and
 * unfamiliar statuses. The merge takes a reader called once by status, for pending and for
 * cod_pending; it is tried first over replies held in memory and then through an account against a
 * loopback service, where timing and cancellation can be seen.
 */
#include <map>

#include <gtest/gtest.h>

#include "connected/gateway/ZeltoConnectedHistoryReads.h"
#include "connected/reports/ZeltoConnectedSalesPage.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using Status = ZeltoConnectedSaleSummary::Status;

// A reply of one row whose members are `members`, with the pagination
// given (none: no "meta").
QByteArray reply(const QByteArray& members, const QByteArray& pagination = R"({"page":1,"pageCount":4,"total":97})")
{
    // The row already holds an id and a total, so `members` must start with a comma or be empty. A
    // second "total" in `members` would lose to this one, which is why cases change the amount by
    // replacing the text 1250.
    QByteArray text = R"({"data":[{"documentId":"ord-1","total":1250)" + members + "}]";
    if (!pagination.isEmpty())
        text += R"(,"meta":{"pagination":)" + pagination + "}";
    return text + "}";
}

// ASSERT macros return without a value and cannot be used in a function that returns a sale.
// EXPECT goes on after a failure, so the empty case is handled here to keep front() off an empty
// vector.
ZeltoConnectedSaleSummary onlySale(const QByteArray& data)
{
    const ZeltoConnectedSalesPage page = ZeltoConnectedSalesPage::decode(data, 1);
    EXPECT_EQ(page.sales.size(), 1u);
    return page.sales.empty() ? ZeltoConnectedSaleSummary{} : page.sales.front();
}

TEST(ZeltoConnectedSalesPageTest, ReadsThePageAndItsRows)
{
    // The first row leans on the fallbacks: a blank source number gives no value, a blank first
    // name leaves just the trimmed last name, the text "0012" reads as 12, and a null paid gives
    // way to paid_cents.
    const QByteArray data = R"({"data":[)"
                            R"({"documentId":"ord-2","order_number":"  F-2 ","zelto_source_number":" ","order_status":"cod_pending",)"
                            R"("customer":{"firstName":"  ","lastName":" Pérez "},"date":"2025-03-14","createdAt":"2025-03-14T18:05:09.250Z",)"
                            R"("total":"0012","paid":null,"paid_cents":500,"remaining":"7","extra":[1]},)"
                            R"({"documentId":"ord-1","order_status":"Completed","total":1000000000000,"customer":null}],)"
                            R"("meta":{"pagination":{"page":2,"pageCount":5,"total":140}}})";
    const ZeltoConnectedSalesPage page = ZeltoConnectedSalesPage::decode(data, 2);
    EXPECT_EQ(page.page, 2);
    EXPECT_EQ(page.pageCount, 5);
    EXPECT_EQ(page.total, 140);
    ASSERT_EQ(page.sales.size(), 2u);
    const ZeltoConnectedSaleSummary& first = page.sales[0];
    EXPECT_EQ(first.id, QStringLiteral("ord-2"));
    EXPECT_EQ(first.folio, QStringLiteral("F-2"));
    EXPECT_EQ(first.originalFolio, std::nullopt);
    EXPECT_EQ(first.customer, QStringLiteral("Pérez"));
    EXPECT_EQ(first.status, Status::cod_pending);
    // The row's "date" is a day without a time, which does not serve as an instant, so the value
    // comes from createdAt, milliseconds included.
    EXPECT_EQ(first.date, QDateTime(QDate(2025, 3, 14), QTime(18, 5, 9, 250), Qt::UTC));
    EXPECT_EQ(first.totalCents, 12);
    EXPECT_EQ(first.paidCents, 500);
    EXPECT_EQ(first.remainingCents, 7);
    const ZeltoConnectedSaleSummary& second = page.sales[1];
    EXPECT_EQ(second.folio, std::nullopt);
    EXPECT_EQ(second.customer, std::nullopt);
    // An unfamiliar status does not refuse the row, unlike a status that is not a text.
    EXPECT_EQ(second.status, Status::unknown) << "the raw values match exactly";
    EXPECT_EQ(second.date, std::nullopt);
    // 10^12 is the largest total accepted; one more is refused in the cases further down.
    EXPECT_EQ(second.totalCents, 1'000'000'000'000);
    EXPECT_EQ(second.paidCents, std::nullopt);
}

TEST(ZeltoConnectedSalesPageTest, PagesWithoutPaginationOrWithPartOfItAreAccepted)
{
    struct Case {
        const char* name;
        QByteArray data;
        int64_t page;
        int64_t pageCount;
        std::optional<int64_t> total;
    };
    // Without pagination the asked page also becomes the page count: asking for page 3 gives 3 of
    // 3, so no next page is offered. In the repeated-key case the first pageCount, 2, wins over
    // -1, and the first total, null, means no total. The reply with the NUL is built with its
    // length of 13 bytes, or the stray bracket after the NUL would never reach the decoder.
    const Case cases[] = {
        {"no meta counts as the last page", R"({"data":[]})", 3, 3, std::nullopt},
        {"meta null", R"({"data":[],"meta":null})", 3, 3, std::nullopt},
        {"meta without pagination", R"({"data":[],"meta":{}})", 2, 2, std::nullopt},
        {"no page in the pagination", R"({"data":[],"meta":{"pagination":{"pageCount":1}}})", 2, 1, std::nullopt},
        {"an empty first page", R"({"data":[],"meta":{"pagination":{"page":1,"pageCount":0,"total":0}}})", 1, 0, 0},
        {"meta before data", R"({"meta":{"pagination":{"pageCount":3}},"data":[]})", 2, 3, std::nullopt},
        {"of a key given twice the first counts",
         R"({"data":[],"data":7,"meta":{"pagination":{"pageCount":2,"pageCount":-1,"total":null,"total":-5}},"meta":3})",
         1, 2, std::nullopt},
        {"a NUL byte ends the reply", QByteArray("{\"data\":[]}\0]", 13), 3, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoConnectedSalesPage page = ZeltoConnectedSalesPage::decode(c.data, c.page);
        EXPECT_EQ(page.page, c.page);
        EXPECT_EQ(page.pageCount, c.pageCount);
        EXPECT_EQ(page.total, c.total);
        EXPECT_TRUE(page.sales.empty());
    }
}

TEST(ZeltoConnectedSalesPageTest, OneBadRowOrAContradictingPaginationRefusesTheWholePage)
{
    // The ids ord-0 to ord-30 all differ, so it is the number of rows and not a repeated id that
    // refuses this page.
    QByteArray thirtyOne = R"({"data":[)";
    for (int i = 0; i < 31; ++i)
        thirtyOne += (i ? "," : "") + QByteArray(R"({"documentId":"ord-)") + QByteArray::number(i) + R"(","total":1})";
    thirtyOne += "]}";
    struct Case {
        const char* name;
        QByteArray data;
    };
    // Replacing 1250 touches just the row's total, since the default pagination holds no such
    // digits. Two cases play on the order of keys: one makes the first total null while a good one
    // follows, the other removes the first so that the null is the one read. Broken values are
    // refused even under keys the decoder does not use, because the reply as a whole must be valid
    // JSON.
    const Case cases[] = {
        {"not JSON", "<html>"},
        {"no data", R"({"meta":{}})"},
        {"null data", R"({"data":null})"},
        {"data that is an object", R"({"data":{}})"},
        {"a NUL byte inside the reply", QByteArray("{\"data\":[\0]}", 12)},
        {"text after the reply", R"({"data":[]} [])"},
        {"a malformed value under a key not read", reply(R"(,"tax_snapshot":{"quoteHash":"a","version":tru})")},
        {"a number no double holds under a key not read", reply(R"(,"subtotal":1e400)")},
        {"a first total that is null", reply(R"(,"total":1250)").replace(R"("total":1250,)", R"("total":null,)")},
        {"a creation date that is not a text beside a good date",
         reply(R"(,"date":"2025-03-14T18:05:09Z","createdAt":1741975509)")},
        {"a row that is not an object", R"({"data":[7]})"},
        {"no document id", R"({"data":[{"total":1}]})"},
        {"an empty document id", R"({"data":[{"documentId":"","total":1}]})"},
        {"no total", R"({"data":[{"documentId":"ord-1"}]})"},
        {"a null total", reply(R"(,"total":null)").replace(R"("total":1250,)", "")},
        {"a total with decimals", reply("").replace("1250", R"("12.50")")},
        {"a signed total", reply("").replace("1250", R"("-1")")},
        {"a total with a space", reply("").replace("1250", R"(" 1")")},
        {"an empty total", reply("").replace("1250", R"("")")},
        {"a fractional number", reply("").replace("1250", "12.5")},
        {"a boolean total", reply("").replace("1250", "true")},
        {"a total over 10^12", reply("").replace("1250", "1000000000001")},
        {"a text total over 10^12", reply("").replace("1250", R"("1000000000001")")},
        {"a total past 64 bits", reply("").replace("1250", R"("99999999999999999999")")},
        {"a negative total", reply("").replace("1250", "-1")},
        {"an invalid paid does not fall back", reply(R"(,"paid":"1a","paid_cents":5)")},
        {"a number as folio", reply(R"(,"order_number":12)")},
        {"a number as status", reply(R"(,"order_status":1)")},
        {"a customer that is a text", reply(R"(,"customer":"Ana")")},
        {"a number as first name", reply(R"(,"customer":{"firstName":1})")},
        {"thirty-one rows", thirtyOne},
        {"one id twice", R"({"data":[{"documentId":"a","total":1},{"documentId":"a","total":2}]})"},
        {"another page than asked", reply("", R"({"page":2,"pageCount":4})")},
        {"pagination without page count", reply("", R"({"page":1})")},
        {"a negative page count", reply("", R"({"page":1,"pageCount":-1})")},
        {"a negative total count", reply("", R"({"pageCount":1,"total":-1})")},
        {"meta that is not an object", R"({"data":[],"meta":[]})"},
        {"pagination that is not an object", R"({"data":[],"meta":{"pagination":"1/4"}})"},
        {"a page count that is not whole", reply("", R"({"page":1,"pageCount":1.5})")},
        {"a page count in a text", reply("", R"({"page":1,"pageCount":"4"})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Page 1 is asked for throughout, which makes the reply that says page 2 a
            // contradiction.
            ZeltoConnectedSalesPage::decode(c.data, 1);
            ADD_FAILURE() << "accepted " << c.data.toStdString();
        } catch (const ZeltoConnectedError& error) {
            // The same error type also carries failures such as an HTTP status, so the kind is
            // compared and not just the type.
            EXPECT_EQ(error.kind(), ZeltoConnectedError::Case::invalidResponse);
        }
    }
}

TEST(ZeltoConnectedSalesPageTest, AmountsAndFallbacksOfOneRow)
{
    EXPECT_EQ(onlySale(reply(R"(,"paid":null,"paid_cents":"500")")).paidCents, 500);
    // Zero is an amount of its own and must not be taken for a missing one.
    EXPECT_EQ(onlySale(reply(R"(,"remaining_cents":0)")).remainingCents, 0);
    // A date text that cannot be read falls back to createdAt, whereas an unreadable "paid"
    // refuses the page without trying paid_cents.
    EXPECT_EQ(onlySale(reply(R"(,"date":"ayer","createdAt":"2025-03-14T18:05:09Z")")).date,
              QDateTime(QDate(2025, 3, 14), QTime(18, 5, 9), Qt::UTC));
    // The offset may come without a colon, and the result is the same instant in UTC: 12:05:09 at
    // -0600 is 18:05:09.
    EXPECT_EQ(onlySale(reply(R"(,"date":"2025-03-14T12:05:09-0600")")).date,
              QDateTime(QDate(2025, 3, 14), QTime(18, 5, 9), Qt::UTC));
    EXPECT_EQ(onlySale(reply(R"(,"customer":{"firstName":" Ana ","lastName":"Ruiz"})")).customer, QStringLiteral("Ana Ruiz"));
    EXPECT_EQ(onlySale(reply(R"(,"order_number":"   ")")).folio, std::nullopt);
    // A number is read exactly, whatever its form.
    EXPECT_EQ(onlySale(reply("").replace("1250", "1e2")).totalCents, 100);
    // What counts is whether the value is whole, not how it is written: 1250.0 passes here, while
    // 12.5 is refused above.
    EXPECT_EQ(onlySale(reply("").replace("1250", "1250.0")).totalCents, 1250);
}

// The row is read as the service wrote it, whatever the order of its keys:
// the first of a key given twice counts, and a fallback key stands in only
// for a key that is missing or null, so a bad fallback beside a good key is
// never looked at.
TEST(ZeltoConnectedSalesPageTest, RepeatedKeysAndFallbacksOfOneRow)
{
    // Paid is 7, so the "bad" paid_cents is not looked at. The first remaining is null, which
    // sends the reader to remaining_cents, "4", although a later remaining says 3. In the same way
    // the first date, null, leads to createdAt and not to the second date. The firstName of 7 sits
    // inside "extra" and must not be mistaken for the customer's own.
    const ZeltoConnectedSaleSummary sale = onlySale(
        R"({"data":[{"paid_cents":"bad","remaining_cents":"4","createdAt":"2025-03-14T18:05:09Z","total":1250,)"
        R"("documentId":"ord-1","documentId":"ord-9","customer":{"extra":[{"firstName":7}],"lastName":"Ruiz","lastName":7},)"
        R"("total":"x","paid":7,"remaining":null,"remaining":3,"order_status":"canceled","order_status":"completed",)"
        R"("customer":7,"date":null,"date":"2025-03-14T10:00:00Z"}]})");
    EXPECT_EQ(sale.id, QStringLiteral("ord-1"));
    EXPECT_EQ(sale.totalCents, 1250);
    EXPECT_EQ(sale.customer, QStringLiteral("Ruiz"));
    EXPECT_EQ(sale.status, Status::canceled);
    EXPECT_EQ(sale.date, QDateTime(QDate(2025, 3, 14), QTime(18, 5, 9), Qt::UTC));
    EXPECT_EQ(sale.paidCents, 7);
    EXPECT_EQ(sale.remainingCents, 4);
}

TEST(ZeltoConnectedSalesPageTest, AStatusIsBuiltOnlyFromItsExactRawValue)
{
    // Each status must survive the trip to its raw value and back, `unknown` included, so two
    // statuses can never share a raw value.
    for (const Status status : {Status::pending, Status::completed, Status::canceled, Status::refunded,
                                Status::cod_pending, Status::unknown})
        EXPECT_EQ(saleStatus(rawValue(status)), status);
    // An unmatched text gives no value here; it is the row decoder that turns this into `unknown`,
    // as "Completed" showed above.
    EXPECT_EQ(saleStatus(QStringLiteral("Pending")), std::nullopt);
    EXPECT_EQ(saleStatus(QString()), std::nullopt);
    // The order's own word for a finished sale, in the list and alone.
    EXPECT_EQ(saleStatus(QStringLiteral("complete")), Status::completed);
    EXPECT_EQ(saleStatus(QStringLiteral("Complete")), std::nullopt);
    EXPECT_EQ(onlySale(R"({"data":[{"documentId":"ord-1","order_status":"complete","total":5}]})").status,
              Status::completed);
}

}  // namespace

// The pending-only page, over reads answered from memory by status.
namespace pending {

using Replies = std::map<Status, QByteArray>;

// The pagination always says page 1, so a test that asks for another page has to rewrite that
// number or the decoder refuses the reply. The total of 99 is there to show that the merged page
// does not pass it on.
QByteArray page(const QByteArray& rows, int64_t pageCount)
{
    return R"({"data":[)" + rows + R"(],"meta":{"pagination":{"page":1,"pageCount":)" + QByteArray::number(pageCount)
           + R"(,"total":99}}})";
}

// Without a date the row has neither "date" nor "createdAt", which makes it an undated sale.
QByteArray row(const char* id, const char* status, int64_t paid, int64_t remaining, int64_t total,
               const char* date = nullptr)
{
    QByteArray text = QByteArray(R"({"documentId":")") + id + R"(","order_status":")" + status + R"(","paid":)"
                      + QByteArray::number(paid) + R"(,"remaining":)" + QByteArray::number(remaining) + R"(,"total":)"
                      + QByteArray::number(total);
    if (date)
        text += QByteArray(R"(,"date":")") + date + "\"";
    return text + "}";
}

// The replies live in the lambda object and not in the coroutine's frame, so that object must
// outlive the tasks it starts. A read by a status that has no reply makes at() throw instead of
// yielding an empty page.
ZeltoConnectedSalesPage::ReadByStatus from(Replies replies)
{
    return [replies](Status status, ZeltoCancelToken) -> QCoro::Task<QByteArray> {
        co_return replies.at(status);
    };
}

std::vector<QString> ids(const ZeltoConnectedSalesPage& page)
{
    std::vector<QString> result;
    for (const ZeltoConnectedSaleSummary& sale : page.sales)
        result.push_back(sale.id);
    return result;
}

TEST(ZeltoConnectedSalesPagePendingTest, KeepsOpenBalancesOnceNewestFirst)
{
    struct Case {
        const char* name;
        QByteArray pendingRows;
        QByteArray deliveryRows;
        std::vector<QString> kept;
    };
    // A row stays when its status is still open, something remains, and paid plus remaining equals
    // the total: 0 + 500 = 500 is kept, while 0 + 500 against 600 is dropped. Merge order is the
    // pending rows followed by the cod_pending ones, so u1, d, u2 becomes d, u1, u2 once the dated
    // row moves to the front.
    const Case cases[] = {
        {"an order in both reads is listed once, from the pending read",
         row("a", "pending", 0, 500, 500, "2025-03-01T10:00:00Z"),
         row("a", "cod_pending", 0, 500, 500, "2025-03-01T10:00:00Z"), {"a"}},
        {"nothing paid and the whole total open stays", row("a", "pending", 0, 500, 500), "", {"a"}},
        {"paid and open not adding up to the total is dropped", row("a", "pending", 0, 500, 600), "", {}},
        {"nothing open is dropped", row("a", "pending", 500, 0, 500), "", {}},
        {"a completed row from either read is dropped", row("a", "completed", 0, 500, 500),
         row("b", "completed", 0, 500, 500), {}},
        {"a row without paid is dropped", R"({"documentId":"a","order_status":"pending","remaining":5,"total":5})", "",
         {}},
        {"newest first across both reads", row("a", "pending", 0, 1, 1, "2025-03-01T10:00:00Z"),
         row("b", "cod_pending", 0, 1, 1, "2025-03-02T10:00:00Z"), {"b", "a"}},
        {"undated rows last, in their merge order",
         row("u1", "pending", 0, 1, 1) + "," + row("d", "pending", 0, 1, 1, "2025-03-01T10:00:00Z"),
         row("u2", "cod_pending", 0, 1, 1), {"d", "u1", "u2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reads report 2 and 5 pages and the larger counts, so paging can go on until the
        // longer list ends. This holds even where the filter leaves no rows.
        const ZeltoConnectedSalesPage result = ConnectedTest::await(ZeltoConnectedSalesPage::pending(
            1, from({{Status::pending, page(c.pendingRows, 2)}, {Status::cod_pending, page(c.deliveryRows, 5)}})));
        EXPECT_EQ(ids(result), c.kept);
        EXPECT_EQ(result.page, 1);
        EXPECT_EQ(result.pageCount, 5);
        EXPECT_EQ(result.total, std::nullopt);
    }
}

TEST(ZeltoConnectedSalesPagePendingTest, EitherReadFailingFailsThePage)
{
    // A good reply stands beside each single bad one, so the failure can come from that one read
    // alone. "{" is broken JSON, while "[]" is valid JSON of the wrong shape.
    const QByteArray good = page(row("a", "pending", 0, 1, 1), 1);
    struct Case {
        const char* name;
        QByteArray pendingReply;
        QByteArray deliveryReply;
    };
    for (const Case& c : {Case{"pending undecodable", "{", good}, Case{"cod_pending undecodable", good, "[]"},
                          Case{"both undecodable", "{", "[]"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ConnectedTest::await(ZeltoConnectedSalesPage::pending(
                         1, from({{Status::pending, c.pendingReply}, {Status::cod_pending, c.deliveryReply}}))),
                     ZeltoConnectedError);
    }
}

}  // namespace pending

// The two reads through the real account against the loopback service.
class PendingOverServiceTest : public AccountTest {};

TEST_F(PendingOverServiceTest, BothReadsLeaveTogetherAndAFailureEndsTheOther)
{
    ready();
    // The member is bound to a local reference so that the lambda below can capture the account
    // itself, without going through the fixture.
    ZeltoConnectedAccount& account = *this->account;
    const ZeltoConnectedScope scope = this->scope();
    // The cancel token must be handed on to the account's read; the second half of the test
    // depends on it to end the request that is still open.
    const auto read = [&account, scope](Status status, ZeltoCancelToken cancel) {
        return ZeltoConnectedHistoryReads::saleHistory(account, QStringLiteral("A-"), 2, status, scope, cancel);
    };
    // Replies in either order: the pending read answers last.
    service.on("GET", QStringLiteral("/api/mobile/pos/orders"), [](const FakeService::Request& request) {
        // A held request stays unanswered until answerHeld is called, which fixes the order of the
        // replies without relying on delays.
        if (request.queryValue("status") == QStringLiteral("pending"))
            return FakeService::Reply::hold();
        return FakeService::Reply::text(200, pending::page(pending::row("b", "cod_pending", 0, 3, 3), 1)
                                                 .replace(R"("page":1)", R"("page":2)"));
    });
    ConnectedTest::Started<ZeltoConnectedSalesPage> both(ZeltoConnectedSalesPage::pending(2, read));
    // The pending read is still held, so a merge that waited for its answer before sending the
    // other read would never reach two requests.
    ASSERT_TRUE(service.waitForRequests(QStringLiteral("/api/mobile/pos/orders"), 2));
    EXPECT_FALSE(both.done()) << "the page waits for both reads";
    // Either read may arrive first, so only the search and the page, which both carry, are checked
    // and not the status.
    const FakeService::Request first = service.requests(QStringLiteral("/api/mobile/pos/orders")).first();
    EXPECT_EQ(first.queryValue("q"), QStringLiteral("A-"));
    EXPECT_EQ(first.queryValue("page"), QStringLiteral("2"));
    // 1 paid and 3 remaining add up to the total of 4, so this row passes the open-balance filter.
    service.answerHeld(service.heldIndex(QStringLiteral("/api/mobile/pos/orders")),
                       FakeService::Reply::text(200, pending::page(pending::row("a", "pending", 1, 3, 4), 1)
                                                         .replace(R"("page":1)", R"("page":2)")));
    // Neither row has a date, so they keep the merge order: "a" from the pending read comes first
    // although its reply arrived last.
    EXPECT_EQ(pending::ids(both.result()), (std::vector<QString>{"a", "b"}));

    // cod_pending failing alone fails the page; the pending read held open
    // is ended, not left waiting.
    service.clearLog();
    service.on("GET", QStringLiteral("/api/mobile/pos/orders"), [](const FakeService::Request& request) {
        if (request.queryValue("status") == QStringLiteral("pending"))
            return FakeService::Reply::hold();
        return FakeService::Reply::empty(500);
    });
    // The later check looks at the growth from here, so it does not matter whether the read held
    // in the first half is still counted.
    const int heldBefore = service.heldCount();
    ConnectedTest::Started<ZeltoConnectedSalesPage> failing(ZeltoConnectedSalesPage::pending(1, read));
    ASSERT_TRUE(service.waitForRequests(QStringLiteral("/api/mobile/pos/orders"), 2));
    // The pending read is the held one; the page fails only once it ended.
    EXPECT_EQ(service.heldCount(), heldBefore + 1);
    const std::optional<ZeltoConnectedError> error = ConnectedTest::failure<ZeltoConnectedError>(failing);
    ASSERT_TRUE(error);
    // The page reports the 500 that caused the failure, not the cancellation of the pending read
    // that followed from it.
    EXPECT_EQ(error->description(), ZeltoConnectedError::status(500).description());
    // The service may notice the ended request a little after the error is delivered, so its state
    // is polled, with events processed in between, for up to 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.heldWaiting() == 0; }, 20000)) << "no read left open";
}

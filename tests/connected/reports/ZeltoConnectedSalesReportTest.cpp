/*
 * Runs the sales report collector against pages held in memory and checks the CSV it builds, the
 * refusals it raises and the way it stops. A PageReply describes one page; encode() turns it into
 * the JSON bytes of a service reply, and collect() hands those bytes out by page number while
 * noting requests and progress. The replies repeat the scope, filters and "asOf" of the constants
 * below, so a plain page is accepted and a refusal comes from the one thing a case changes. The
 * last test calls the collector directly, because it needs its own scope check and cancel token.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "connected/reports/ZeltoConnectedSalesReport.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"

namespace {

// encode() writes "tenant-1" and "branch-1" as literals, so changing them here alone turns the
// plain replies into mismatches.
const ZeltoConnectedScope kReportScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
// The empty search and the two "all" filters correspond to the empty "query", "status" and
// "paymentMethod" strings that encode() sends back.
const ZeltoConnectedReportFilters kFilters{{"2026-03-01", "2026-03-14"}, QString(), ZeltoConnectedReportStatus::all,
                                           ZeltoConnectedReportTender::all};
// One instant plays three parts: the "asOf" of each plain reply, the pin expected on requests
// after page 1, and the last column of the CSV.
const QString kAsOf = QStringLiteral("2026-03-14T18:00:00.000Z");

// These messages are spelled out in full, so a change of wording in the collector has to be
// repeated here. kInvalid is read from the error itself and follows it.
const QString kMismatch = QStringLiteral("El reporte no coincide con la sucursal, los filtros o el intervalo seleccionado.");
const QString kTooLarge = QStringLiteral("El reporte supera 50,000 órdenes. Elige un intervalo más corto.");
const QString kChanged = QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar.");
const QString kRepeated = QStringLiteral("Quembino devolvió órdenes repetidas. Actualiza el reporte.");
const QString kIncomplete = QStringLiteral("Quembino devolvió un reporte incompleto.");
const QString kInvalid = ZeltoConnectedError::invalidResponse().description();

// The id fills both "documentId" and "orderNumber", so two calls with the same id give a repeated
// order. The amounts agree (100 paid, 0 remaining, 100 in total), while subtotal, tax and tip are
// left out, which the collector has to accept.
JsonValue order(const QString& id)
{
    return parseJson(QStringLiteral(R"({"documentId":"%1","orderNumber":"F-%1","date":"2026-03-02T18:05:09Z",)"
                                    R"("status":"completed","customerName":"","totalCents":100,"paidCents":100,)"
                                    R"("remainingCents":0,"paymentMethods":["cash"],"imported":false})")
                         .arg(id)
                         .toUtf8());
}

// One page of a report of `total` orders in `pageCount` pages, as the
// service answers it for kFilters and kScope.
struct PageReply {
    JsonValue::Array rows;
    // The page count and the total are set apart from the rows, so that a case can make them
    // contradict what the page holds.
    int64_t pageCount = 1;
    int64_t total = 0;
    // Changes to the reply's "meta" before it is sent.
    std::function<void(JsonValue& meta)> tweak;
};

// The number given is echoed as the page, so a plain reply matches its request. The page size is
// fixed at 100 whatever the number of rows.
QByteArray encode(const PageReply& page, int64_t number)
{
    JsonValue snapshot(JsonValue::Object{{"version", int64_t(1)},
                                         {"tenantId", "tenant-1"},
                                         {"branchDocumentId", "branch-1"},
                                         {"fromDay", "2026-03-01"},
                                         {"toDay", "2026-03-14"},
                                         {"status", ""},
                                         {"paymentMethod", ""},
                                         {"query", ""},
                                         {"asOf", kAsOf},
                                         {"timezone", "America/Mexico_City"},
                                         {"currency", "MXN"},
                                         {"locale", "es_MX"}});
    JsonValue meta(JsonValue::Object{
        {"pagination", JsonValue(JsonValue::Object{
                           {"page", number}, {"pageSize", int64_t(100)}, {"pageCount", page.pageCount}, {"total", page.total}})},
        {"report", std::move(snapshot)}});
    // The tweak runs after the whole "meta" is built, so what it sets wins over the values above.
    // An empty std::function would throw when called, hence the test.
    if (page.tweak)
        page.tweak(meta);
    return writeJsonBytes(JsonValue(JsonValue::Object{{"data", JsonValue(page.rows)}, {"meta", std::move(meta)}}));
}

// Changes one key inside a part of "meta" by copying that part, altering the copy and storing it
// back. The part must already exist, since the result of find() is dereferenced unchecked;
// "report" and "pagination" are the two used here.
void set(JsonValue& meta, const char* part, const char* key, JsonValue value)
{
    JsonValue inner = *meta.find(part);
    inner.set(key, std::move(value));
    meta.set(part, std::move(inner));
}

// One request as the loader saw it. The defaulted comparison lets a test check the whole sequence
// of requests in a single EXPECT_EQ.
struct Asked {
    int64_t page;
    std::optional<QString> asOf;
    bool operator==(const Asked&) const = default;
};

// Collects the report `pages` answer, noting what was asked.
ZeltoConnectedSalesReport::Export collect(const std::vector<PageReply>& pages, std::vector<Asked>* asked = nullptr,
                                          std::vector<std::pair<int64_t, int64_t>>* progress = nullptr)
{
    // The scope check is an empty function here, so it never ends the collection; the last test
    // covers a check that throws.
    return ConnectedTest::await(ZeltoConnectedSalesReport::collect(
        kFilters, kReportScope, [] {},
        [pages, asked](int64_t page, std::optional<QString> asOf, ZeltoCancelToken) -> QCoro::Task<QByteArray> {
            if (asked)
                asked->push_back({page, asOf});
            // Pages count from 1 and the vector from 0. A request beyond the supplied pages throws
            // from at(), so a case that announces more pages than it supplies passes only if the
            // collector refuses before asking further.
            co_return encode(pages.at(size_t(page - 1)), page);
        },
        [progress](int64_t accepted, int64_t total) {
            if (progress)
                progress->emplace_back(accepted, total);
        }));
}

// Each of the three orders carries different edge cases, and the expected file shows how each one
// is written. A column added, moved or renamed has to be changed in the header and in all three
// rows.
TEST(ZeltoConnectedSalesReportTest, ThreePagesGiveTheFileByteForByte)
{
    // The customer name contains a parenthesis followed by a quote, which would close a plain raw
    // string, hence the x delimiter. The name begins with "=" and is expected with an apostrophe
    // in front, so that a spreadsheet reads it as text. The missing tip is expected as 0.00.
    const JsonValue first = parseJson(
        R"({"documentId":"d1","orderNumber":"A-1","date":"2026-03-02T18:05:09Z","status":"completed",)"
        R"x("customerName":"=SUM(A1)","subtotalCents":100000,"taxCents":16000,"totalCents":116000,"paidCents":116000,)x"
        R"("remainingCents":0,"paymentMethods":["cash","card"],"imported":false})");
    // 01:00:00.250Z on 3 March is 19:00:00 on 2 March in Mexico City, six hours behind, and the
    // fraction is dropped. Paid 300 plus remaining 200 makes 500, not the total of 600, and both
    // cells are expected as "No disponible", as is the null subtotal. The status "layaway" and the
    // method "Vale" are expected unchanged.
    const JsonValue second = parseJson(
        R"({"documentId":"d2","orderNumber":"A-2","date":"2026-03-03T01:00:00.250Z","status":"layaway",)"
        R"("customerName":"Ana \"La\" Pérez","subtotalCents":null,"taxCents":5,"totalCents":600,"paidCents":300,)"
        R"("remainingCents":200,"tipCents":0,"paymentMethods":["Vale"],"imported":true})");
    // The offset is written without a colon and already matches local time, so 12:00:00 stays as
    // it is. The space before "-x" does not spare the name its apostrophe. The tax key is missing
    // and is expected as "No disponible", not as zero.
    const JsonValue third = parseJson(
        R"({"documentId":"d3","orderNumber":"A-3","date":"2026-03-04T12:00:00-0600","status":"cod_pending",)"
        R"("customerName":" -x","subtotalCents":1000,"totalCents":1150,"paidCents":0,"remainingCents":1150,)"
        R"("tipCents":150,"paymentMethods":[],"imported":false})");
    std::vector<Asked> asked;
    std::vector<std::pair<int64_t, int64_t>> progress;
    const ZeltoConnectedSalesReport::Export result =
        collect({{{first}, 3, 3, {}}, {{second}, 3, 3, {}}, {{third}, 3, 3, {}}}, &asked, &progress);
    // The file starts with the UTF-8 byte order mark. CRLF stands between rows and not after the
    // last one, so the expected text ends with a closing quote.
    const QByteArray expected =
        "\xEF\xBB\xBF"
        R"("Orden","Documento","Fecha de la orden","Zona horaria","Sucursal","Cliente","Estado","Métodos confirmados",)"
        R"("Moneda","Subtotal","Impuestos","Propinas de Vivid","Total de la orden","Pagado confirmado",)"
        R"("Saldo confirmado","Importada de Zelto Ondravel","Consulta iniciada UTC")"
        "\r\n"
        R"x("A-1","d1","02/03/26, 12:05:09","America/Mexico_City","branch-1","'=SUM(A1)","Pagada",)x"
        R"("Efectivo / Tarjeta débito","MXN","1000.00","160.00","0.00","1160.00","1160.00","0.00","No",)"
        R"("2026-03-14T18:00:00.000Z")"
        "\r\n"
        R"("A-2","d2","02/03/26, 19:00:00","America/Mexico_City","branch-1","Ana ""La"" Pérez","layaway","Vale",)"
        R"("MXN","No disponible","0.05","0.00","6.00","No disponible","No disponible","Sí","2026-03-14T18:00:00.000Z")"
        "\r\n"
        R"("A-3","d3","04/03/26, 12:00:00","America/Mexico_City","branch-1","' -x","Contra entrega","","MXN",)"
        R"("10.00","No disponible","1.50","11.50","0.00","11.50","No","2026-03-14T18:00:00.000Z")";
    // The comparison as text gives a readable difference when it fails; the one on bytes below it
    // is the exact check.
    EXPECT_EQ(QString::fromUtf8(result.data), QString::fromUtf8(expected));
    EXPECT_EQ(result.data, expected);
    EXPECT_EQ(result.count, 3);
    // Page 1 unpinned, every later page pinned to its "asOf".
    EXPECT_EQ(asked, (std::vector<Asked>{{1, std::nullopt}, {2, kAsOf}, {3, kAsOf}}));
    // Progress is told once per page with the running count of accepted orders, here one more each
    // time, against the announced total of 3.
    EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{1, 3}, {2, 3}, {3, 3}}));
}

TEST(ZeltoConnectedSalesReportTest, AnEmptyReportIsTheHeaderAlone)
{
    // A report without orders may announce either no pages or a single empty one; both have to
    // give the same file.
    for (const int64_t pageCount : {0, 1}) {
        const ZeltoConnectedSalesReport::Export result = collect({{{}, pageCount, 0, {}}});
        EXPECT_EQ(result.count, 0);
        EXPECT_TRUE(result.data.startsWith("\xEF\xBB\xBF\"Orden\""));
        // Rows are separated by CRLF, so a file without one holds the header and nothing more.
        EXPECT_FALSE(result.data.contains("\r\n"));
    }
}

// Replaces a single value in an otherwise acceptable order, so that the refusal can be laid to
// that value.
JsonValue withRow(const char* key, JsonValue value)
{
    JsonValue row = order("x");
    row.set(key, std::move(value));
    return row;
}

// Removes the member itself, which is not the same as setting it to null. Used for
// "paymentMethods", which must be present even when it is an empty list.
JsonValue without(const char* key)
{
    JsonValue row = order("x");
    std::erase_if(row.object(), [key](const auto& member) { return member.first == key; });
    return row;
}

TEST(ZeltoConnectedSalesReportTest, RefusesEveryReplyThatBreaksTheRules)
{
    using Tweak = std::function<void(JsonValue&)>;
    // The key and value are captured by copy because the tweak runs later, inside encode(), when
    // the parameters of this helper are gone.
    const auto snapshot = [](const char* key, JsonValue value) -> Tweak {
        return [key, value](JsonValue& meta) { set(meta, "report", key, value); };
    };
    const auto pagination = [](const char* key, JsonValue value) -> Tweak {
        return [key, value](JsonValue& meta) { set(meta, "pagination", key, value); };
    };
    // The ids run from "0" to "100", all different, so these rows break the page size and not the
    // rule against repeats.
    JsonValue::Array hundredAndOne;
    for (int i = 0; i < 101; ++i)
        hundredAndOne.push_back(order(QString::number(i)));
    JsonValue::Array hundred(hundredAndOne.begin(), hundredAndOne.end() - 1);
    // These rows start as copies of the first forty of the full page. The "b" added to each
    // "documentId" keeps them from counting as repeats, so the short last page is what fails: 100
    // + 40 = 140 of the 150 announced. Their order numbers still repeat, which must not matter.
    JsonValue::Array forty(hundredAndOne.begin(), hundredAndOne.begin() + 40);
    for (JsonValue& row : forty)
        row.set("documentId", QString(row.find("documentId")->toQString() + u'b'));
    struct Case {
        const char* name;
        std::vector<PageReply> pages;
        QString message;
    };
    // Several cases sit just past a limit. 50,001 is one order over 50,000, and 501 pages of 100
    // could hold 50,100. 9,007,199,254,740,992 is 2^53, one more than the largest integer a double
    // keeps exactly with all those below it. The 101 rows come with a total of 101 and two pages,
    // so only the page size is broken. An empty middle page expects the invalid reply message,
    // while a short last page expects the incomplete one.
    const std::vector<Case> cases = {
        {"version 2", {{{order("a")}, 1, 1, snapshot("version", int64_t(2))}}, kMismatch},
        {"another company", {{{order("a")}, 1, 1, snapshot("tenantId", "tenant-2")}}, kMismatch},
        {"another branch", {{{order("a")}, 1, 1, snapshot("branchDocumentId", "branch-2")}}, kMismatch},
        {"other days", {{{order("a")}, 1, 1, snapshot("toDay", "2026-03-13")}}, kMismatch},
        {"another status", {{{order("a")}, 1, 1, snapshot("status", "completed")}}, kMismatch},
        {"another payment method", {{{order("a")}, 1, 1, snapshot("paymentMethod", "cash")}}, kMismatch},
        {"another search", {{{order("a")}, 1, 1, snapshot("query", "A")}}, kMismatch},
        {"asOf a day only", {{{order("a")}, 1, 1, snapshot("asOf", "2026-03-14")}}, kMismatch},
        {"an unknown zone", {{{order("a")}, 1, 1, snapshot("timezone", "Mars/Olympus")}}, kMismatch},
        {"page 2 for page 1", {{{order("a")}, 1, 1, pagination("page", int64_t(2))}}, kMismatch},
        {"page size 0", {{{}, 1, 0, pagination("pageSize", int64_t(0))}}, kMismatch},
        {"101 rows in a page of 100", {{hundredAndOne, 2, 101, {}}}, kMismatch},
        {"50,001 orders", {{{order("a")}, 1, 50'001, {}}}, kTooLarge},
        {"501 pages", {{{order("a")}, 501, 1, {}}}, kTooLarge},
        {"asOf moved by a second on page 2",
         {{{order("a")}, 2, 2, {}}, {{order("b")}, 2, 2, snapshot("asOf", "2026-03-14T18:00:01.000Z")}}, kChanged},
        {"total grown on page 2", {{{order("a")}, 2, 2, {}}, {{order("b")}, 2, 3, {}}}, kChanged},
        {"an order on pages 1 and 3",
         {{{order("a")}, 3, 3, {}}, {{order("b")}, 3, 3, {}}, {{order("a")}, 3, 3, {}}}, kRepeated},
        {"an order twice in a page", {{{order("a"), order("a")}, 1, 2, {}}}, kRepeated},
        {"an empty middle page", {{{order("a")}, 3, 3, {}}, {{}, 3, 3, {}}, {{order("c")}, 3, 3, {}}}, kInvalid},
        {"a short last page", {{hundred, 2, 150, {}}, {forty, 2, 150, {}}}, kIncomplete},
        {"more rows than the total", {{{order("a"), order("b")}, 1, 1, {}}}, kInvalid},
        {"an empty folio", {{{withRow("orderNumber", "")}, 1, 1, {}}}, kInvalid},
        {"a date without time", {{{withRow("date", "2026-03-02")}, 1, 1, {}}}, kInvalid},
        {"tax of -1", {{{withRow("taxCents", int64_t(-1))}, 1, 1, {}}}, kInvalid},
        {"tax of 2^53", {{{withRow("taxCents", int64_t(9'007'199'254'740'992))}, 1, 1, {}}}, kInvalid},
        {"a fraction of cents", {{{withRow("totalCents", JsonValue::number("1.5"))}, 1, 1, {}}}, kInvalid},
        {"no payment methods key", {{{without("paymentMethods")}, 1, 1, {}}}, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Returning normally is a failure too: without the ADD_FAILURE below, a reply wrongly
            // accepted would pass unnoticed.
            collect(c.pages);
            ADD_FAILURE() << "collected";
        } catch (const ZeltoDescribedError& error) {
            // The message tells the refusals apart, so a case that is refused for another reason
            // than the one it names fails here.
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

TEST(ZeltoConnectedSalesReportTest, TheScopeCheckAndCancellationEndTheCollection)
{
    // The owner changes after page 1: the check's own failure, unchanged.
    int checks = 0;
    const std::vector<PageReply> pages = {{{order("a")}, 2, 2, {}}, {{order("b")}, 2, 2, {}}};
    const auto load = [pages](int64_t page, std::optional<QString>, ZeltoCancelToken) -> QCoro::Task<QByteArray> {
        co_return encode(pages.at(size_t(page - 1)), page);
    };
    try {
        ConnectedTest::await(ZeltoConnectedSalesReport::collect(
            kFilters, kReportScope,
            [&checks] {
                // The first three calls pass and the fourth throws. That call comes after page 2
                // has been answered, so the collection must fail although both orders have
                // arrived.
                if (++checks > 3)
                    throw ZeltoConnectedError::scopeChanged();
            },
            load, [](int64_t, int64_t) {}));
        ADD_FAILURE() << "collected";
    } catch (const ZeltoConnectedError& error) {
        EXPECT_EQ(error.description(), ZeltoConnectedError::scopeChanged().description());
    }
    EXPECT_EQ(checks, 4) << "checked before and after page 1, before page 2 and after it";

    // Cancelled while a page is awaited: it ends when that page returns.
    ZeltoCancelToken cancel;
    // Serves only as a signal: page 2 is held until this token is cancelled. It is separate from
    // the token that cancels the collection.
    ZeltoCancelToken answered;
    ConnectedTest::Started<ZeltoConnectedSalesReport::Export> running(ZeltoConnectedSalesReport::collect(
        kFilters, kReportScope, [] {},
        [pages, answered](int64_t page, std::optional<QString>, ZeltoCancelToken) -> QCoro::Task<QByteArray> {
            if (page == 2) {
                // The wait hangs on a fresh token that nobody cancels, so cancelling the
                // collection does not cut it short. The loader behaves like a request that still
                // returns its reply.
                auto waiting = ZeltoCancelToken().waitFor(answered.notifier(), &ZeltoCancelNotifier::cancelled);
                co_await waiting;
            }
            co_return encode(pages.at(size_t(page - 1)), page);
        },
        [](int64_t, int64_t) {}, cancel));
    // Lets the collection get past page 1 and stop at the held page 2 before anything is
    // cancelled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(running.done());
    // The order matters: the collection is cancelled first and the page released afterwards. The
    // other way round, page 2 could complete the report before the cancellation was seen.
    cancel.cancel();
    answered.cancel();
    // Page 2 returns a good reply that would complete the report, so the failure has to come from
    // the cancelled token.
    EXPECT_TRUE(ConnectedTest::failure<ZeltoCancelled>(running));
}

}  // namespace

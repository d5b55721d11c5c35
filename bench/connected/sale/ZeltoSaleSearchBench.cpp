// Cost of reading the branch's sales list for a sale whose answer was lost.
//
// The search reads the list 30 orders at a time, newest first, until it
// passes the sale's time, and scans each page for orders of the sale's
// total. A busy shift of 2,000 orders is 67 pages. BM_Scan measures
// ZeltoConnectedSaleSearch::scan over all 67 replies as the service sends
// them (decoding each page whole, with every refusal it checks, and keeping
// the candidates); BM_BaselineWalk is the baseline of the same run: a bare
// simdjson on-demand pass over the same replies reading every key, string
// and number text. The goal is a scan within 4 times the walk.

#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"

#include <QDateTime>
#include <QTimeZone>

#include "connected/sale/ZeltoConnectedSaleSearch.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoMemory.h"

namespace {

constexpr int kOrders = 2'000;
constexpr int kPageSize = 30;
constexpr int kPages = (kOrders + kPageSize - 1) / kPageSize;
// The total searched for; a few orders of the shift have it.
constexpr int64_t kSearchedCents = 45'678;

const char* const kFirstNames[] = {"María José", "Juan", "Guadalupe", "José Luis", "Ana", "Raúl", "Sofía", "Ñeli"};
const char* const kLastNames[] = {"Hernández", "García", "Martínez", "López", "Pérez", "Sánchez", "Ramírez", "Núñez"};
const char* const kMethods[] = {"cash", "debit_card", "credit_card", "transfer"};

// The shift runs from 08:00 to 20:00 UTC; the list is newest first.
QDateTime shiftStart()
{
    return QDateTime(QDate(2025, 3, 14), QTime(8, 0), QTimeZone::utc());
}

QDateTime madeAt(int order)
{
    return shiftStart().addMSecs(int64_t(order) * 21'600 + order % 997);
}

// Amounts come as numbers from some services and as digit strings from
// others; the list mixes both, as a list of imported and new orders does.
JsonValue money(int64_t cents, bool asText)
{
    return asText ? JsonValue(QString::number(cents)) : JsonValue(cents);
}

QString isoDate(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

JsonValue orderRow(int order)
{
    const bool asText = order % 3 == 0;
    const int64_t total = order % 400 == 7 ? kSearchedCents : 1'990 + int64_t(order) * 137 % 250'000;
    const int64_t tax = total * 16 / 116;
    const int paymentCount = 1 + order % 3;
    const bool open = order % 50 == 3;
    const int64_t paid = open ? total / 2 : total;
    const QDateTime made = madeAt(order);
    const QString folio = QStringLiteral("V-%1").arg(100'000 + order);

    JsonValue::Array payments;
    int64_t left = paid;
    for (int i = 0; i < paymentCount; ++i) {
        const int64_t amount = i + 1 == paymentCount ? left : left / 2;
        left -= amount;
        const QString method = QString::fromLatin1(kMethods[(order + i) % 4]);
        JsonValue payment(JsonValue::Object{
            {"id", JsonValue(int64_t(order) * 3 + i)},
            {"documentId", QStringLiteral("pay%1x%2").arg(QString::number(order), QString::number(i))},
            {"payment_method", method},
            {"payment_status", QStringLiteral("complete")},
            {"amount", money(amount, asText)},
            {"purpose", QStringLiteral("checkout")},
            {"createdAt", isoDate(made)}});
        if (method != QLatin1String("cash"))
            payment.append("transaction_id", QStringLiteral("TX-%1-%2").arg(folio, QString::number(i)));
        payments.push_back(std::move(payment));
    }

    JsonValue customer;
    if (order % 4 != 0)
        customer = JsonValue(JsonValue::Object{
            {"documentId", QStringLiteral("cus%1").arg(order % 500)},
            {"firstName", QString::fromUtf8(kFirstNames[order % 8])},
            {"lastName", QString::fromUtf8(kLastNames[order / 8 % 8])},
            {"email", order % 5 ? JsonValue(QStringLiteral("cliente%1@correo.example").arg(order % 500)) : JsonValue()},
            {"phone", QStringLiteral("55%1").arg(10'000'000 + order % 500 * 7919 % 89'999'999)}});

    QString status = open ? QStringLiteral("pending") : QStringLiteral("completed");
    if (order % 97 == 5 || order == 807)
        status = QStringLiteral("canceled");
    else if (order % 131 == 9)
        status = QStringLiteral("refunded");

    JsonValue row(JsonValue::Object{
        {"id", JsonValue(int64_t(90'000 + order))},
        {"documentId",
         QStringLiteral("ord%1k%2").arg(QString::number(order), QString::number(100'000 + order * 7919 % 100'000))},
        {"order_number", folio},
        {"order_status", status},
        {"subtotal", money(total - tax, asText)},
        {"tax", money(tax, asText)},
        {"discount", money(order % 11 == 0 ? 500 : 0, asText)},
        {"total", money(total, asText)},
        {"paid_cents", money(paid, asText)},
        {"remaining", money(total - paid, asText)},
        {"cod", JsonValue(false)},
        {"channel", QStringLiteral("pos")},
        {"notes", order % 9 == 0 ? JsonValue(QStringLiteral("Entregar en mostrador")) : JsonValue()},
        {"tax_snapshot",
         JsonValue(JsonValue::Object{
             {"quoteHash", QStringLiteral("%1").arg(uint64_t(order) * 0x9E3779B97F4A7C15ull, 16, 16, QLatin1Char('0'))
                               .repeated(4)},
             {"version", JsonValue(2)},
             {"taxTotal", JsonValue(tax)},
             {"taxLines", JsonValue(JsonValue::Array{JsonValue(JsonValue::Object{{"code", QStringLiteral("IVA")},
                                                                                 {"rate", JsonValue(1'600)},
                                                                                 {"base", JsonValue(total - tax)},
                                                                                 {"amount", JsonValue(tax)}})})}})},
        {"payments", JsonValue(std::move(payments))},
        {"customer", customer},
        {"register",
         JsonValue(JsonValue::Object{{"documentId", QStringLiteral("reg-1")}, {"name", QStringLiteral("Caja 1")}})},
        {"cashier",
         JsonValue(JsonValue::Object{{"documentId", QStringLiteral("usr-4")}, {"username", QStringLiteral("lupita")}})},
        {"createdAt", isoDate(made)},
        {"updatedAt", isoDate(made.addSecs(3))},
        {"publishedAt", isoDate(made.addSecs(3))},
    });
    // Orders imported from the previous system keep their folio and date.
    if (order % 10 == 1) {
        row.append("zelto_source_number", QStringLiteral("A-%1").arg(order));
        row.append("date", isoDate(made.addSecs(-60)));
    }
    return row;
}

// The shift's pages as the service sends them, page 1 first.
const std::vector<QByteArray>& shiftPages()
{
    static const std::vector<QByteArray> pages = [] {
        std::vector<QByteArray> made;
        for (int page = 1; page <= kPages; ++page) {
            JsonValue::Array rows;
            for (int i = (page - 1) * kPageSize; i < std::min(kOrders, page * kPageSize); ++i)
                rows.push_back(orderRow(kOrders - 1 - i));
            JsonValue pagination(JsonValue::Object{{"page", JsonValue(page)},
                                                   {"pageSize", JsonValue(kPageSize)},
                                                   {"pageCount", JsonValue(kPages)},
                                                   {"total", JsonValue(kOrders)}});
            made.push_back(writeJsonBytes(JsonValue(JsonValue::Object{
                {"data", JsonValue(std::move(rows))},
                {"meta", JsonValue(JsonValue::Object{{"pagination", std::move(pagination)}})}})));
        }
        return made;
    }();
    return pages;
}

size_t byteCount(const std::vector<QByteArray>& pages)
{
    size_t bytes = 0;
    for (const QByteArray& page : pages)
        bytes += size_t(page.size());
    return bytes;
}

void BM_Scan(benchmark::State& run)
{
    const std::vector<QByteArray>& pages = shiftPages();
    // Early enough that no page ends the search.
    const QDateTime from = shiftStart().addSecs(-600);
    size_t candidates = 0;
    for (auto _ : run) {
        candidates = 0;
        for (size_t page = 0; page < pages.size(); ++page)
            candidates += ZeltoConnectedSaleSearch::scan(pages[page], int64_t(page) + 1, kSearchedCents, from)
                              .candidates.size();
        benchmark::DoNotOptimize(candidates);
    }
    if (candidates != 4)
        run.SkipWithError("the shift does not hold the orders searched for");
    run.counters["bytes"] = double(byteCount(pages));
    run.counters["candidates"] = double(candidates);
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(byteCount(pages)));
}

// The baseline: the same replies walked with simdjson on demand, reading
// every key, every string and the exact text of every number, and keeping
// nothing. The scan does this much and builds and checks the rows.
void BM_BaselineWalk(benchmark::State& run)
{
    const std::vector<QByteArray>& pages = shiftPages();
    std::vector<simdjson::padded_string> texts;
    for (const QByteArray& page : pages)
        texts.emplace_back(page.constData(), size_t(page.size()));
    simdjson::ondemand::parser parser;
    auto walkAll = [&] {
        size_t touched = 0;
        for (const simdjson::padded_string& text : texts) {
            simdjson::ondemand::document document = parser.iterate(text).value();
            baselineWalk(document.get_value().value(), touched);
        }
        return touched;
    };
    walkAll();
    for (auto _ : run)
        benchmark::DoNotOptimize(walkAll());
    run.counters["bytes"] = double(byteCount(pages));
    run.SetBytesProcessed(int64_t(run.iterations()) * int64_t(byteCount(pages)));
}

}  // namespace

BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineWalk)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program itself does at start-up.
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

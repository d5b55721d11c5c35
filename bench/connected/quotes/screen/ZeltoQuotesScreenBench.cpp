// Cost of the quotes tab over a branch of 10,000 quotes, 25 a page.
//
// BM_PageTurn: "Siguiente" clicked on the tab shown offscreen at 1024 × 700,
// through a transport that answers at once and a clock whose 170 ms wait
// ends at once: the journal read, the page's reply decoded and checked (25
// quotes, half their amounts as digit strings), put into the table model
// and the tab drawn. BM_OpenQuote: a quote of 200 lines selected: its
// detail read and checked, and the detail panel drawn.
//
// BM_DecodePage and BM_DecodeQuote measure the decoding and checks alone
// (for the quote, its detail and the stored lines with their products,
// compared line by line as a recovery compares them), against
// BM_BaselineWalkPage and BM_BaselineWalkQuote in the same run: a bare
// simdjson on-demand pass over the same bytes reading every key, string and
// number text. Goals: decoding and checks within 3 times the walk, each
// step drawn within 16 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "BaselineWalk.h"
#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/quotes/screen/ZeltoConnectedQuotesView.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoMemory.h"

namespace {

constexpr int kQuotes = 10'000;
constexpr int kPageSize = 25;
constexpr int kLines = 200;
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};

QByteArray amount(int64_t cents, bool asText)
{
    return asText ? '"' + QByteArray::number(cents) + '"' : QByteArray::number(cents);
}

// Page `page` of the listing, newest first.
QByteArray listPage(int page)
{
    QByteArray body = "{\"data\":[";
    for (int i = 0; i < kPageSize; ++i) {
        const int n = kQuotes - (page - 1) * kPageSize - i;
        if (i)
            body += ',';
        body += "{\"documentId\":\"quote-" + QByteArray::number(n) + "\",\"quote_number\":\"COT-" + QByteArray::number(n)
                + "\",\"quote_status\":\"" + (n % 3 ? "draft" : "sent") + "\",\"title\":\"Cotización de mostrador " + QByteArray::number(n)
                + "\",\"total_cents\":" + amount(11600 + n, n % 2) + ",\"valid_until\":\"2026-04-30\","
                + "\"createdAt\":\"2026-03-14T18:00:00.000Z\",\"currency_code\":\"MXN\","
                + "\"customer\":{\"firstName\":\"Lucía\",\"lastName\":\"Ramírez\"},\"branch\":{\"documentId\":\"branch-1\"}}";
    }
    body += "],\"meta\":{\"pagination\":{\"page\":" + QByteArray::number(page) + ",\"pageSize\":25,\"pageCount\":"
            + QByteArray::number(kQuotes / kPageSize) + ",\"total\":" + QByteArray::number(kQuotes) + "}}}";
    return body;
}

// A quote of 200 lines, as the detail returns it or, with `products`, as
// the stored lines' read returns it.
QByteArray quote(bool products, const QByteArray& id = "quote-1")
{
    QByteArray lines;
    for (int i = 0; i < kLines; ++i) {
        if (i)
            lines += ',';
        const QByteArray product = "{\"documentId\":\"prod-" + QByteArray::number(i) + "\"}";
        lines += "{\"name\":\"Artículo de catálogo " + QByteArray::number(i) + "\",\"sku\":\"SKU-" + QByteArray::number(i)
                 + "\",\"qty\":" + QByteArray::number(1 + i % 5) + ",\"unit_price_cents\":" + amount(1000 + i, i % 2)
                 + ",\"discount_cents\":0,\"tax_category_code\":\"IVA16\",\"line_total_cents\":"
                 + amount((1 + i % 5) * (1000 + i), false) + ",\"product\":"
                 + (products ? QByteArray("{\"data\":" + product + "}") : product) + "}";
    }
    const QByteArray record = "{\"documentId\":\"" + id + "\",\"title\":\"Cotización grande\",\"quote_number\":\"COT-1\","
                              "\"quote_status\":\"draft\",\"valid_until\":\"2026-04-30\",\"currency_code\":\"MXN\","
                              "\"subtotal_cents\":100000,\"tax_cents\":\"16000\",\"total_cents\":116000,\"notes\":\"\","
                              "\"customer\":{\"documentId\":\"c-1\",\"firstName\":\"Lucía\",\"lastName\":\"Ramírez\"},"
                              "\"branch\":{\"documentId\":\"branch-1\"},\"lines\":["
                              + lines + "],\"tax_snapshot\":{\"quoteHash\":\"" + QByteArray(64, 'c') + "\"}}";
    return products ? QByteArray("{\"data\":[" + record + "]}") : QByteArray("{\"data\":" + record + "}");
}

// Waits that end at once.
class InstantClock final : public ZeltoClock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc()); }
    std::chrono::nanoseconds monotonic() const override { return std::chrono::hours(1); }
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
};

// The service as replies prepared beforehand, answered at once.
class Answering final : public ZeltoConnectedQuotesTransport {
public:
    ZeltoConnectedOwner saleOwner(const ZeltoConnectedScope&) const override
    {
        return {{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
    }
    QCoro::Task<ZeltoConnectedResponse> saleQuote(QByteArray, ZeltoConnectedOwner) override { co_return {}; }
    QCoro::Task<QByteArray> quoteRead(ZeltoConnectedQuoteRead read, ZeltoConnectedOwner) override
    {
        // Copies: QCoro's co_return moves from an lvalue it is given.
        if (read.kind() == ZeltoConnectedQuoteRead::Kind::detail)
            co_return QByteArray(read.request("branch-1").first.endsWith("quote-2") ? other : detail);
        int page = 1;
        for (const auto& [name, value] : read.request("branch-1").second)
            if (name == QLatin1String("pagination[page]"))
                page = value.value_or(QStringLiteral("1")).toInt();
        co_return QByteArray(pages[size_t(page - 1) % pages.size()]);
    }
    QCoro::Task<ZeltoConnectedResponse> quoteWrite(ZeltoConnectedQuoteWrite, std::optional<QByteArray>,
                                                   ZeltoConnectedOwner) override
    {
        co_return {};
    }

    std::vector<QByteArray> pages{listPage(1), listPage(2)};
    QByteArray detail = quote(false);
    QByteArray other = quote(false, "quote-2");
};

struct Tab {
    Answering transport;
    InstantClock clock;
    QTemporaryDir folder;
    QWidget frame;
    ZeltoConnectedQuotesView* view = nullptr;

    Tab()
    {
        frame.resize(1024, 700);
        auto* layout = new QVBoxLayout(&frame);
        ZeltoConnectedQuotesView::Inputs in;
        in.transport = &transport;
        in.scope = kScope;
        in.currency = QStringLiteral("MXN");
        in.timeZone = QStringLiteral("America/Mexico_City");
        in.clock = &clock;
        in.journal = [this] { return ZeltoConnectedQuoteJournal(folder.path(), clock); };
        view = new ZeltoConnectedQuotesView(std::move(in), &frame);
        layout->addWidget(view);
        frame.show();
        QCoreApplication::processEvents();
        frame.grab();
    }
};

void BM_PageTurn(benchmark::State& run)
{
    Tab tab;
    auto* next = tab.view->findChild<QPushButton*>(QStringLiteral("zelto-connected-quotes-next"));
    auto* previous = tab.view->findChild<QPushButton*>(QStringLiteral("zelto-connected-quotes-previous"));
    bool forward = true;
    for (auto _ : run) {
        (forward ? next : previous)->click();
        forward = !forward;
        benchmark::DoNotOptimize(tab.frame.grab());
    }
    if (!tab.view->answer() || tab.view->answer()->data.size() != size_t(kPageSize))
        run.SkipWithError("the page was not listed");
}

void BM_OpenQuote(benchmark::State& run)
{
    Tab tab;
    int turn = 0;
    for (auto _ : run) {
        // Another quote each time: it is read and drawn anew.
        tab.view->select(QStringLiteral("quote-%1").arg(1 + turn++ % 2));
        benchmark::DoNotOptimize(tab.frame.grab());
    }
    if (!tab.view->active() || tab.view->active()->lines->size() != size_t(kLines))
        run.SkipWithError(QString("the quote was not shown: " + tab.view->operationError().value_or(QString())).toStdString().c_str());
}

void BM_DecodePage(benchmark::State& run)
{
    const QByteArray body = listPage(2);
    for (auto _ : run)
        benchmark::DoNotOptimize(ZeltoConnectedQuoteWire::listPage(body, 2, "branch-1"));
    run.SetBytesProcessed(int64_t(run.iterations()) * body.size());
}

void BM_BaselineWalkPage(benchmark::State& run)
{
    runBaselineWalk(run, listPage(2));
}

void BM_DecodeQuote(benchmark::State& run)
{
    const QByteArray detail = quote(false);
    const QByteArray stored = quote(true);
    for (auto _ : run) {
        const ZeltoConnectedQuoteRecord record = ZeltoConnectedQuoteWire::detail(detail, "quote-1", "branch-1");
        const ZeltoConnectedQuotePage page = ZeltoConnectedQuoteWire::page(stored);
        const auto& lines = *page.data.front().lines;
        bool same = fiscallyEqual(lines, *record.lines);
        for (size_t i = 0; same && i < lines.size(); ++i)
            same = lines[i].product == (*record.lines)[i].product;
        if (!same)
            run.SkipWithError("the stored lines differ");
        benchmark::DoNotOptimize(same);
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * (detail.size() + stored.size()));
}

void BM_BaselineWalkQuote(benchmark::State& run)
{
    const QByteArray detail = quote(false);
    const QByteArray stored = quote(true);
    const simdjson::padded_string texts[] = {simdjson::padded_string(detail.constData(), size_t(detail.size())),
                                             simdjson::padded_string(stored.constData(), size_t(stored.size()))};
    simdjson::ondemand::parser parser;
    for (auto _ : run) {
        size_t touched = 0;
        for (const simdjson::padded_string& text : texts) {
            simdjson::ondemand::document document = parser.iterate(text).value();
            baselineWalk(document.get_value().value(), touched);
        }
        benchmark::DoNotOptimize(touched);
    }
    run.SetBytesProcessed(int64_t(run.iterations()) * (detail.size() + stored.size()));
}

}  // namespace

BENCHMARK(BM_PageTurn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenQuote)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineWalkPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeQuote)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineWalkQuote)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

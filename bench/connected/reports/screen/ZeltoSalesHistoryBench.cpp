// The sales history of a branch with 100,000 orders, a page of 30 at a time.
//
// BM_PageArriving times one page arriving in the open history: the reply
// decoded and checked, the list's state replaced, its table model reset and
// the window (1,024 × 700, offscreen) laid out and painted. Two replies that
// differ in their last row take turns, so every page is news to the table.
// BM_Baseline, in the same run, walks the same reply with simdjson on demand
// (every key, string and number text) and resets a bare QAbstractTableModel
// of the same 30 rows' texts, made beforehand, shown in a QTableView in a
// window of the same size and painted. The goal is within 1.5 times.
//
// BM_Keystroke types one character into the search field: typing loads
// nothing (the benchmark fails if a load starts).
//
// BM_Export50000 collects a report of 50,000 orders (500 pages of 100 held
// ready) into its CSV file; BM_ExportBaselineWalk walks the same 500
// replies with simdjson.
#include <array>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "BaselineWalk.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "connected/reports/ZeltoConnectedSalesReport.h"
#include "connected/reports/screen/ZeltoConnectedSalesRows.h"
#include "connected/reports/screen/ZeltoConnectedSalesView.h"
#include "platform/ZeltoMemory.h"

namespace {

using Clock = std::chrono::steady_clock;
const QSize kWindow(1'024, 700);
// pageReply repeats this figure as the literal pageSize, next to a pageCount of 3334, which is
// 100,000 / 30 rounded up. The three have to change together.
constexpr int kRows = 30;

// Page 1 of the branch's 100,000 orders; `variant` changes the last row.
QByteArray pageReply(int variant)
{
    QByteArray text = R"({"data":[)";
    for (int row = 0; row < kRows; ++row) {
        // Orders run newest first: row 0 is 100000 and row 29 is 99971.
        const int number = 100'000 - row;
        // Odd rows carry their amount as a digit string and even rows as a number, so row 0 has
        // 1250 and row 1 has "1251". Both forms pass through the decoder on every page.
        const QByteArray money = row % 2 ? "\"" + QByteArray::number(1250 + row) + "\"" : QByteArray::number(1250 + row);
        if (row)
            text += ',';
        // The variant touches only the order number of the last row: variant 1 turns A-99971 into
        // A-99972 while the documentId stays ord-99971. Everything else is the same in both
        // replies, which keeps the work of the two turns equal.
        text += R"({"documentId":"ord-)" + QByteArray::number(number) + R"(","order_number":"A-)"
                + QByteArray::number(number + (row == kRows - 1 ? variant : 0))
                + R"(","customer":{"firstName":"Ana María","lastName":"Pérez López"},"order_status":"completed",)"
                  R"("createdAt":"2026-03-14T18:05:09.250Z","total":)"
                + money + R"(,"paid":)" + money + R"(,"remaining":0,"tax_snapshot":{"quoteHash":"abc"}})";
    }
    return text + R"(],"meta":{"pagination":{"page":1,"pageSize":30,"pageCount":3334,"total":100000}}})";
}

// Brings the window fully up to date before returning. The first pass handles pending events, the
// next two calls pick up what those handlers posted, such as layout requests, and repaint() draws
// immediately rather than scheduling a paint. Without that last call the drawing could slip out of
// the measured span.
void paint(QWidget& window)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window.repaint();
}

void BM_PageArriving(benchmark::State& run)
{
    const std::array<QByteArray, 2> replies{pageReply(0), pageReply(1)};
    int turn = 0;
    int loads = 0;
    ZeltoConnectedSalesView::Inputs inputs;
    inputs.timeZone = QStringLiteral("America/Mexico_City");
    // The lambda holds references to replies, turn and loads. They are declared before the window,
    // so they outlive the view, which the window owns and deletes. The reply is chosen by the
    // value of turn at the moment of the load, and loads counts loads begun, not pages shown.
    inputs.load = [&](QString, int64_t page, ZeltoCancelToken) -> QCoro::Task<ZeltoConnectedSalesPage> {
        ++loads;
        co_return ZeltoConnectedSalesPage::decode(replies[size_t(turn)], page);
    };
    QWidget window;
    window.resize(kWindow);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ZeltoConnectedSalesView(std::move(inputs), &window);
    layout->addWidget(view);
    window.show();
    paint(window);
    auto* refresh = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-refresh"));
    for (auto _ : run) {
        // turn starts at 0, so a load made before the loop gets variant 0 and the first timed one
        // gets variant 1. Flipping it before the clock starts keeps it out of the measurement.
        turn = 1 - turn;
        const Clock::time_point start = Clock::now();
        refresh->click();
        paint(window);
        run.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // A page on display is not proof enough, since it could be left over from an earlier load; the
    // count shows that more than one load took place.
    if (!view->state().page || view->state().page->sales.size() != size_t(kRows) || loads < 2)
        run.SkipWithError("the page did not arrive");
}

// The same rows' texts in a model that only hands them out.
class BareRows final : public QAbstractTableModel {
public:
    // One entry per row, each as wide as the real table, so that the view lays out the same number
    // of cells.
    std::vector<std::array<QString, ZeltoConnectedSalesRows::columnCount_>> texts;

    // Takes its rows by value: the caller's set survives for its next turn, and the copy is moved
    // into place. QString shares its characters, so that copy duplicates handles and not text. The
    // swap must stay between beginResetModel and endResetModel, or an attached view would keep
    // stale rows.
    void reset(std::vector<std::array<QString, ZeltoConnectedSalesRows::columnCount_>> next)
    {
        beginResetModel();
        texts = std::move(next);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(texts.size()); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ZeltoConnectedSalesRows::columnCount_;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Roles such as font, alignment or colour get an empty QVariant, which leaves the view to
        // its defaults.
        if (role != Qt::DisplayRole)
            return {};
        return texts[size_t(index.row())][size_t(index.column())];
    }
};

void BM_Baseline(benchmark::State& run)
{
    const std::array<QByteArray, 2> replies{pageReply(0), pageReply(1)};
    std::array<std::vector<std::array<QString, ZeltoConnectedSalesRows::columnCount_>>, 2> texts;
    // The real row model is used here only to produce the display texts, in the same time zone as
    // BM_PageArriving. Decoding and formatting are thus finished before the loop, and the timed
    // part merely hands the strings out.
    ZeltoConnectedSalesRows rows(std::nullopt, std::nullopt, QTimeZone("America/Mexico_City"));
    for (size_t variant = 0; variant < 2; ++variant) {
        rows.setSales(ZeltoConnectedSalesPage::decode(replies[variant], 1).sales);
        for (int row = 0; row < rows.rowCount(); ++row) {
            std::array<QString, ZeltoConnectedSalesRows::columnCount_> line;
            for (int column = 0; column < rows.columnCount(); ++column)
                line[size_t(column)] = rows.index(row, column).data().toString();
            texts[variant].push_back(line);
        }
    }
    // simdjson reads past the end of its input, so the bytes are copied into buffers with the
    // padding it needs. The copying is not timed.
    const std::array<simdjson::padded_string, 2> padded{
        simdjson::padded_string(replies[0].constData(), size_t(replies[0].size())),
        simdjson::padded_string(replies[1].constData(), size_t(replies[1].size()))};
    // One parser serves all iterations, so its internal buffers are reused rather than allocated
    // for each walk.
    simdjson::ondemand::parser parser;
    QWidget window;
    window.resize(kWindow);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    BareRows model;
    auto* table = new QTableView(&window);
    table->setModel(&model);
    layout->addWidget(table);
    window.show();
    paint(window);
    size_t turn = 0;
    for (auto _ : run) {
        turn = 1 - turn;
        const Clock::time_point start = Clock::now();
        size_t touched = 0;
        simdjson::ondemand::document document = parser.iterate(padded[turn]).value();
        baselineWalk(document.get_value().value(), touched);
        benchmark::DoNotOptimize(touched);
        model.reset(texts[turn]);
        paint(window);
        run.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void BM_Keystroke(benchmark::State& run)
{
    int loads = 0;
    const QByteArray reply = pageReply(0);
    ZeltoConnectedSalesView::Inputs inputs;
    inputs.load = [&](QString, int64_t page, ZeltoCancelToken) -> QCoro::Task<ZeltoConnectedSalesPage> {
        ++loads;
        co_return ZeltoConnectedSalesPage::decode(reply, page);
    };
    QWidget window;
    window.resize(kWindow);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ZeltoConnectedSalesView(std::move(inputs), &window);
    layout->addWidget(view);
    window.show();
    paint(window);
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search"));
    search->setFocus();
    // Loads made while the window opened are left out by taking the count only now; any later
    // increase comes from the typing.
    const int before = loads;
    for (auto _ : run) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(search, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(search, &release);
        // Emptying the field at 41 characters keeps the text short, so the cost of a keystroke
        // does not grow with the number of iterations.
        if (search->text().size() > 40)
            search->clear();
    }
    if (loads != before)
        run.SkipWithError("a keystroke loaded");
}

// Page `page` of a report of 50,000 orders, as the service answers it.
QByteArray reportPage(int page)
{
    // Pages count from 1, so page 1 holds orders 0 to 99 and page 500 holds 49900 to 49999, with
    // no id repeated. The amounts of a row add up: 107759 + 17241 = 125000 cents, all of it paid
    // and nothing remaining.
    QByteArray text = R"({"data":[)";
    for (int row = 0; row < 100; ++row) {
        const QByteArray id = QByteArray::number((page - 1) * 100 + row);
        if (row)
            text += ',';
        text += R"({"documentId":"ord-)" + id + R"(","orderNumber":"A-)" + id
                + R"(","date":"2026-03-14T18:05:09.250Z","status":"completed","customerName":"Ana María Pérez",)"
                  R"("subtotalCents":107759,"taxCents":17241,"totalCents":125000,"paidCents":125000,)"
                  R"("remainingCents":0,"paymentMethods":["cash","card"],"imported":false})";
    }
    // The report block repeats the days, tenant and branch that BM_Export50000 asks for. Keep both
    // places in step when either changes.
    return text + R"(],"meta":{"pagination":{"page":)" + QByteArray::number(page)
           + R"(,"pageSize":100,"pageCount":500,"total":50000},"report":{"version":1,"tenantId":"tenant-1",)"
             R"("branchDocumentId":"branch-1","fromDay":"2025-03-15","toDay":"2026-03-14","status":"",)"
             R"("paymentMethod":"","query":"","asOf":"2026-03-14T18:00:00.000Z","timezone":"America/Mexico_City",)"
             R"("currency":"MXN","locale":"es_MX"}}})";
}

// Made before any timing starts, so that neither export benchmark measures the building of its
// replies.
std::vector<QByteArray> reportPages()
{
    std::vector<QByteArray> pages;
    for (int page = 1; page <= 500; ++page)
        pages.push_back(reportPage(page));
    return pages;
}

void BM_Export50000(benchmark::State& run)
{
    const std::vector<QByteArray> pages = reportPages();
    const ZeltoConnectedReportFilters filters{{"2025-03-15", "2026-03-14"}, QString(), ZeltoConnectedReportStatus::all,
                                              ZeltoConnectedReportTender::all};
    const ZeltoConnectedScope scope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
    int64_t count = 0;
    qsizetype bytes = 0;
    for (auto _ : run) {
        // waitFor blocks until the collecting coroutine has finished, so an iteration covers one
        // whole export.
        const ZeltoConnectedSalesReport::Export result = QCoro::waitFor(ZeltoConnectedSalesReport::collect(
            filters, scope, [] {},
            [&pages](int64_t page, std::optional<QString>, ZeltoCancelToken) -> QCoro::Task<QByteArray> {
                // The requested page counts from 1 and the vector from 0. Since the vector is
                // const, co_return has to copy the element and cannot move it away, which leaves
                // the page in place for the next iteration.
                co_return pages[size_t(page - 1)];
            },
            [](int64_t, int64_t) {}));
        count = result.count;
        bytes = result.data.size();
    }
    // Checks the last export only: 500 pages of 100 rows must give exactly 50,000 orders.
    if (count != 50'000)
        run.SkipWithError("the report was not collected");
    run.counters["csvBytes"] = double(bytes);
}

void BM_ExportBaselineWalk(benchmark::State& run)
{
    const std::vector<QByteArray> pages = reportPages();
    std::vector<simdjson::padded_string> padded;
    for (const QByteArray& page : pages)
        padded.emplace_back(page.constData(), size_t(page.size()));
    simdjson::ondemand::parser parser;
    for (auto _ : run) {
        size_t touched = 0;
        for (const simdjson::padded_string& page : padded) {
            // A parser serves one on-demand document at a time, so each page is walked to its end
            // before the next iterate().
            simdjson::ondemand::document document = parser.iterate(page).value();
            baselineWalk(document.get_value().value(), touched);
        }
        benchmark::DoNotOptimize(touched);
    }
}

}  // namespace

// Manual time makes the benchmark report the spans passed to SetIterationTime. This benchmark and
// its baseline both use it, so their ratio compares like with like.
BENCHMARK(BM_PageArriving)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Export50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportBaselineWalk)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A platform already set in the environment is respected, so the windows can also be watched
    // on a real display. This has to come before QApplication, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ZeltoMemory::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

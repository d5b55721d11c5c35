// The connected inventory of a branch of 50,000 articles, held in filtered
// mode, in the section's own window of 1,024 × 700:
//
// - BM_FilterChange: the rows of a whole-catalog read turned to "Por
//   reponer" (byFilters over the 50,000 articles, the table model's update)
//   and the first paint of the section; the read itself is not timed.
// - BM_FilterRows: the same without the paint.
// - BM_Scroll: one screen of the filtered table scrolled and painted.
//
// Each step ends with the section drawn whole (QWidget::grab), so every
// visible cell's text is made.
// - BM_Keystroke: one letter typed in the search field (which loads
//   nothing until submitted) and the section painted.
// - BM_Baseline, in the same run: one scan of the 50,000 names folded once,
//   `contains` per row.
// - BM_SummaryRead: the summary's read of the whole catalog, 500 pages of
//   100 articles answered from memory (decoding, checks and counting; no
//   network), for the README's figure.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "TaskResult.h"
#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/inventory/ZeltoConnectedInventoryTableModel.h"
#include "connected/inventory/ZeltoConnectedInventoryView.h"
#include "platform/ZeltoText.h"
#include "support/FakeServiceCatalog.h"

namespace {

using View = ZeltoConnectedInventoryView;

constexpr int kArticles = 50'000;
constexpr int kPageSize = 100;
const char* const kWords[] = {"Café", "Jalapeño", "Pañuelo", "Limón", "Azúcar", "Cuaderno", "Lápiz", "Té", "Canción"};

ZeltoConnectedScope scope()
{
    return {QStringLiteral("tenant-1"), QStringLiteral("tdoc-1"), QStringLiteral("branch-1"), QStringLiteral("reg-1")};
}

// One page as the service sends it, with stocks and thresholds that put
// about one article in seven under its threshold.
const std::vector<QByteArray>& pages()
{
    static const std::vector<QByteArray> made = [] {
        std::vector<QByteArray> list;
        const int count = kArticles / kPageSize;
        for (int page = 1; page <= count; ++page) {
            JsonValue::Array data;
            for (int i = (page - 1) * kPageSize; i < page * kPageSize; ++i) {
                const QString word = QString::fromUtf8(kWords[i % 9]);
                data.push_back(FakeServiceCatalog::product(
                    QStringLiteral("prod-%1").arg(i), word + QStringLiteral(" número %1").arg(i),
                    word.toUpper() + QStringLiteral("-%1").arg(i), {{"stock", i % 40}, {"minStock", 5}, {"taxCategoryCode", "IVA16"}}));
            }
            const JsonValue pagination(JsonValue::Object{{"page", page}, {"pageSize", kPageSize}, {"pageCount", count},
                                                         {"total", kArticles}});
            list.push_back(writeJsonBytes(JsonValue(JsonValue::Object{
                {"data", JsonValue(std::move(data))}, {"meta", JsonValue(JsonValue::Object{{"pagination", pagination}})}})));
        }
        return list;
    }();
    return made;
}

// The catalog's reads answered from memory: the pages above, no categories.
ZeltoConnectedCatalogClient client()
{
    return ZeltoConnectedCatalogClient([](ZeltoConnectedReadRoute route, ZeltoConnectedQuery query, ZeltoConnectedScope,
                                          ZeltoCancelToken) -> QCoro::Task<QByteArray> {
        int64_t page = 1;
        for (const auto& [name, value] : query)
            if (name == QLatin1String("page"))
                page = value.value_or(QStringLiteral("1")).toLongLong();
        if (route.kind() == ZeltoConnectedReadRoute::Kind::categories) {
            const JsonValue pagination(JsonValue::Object{{"page", page}, {"pageSize", kPageSize}, {"pageCount", 0}, {"total", 0}});
            co_return writeJsonBytes(JsonValue(JsonValue::Object{
                {"data", JsonValue::emptyArray()},
                {"meta", JsonValue(JsonValue::Object{{"tenant", "tenant-1"}, {"pagination", pagination}})}}));
        }
        co_return pages()[size_t(std::clamp<int64_t>(page, 1, int64_t(pages().size())) - 1)];
    });
}

// Draws the whole section, every row in sight, as the screen would.
void paint(QWidget& view)
{
    benchmark::DoNotOptimize(view.grab());
}

std::shared_ptr<const std::vector<ZeltoConnectedProduct>> catalog()
{
    static const auto read = std::make_shared<const std::vector<ZeltoConnectedProduct>>(
        wait(client().allProducts(scope(), QString(), std::nullopt, false)));
    return read;
}

// The section on screen at 1,024 × 700, its first reads done, holding the
// whole catalog in filtered mode.
View& section()
{
    static View* view = [] {
        View::Inputs inputs;
        inputs.scope = scope();
        inputs.client = client();
        auto* made = new View(std::move(inputs));
        made->resize(1024, 700);
        made->show();
        while (made->state().loading || !made->state().summary)
            QCoreApplication::processEvents();
        made->showFiltered(catalog(), View::Kind::all, View::Availability::all);
        paint(*made);
        return made;
    }();
    return *view;
}

void BM_FilterChange(benchmark::State& state)
{
    View& view = section();
    const auto read = catalog();
    for (auto _ : state) {
        view.showFiltered(read, View::Kind::all, View::Availability::replenish);
        paint(view);
        state.PauseTiming();
        benchmark::DoNotOptimize(view.model()->rowCount());
        view.showFiltered(read, View::Kind::all, View::Availability::all);
        paint(view);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(read->size());
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond);

// The same change without the paint: byFilters and the model's update.
void BM_FilterRows(benchmark::State& state)
{
    View& view = section();
    const auto read = catalog();
    for (auto _ : state) {
        view.showFiltered(read, View::Kind::all, View::Availability::replenish);
        state.PauseTiming();
        benchmark::DoNotOptimize(view.model()->rowCount());
        view.showFiltered(read, View::Kind::all, View::Availability::all);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterRows)->Unit(benchmark::kMillisecond);

void BM_Scroll(benchmark::State& state)
{
    View& view = section();
    view.showFiltered(catalog(), View::Kind::all, View::Availability::replenish);
    paint(view);
    QScrollBar* bar = view.table()->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        paint(view);
    }
    state.counters["filtered"] = double(view.model()->rowCount());
}
BENCHMARK(BM_Scroll)->Unit(benchmark::kMillisecond);

void BM_Keystroke(benchmark::State& state)
{
    View& view = section();
    auto* field = view.findChild<QLineEdit*>(QStringLiteral("zelto-connected-inventory-search"));
    for (auto _ : state) {
        if (field->text().size() > 20)
            field->clear();
        QTest::keyClick(field, Qt::Key_A);
        paint(view);
    }
    state.counters["loads"] = double(view.state().loading);
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMillisecond);

void BM_Baseline(benchmark::State& state)
{
    std::vector<QString> folded;
    for (const ZeltoConnectedProduct& product : *catalog())
        folded.push_back(ZeltoText::folded(product.name));
    const QString query = ZeltoText::folded(QStringLiteral("limon"));
    for (auto _ : state) {
        int64_t found = 0;
        for (const QString& name : folded)
            found += name.contains(query);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

void BM_SummaryRead(benchmark::State& state)
{
    const ZeltoConnectedCatalogClient reads = client();
    pages();
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(reads.inventorySummary(scope())));
}
BENCHMARK(BM_SummaryRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

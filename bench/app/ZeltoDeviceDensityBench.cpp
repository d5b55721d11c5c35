// "Compacto" chosen in "Este equipo" while the local register shows a
// catalog of 50,000 products: each choice (alternating with "Cómodo") is
// timed from the click until the register's grid is laid out and painted
// in the new density. In the same loop, the baseline: the bare tile grid
// holding the same items, its stored density changed directly, laid out
// and painted. The ratio shows what the pane, the stored setting and its
// notice add on top of repacking the visible tiles.

#include <chrono>
#include <random>

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>

#include "admin/settings/ZeltoDeviceSettingsPane.h"
#include "domain/ZeltoMoney.h"
#include "local/ZeltoCatalogView.h"
#include "platform/ZeltoMemory.h"
#include "platform/ZeltoSettings.h"
#include "ui/ZeltoCatalogDensity.h"
#include "ui/ZeltoCatalogItemsView.h"

#include "CatalogTilePainting.h"

namespace {

constexpr int kProducts = 50'000;
constexpr int kIterations = 30;
const QSize kWindow(1'100, 800);

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration elapsed)
{
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The fixed seed gives the same products on every run. Prices range from 100 to 500,099 cents and
// stock from 0 to 299, so some products have none.
std::vector<ZeltoProduct> catalog()
{
    const char* things[] = {"Tornillo", "Cerámica", "Tubería PVC", "Llave española", "Café molido", "Cinta métrica"};
    std::mt19937 random(20261215);
    std::vector<ZeltoProduct> made;
    made.reserve(kProducts);
    for (int number = 0; number < kProducts; ++number) {
        ZeltoProduct product;
        // Pads the number to six digits, for example P000042, so all ids have the same length.
        product.id = QStringLiteral("P%1").arg(number, 6, 10, QLatin1Char('0'));
        product.name = QStringLiteral("%1 nº %2").arg(QString::fromUtf8(things[random() % std::size(things)])).arg(number);
        product.sku = QStringLiteral("FER-%1").arg(number, 6, 10, QLatin1Char('0'));
        product.category = QStringLiteral("Ferretería");
        product.priceCents = 100 + int64_t(random() % 500'000);
        product.stock = int64_t(random() % 300);
        made.push_back(std::move(product));
    }
    return made;
}

// Finds the button by its visible text, so the labels passed in must match the pane's wording
// exactly. Returns null if no button has that text.
QAbstractButton* segment(QWidget& pane, const QString& label)
{
    for (QAbstractButton* button : pane.findChild<QWidget*>(QStringLiteral("zelto-settings-density"))
                                       ->findChildren<QAbstractButton*>())
        if (button->text() == label)
            return button;
    return nullptr;
}

void BM_ChooseDensityInThisComputer(benchmark::State& state)
{
    const std::vector<ZeltoProduct> products = catalog();
    // The register and the pane share this store, which is how a choice made in one reaches the
    // other. It is declared first so that it outlives both.
    ZeltoMemorySettingsStore settings;
    ZeltoCatalogView registerCatalog(products, {}, {}, {}, {}, {}, {}, false, settings, false);
    registerCatalog.resize(kWindow);
    registerCatalog.show();
    ZeltoDeviceSettingsPane::Inputs inputs;
    inputs.settings = &settings;
    ZeltoDeviceSettingsPane pane(std::move(inputs));
    pane.resize(760, 620);
    pane.show();

    // A separate store keeps the two measurements apart: a click in the pane does not change the
    // bare grid, and the baseline does not change the register.
    ZeltoMemorySettingsStore bareSettings;
    ZeltoCatalogItemsView bare(nullptr, bareSettings, false);
    std::vector<ZeltoCatalogItem> items;
    for (const ZeltoProduct& product : products) {
        ZeltoCatalogItem item;
        item.id = product.id;
        item.name = product.name;
        item.sku = product.sku;
        // Prices are turned into text here, before the loop, so the baseline does not pay for
        // formatting.
        item.price = ZeltoMoney::formatted(product.priceCents);
        item.stock = product.stock;
        items.push_back(std::move(item));
    }
    bare.setItems(std::move(items), ZeltoCatalogItemsView::Options());
    settle();
    // The same room as the register's grid, so the same tiles are visible.
    bare.resize(registerCatalog.findChild<ZeltoCatalogItemsView*>()->size());
    bare.show();
    settle();

    PaintCounter counter;
    // Installed on the application so that it sees the events of both grids; the count is set to
    // zero before each measurement to tell them apart.
    qApp->installEventFilter(&counter);
    double chosen = 0;
    double baseline = 0;
    int paintedChoosing = 0;
    int paintedBaseline = 0;
    bool compact = true;
    for (auto _ : state) {
        // The button is looked up before the clock starts, so the search is not part of the
        // measured choice.
        QAbstractButton* button = segment(pane, compact ? QStringLiteral("Compacto") : QStringLiteral("Cómodo"));
        counter.painted = 0;
        auto start = Clock::now();
        button->click();
        settle();
        const double choice = milliseconds(Clock::now() - start);
        paintedChoosing += counter.painted;
        // The library expects seconds here, so the milliseconds are divided by 1000. With
        // UseManualTime this value alone is the reported iteration time, and the baseline below
        // stays out of it.
        state.SetIterationTime(choice / 1000);
        state.PauseTiming();
        chosen += choice;
        counter.painted = 0;
        start = Clock::now();
        ZeltoCatalogDensities::store(bareSettings, false,
                                     compact ? ZeltoCatalogDensity::compact : ZeltoCatalogDensity::comfortable);
        settle();
        baseline += milliseconds(Clock::now() - start);
        paintedBaseline += counter.painted;
        // Flipped only after both measurements, so the click and the baseline move to the same
        // density within one iteration, and each iteration brings a real change.
        compact = !compact;
        state.ResumeTiming();
    }
    qApp->removeEventFilter(&counter);
    const double n = double(state.iterations());
    state.counters["bare_grid_ms"] = baseline / n;
    // A ratio of the two totals, so slow iterations weigh more than in a mean of single ratios:
    // 600 ms of choices over 300 ms of baseline gives 2.
    state.counters["x_bare_grid"] = chosen / baseline;
    state.counters["tiles_painted"] = paintedChoosing / n;
    state.counters["bare_tiles_painted"] = paintedBaseline / n;
}

BENCHMARK(BM_ChooseDensityInThisComputer)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Tests whether the variable is set at all, so even an empty value given by the caller is left
    // alone.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

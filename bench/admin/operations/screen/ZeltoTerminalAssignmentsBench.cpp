// The terminal assignments of a branch at the limits of a save (250 Point
// devices, 250 Clip terminals, 500 shared keys) with 300 members.
//
// BM_ReadAndInventory: the document read and checked, and the inventory
// the pickers offer. BM_ShowAssignments: that, and the assignment blocks
// (500 shared toggles, 300 pickers, 250 Point rows) shown offscreen at
// 1024 × 700. BM_Baseline: a simdjson walk of the same bytes and 300 bare
// QComboBoxes sharing one model of 500 rows, shown the same way.
// Goal: BM_ShowAssignments ≤ 2× BM_Baseline.

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "BaselineWalk.h"
#include "admin/operations/screen/ZeltoTerminalAdminSettings.h"

namespace {

// The branch id is the same as the branchDocumentId that document() writes.
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};

QByteArray document()
{
    JsonValue::Array terminals, shared, points, members;
    JsonValue::Object assigned;
    // Each pass adds one Clip and one Point terminal, so 250 passes give 500 terminals and 500
    // shared keys, but only 250 entries in `points`, which takes the Point ones alone.
    for (int i = 0; i < 250; ++i) {
        const std::string clip = "C-" + std::to_string(i);
        const std::string point = "P-" + std::to_string(i);
        terminals.push_back(JsonValue(JsonValue::Object{{"key", "clip:" + clip}, {"provider", "clip"}, {"reference", clip},
                                                        {"label", "Mostrador " + std::to_string(i)}, {"enabled", true},
                                                        {"configured", true}}));
        terminals.push_back(JsonValue(JsonValue::Object{{"key", "mercado_pago_point:" + point}, {"provider", "mercado_pago_point"},
                                                        {"reference", point}, {"label", "Caja " + std::to_string(i)},
                                                        {"enabled", true}, {"configured", true}}));
        points.push_back(JsonValue(JsonValue::Object{{"terminalId", point}, {"label", "Caja " + std::to_string(i)}, {"enabled", true}}));
        // These strings have to equal the "key" of the two terminals added above, as the settings
        // refer to terminals by key.
        shared.emplace_back("clip:" + clip);
        shared.emplace_back("mercado_pago_point:" + point);
    }
    for (int i = 0; i < 300; ++i) {
        const std::string user = "user-" + std::to_string(i);
        // Every third member, from user-0 on, is not eligible: 100 of the 300.
        members.push_back(JsonValue(JsonValue::Object{{"userId", user}, {"name", "Persona " + std::to_string(i)},
                                                      {"role", "ventas"}, {"eligible", i % 3 != 0}}));
        // Only even members get a terminal, 150 in all. The remainder keeps the number within the
        // 250 Clip terminals: user-248 gets C-248, user-250 wraps to C-0, which user-0 already
        // has. So 25 terminals serve two members each, and some assigned members, such as user-0
        // and user-6, are not eligible.
        if (i % 2 == 0)
            assigned.emplace_back(user, JsonValue("clip:C-" + std::to_string(i % 250)));
    }
    const JsonValue settings(JsonValue::Object{{"sharedTerminalKeys", JsonValue(shared)},
                                               {"userAssignments", JsonValue(assigned)},
                                               {"pointTerminals", JsonValue(points)}});
    return writeJsonBytes(JsonValue(JsonValue::Object{{"branchDocumentId", "branch-1"}, {"branchName", "Centro"},
                                                      {"revision", "rev-1"}, {"migratedFromBranchDefaults", false},
                                                      {"terminals", JsonValue(terminals)}, {"members", JsonValue(members)},
                                                      {"settings", settings}}));
}

const QByteArray& bytes()
{
    // Made on the first call and kept until the program ends, so the reference stays valid and the
    // benchmarks work on identical bytes.
    static const QByteArray made = document();
    return made;
}

void BM_ReadAndInventory(benchmark::State& run)
{
    for (auto _ : run) {
        const auto read = ZeltoTerminalAdminAssignments::read(bytes(), kScope);
        // The inventory is asked for with the settings just read, and its size is handed to the
        // benchmark library so that the work is not optimized away.
        benchmark::DoNotOptimize(read.inventory(read.settings).size());
    }
}

void BM_ShowAssignments(benchmark::State& run)
{
    const QByteArray body = bytes();
    for (auto _ : run) {
        QScrollArea frame;
        frame.setWidgetResizable(true);
        frame.resize(1024, 700);
        ZeltoTerminalAdminSettingsModel::Inputs inputs;
        inputs.scope = kScope;
        // The coroutine answers without suspending, so no network or timer wait enters the
        // measure. It holds its own handle on the body, whose bytes QByteArray shares rather than
        // copies.
        inputs.transport = [body](ZeltoOperationSettingsRequest) -> QCoro::Task<QByteArray> { co_return body; };
        auto* pane = new ZeltoTerminalAdminSettings(std::move(inputs));
        // The scroll area takes ownership, so the pane is destroyed with `frame` at the end of
        // each pass, and that teardown is timed too.
        frame.setWidget(pane);
        frame.show();
        // Loaded after show(), so the blocks are built in a pane already on screen; the event pass
        // below then lays them out and paints them.
        pane->model().loadAssignments();
        QCoreApplication::processEvents();
        // Without this check a pane that stayed empty would pass for a very fast one.
        if (!pane->model().state().assignments)
            run.SkipWithError("not loaded");
    }
}

void BM_Baseline(benchmark::State& run)
{
    // simdjson reads a little past the end of its input, so the text is copied once, outside the
    // timed loop, into a buffer with that padding.
    const simdjson::padded_string text(bytes().constData(), size_t(bytes().size()));
    simdjson::ondemand::parser parser;
    for (auto _ : run) {
        size_t touched = 0;
        // An on-demand document is read forward and used up by the walk, so each pass starts a new
        // one; the parser is kept to reuse its buffers.
        simdjson::ondemand::document walked = parser.iterate(text).value();
        baselineWalk(walked.get_value().value(), touched);
        benchmark::DoNotOptimize(touched);
        QScrollArea frame;
        frame.setWidgetResizable(true);
        frame.resize(1024, 700);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // Owned by `content`, since setModel() does not take ownership; the pickers share it and
        // it goes when the frame does.
        auto* rows = new QStandardItemModel(content);
        for (int i = 0; i < 500; ++i)
            rows->appendRow(new QStandardItem(QStringLiteral("Clip · Mostrador %1").arg(i)));
        for (int i = 0; i < 300; ++i) {
            auto* picker = new QComboBox;
            picker->setModel(rows);
            column->addWidget(picker);
        }
        // Set once the layout is filled, as QScrollArea expects the layout to be in place by then.
        frame.setWidget(content);
        frame.show();
        QCoreApplication::processEvents();
    }
}

}  // namespace

BENCHMARK(BM_ReadAndInventory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAssignments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Has to precede QApplication, which picks its platform when constructed. It replaces a value
    // set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes Qt's own options out of argc and argv before the benchmark library parses the rest.
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

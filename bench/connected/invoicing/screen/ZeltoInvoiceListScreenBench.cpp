// The invoice list shows whatever the service returns for the range,
// unpaged. BM_LoadAndPaint times one load of a busy month, 5,000 invoices,
// from a reply held ready by the transport until the list's table is laid
// out and painted offscreen in a window of 1,024 × 700: the journal read,
// the configuration and list replies decoded and checked, the table filled
// and drawn. BM_BaselineStandardModel, in the same run, puts the same five
// columns' texts, made beforehand, into a bare QStandardItemModel shown in
// a QTableView in the same window, laid out and painted. The goal is the
// list within 2 times the baseline.

#include <array>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "connected/invoicing/InvoiceMonthReply.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoiceRows.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"
#include "platform/ZeltoClock.h"
#include "WidgetBenchmarks.h"

namespace {

using Clock = std::chrono::steady_clock;
using Texts = std::array<QString, ZeltoConnectedInvoiceRows::columnCount_>;

const QSize kWindow(1'024, 700);
const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QStringLiteral("reg-1")};
const QTimeZone kZone("America/Mexico_City");

// Counts what the table's viewport paints, to show that each timed load
// ends with the rows drawn.
class PaintCounter final : public QObject {
public:
    int painted = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted;
        return false;
    }
};

// Lets the event loop lay out and paint what changed, then paints the
// whole window once more so that nothing is left for later.
void paint(QWidget& window)
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    window.repaint();
}

ZeltoConnectedInvoiceService::JournalOpener journalIn(const QTemporaryDir& folder)
{
    return [path = QString(folder.path() + "/fiscal-v1.sqlite3")] { return ZeltoConnectedInvoiceJournal(path); };
}

void BM_LoadAndPaint(benchmark::State& run)
{
    InvoiceMonthReply::Answering transport(InvoiceMonthReply::list());
    QTemporaryDir folder;
    PaintCounter counter;
    size_t rows = 0;
    for (auto _ : run) {
        QWidget window;
        window.resize(kWindow);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The list alone opens no document, so it is given no check.
        auto* view = new ZeltoConnectedInvoicesView(kScope, QStringLiteral("admin"), QStringLiteral("user-1"),
                                                    QStringLiteral("Ana Ruiz"), transport, kZone,
                                                    journalIn(folder), nullptr, ZeltoClock::system(), &window);
        layout->addWidget(view);
        auto* table = view->findChild<QTableView*>(QStringLiteral("zelto-invoice-table"));
        table->viewport()->installEventFilter(&counter);
        counter.painted = 0;

        const Clock::time_point start = Clock::now();
        // Shown, the list starts its load.
        window.show();
        while (view->state().loading)
            QCoreApplication::processEvents();
        paint(window);
        run.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

        rows = view->state().rows.size();
        if (rows != size_t(InvoiceMonthReply::kInvoices) || counter.painted == 0 || !table->isVisible()) {
            run.SkipWithError("the month was not listed and painted");
            break;
        }
    }
    run.counters["rows"] = double(rows);
}

// The five columns' texts of every invoice, as the list's table gives them.
std::vector<Texts> monthTexts()
{
    InvoiceMonthReply::Answering transport(InvoiceMonthReply::list());
    QTemporaryDir folder;
    const ZeltoConnectedInvoiceService service(kScope, "user-1", "Ana Ruiz", transport, kZone, journalIn(folder));
    ZeltoConnectedInvoiceRows rows;
    rows.setInvoices(QCoro::waitFor(service.list(ZeltoConnectedInvoiceProvider::facturama, "2026-03-01", "2026-03-31", "")));
    std::vector<Texts> texts(size_t(rows.rowCount()));
    for (int row = 0; row < rows.rowCount(); ++row)
        for (int column = 0; column < rows.columnCount(); ++column)
            texts[size_t(row)][size_t(column)] = rows.index(row, column).data().toString();
    return texts;
}

void BM_BaselineStandardModel(benchmark::State& run)
{
    const std::vector<Texts> texts = monthTexts();
    PaintCounter counter;
    for (auto _ : run) {
        QWidget window;
        window.resize(kWindow);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* table = new QTableView(&window);
        layout->addWidget(table);
        table->viewport()->installEventFilter(&counter);
        counter.painted = 0;

        const Clock::time_point start = Clock::now();
        QStandardItemModel model(int(texts.size()), ZeltoConnectedInvoiceRows::columnCount_);
        for (size_t row = 0; row < texts.size(); ++row)
            for (size_t column = 0; column < texts[row].size(); ++column)
                model.setItem(int(row), int(column), new QStandardItem(texts[row][column]));
        table->setModel(&model);
        window.show();
        paint(window);
        run.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

        if (counter.painted == 0) {
            run.SkipWithError("the table was not painted");
            break;
        }
        // The model goes before the view that shows it.
        table->setModel(nullptr);
    }
    run.counters["rows"] = double(texts.size());
}

}  // namespace

BENCHMARK(BM_LoadAndPaint)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineStandardModel)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv);
}

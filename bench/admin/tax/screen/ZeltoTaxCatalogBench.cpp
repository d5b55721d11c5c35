/*
 * Times reloading two paged catalog levels into the tax catalog pane and painting it, against a
 * simdjson walk of the same pages followed by a bare list of as many names. The pages are
 * generated once and served from memory by a coroutine that reads the page number and level from
 * the requested address. A global flag switches one category's name between loads, so that the
 * cost of a changed category list can be measured separately. finish() connects the asynchronous
 * load to the synchronous benchmark loop by running an event loop until the load ends.
 */
#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "BaselineWalk.h"
#include "admin/tax/screen/ZeltoTaxCatalogSettings.h"
#include "platform/ZeltoMemory.h"

namespace {

using Model = ZeltoTaxCatalogSettingsModel;

// Both totals must be multiples of the page size: replies() divides them without rounding up, so a
// last partial page would not be generated although page() counts it.
constexpr int kCategories = 5000;
constexpr int kSubcategories = 2000;
constexpr int kPageSize = 200;

// One page of a level as the service sends it, with its page count.
QByteArray page(bool subcategories, int number, int total)
{
    QByteArray body = "{\"data\":[";
    // Pages are numbered from 1 and rows from 0, so page 25 of the categories holds rows 4800 to
    // 4999. The minimum stops a last page at the total.
    for (int i = (number - 1) * kPageSize; i < std::min(total, number * kPageSize); ++i) {
        // The first row of a page is always a multiple of the page size, so it is the only one
        // without a comma before it.
        if (i % kPageSize)
            body += ',';
        const QByteArray id = QByteArray::number(i);
        if (subcategories)
            body += R"({"documentId":"sub-)" + id + R"(","name":"Subcategoría )" + id +
                    R"(","description":"Descripción de la subcategoría )" + id +
                    R"(","is_global":false,"branch":{"documentId":"branch-1"},"category":{"documentId":"cat-0"}})";
        else
            body += R"({"documentId":"cat-)" + id + R"(","name":"Categoría )" + id + R"(","description":"Descripción )" +
                    id + R"(","is_global":)" + (i % 10 ? "false" : "true") +
                    R"(,"branch":{"documentId":"branch-1"},"subcategories":[]})";
    }
    // Rounds up: 5,000 rows give (5000 + 199) / 200 = 25 pages.
    const int pages = (total + kPageSize - 1) / kPageSize;
    body += R"(],"meta":{"pagination":{"page":)" + QByteArray::number(number) + R"(,"pageSize":200,"pageCount":)" +
            QByteArray::number(pages) + "}}}";
    return body;
}

struct Replies {
    std::vector<QByteArray> categories;
    std::vector<QByteArray> subcategories;
    // The last page of categories with its last one renamed.
    QByteArray renamed;
};

// Whether the service answers with the renamed category.
bool g_renamed = false;

const Replies& replies()
{
    static const Replies all = [] {
        Replies made;
        for (int number = 1; number <= kCategories / kPageSize; ++number)
            made.categories.push_back(page(false, number, kCategories));
        for (int number = 1; number <= kSubcategories / kPageSize; ++number)
            made.subcategories.push_back(page(true, number, kSubcategories));
        made.renamed = made.categories.back();
        // Works on the text, so it depends on the name format used in page(). The id and the
        // description do not contain this phrase, so only the name changes, and the copy in
        // categories keeps the old one.
        made.renamed.replace("Categoría 4999", "Categoría final");
        return made;
    }();
    return all;
}

// Answers every read at once from memory.
QCoro::Task<ZeltoTaxAdminReply> served(QString target, QString, std::optional<QByteArray>)
{
    const QUrl url(target);
    // An absent or non-numeric page becomes 0, and the index below then wraps to a huge value, so
    // at() throws instead of reading outside the pages.
    const int number = QUrlQuery(url).queryItemValue(QStringLiteral("page")).toInt();
    // The longer word is tested because an address ending in "subcategories" also ends in
    // "categories".
    const bool subcategories = url.path().endsWith(QLatin1String("subcategories"));
    const auto& pages = subcategories ? replies().subcategories : replies().categories;
    // Only the last category page differs when the flag is set; the other pages are identical in
    // both states.
    if (!subcategories && g_renamed && size_t(number) == pages.size())
        co_return ZeltoTaxAdminReply{replies().renamed, 200};
    co_return ZeltoTaxAdminReply{pages.at(size_t(number - 1)), 200};
}

void finish(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    // The lambda captures nothing and takes everything as parameters, because the closure object
    // is gone after this statement while the coroutine may still be suspended. The task moves into
    // the coroutine's frame; the two references stay valid because finish() does not return before
    // done is set.
    [](QCoro::Task<> task, bool& done, QEventLoop& loop) -> QCoro::Task<> {
        try {
            co_await task;
        } catch (const std::exception& error) {
            qFatal("load failed: %s", error.what());
        }
        done = true;
        loop.quit();
    }(std::move(task), done, loop);
    // If the task ended without suspending, quit() was called before the loop ran and had no
    // effect. Entering exec() then would wait forever.
    if (!done)
        loop.exec();
}

ZeltoConnectedScope scope()
{
    ZeltoConnectedScope scope;
    scope.tenantID = QStringLiteral("tenant-1");
    scope.tenantDocumentID = QStringLiteral("tdoc-1");
    scope.branchID = QStringLiteral("branch-1");
    return scope;
}

// The pane on the subcategories of the first category: both levels read
// from the replies (35 pages), the journal read, and the shown rows laid
// out and painted at 1,024 × 700. With `renaming` (argument 1) every load
// finds one category renamed, so the category picker is filled again too.
void BM_LoadAndShow(benchmark::State& state)
{
    const bool renaming = state.range(0) != 0;
    ZeltoTaxCatalogSettings pane(scope(), QStringLiteral("user-1"), served, [] { return QDateTime::currentDateTimeUtc(); });
    pane.resize(1024, 700);
    pane.model().setResource(ZeltoTaxCatalogResource::subcategories);
    pane.model().setParentID(QStringLiteral("cat-0"));
    pane.show();
    QCoreApplication::processEvents();
    const Model::Query query{ZeltoTaxCatalogResource::subcategories, QStringLiteral("cat-0")};
    // A first load outside the timing, so that every iteration measures a reload of a pane that
    // already holds its rows.
    finish(pane.model().load(query));
    for (auto _ : state) {
        // With argument 1 the flag flips before every load, so each reply differs from the one
        // before: renamed, original, renamed. With argument 0 it stays false and the data never
        // changes.
        g_renamed = renaming && !g_renamed;
        finish(pane.model().load(query));
        pane.grab();
    }
    // The library may call this function several times to settle the iteration count, and the flag
    // is global, so each call must leave it as it found it.
    g_renamed = false;
    if (pane.model().state().subcategories.size() != size_t(kSubcategories) ||
        pane.model().state().categories.size() != size_t(kCategories))
        state.SkipWithError("the load did not read every row");
}
BENCHMARK(BM_LoadAndShow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Seven thousand names, already made, in a bare list.
class Names final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(names.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(names[size_t(index.row())]) : QVariant();
    }
    // Takes the list by value, so the caller keeps its own for the next round. The begin and end
    // calls make the attached view drop what it knew about the old rows.
    void reset(std::vector<QString> fresh)
    {
        beginResetModel();
        names = std::move(fresh);
        endResetModel();
    }
    std::vector<QString> names;
};

// The same bytes walked by simdjson, then 7,000 names put into a bare
// model shown in a list of the same size and painted.
void BM_Baseline(benchmark::State& state)
{
    std::vector<simdjson::padded_string> bodies;
    for (const auto* pages : {&replies().categories, &replies().subcategories})
        for (const QByteArray& body : *pages)
            bodies.emplace_back(body.constData(), size_t(body.size()));
    simdjson::ondemand::parser parser;
    Names names;
    QListView view;
    // Lets the view take one item's size for all instead of measuring 7,000, which keeps the
    // baseline low.
    view.setUniformItemSizes(true);
    view.setModel(&names);
    view.resize(1024, 700);
    view.show();
    std::vector<QString> made;
    for (int i = 0; i < kCategories; ++i)
        made.push_back(QStringLiteral("Categoría ") + QString::number(i));
    for (int i = 0; i < kSubcategories; ++i)
        made.push_back(QStringLiteral("Subcategoría ") + QString::number(i));
    for (auto _ : state) {
        size_t touched = 0;
        for (const simdjson::padded_string& body : bodies) {
            auto document = parser.iterate(body);
            baselineWalk(document.get_value().value(), touched);
        }
        benchmark::DoNotOptimize(touched);
        names.reset(made);
        view.grab();
    }
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept; only an unset or empty variable falls back to
    // offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The change journal lives under the data folder: a throw-away one.
    QTemporaryDir data;
    // Has to be set before anything asks for the data folder. The directory is declared before the
    // application, so it is removed after the application has gone.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ZeltoMemory::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

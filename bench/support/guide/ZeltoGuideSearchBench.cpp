// One keystroke in the guide library: the two-term query through the search,
// which folds every candidate lesson's text anew, and through the library's
// redraw of its sidebar and detail, offscreen. The baseline is a bare
// case-insensitive contains over the same lesson texts, unfolded.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QStringList>

#include "platform/ZeltoSettings.h"
#include "support/guide/ZeltoGuideCatalog.h"
#include "support/guide/ZeltoGuideLibrary.h"
#include "support/guide/ZeltoGuideSearch.h"

namespace {

const QString kQuery = QStringLiteral("venta caja");

QStringList lessonTexts()
{
    QStringList texts;
    for (const ZeltoGuideChapter& chapter : ZeltoGuideCatalog::chapters())
        for (const ZeltoGuideLesson& lesson : chapter.lessons)
            texts.append(QStringList{chapter.title, lesson.title, lesson.summary, lesson.keywords.join(' '),
                                     lesson.steps.join(' ')}
                             .join(' '));
    return texts;
}

void BM_BareContains(benchmark::State& state)
{
    const QStringList texts = lessonTexts();
    const QStringList terms = kQuery.split(' ');
    for (auto _ : state) {
        int found = 0;
        for (const QString& text : texts) {
            bool all = true;
            for (const QString& term : terms)
                all = all && text.contains(term, Qt::CaseInsensitive);
            found += all;
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_Search(benchmark::State& state)
{
    for (auto _ : state) {
        auto chapters = ZeltoGuideSearch::chapters(ZeltoGuideMode::connected, kQuery);
        benchmark::DoNotOptimize(chapters);
    }
}

// Typing the query's last letter and back, so each iteration redraws.
void BM_KeystrokeToSidebar(benchmark::State& state)
{
    ZeltoMemorySettingsStore settings;
    ZeltoGuideLibrary library(ZeltoGuideMode::connected, ZeltoSection::register_, settings,
                              QStringLiteral("zelto.guide.viewed.v1"), [](ZeltoSection) {}, [] {});
    library.resize(870, 534);
    library.show();
    auto* search = library.findChild<QLineEdit*>(QStringLiteral("zelto-guide-search"));
    const QString shorter = kQuery.chopped(1);
    bool full = false;
    for (auto _ : state) {
        full = !full;
        search->setText(full ? kQuery : shorter);
        QApplication::processEvents();
    }
}

BENCHMARK(BM_BareContains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Search)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeToSidebar)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

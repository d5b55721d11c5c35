#include <QApplication>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoScrollBarStyle.h"

using namespace ScreenTest;

// In either appearance and at either end, the thumb is what stands out from
// the track, towards the text colour, and it sits at the end the area shows.
// Fusion's own thumb was lighter than its track and near the white around
// it: a form at its top looked scrolled to its end.
TEST(ZeltoScrollBarStyle, TheThumbStandsOutFromItsTrackAtTheEndTheAreaShows)
{
    struct Case {
        const char* name;
        ZeltoAppearance appearance;
        bool atEnd;
    };
    const Case cases[] = {
        {"system, at the top", ZeltoAppearance::system, false},
        {"light, at the top", ZeltoAppearance::light, false},
        {"light, at the end", ZeltoAppearance::light, true},
        {"dark, at the top", ZeltoAppearance::dark, false},
        {"dark, at the end", ZeltoAppearance::dark, true},
    };
    const auto restore = qScopeGuard([kept = QApplication::palette()] { QApplication::setPalette(kept); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoAppearances::apply(c.appearance);
        ASSERT_NE(qobject_cast<ZeltoScrollBarStyle*>(QApplication::style()), nullptr);
        QScrollArea area;
        area.resize(240, 200);
        // Two thirds of the content in view: the thumb covers two thirds of
        // its track, so a point near either end of the track is on it or off it.
        auto* content = new QWidget;
        content->setMinimumSize(200, 300);
        area.setWidget(content);
        area.show();
        drain();
        QScrollBar* bar = area.verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        bar->setValue(c.atEnd ? bar->maximum() : bar->minimum());
        drain();

        const QImage picture = bar->grab().toImage();
        const int arrow = bar->width();
        const int x = bar->width() / 2;
        const QPoint top(x, arrow + 6);
        const QPoint end(x, bar->height() - arrow - 7);
        const int thumb = picture.pixelColor(c.atEnd ? end : top).lightness();
        const int track = picture.pixelColor(c.atEnd ? top : end).lightness();
        const int text = bar->palette().color(QPalette::WindowText).lightness();
        EXPECT_GE(std::abs(thumb - track), 40) << "thumb " << thumb << ", track " << track;
        EXPECT_LT(std::abs(thumb - text), std::abs(track - text)) << "thumb " << thumb << ", track " << track;
    }
}

// The menu bar's extension arrows are Qt's own pictures at Qt's own sizes,
// in either direction.
TEST(ZeltoScrollBarStyle, TheExtensionArrowsAreFusionsOwn)
{
    struct Case {
        const char* name;
        QStyle::StandardPixmap pixmap;
        Qt::LayoutDirection direction;
    };
    const Case cases[] = {
        {"across", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
        {"across, right to left", QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
        {"down", QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
    };
    QStyle* const fusion = QStyleFactory::create(QStringLiteral("fusion"));
    const auto dropFusion = qScopeGuard([fusion] { delete fusion; });
    ZeltoScrollBarStyle style(QStyleFactory::create(QStringLiteral("fusion")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStyleOption option;
        option.direction = c.direction;
        const QIcon ours = style.standardIcon(c.pixmap, &option);
        const QIcon qts = fusion->standardIcon(c.pixmap, &option);
        ASSERT_FALSE(qts.availableSizes().isEmpty());
        EXPECT_EQ(ours.availableSizes(), qts.availableSizes());
        for (const QSize& size : qts.availableSizes() + QList<QSize>{QSize(12, 12), QSize(24, 24)}) {
            SCOPED_TRACE(size.width());
            EXPECT_EQ(ours.pixmap(size).toImage(), qts.pixmap(size).toImage());
        }
    }
}

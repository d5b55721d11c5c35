/*
 * Exercises the guide sheet as a whole: moving between tour and library inside one window, the
 * ways it ends, and whether its contents fit. The fixture opens a sheet and records each finish
 * with the section it carries, empty when the user merely leaves. Buttons are pressed by object
 * name, so a change of screen shows in which widgets can be found. A last test covers the entry
 * button by itself, which is hidden while it has no action.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include "platform/ZeltoSettings.h"
#include "support/LayoutCheck.h"
#include "support/guide/GuideTestSupport.h"
#include "support/guide/ZeltoGuideCatalog.h"
#include "support/guide/ZeltoGuideEntryButton.h"
#include "support/guide/ZeltoGuideLibrary.h"
#include "support/guide/ZeltoGuideSheet.h"
#include "support/guide/ZeltoGuideTour.h"

using GuideTest::named;
using GuideTest::press;

namespace {

// The store and the finish record are declared before the sheet, so they are still alive while the
// sheet is destroyed at teardown.
class SheetTest : public ::testing::Test {
protected:
    ZeltoMemorySettingsStore settings;
    std::vector<std::optional<ZeltoSection>> finishes;
    std::unique_ptr<ZeltoGuideSheet> sheet;

    // Replaces the sheet of an earlier call. It passes false for UI testing, so any marks go under
    // the ordinary key.
    ZeltoGuideSheet& open(ZeltoGuideScreen screen, ZeltoGuideMode mode = ZeltoGuideMode::connected)
    {
        sheet = std::make_unique<ZeltoGuideSheet>(mode, ZeltoSection::register_, screen, settings, false,
                                                  [this](std::optional<ZeltoSection> s) { finishes.push_back(s); });
        sheet->show();
        GuideTest::drain();
        return *sheet;
    }
};

TEST_F(SheetTest, IsFixedAndSwitchesScreensInPlace)
{
    open(ZeltoGuideScreen::tour);
    EXPECT_EQ(sheet->size(), QSize(870, 590));
    // Equal minimum and maximum sizes are what keep the user from resizing the sheet.
    EXPECT_EQ(sheet->minimumSize(), sheet->maximumSize());
    ASSERT_NE(named<ZeltoGuideTour>(*sheet, QStringLiteral("zelto-guide-tour")), nullptr);
    // Two presses lead from the first step to the third, the one that offers the library button.
    ASSERT_TRUE(press(*sheet, QStringLiteral("zelto-guide-next")));
    ASSERT_TRUE(press(*sheet, QStringLiteral("zelto-guide-next")));
    ASSERT_TRUE(press(*sheet, QStringLiteral("zelto-guide-open-library")));
    EXPECT_EQ(sheet->screen(), ZeltoGuideScreen::library);
    EXPECT_NE(named<ZeltoGuideLibrary>(*sheet, QStringLiteral("zelto-guide-library")), nullptr);
    EXPECT_EQ(named<ZeltoGuideTour>(*sheet, QStringLiteral("zelto-guide-tour")), nullptr);

    // A repeated tour starts empty on its first step.
    ASSERT_TRUE(press(*sheet, QStringLiteral("zelto-guide-repeat")));
    auto* tour = named<ZeltoGuideTour>(*sheet, QStringLiteral("zelto-guide-tour"));
    ASSERT_NE(tour, nullptr);
    // Compared with a default state, so a step or practice sale left from the first tour would
    // fail.
    EXPECT_EQ(tour->state(), ZeltoGuideTour::State{});
    EXPECT_TRUE(sheet->isVisible());
    // Changing screens must not count as an end, or the sheet's owner would be told to finish
    // while the guide is still in use.
    EXPECT_TRUE(finishes.empty());
}

TEST_F(SheetTest, EndsWithNoSectionExceptTheJump)
{
    struct Case {
        const char* name;
        ZeltoGuideScreen screen;
        // The actions drop the result of press; a button that is not found shows up later as a
        // missing finish.
        std::function<void(ZeltoGuideSheet&)> act;
        std::optional<ZeltoSection> section;
    };
    const Case cases[] = {
        {"Escape", ZeltoGuideScreen::library,
         [](ZeltoGuideSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }, std::nullopt},
        {"Cerrar guía", ZeltoGuideScreen::library,
         [](ZeltoGuideSheet& s) { press(s, QStringLiteral("zelto-guide-close")); }, std::nullopt},
        {"Omitir recorrido", ZeltoGuideScreen::tour,
         [](ZeltoGuideSheet& s) { press(s, QStringLiteral("zelto-guide-skip")); }, std::nullopt},
        {"Ir a Vender", ZeltoGuideScreen::library,
         [](ZeltoGuideSheet& s) { press(s, QStringLiteral("zelto-guide-go-to-section")); }, ZeltoSection::register_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before open() destroys the previous sheet, so a second finish reported during
        // that destruction would be counted and break the check for exactly one.
        finishes.clear();
        open(c.screen);
        c.act(*sheet);
        GuideTest::drain();
        ASSERT_EQ(finishes.size(), 1u);
        EXPECT_EQ(finishes.front(), c.section);
    }
}

TEST_F(SheetTest, EveryLessonAndTourStepFitsTheSheet)
{
    open(ZeltoGuideScreen::library);
    for (ZeltoGuideMode mode : ZeltoGuideModes::allCases) {
        named<QComboBox>(*sheet, QStringLiteral("zelto-guide-mode"))->setCurrentIndex(int(mode));
        GuideTest::drain();
        for (const ZeltoGuideChapter& chapter : ZeltoGuideCatalog::chapters())
            for (const ZeltoGuideLesson& lesson : chapter.lessons) {
                // Lessons outside the current mode are not listed and have no row to press.
                if (!lesson.isAvailable(mode))
                    continue;
                SCOPED_TRACE(lesson.id.toStdString());
                auto* library = named<ZeltoGuideLibrary>(*sheet, QStringLiteral("zelto-guide-library"));
                // Switching modes may already have selected this lesson, and then no press is
                // needed.
                if (library->state().selectedID != lesson.id) {
                    ASSERT_TRUE(press(*sheet, QStringLiteral("zelto-guide-lesson-") + lesson.id));
                }
                EXPECT_EQ(GuideTest::text(*sheet, QStringLiteral("zelto-guide-lesson-title")), lesson.title);
                // Joining the faults into one string and comparing it with an empty one makes a
                // failure print each fault instead of a bare count.
                EXPECT_EQ(LayoutCheck::faults(*sheet).join('\n').toStdString(), "");
            }
    }
    open(ZeltoGuideScreen::tour);
    EXPECT_EQ(LayoutCheck::faults(*sheet).join('\n').toStdString(), "");
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(press(*sheet, QStringLiteral("zelto-guide-next")));
        EXPECT_EQ(LayoutCheck::faults(*sheet).join('\n').toStdString(), "");
    }
    // Goes back from the third step to the second, where the practice sale is.
    ASSERT_TRUE(press(*sheet, QStringLiteral("zelto-guide-back")));
    // The order matters: checkout does nothing on an empty sale, so an item is added first and the
    // layout is checked with one item and again when completed.
    for (const char* name : {"zelto-guide-practice-add", "zelto-guide-practice-checkout"}) {
        ASSERT_TRUE(press(*sheet, QString::fromLatin1(name)));
        EXPECT_EQ(LayoutCheck::faults(*sheet).join('\n').toStdString(), "") << name;
    }
}

TEST(ZeltoGuideEntryButtonTest, TakesNoRoomWithoutAnAction)
{
    ZeltoGuideEntryButton button;
    EXPECT_TRUE(button.isHidden());
    int opened = 0;
    button.setOpenGuide([&opened] { ++opened; });
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.objectName(), QStringLiteral("zelto-guide-open"));
    EXPECT_EQ(button.text(), QStringLiteral("Guía de Zelto"));
    button.click();
    EXPECT_EQ(opened, 1);
    // An empty function takes the action away, and the button must hide again.
    button.setOpenGuide({});
    EXPECT_TRUE(button.isHidden());
}

}  // namespace

/*
 * Checks when the guide's introduction opens over a window, what happens to its stored flag, and
 * when the entry button shows. Each test puts a host on a plain widget with an in-memory store,
 * allows presenting, shows the widget and drains events before it expects a sheet. The sheet's
 * screen then tells the two ways in apart: the introduction arrives on the tour, the button on the
 * library.
 */
#include <functional>

#include <gtest/gtest.h>

#include "platform/ZeltoSettings.h"
#include "support/guide/GuideTestSupport.h"
#include "support/guide/ZeltoGuideEntryButton.h"
#include "support/guide/ZeltoGuideHost.h"

namespace {

const QString kIntro = QString::fromLatin1(ZeltoGuideHost::kIntroKey);

// Leaves its constructor with events drained, so a test can inspect the sheet at once. Tests
// declare the settings store before it, so the store outlives the window and host that were given
// it.
struct Window {
    QWidget root;
    ZeltoGuideHost* host = nullptr;

    Window(ZeltoSettingsStore& settings, const QStringList& arguments)
    {
        host = new ZeltoGuideHost(&root, ZeltoGuideMode::demonstration, settings, arguments,
                                  [] { return ZeltoSection::register_; }, [](ZeltoSection) {});
        root.resize(1024, 700);
        host->setCanPresent(true);
        root.show();
        GuideTest::drain();
    }
};

TEST(ZeltoGuideHostTest, UITestingShowsTheIntroOnlyWhenAskedAndNeverTouchesTheFlag)
{
    struct Case {
        const char* name;
        QStringList arguments;
        // Empty means the key is absent before the host exists, which is not the same as a stored
        // false.
        std::optional<bool> storedFlag;
        bool opens;
        std::optional<bool> flagAfter;
    };
    const QString testing = QString::fromLatin1(ZeltoSettings::kUITestingArgument);
    const QString intro = QString::fromLatin1(ZeltoGuideHost::kIntroArgument);
    // The last two rows pin down the intro argument: with the testing argument it opens the tour
    // even over a stored true, but alone it changes nothing.
    const Case cases[] = {
        {"ordinary run, new computer", {}, std::nullopt, true, true},
        {"ordinary run, intro seen", {}, true, false, true},
        {"testing", {testing}, std::nullopt, false, std::nullopt},
        {"testing with the intro", {testing, intro}, std::nullopt, true, std::nullopt},
        {"testing with the intro, flag set", {testing, intro}, true, true, true},
        {"the intro argument alone", {intro}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore settings;
        if (c.storedFlag)
            settings.setValue(kIntro, *c.storedFlag);
        Window window(settings, c.arguments);
        ASSERT_EQ(window.host->sheet() != nullptr, c.opens);
        if (c.opens) {
            EXPECT_EQ(window.host->sheet()->screen(), ZeltoGuideScreen::tour);
        }
        // Presence is compared apart from the value, so a testing run that wrote even false would
        // fail.
        EXPECT_EQ(settings.contains(kIntro), c.flagAfter.has_value());
        if (c.flagAfter) {
            EXPECT_EQ(settings.boolValue(kIntro), *c.flagAfter);
        }
    }
}

// The window draws itself first: the introduction, and the flag it writes,
// wait for its first paint.
TEST(ZeltoGuideHostTest, TheIntroWaitsForTheWindowsFirstPaint)
{
    ZeltoMemorySettingsStore settings;
    QWidget root;
    auto* host = new ZeltoGuideHost(&root, ZeltoGuideMode::demonstration, settings, {},
                                    [] { return ZeltoSection::register_; }, [](ZeltoSection) {});
    root.resize(1024, 700);
    host->setCanPresent(true);
    bool introBeforePaint = false;
    bool painted = false;
    struct PaintProbe : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            // Returning false lets the paint go on to the widget; the probe only watches.
            return false;
        }
    } probe;
    // An event filter runs before the widget handles the event, so the first call sees the state
    // from before any painting. Later paints are ignored because the introduction may rightly be
    // up by then.
    probe.onPaint = [&] {
        if (!painted)
            introBeforePaint = host->sheet() != nullptr || settings.contains(kIntro);
        painted = true;
    };
    root.installEventFilter(&probe);
    root.show();
    // Nothing may open inside show() itself; the introduction needs the event loop, which drain()
    // runs.
    EXPECT_EQ(host->sheet(), nullptr);
    EXPECT_FALSE(settings.contains(kIntro));
    GuideTest::drain();

    EXPECT_TRUE(painted);
    EXPECT_FALSE(introBeforePaint);
    ASSERT_NE(host->sheet(), nullptr);
    EXPECT_EQ(host->sheet()->screen(), ZeltoGuideScreen::tour);
    EXPECT_TRUE(settings.boolValue(kIntro));
    root.removeEventFilter(&probe);
}

TEST(ZeltoGuideHostTest, EntryButtonAppearsOnlyWhileTheWindowCanPresent)
{
    ZeltoMemorySettingsStore settings;
    // Marked as seen, so no introduction opens and the sheet found later must come from the click.
    settings.setValue(kIntro, true);
    Window window(settings, {});
    auto button = std::make_unique<ZeltoGuideEntryButton>();
    window.host->addEntryButton(button.get());
    EXPECT_FALSE(button->isHidden());
    window.host->setCanPresent(false);
    EXPECT_TRUE(button->isHidden());
    window.host->setCanPresent(true);
    button->click();
    GuideTest::drain();
    ASSERT_NE(window.host->sheet(), nullptr);
    EXPECT_EQ(window.host->sheet()->screen(), ZeltoGuideScreen::library);
    // A button that goes first is no longer reached.
    button.reset();
    window.host->setCanPresent(false);
}

}  // namespace

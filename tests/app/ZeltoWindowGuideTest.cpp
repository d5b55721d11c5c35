/*
 * Checks when the guide opens, where its jumps lead and that practising in it leaves the register
 * alone. The fixture builds windows on register files of their own but with one shared settings
 * file, where the flag for the introduction lives, so one window's introduction affects the next.
 * A child process stands for a second instance of the program. Actions take effect through the
 * event loop, and some tests check the state both before and after draining it. The last test
 * needs no window and compares the guide's texts with the section titles.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QTest>

#include <QRegularExpression>

#include "app/AppTestSupport.h"
#include "app/ZeltoSettingsSection.h"
#include "app/ZeltoGuideCommands.h"
#include "app/ZeltoWindow.h"
#include "domain/ZeltoError.h"
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/LoopbackPrinter.h"
#include "support/TestChild.h"
#include "support/guide/ZeltoGuideCatalog.h"
#include "support/guide/ZeltoGuideHost.h"
#include "support/guide/ZeltoGuideTour.h"

namespace {

// Another instance of the program: a register window of its own on the
// same settings file. Exits 1 when the intro opened by itself, else 0.
struct ChildRegister : LocalTest::Fixture {
    // The empty body makes the fixture a concrete type, so the child process can create one
    // directly, outside the test runner.
    void TestBody() override {}
    using LocalTest::Fixture::business;
    using LocalTest::Fixture::openDemo;
};

ZELTO_TEST_CHILD(guideWindowOnSettings)
{
    ZeltoQSettingsStore settings(arguments.value(0));
    ZeltoThermalPrinter printer(settings);
    ChildRegister business;
    std::shared_ptr<ZeltoDemoRegister> store(business.openDemo(business.business()));
    ZeltoWindow window(store, settings, printer, false, [] {});
    window.resize(1280, 800);
    window.show();
    drainEvents();
    // The introduction opens from the event loop, so this answer is meaningful only after the
    // events above are drained.
    return window.guide().sheet() ? 1 : 0;
}

// Register windows over real registers, with the stored settings in a file
// of the test's folder as the program keeps them.
class WindowGuideTest : public LocalTest::Fixture {
protected:
    std::unique_ptr<ZeltoQSettingsStore> settings;
    std::unique_ptr<ZeltoThermalPrinter> printer;
    std::shared_ptr<ZeltoDemoRegister> store;
    std::unique_ptr<ZeltoWindow> window;
    QMenuBar menuBar;
    ZeltoGuideCommands* commands = nullptr;
    int opened = 0;

    void SetUp() override
    {
        settings = std::make_unique<ZeltoQSettingsStore>(path(QStringLiteral("settings.ini")));
        printer = std::make_unique<ZeltoThermalPrinter>(*settings);
        commands = new ZeltoGuideCommands(&menuBar);
        // The publisher is static and outlives a single test. It passes the action of the current
        // window on to the menu entry the tests trigger.
        ZeltoGuideHost::setMenuPublisher([this](ZeltoGuideHost::Action action) {
            commands->setGuideAction(std::move(action));
        });
    }
    void TearDown() override
    {
        // The window goes first, while the publisher it may still call is in place. The publisher
        // is then cleared because its lambda holds this fixture, which is about to be destroyed.
        window.reset();
        drainEvents();
        ZeltoGuideHost::setMenuPublisher({});
    }

    // A new window on a register of its own, optionally with a sheet of its
    // own up before it shows.
    void openWindow(bool freeLocal = false, bool uiTesting = false, std::optional<ZeltoSheet> sheet = {})
    {
        // The old window is destroyed and its pending events are run before its register is
        // replaced, so two windows never overlap within one test.
        window.reset();
        drainEvents();
        const QString name = QStringLiteral("register-%1.sqlite3").arg(++opened);
        store = freeLocal ? std::shared_ptr<ZeltoDemoRegister>(openFree(business(true), name))
                          : std::shared_ptr<ZeltoDemoRegister>(openDemo(business(), name));
        window = std::make_unique<ZeltoWindow>(store, *settings, *printer, uiTesting, [] {});
        window->resize(1280, 800);
        if (sheet)
            window->setSheet(sheet);
        window->show();
        drainEvents();
    }
    ZeltoGuideSheet* guide() const { return window->guide().sheet(); }
    // The assertions here end only this helper, not the test that called it, so a missing button
    // is reported and the test goes on. The click may destroy the sheet; fetch it again with
    // guide() afterwards.
    void press(ZeltoGuideSheet* sheet, const char* name)
    {
        ASSERT_NE(sheet, nullptr);
        auto* button = sheet->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        drainEvents();
    }
    void closeGuide()
    {
        press(guide(), "zelto-guide-close");
        ASSERT_EQ(guide(), nullptr);
    }
};

TEST_F(WindowGuideTest, IntroOpensOnceAcrossWindowsAndModes)
{
    openWindow();
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(guide()->screen(), ZeltoGuideScreen::tour);
    // Stored at once, before the tour is seen through.
    EXPECT_TRUE(ZeltoQSettingsStore(path(QStringLiteral("settings.ini"))).boolValue(ZeltoGuideHost::kIntroKey));
    closeGuide();

    openWindow();
    EXPECT_EQ(guide(), nullptr);
    openWindow(true);
    EXPECT_EQ(guide(), nullptr);
}

TEST_F(WindowGuideTest, AnotherInstanceOnTheSameFileShowsTheIntroOnlyOnce)
{
    const QString file = path(QStringLiteral("settings.ini"));
    // This instance read the file before the other one wrote the flag.
    settings->value(QStringLiteral("zelto.appearance"));
    // Exit code 1 means the introduction opened in the other process, which stored the flag. The
    // window opened next must see that flag although this process read the file earlier; a stale
    // cached value would show the introduction twice.
    EXPECT_EQ(TestChild::run(QStringLiteral("guideWindowOnSettings"), {file}), 1);
    openWindow();
    EXPECT_EQ(guide(), nullptr);
    EXPECT_EQ(TestChild::run(QStringLiteral("guideWindowOnSettings"), {file}), 0);
}

TEST_F(WindowGuideTest, AWindowBusyWithItsOwnSheetShowsTheIntroOnceItCloses)
{
    openWindow(false, false, ZeltoSheet::of(ZeltoSheet::Kind::product));
    EXPECT_EQ(guide(), nullptr);
    EXPECT_FALSE(commands->entry()->isEnabled());
    // The flag is still unset while the introduction waits. Storing it now would lose the
    // introduction if the window were closed before its own sheet.
    EXPECT_FALSE(settings->boolValue(ZeltoGuideHost::kIntroKey));
    window->setSheet(std::nullopt);
    drainEvents();
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(guide()->screen(), ZeltoGuideScreen::tour);
}

TEST_F(WindowGuideTest, UITestingOpensNoIntroAndLeavesTheFlag)
{
    openWindow(false, true);
    EXPECT_EQ(guide(), nullptr);
    // Asks for the key itself, not its value, so even a stored false would fail.
    EXPECT_FALSE(settings->contains(ZeltoGuideHost::kIntroKey));
}

TEST_F(WindowGuideTest, MenuEntryFollowsWhetherTheWindowCanPresent)
{
    // With the flag already set no introduction opens, and the entry's state depends on the window
    // alone.
    settings->setValue(ZeltoGuideHost::kIntroKey, true);
    openWindow();
    EXPECT_EQ(guide(), nullptr);
    QAction* entry = commands->entry();
    EXPECT_TRUE(entry->isEnabled());

    struct Case {
        const char* name;
        std::function<void()> act;
        bool enabled;
    };
    // The cases run in order on one window and come in pairs: the first of a pair puts something
    // over the window, the second removes it. Reordering them would break the expected values.
    const Case cases[] = {
        {"own sheet", [this] { window->setSheet(ZeltoSheet::of(ZeltoSheet::Kind::product)); }, false},
        {"sheet closed", [this] { window->setSheet(std::nullopt); }, true},
        {"¿Vaciar la orden?", [this] { window->setShowClearConfirmation(true); }, false},
        {"confirmation gone", [this] { window->setShowClearConfirmation(false); }, true},
        {"failure message",
         [this] { window->perform([] { throw ZeltoError::invalid(QStringLiteral("Revisa el precio.")); }); }, false},
        {"failure message closed",
         [this] { window->findChild<QAbstractButton*>(QStringLiteral("zelto-local-failure-accept"))->click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        drainEvents();
        EXPECT_EQ(entry->isEnabled(), c.enabled);
    }
    entry->trigger();
    drainEvents();
    ASSERT_NE(guide(), nullptr);
    EXPECT_EQ(guide()->screen(), ZeltoGuideScreen::library);
    // Choosing it again while the guide is open changes nothing.
    ZeltoGuideSheet* first = guide();
    entry->trigger();
    drainEvents();
    EXPECT_EQ(guide(), first);
}

TEST_F(WindowGuideTest, JumpWaitsForTheSheetToCloseAndForAWindowThatCanPresent)
{
    settings->setValue(ZeltoGuideHost::kIntroKey, true);
    openWindow();
    window->setSelection(ZeltoSection::sales);
    commands->entry()->trigger();
    drainEvents();
    ZeltoGuideSheet* sheet = guide();
    ASSERT_NE(sheet, nullptr);
    auto* row = sheet->findChild<QAbstractButton*>(QStringLiteral("zelto-guide-lesson-cash.movements"));
    ASSERT_NE(row, nullptr);
    row->click();
    drainEvents();
    QPointer<ZeltoGuideSheet> watched(sheet);
    QObject::connect(sheet, &QDialog::finished, sheet, [this, watched] {
        // Still on its own section while the sheet goes away.
        EXPECT_EQ(window->section(), ZeltoSection::sales);
    });
    auto* jump = sheet->findChild<QAbstractButton*>(QStringLiteral("zelto-guide-go-to-section"));
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ(jump->text(), QStringLiteral("Ir a Caja"));
    jump->click();
    // The click alone moves nothing. The section changes from sales to cash only once the events
    // are drained and the sheet is gone.
    EXPECT_EQ(window->section(), ZeltoSection::sales);
    drainEvents();
    EXPECT_EQ(guide(), nullptr);
    EXPECT_EQ(window->section(), ZeltoSection::cash);

    // A window that can no longer present when the sheet has closed stays.
    window->setSelection(ZeltoSection::sales);
    commands->entry()->trigger();
    drainEvents();
    sheet = guide();
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QAbstractButton*>(QStringLiteral("zelto-guide-lesson-cash.movements"))->click();
    drainEvents();
    sheet->findChild<QAbstractButton*>(QStringLiteral("zelto-guide-go-to-section"))->click();
    // Falls between the click and the closing of the sheet, so the jump is already requested when
    // the window stops being able to present. It is then dropped, not kept for later.
    window->guide().setCanPresent(false);
    drainEvents();
    EXPECT_EQ(window->section(), ZeltoSection::sales);
}

TEST_F(WindowGuideTest, ClosingWithoutAJumpKeepsTheSection)
{
    settings->setValue(ZeltoGuideHost::kIntroKey, true);
    openWindow();
    window->setSelection(ZeltoSection::inventory);
    // The first entry is a marker for the Escape key, the second the name of a button; both must
    // close the guide without moving the section.
    for (const char* way : {"escape", "zelto-guide-close"}) {
        SCOPED_TRACE(way);
        commands->entry()->trigger();
        drainEvents();
        ASSERT_NE(guide(), nullptr);
        if (QString::fromLatin1(way) == "escape")
            QTest::keyClick(guide(), Qt::Key_Escape);
        else
            press(guide(), way);
        drainEvents();
        EXPECT_EQ(guide(), nullptr);
        EXPECT_EQ(window->section(), ZeltoSection::inventory);
    }
    window->guide().show(ZeltoGuideScreen::tour);
    drainEvents();
    press(guide(), "zelto-guide-skip");
    EXPECT_EQ(guide(), nullptr);
    EXPECT_EQ(window->section(), ZeltoSection::inventory);
}

TEST_F(WindowGuideTest, PracticeSaleLeavesTheBusinessUntouched)
{
    LoopbackPrinter loop;
    // Set before the window opens, so that a practice ticket sent to the printer would show up as
    // a connection to the loopback printer.
    printer->setConfiguration(loop.route(true));
    openWindow(true);
    ZeltoGuideSheet* sheet = guide();
    ASSERT_NE(sheet, nullptr);
    const QString file = store->repository().url();
    const auto bytes = [&file] {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    // Taken after the window has opened, so that anything written while opening does not count as
    // a change made by the practice sale.
    const QByteArray before = bytes();
    const int64_t revision = store->state().revision;
    // The names catch a file created beside the register, which the hash of the register alone
    // would miss.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);

    press(sheet, "zelto-guide-next");
    for (int i = 0; i < 3; ++i)
        press(sheet, "zelto-guide-practice-add");
    press(sheet, "zelto-guide-practice-tender-card");
    press(sheet, "zelto-guide-practice-checkout");
    auto* tour = sheet->findChild<ZeltoGuideTour*>(QStringLiteral("zelto-guide-tour"));
    ASSERT_NE(tour, nullptr);
    EXPECT_TRUE(tour->state().practice.completed);
    press(sheet, "zelto-guide-practice-reset");
    press(sheet, "zelto-guide-skip");

    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(store->state().revision, revision);
    // Reads the revision back from the file through a second repository, so a change held only in
    // memory and one written to disk are both covered.
    EXPECT_EQ(ZeltoDemoRepository(file, true).storedRevision(), revision);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), files);
    EXPECT_EQ(loop.connections(), 0);
}

}  // namespace

// Every place a lesson sends the reader to is one the program has: a
// section of the settings window, a section of the sidebar, or, right after
// a step that opened a settings section, a part of that section's pane.
TEST(ZeltoGuidePlaces, EveryLessonNamesPlacesTheProgramHas)
{
    QStringList settings;
    for (const ZeltoSettingsSection section : ZeltoSettingsSections::allCases)
        settings.append(ZeltoSettingsSections::title(section));
    QStringList sidebar;
    for (const ZeltoSection section : ZeltoSections::allCases)
        sidebar.append(ZeltoSections::title(section));
    // The connected mode's title is accepted as a place too, although it is not one of the
    // sections.
    sidebar.append(ZeltoGuideModes::title(ZeltoGuideMode::connected));
    // Captures the section name up to the first full stop or semicolon: "Abre Ajustes y entra en
    // Impresora; elige" gives "Impresora". Words between "con" and "y entra en", such as a
    // shortcut, are skipped.
    const QRegularExpression entered(QStringLiteral("^Abre Ajustes(?: con .+?)? y entra en ([^.;]+)[.;]"));
    // "En Caja, pulsa" gives "Caja". The capital is required, so a step that starts "En la lista,"
    // is not taken for a named place.
    const QRegularExpression place(QStringLiteral("^En ([A-ZÁÉÍÓÚ][^,]*),"));
    const QString team = ZeltoSettingsSections::title(ZeltoSettingsSection::team);
    int settingsSteps = 0;
    for (const ZeltoGuideChapter& chapter : ZeltoGuideCatalog::chapters()) {
        for (const ZeltoGuideLesson& lesson : chapter.lessons) {
            SCOPED_TRACE(lesson.id.toStdString());
            // Starts again for each lesson, so a settings step in one lesson does not excuse an
            // unknown place in the next.
            bool inSettings = false;
            for (const QString& step : lesson.steps) {
                SCOPED_TRACE(step.toStdString());
                if (step.contains(QStringLiteral("Ajustes"))) {
                    const QRegularExpressionMatch match = entered.match(step);
                    // Ends the test on a mismatch, since there would be no captured name to look
                    // up.
                    ASSERT_TRUE(match.hasMatch()) << "a settings step says which section to enter";
                    EXPECT_TRUE(settings.contains(match.captured(1))) << match.captured(1).toStdString();
                    // Only an administrator's connected session lists it.
                    if (match.captured(1) == team) {
                        EXPECT_EQ(lesson.modes, std::vector<ZeltoGuideMode>{ZeltoGuideMode::connected});
                    }
                    inSettings = true;
                    ++settingsSteps;
                    continue;
                }
                if (const QRegularExpressionMatch match = place.match(step); match.hasMatch()) {
                    EXPECT_TRUE(sidebar.contains(match.captured(1)) || inSettings) << match.captured(1).toStdString();
                }
            }
        }
    }
    // Keeps the test from passing on nothing: if the wording changed so that few steps mentioned
    // Ajustes, the checks above would hardly run.
    EXPECT_GE(settingsSteps, 10);
}

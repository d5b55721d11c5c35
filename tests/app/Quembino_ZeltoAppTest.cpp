/*
 * Checks what the program makes of stored settings: an appearance text becomes the palette, and
 * two flags become the mode it starts in. Each test fills a store in memory first and constructs
 * the program over it afterwards, so the order of those steps matters. The palette belongs to the
 * whole QApplication and outlives the program object, so the test that changes it has to put the
 * system one back.
 */
#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/Quembino_ZeltoApp.h"
#include "platform/ZeltoSettings.h"
#include "ui/ZeltoAppearance.h"

namespace {

struct RestoreSystemPalette {
    ~RestoreSystemPalette() { ZeltoAppearances::apply(ZeltoAppearance::system); }
};

}  // namespace

TEST(ZeltoAppearance, TheStoredChoiceOverridesTheSystemUntilItIsSystemAgain)
{
    RestoreSystemPalette restore;
    // Taken from the style before the program exists, so the stored "Claro" has no part in it and
    // the last step can compare against it.
    const QColor systemWindow = QApplication::style()->standardPalette().color(QPalette::Window);
    ZeltoMemorySettingsStore defaults;
    defaults.setValue(QStringLiteral("zelto.appearance"), QStringLiteral("Claro"));
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    app.mainWindow();

    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(237, 237, 240));
    EXPECT_FALSE(ZeltoAppearances::isDark(QApplication::palette()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), ZeltoAppearances::accent());

    app.setAppearance(ZeltoAppearance::dark);
    EXPECT_EQ(defaults.value(QStringLiteral("zelto.appearance")).toString(), QStringLiteral("Oscuro"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(37, 37, 40));
    EXPECT_TRUE(ZeltoAppearances::isDark(QApplication::palette()));

    app.setAppearance(ZeltoAppearance::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), systemWindow);
    // Going back to the system restores the window colour, yet the highlight is still the
    // program's own accent.
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), ZeltoAppearances::accent());
}

TEST(ZeltoAppearance, AnUnknownStoredTextIsNotRewritten)
{
    ZeltoMemorySettingsStore defaults;
    defaults.setValue(QStringLiteral("zelto.appearance"), QStringLiteral("Neón"));
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    // An unknown text counts as the system's appearance in memory, while the store keeps the text
    // as it was.
    EXPECT_EQ(app.state().appearance, ZeltoAppearance::system);
    EXPECT_EQ(defaults.value(QStringLiteral("zelto.appearance")).toString(), QStringLiteral("Neón"));
}

TEST(Quembino_ZeltoApp, TheModeReadBeforeTheProgramIsTheOneTheProgramTakes)
{
    struct Case {
        const char* name;
        bool connected;
        bool freeLocal;
        bool uiTesting;
        ZeltoSettingsMode mode;
    };
    const Case cases[] = {
        {"no flag", false, false, false, ZeltoSettingsMode::demonstration},
        {"free local", false, true, false, ZeltoSettingsMode::local},
        {"connected", true, false, false, ZeltoSettingsMode::connected},
        {"both: connected wins", true, true, false, ZeltoSettingsMode::connected},
        {"under test, no flag", false, false, true, ZeltoSettingsMode::demonstration},
        {"under test, free local", false, true, true, ZeltoSettingsMode::local},
        {"under test, connected", true, false, true, ZeltoSettingsMode::connected},
    };
    const QString connectedKey = QString::fromLatin1(Quembino_ZeltoApp::kConnectedKey);
    const QString freeLocalKey = QString::fromLatin1(Quembino_ZeltoApp::kFreeLocalKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoMemorySettingsStore defaults;
        defaults.setValue(ZeltoSettings::key(connectedKey, c.uiTesting), c.connected);
        defaults.setValue(ZeltoSettings::key(freeLocalKey, c.uiTesting), c.freeLocal);
        // The other runs' flags, set the other way, are not read.
        defaults.setValue(ZeltoSettings::key(connectedKey, !c.uiTesting), !c.connected);
        // A read of the wrong pair of keys would show in each case: for "free local" the other
        // pair holds connected true and free local false, which gives connected instead of local.
        defaults.setValue(ZeltoSettings::key(freeLocalKey, !c.uiTesting), !c.freeLocal);
        QStringList arguments{QStringLiteral("zelto")};
        // storedMode learns of the test run from its parameter, the program from this argument;
        // both must describe the same run.
        if (c.uiTesting)
            arguments.append(QString::fromLatin1(ZeltoSettings::kUITestingArgument));

        EXPECT_EQ(Quembino_ZeltoApp::storedMode(defaults, c.uiTesting), c.mode);
        RecordingOpener opener;
        const Quembino_ZeltoApp app(defaults, arguments, opener.opener());
        EXPECT_EQ(app.settingsMode(), c.mode);
    }
}

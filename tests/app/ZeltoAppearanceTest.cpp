/*
 * Checks the way from a stored appearance text to the palette on screen. The first test reads
 * texts without a program; the other two construct one over a store in memory, where the text must
 * already be set. Choosing an appearance later has to change the store and the QApplication
 * palette together. That palette is shared by the whole process, so the test that changes it
 * restores it on leaving.
 */
#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoAppearance.h"
#include "platform/ZeltoSettings.h"

namespace {

struct RestoreSystemPalette {
    ~RestoreSystemPalette() { ZeltoAppearances::apply(ZeltoAppearance::system); }
};

}  // namespace

TEST(ZeltoAppearance, StoredTextReadsAsItsCaseAndAnythingElseAsSystem)
{
    // The text is matched exactly: "Claro" gives light, but "claro" differs in one letter's case
    // and falls back to system.
    struct Case {
        const char* name;
        QString stored;
        ZeltoAppearance expected;
    };
    const Case cases[] = {
        {"system", QStringLiteral("Sistema"), ZeltoAppearance::system},
        {"light", QStringLiteral("Claro"), ZeltoAppearance::light},
        {"dark", QStringLiteral("Oscuro"), ZeltoAppearance::dark},
        {"other case", QStringLiteral("claro"), ZeltoAppearance::system},
        {"English", QStringLiteral("Dark"), ZeltoAppearance::system},
        {"absent", QString(), ZeltoAppearance::system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoAppearances::fromStored(c.stored), c.expected);
    }
    // Two appearances sharing one raw value could not both come back as themselves, so this also
    // keeps the raw values distinct.
    for (const ZeltoAppearance appearance : ZeltoAppearances::allCases)
        EXPECT_EQ(fromRaw<ZeltoAppearance>(rawValue(appearance)), appearance);
}

TEST(ZeltoAppearance, TheStoredChoiceOverridesTheSystemUntilItIsSystemAgain)
{
    // Declared first and so destroyed last, after `app`, which leaves the system palette to the
    // tests that follow.
    RestoreSystemPalette restore;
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
    // No events are run between the call and these checks, so setAppearance itself must have
    // stored "Oscuro" and changed the palette.
    EXPECT_EQ(defaults.value(QStringLiteral("zelto.appearance")).toString(), QStringLiteral("Oscuro"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(37, 37, 40));
    EXPECT_TRUE(ZeltoAppearances::isDark(QApplication::palette()));

    app.setAppearance(ZeltoAppearance::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), systemWindow);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), ZeltoAppearances::accent());
}

TEST(ZeltoAppearance, AnUnknownStoredTextIsNotRewritten)
{
    ZeltoMemorySettingsStore defaults;
    defaults.setValue(QStringLiteral("zelto.appearance"), QStringLiteral("Neón"));
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    EXPECT_EQ(app.state().appearance, ZeltoAppearance::system);
    EXPECT_EQ(defaults.value(QStringLiteral("zelto.appearance")).toString(), QStringLiteral("Neón"));
}

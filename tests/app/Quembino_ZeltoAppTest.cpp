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

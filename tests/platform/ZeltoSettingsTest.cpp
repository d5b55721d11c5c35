/*
 * Checks how the settings code recognises a UI test run, how it renames keys for such a run, and
 * how the file-backed store reads values back. The first two are plain functions of their
 * arguments and touch no file. The store is tested by writing through one instance and reading
 * through another on the same temporary file.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/ZeltoSettings.h"

namespace {

TEST(ZeltoSettings, UITestingIsAnExactWholeArgument)
{
    struct Case {
        const char* name;
        QStringList arguments;
        bool expected;
    };
    // Near misses matter here: a longer argument that merely begins with the flag, or the flag
    // with "=1" added, must not switch the test mode on.
    const Case cases[] = {
        {"present", {QStringLiteral("zelto"), QStringLiteral("--ui-testing")}, true},
        {"absent", {QStringLiteral("zelto")}, false},
        {"prefix of another argument", {QStringLiteral("zelto"), QStringLiteral("--ui-testing-guide-intro")}, false},
        {"with a value", {QStringLiteral("zelto"), QStringLiteral("--ui-testing=1")}, false},
        {"other case", {QStringLiteral("zelto"), QStringLiteral("--UI-TESTING")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoSettings::isUITesting(c.arguments), c.expected);
    }
}

TEST(ZeltoSettings, TestingKeysLiveInTheirOwnSpace)
{
    // The marker goes in after the first part of the key: "zelto." stays in front and
    // "ui-testing." follows it, so both kinds of key keep the same beginning.
    EXPECT_EQ(ZeltoSettings::uiTestingKey(QStringLiteral("zelto.workspace.connected")),
              QStringLiteral("zelto.ui-testing.workspace.connected"));
    EXPECT_EQ(ZeltoSettings::key(QStringLiteral("zelto.workspace.freeLocal"), true),
              QStringLiteral("zelto.ui-testing.workspace.freeLocal"));
    EXPECT_EQ(ZeltoSettings::key(QStringLiteral("zelto.workspace.freeLocal"), false),
              QStringLiteral("zelto.workspace.freeLocal"));
}

TEST(ZeltoSettings, QSettingsStoreKeepsValuesAcrossInstances)
{
    // The first store is destroyed before the second is made, so the second sees only what the
    // first left behind.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("settings.ini"));
    {
        ZeltoQSettingsStore store(file);
        store.setValue(QStringLiteral("zelto.workspace.connected"), true);
        store.setValue(QStringLiteral("zelto.appearance"), QStringLiteral("dark"));
        store.setValue(QStringLiteral("zelto.gone"), 1);
        store.remove(QStringLiteral("zelto.gone"));
    }
    ZeltoQSettingsStore store(file);
    EXPECT_TRUE(store.boolValue(QStringLiteral("zelto.workspace.connected")));
    // This key was never written: without a default it reads as false, and with one it reads as
    // that default.
    EXPECT_FALSE(store.boolValue(QStringLiteral("zelto.workspace.freeLocal")));
    EXPECT_TRUE(store.boolValue(QStringLiteral("zelto.workspace.freeLocal"), true));
    EXPECT_EQ(store.stringValue(QStringLiteral("zelto.appearance")), QStringLiteral("dark"));
    EXPECT_FALSE(store.contains(QStringLiteral("zelto.gone")));
}

}  // namespace

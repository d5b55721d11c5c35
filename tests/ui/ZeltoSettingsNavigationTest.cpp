/*
 * Exercises the state ZeltoSettingsNavigation holds for its readers: the pending request, the
 * local register object, the locked scope and the last imported draft notice. Each test builds its
 * own navigation and spies on the one signal that belongs to the state it touches. The running
 * signal counts matter as much as the values, since they show that a call without effect stays
 * silent.
 */
#include <memory>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/ZeltoSettingsNavigation.h"

namespace {

using Destination = ZeltoSettingsNavigation::Destination;

// The first two fields never vary, so two scopes made here differ by branch or register alone.
// Passing std::nullopt gives a scope with no register, which is not the same as leaving the
// argument out.
ZeltoConnectedScope scope(const char* branch, std::optional<QString> registerID = QStringLiteral("caja-1"))
{
    return ZeltoConnectedScope{QStringLiteral("t"), QStringLiteral("td"), QString::fromLatin1(branch),
                               std::move(registerID)};
}

TEST(ZeltoSettingsNavigation, ANewerRequestReplacesTheOlderAndOnlyItsOwnIdClearsIt)
{
    ZeltoSettingsNavigation navigation;
    QSignalSpy changed(&navigation, &ZeltoSettingsNavigation::requestChanged);
    navigation.open(Destination::to(ZeltoSection::cash));
    const QUuid first = navigation.request()->id;
    navigation.open(Destination::localOptions());
    const QUuid second = navigation.request()->id;
    EXPECT_NE(first, second);
    EXPECT_EQ(navigation.request()->destination, Destination::localOptions());
    // A late answer for the replaced request. Its id no longer matches, so the second request
    // stays and the count remains at the 2 of the two opens.
    navigation.handled(first);
    ASSERT_TRUE(navigation.request());
    EXPECT_EQ(navigation.request()->id, second);
    EXPECT_EQ(changed.count(), 2);
    navigation.handled(second);
    EXPECT_FALSE(navigation.request());
    EXPECT_EQ(changed.count(), 3);
}

TEST(ZeltoSettingsNavigation, TheLocalStoreIsForgottenOnlyByItsOwnWindowAndWhenItGoes)
{
    ZeltoSettingsNavigation navigation;
    QSignalSpy changed(&navigation, &ZeltoSettingsNavigation::localRegisterChanged);
    auto older = std::make_unique<QObject>();
    auto newer = std::make_unique<QObject>();
    navigation.setLocalRegister(older.get());
    navigation.setLocalRegister(newer.get());
    // The older window leaves after the newer one came on screen.
    navigation.hide(older.get());
    EXPECT_EQ(navigation.localRegisterObject(), newer.get());
    EXPECT_EQ(changed.count(), 2);
    // Gone without leaving first: the reference reads null and readers hear.
    newer.reset();
    EXPECT_EQ(navigation.localRegisterObject(), nullptr);
    EXPECT_EQ(changed.count(), 3);
    navigation.setLocalRegister(older.get());
    navigation.hide(older.get());
    EXPECT_EQ(navigation.localRegisterObject(), nullptr);
    // Two more than before: one for setting the older window again, one for hiding it while it was
    // the current one.
    EXPECT_EQ(changed.count(), 5);
}

TEST(ZeltoSettingsNavigation, OnlyTheLockedScopeItselfMayNotChange)
{
    ZeltoSettingsNavigation navigation;
    QSignalSpy changed(&navigation, &ZeltoSettingsNavigation::lockedScopeChanged);
    EXPECT_TRUE(navigation.canChange(scope("A")));
    navigation.setScopeLocked(true, scope("A"));
    // Repeating the same lock changes nothing, so readers hear of it once.
    navigation.setScopeLocked(true, scope("A"));
    EXPECT_EQ(changed.count(), 1);
    // An unlock counts only for the scope that holds the lock. B does not hold it, so A stays
    // locked through the cases below and the count is still 1 after them.
    navigation.setScopeLocked(false, scope("B"));
    struct Case {
        const char* name;
        std::optional<ZeltoConnectedScope> asked;
        bool canChange;
    };
    const Case cases[] = {
        {"the locked scope", scope("A"), false},
        {"another branch", scope("B"), true},
        {"another register", scope("A", QStringLiteral("caja-2")), true},
        {"no register chosen", scope("A", std::nullopt), true},
        {"no scope", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(navigation.canChange(c.asked), c.canChange);
    }
    EXPECT_EQ(changed.count(), 1);
    navigation.setScopeLocked(false, scope("A"));
    EXPECT_TRUE(navigation.canChange(scope("A")));
    EXPECT_EQ(changed.count(), 2);
}

TEST(ZeltoSettingsNavigation, EveryDraftNoticeIsANewOne)
{
    ZeltoSettingsNavigation navigation;
    QSignalSpy changed(&navigation, &ZeltoSettingsNavigation::importedDraftChangeChanged);
    navigation.notifyImportedDraftChange(scope("A"));
    const QUuid first = navigation.importedDraftChange()->id;
    navigation.notifyImportedDraftChange(scope("A"));
    // The scope is the same both times, so the id is what tells a reader that a second change took
    // place.
    EXPECT_NE(navigation.importedDraftChange()->id, first);
    EXPECT_EQ(navigation.importedDraftChange()->scope, scope("A"));
    EXPECT_EQ(changed.count(), 2);
}

}  // namespace

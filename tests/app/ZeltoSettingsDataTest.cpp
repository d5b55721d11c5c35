#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ZeltoSettingsWorkspace.h"
#include "connected/data/ZeltoConnectedDataSettings.h"
#include "connected/session/AccountTestFixture.h"
#include "support/FakeServiceOperations.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

// "Datos y respaldo" of the settings window over a connected session,
// served by the loopback service over TLS.
class SettingsDataTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    FakeServiceOperations operations{service, fake};
    FakeClock clock;
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    void TearDown() override
    {
        window.reset();
        AccountTest::TearDown();
    }
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(SettingsDataTest, WithASessionTheSectionStartsWithThePendingOperations)
{
    ready();
    ZeltoSettingsWorkspace::Actions actions;
    actions.account = account.get();
    actions.clock = &clock;
    window = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
    window->resize(1024, 700);
    window->show();
    find<QAbstractButton>("zelto-settings-section-data")->click();
    auto* pane = find<ZeltoConnectedDataSettings>("zelto-connected-data-settings");
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible() && !pane->state().refreshing; }, 20000));
    EXPECT_TRUE(find("zelto-connected-data-none")->isVisible());
    EXPECT_TRUE(find("zelto-settings-open-backup")->isVisible());
    EXPECT_TRUE(find("zelto-connected-data-imported")->isVisible());

    // "Revisar en …" sends the register window to the section.
    pane->findChild<QAbstractButton*>(QStringLiteral("zelto-connected-data-review-cash"))->click();
    ASSERT_TRUE(navigation.request().has_value());
    EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");
}

}  // namespace

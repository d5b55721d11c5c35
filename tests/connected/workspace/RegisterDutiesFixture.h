/*
 * Opens a single register workspace over the fake service and gives tests short ways to prepare it
 * and read it back. SetUp loads the products and an open shift; a test may then change the
 * business context and the quick numbers before open() builds the workspace and waits until it has
 * settled. Sections and links the register asks for are appended to lists that tests can compare.
 * The fixture owns the opened registers and destroys them before the account's own tear-down,
 * since they were built on that account.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QTest>
#include <QUrl>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedBusinessTaskBanner.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "domain/ZeltoError.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeServiceCatalog.h"
#include "ui/ZeltoSettingsNavigation.h"

// One register of the fake branch opened on its own, with the quick numbers
// of this computer, a recorded browser and the live events online.
class RegisterDutiesTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        useOwnDataFolder();
        catalog.products = FakeServiceCatalog::cafeAndTea();
        catalog.shift = FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-1"),
                                                      QStringLiteral("branch-1"));
    }
    void TearDown() override
    {
        // The workspaces were given *account and callbacks that capture this fixture, so they must
        // go while both still exist.
        registers.clear();
        AccountTest::TearDown();
    }

    // A context whose business suggests `task` to an operator of `role`.
    void suggest(const char* task, const char* role = "owner", int64_t revision = 1)
    {
        // The user is copied, changed and put back, so its other fields keep their values.
        JsonValue user = *fake.context.find("user");
        user.set("role", JsonValue(QString::fromLatin1(role)));
        fake.context.set("user", user);
        fake.context.set("businessProfile", JsonValue(JsonValue::Object{{"status", "configured"},
                                                                        {"scope", "company"},
                                                                        {"revision", JsonValue(revision)},
                                                                        {"firstTask", task}}));
    }
    // The register the account has chosen now, ready to sell.
    ZeltoConnectedRegisterWorkspace& open(ZeltoThermalPrinter* printer = nullptr)
    {
        // An account that already has a scope is left as it is, which lets a test choose another
        // register first or open a second one.
        if (!account->scope())
            ready();
        auto workspace = std::make_unique<ZeltoConnectedRegisterWorkspace>(
            scope(), *account, *account->state().context, ZeltoSection::register_, QStringLiteral("Caja"),
            [this](ZeltoSection section) {
                selected.append(section);
                // This reaches the register through the list, so it needs the push_back below;
                // with several registers open, the last one opened changes section.
                registers.back()->setSection(section);
            },
            &navigation, clock, settings, true, printer);
        workspace->setQuickNumbers(&quickNumbers);
        workspace->setOpenURL([this](const QUrl& url) { browsed.append(url); });
        workspace->events().setOnline(true);
        workspace->resize(1000, 700);
        workspace->show();
        // Taken before the move: the object stays at its heap address, so the reference holds when
        // the unique_ptr moves and when the vector grows.
        ZeltoConnectedRegisterWorkspace& opened = *workspace;
        registers.push_back(std::move(workspace));
        // EXPECT and not ASSERT, because the method returns a reference; after 20 seconds the test
        // is marked failed and goes on.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return opened.sale().draftsLoaded() && opened.sale().canEdit() && opened.state().initialRegisterSettled
                    && !opened.catalog().isBusy();
            },
            20000));
        return opened;
    }
    ZeltoConnectedProduct product(const QString& id)
    {
        return ConnectedTest::await(ZeltoConnectedCatalogClient::over(*account).product(scope(), id));
    }
    void assign(int64_t number, const QString& productID, const QString& branch = QStringLiteral("branch-1"))
    {
        quickNumbers.save(QString::number(number), productID, productID,
                          ZeltoQuickNumberScope::connected(QStringLiteral("tdoc-1"), branch));
    }
    // What the lookup refused with, or nothing when it found the article.
    static QString failure(const std::function<void()>& run)
    {
        // Both error types are turned into their description; an exception of another type passes
        // through to the test.
        try {
            run();
        } catch (const ZeltoError& error) {
            return error.description();
        } catch (const ZeltoConnectedError& error) {
            return error.description();
        }
        return {};
    }
    QString lookupFailure(ZeltoConnectedRegisterWorkspace& open, int64_t number, const QUuid& order)
    {
        return failure([&] { ConnectedTest::await(open.lookupQuickNumber(number, order)); });
    }
    ZeltoConnectedBusinessTaskBanner* banner(ZeltoConnectedRegisterWorkspace& open) const
    {
        // Visibility is judged relative to the register, so a banner counts even if the register's
        // own window is hidden.
        for (auto* shown : open.findChildren<ZeltoConnectedBusinessTaskBanner*>())
            if (shown->isVisibleTo(&open))
                return shown;
        return nullptr;
    }

    FakeServiceCatalog catalog{service, fake};
    FakeClock clock;
    ZeltoMemorySettingsStore settings;
    ZeltoMemorySettingsStore quickSettings;
    // Built on quickSettings, which therefore has to stay declared before it.
    ZeltoQuickNumbers quickNumbers{quickSettings, QStringLiteral("zelto.quick-numbers.v1")};
    ZeltoSettingsNavigation navigation;
    std::vector<std::unique_ptr<ZeltoConnectedRegisterWorkspace>> registers;
    QList<ZeltoSection> selected;
    QList<QUrl> browsed;
};

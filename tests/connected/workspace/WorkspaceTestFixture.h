#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "connected/sale/SaleModelFixture.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"
#include "connected/sale/screen/ZeltoConnectedSaleView.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "connected/workspace/ZeltoConnectedWorkspace.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeRealtime.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceOperations.h"
#include "support/FakeServiceSales.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoSettingsNavigation.h"

// The connected workspace over the loopback service, and a register of it
// that sells café and té and takes their payment.

class WorkspaceTest : public AccountTest {
protected:
    void TearDown() override
    {
        workspace.reset();
        AccountTest::TearDown();
    }

    ZeltoConnectedWorkspace& open(bool uiTesting)
    {
        workspace = std::make_unique<ZeltoConnectedWorkspace>(
            *account, [this] { ++demos; }, [this] { ++locals; }, &navigation, settings, uiTesting, workspaceClock,
            printer);
        workspace->resize(1100, 720);
        workspace->show();
        return *workspace;
    }
    template <typename T = QWidget>
    T* named(const char* name) const
    {
        return workspace->findChild<T*>(QString::fromLatin1(name));
    }
    // The named control is on screen now.
    bool shown(const char* name) const
    {
        QWidget* widget = named(name);
        return widget && widget->isVisible();
    }
    QAction* menuEntry(const char* name) const
    {
        return named<QMenu>("zelto-workspace-mode-menu")->findChild<QAction*>(QString::fromLatin1(name));
    }
    bool until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }
    // The register open on reg-1 with its live events from `realtime`,
    // connected and subscribed.
    ZeltoConnectedRegisterWorkspace* listening(FakeRealtime& realtime)
    {
        service.on("GET", QStringLiteral("/api/mobile/realtime/pusher/config"), [this](const FakeService::Request& request) {
            if (!fake.authorised(request))
                return FakeService::Reply::empty(401);
            return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"enabled", true},
                                                                              {"key", "app-key"},
                                                                              {"cluster", "us2"},
                                                                              {"channel_name", "private-branch-1"},
                                                                              {"user_channel_name", "private-user-1"}}));
        });
        service.on("POST", QStringLiteral("/api/mobile/realtime/pusher/auth"), [this](const FakeService::Request& request) {
            if (!fake.authorised(request))
                return FakeService::Reply::empty(401);
            const QString channel = QString::fromStdString(request.json().find("channel_name")->string());
            return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"auth", QString("app-key:" + channel)}}));
        });
        ready();
        open(true);
        ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
        if (!open)
            return nullptr;
        open->events().useEndpointForTesting(realtime.hostAndPort(), realtime.clientConfiguration());
        EXPECT_TRUE(until([&] { return open->events().state().status == ZeltoConnectedRegisterEvents::Status::connected; }));
        EXPECT_TRUE(until([&] { return realtime.received("pusher:subscribe").size() >= 2; }));
        return open;
    }
    // The register chosen in the popover's picker by its row.
    void chooseRegister(const QString& name)
    {
        auto* picker = named<QComboBox>("zelto-connected-register");
        ASSERT_NE(picker, nullptr);
        const int row = picker->findText(name);
        ASSERT_GE(row, 0);
        Q_EMIT picker->activated(row);
    }

    FakeServiceCatalog catalog{service, fake};
    FakeClock workspaceClock;
    ZeltoMemorySettingsStore settings;
    ZeltoSettingsNavigation navigation;
    // The program's receipt printer, when a test gives one.
    ZeltoThermalPrinter* printer = nullptr;
    std::unique_ptr<ZeltoConnectedWorkspace> workspace;
    int demos = 0;
    int locals = 0;
};

// A register with two articles whose stock is not followed (no stock read
// before the quote) and a service that prices quotes.
class RegisterSaleTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // The sale journal and the working orders live in the data folder.
        useOwnDataFolder();
        catalog.products = FakeServiceCatalog::cafeAndTea();
        catalog.shift = FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-1"),
                                                      QStringLiteral("branch-1"));
        service.on("POST", kQuote, [this](const FakeService::Request& request) {
            if (holdQuotes)
                return FakeService::Reply::hold();
            return FakeService::Reply::json(200, SaleModelTest::quoteReply(request.json(), 16));
        });
    }
    // The register open on reg-1, settled.
    ZeltoConnectedRegisterWorkspace& settled()
    {
        ready();
        open(true);
        ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
        EXPECT_NE(open, nullptr);
        EXPECT_TRUE(until([&] { return open->state().initialRegisterSettled && !open->catalog().isBusy(); }));
        return *open;
    }
    QPushButton* addButton(const QString& id) const
    {
        for (QWidget* tile : ScreenTest::catalogTiles(*named("zelto-connected-catalog")))
            if (tile->property("productID").toString() == id)
                return tile->findChild<QPushButton*>(QStringLiteral("zelto-connected-add-product"));
        return nullptr;
    }
    // Café by "abc" + Return, Té by its tile's button.
    void addTwoArticles(ZeltoConnectedRegisterWorkspace& open)
    {
        auto* search = named<QLineEdit>("zelto-connected-search");
        search->setText(QStringLiteral("abc"));
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_TRUE(until([&] { return open.sale().catalogLines().size() == 1 && !open.catalog().isBusy(); }))
            << open.catalog().notice().toStdString();
        search->clear();
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_TRUE(until([&] { return addButton(QStringLiteral("p-2")) != nullptr && !open.catalog().isBusy(); }));
        QPushButton* tea = addButton(QStringLiteral("p-2"));
        ASSERT_TRUE(tea->isEnabled());
        tea->click();
        ASSERT_EQ(open.sale().catalogLines().size(), 2u) << open.catalog().notice().toStdString();
    }

    const QString kQuote = QStringLiteral("/api/mobile/tax/quote");
    bool holdQuotes = false;
};

// The same register, whose service also takes orders: it taxes them at
// the quote's 16 % and keeps every create body it was sent.
class RegisterCheckoutTest : public RegisterSaleTest {
protected:
    void SetUp() override
    {
        RegisterSaleTest::SetUp();
        sales.taxOf = [](const JsonValue& body) {
            const JsonValue request(JsonValue::Object{{"lines", *body.find("lines")}});
            return SaleModelTest::quoteReply(request, 16).find("taxTotal")->exactInteger().value_or(0);
        };
    }
    void TearDown() override
    {
        EXPECT_EQ(operations.refusals, QStringList()) << "every request had its route's form";
        RegisterSaleTest::TearDown();
    }

    // The checkout sheet over the order column, while it is on screen.
    ZeltoConnectedSaleCheckout* sheet() const
    {
        auto* found = workspace->findChild<ZeltoConnectedSaleCheckout*>();
        return found && found->isVisible() ? found : nullptr;
    }
    template <typename T = QWidget>
    T* inSheet(const char* name) const
    {
        ZeltoConnectedSaleCheckout* open = sheet();
        T* found = open ? open->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        return found && found->isVisible() ? found : nullptr;
    }
    // "Cobrar", then cash of $50.00 typed for the $43.50 of the two articles.
    void typeCash(ZeltoConnectedRegisterWorkspace& open)
    {
        named<QPushButton>("zelto-connected-sale-checkout")->click();
        ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-cash-received") != nullptr; }))
            << open.salePanel().quoteFailure().value_or(QString()).toStdString();
        EXPECT_EQ(open.sale().state().kind(), ZeltoConnectedSaleState::Case::quoted);
        QTest::keyClicks(inSheet<QLineEdit>("zelto-connected-sale-cash-received"), QStringLiteral("50"));
        auto* submit = inSheet<QPushButton>("zelto-connected-sale-submit");
        ASSERT_NE(submit, nullptr);
        ASSERT_TRUE(submit->isEnabled());
    }
    // The same, confirmed.
    void payCash(ZeltoConnectedRegisterWorkspace& open)
    {
        typeCash(open);
        if (auto* submit = inSheet<QPushButton>("zelto-connected-sale-submit"))
            submit->click();
    }
    // What the visible label `name` says, in the order column or a sheet
    // over it; empty while none shows.
    QString said(const char* name) const
    {
        for (QLabel* label : workspace->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (label->isVisible())
                return label->text();
        return {};
    }
    // Whether any visible label of the window holds `text`.
    bool anyLabelHolds(const QString& text) const
    {
        for (QLabel* label : workspace->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(text))
                return true;
        return false;
    }
    std::vector<QByteArray> createBodies() const
    {
        std::vector<QByteArray> bodies;
        for (const auto& request : service.requests())
            if (request.method == "POST" && request.path == QLatin1String("/api/mobile/pos/orders"))
                bodies.push_back(request.body);
        return bodies;
    }
    // The bytes the sale journal keeps for the sale of `draft`.
    QByteArray storedBody(ZeltoConnectedRegisterWorkspace& open, const QUuid& draft) const
    {
        const auto entry = ZeltoConnectedSaleJournal::inApplicationSupport(true).record(
            draft, account->saleOwner(open.scope()));
        return entry ? entry->body() : QByteArray();
    }
    // The receipt in the sheet, with the change to hand back.
    void expectReceipt()
    {
        ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-recorded") != nullptr; }));
        bool change = false;
        for (QLabel* label : inSheet("zelto-connected-sale-receipt-change")->findChildren<QLabel*>())
            change = change || label->text() == QStringLiteral("$6.50");
        EXPECT_TRUE(change);
    }
    // "Nueva venta" ends the sale: the sheet closes on an empty order.
    void newSale(ZeltoConnectedRegisterWorkspace& open)
    {
        inSheet<QPushButton>("zelto-connected-sale-done")->click();
        ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
        EXPECT_EQ(open.sale().state().kind(), ZeltoConnectedSaleState::Case::editing);
        EXPECT_TRUE(open.sale().catalogLines().empty());
        EXPECT_TRUE(shown("zelto-connected-sale-empty"));
        bool empty = false;
        for (QLabel* label : named("zelto-connected-sale-empty")->findChildren<QLabel*>())
            empty = empty || label->text() == QStringLiteral("Orden vacía");
        EXPECT_TRUE(empty);
    }

    FakeServiceOperations operations{service, fake};
    FakeServiceSales sales{operations};
};

#include <set>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/session/AccountTestFixture.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoiceRows.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"
#include "connected/invoicing/screen/ZeltoInvoiceCancelSheet.h"
#include "connected/invoicing/screen/ZeltoInvoiceDetailSheet.h"
#include "connected/reports/screen/ZeltoConnectedSalesHub.h"
#include "connected/reports/screen/ZeltoConnectedSalesReportsView.h"
#include "connected/reports/screen/ZeltoConnectedSalesView.h"
#include "connected/workspace/ZeltoConnectedBusinessTaskBanner.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedCounterActions.h"
#include "connected/workspace/ZeltoConnectedRegisterStatusItem.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "entry/ZeltoQuickNumberBar.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/ZeltoSettings.h"
#include "support/FakeServiceCatalog.h"
#include "support/FakeServiceInvoicing.h"
#include "support/FakeServiceSales.h"
#include "support/FakeServiceTables.h"
#include "support/LoopbackPrinter.h"
#include "printing/ZeltoThermalPrinter.h"
#include <QTimer>
#include "connected/session/ConnectedTestSupport.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include <QListWidget>
#include <QApplication>
#include "support/LayoutCheck.h"
#include "support/QuickNumberBarKeys.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoSettingsNavigation.h"

using namespace ConnectedTest;

namespace {

using namespace QuickNumberBarKeys;

using Task = ZeltoConnectedBusinessProfile::Task;
using Sheet = ZeltoConnectedCounterSheet;

const QString kProducts = QStringLiteral("/api/mobile/pos/products/");

// One register of the fake branch opened on its own, with the quick numbers
// of this computer, a recorded browser and the live events online.
class RegisterDutiesTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (folder.path() + "/data").toUtf8());
        catalog.products = FakeServiceCatalog::cafeAndTea();
        catalog.shift = FakeServiceCatalog::openShift(QStringLiteral("shift-1"), QStringLiteral("reg-1"),
                                                      QStringLiteral("branch-1"));
    }
    void TearDown() override
    {
        registers.clear();
        AccountTest::TearDown();
        qputenv("XDG_DATA_HOME", oldData);
    }

    // A context whose business suggests `task` to an operator of `role`.
    void suggest(const char* task, const char* role = "owner", int64_t revision = 1)
    {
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
        if (!account->scope())
            ready();
        auto workspace = std::make_unique<ZeltoConnectedRegisterWorkspace>(
            scope(), *account, *account->state().context, ZeltoSection::register_, QStringLiteral("Caja"),
            [this](ZeltoSection section) {
                selected.append(section);
                registers.back()->setSection(section);
            },
            &navigation, clock, settings, true, printer);
        workspace->setQuickNumbers(&quickNumbers);
        workspace->setOpenURL([this](const QUrl& url) { browsed.append(url); });
        workspace->events().setOnline(true);
        workspace->resize(1000, 700);
        workspace->show();
        ZeltoConnectedRegisterWorkspace& opened = *workspace;
        registers.push_back(std::move(workspace));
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
        return await(ZeltoConnectedCatalogClient::over(*account).product(scope(), id));
    }
    void assign(int64_t number, const QString& productID, const QString& branch = QStringLiteral("branch-1"))
    {
        quickNumbers.save(QString::number(number), productID, productID,
                          ZeltoQuickNumberScope::connected(QStringLiteral("tdoc-1"), branch));
    }
    // What the lookup refused with, or nothing when it found the article.
    static QString failure(const std::function<void()>& run)
    {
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
        return failure([&] { await(open.lookupQuickNumber(number, order)); });
    }
    ZeltoConnectedBusinessTaskBanner* banner(ZeltoConnectedRegisterWorkspace& open) const
    {
        for (auto* shown : open.findChildren<ZeltoConnectedBusinessTaskBanner*>())
            if (shown->isVisibleTo(&open))
                return shown;
        return nullptr;
    }

    FakeServiceCatalog catalog{service, fake};
    FakeClock clock;
    ZeltoMemorySettingsStore settings;
    ZeltoMemorySettingsStore quickSettings;
    ZeltoQuickNumbers quickNumbers{quickSettings, QStringLiteral("zelto.quick-numbers.v1")};
    ZeltoSettingsNavigation navigation;
    std::vector<std::unique_ptr<ZeltoConnectedRegisterWorkspace>> registers;
    QList<ZeltoSection> selected;
    QList<QUrl> browsed;
    QByteArray oldData;
};

TEST_F(RegisterDutiesTest, AQuickNumberIsRefusedWhenItsRegisterOrderOrArticleNoLongerHolds)
{
    assign(7, QStringLiteral("p-1"));
    assign(8, QStringLiteral("p-gone"));
    const QString scopeChanged = QStringLiteral("Cambió el espacio de trabajo. Actualiza la consulta.");
    struct Case {
        const char* name;
        int64_t number;
        std::function<void(ZeltoConnectedRegisterWorkspace&)> before;
        bool otherOrder;
        QString message;
        bool readsCatalog;
    };
    const Case cases[] = {
        {"another register chosen", 7,
         [&](auto&) { await(account->selectRegister(QStringLiteral("reg-2"))); }, false, scopeChanged, false},
        {"another operator", 7,
         [&](auto&) {
             ZeltoConnectedContext context = *account->state().context;
             context.user.id = QStringLiteral("user-9");
             account->setContext(context);
         },
         false, scopeChanged, false},
        {"the order changed", 7, nullptr, true, QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."),
         false},
        {"a number nobody holds", 99, nullptr, false,
         QStringLiteral("El número 99 no está asignado en este inventario."), false},
        {"an article gone from the catalog", 8, nullptr, false,
         QStringLiteral("El artículo asignado a ese número ya no está en el catálogo."), true},
        {"the service failing", 7, [&](auto&) { catalog.productFailure = 500; }, false,
         ZeltoConnectedError::status(500).description(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalog.productFailure.reset();
        if (account->scope() && account->scope()->registerID != QStringLiteral("reg-1"))
            await(account->selectRegister(QStringLiteral("reg-1")));
        if (!account->scope() || account->state().context->user.id != QStringLiteral("user-1")) {
            await(account->signOut());
            ready();
        }
        ZeltoConnectedRegisterWorkspace& open = this->open();
        const QUuid order = open.sale().draftID();
        if (c.before)
            c.before(open);
        service.clearLog();
        EXPECT_EQ(lookupFailure(open, c.number, c.otherOrder ? QUuid::createUuid() : order), c.message);
        EXPECT_EQ(service.count(kProducts + QStringLiteral("p-1")) + service.count(kProducts + QStringLiteral("p-gone")) > 0,
                  c.readsCatalog);
        EXPECT_TRUE(open.sale().catalogLines().empty());
        registers.clear();
    }
}

TEST_F(RegisterDutiesTest, AnOrderPausedWhileTheArticleIsReadRefusesTheLookup)
{
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    // An order with a line, so that it can be paused.
    open.sale().add(product(QStringLiteral("p-2")));
    catalog.holdProductReads = true;
    QString refused;
    bool done = false;
    auto looking = [](ZeltoConnectedRegisterWorkspace& open, QUuid order, QString& refused,
                      bool& done) -> QCoro::Task<> {
        try {
            auto lookup = open.lookupQuickNumber(7, order);
            co_await lookup;
        } catch (const ZeltoError& error) {
            refused = error.description();
        }
        done = true;
    }(open, open.sale().draftID(), refused, done);
    const QString path = kProducts + QStringLiteral("p-1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(path) >= 0; }, 20000));
    open.sale().pause();
    service.answerHeld(service.heldIndex(path),
                       FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", catalog.products.at(0)}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(refused, QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."));
    EXPECT_TRUE(open.sale().catalogLines().empty()) << "nothing went into the order now on the counter";
}

TEST_F(RegisterDutiesTest, AnUnreadableStoreOfNumbersRefusesEveryLookup)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoMemorySettingsStore broken;
    broken.setValue(QStringLiteral("zelto.quick-numbers.v1"), QByteArray("{not json"));
    ZeltoQuickNumbers unreadable(broken, QStringLiteral("zelto.quick-numbers.v1"));
    open.setQuickNumbers(&unreadable);
    EXPECT_EQ(lookupFailure(open, 7, open.sale().draftID()), QString::fromUtf8(ZeltoQuickNumbers::kUnreadable));
    EXPECT_EQ(service.count(kProducts + QStringLiteral("p-1")), 0);
}

TEST_F(RegisterDutiesTest, AQuickNumberShowsThePriceTheOrderChargesAndAddsIntoItsLine)
{
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    const QUuid order = open.sale().draftID();
    ZeltoQuickNumberItem item;
    ASSERT_EQ(failure([&] { item = await(open.lookupQuickNumber(7, order)); }), QString());
    EXPECT_EQ(item.name, QStringLiteral("Café"));
    EXPECT_EQ(item.price, QStringLiteral("$12.50"));
    item.add(1);
    ASSERT_EQ(open.sale().catalogLines().size(), 1u);

    open.sale().editLine(QStringLiteral("p-1"), 1, 900, std::nullopt, std::nullopt);
    item = await(open.lookupQuickNumber(7, order));
    EXPECT_EQ(item.price, QStringLiteral("$9.00")) << "the edited price of the line, not the catalog's";
    item.add(2);
    ASSERT_EQ(open.sale().catalogLines().size(), 1u);
    EXPECT_EQ(open.sale().catalogLines().at(0).quantity, 3);

    // Once the order is paused the bar's item adds nowhere.
    open.sale().pause();
    EXPECT_EQ(failure([&] { item.add(1); }), QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."));
}

TEST_F(RegisterDutiesTest, AQuickNumbersPriceIsWrittenInTheCompanysCurrencyAndLocale)
{
    JsonValue tenant = *fake.context.find("tenant");
    tenant.set("currencyCode", JsonValue("MXN"));
    tenant.set("locale", JsonValue("en_US"));
    fake.context.set("tenant", tenant);
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoQuickNumberItem item;
    ASSERT_EQ(failure([&] { item = await(open.lookupQuickNumber(7, open.sale().draftID())); }), QString());
    EXPECT_EQ(item.price, ZeltoMoney::formatted(1250, QStringLiteral("MXN"), QStringLiteral("en_US")));
    EXPECT_NE(item.price, ZeltoMoney::formatted(1250));
}

TEST_F(RegisterDutiesTest, RegistersOfOneBranchShareTheirNumbersAndAnotherBranchKeepsItsOwn)
{
    assign(7, QStringLiteral("p-2"));
    assign(9, QStringLiteral("p-1"), QStringLiteral("branch-2"));
    ZeltoConnectedRegisterWorkspace& first = open();
    EXPECT_EQ(await(first.lookupQuickNumber(7, first.sale().draftID())).name, QStringLiteral("Té"));
    EXPECT_EQ(lookupFailure(first, 9, first.sale().draftID()),
              QStringLiteral("El número 9 no está asignado en este inventario."));
    registers.clear();

    await(account->selectRegister(QStringLiteral("reg-2")));
    ZeltoConnectedRegisterWorkspace& second = open();
    EXPECT_EQ(second.scope().registerID, QStringLiteral("reg-2"));
    EXPECT_EQ(await(second.lookupQuickNumber(7, second.sale().draftID())).name, QStringLiteral("Té"));
}

TEST_F(RegisterDutiesTest, TheStatusItemSaysWhetherTheComputerIsOnlineAndHowTheEventsAre)
{
    using Status = ZeltoConnectedRegisterEvents::Status;
    using Item = ZeltoConnectedRegisterStatusItem;
    struct Case {
        const char* name;
        bool online;
        Status status;
        QString symbol;
        Item::Tint tint;
        QString text;
        QString label;
        QString help;
    };
    const QString offlineHelp = QStringLiteral("Zelto conserva tus órdenes de esta caja.");
    const Case cases[] = {
        {"offline while connected", false, Status::connected, "wifi.slash", Item::Tint::secondary, "Sin red", "Sin red",
         offlineHelp},
        {"offline while unavailable", false, Status::unavailable, "wifi.slash", Item::Tint::secondary, "Sin red",
         "Sin red", offlineHelp},
        {"connected", true, Status::connected, "bolt.horizontal.circle", Item::Tint::green, "", "Eventos en línea",
         "Eventos en línea"},
        {"connecting", true, Status::connecting, "bolt.slash.circle", Item::Tint::secondary, "",
         "Conectando eventos", "Conectando eventos"},
        {"unavailable", true, Status::unavailable, "bolt.slash.circle", Item::Tint::secondary, "",
         "Eventos sin conexión", "Eventos sin conexión"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoConnectedRegisterEvents::State events;
        events.online = c.online;
        events.status = c.status;
        EXPECT_EQ(Item::appearance(events), (Item::Appearance{c.symbol, c.tint, c.text, c.label, c.help}));
    }

    // The register's toolbar follows its events' network flag.
    ZeltoConnectedRegisterWorkspace& open = this->open();
    auto* item = open.findChild<Item*>(QStringLiteral("zelto-connected-register-status"));
    ASSERT_NE(item, nullptr);
    open.events().setOnline(false);
    EXPECT_EQ(item->toolTip(), offlineHelp);
    EXPECT_EQ(item->accessibleName(), QStringLiteral("Sin red"));
    open.events().setOnline(true);
    EXPECT_NE(item->accessibleName(), QStringLiteral("Sin red"));
}

TEST_F(RegisterDutiesTest, TheFirstTaskIsOfferedOnlyOverAnIdleOnlineRegister)
{
    suggest("prepare_menu");
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ASSERT_TRUE(open.businessTaskEligible());
    ASSERT_NE(banner(open), nullptr);
    EXPECT_EQ(open.businessTask(), Task::prepareMenu);
    const ZeltoConnectedContext context = *account->state().context;
    ZeltoConnectedContext renamed = context;
    renamed.tenant.name = QStringLiteral("Otro nombre");

    struct Case {
        const char* name;
        std::function<void()> apply;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"another section", [&] { open.setSection(ZeltoSection::cash); },
         [&] { open.setSection(ZeltoSection::register_); }},
        {"the account busy", [&] { account->setPOSWriting(true); }, [&] { account->setPOSWriting(false); }},
        {"offline", [&] { open.events().setOnline(false); }, [&] { open.events().setOnline(true); }},
        {"another register chosen", [&] { await(account->selectRegister(QStringLiteral("reg-2"))); },
         [&] { await(account->selectRegister(QStringLiteral("reg-1"))); }},
        {"the account's context changed", [&] { account->setContext(renamed); },
         [&] { account->setContext(context); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply();
        EXPECT_FALSE(open.businessTaskEligible());
        EXPECT_EQ(banner(open), nullptr);
        open.startBusinessTask(Task::prepareMenu);
        EXPECT_TRUE(browsed.isEmpty()) << "an ineligible register starts nothing";
        c.undo();
        ASSERT_TRUE(open.businessTaskEligible());
        EXPECT_NE(banner(open), nullptr);
    }

    // Eligible: the banner's link opens the company's web catalog.
    banner(open)->findChild<QPushButton*>(QStringLiteral("zelto-connected-business-task-action"))->click();
    ASSERT_EQ(browsed.size(), 1);
    EXPECT_EQ(browsed.at(0), ZeltoConnectedBusinessProfile::catalogURL(context.tenant.subdomain));
}

TEST_F(RegisterDutiesTest, TheRoleLimitsTheOfferedTask)
{
    struct Case {
        const char* role;
        const char* task;
        std::optional<Task> offered;
    };
    const Case cases[] = {
        {"cajero", "add_customer", Task::addCustomer},
        {"cajero", "manage_inventory", std::nullopt},
        {"gerente", "manage_inventory", Task::manageInventory},
        {"mesero", "first_sale", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.task);
        suggest(c.task, c.role);
        ready();
        ZeltoConnectedRegisterWorkspace& open = this->open();
        EXPECT_EQ(open.businessTask(), c.offered);
        EXPECT_EQ(banner(open) != nullptr, c.offered.has_value());
        registers.clear();
        await(account->signOut());
    }
}

TEST_F(RegisterDutiesTest, TheQuoteTaskGoesToQuotesOnlyWithAnOrderAndTheRequestsEndWithTheVisit)
{
    suggest("create_quote");
    ZeltoConnectedRegisterWorkspace& open = this->open();
    auto* action = banner(open)->findChild<QPushButton*>(QStringLiteral("zelto-connected-business-task-action"));
    EXPECT_EQ(action->text(), QStringLiteral("Buscar un artículo"));

    // An empty order: the search is where the first article comes from.
    const QUuid focus = open.state().searchFocusRequest;
    open.startBusinessTask(Task::createQuote);
    EXPECT_NE(open.state().searchFocusRequest, focus);
    EXPECT_EQ(open.section(), ZeltoSection::register_);
    EXPECT_FALSE(open.state().openQuotesOnEntry);

    open.sale().add(product(QStringLiteral("p-1")));
    action = banner(open)->findChild<QPushButton*>(QStringLiteral("zelto-connected-business-task-action"));
    EXPECT_EQ(action->text(), QStringLiteral("Ir a cotizaciones"));
    action->click();
    EXPECT_EQ(selected, QList<ZeltoSection>{ZeltoSection::sales});
    EXPECT_EQ(open.section(), ZeltoSection::sales);
    EXPECT_TRUE(open.state().openQuotesOnEntry);
    EXPECT_TRUE(open.state().composeOnboardingQuote);
    auto* hub = open.findChild<ZeltoConnectedSalesHub*>();
    ASSERT_TRUE(hub && hub->isVisible());
    EXPECT_EQ(hub->tab(), ZeltoConnectedSalesHub::Tab::quotes) << "the sales section opens on its quotes";

    // Leaving the sales section ends both requests.
    open.setSection(ZeltoSection::customers);
    EXPECT_FALSE(open.state().openQuotesOnEntry);
    EXPECT_FALSE(open.state().composeOnboardingQuote);
    EXPECT_TRUE(open.findChild<QWidget*>(QStringLiteral("zelto-connected-customers"))->isVisible());
}

TEST_F(RegisterDutiesTest, TheSettingsTasksAskTheBrokerForTheirSection)
{
    suggest("add_service");
    ZeltoConnectedRegisterWorkspace& open = this->open();
    struct Case {
        Task task;
        ZeltoSection section;
        bool service;
        bool customer;
    };
    const Case cases[] = {{Task::addService, ZeltoSection::inventory, true, false},
                          {Task::addCustomer, ZeltoSection::customers, true, true},
                          {Task::manageInventory, ZeltoSection::inventory, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ZeltoConnectedBusinessProfile::rawValue(c.task).toStdString());
        open.startBusinessTask(c.task);
        ASSERT_TRUE(navigation.request());
        EXPECT_EQ(navigation.request()->destination, ZeltoSettingsNavigation::Destination::to(c.section));
        EXPECT_EQ(open.state().createServiceRequest, c.service);
        EXPECT_EQ(open.state().createCustomerRequest, c.customer);
    }
}

TEST_F(RegisterDutiesTest, ADismissedSuggestionStaysHiddenUntilTheProfileChanges)
{
    suggest("first_sale");
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ASSERT_NE(banner(open), nullptr);
    const QUuid focus = open.state().searchFocusRequest;
    banner(open)->findChild<QToolButton*>(QStringLiteral("zelto-connected-business-task-dismiss"))->click();
    EXPECT_EQ(banner(open), nullptr);
    EXPECT_NE(open.state().searchFocusRequest, focus) << "the search takes the focus";
    EXPECT_EQ(open.state().hiddenBusinessProfile, account->state().context->businessProfile);

    // The same profile again: still hidden; a new revision: offered again.
    ZeltoConnectedContext context = *account->state().context;
    open.setContext(context);
    EXPECT_EQ(banner(open), nullptr);
    context.businessProfile->revision = 2;
    account->setContext(context);
    open.setContext(context);
    EXPECT_NE(banner(open), nullptr);
}

TEST_F(RegisterDutiesTest, TheCounterRowRestsWhileTheAccountWorksAndFollowsTheOrder)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    const auto button = [&](const char* name) { return open.findChild<QPushButton*>(QString::fromLatin1(name)); };
    const char* const row[] = {"zelto-connected-quick-product", "zelto-quick-number-open", "zelto-connected-serve-open",
                               "zelto-connected-kiosk-open"};
    for (const char* name : row)
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    EXPECT_EQ(button("zelto-quick-number-open")->toolTip(), QStringLiteral("Agregar por número (Ctrl+K)"));

    account->setPOSWriting(true);
    for (const char* name : row)
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    account->setPOSWriting(false);

    // A quote-only order takes no quick product but still numbers.
    open.sale().toggleQuoteOnly();
    EXPECT_FALSE(button("zelto-connected-quick-product")->isEnabled());
    EXPECT_TRUE(button("zelto-quick-number-open")->isEnabled());
    button("zelto-quick-number-open")->click();
    EXPECT_EQ(open.state().counterSheet, Sheet::quickNumber(open.sale().draftID()));
    EXPECT_TRUE(open.findChild<QWidget*>(QStringLiteral("zelto-quick-number-lookup"))->isVisible());

    open.setCounterSheet(std::nullopt);
    open.sale().toggleQuoteOnly();

    // The panels of an idle counter may hand their orders over; while a
    // quote is being asked for, neither may.
    EXPECT_TRUE(ZeltoConnectedCounterActions::offersServeCheckout(open.sale()));
    EXPECT_TRUE(ZeltoConnectedCounterActions::offersKioskClaim(open.sale()));
    service.on("POST", QStringLiteral("/api/mobile/tax/quote"),
               [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    open.sale().add(product(QStringLiteral("p-1")));
    auto quoting = open.sale().quote();
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.sale().busy(); }, 20000));
    EXPECT_FALSE(ZeltoConnectedCounterActions::offersServeCheckout(open.sale()));
    EXPECT_FALSE(ZeltoConnectedCounterActions::offersKioskClaim(open.sale()));
}

// The bar as a person works it: Ctrl+K over the catalog, then typing.
class QuickNumberBarTest : public RegisterDutiesTest {
protected:
    ZeltoQuickNumberBar* openBar(ZeltoConnectedRegisterWorkspace& open)
    {
        open.resize(1024, 700);
        open.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&open));
        QTest::keyClick(open.findChild<QLineEdit*>(QStringLiteral("zelto-connected-search")), Qt::Key_K,
                        Qt::ControlModifier);
        auto* bar = open.findChild<ZeltoQuickNumberBar*>();
        EXPECT_NE(bar, nullptr);
        return bar;
    }
};

TEST_F(QuickNumberBarTest, ANumberAndAQuantityAddAndTheBarIsReadyForTheNext)
{
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoQuickNumberBar* bar = openBar(open);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(LayoutCheck::faults(*bar), QStringList());
    type(bar, "zelto-quick-number-lookup", QStringLiteral("7"));
    ASSERT_TRUE(bar->capture().state().item) << message(bar).toStdString();
    EXPECT_EQ(bar->focusWidget(), field(bar, "zelto-quick-number-quantity"));
    EXPECT_EQ(LayoutCheck::faults(*bar), QStringList());
    type(bar, "zelto-quick-number-quantity", QStringLiteral("3"));
    ASSERT_EQ(open.sale().catalogLines().size(), 1u) << message(bar).toStdString();
    EXPECT_EQ(open.sale().catalogLines().front().quantity, 3);
    EXPECT_EQ(field(bar, "zelto-quick-number-lookup")->text(), QString());
    EXPECT_EQ(bar->focusWidget(), field(bar, "zelto-quick-number-lookup"));
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(QuickNumberBarTest, TwoQuickReturnsReadOnceAndABarClosedMeanwhileAddsNothing)
{
    assign(7, QStringLiteral("p-1"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoQuickNumberBar* bar = openBar(open);
    ASSERT_NE(bar, nullptr);
    catalog.holdProductReads = true;
    service.clearLog();
    QLineEdit* number = field(bar, "zelto-quick-number-lookup");
    QTest::keyClicks(number, QStringLiteral("7"));
    QTest::keyClick(number, Qt::Key_Return);
    QTest::keyClick(number, Qt::Key_Return);
    const QString path = kProducts + QStringLiteral("p-1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(path) >= 0; }, 20000));
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(service.count(path), 1);

    bar->findChild<QPushButton*>(QStringLiteral("zelto-quick-number-close"))->click();
    EXPECT_FALSE(open.state().counterSheet);
    service.answerHeld(service.heldIndex(path),
                       FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", catalog.products.at(0)}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(path) < 0; }, 20000));
    QTest::qWait(0);
    EXPECT_TRUE(open.sale().catalogLines().empty());
    EXPECT_EQ(open.findChild<ZeltoQuickNumberBar*>(), nullptr);
}

TEST_F(QuickNumberBarTest, ARefusalShowsItsMessageAndKeepsWhatWasTyped)
{
    ZeltoMemorySettingsStore broken;
    broken.setValue(QStringLiteral("zelto.quick-numbers.v1"), QByteArray("{not json"));
    ZeltoQuickNumbers unreadable(broken, QStringLiteral("zelto.quick-numbers.v1"));
    const QString numberMessage = QStringLiteral("Escribe un número rápido del 1 al 9999.");
    using Arrange = std::function<void(ZeltoConnectedRegisterWorkspace&)>;
    struct Case {
        const char* name;
        const char* number;
        // Typed once the article shows; none: refused at the number.
        const char* quantity;
        // Empty: the order's own refusal of one more unit of p-1.
        QString message;
        Arrange beforeOpening;
        Arrange whileOpen;
    };
    const Case cases[] = {
        {"zero", "0", nullptr, numberMessage, {}, {}},
        {"a sign", "+5", nullptr, numberMessage, {}, {}},
        {"five digits", "10000", nullptr, numberMessage, {}, {}},
        {"unassigned", "99", nullptr, QStringLiteral("El número 99 no está asignado en este inventario."), {}, {}},
        {"gone from the service (404)", "8", nullptr,
         QStringLiteral("El artículo asignado a ese número ya no está en el catálogo."), {}, {}},
        {"order changed", "7", nullptr, QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número."), {},
         [this](ZeltoConnectedRegisterWorkspace& open) {
             open.sale().add(product(QStringLiteral("p-2")), 1);
             open.sale().pause();
         }},
        {"unreadable store", "7", nullptr, QString::fromUtf8(ZeltoQuickNumbers::kUnreadable),
         [&unreadable](ZeltoConnectedRegisterWorkspace& open) { open.setQuickNumbers(&unreadable); }, {}},
        {"quantity zero", "7", "0", QStringLiteral("Escribe una cantidad del 1 al 9999."), {}, {}},
        {"add refused", "7", "1", QString(),
         [this](ZeltoConnectedRegisterWorkspace& open) { open.sale().add(product(QStringLiteral("p-1")), 9'999); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quickNumbers.save(QStringLiteral("7"), QStringLiteral("p-1"), QStringLiteral("p-1"),
                          ZeltoQuickNumberScope::connected(QStringLiteral("tdoc-1"), QStringLiteral("branch-1")));
        quickNumbers.save(QStringLiteral("8"), QStringLiteral("p-gone"), QStringLiteral("p-gone"),
                          ZeltoQuickNumberScope::connected(QStringLiteral("tdoc-1"), QStringLiteral("branch-1")));
        ZeltoConnectedRegisterWorkspace& open = this->open();
        if (c.beforeOpening)
            c.beforeOpening(open);
        QString expected = c.message;
        if (expected.isEmpty()) {
            try {
                open.sale().add(product(QStringLiteral("p-1")), 1);
            } catch (const std::exception& error) {
                expected = ZeltoDescribedError::shown(error);
            }
            ASSERT_FALSE(expected.isEmpty());
        }
        ZeltoQuickNumberBar* bar = openBar(open);
        ASSERT_NE(bar, nullptr);
        if (c.whileOpen)
            c.whileOpen(open);
        const std::vector<ZeltoConnectedSaleLine> lines = open.sale().catalogLines();
        expectRefused(bar, c.number, c.quantity, expected);
        EXPECT_EQ(open.sale().catalogLines(), lines);
        registers.clear();
    }
}

TEST_F(RegisterDutiesTest, CtrlKOpensTheNumberBarOnlyOverTheRegisterWithNoSheetShown)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&open));
    auto* search = open.findChild<QLineEdit*>(QStringLiteral("zelto-connected-search"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    const auto press = [&] { QTest::keyClick(search, Qt::Key_K, Qt::ControlModifier); };

    open.setSection(ZeltoSection::cash);
    press();
    EXPECT_FALSE(open.state().counterSheet) << "not outside the register";
    open.setSection(ZeltoSection::register_);

    open.setCounterSheet(Sheet::of(Sheet::Case::serve));
    open.openQuickNumber();
    EXPECT_EQ(open.state().counterSheet, Sheet::of(Sheet::Case::serve)) << "not over another sheet";
    open.setCounterSheet(std::nullopt);
    // The closed sheet hands the keyboard back to the register's window.
    open.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&open));

    // From anywhere in the window, the order column included.
    QWidget* elsewhere = open.salePanel().findChild<QPushButton*>();
    ASSERT_NE(elsewhere, nullptr);
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(open.state().counterSheet, Sheet::quickNumber(open.sale().draftID()));
    open.setCounterSheet(std::nullopt);
    open.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&open));

    // So is Ctrl+F, which takes the keyboard to the catalog's search.
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }));
}

TEST_F(RegisterDutiesTest, AnOrderAPanelOpensFollowsOnlyOnceItsSheetHasClosed)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.findChild<QPushButton*>(QStringLiteral("zelto-connected-kiosk-open"))->click();
    ASSERT_EQ(open.state().counterSheet, Sheet::of(Sheet::Case::kiosk));
    EXPECT_TRUE(open.findChild<QWidget*>(QStringLiteral("zelto-connected-kiosk-orders"))->isVisible());

    // A kiosk order already charged opens its service order, editable.
    ZeltoConnectedKioskCheckout charged;
    charged.order.orderDocumentId = QStringLiteral("ord-7");
    open.handOffKioskOrder(charged);
    EXPECT_EQ(open.state().counterSheet, Sheet::of(Sheet::Case::kiosk)) << "the kiosk sheet stays until it closes";
    EXPECT_EQ(open.state().queuedLinkedOrder, Sheet::linkedOrder(QStringLiteral("ord-7"), false));
    EXPECT_TRUE(open.sale().catalogLines().empty());

    // One not yet charged goes to the sale model, whose refusal comes back
    // as it is.
    EXPECT_THROW(open.handOffKioskOrder(ZeltoConnectedKioskCheckout{}), ZeltoConnectedKioskReservationError);
    EXPECT_EQ(open.state().queuedLinkedOrder, Sheet::linkedOrder(QStringLiteral("ord-7"), false));

    // Closing the kiosk sheet by its own button brings the order.
    auto* sheet = open.findChild<QWidget*>(QStringLiteral("zelto-connected-kiosk-orders"));
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-kiosk-close"))->click();
    EXPECT_EQ(open.state().counterSheet, Sheet::linkedOrder(QStringLiteral("ord-7"), false));
    EXPECT_FALSE(open.state().queuedLinkedOrder);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* order = open.findChild<QWidget*>(QStringLiteral("zelto-connected-order-workspace"));
        return order && order->isVisible();
    }));

    // Nothing queued: closing leaves no sheet.
    open.setCounterSheet(std::nullopt);
    EXPECT_FALSE(open.state().counterSheet);
}

TEST_F(RegisterDutiesTest, TheOrderPanelOpensHeldCountersAndQuotesThroughTheRegister)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    const ZeltoConnectedSaleView::Inputs& in = open.salePanel().inputs();
    // No table portion is open: nothing to edit the table's customer on.
    EXPECT_FALSE(in.onEditServeCustomer);

    ZeltoConnectedHeldCounterOrder kiosk;
    kiosk.kind = ZeltoConnectedHeldCounterOrder::Kind::kiosk;
    kiosk.reference = QStringLiteral("K-12");
    ASSERT_TRUE(in.onOpenCounter);
    in.onOpenCounter(kiosk);
    EXPECT_EQ(open.state().counterSheet, Sheet::heldCounter(kiosk));
    // The kiosk window opens on the held order's folio.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto* window = open.findChild<QWidget*>(QStringLiteral("zelto-connected-kiosk-orders"));
        return window && window->isVisible();
    }));
    EXPECT_EQ(open.findChild<QLineEdit*>(QStringLiteral("zelto-connected-kiosk-folio"))->text(), QStringLiteral("K-12"));
    open.setCounterSheet(std::nullopt);

    ASSERT_TRUE(open.salePanel().inputs().onOpenQuotes);
    open.salePanel().inputs().onOpenQuotes();
    EXPECT_EQ(selected, QList<ZeltoSection>{ZeltoSection::sales});
    EXPECT_TRUE(open.state().openQuotesOnEntry);
    EXPECT_FALSE(open.state().composeOnboardingQuote);
}

TEST(CounterSheet, EachSheetNamesItselfAndThePanelItShows)
{
    using Panel = Sheet::Panel;
    ZeltoConnectedHeldCounterOrder table;
    table.kind = ZeltoConnectedHeldCounterOrder::Kind::serve;
    table.reference = QStringLiteral("acc-3");
    ZeltoConnectedHeldCounterOrder kiosk = table;
    kiosk.kind = ZeltoConnectedHeldCounterOrder::Kind::kiosk;
    kiosk.reference = QStringLiteral("K-12");
    struct Case {
        Sheet sheet;
        QString id;
        Sheet::Route route;
    };
    const Case cases[] = {
        {Sheet::serveAccount(QStringLiteral("acc-1")), "serve-account-acc-1", {Panel::serve, QStringLiteral("acc-1")}},
        {Sheet::quickNumber(QUuid::createUuid()), "quick-number", {Panel::quickNumber, std::nullopt}},
        {Sheet::linkedOrder(QStringLiteral("o-1"), true), "counter-order-o-1-true",
         {Panel::linkedOrder, QStringLiteral("o-1")}},
        {Sheet::linkedOrder(QStringLiteral("o-1"), false), "counter-order-o-1-false",
         {Panel::linkedOrder, QStringLiteral("o-1")}},
        {Sheet::heldCounter(table), "held-serve:acc-3", {Panel::serve, QStringLiteral("acc-3")}},
        {Sheet::heldCounter(kiosk), "held-kiosk:K-12", {Panel::kiosk, QStringLiteral("K-12")}},
        {Sheet::of(Sheet::Case::serve), "serve", {Panel::serve, std::nullopt}},
        {Sheet::of(Sheet::Case::kiosk), "kiosk", {Panel::kiosk, std::nullopt}},
        {Sheet::of(Sheet::Case::quickProduct), "quick-product", {Panel::quickProduct, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(c.sheet.identity(), c.id);
        EXPECT_EQ(c.sheet.route(), c.route);
    }
}

// The sales section's invoices over the service's invoicing, for an
// administrator, in the window the program is made for.
class SalesSectionInvoicesTest : public RegisterDutiesTest {
protected:
    void SetUp() override
    {
        RegisterDutiesTest::SetUp();
        JsonValue user = *fake.context.find("user");
        user.set("role", JsonValue(QStringLiteral("Administrador")));
        fake.context.set("user", user);
    }
    // "Ventas", then "Facturación", its list loaded.
    ZeltoConnectedInvoicesView* invoices(ZeltoConnectedRegisterWorkspace& open)
    {
        open.resize(1024, 700);
        open.setSection(ZeltoSection::sales);
        auto* sections = open.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"));
        EXPECT_TRUE(sections);
        if (!sections)
            return nullptr;
        for (auto* segment : sections->findChildren<QPushButton*>())
            if (segment->text() == QStringLiteral("Facturación"))
                segment->click();
        auto* view = open.findChild<ZeltoConnectedInvoicesView*>();
        EXPECT_TRUE(view && view->isVisible());
        if (view) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return view->state().config && !view->state().loading; }, 20000));
        }
        return view;
    }

    FakeServiceOperations operations{service, fake};
    FakeServiceInvoicing invoicing{operations};
};

// From "Ventas" to an invoice's detail, its PDF shown, and a cancellation
// requested from it: the list closes the sheets, says to check the result,
// and holds writing until the provider's result is read.
TEST_F(SalesSectionInvoicesTest, DetailAndCancellationFromTheSalesSection)
{
    invoicing.issueElsewhere({"branch-1", "facturama", "inv-7", "6f1c2d3e-4a5b-4c6d-8e7f-0a1b2c3d4e5f", "A", "ZL-7",
                              "2026-03-10T12:00:00", "Ana Pérez", "PEGA800101AB1", 116000, "stamped"});
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedInvoicesView* view = invoices(open);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->state().rows.size(), 1u);
    auto* table = view->findChild<QTableView*>(QStringLiteral("zelto-invoice-table"));
    ASSERT_TRUE(table && table->isVisible());
    const QModelIndex ver = table->model()->index(0, ZeltoConnectedInvoiceRows::actions);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(ver).center());
    QPointer<ZeltoInvoiceDetailSheet> detail = qobject_cast<ZeltoInvoiceDetailSheet*>(view->sheet());
    ASSERT_TRUE(detail && detail->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->state().loadingDetail; }, 20000));
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("zelto-invoice-detail-title"))->text(), QStringLiteral("Factura A ZL-7"));

    detail->findChild<QPushButton*>(QStringLiteral("zelto-invoice-detail-view-pdf"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail->state().busy; }, 20000));
    ASSERT_TRUE(detail->preview());
    EXPECT_EQ(LayoutCheck::faults(*detail), QStringList());

    detail->findChild<QPushButton*>(QStringLiteral("zelto-invoice-detail-cancel"))->click();
    QPointer<ZeltoInvoiceCancelSheet> cancel = detail->cancelSheet();
    ASSERT_TRUE(cancel && cancel->isVisible());
    EXPECT_EQ(LayoutCheck::faults(*cancel), QStringList());
    auto* reason = cancel->findChild<QComboBox*>(QStringLiteral("zelto-invoice-cancel-reason"));
    reason->setCurrentIndex(reason->findData(QStringLiteral("02")));
    Q_EMIT reason->activated(reason->currentIndex());
    cancel->findChild<QPushButton*>(QStringLiteral("zelto-invoice-cancel-request"))->click();
    auto* confirm = cancel->findChild<QMessageBox*>(QStringLiteral("zelto-invoice-cancel-confirm"));
    ASSERT_TRUE(confirm);
    confirm->findChild<QPushButton*>(QStringLiteral("zelto-invoice-cancel-confirm-request"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail && !cancel; }, 20000)) << "the list closes both sheets";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-invoice-notice"))->text(),
              QStringLiteral("Consulta el resultado de la cancelación con el proveedor."));
    EXPECT_EQ(invoicing.cancellations(), QStringList{QStringLiteral("inv-7")});
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("zelto-invoice-pending"))->isVisible());
    EXPECT_FALSE(view->canWrite());
    EXPECT_EQ(operations.refusals, QStringList());
}

}  // namespace

TEST(CounterActions, ANarrowColumnStacksTheButtonsRatherThanCuttingTheirLabels)
{
    ZeltoConnectedCounterActions row({});
    const QList<QPushButton*> buttons = row.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    int rowWidth = 8 * 3;
    for (QPushButton* button : buttons)
        rowWidth += button->sizeHint().width();
    struct Case {
        int width;
        int rows;
    };
    for (const Case c : {Case{rowWidth + 40, 1}, Case{rowWidth - 10, 2}, Case{120, 4}}) {
        row.resize(c.width, 200);
        row.show();
        QCoreApplication::processEvents();
        std::set<int> tops;
        for (QPushButton* button : buttons) {
            tops.insert(button->geometry().top());
            if (c.width >= button->sizeHint().width()) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << c.width;
            }
        }
        EXPECT_EQ(static_cast<int>(tops.size()), c.rows) << c.width;
    }
}

// The invoices are the "Facturación" tab of the sales section.
TEST_F(RegisterDutiesTest, InvoicesAreReachedFromTheSalesSection)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.setSection(ZeltoSection::sales);
    auto* sections = open.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"));
    ASSERT_TRUE(sections && sections->isVisible());
    QPushButton* invoices = nullptr;
    for (auto* segment : sections->findChildren<QPushButton*>())
        if (segment->text() == QStringLiteral("Facturación"))
            invoices = segment;
    ASSERT_TRUE(invoices);
    EXPECT_FALSE(open.findChild<ZeltoConnectedInvoicesView*>());
    invoices->click();
    auto* view = open.findChild<ZeltoConnectedInvoicesView*>();
    ASSERT_TRUE(view && view->isVisible());
}

namespace {

// The sales section's history and reports over the service's order list,
// in the window the program is made for.
class SalesSectionTest : public RegisterDutiesTest {
protected:
    void SetUp() override
    {
        RegisterDutiesTest::SetUp();
        sales.clock = &clock;
    }
    void TearDown() override
    {
        EXPECT_EQ(operations.refusals, QStringList()) << "every request had its route's form";
        RegisterDutiesTest::TearDown();
    }

    // Sale `number` of the branch's earlier sales, as the order list sends it.
    static JsonValue pastSale(int number, const char* status = "completed")
    {
        const QString id = QString::number(number);
        return JsonValue(JsonValue::Object{
            {"documentId", QString("ord-" + id)},
            {"order_number", QStringLiteral("A-%1").arg(number, 4, 10, QChar(u'0'))},
            {"order_status", status},
            {"date", "2026-03-10T17:00:00Z"},
            {"total", int64_t(1000)},
            {"paid", QStringLiteral("600")},
            {"remaining", int64_t(400)},
        });
    }
    // "Ventas" chosen in the sidebar at 1024 × 700, the history's first page loaded.
    ZeltoConnectedSalesView* history(ZeltoConnectedRegisterWorkspace& open)
    {
        open.resize(1024, 700);
        open.setSection(ZeltoSection::sales);
        auto* view = open.findChild<ZeltoConnectedSalesView*>();
        EXPECT_TRUE(view && view->isVisible());
        if (view) {
            EXPECT_TRUE(settled(view));
        }
        return view;
    }
    void segment(ZeltoConnectedRegisterWorkspace& open, const QString& title)
    {
        auto* sections = open.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"));
        ASSERT_TRUE(sections);
        for (auto* each : sections->findChildren<QPushButton*>())
            if (each->text() == title)
                each->click();
    }
    // Loaded, and drawn as the screen draws it on the event loop's next turns.
    static bool settled(ZeltoConnectedSalesView* view)
    {
        const bool loaded = QTest::qWaitFor([&] { return !view->state().loading; }, 20000);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return loaded;
    }
    QList<FakeService::Request> historyReads() const
    {
        QList<FakeService::Request> reads;
        for (const FakeService::Request& request : service.requests(QStringLiteral("/api/mobile/pos/orders")))
            if (request.method == "GET" && !request.queryValue("report"))
                reads << request;
        return reads;
    }

    // `count` orders of today in the branch's report.
    void addReportRows(int count)
    {
        for (int number = 1; number <= count; ++number)
            sales.addReportRow(JsonValue(JsonValue::Object{
                {"documentId", QString("ord-%1").arg(number)},
                {"orderNumber", QString("A-%1").arg(number)},
                {"date", "2026-03-14T17:00:00Z"},
                {"status", "completed"},
                {"customerName", "Ana"},
                {"totalCents", int64_t(1000)},
                {"paidCents", int64_t(1000)},
                {"remainingCents", int64_t(0)},
                {"paymentMethods", JsonValue(JsonValue::Array{JsonValue("cash")})},
                {"imported", false},
            }));
    }
    // "Reportes" chosen in the sales section, its summary shown.
    ZeltoConnectedSalesReportsView* reports(ZeltoConnectedRegisterWorkspace& open)
    {
        open.resize(1024, 700);
        open.setSection(ZeltoSection::sales);
        segment(open, QStringLiteral("Reportes"));
        auto* view = open.findChild<ZeltoConnectedSalesReportsView*>();
        EXPECT_TRUE(view && view->isVisible());
        if (view) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
        }
        return view;
    }

    FakeServiceOperations operations{service, fake};
    FakeServiceSales sales{operations};
};

TEST_F(SalesSectionTest, AReportThatBreaksItsRulesOrIsCancelledWritesNoFile)
{
    addReportRows(650);
    QTemporaryDir exports;
    const QString path = exports.filePath(QStringLiteral("ventas.csv"));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.setExportChooser([&](QWidget*, const QString&) -> std::optional<QString> { return path; });
    ZeltoConnectedSalesReportsView* view = reports(open);
    ASSERT_TRUE(view);
    auto* exportButton = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-export"));
    using Fault = FakeServiceSales::ReportFault;
    struct Case {
        const char* name;
        Fault fault;
        int64_t page;
        QString message;
    };
    const Case cases[] = {
        {"the snapshot moved", Fault::movedSnapshot, 2,
         QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar.")},
        {"the total grew", Fault::grownTotal, 3,
         QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar.")},
        {"an order repeated", Fault::repeatedOrder, 2, QStringLiteral("Quembino devolvió órdenes repetidas. Actualiza el reporte.")},
        {"a short last page", Fault::shortLastPage, 7, QStringLiteral("Quembino devolvió un reporte incompleto.")},
        {"another page answered", Fault::badPage, 1,
         QStringLiteral("El reporte no coincide con la sucursal, los filtros o el intervalo seleccionado.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sales.reportFault = c.fault;
        sales.faultPage = c.page;
        exportButton->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().exporting; }, 20000));
        EXPECT_EQ(view->state().exportMessage, c.message);
        EXPECT_FALSE(QFile::exists(path));
    }

    // Cancelled while page 7 is held: no message, no file, nothing left waiting.
    sales.reportFault = Fault::held;
    sales.faultPage = 7;
    exportButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(QStringLiteral("/api/mobile/pos/orders")) >= 0; }, 20000));
    EXPECT_EQ(view->state().exportProgress, QStringLiteral("600 de 650 órdenes"));
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-export-cancel"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().exporting; }, 20000));
    EXPECT_EQ(view->state().exportMessage, std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.heldWaiting() == 0; }, 20000));
}

TEST_F(SalesSectionTest, FiveSegmentsInOrderWhateverTheRole)
{
    ready();
    const ZeltoConnectedContext context = *account->state().context;
    FakeClock hubClock;
    ZeltoConnectedAccountTransport transport(*account);
    ZeltoConnectedSalesHub::Sales inputs;
    inputs.account = account.get();
    for (const char* role : {"cajero", "Administrador", "mesero"}) {
        SCOPED_TRACE(role);
        ZeltoConnectedContext as = context;
        as.user.role = QString::fromLatin1(role);
        ZeltoConnectedSalesHub hub(scope(), as, transport, nullptr, hubClock, inputs);
        QStringList titles;
        for (auto* each : hub.findChild<QWidget*>(QStringLiteral("zelto-connected-sales-sections"))->findChildren<QPushButton*>())
            titles << each->text();
        EXPECT_EQ(titles, (QStringList{"Ventas", "Pendientes", "Cotizaciones", "Reportes", "Facturación"}));
    }
}

TEST_F(SalesSectionTest, ReturnOpensTheFolioSearchedAndBuscarOpensNothing)
{
    for (int number = 10; number <= 14; ++number)
        sales.pastSales.push_back(pastSale(number));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedSalesView* view = history(open);
    ASSERT_TRUE(view);
    EXPECT_EQ(LayoutCheck::faults(open), QStringList());
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search"));
    QTest::keyClicks(search, QStringLiteral("#a-0012 "));
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-submit"))->click();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(sales.historySearches.last(), QStringLiteral("a-0012"));
    ASSERT_TRUE(view->state().page);
    EXPECT_EQ(view->state().page->sales.size(), 1u);
    EXPECT_FALSE(view->sheet()) << "\"Buscar\" opens nothing";

    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->sheet() != nullptr; }, 20000));
    ASSERT_TRUE(view->state().selection);
    EXPECT_EQ(view->state().selection->folio, QStringLiteral("A-0012"));
    // The order's own pane, over the list.
    EXPECT_TRUE(view->sheet()->findChild<ZeltoConnectedOrderWorkspace*>());
}

TEST_F(SalesSectionTest, TotalsPagingAndAStatusChangeOnPageThreeLoadsPageOne)
{
    for (int number = 1; number <= 70; ++number)
        sales.pastSales.push_back(pastSale(number));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedSalesView* view = history(open);
    ASSERT_TRUE(view);
    const auto text = [&](const char* name) { return view->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(text("zelto-connected-sales-count"), QStringLiteral("70 ventas"));
    EXPECT_EQ(text("zelto-connected-sales-page"), QStringLiteral("Página 1 de 3"));
    EXPECT_EQ(text("zelto-connected-sales-totals"),
              QStringLiteral("Esta página    Total %1    Pagado %2    Saldo %3")
                  .arg(ZeltoMoney::formatted(30'000), ZeltoMoney::formatted(18'000), ZeltoMoney::formatted(12'000)));
    auto* previous = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-previous"));
    auto* next = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-next"));
    EXPECT_FALSE(previous->isEnabled());
    next->click();
    ASSERT_TRUE(settled(view));
    next->click();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(text("zelto-connected-sales-page"), QStringLiteral("Página 3 de 3"));
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(view->state().page->sales.size(), 10u);
    EXPECT_EQ(LayoutCheck::faults(open), QStringList());

    auto* status = view->findChild<QComboBox*>(QStringLiteral("zelto-connected-sales-status"));
    ASSERT_TRUE(status);
    const int completed = status->findText(QStringLiteral("Completada"));
    status->setCurrentIndex(completed);
    Q_EMIT status->activated(completed);
    ASSERT_TRUE(settled(view));
    const FakeService::Request last = historyReads().last();
    EXPECT_EQ(last.queryValue("page"), QStringLiteral("1"));
    EXPECT_EQ(last.queryValue("status"), QStringLiteral("completed"));
    EXPECT_EQ(view->state().request.page, 1);
}

TEST_F(SalesSectionTest, AnEarlierSearchAnsweredLastIsNeverShown)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    ZeltoConnectedSalesView* view = history(open);
    ASSERT_TRUE(view);
    const auto onePage = [](const QString& folio) {
        JsonValue row = pastSale(1);
        row.set("order_number", folio);
        return FakeService::Reply::json(200, JsonValue(JsonValue::Object{{"data", JsonValue(JsonValue::Array{row})}}));
    };
    operations.answer("GET", QStringLiteral("/api/mobile/pos/orders"), [&](const FakeService::Request& request) {
        if (request.queryValue("q") == QStringLiteral("uno"))
            return FakeService::Reply::hold();
        return onePage(request.queryValue("q").value_or(QString()).toUpper());
    });
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search"));
    auto* submit = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-submit"));
    QTest::keyClicks(search, QStringLiteral("uno"));
    submit->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldIndex(QStringLiteral("/api/mobile/pos/orders")) >= 0; }, 20000));
    search->clear();
    QTest::keyClicks(search, QStringLiteral("dos"));
    submit->click();
    ASSERT_TRUE(settled(view));
    service.answerHeld(service.heldIndex(QStringLiteral("/api/mobile/pos/orders")), onePage(QStringLiteral("UNO")));
    QTest::qWait(50);
    ASSERT_TRUE(view->state().page);
    ASSERT_EQ(view->state().page->sales.size(), 1u);
    EXPECT_EQ(view->state().page->sales[0].folio, QStringLiteral("DOS"));
    EXPECT_EQ(view->state().request.query, QStringLiteral("dos"));
}

TEST_F(SalesSectionTest, APaymentEventReloadsTheListOnly)
{
    sales.pastSales.push_back(pastSale(1));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    QPointer<ZeltoConnectedSalesView> view = history(open);
    ASSERT_TRUE(view);
    const QPointer<ZeltoConnectedSalesHub> hub = open.findChild<ZeltoConnectedSalesHub*>();
    const qsizetype before = historyReads().size();
    open.receive(ZeltoConnectedRegisterEvent::paymentUpdate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return historyReads().size() == before + 1; }, 20000));
    ASSERT_TRUE(view && settled(view));
    EXPECT_EQ(open.findChild<ZeltoConnectedSalesHub*>(), hub.data()) << "the section stays as it was";
    EXPECT_EQ(view->state().request.version, 1);
    EXPECT_TRUE(view->state().page);
}

TEST_F(SalesSectionTest, PendingStartsAnewFromTheTwoOpenBalanceReads)
{
    sales.pastSales.push_back(pastSale(1));
    ZeltoConnectedRegisterWorkspace& open = this->open();
    QPointer<ZeltoConnectedSalesView> all = history(open);
    ASSERT_TRUE(all);
    QTest::keyClicks(all->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sales-search")), QStringLiteral("A-"));
    service.clearLog();
    segment(open, QStringLiteral("Pendientes"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !all; }, 20000)) << "the list is made anew";
    auto* pending = open.findChild<ZeltoConnectedSalesView*>();
    ASSERT_TRUE(pending && settled(pending));
    EXPECT_FALSE(pending->findChild<QComboBox*>(QStringLiteral("zelto-connected-sales-status")));
    EXPECT_EQ(pending->state().text, QString());
    QStringList statuses;
    for (const FakeService::Request& request : historyReads())
        statuses << request.queryValue("status").value_or(QString());
    statuses.sort();
    EXPECT_EQ(statuses, (QStringList{"cod_pending", "pending"}));
    // The completed sale the reads do not return stays out; nothing is open.
    EXPECT_EQ(pending->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-empty"))->isVisible(), true);
    EXPECT_EQ(LayoutCheck::faults(open), QStringList());
}

TEST_F(SalesSectionTest, ReportsShowTheOverviewAndExportThePinnedReport)
{
    addReportRows(150);
    sales.topProducts.push_back(JsonValue(JsonValue::Object{{"name", "Café"}, {"qty", JsonValue::number("2.5")},
                                                            {"revenueCents", int64_t(7500)}}));
    QTemporaryDir exports;
    const QString path = exports.filePath(QStringLiteral("ventas.csv"));
    QStringList proposed;
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.setExportChooser([&](QWidget*, const QString& name) -> std::optional<QString> {
        proposed << name;
        return path;
    });
    open.resize(1024, 700);
    open.setSection(ZeltoSection::sales);
    segment(open, QStringLiteral("Reportes"));
    auto* view = open.findChild<ZeltoConnectedSalesReportsView*>();
    ASSERT_TRUE(view && view->isVisible());
    EXPECT_TRUE(view->state().loading) << "the spinner shows until the summary arrives";
    EXPECT_TRUE(view->findChild<ZeltoCenteredLoading*>()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    ASSERT_TRUE(view->state().overview) << view->state().failure.value_or(QString()).toStdString();
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-connected-sales-metric-0"))->text(),
              ZeltoMoney::formatted(150'000));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zelto-connected-sales-trend"))->text(),
              QStringLiteral("Ingresos 12.5 % frente al período anterior"));
    EXPECT_EQ(LayoutCheck::faults(open), QStringList());

    const auto exportNow = [&] {
        view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-export"))->click();
        return QTest::qWaitFor([&] { return !view->state().exporting; }, 20000);
    };
    ASSERT_TRUE(exportNow());
    EXPECT_EQ(view->state().exportMessage, QStringLiteral("Ventas exportadas: 150."));
    EXPECT_EQ(proposed, QStringList{"ventas-2026-03-14-2026-03-14.csv"});
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray pinned = written.readAll();
    written.close();
    EXPECT_EQ(pinned.count("\r\n"), 150);

    // An order made while the export runs is not part of it.
    sales.onReportPage = [&](int64_t page) {
        if (page == 2) {
            clock.advance(std::chrono::seconds(1));
            JsonValue late = parseJson(R"({"documentId":"late","orderNumber":"L-1","date":"2026-03-14T17:30:00Z",)"
                                       R"("status":"pending","customerName":"","paymentMethods":[],"imported":false})");
            sales.addReportRow(late);
        }
    };
    QFile::remove(path);
    ASSERT_TRUE(exportNow());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), pinned);
    written.close();

    // A service that ignores the pin changes the report underneath: no file.
    sales.ignoreAsOf = true;
    QFile::remove(path);
    ASSERT_TRUE(exportNow());
    EXPECT_EQ(view->state().exportMessage,
              QStringLiteral("Cambió la consulta durante la exportación. Actualiza y vuelve a consultar."));
    EXPECT_FALSE(QFile::exists(path));

    // A role without amounts sees the lock alone.
    sales.canViewSensitiveData = false;
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-reports-refresh"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().loading; }, 20000));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("zelto-connected-sales-reports-locked"))->isVisible());
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("zelto-connected-sales-export"))->isVisible());
}

}  // namespace

namespace {

class ServePanelTest : public RegisterDutiesTest {
protected:
    void SetUp() override
    {
        RegisterDutiesTest::SetUp();
        floor.open(QStringLiteral("acc-4"), QStringLiteral("Mesa 4"), {{4000, 1}, {3500, 2}, {2500, std::nullopt}});
        for (const JsonValue& product : floor.catalog())
            catalog.products.push_back(product);
        floor.attach(operations, &sales);
        sales.settleOrder = [this](const JsonValue& body, const QString& id, const QString& folio)
            -> std::optional<FakeService::Reply> {
            if (const auto refused = floor.settle(body, id, folio))
                return FakeService::Reply::json(refused->first, refused->second);
            return std::nullopt;
        };
        sales.taxOf = [](const JsonValue& body) {
            return FakeServiceTables::quote(body).find("taxTotal")->exactInteger().value_or(0);
        };
    }

    // The table screen on screen now, if any.
    static ZeltoConnectedServeView* serveView(ZeltoConnectedRegisterWorkspace& open)
    {
        for (auto* view : open.findChildren<ZeltoConnectedServeView*>(QStringLiteral("zelto-connected-serve")))
            if (view->isVisible())
                return view;
        return nullptr;
    }

    // One portion of `account` priced on the table screen, handed to the
    // sale and paid there in cash; the screen's pre-check in `charged`.
    void chargePortion(ZeltoConnectedRegisterWorkspace& open, const QString& account,
                       const ZeltoConnectedServeView::Options& options, ZeltoConnectedServePrepared& charged)
    {
        open.setCounterSheet(ZeltoConnectedCounterSheet::serveAccount(account));
        QPointer<ZeltoConnectedServeView> view = serveView(open);
        ASSERT_TRUE(view);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedAccount() && view->state().accounts; }, 20000));
        view->setOptions(options);
        view->requestPreview();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().preview || view->state().previewError; }, 20000));
        ASSERT_FALSE(view->state().previewError) << view->state().previewError->toStdString();
        charged = *view->state().preview;
        QApplication::processEvents();
        auto* checkout = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-checkout"));
        ASSERT_TRUE(checkout);
        checkout->click();
        ASSERT_EQ(open.sale().serveAccountID(), account);
        ConnectedTest::await(open.sale().quote());
        ASSERT_TRUE(open.sale().review());
        const int64_t total = open.sale().review()->quote.totalCents;
        EXPECT_EQ(total, charged.precheck.totalCents);
        ConnectedTest::await(open.sale().charge(open.sale().review()->id, total));
        ASSERT_EQ(open.sale().state().kind(), ZeltoConnectedSaleState::Case::receipt);
        open.finishSale();
        ASSERT_TRUE(QTest::qWaitFor([&] { return open.sale().canChooseCounterOrder(); }, 20000));
    }

    FakeServiceOperations operations{service, fake};
    FakeServiceSales sales{operations};
    FakeServiceTables floor;
};

// From the register's "Mesas de Vivid" to a table's whole pre-check, handed
// to the sale with "Cobrar en Zelto"; nothing on the sheet is cut.
TEST_F(ServePanelTest, ATableIsChargedFromTheRegister)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-open"))->click();
    QPointer<ZeltoConnectedServeView> view = open.findChild<ZeltoConnectedServeView*>(QStringLiteral("zelto-connected-serve"));
    ASSERT_TRUE(view && view->isVisible());
    view->resize(1024, 700);
    view->move(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().accounts.has_value(); }, 20000));
    auto* list = view->findChild<QListWidget*>(QStringLiteral("zelto-connected-serve-list"));
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedAccount().has_value(); }, 20000));
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-precheck"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().preview || view->state().previewError; }, 20000));
    ASSERT_FALSE(view->state().previewError) << view->state().previewError->toStdString();
    EXPECT_EQ(view->state().preview->precheck.totalCents, 10000);
    QApplication::processEvents();
    EXPECT_EQ(LayoutCheck::faults(*view), QStringList());
    auto* checkout = view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-checkout"));
    ASSERT_TRUE(checkout);
    checkout->click();
    EXPECT_EQ(open.sale().serveAccountID(), QStringLiteral("acc-4"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view || !view->isVisible(); }));
    EXPECT_EQ(operations.refusals, QStringList());
}

}  // namespace

namespace {

// Every centavo: each row charges a table portion by portion from the
// screen through the sale until nothing is owed; the service then holds
// receipts that add up to the table's prices, the tips beside them, and
// every unit paid exactly once.
TEST_F(ServePanelTest, EveryCentavoOfATableIsPaidOnce)
{
    using Mode = ZeltoConnectedServeView::Mode;
    using Options = ZeltoConnectedServeView::Options;
    const auto mode = [](Mode m, QString parts = QStringLiteral("2"), QString amount = {}, QString tip = {}) {
        Options options;
        options.mode = m;
        options.parts = std::move(parts);
        options.amount = std::move(amount);
        options.tip = std::move(tip);
        return options;
    };
    const auto guest = [](int64_t seat) {
        Options options;
        options.mode = Mode::guest;
        options.selectedGuest = seat;
        return options;
    };
    const auto shares = [](const QString& unit, int64_t parts) {
        Options options;
        options.mode = Mode::items;
        options.unitParts = {{unit, parts}};
        return options;
    };
    const auto forAna = [](Options options) {
        options.customer = ZeltoConnectedCheckoutCustomer{"cus-1", "Ana", false, 0, 0};
        return options;
    };
    struct Row {
        const char* name;
        QString account;
        std::vector<std::pair<int64_t, std::optional<int64_t>>> units;
        std::vector<Options> portions;
        // What each portion's pre-check charges before any tip.
        std::vector<int64_t> shares;
        int64_t tips;
    };
    const Row rows[] = {
        {"40 + 35 + 25 in 3 equal parts, then 2, then the whole", "t-1", {{4000, 1}, {3500, 2}, {2500, std::nullopt}},
         {mode(Mode::equalShares, "3", {}, "5.00"), mode(Mode::equalShares, "2"), mode(Mode::full)},
         {3334, 3333, 3333}, 500},
        {"one 100.00 unit in shares of 3, then 2, then whole", "t-2", {{10000, std::nullopt}},
         {shares("t-2-u1", 3), shares("t-2-u1", 2), mode(Mode::full)}, {3334, 3333, 3333}, 0},
        {"by guest, the shared unit last", "t-3", {{4000, 1}, {3500, 2}, {2500, std::nullopt}},
         {guest(1), guest(2), guest(0)}, {4000, 3500, 2500}, 0},
        {"45.55 typed, with and without a customer", "t-4", {{4000, 1}, {3500, 2}, {2500, std::nullopt}},
         {mode(Mode::amount, "2", "45.55"), forAna(mode(Mode::amount, "2", "45.55")), mode(Mode::full)},
         {4555, 4555, 890}, 0},
        {"u1 334, u2 333, u3 167", "t-5", {{1000, std::nullopt}, {1000, std::nullopt}, {500, std::nullopt}},
         {mode(Mode::equalShares, "3"), forAna(mode(Mode::equalShares, "2")), mode(Mode::full)}, {834, 833, 833}, 0},
        {"1 cent in 12 shares", "t-6", {{1, std::nullopt}}, {shares("t-6-u1", 12)}, {1}, 0},
    };
    ZeltoConnectedRegisterWorkspace& open = this->open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        floor.open(row.account, QStringLiteral("Mesa ") + row.account, row.units);
        catalog.products.clear();
        for (const JsonValue& product : floor.catalog())
            catalog.products.push_back(product);
        int64_t originals = 0;
        for (const auto& unit : row.units)
            originals += unit.first;
        for (size_t i = 0; i < row.portions.size(); ++i) {
            SCOPED_TRACE(i);
            ZeltoConnectedServePrepared charged;
            ASSERT_NO_FATAL_FAILURE(chargePortion(open, row.account, row.portions[i], charged));
            EXPECT_EQ(charged.precheck.totalCents - charged.precheck.tipCents, row.shares[i]);
            if (charged.handoff.portion && !charged.handoff.fixedAmountCents) {
                int64_t allocated = 0;
                for (const auto& allocation : charged.handoff.portion->allocations)
                    allocated += allocation.amountCents;
                EXPECT_EQ(allocated, row.shares[i]) << "the allocations add up to the share";
            }
        }
        const FakeServiceTables::Account& settled = *floor.account(row.account);
        int64_t paid = 0, tips = 0;
        for (const auto& receipt : settled.receipts) {
            paid += receipt.paidCents;
            tips += receipt.tipCents;
        }
        EXPECT_EQ(settled.receipts.size(), row.portions.size());
        EXPECT_EQ(paid, originals);
        EXPECT_EQ(tips, row.tips);
        for (const auto& round : settled.rounds)
            for (const auto& line : round.lines)
                for (const auto& unit : line.units) {
                    EXPECT_TRUE(unit.settled) << unit.id.toStdString();
                    EXPECT_EQ(floor.paidByUnit[unit.id], unit.originalCents) << unit.id.toStdString();
                }
    }
    EXPECT_EQ(operations.refusals, QStringList());
    EXPECT_EQ(sales.refusals, QStringList());
}

}  // namespace

namespace {

// Another register charges u1 and u2 of the table while this one holds a
// pre-check of the whole table made before: its order is refused with
// nothing made; read again, the table owes only u3, which this register
// then charges. Nothing is paid twice or lost.
TEST_F(ServePanelTest, TwoRegistersOneTable)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.setCounterSheet(ZeltoConnectedCounterSheet::serveAccount(QStringLiteral("acc-4")));
    QPointer<ZeltoConnectedServeView> view = serveView(open);
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedAccount() && view->state().accounts; }, 20000));
    view->requestPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().preview || view->state().previewError; }, 20000));
    ASSERT_TRUE(view->state().preview);
    const QString oldRevision = view->state().preview->handoff.revision;

    // Register A, elsewhere: u1 and u2 at the revision of now.
    JsonValue elsewhere(JsonValue::Object{
        {"expectedTotalCents", JsonValue(7500)},
        {"serveHandoff",
         JsonValue(JsonValue::Object{
             {"accountId", "acc-4"},
             {"revision", floor.account("acc-4")->revision()},
             {"portion", JsonValue(JsonValue::Object{{"allocations", JsonValue(JsonValue::Array{
                                                          JsonValue(JsonValue::Object{{"unitId", "acc-4-u1"}, {"amountCents", JsonValue(4000)}}),
                                                          JsonValue(JsonValue::Object{{"unitId", "acc-4-u2"}, {"amountCents", JsonValue(3500)}})})}})}})}});
    ASSERT_FALSE(floor.settle(elsewhere, QStringLiteral("ord-a"), QStringLiteral("A-1")));
    ASSERT_NE(floor.account("acc-4")->revision(), oldRevision);

    QApplication::processEvents();
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-checkout"))->click();
    ASSERT_EQ(open.sale().serveAccountID(), QStringLiteral("acc-4"));
    ConnectedTest::await(open.sale().quote());
    const size_t before = sales.applied().size();
    std::optional<QString> refusal;
    try {
        ConnectedTest::await(open.sale().charge(open.sale().review()->id, open.sale().review()->quote.totalCents));
    } catch (const ZeltoDescribedError& error) {
        refusal = error.description();
    }
    EXPECT_TRUE(refusal) << "the sale shows the service's refusal";
    EXPECT_EQ(sales.applied().size(), before) << "no order was made";
    EXPECT_NE(open.sale().state().kind(), ZeltoConnectedSaleState::Case::receipt);
    EXPECT_EQ(floor.account("acc-4")->receipts.size(), 1u);

    // Read again, the table owes u3 alone, which this register charges.
    if (open.sale().canLeaveCounter())
        open.sale().leaveCounter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.sale().canChooseCounterOrder(); }, 20000));
    ZeltoConnectedServePrepared charged;
    ASSERT_NO_FATAL_FAILURE(chargePortion(open, QStringLiteral("acc-4"), ZeltoConnectedServeView::Options{}, charged));
    EXPECT_EQ(charged.precheck.totalCents, 2500);
    ASSERT_EQ(floor.account("acc-4")->receipts.size(), 2u);
    EXPECT_EQ(floor.paidByUnit, (std::map<QString, int64_t>{{"acc-4-u1", 4000}, {"acc-4-u2", 3500}, {"acc-4-u3", 2500}}));
}

// A table portion put on hold reopens its table from the order panel.
TEST_F(ServePanelTest, AHeldTableOrderReopensItsTable)
{
    ZeltoConnectedRegisterWorkspace& open = this->open();
    open.findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-open"))->click();
    QPointer<ZeltoConnectedServeView> view = serveView(open);
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().accounts.has_value(); }, 20000));
    view->select(QStringLiteral("acc-4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectedAccount().has_value(); }, 20000));
    view->requestPreview();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().preview.has_value(); }, 20000));
    QApplication::processEvents();
    view->findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-checkout"))->click();
    open.sale().pauseCounter();
    ASSERT_EQ(open.sale().heldCounters().size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !open.state().counterSheet; }));

    open.findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-held"))->click();
    QPushButton* consult = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = window->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-consult-serve:acc-4")))
                if (found->isVisible())
                    consult = found;
        return consult != nullptr;
    }));
    consult->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return serveView(open) != nullptr; }));
    view = serveView(open);
    EXPECT_EQ(view->state().selectedID, QStringLiteral("acc-4"));
}

}  // namespace

namespace {

class ServePrintTest : public ServePanelTest {
protected:
    void SetUp() override
    {
        ServePanelTest::SetUp();
        thermal.setConfiguration(network.route());
    }

    // The table's whole pre-check on screen, ready to print.
    QPointer<ZeltoConnectedServeView> prepared(ZeltoConnectedRegisterWorkspace& open)
    {
        open.setCounterSheet(ZeltoConnectedCounterSheet::serveAccount(QStringLiteral("acc-4")));
        QPointer<ZeltoConnectedServeView> view = serveView(open);
        EXPECT_TRUE(view && QTest::qWaitFor([&] { return view->selectedAccount() && view->state().accounts; }, 20000));
        view->requestPreview();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->state().preview.has_value(); }, 20000));
        QApplication::processEvents();
        return view;
    }
    QPushButton* ticket(ZeltoConnectedServeView& view) const
    {
        return view.findChild<QPushButton*>(QStringLiteral("zelto-connected-serve-precheck-thermal"));
    }

    ZeltoMemorySettingsStore printerSettings;
    ZeltoThermalPrinter thermal{printerSettings};
    LoopbackPrinter network;
};

// A ticket is sent once; the next press asks before a copy, and "Imprimir
// otra copia" sends it again.
TEST_F(ServePrintTest, AReprintIsConfirmedFirst)
{
    ZeltoConnectedRegisterWorkspace& open = this->open(&thermal);
    QPointer<ZeltoConnectedServeView> view = prepared(open);
    ASSERT_TRUE(view && ticket(*view));
    ticket(*view)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().ticketOutcome.has_value(); }, 20000));
    ASSERT_FALSE(view->state().previewError) << view->state().previewError->toStdString();
    EXPECT_TRUE(view->state().ticketOutcome->accepted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.received().contains("PRECUENTA"); }, 20000));
    const qsizetype once = network.received().size();

    // The confirmation: its own event loop, answered from a timer.
    QApplication::processEvents();
    bool asked = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                asked = box->text() == QStringLiteral("¿Imprimir otra precuenta?");
                for (QAbstractButton* pressed : box->buttons())
                    if (pressed->text() == QStringLiteral("Imprimir otra copia"))
                        pressed->click();
            }
    });
    ticket(*view)->click();
    EXPECT_TRUE(asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return network.received().size() >= 2 * once; }, 20000));
}

// The printer changes while the ticket is being made: nothing is sent.
TEST_F(ServePrintTest, APrinterChangedMidTicketSendsNothing)
{
    ZeltoConnectedRegisterWorkspace& open = this->open(&thermal);
    QPointer<ZeltoConnectedServeView> view = prepared(open);
    ASSERT_TRUE(view && ticket(*view));
    // The pre-check is read again before printing; the printer changes then.
    operations.answer("POST", QStringLiteral("/api/mobile/pos/serve/accounts"), [this](const FakeService::Request& request) {
        ZeltoPrinterConfiguration other = network.route();
        other.port = other.port + 1;
        thermal.setConfiguration(other);
        const auto [status, body] = floor.answer(QStringLiteral("/api/mobile/pos/serve/accounts"), request.json());
        return FakeService::Reply::json(status, body);
    });
    ticket(*view)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().preparingDocument; }, 20000));
    EXPECT_EQ(view->state().previewError,
              QStringLiteral("Cambió el destino de impresión o la precuenta. Verifica la mesa y la impresora."));
    EXPECT_FALSE(view->state().ticketOutcome);
    QTest::qWait(50);
    EXPECT_TRUE(network.received().isEmpty());
}

}  // namespace

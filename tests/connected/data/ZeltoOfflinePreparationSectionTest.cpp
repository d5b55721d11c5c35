/*
 * Exercises the offline preparations section inside the real data settings pane, from the download
 * of tax rules to estimating, saving, recovering and deleting an order copy. The pane talks to a
 * fake tax service over loopback and to stores in the test's own folder, while a fake clock
 * decides when rules expire. Tests normally call show() first, press controls by name and wait for
 * downloadingRules to fall, then compare the visible texts with what the stores hold. An order
 * meant for an estimate is saved with working() before the pane is shown.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "connected/data/ZeltoConnectedDataSettings.h"
#include "connected/gateway/GatewayTestFixture.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/offline/OfflineSamples.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/orders/screen/ZeltoOfflinePreparationSection.h"
#include "support/FakeClock.h"
#include "support/FakeServiceTaxConfiguration.h"
#include "support/LayoutCheck.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoSettingsNavigation.h"

// "Preparaciones sin conexión" in the connected data settings, with the
// account signed in on reg-1 against the loopback service, the working
// orders and preparations in the test's own data folder.

namespace {

using Section = ZeltoOfflinePreparationSection;
using Store = ZeltoOfflinePreparationStore;
using ScreenTest::named;
using namespace std::chrono_literals;

// kInvalid answers a malformed reply, kZone settings without a usable zone, and kScope an action
// or download overtaken by a change of register.
const QString kInvalid = QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar.");
const QString kZone = QStringLiteral("Quembino debe tener una zona fiscal explícita para descargar las reglas.");
const QString kScope = QStringLiteral("Cambió el espacio de trabajo. Actualiza la consulta.");

// Each test gets a signed-in account, a tax service at sixteen percent and a pane that show()
// creates on demand.
class OfflinePreparationSectionTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        useOwnDataFolder();
        open();
        // Sixteen percent is what the estimate test counts on: 10,000 cents net and 1,600 of tax
        // make the order's 11,600.
        taxes.useSixteenPercent();
        taxes.install();
    }
    void TearDown() override
    {
        // Destroys the pane before the base class tears down, because the pane was handed a raw
        // pointer to the account.
        window.reset();
        GatewayTest::TearDown();
    }
    // The data pane in a window of 1,024 × 700, as Ajustes shows it.
    Section& show()
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        ZeltoConnectedDataSettings::Inputs in;
        in.scope = scope();
        in.owner = owner();
        in.account = account.get();
        in.onNavigate = [this](ZeltoSection section) { navigated.push_back(section); };
        in.navigation = &navigation;
        in.clock = &clock;
        // Adding it to the layout makes the window its owner, so `pane` must not be used after
        // window.reset().
        pane = new ZeltoConnectedDataSettings(std::move(in));
        column->addWidget(pane);
        window->resize(1024, 700);
        window->show();
        // The pane refreshes by itself when shown; pressing controls earlier would race with that
        // load.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->state().refreshing; }, 20000));
        ScreenTest::drain();
        return *pane->offlinePreparations();
    }
    Section& section() const { return *pane->offlinePreparations(); }
    QAbstractButton* control(const char* name) const { return named<QAbstractButton>(*window, name); }
    // The label's text, or an empty string when it is missing or hidden. Comparing with ""
    // therefore asks that nothing be shown, whatever text a hidden label still holds.
    QString text(const char* name) const
    {
        auto* label = named<QLabel>(*window, name);
        return label && label->isVisible() ? label->text() : QString();
    }
    // Presses "Descargar reglas fiscales" and waits for the download's end.
    void download()
    {
        control("zelto-offline-download-fiscal")->click();
        // A timeout leaves only this helper, not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !section().state().downloadingRules; }, 30000));
        ScreenTest::drain();
    }
    // Built anew on each call from the account's owner, apart from the store the section itself
    // uses.
    Store store() const { return Store::inApplicationSupport(owner()); }
    ZeltoConnectedOrderDraftStore orders() const { return ZeltoConnectedOrderDraftStore::inApplicationSupport(owner(), clock); }
    // The register's active order: one 11,600-cent article.
    ZeltoConnectedOrderDraft working()
    {
        // Loads first and replaces only the active order, so other drafts in the store stay. The
        // returned order is the one the store gave back from the save, not the one passed in.
        ZeltoConnectedOrderDrafts drafts = orders().load();
        drafts.active = OfflineSamples::order(clock, {OfflineSamples::line({1, 11'600})});
        return orders().save(drafts).active;
    }
    // Moves the clock on in the section's own 30-second steps.
    void wait(std::chrono::seconds span)
    {
        // Wait(900s) makes 30 steps, each with a drain so that work due at that moment runs before
        // the clock moves again. A span that is no multiple of 30 s is rounded up: 45 s moves the
        // clock by 60.
        for (auto passed = 0s; passed < span; passed += 30s) {
            clock.advance(30s);
            ScreenTest::drain();
        }
    }

    FakeServiceTaxConfiguration taxes{operations};
    // The clock and the navigation are declared before the window, hence destroyed after it, as
    // the pane holds pointers to both.
    FakeClock clock;
    ZeltoSettingsNavigation navigation;
    std::unique_ptr<QWidget> window;
    ZeltoConnectedDataSettings* pane = nullptr;
    std::vector<ZeltoSection> navigated;
};

// One good download is stored first; each faulty one after it must show its error and leave those
// rules exactly as they were.
TEST_F(OfflinePreparationSectionTest, ADownloadTheRulesRefuseStoresNothing)
{
    show();
    download();
    ASSERT_EQ(text("zelto-offline-notice"), "Reglas fiscales descargadas.");
    const auto kept = store().savedRules();
    ASSERT_TRUE(kept);

    // A page of exactly `size` bytes, its padding in a key no reader takes.
    const auto sized = [](const JsonValue::Array& entries, int count, qsizetype size) {
        // Measures the page with an empty padding and fills the difference. An x takes one byte
        // and needs no escaping, so the result has exactly `size` bytes, provided `size` is not
        // below the bare page.
        JsonValue json = FakeServiceTaxConfiguration::page(entries, 1, count);
        json.append("padding", "");
        const QByteArray bare = writeJsonBytes(json);
        json.set("padding", std::string(size_t(size - bare.size()), 'x'));
        return FakeService::Reply::text(200, writeJsonBytes(json));
    };
    const JsonValue rate = taxes.rates[0];
    struct Case {
        const char* name;
        std::function<void(FakeServiceTaxConfiguration&)> change;
        QString expected;
    };
    // The percentage is passed as text and becomes a JSON number digit for digit; going through a
    // double could alter the ninth decimal that one case depends on.
    const auto ratePercentage = [rate](const char* percentage) {
        return [rate, percentage](FakeServiceTaxConfiguration& t) {
            JsonValue changed = rate;
            changed.set("percentage", JsonValue::number(percentage));
            t.rates = {changed};
        };
    };
    // Each entry spoils one thing in the service and names the error expected. The pair "iva16"
    // and " IVA16" differs only by a space and by case, so both become one category once
    // canonical. The rates try both ends of the range and the precision: just above 1, just below
    // 0, and nine decimals within it.
    const Case cases[] = {
        {"a page count of 101",
         [](auto& t) {
             t.pageFault = [](const QString& list, int) -> std::optional<FakeService::Reply> {
                 if (list != "rules")
                     return std::nullopt;
                 return FakeService::Reply::json(200, FakeServiceTaxConfiguration::page({}, 1, 101));
             };
         },
         kInvalid},
        {"a page that names another page",
         [](auto& t) {
             // One rule per page and two rules make the fake announce two pages, so a second
             // request follows for the fault to answer. That reply calls itself page 1 although
             // page 2 was asked.
             t.pageSize = 1;
             t.rules.push_back(t.rules[0]);
             t.rules[1].set("documentId", "rule-2");
             t.pageFault = [](const QString& list, int page) -> std::optional<FakeService::Reply> {
                 if (list != "rules" || page != 2)
                     return std::nullopt;
                 return FakeService::Reply::json(200, FakeServiceTaxConfiguration::page({}, 1, 2));
             };
         },
         kInvalid},
        {"a page count that changed",
         [](auto& t) {
             // Page 1 announced two pages and page 2 now claims three, so the list changed while
             // being read and cannot be trusted to be whole.
             t.pageSize = 1;
             t.rules.push_back(t.rules[0]);
             t.rules[1].set("documentId", "rule-2");
             t.pageFault = [](const QString& list, int page) -> std::optional<FakeService::Reply> {
                 if (list != "rules" || page != 2)
                     return std::nullopt;
                 return FakeService::Reply::json(200, FakeServiceTaxConfiguration::page({}, 2, 3));
             };
         },
         kInvalid},
        {"201 entries on a page",
         [](auto& t) {
             // Raises the fake's own page size so that the sample rule and 200 more come in a
             // single reply, one above the 200 the section asks for.
             t.pageSize = 201;
             for (int i = 0; i < 200; ++i) {
                 JsonValue more = t.rules[0];
                 more.set("documentId", QStringLiteral("rule-x%1").arg(i));
                 t.rules.push_back(more);
             }
         },
         kInvalid},
        {"a page of 2,000,001 bytes",
         [sized, rate](auto& t) {
             t.pageFault = [sized, rate](const QString& list, int) -> std::optional<FakeService::Reply> {
                 if (list != "rates")
                     return std::nullopt;
                 // One byte over the limit; the next test shows that 2,000,000 bytes pass.
                 return sized({rate}, 1, 2'000'001);
             };
         },
         kInvalid},
        {"no data", [](auto& t) { t.settings = JsonValue(); }, kZone},
        {"no zone", [](auto& t) { t.settings = parseJson(R"({"pricingMode":"taxInclusive","roundingMode":"perLine"})"); }, kZone},
        {"a blank zone",
         [](auto& t) {
             // The code is MX with a leading space. It is not trimmed into a valid zone, and it is
             // told as a missing zone and not as an unverifiable reply.
             t.settings = parseJson(R"({"pricingMode":"taxInclusive","roundingMode":"perLine","defaultZone":{"code":" MX"}})");
         },
         kZone},
        {"a mode in other letters",
         [](auto& t) {
             // Mode names are matched with their case, so TaxInclusive is no known mode.
             t.settings = parseJson(R"({"pricingMode":"TaxInclusive","roundingMode":"perLine","defaultZone":{"code":"MX"}})");
         },
         kInvalid},
        {"two categories equal once canonical", [](auto& t) { t.categories = {"iva16", " IVA16"}; }, kInvalid},
        {"a rule of the zone in other letters", [](auto& t) { t.rules[0].set("zone", "mx"); }, kInvalid},
        {"a rate above one", ratePercentage("1.00000001"), kInvalid},
        {"a negative rate", ratePercentage("-0.01"), kInvalid},
        {"a rate of nine decimals", ratePercentage("0.123456785"), kInvalid},
    };
    const FakeServiceTaxConfiguration sample = taxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case before applying the next one, so that faults do not pile up.
        // The page fault is cleared because the good sample has none.
        taxes.settings = sample.settings;
        taxes.categories = sample.categories;
        taxes.rules = sample.rules;
        taxes.rates = sample.rates;
        taxes.pageSize = sample.pageSize;
        taxes.pageFault = nullptr;
        c.change(taxes);
        download();
        EXPECT_EQ(text("zelto-offline-error"), c.expected);
        // The success notice of the first download has to go as well, not stand beside the error.
        EXPECT_EQ(text("zelto-offline-notice"), "");
        EXPECT_EQ(store().savedRules(), kept);
        EXPECT_TRUE(control("zelto-offline-download-fiscal")->isEnabled());
    }
    EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");
}

// The settings come first because the zone they name goes into the query of each rules page.
TEST_F(OfflinePreparationSectionTest, PagesAreAskedForInOrderWithTheZoneFirst)
{
    // The fake now serves one rule per page whatever size is asked, so three rules take three
    // requests, each still asking for 200.
    taxes.pageSize = 1;
    for (int i = 2; i <= 3; ++i) {
        JsonValue more = taxes.rules[0];
        more.set("documentId", QStringLiteral("rule-%1").arg(i));
        more.set("priority", i);
        taxes.rules.push_back(more);
    }
    // 2,000,000 bytes is still a page.
    const JsonValue rate = taxes.rates[0];
    taxes.pageFault = [rate](const QString& list, int) -> std::optional<FakeService::Reply> {
        if (list != "rates")
            return std::nullopt;
        JsonValue json = FakeServiceTaxConfiguration::page({rate}, 1, 1);
        json.append("padding", "");
        const qsizetype bare = writeJsonBytes(json).size();
        json.set("padding", std::string(size_t(2'000'000 - bare), 'x'));
        return FakeService::Reply::text(200, writeJsonBytes(json));
    };
    show();
    download();
    EXPECT_EQ(text("zelto-offline-error"), "");
    QStringList asked;
    // The log runs from before show(), so the exact list also proves that showing the pane
    // downloads no tax data on its own.
    for (const FakeService::Request& request : service.requests())
        if (request.path.startsWith("/api/mobile/tax/"))
            asked << QString::fromUtf8(request.target);
    EXPECT_EQ(asked, (QStringList{"/api/mobile/tax/tenant-tax-settings/current",
                                  "/api/mobile/tax/rules?zone=MX&page=1&pageSize=200",
                                  "/api/mobile/tax/rules?zone=MX&page=2&pageSize=200",
                                  "/api/mobile/tax/rules?zone=MX&page=3&pageSize=200",
                                  "/api/mobile/tax/rates?page=1&pageSize=200", "/api/mobile/tax/categories"}));
    ASSERT_TRUE(store().savedRules());
    EXPECT_EQ(store().savedRules()->rules.size(), 3u);

    // An empty list is one request of one empty page.
    taxes.rules.clear();
    taxes.pageFault = nullptr;
    service.clearLog();
    download();
    EXPECT_EQ(service.count("/api/mobile/tax/rules"), 1);
    EXPECT_TRUE(store().savedRules()->rules.empty());
}

TEST_F(OfflinePreparationSectionTest, AnOperatorChangeDuringTheDownloadStopsItAndACancelSaysNothing)
{
    show();
    // Holding the rules reply stops the download halfway, after the settings and before the rates.
    taxes.pageFault = [](const QString& list, int) -> std::optional<FakeService::Reply> {
        if (list != "rules")
            return std::nullopt;
        return FakeService::Reply::hold();
    };
    control("zelto-offline-download-fiscal")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 20000));
    EXPECT_FALSE(control("zelto-offline-download-fiscal")->isEnabled());
    // The register changes while the reply is pending. The reply then sent is a valid one, so the
    // refusal can come only from the changed scope.
    ConnectedTest::await(account->selectRegister("reg-2"));
    service.answerHeld(0, FakeService::Reply::json(200, FakeServiceTaxConfiguration::page(taxes.rules, 1, 1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section().state().downloadingRules; }, 30000));
    EXPECT_EQ(text("zelto-offline-error"), kScope);
    EXPECT_FALSE(store().savedRules());
    // The section stopped right after the rules page and never went on to the rates.
    EXPECT_EQ(service.count("/api/mobile/tax/rates"), 0);

    // Back on reg-1, a download given up with the section ends silently.
    ConnectedTest::await(account->selectRegister("reg-1"));
    control("zelto-offline-refresh")->click();
    control("zelto-offline-download-fiscal")->click();
    // The fault still holds rules replies, so this download stalls too. The first held request has
    // been answered and no longer counts as waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldWaiting() == 1; }, 20000));
    // Hiding the section cancels the download. The window is shown again before the error is read,
    // since text() gives an empty string for a hidden label and would prove nothing.
    window->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section().state().downloadingRules; }, 30000));
    window->show();
    ScreenTest::drain();
    EXPECT_EQ(text("zelto-offline-error"), "");
    EXPECT_TRUE(control("zelto-offline-download-fiscal")->isEnabled());
    EXPECT_FALSE(store().savedRules());
}

// Follows one order through its whole life: estimate, saved preparation, expiry, recovery, a
// locked register and deletion.
TEST_F(OfflinePreparationSectionTest, AnEstimateIsSavedRecoveredAndExpiresOnTheClock)
{
    // Kept to compare ids later: recovering must give back this same order and not a copy under a
    // new id.
    const ZeltoConnectedOrderDraft active = working();
    show();
    EXPECT_EQ(text("zelto-offline-list-hint"), "Sin preparaciones guardadas en esta caja.");
    EXPECT_EQ(text("zelto-offline-estimate-hint"), "Consulta el importe de la orden actual en Vender para preparar una copia.");
    EXPECT_FALSE(control("zelto-offline-stage")->isEnabled());

    download();
    EXPECT_TRUE(text("zelto-offline-rules").startsWith("Reglas de MX vigentes hasta "));
    EXPECT_TRUE(text("zelto-offline-estimate-note").startsWith("Estimación con reglas descargadas. Vigente hasta "));
    ASSERT_TRUE(section().state().estimate);
    // The total includes the tax: 11,600 at sixteen percent splits into 10,000 and 1,600.
    EXPECT_EQ(section().state().estimate->totalCents, 11'600);
    EXPECT_EQ(section().state().estimate->taxCents, 1'600);
    EXPECT_TRUE(control("zelto-offline-stage")->isEnabled());
    EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");

    // Two saves of the unchanged order leave one preparation.
    control("zelto-offline-stage")->click();
    // The second press finds the same unchanged order and must not add a second entry to the store
    // or a second row.
    control("zelto-offline-stage")->click();
    EXPECT_EQ(text("zelto-offline-notice"),
              "Preparación guardada junto con su estimación. Puedes seguir trabajando en la orden.");
    ASSERT_EQ(store().all().size(), 1u);
    EXPECT_EQ(window->findChildren<QWidget*>("zelto-offline-row").size(), 1);
    // One unit reads as one; the deletion beside the recovery says what it does.
    ASSERT_EQ(active.units(), 1);
    auto* units = named<QLabel>(*window, "zelto-offline-units");
    ASSERT_TRUE(units);
    EXPECT_TRUE(units->text().startsWith("1 unidad · ")) << units->text().toStdString();
    EXPECT_EQ(control("zelto-offline-delete")->text(), "Eliminar");
    EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");

    // At 900 s the estimate gives way and the save turns off.
    wait(900s);
    EXPECT_EQ(text("zelto-offline-rules"), "Las reglas descargadas caducaron.");
    EXPECT_EQ(text("zelto-offline-estimate-hint"), "Consulta el importe de la orden actual en Vender para preparar una copia.");
    EXPECT_FALSE(control("zelto-offline-stage")->isEnabled());

    // Taken back: the register hears of it and is brought to the front.
    auto* take = control("zelto-offline-recover");
    ASSERT_TRUE(take);
    EXPECT_EQ(take->text(), "Retomar y recotizar");
    take->click();
    EXPECT_EQ(text("zelto-offline-error"), "");
    // The scope travels with the change, so that the receiver can tell which register it belongs
    // to.
    ASSERT_TRUE(navigation.importedDraftChange());
    EXPECT_EQ(navigation.importedDraftChange()->scope, scope());
    EXPECT_EQ(navigated, std::vector<ZeltoSection>{ZeltoSection::register_});
    EXPECT_EQ(orders().load().active.id, active.id);
    // After the refresh the preparation's order is already the active one, so the button offers to
    // open it instead of taking it back.
    control("zelto-offline-refresh")->click();
    EXPECT_EQ(control("zelto-offline-recover")->text(), "Abrir orden");

    // While the register cannot change its order, nothing comes back.
    navigation.setScopeLocked(true, scope());
    control("zelto-offline-refresh")->click();
    EXPECT_EQ(text("zelto-offline-list-hint"), "Pausa o termina la orden actual antes de retomar una preparación.");
    EXPECT_FALSE(control("zelto-offline-recover")->isEnabled());
    EXPECT_TRUE(control("zelto-offline-delete")->isEnabled());

    // Deleting asks first and leaves the working order alone.
    control("zelto-offline-delete")->click();
    // The question does not block: click() has returned and the box is found as a child of the
    // window, so nothing is deleted until its button is pressed.
    auto* question = window->findChild<QMessageBox*>("zelto-offline-delete-confirm");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text(), "¿Eliminar la preparación?");
    ScreenTest::button(*question, "Eliminar preparación")->click();
    ScreenTest::drain();
    EXPECT_TRUE(store().all().empty());
    EXPECT_EQ(text("zelto-offline-list-hint"), "Sin preparaciones guardadas en esta caja.");
    EXPECT_EQ(orders().load().active.id, active.id);
}

// After a change of register, the pane still open for reg-1 must refuse to refresh, save or
// download.
TEST_F(OfflinePreparationSectionTest, AnotherOperatorIsRefusedBeforeAnythingIsWritten)
{
    working();
    show();
    download();
    ConnectedTest::await(account->selectRegister("reg-2"));
    // The rules from the valid download, read after the change of register; they must neither be
    // replaced nor removed by the refused actions.
    const auto before = store().savedRules();
    for (const char* action : {"zelto-offline-refresh", "zelto-offline-stage", "zelto-offline-download-fiscal"}) {
        SCOPED_TRACE(action);
        control(action)->click();
        // Only the download could raise this flag; for the other two actions the wait ends at
        // once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !section().state().downloadingRules; }, 30000));
        EXPECT_EQ(text("zelto-offline-error"), kScope);
    }
    EXPECT_TRUE(store().all().empty());
    EXPECT_EQ(store().savedRules(), before);
}

}  // namespace

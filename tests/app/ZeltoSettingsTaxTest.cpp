#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/tax/ZeltoTaxAdminJournal.h"
#include "admin/tax/screen/ZeltoTaxAdminSettings.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "connected/session/AccountTestFixture.h"
#include "domain/ZeltoMoney.h"
#include "support/FakeServiceTax.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using Fault = FakeServiceTax::Fault;
using Model = ZeltoTaxAdminSettingsModel;
using Resource = ZeltoTaxAdminResource;
using namespace std::chrono_literals;

const QString kUncertain = QString::fromUtf8(Model::kUncertain);

// "Catálogo e impuestos" of the settings window over a connected session,
// its tax tab served by the loopback service over TLS through the account.
class SettingsTaxTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    FakeServiceTax tax{service};
    FakeClock clock;
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    void TearDown() override
    {
        window.reset();
        AccountTest::TearDown();
    }
    void open(const char* role = " Propietario ")
    {
        JsonValue user = *fake.context.find("user");
        user.set("role", role);
        fake.context.set("user", user);
        ready();
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.clock = &clock;
        window = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
        window->resize(1024, 700);
        window->show();
        find<QAbstractButton>("zelto-settings-section-catalog")->click();
        QCoreApplication::processEvents();
    }
    // Opens the "Impuestos" tab, which loads the configuration.
    void openTaxes()
    {
        auto* tabs = find<QTabWidget>("zelto-settings-catalog-tabs");
        ASSERT_TRUE(tabs);
        ASSERT_EQ(tabs->tabText(1), "Impuestos");
        tabs->setCurrentIndex(1);
        ASSERT_TRUE(pane());
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().state().snapshot.has_value() || model().state().error; }, 30000));
    }
    ZeltoTaxAdminSettings* pane() const { return find<ZeltoTaxAdminSettings>("zelto-settings-tax"); }
    Model& model() const { return pane()->model(); }
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    ZeltoTaxAdminJournal journal() const
    {
        const auto session = window->connected();
        return ZeltoTaxAdminJournal(session->scope, session->context.user.id);
    }
    bool journalHolds(const char* section) const
    {
        return QFile::exists(journal().directory() + QLatin1Char('/') + QLatin1String(section) + QStringLiteral(".json"));
    }
    // What the operation ended with ("" on success); a held write meets the
    // transport's time-out on the test's clock.
    QString attempt(const std::function<QCoro::Task<>()>& start)
    {
        const int writes = tax.writes();
        const int held = service.heldCount();
        bool done = false;
        QString message;
        const auto run = [&]() -> QCoro::Task<> {
            try {
                auto running = start();
                co_await running;
            } catch (const std::exception& error) {
                message = ZeltoDescribedError::shown(error);
            }
            done = true;
        };
        auto task = run();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done || service.heldCount() > held; }, 30000));
        if (!done && service.heldCount() > held) {
            EXPECT_EQ(tax.writes(), writes + 1);
            while (!done && transportClock.nextDeadline()) {
                transportClock.advance(*transportClock.nextDeadline() + 1ms);
                QCoreApplication::processEvents();
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        return message;
    }
    QCoro::Task<> newTreatment(const char* code)
    {
        ZeltoTaxAdminTreatmentDraft draft;
        draft.code = QString::fromLatin1(code);
        draft.name = QStringLiteral("Tasa ") + QString::fromLatin1(code);
        draft.percentage = QStringLiteral("16");
        return model().createTreatment(draft);
    }
    QCoro::Task<> newCategory(const char* code)
    {
        ZeltoTaxAdminDraft draft(std::nullopt, model().state().snapshot->settings);
        draft.code = QString::fromLatin1(code);
        draft.name = QStringLiteral("Tratamiento ") + QString::fromLatin1(code);
        return model().save(draft, Resource::categories, std::nullopt);
    }
    void expectLaidOut()
    {
        QCoreApplication::processEvents();
        const QStringList faults = LayoutCheck::faults(*window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
};

TEST_F(SettingsTaxTest, OtherRolesKeepTheCatalogPane)
{
    open("ventas");
    EXPECT_FALSE(find("zelto-settings-catalog-tabs"));
    EXPECT_FALSE(find("zelto-settings-tax"));
    EXPECT_TRUE(find("zelto-settings-open-inventory"));
}

TEST_F(SettingsTaxTest, OwnersSeeTheTaxTab)
{
    open();
    openTaxes();
    EXPECT_EQ(find<QTabWidget>("zelto-settings-catalog-tabs")->tabText(0), "Clasificaciones");
    EXPECT_EQ(find<QListWidget>("zelto-settings-tax-rows")->count(), 0) << "the preferences have no rows";
    EXPECT_EQ(find<QLabel>("zelto-settings-tax-examples")->text(),
              "General: precio 100.00, total " + ZeltoMoney::formatted(11600) + " (IVA 16% adicional)");
    EXPECT_FALSE(find("zelto-settings-tax-recovery")->isVisible());
    expectLaidOut();
}

// Every way a write can end, for a new change and for a resent treatment:
// released only when the outcome proves nothing applied, else kept pending
// and offered for verification; no change is ever applied twice.
TEST_F(SettingsTaxTest, EveryFailedWriteIsReleasedOnlyByProofOfNotApplying)
{
    struct Case {
        const char* name;
        std::function<void(FakeServiceTax&, FakeService&)> arrange;
        // New change: released, and the message; resent treatment: released.
        bool newReleased;
        const char* newMessage;
        bool resentReleased;
    };
    const auto fault = [](Fault f, int status = 422, const char* code = "") {
        return [=](FakeServiceTax& t, FakeService&) { t.failNextWrite(f, status, QString::fromLatin1(code)); };
    };
    const char* uncertain = Model::kUncertain;
    const Case cases[] = {
        {"refused connection",
         [](FakeServiceTax&, FakeService& s) { s.setConnectionFault(FakeService::ConnectionFault::refused); }, true,
         "Zelto no pudo enviar el cambio fiscal. Revisa tu conexión.", false},
        {"422 without code", fault(Fault::refusal, 422), true, "Rechazado", false},
        {"422 zone selection", fault(Fault::refusal, 422, "TAX_ZONE_SELECTION_REQUIRED"), true, "Rechazado", true},
        {"409 scope changed", fault(Fault::refusal, 409, "SCOPE_CHANGED"), false, uncertain, false},
        {"429", fault(Fault::refusal, 429), false, uncertain, false},
        {"5xx", fault(Fault::serverError), false, uncertain, false},
        {"ok false", fault(Fault::notConfirmed), false, uncertain, false},
        {"time-out", fault(Fault::hold), false, uncertain, false},
        {"drop before applying", fault(Fault::dropBefore), false, uncertain, false},
        {"drop after applying", fault(Fault::dropAfter), false, uncertain, false},
    };
    open();
    openTaxes();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray code = "c" + QByteArray::number(++row);
        // A new record.
        c.arrange(tax, service);
        EXPECT_EQ(attempt([&] { return newCategory(code.constData()); }), QString::fromUtf8(c.newMessage));
        service.setConnectionFault(FakeService::ConnectionFault::none);
        EXPECT_EQ(journalHolds("categories"), !c.newReleased);
        EXPECT_EQ(model().state().prepared.contains("categories"), !c.newReleased);
        EXPECT_FALSE(model().state().notice.has_value());
        if (!c.newReleased) {
            // Verifying never resends a record change: it reads back.
            const int writes = tax.writes();
            const ZeltoTaxAdminIntent pending = model().state().prepared.at("categories");
            const QString verified = attempt([&] { return model().execute(pending, false); });
            EXPECT_EQ(tax.writes(), writes);
            EXPECT_EQ(journalHolds("categories"), !verified.isEmpty());
            if (!verified.isEmpty())
                EXPECT_EQ(verified, "Quembino todavía no muestra el cambio exacto. Revisa la configuración antes de continuar.");
            else
                EXPECT_EQ(model().state().notice, "Configuración fiscal actualizada.");
            if (journalHolds("categories")) {
                // Left by a write that never applied: cleared here so the
                // next row starts free.
                QDir(journal().directory()).remove("categories.json");
                EXPECT_EQ(attempt([&] { return model().reload(); }), QString());
            }
        }
        // A treatment left pending by a lost answer, then resent.
        tax.failNextWrite(Fault::dropBefore);
        const QByteArray treatmentCode = QByteArray("t") + code;
        EXPECT_EQ(attempt([&] { return newTreatment(treatmentCode.constData()); }), kUncertain);
        ASSERT_TRUE(journalHolds("treatments"));
        const ZeltoTaxAdminIntent treatment = model().state().prepared.at("treatments");
        c.arrange(tax, service);
        const QString resent = attempt([&] { return model().execute(treatment, false); });
        service.setConnectionFault(FakeService::ConnectionFault::none);
        EXPECT_EQ(journalHolds("treatments"), !c.resentReleased);
        if (!c.resentReleased) {
            EXPECT_EQ(resent, kUncertain);
            // The identical request again: the service knows its id.
            EXPECT_EQ(attempt([&] { return model().execute(treatment, false); }), QString());
            EXPECT_FALSE(journalHolds("treatments"));
        }
    }
    for (const auto& [request, count] : tax.treatmentsByRequest())
        EXPECT_EQ(count, 1) << request.toStdString();
}

TEST_F(SettingsTaxTest, APendingChangeShowsTheRecoveryPanelAfterAReload)
{
    open();
    openTaxes();
    tax.failNextWrite(Fault::dropAfter);
    EXPECT_EQ(attempt([&] { return newCategory("nuevo"); }), kUncertain);
    window.reset();
    open();
    openTaxes();
    EXPECT_TRUE(model().state().prepared.contains("categories"));
    model().setResource(Resource::categories);
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("zelto-settings-tax-recovery")->isVisible());
    EXPECT_FALSE(find("zelto-settings-tax-rows")->isVisible());
    expectLaidOut();
    find<QPushButton>("zelto-settings-tax-verify")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().state().busy && !model().state().prepared.contains("categories"); }, 30000));
    EXPECT_EQ(model().state().notice, "Configuración fiscal actualizada.");
    EXPECT_FALSE(find("zelto-settings-tax-recovery")->isVisible());
    EXPECT_EQ(find<QListWidget>("zelto-settings-tax-rows")->count(), 2);
}

TEST_F(SettingsTaxTest, TwoFittingRowsAreReviewedAndOneAdopted)
{
    open();
    openTaxes();
    tax.failNextWrite(Fault::twoRows);
    EXPECT_EQ(attempt([&] { return newCategory("doble"); }),
              "Quembino todavía no muestra el cambio exacto. Revisa la configuración antes de continuar.");
    model().setResource(Resource::categories);
    find<QPushButton>("zelto-settings-tax-verify")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("zelto-settings-tax-review") != nullptr; }, 30000));
    EXPECT_EQ(find<QListWidget>("zelto-settings-tax-review-candidates")->count(), 2);
    find<QPushButton>("zelto-settings-tax-review-adopt")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().state().prepared.contains("categories"); }, 30000));
    EXPECT_EQ(model().state().notice, "Registro fiscal verificado.");
    EXPECT_FALSE(journalHolds("categories"));
}

}  // namespace

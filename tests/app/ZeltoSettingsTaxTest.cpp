/*
 * Drives the tax tab of the settings window through its own widgets and model against a fake
 * service, checking what the operator sees, what is written and what stays in the journal on disk.
 * The shared fixture opens the window for a role, loads the tab and runs model operations to their
 * end, time-outs included. Faults are armed on the fake before a write; a test then compares the
 * message, the model's prepared entry, the section's journal file and the count of writes. A
 * second fixture at the end reuses all this for long seeded sequences of changes and counts
 * records made twice. open() has to come before openTaxes(), and both before anything that reads
 * the model, which is looked up through the window.
 */
#include <cinttypes>
#include <cstdio>
#include <random>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/tax/ZeltoTaxAdminJournal.h"
#include "admin/tax/screen/ZeltoTaxAdminEditor.h"
#include "admin/tax/screen/ZeltoTaxAdminSettings.h"
#include "admin/tax/screen/ZeltoTaxAdminTreatmentEditor.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "connected/session/AccountTestFixture.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoFiles.h"
#include "support/FakeServiceTax.h"
#include "support/TestOption.h"
#include "support/LayoutCheck.h"
#include "ui/ZeltoRowActionList.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using TaxFault = FakeServiceTax::Fault;
using TaxModel = ZeltoTaxAdminSettingsModel;
using TaxResource = ZeltoTaxAdminResource;
using namespace std::chrono_literals;

// Held as a QString so that it compares directly with what attempt() returns and with the text of
// labels.
const QString kUncertain = QString::fromUtf8(TaxModel::kUncertain);

// "Catálogo e impuestos" of the settings window over a connected session,
// its tax tab served by the loopback service over TLS through the account.
class SettingsTaxTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    // Attaches to the `service` of the base fixture. Its configuration and faults belong to the
    // fixture and not to the window, so they survive a window being closed and opened again within
    // one test.
    FakeServiceTax tax{service};
    FakeClock clock;
    // Declared after the clock, whose address it is given, so that it would be destroyed before
    // the clock even without the reset in TearDown().
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    void TearDown() override
    {
        // The window holds a raw pointer to the account owned by the base fixture, so it has to go
        // before the base tears down.
        window.reset();
        AccountTest::TearDown();
    }
    // The default role carries spaces and a capital letter, so the tests that open as the owner
    // also require that spelling to be accepted. A test may call this a second time after
    // resetting the window, to see what a newly built one picks up.
    void open(const char* role = " Propietario ")
    {
        // The user is edited as a copy and put back into the context. This comes before ready(),
        // so the session is set up with the role already in place.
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
        // An error ends the wait as well as a snapshot, so a test whose first load fails can use
        // this helper too. Callers that need the configuration have to check that the snapshot is
        // there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model().state().snapshot.has_value() || model().state().error; }, 30000));
    }
    // Looked up on each call, so it follows the current window. It is null where the role gets no
    // tax tab.
    ZeltoTaxAdminSettings* pane() const { return find<ZeltoTaxAdminSettings>("zelto-settings-tax"); }
    // Dereferences the pane without a check: call it once openTaxes() has found the tab.
    TaxModel& model() const { return pane()->model(); }
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    ZeltoTaxAdminJournal journal() const
    {
        // Scope and user id come from the session of the current window, so the journal object is
        // made anew for each check and names the directory of that user in that scope.
        const auto session = window->connected();
        return ZeltoTaxAdminJournal(session->scope, session->context.user.id);
    }
    bool journalHolds(const char* section) const
    {
        // Each section has one file directly in the journal's directory, such as categories.json
        // for a pending category. A change that was given up is kept in the "released"
        // subdirectory and therefore does not count here.
        return QFile::exists(journal().directory() + QLatin1Char('/') + QLatin1String(section) + QStringLiteral(".json"));
    }
    // What the operation ended with ("" on success); a held write meets the
    // transport's time-out on the test's clock.
    QString attempt(const std::function<QCoro::Task<>()>& start)
    {
        // Both counts are taken before the operation starts, because the fake keeps counting
        // through the whole test; only the difference tells what this attempt did.
        const int writes = tax.writes();
        const int held = service.heldCount();
        bool done = false;
        QString message;
        // The wrapper turns an exception into its shown text and sets `done` on both paths, which
        // is what the waits below watch. The coroutine reaches the locals through the closure, so
        // `run` is a named object that stays alive next to `task` rather than a temporary.
        const auto run = [&]() -> QCoro::Task<> {
            try {
                // Started inside the try block, so an exception thrown while the operation is
                // being created is reported in the same way as one thrown while it runs.
                auto running = start();
                co_await running;
            } catch (const std::exception& error) {
                message = ZeltoDescribedError::shown(error);
            }
            done = true;
        };
        auto task = run();
        // Ends when the operation is over or when the service has begun to hold a request. Without
        // the second condition a held write would use up the whole wait, since the transport's
        // clock moves only when it is advanced.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done || service.heldCount() > held; }, 30000));
        if (!done && service.heldCount() > held) {
            // The held request has already been counted as a write, exactly once, although it has
            // had no answer.
            EXPECT_EQ(tax.writes(), writes + 1);
            while (!done && transportClock.nextDeadline()) {
                // Each pass moves the clock 1 ms beyond the nearest deadline, so that it has
                // surely expired, and then lets the event loop deliver the result. The loop stops
                // when the operation ends or no deadline is left.
                transportClock.advance(*transportClock.nextDeadline() + 1ms);
                QCoreApplication::processEvents();
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        return message;
    }
    QCoro::Task<> newTreatment(const char* code)
    {
        // The code "tc1" gives the name "Tasa tc1" at 16 percent. No zone is set in the draft, so
        // the choice of one is left open.
        ZeltoTaxAdminTreatmentDraft draft;
        draft.code = QString::fromLatin1(code);
        draft.name = QStringLiteral("Tasa ") + QString::fromLatin1(code);
        draft.percentage = QStringLiteral("16");
        return model().createTreatment(draft);
    }
    QCoro::Task<> newCategory(const char* code)
    {
        // A draft without a row stands for a new record, and the missing row passed to save() says
        // the same. The draft is built on the settings of the snapshot, so the configuration must
        // have loaded.
        ZeltoTaxAdminDraft draft(std::nullopt, model().state().snapshot->settings);
        draft.code = QString::fromLatin1(code);
        draft.name = QStringLiteral("Tratamiento ") + QString::fromLatin1(code);
        return model().save(draft, TaxResource::categories, std::nullopt);
    }
    // Shows the section and waits for the pane to settle.
    void choose(TaxResource resource)
    {
        auto* picker = find<QComboBox>("zelto-settings-tax-section");
        // The index is the enum's own value, so the picker has to list the sections in the order
        // of TaxResource.
        picker->setCurrentIndex(int(resource));
        // Qt emits activated() for a choice made by the user and not for setCurrentIndex(), so it
        // is emitted by hand for the pane to react as it would to a real selection.
        Q_EMIT picker->activated(int(resource));
        QCoreApplication::processEvents();
    }
    void settle()
    {
        // Returns at once if both flags are already clear, so it says nothing about whether an
        // action has begun. Where that matters, wait first for something the action changes, as
        // the delete test does with the notice.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().state().busy && !model().state().loading; }, 30000));
    }
    template <class T>
    T* sheet() const
    {
        // A closed sheet can remain a child of the pane until it is deleted, so a hidden one
        // counts as absent. This is why the tests wait for a sheet to go before they open the next
        // of the same type.
        T* found = pane()->findChild<T*>();
        return found && found->isVisible() ? found : nullptr;
    }
    // The row's button whose spoken name is `name` ("Editar General").
    QAbstractButton* rowButton(const QString& name) const
    {
        // The result is null when no row offers the action, which the test of the shared row
        // relies on. Elsewhere the button is clicked directly, so the row has to be there.
        for (QAbstractButton* button : find<ZeltoRowActionList>("zelto-settings-tax-rows")->findChildren<QAbstractButton*>())
            if (button->accessibleName() == name)
                return button;
        return nullptr;
    }
    // Presses the button of the open confirmation named `name`.
    void confirm(const char* name)
    {
        QPushButton* button = nullptr;
        // Looks under the top-level windows and under the pane, since a confirmation may be found
        // from either. Only a visible button will do: an earlier box that was cancelled can still
        // exist with a button of the same name.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* found = top->findChild<QPushButton*>(QString::fromLatin1(name)); found && found->isVisible())
                    button = found;
            if (auto* found = pane()->findChild<QPushButton*>(QString::fromLatin1(name)); found && found->isVisible())
                button = found;
            return button != nullptr;
        }, 5000));
        button->click();
    }
    void expectSheetLaidOut(const QWidget* sheet)
    {
        // Pending layout work is delivered first, so that the check measures the final geometry
        // and not the one before the last change.
        QCoreApplication::processEvents();
        const QStringList faults = LayoutCheck::faults(*sheet);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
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
    // find() also returns hidden children, so these checks say that the tabs and the tax pane were
    // never built for this role, not merely that they are out of sight.
    EXPECT_FALSE(find("zelto-settings-catalog-tabs"));
    EXPECT_FALSE(find("zelto-settings-tax"));
    EXPECT_TRUE(find("zelto-settings-open-inventory"));
}

TEST_F(SettingsTaxTest, OwnersSeeTheTaxTab)
{
    open();
    openTaxes();
    EXPECT_EQ(find<QTabWidget>("zelto-settings-catalog-tabs")->tabText(0), "Clasificaciones");
    EXPECT_EQ(find<QLabel>("zelto-settings-tax-pricing")->text(), "Los impuestos se añaden al precio");
    EXPECT_EQ(find<QLabel>("zelto-settings-tax-summary")->text(), "Monterrey · Redondeo por línea");
    EXPECT_EQ(find<QLabel>("zelto-settings-tax-shipping")->text(), "Impuesto de envío: Activado");
    EXPECT_TRUE(find("zelto-settings-tax-edit-preferences")->isVisible());
    EXPECT_FALSE(find("zelto-settings-tax-rows")->isVisible()) << "the preferences have no rows";
    auto* examples = find<QListWidget>("zelto-settings-tax-examples");
    EXPECT_FALSE(examples->isVisible()) << "the examples start folded";
    find<QAbstractButton>("zelto-settings-tax-examples-toggle")->click();
    EXPECT_TRUE(examples->isVisible());
    ASSERT_EQ(examples->count(), 2);
    // Amounts are in hundredths: 10000 is the price of 100 named in the last item, 16% of it is
    // 1600, and because the tax is added to the price the total is 11600.
    EXPECT_EQ(examples->item(0)->text(), "General\nIVA 16% adicional\nBase " + ZeltoMoney::formatted(10000) +
                                             " · Impuestos " + ZeltoMoney::formatted(1600) + " · Total " +
                                             ZeltoMoney::formatted(11600));
    EXPECT_EQ(examples->item(1)->text(), "Precio de ejemplo: 100. Cliente general, sin descuentos.");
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
        // Called twice for each row, once before the new record and once before the treatment is
        // resent, so it has to arm the same fault each time and keep no state of its own.
        std::function<void(FakeServiceTax&, FakeService&)> arrange;
        // New change: released, and the message; resent treatment: released.
        bool newReleased;
        const char* newMessage;
        bool resentReleased;
    };
    const auto fault = [](TaxFault f, int status = 422, const char* code = "") {
        // Captures its arguments by value because the closure is stored in the table and runs long
        // after this call has returned.
        return [=](FakeServiceTax& t, FakeService&) { t.failNextWrite(f, status, QString::fromLatin1(code)); };
    };
    const char* uncertain = TaxModel::kUncertain;
    // The two expectations differ because a resend follows a send of unknown fate. A refused
    // connection or a plain 422 proves that this request applied nothing, which frees a new
    // change, but it says nothing of the earlier send, so the treatment stays pending. Only the
    // zone selection code frees both. A 409, a 429, a server error or a lost answer proves nothing
    // even for a first send.
    const Case cases[] = {
        {"refused connection",
         [](FakeServiceTax&, FakeService& s) { s.setConnectionFault(FakeService::ConnectionFault::refused); }, true,
         "Zelto no pudo enviar el cambio fiscal. Revisa tu conexión.", false},
        {"422 without code", fault(TaxFault::refusal, 422), true, "Rechazado", false},
        {"422 zone selection", fault(TaxFault::refusal, 422, "TAX_ZONE_SELECTION_REQUIRED"), true, "Rechazado", true},
        {"409 scope changed", fault(TaxFault::refusal, 409, "SCOPE_CHANGED"), false, uncertain, false},
        {"429", fault(TaxFault::refusal, 429), false, uncertain, false},
        {"5xx", fault(TaxFault::serverError), false, uncertain, false},
        {"ok false", fault(TaxFault::notConfirmed), false, uncertain, false},
        {"time-out", fault(TaxFault::hold), false, uncertain, false},
        {"drop before applying", fault(TaxFault::dropBefore), false, uncertain, false},
        {"drop after applying", fault(TaxFault::dropAfter), false, uncertain, false},
    };
    open();
    openTaxes();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbered per row, "c1" to "c10", with "tc1" to "tc10" for the treatments, so a record
        // left by one row cannot pass for the change of another.
        const QByteArray code = "c" + QByteArray::number(++row);
        // A new record.
        c.arrange(tax, service);
        EXPECT_EQ(attempt([&] { return newCategory(code.constData()); }), QString::fromUtf8(c.newMessage));
        // The connection fault stays on until it is lifted, while failNextWrite() is meant for one
        // write. Left on, it would also break the read that verifies the change.
        service.setConnectionFault(FakeService::ConnectionFault::none);
        // The file on disk and the entry in memory have to agree: a change is either pending in
        // both or in neither.
        EXPECT_EQ(journalHolds("categories"), !c.newReleased);
        EXPECT_EQ(model().state().prepared.contains("categories"), !c.newReleased);
        EXPECT_FALSE(model().state().notice.has_value());
        if (!c.newReleased) {
            // Verifying never resends a record change: it reads back.
            const int writes = tax.writes();
            // A copy, because a successful verification removes the entry it was taken from.
            const ZeltoTaxAdminIntent pending = model().state().prepared.at("categories");
            const QString verified = attempt([&] { return model().execute(pending, false); });
            EXPECT_EQ(tax.writes(), writes);
            // Whether the record exists by now depends on the fault, so both endings are accepted.
            // What must hold is that they are consistent: the file stays together with the "not
            // shown yet" message, and is gone when verification ends without one.
            EXPECT_EQ(journalHolds("categories"), !verified.isEmpty());
            if (!verified.isEmpty())
                EXPECT_EQ(verified, "Quembino todavía no muestra el cambio exacto. Revisa la configuración antes de continuar.");
            else
                EXPECT_EQ(model().state().notice, "Configuración fiscal actualizada.");
            if (journalHolds("categories")) {
                // Left by a write that never applied: cleared here so the
                // next row starts free.
                QDir(journal().directory()).remove("categories.json");
                // The file was removed without the model knowing, so the configuration is loaded
                // again before the next row uses this section.
                EXPECT_EQ(attempt([&] { return model().reload(); }), QString());
            }
        }
        // A treatment left pending by a lost answer, then resent.
        tax.failNextWrite(TaxFault::dropBefore);
        const QByteArray treatmentCode = QByteArray("t") + code;
        // The first send is dropped before the service applies it, but the client cannot tell that
        // from an applied change, so the message is the uncertain one and the intent stays in the
        // journal.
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
    // Row ten shows the point: "tc10" is first dropped before applying, then applied with its
    // answer lost, then sent once more. All three sends carry one request id, and the service must
    // have made one treatment under it.
    for (const auto& [request, count] : tax.treatmentsByRequest())
        EXPECT_EQ(count, 1) << request.toStdString();
}

TEST_F(SettingsTaxTest, APendingChangeShowsTheRecoveryPanelAfterAReload)
{
    open();
    openTaxes();
    tax.failNextWrite(TaxFault::dropAfter);
    EXPECT_EQ(attempt([&] { return newCategory("nuevo"); }), kUncertain);
    // The new window comes with a new model, so a prepared change found after this can only have
    // been read back from the journal.
    window.reset();
    open();
    openTaxes();
    EXPECT_TRUE(model().state().prepared.contains("categories"));
    model().setResource(TaxResource::categories);
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("zelto-settings-tax-recovery")->isVisible());
    EXPECT_FALSE(find("zelto-settings-tax-rows")->isVisible());
    EXPECT_FALSE(find("zelto-settings-tax-add")->isVisible());
    // Creating a treatment is blocked as well, although the pending change is an ordinary record
    // of the categories section.
    EXPECT_FALSE(find("zelto-settings-tax-create-treatment")->isEnabled());
    expectLaidOut();
    // Other sections stay editable.
    model().setResource(TaxResource::zones);
    QCoreApplication::processEvents();
    EXPECT_FALSE(find("zelto-settings-tax-recovery")->isVisible());
    EXPECT_TRUE(find("zelto-settings-tax-add")->isVisible());
    model().setResource(TaxResource::categories);
    find<QPushButton>("zelto-settings-tax-recovery-verify")->click();
    // The write had been applied before its answer was lost, so the read finds the record and the
    // pending entry goes away without another send.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().state().busy && !model().state().prepared.contains("categories"); }, 30000));
    EXPECT_EQ(model().state().notice, "Configuración fiscal actualizada.");
    EXPECT_FALSE(find("zelto-settings-tax-recovery")->isVisible());
    // The record configured from the start and "nuevo", shown once.
    EXPECT_EQ(find<ZeltoRowActionList>("zelto-settings-tax-rows")->rows().size(), 2u);
    EXPECT_TRUE(find("zelto-settings-tax-create-treatment")->isEnabled());
}

TEST_F(SettingsTaxTest, TwoFittingRowsAreReviewedAndOneAdopted)
{
    open();
    openTaxes();
    // One write leaves two records that fit the change. The read back cannot settle on one, so the
    // save ends with the "not shown exactly" message and the change stays pending until the
    // operator picks.
    tax.failNextWrite(TaxFault::twoRows);
    EXPECT_EQ(attempt([&] { return newCategory("doble"); }),
              "Quembino todavía no muestra el cambio exacto. Revisa la configuración antes de continuar.");
    model().setResource(TaxResource::categories);
    find<QPushButton>("zelto-settings-tax-recovery-verify")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("zelto-settings-tax-review") != nullptr; }, 30000));
    const auto candidates = find("zelto-settings-tax-review")->findChildren<QPushButton*>("zelto-settings-tax-review-candidate");
    ASSERT_EQ(candidates.size(), 2);
    expectLaidOut();
    // Picking a candidate closes the pending change with a notice of its own, different from the
    // one for a plain verification.
    candidates.first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().state().prepared.contains("categories"); }, 30000));
    EXPECT_EQ(model().state().notice, "Registro fiscal verificado.");
    EXPECT_FALSE(journalHolds("categories"));
}

TEST_F(SettingsTaxTest, AFailedFirstLoadSaysSoThenUpdateShowsTheConfiguration)
{
    // Armed before the tab is opened, because opening it starts the first load. One read fails, so
    // the reload pressed later gets through.
    tax.failReads(1);
    open();
    openTaxes();
    EXPECT_FALSE(model().state().snapshot.has_value());
    EXPECT_TRUE(find("zelto-settings-tax-placeholder")->isVisible());
    EXPECT_EQ(find<QLabel>("zelto-settings-tax-placeholder")->text(),
              "Consulta los impuestos de la empresa desde la cuenta conectada.");
    EXPECT_TRUE(find("zelto-settings-tax-error")->isVisible());
    EXPECT_FALSE(find<QLabel>("zelto-settings-tax-error")->text().isEmpty());
    EXPECT_FALSE(find("zelto-settings-tax-content")->isVisible());
    expectLaidOut();
    find<QPushButton>("zelto-settings-tax-reload")->click();
    settle();
    EXPECT_TRUE(find("zelto-settings-tax-content")->isVisible());
    EXPECT_FALSE(find("zelto-settings-tax-placeholder")->isVisible());
    EXPECT_FALSE(find("zelto-settings-tax-error")->isVisible());
}

// Each form opens on the draft's values: the record's own, or the defaults
// of a new one.
TEST_F(SettingsTaxTest, EachEditorOpensOnItsRecordOrTheDefaults)
{
    struct Case {
        const char* name;
        TaxResource resource;
        const char* rowButton;  // nullptr: "Agregar" or "Editar preferencias"
        int height;
        // Keys are the endings of object names: "default-zone" is looked up as
        // "zelto-tax-editor-default-zone". A row lists only the fields it cares about; the others
        // go unchecked.
        std::map<QString, QString> combos;
        std::map<QString, QString> texts;
        std::map<QString, bool> switches;
    };
    const Case cases[] = {
        {"preferences", TaxResource::settings, nullptr, 330,
         {{"pricing", "Sin impuestos incluidos"}, {"rounding", "Por línea"}, {"default-zone", "Monterrey"}},
         {},
         {{"shipping", true}}},
        {"new treatment", TaxResource::categories, nullptr, 330, {}, {{"name", ""}, {"code", ""}}, {}},
        {"new zone", TaxResource::zones, nullptr, 330, {}, {{"countries", ""}, {"subdivisions", ""}}, {}},
        {"existing zone", TaxResource::zones, "Editar Monterrey", 330, {}, {{"name", "Monterrey"}, {"countries", "MX"}}, {}},
        {"new rate", TaxResource::rates, nullptr, 540, {{"type", "IVA"}}, {{"percentage", ""}},
         {{"inclusive", false}, {"zone", false}, {"from-defined", false}, {"to-defined", false}}},
        {"existing rate", TaxResource::rates, "Editar IVA", 540, {{"type", "IVA"}}, {{"percentage", "16"}, {"code", "IVA16"}},
         {{"shipping", true}, {"zone", true}}},
        {"new rule", TaxResource::rules, nullptr, 540,
         {{"zone", "Monterrey"}, {"category", "Seleccionar"}, {"rate", "Seleccionar"}, {"customer", "Todos"}},
         {{"priority", "0"}},
         {{"active", true}, {"compound", false}, {"shipping", true}, {"from-defined", false}}},
    };
    open();
    openTaxes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.resource);
        if (c.rowButton)
            rowButton(QString::fromUtf8(c.rowButton))->click();
        else if (c.resource == TaxResource::settings)
            find<QPushButton>("zelto-settings-tax-edit-preferences")->click();
        else
            find<QPushButton>("zelto-settings-tax-add")->click();
        ZeltoTaxAdminEditor* editor = nullptr;
        // The predicate also assigns `editor`, so the pointer is valid as soon as the wait
        // succeeds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = sheet<ZeltoTaxAdminEditor>()) != nullptr; }, 5000));
        EXPECT_EQ(editor->windowTitle(), ZeltoTaxAdminResources::title(c.resource));
        EXPECT_EQ(editor->height(), c.height);
        const auto field = [&](const QString& name) -> QString { return QStringLiteral("zelto-tax-editor-") + name; };
        for (const auto& [name, text] : c.combos)
            EXPECT_EQ(editor->findChild<QComboBox*>(field(name))->currentText(), text) << name.toStdString();
        for (const auto& [name, text] : c.texts)
            EXPECT_EQ(editor->findChild<QLineEdit*>(field(name))->text(), text) << name.toStdString();
        for (const auto& [name, on] : c.switches)
            EXPECT_EQ(editor->findChild<QCheckBox*>(field(name))->isChecked(), on) << name.toStdString();
        expectSheetLaidOut(editor);
        editor->findChild<QPushButton*>("zelto-tax-editor-cancel")->click();
        // The next case must not begin while this sheet is up, or sheet() would return the old
        // editor.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet<ZeltoTaxAdminEditor>(); }, 5000));
    }
    EXPECT_EQ(tax.writes(), 0) << "\"Cancelar\" writes nothing";
}

TEST_F(SettingsTaxTest, WithoutZonesTheFormsOfferNone)
{
    // Zones are referred to by the default zone, the rates and the rules, so all of these are
    // cleared together; otherwise the configuration would point to zones that do not exist. It
    // happens before the window opens, so the first load already sees it.
    tax.configuration.set("zones", JsonValue::emptyArray());
    JsonValue settings = *tax.configuration.find("settings");
    settings.set("defaultZone", JsonValue());
    tax.configuration.set("settings", settings);
    JsonValue rate = tax.configuration.find("rates")->array().front();
    rate.set("zones", JsonValue::emptyArray());
    JsonValue rates = JsonValue::emptyArray();
    rates.push(rate);
    tax.configuration.set("rates", rates);
    tax.configuration.set("rules", JsonValue::emptyArray());
    open();
    openTaxes();
    ASSERT_TRUE(model().state().snapshot.has_value());
    EXPECT_EQ(find<QLabel>("zelto-settings-tax-summary")->text(), "Sin zona predeterminada · Redondeo por línea");
    const auto offered = [](QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items.append(box->itemText(i));
        return items;
    };
    struct Case {
        TaxResource resource;
        const char* combo;
        QStringList items;
    };
    // The preferences can do without a zone and say so, while a rule has only its prompt to offer.
    // For rates there is no list to compare: the whole group of zone switches has to be missing.
    const Case cases[] = {{TaxResource::settings, "zelto-tax-editor-default-zone", {"Sin zona"}},
                          {TaxResource::rules, "zelto-tax-editor-zone", {"Seleccionar"}},
                          {TaxResource::rates, nullptr, {}}};
    for (const Case& c : cases) {
        choose(c.resource);
        find<QPushButton>(c.resource == TaxResource::settings ? "zelto-settings-tax-edit-preferences" : "zelto-settings-tax-add")
            ->click();
        ZeltoTaxAdminEditor* editor = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = sheet<ZeltoTaxAdminEditor>()) != nullptr; }, 5000));
        if (c.combo)
            EXPECT_EQ(offered(editor->findChild<QComboBox*>(c.combo)), c.items);
        else
            EXPECT_FALSE(editor->findChild<QGroupBox*>("zelto-tax-editor-zones")) << "no zone switches";
        editor->reject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet<ZeltoTaxAdminEditor>(); }, 5000));
    }
}

// The form checks nothing itself: the pane's refusal comes back under it
// with the draft kept; a save under way cannot be closed and runs once.
TEST_F(SettingsTaxTest, TheEditorShowsRefusalsKeepsTheDraftAndSavesOnce)
{
    open();
    openTaxes();
    choose(TaxResource::categories);
    find<QPushButton>("zelto-settings-tax-add")->click();
    ZeltoTaxAdminEditor* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = sheet<ZeltoTaxAdminEditor>()) != nullptr; }, 5000));
    auto* save = editor->findChild<QPushButton*>("zelto-tax-editor-save");
    auto* error = editor->findChild<QLabel*>("zelto-tax-editor-error");
    // Name and code are both empty here, and the code is the one reported. The count of writes
    // stays at zero, so the refusal came before anything was sent.
    save->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 5000));
    EXPECT_EQ(error->text(), "Revisa el código. El máximo es 200 caracteres.");
    EXPECT_EQ(tax.writes(), 0);
    EXPECT_TRUE(editor->isVisible());
    QTest::keyClicks(editor->findChild<QLineEdit*>("zelto-tax-editor-name"), "Exento");
    QTest::keyClicks(editor->findChild<QLineEdit*>("zelto-tax-editor-code"), "exento");
    expectSheetLaidOut(editor);

    tax.failNextWrite(TaxFault::hold);
    const int held = service.heldCount();
    save->click();
    // The second click lands while the first save is under way and must start nothing; the count
    // of 1 further down proves it.
    save->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > held; }, 30000));
    EXPECT_TRUE(editor->saving());
    EXPECT_EQ(error->text(), "Revisa el código. El máximo es 200 caracteres.") << "kept while the next attempt runs";
    QTest::keyClick(editor, Qt::Key_Escape);
    editor->close();
    EXPECT_TRUE(editor->isVisible()) << "a save under way keeps its sheet";
    // Steps the time-outs as attempt() does. That helper cannot be used here because the save is
    // started by the sheet and not by the test.
    while (editor->saving() && transportClock.nextDeadline()) {
        transportClock.advance(*transportClock.nextDeadline() + 1ms);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving(); }, 30000));
    EXPECT_EQ(tax.writes(), 1);
    EXPECT_EQ(error->text(), kUncertain);
    EXPECT_EQ(editor->draft().name, "Exento");
    // With the save over, the sheet may close. Closing it does not drop the change: its outcome is
    // still unknown, so it stays prepared for the recovery panel.
    editor->reject();
    EXPECT_TRUE(model().state().prepared.contains("categories"));
}

TEST_F(SettingsTaxTest, AnEditedRateIsSavedAndShownWithItsNewPercentage)
{
    open();
    openTaxes();
    choose(TaxResource::rates);
    rowButton("Editar IVA")->click();
    ZeltoTaxAdminEditor* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = sheet<ZeltoTaxAdminEditor>()) != nullptr; }, 5000));
    auto* percentage = editor->findChild<QLineEdit*>("zelto-tax-editor-percentage");
    // Selecting the text makes the typed digits replace the old "16" instead of being added to it.
    // The decimal comma is accepted, and the row later shows the value as "8.5%".
    percentage->selectAll();
    QTest::keyClicks(percentage, "8,5");
    // A start date, set in the branch's wall clock.
    editor->findChild<QCheckBox*>("zelto-tax-editor-from-defined")->click();
    auto* from = editor->findChild<QDateTimeEdit*>("zelto-tax-editor-from");
    EXPECT_TRUE(from->isVisible());
    // The field holds the wall clock of the branch in a date-time marked as UTC, so the time zone
    // of the machine running the test does not enter the value. The draft makes the conversion:
    // 00:00 on 1 April 2026 becomes 06:00 UTC on the same day.
    from->setDateTime(QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(editor->draft().validFrom, QDateTime(QDate(2026, 4, 1), QTime(6, 0), QTimeZone::utc()))
        << "midnight in Mexico City is six in the morning in UTC";
    editor->findChild<QPushButton*>("zelto-tax-editor-save")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet<ZeltoTaxAdminEditor>(); }, 30000));
    settle();
    EXPECT_EQ(model().state().notice, "Configuración fiscal actualizada.");
    EXPECT_TRUE(find("zelto-settings-tax-notice")->isVisible());
    QLabel* detail = nullptr;
    // The percentage label is told from the row's other labels by its last character.
    for (QLabel* label : find<ZeltoRowActionList>("zelto-settings-tax-rows")->rowWidget(0)->findChildren<QLabel*>())
        if (label->text().endsWith('%'))
            detail = label;
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->text(), "8.5%");
    EXPECT_FALSE(journalHolds("rates"));
}

TEST_F(SettingsTaxTest, TheTreatmentSheetAsksForAZoneWhenTheServiceDoes)
{
    open();
    openTaxes();
    find<QPushButton>("zelto-settings-tax-create-treatment")->click();
    ZeltoTaxAdminTreatmentEditor* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = sheet<ZeltoTaxAdminTreatmentEditor>()) != nullptr; }, 5000));
    auto* zone = editor->findChild<QComboBox*>("zelto-tax-treatment-zone");
    auto* country = editor->findChild<QLineEdit*>("zelto-tax-treatment-country");
    auto* error = editor->findChild<QLabel*>("zelto-tax-treatment-error");
    auto* create = editor->findChild<QPushButton*>("zelto-tax-treatment-create");
    EXPECT_FALSE(zone->isVisible());
    EXPECT_FALSE(country->isVisible());
    QTest::keyClicks(editor->findChild<QLineEdit*>("zelto-tax-treatment-name"), "Libros");
    QTest::keyClicks(editor->findChild<QLineEdit*>("zelto-tax-treatment-code"), " LIBROS ");
    QTest::keyClicks(editor->findChild<QLineEdit*>("zelto-tax-treatment-percentage"), "0");
    expectSheetLaidOut(editor);

    tax.failNextWrite(TaxFault::refusal, 422, "TAX_ZONE_SELECTION_REQUIRED", "Elige la zona del impuesto.");
    // The zone is asked for only after the service demands it. The refusal leaves nothing pending,
    // so the same sheet can send the treatment again once a zone is chosen.
    create->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 30000));
    EXPECT_EQ(error->text(), "Elige la zona del impuesto.");
    EXPECT_TRUE(zone->isVisible());
    EXPECT_FALSE(country->isVisible());
    EXPECT_FALSE(journalHolds("treatments")) << "the refusal proved nothing applied";
    const int writes = tax.writes();
    create->click();
    // The error label is visible already, so the wait is for its new text; waiting for visibility
    // would end before the second attempt is judged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->text() == "Selecciona una zona fiscal de la empresa."; }, 30000));
    EXPECT_EQ(tax.writes(), writes) << "refused before anything is sent";
    // Entry 0 is not a zone, which is why the previous attempt was refused; entry 1 is the first
    // real one. As in choose(), activated() has to be emitted by hand.
    zone->setCurrentIndex(1);
    Q_EMIT zone->activated(1);
    expectSheetLaidOut(editor);
    create->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet<ZeltoTaxAdminTreatmentEditor>(); }, 30000));
    settle();
    EXPECT_EQ(model().state().notice, "Configuración fiscal actualizada.");
    EXPECT_EQ(model().state().snapshot->categories.size(), 2u);
    EXPECT_FALSE(journalHolds("treatments"));
}

TEST_F(SettingsTaxTest, ARowIsDeletedOnlyAfterItsConfirmation)
{
    open();
    openTaxes();
    choose(TaxResource::zones);
    EXPECT_EQ(rowButton("Editar Monterrey")->accessibleName(), "Editar Monterrey");
    rowButton("Eliminar Monterrey")->click();
    // The box can be looked up right after the click because it opens without blocking; one that
    // ran its own event loop would hold the test inside click().
    auto* box = pane()->findChild<QMessageBox*>("zelto-settings-tax-delete-confirmation");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "¿Eliminar este registro fiscal?");
    EXPECT_EQ(box->informativeText(), "Monterrey");
    box->button(QMessageBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(tax.writes(), 0);
    rowButton("Eliminar Monterrey")->click();
    confirm("zelto-settings-tax-delete-confirm");
    // Waits for the notice before settling, since the pane may still look idle just after the
    // confirmation is pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().state().notice.has_value(); }, 30000));
    settle();
    EXPECT_EQ(model().state().notice, "Registro eliminado y verificado.");
    EXPECT_EQ(tax.writes(), 1);
    // Monterrey was the only zone, so removing it brings up the empty state.
    EXPECT_TRUE(find("zelto-settings-tax-empty")->isVisible());
    expectLaidOut();
}

TEST_F(SettingsTaxTest, ASharedRowOffersNoActions)
{
    JsonValue zone = tax.configuration.find("zones")->array().front();
    // The flag is set on a copy of the configured zone, and the array is replaced whole. The row
    // must still be listed, with a label in place of its buttons.
    zone.set("legacyReference", JsonValue(true));
    JsonValue zones = JsonValue::emptyArray();
    zones.push(zone);
    tax.configuration.set("zones", zones);
    open();
    openTaxes();
    choose(TaxResource::zones);
    EXPECT_FALSE(rowButton("Editar Monterrey"));
    EXPECT_FALSE(rowButton("Eliminar Monterrey"));
    bool noted = false;
    for (QLabel* label : find<ZeltoRowActionList>("zelto-settings-tax-rows")->rowWidget(0)->findChildren<QLabel*>())
        noted = noted || label->text() == "Referencia compartida";
    EXPECT_TRUE(noted);
}

// A change the service never shows is given up by the operator, only ten
// minutes after its last send and only after a fresh read shows it absent;
// one the service applied is never given up.
TEST_F(SettingsTaxTest, AChangeStillAbsentTenMinutesAfterItsSendMayBeReleased)
{
    open();
    openTaxes();
    choose(TaxResource::categories);
    tax.failNextWrite(TaxFault::dropBefore);
    EXPECT_EQ(attempt([&] { return newCategory("perdido"); }), kUncertain);
    // Taken now because the entry leaves the model once the change is released, and the id names
    // the file that is kept.
    const QUuid id = model().state().prepared.at("categories").id;
    find<QPushButton>("zelto-settings-tax-recovery-release")->click();
    confirm("zelto-settings-tax-release-confirm");
    settle();
    EXPECT_EQ(model().state().error,
              "Espera diez minutos desde el último envío. Si Quembino sigue sin mostrar el cambio, podrás descartarlo.");
    EXPECT_TRUE(journalHolds("categories"));

    // Exactly ten minutes is enough: the limit itself counts as having waited.
    clock.advance(10min);
    const int writes = tax.writes();
    find<QPushButton>("zelto-settings-tax-recovery-release")->click();
    confirm("zelto-settings-tax-release-confirm");
    settle();
    EXPECT_EQ(model().state().notice, "Cambio pendiente descartado. Puedes hacerlo de nuevo.");
    EXPECT_FALSE(journalHolds("categories"));
    EXPECT_EQ(tax.writes(), writes) << "nothing is sent again";
    // Giving up a change moves its record out of the section's file but does not lose it: a copy
    // under its id, without braces, states why it was released.
    const auto kept = ZeltoFiles::read(journal().directory() + "/released/" + id.toString(QUuid::WithoutBraces) + ".json",
                                       1 << 20);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->contains("Quembino no mostró el cambio diez minutos después de su último envío.")) << kept->constData();
    EXPECT_TRUE(find("zelto-settings-tax-add")->isVisible()) << "the section is free again";

    // Applied, its answer lost: never released, whatever the time.
    tax.failNextWrite(TaxFault::dropAfter);
    EXPECT_EQ(attempt([&] { return newCategory("aplicado"); }), kUncertain);
    // The time condition is met again, so what stops this release is the fresh read, which finds
    // the record. Verifying is then the way to close the change.
    clock.advance(10min);
    find<QPushButton>("zelto-settings-tax-recovery-release")->click();
    confirm("zelto-settings-tax-release-confirm");
    settle();
    EXPECT_EQ(model().state().error, "Quembino ya muestra este cambio. Verifícalo en lugar de descartarlo.");
    EXPECT_TRUE(journalHolds("categories"));
    find<QPushButton>("zelto-settings-tax-recovery-verify")->click();
    settle();
    EXPECT_EQ(model().state().notice, "Configuración fiscal actualizada.");
    EXPECT_FALSE(journalHolds("categories"));
}

}  // namespace

// The change fault run, left out of the suite (the Classify table above
// meets each fault once):
//   build/tests/zelto_app_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*TaxChangeStress*' [--seed N] [--runs N]
// Each change (a new treatment record, a rate's new percentage, the removal
// of an earlier record, a one-step treatment) meets one fault drawn from the
// seed, then the ways out an operator has: "Verificar el cambio",
// "Recuperar el mismo tratamiento", and ten minutes later "Descartar el
// cambio". The service's records are counted by their codes.
// The run's figures.
struct TaxFigures {
    // Changes confirmed by the save itself, by a later verification, or after a release that was
    // not carried out. Each run adds to exactly one of the first five figures, so together they
    // make the number of runs. The order of the members matters: both places that unpack this
    // struct bind them by position.
    int verified = 0;
    // Given up after ten minutes because the service did not show them.
    int released = 0;
    // Ended with an error and with nothing left pending, so the outcome itself freed the change.
    int refused = 0;
    // Still prepared after every way out has been tried; the random test expects none.
    int pending = 0;
    // Removals not attempted because the record chosen for them is not in the snapshot.
    int gone = 0;
    // Records beyond the first for the same code, counted once at the end over the whole
    // configuration and not per run.
    int doubles = 0;
};

class TaxChangeStressTest : public SettingsTaxTest {
protected:
    using Figures = TaxFigures;
    // `runs` changes drawn from `seed`; `only` gives the change's kind (0
    // a record, 1 a percentage, 2 a removal, 3 a treatment) and the index
    // of its fault instead of drawing them.
    Figures change(uint64_t seed, int runs, std::optional<std::pair<int, size_t>> only = std::nullopt)
    {
        // The standard fixes this generator's sequence, and `%` is applied to its raw output, so a
        // seed gives the same draws everywhere; the standard distributions do not promise that.
        std::mt19937_64 random(seed);
        open();
        openTaxes();
        struct Drawn {
            const char* name;
            std::function<void()> arrange;
        };
        const auto fault = [&](TaxFault f, int status = 422, const char* code = "") {
            return [=, this] { tax.failNextWrite(f, status, QString::fromLatin1(code)); };
        };
        // The position of a fault is part of the contract: draws are taken modulo the size of this
        // list, 12, so a draw of 23 picks entry 11, "drop after". Adding or moving an entry
        // changes what an old seed replays and what the fixed index in the last test refers to.
        const std::vector<Drawn> faults = {
            {"none", [] {}},
            {"refused connection", [&] { service.setConnectionFault(FakeService::ConnectionFault::refused); }},
            {"422", fault(TaxFault::refusal, 422)},
            {"422 zone", fault(TaxFault::refusal, 422, "TAX_ZONE_SELECTION_REQUIRED")},
            {"409 scope", fault(TaxFault::refusal, 409, "SCOPE_CHANGED")},
            {"429", fault(TaxFault::refusal, 429)},
            {"503", fault(TaxFault::serverError)},
            {"ok false", fault(TaxFault::notConfirmed)},
            {"not an object", fault(TaxFault::notObject)},
            {"time-out", fault(TaxFault::hold)},
            {"drop before", fault(TaxFault::dropBefore)},
            {"drop after", fault(TaxFault::dropAfter)},
        };
        Figures figures;
        auto& [verified, released, refused, pending, gone, doubles] = figures;
        // Codes of records whose creation was tried, oldest first, whether or not it succeeded. A
        // removal takes from the front.
        QStringList created;
        for (int run = 1; run <= runs; ++run) {
            SCOPED_TRACE(run);
            const QByteArray code = "s" + QByteArray::number(run);
            // Kind and fault are drawn in this order in every run, even when `only` then replaces
            // both.
            int kind = int(random() % 4);
            const Drawn* chosen = &faults[random() % faults.size()];
            if (only) {
                kind = only->first;
                chosen = &faults[only->second];
            }
            const Drawn& drawn = *chosen;
            SCOPED_TRACE(drawn.name);
            drawn.arrange();
            QString section;
            QString message;
            // A removal drawn while there is nothing to remove becomes a creation, so the run is
            // not wasted.
            if (kind == 0 || (kind == 2 && created.isEmpty())) {
                section = "categories";
                message = attempt([&] { return newCategory(code.constData()); });
                created.append(QString::fromLatin1(code));
            } else if (kind == 1) {
                section = "rates";
                const ZeltoTaxAdminRow rate = model().state().snapshot->rates.front();
                ZeltoTaxAdminDraft draft(rate, model().state().snapshot->settings);
                // Cycles through whole percentages from 0 to 29: run 30 gives "0" and run 31 gives
                // "1".
                draft.percentage = QString::number(run % 30);
                message = attempt([&] { return model().save(draft, TaxResource::rates, rate); });
            } else if (kind == 2) {
                section = "categories";
                // Taken off the list for good, so a removal that fails is not tried again for the
                // same code in a later run.
                const QString victim = created.takeFirst();
                const auto& rows = model().state().snapshot->categories;
                const auto row = std::find_if(rows.begin(), rows.end(), [&](const ZeltoTaxAdminRow& r) { return r.code == victim; });
                if (row == rows.end()) {
                    ++gone;
                    // No write took place, so the armed fault is unspent. It is cleared because a
                    // later run that draws "none" arms nothing and would otherwise meet it.
                    service.setConnectionFault(FakeService::ConnectionFault::none);
                    tax.failNextWrite(TaxFault::none);
                    continue;
                }
                message = attempt([&] { return model().remove(*row, TaxResource::categories); });
                // A removal can leave its failure in the model's state instead of throwing it, so
                // either one counts as the message.
                if (!message.isEmpty() || model().state().error)
                    message = model().state().error.value_or(message);
            } else {
                section = "treatments";
                // The prefix keeps treatments apart from plain records: run 5 makes "ts5" or "s5",
                // so the count of doubles never mixes the two.
                const QByteArray treatment = QByteArray("t") + code;
                message = attempt([&] { return newTreatment(treatment.constData()); });
            }
            // Faults are meant for the first send alone. Both kinds are cleared here, so the ways
            // out below run against a service that answers normally.
            service.setConnectionFault(FakeService::ConnectionFault::none);
            tax.failNextWrite(TaxFault::none);
            // An empty message is not enough: the change must also have left the pending list to
            // count as verified.
            if (message.isEmpty() && !model().state().prepared.contains(section)) {
                ++verified;
                continue;
            }
            if (!model().state().prepared.contains(section)) {
                ++refused;
                continue;
            }
            // The operator's ways out, in order.
            const ZeltoTaxAdminIntent intent = model().state().prepared.at(section);
            if (attempt([&] { return model().execute(intent, false); }).isEmpty() && !model().state().prepared.contains(section)) {
                ++verified;
                continue;
            }
            clock.advance(10min);
            // An empty result does not mean that the change was released: a release that is
            // declined does not throw, and its reason goes to the model's state. The check after
            // this one looks at the pending list for that reason.
            EXPECT_EQ(attempt([&] { return model().release(intent); }), QString());
            if (!model().state().prepared.contains(section)) {
                ++released;
                continue;
            }
            // Shown after all: verified by the read.
            EXPECT_EQ(attempt([&] { return model().execute(intent, false); }), QString());
            if (model().state().prepared.contains(section))
                ++pending;
            else
                ++verified;
        }
        // Doubles: one record per code, made on its own or by a treatment,
        // whatever request id it came under.
        std::map<QString, int> byCode;
        // Codes are compared in lower case, so two records that differ only in case count as one
        // code. Rows without a textual code are left out.
        for (const JsonValue& row : tax.configuration.find("categories")->array())
            if (const JsonValue* c = row.find("code"); c && c->isString())
                ++byCode[c->toQString().toLower()];
        // The first record of a code is the expected one, so three records with one code add two
        // doubles.
        for (const auto& [c, count] : byCode)
            doubles += count - 1;
        return figures;
    }
};

TEST_F(TaxChangeStressTest, DISABLED_RandomChangesUnderFaults)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    // Printed before the run begins, so the seed is known even if the run does not reach its end.
    std::printf("TaxFault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    const auto [verified, released, refused, pending, gone, doubles] = change(seed, runs);
    // The refused count is passed before the released one to match the words of the text, which is
    // not the order of the struct.
    std::printf("%" PRIu64 " seed, %d runs: %d verified, %d released by a proven refusal, %d released as absent after "
                "ten minutes, %d pending (%d removals skipped: their record was never made)\n",
                seed, runs, verified, refused, released, pending, gone);
    std::printf("%d double changes (one record per code, whatever its request id); every change verified, "
                "released by a proven refusal or pending and offered for verification\n",
                doubles);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(pending, 0);
}

// The run itself, shown able to fail: "Recuperar el mismo tratamiento"
// under a new request id, after the service made the first, is reported
// as a double.
TEST_F(TaxChangeStressTest, DISABLED_TreatmentsResentUnderNewRequestIdsAreReportedAsDoubles)
{
    // Gives a resent request a new id, so the service can no longer recognise it as the one it has
    // already served.
    service.rewrite = FakeService::freshKeyOnResend(QStringLiteral("requestId"));
    // A treatment whose answer is lost once the service made it.
    EXPECT_EQ(change(1, 1, std::pair{3, size_t(11)}).doubles, 1);
}

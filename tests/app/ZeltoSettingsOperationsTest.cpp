/*
 * Works "Ventas y caja" through its real widgets and compares what the pane shows, what its models
 * hold and what the service counted. Most tests follow one path: open() connects with a role, a
 * load fetches values, type() and click() edit and save, and settle() waits until both models are
 * idle. A save whose result is unknown sets a reload flag that blocks editing until the next load.
 * Faults are armed before the press, and writeRequests() beside appliedChanges() tells a write
 * that took effect from one that did not. The last test repeats cash saves with random faults.
 */
#include <cinttypes>
#include <cstdio>
#include <random>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/operations/screen/ZeltoConnectedOperationSettings.h"
#include "admin/operations/screen/ZeltoTerminalAdminSettings.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "connected/session/AccountTestFixture.h"
#include "platform/ZeltoPaths.h"
#include "support/FakeServiceOperationSettings.h"
#include "support/FakeServiceOperations.h"
#include "support/LayoutCheck.h"
#include "support/TestOption.h"
#include "support/WheelCheck.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using FakeServiceOperationSettingsFault = FakeServiceOperationSettings::Fault;
using OperationSettingsModel = ZeltoConnectedOperationSettingsModel;
using TerminalModel = ZeltoTerminalAdminSettingsModel;
using OperationSettingsSection = ZeltoOperationSettingsSection;
using Value = ZeltoOperationSettingsValue;
using namespace std::chrono_literals;

// Filled by the handler below. The credential test empties it before installing that handler, so
// it holds that test's messages alone.
QStringList capturedOperations;

// Replaces the current handler while installed, so what the code logs can be searched for typed
// credentials afterwards.
void captureOperations(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedOperations << message;
}

// Shown for an unconfirmed save of the rules and of the guide's marks. Assignments and providers
// have sentences of their own, spelled out where they are checked.
const QString kOperationsUncertain =
    QStringLiteral("No se pudo confirmar el guardado. Consulta la configuración de Quembino antes de volver a intentarlo.");
// Counted to tell whether a step read from the service. The tests that count it save nothing, so
// the number stands for loads.
const char* kCashPath = "/api/mobile/pos/configuration/cash";

// "Ventas y caja" of the settings window over a connected session, served
// by the loopback service over TLS through the real account.
class SettingsOperationsTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    // settings is constructed from operations, so this order of declaration has to stay.
    FakeServiceOperations operations{service, fake};
    FakeServiceOperationSettings settings{operations};
    FakeClock clock;
    std::unique_ptr<ZeltoSettingsWorkspace> window;

    void TearDown() override
    {
        // The window uses the account and the clock through bare pointers and is destroyed while
        // both still exist.
        window.reset();
        AccountTest::TearDown();
    }
    void open(const char* role = "admin")
    {
        // User and tenant are changed before ready(), so the session starts out with this role,
        // currency and locale. Each is copied, edited and set back whole.
        JsonValue user = *fake.context.find("user");
        user.set("role", role);
        fake.context.set("user", user);
        JsonValue tenant = *fake.context.find("tenant");
        tenant.set("currencyCode", "MXN");
        tenant.set("locale", "es_MX");
        fake.context.set("tenant", tenant);
        ready();
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.clock = &clock;
        window = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
        window->resize(1024, 700);
        window->show();
        // Cleared after the window is shown and before the section is chosen, so what is counted
        // afterwards comes from opening the pane and not from signing in.
        service.clearLog();
        find<QAbstractButton>("zelto-settings-section-sales")->click();
        QCoreApplication::processEvents();
        ASSERT_TRUE(pane());
    }
    // Searched for at each call, since another register replaces the pane. Null until the section
    // has been opened for the first time.
    ZeltoConnectedOperationSettings* pane() const
    {
        return window->findChild<ZeltoConnectedOperationSettings*>(QStringLiteral("zelto-connected-operation-settings"));
    }
    // The reference belongs to the pane of the moment; after a change of register it has to be
    // asked for again.
    OperationSettingsModel& model() const { return pane()->model(); }
    // Needs the terminals' part to exist. Roles without it, such as ventas, have none, which is
    // why settle() tests for it before calling this.
    TerminalModel& terminals() const { return pane()->terminals()->model(); }
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    // click() on a disabled button does nothing and on a hidden one still works. Checking both
    // first turns either case into a failure that names the button.
    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled() && button->isVisible()) << name.toStdString();
        button->click();
    }
    // Waits for the rules' model and, where the role has one, the terminals' model. The events run
    // afterwards so that the widgets have caught up with the state before a test reads them.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model().state().busy && (!pane()->terminals() || !terminals().state().busy); }, 30000));
        QCoreApplication::processEvents();
    }
    // Chooses a section by the picker, as a user does.
    void choose(OperationSettingsSection section)
    {
        auto* picker = find<QComboBox>("zelto-operation-section");
        // Sections are found by the value stored with each entry, so the picker's order and
        // wording can change without touching the tests.
        const int index = picker->findData(int(section));
        picker->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user, so it is sent by hand.
        Q_EMIT picker->activated(index);
    }
    void type(const QString& name, const QString& text)
    {
        auto* line = find<QLineEdit>(name);
        ASSERT_TRUE(line) << name.toStdString();
        line->setFocus();
        // With everything selected the keys replace the old text: typing 60 over 50 gives 60, not
        // 5060.
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    void expectLaidOut()
    {
        // Pending layout and show events run first, so the check sees the geometry a user would
        // see.
        QCoreApplication::processEvents();
        const QStringList faults = LayoutCheck::faults(*window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
    // Whole within the pane's view, once the scroll that brings it there ran.
    void expectBroughtIntoView(const QWidget* line)
    {
        QWidget* viewport = pane()->viewport();
        // The label's corner is translated into the viewport's coordinates so that both rectangles
        // share one origin. It is polled because the scroll may run after the save has settled.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return viewport->rect().contains(QRect(line->mapTo(viewport, QPoint(0, 0)), line->size()));
        }, 2000)) << line->objectName().toStdString() << " lies outside the pane's view";
    }
    // Expects open() to have run. Afterwards the cash rules are loaded, which gives an edit
    // something to be compared with.
    void loadCash()
    {
        choose(OperationSettingsSection::cash);
        click("zelto-operation-load");
        settle();
        ASSERT_TRUE(model().state().configuration);
    }
};

TEST_F(SettingsOperationsTest, OpeningSendsNothingAndTheRoleDecidesWhatShows)
{
    struct Case {
        const char* role;
        bool rules;
        bool providers;
    };
    // The first role has a capital, a leading space and a line break, and must still be taken for
    // the owner's: roles are compared by their cleaned form. The last one sees neither rules nor
    // providers.
    const Case cases[] = {{" Propietario\n", true, true}, {"administrador", true, true}, {"ventas", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        open(c.role);
        EXPECT_TRUE(service.requests().isEmpty()) << "opening the pane reads nothing";
        EXPECT_EQ(find("zelto-operation-section") != nullptr, c.rules);
        EXPECT_EQ(find("zelto-settings-terminal-admin") != nullptr, c.rules);
        EXPECT_EQ(find("zelto-terminal-provider") != nullptr, c.providers);
        EXPECT_EQ(find("zelto-operation-not-admin") != nullptr, !c.rules);
        EXPECT_TRUE(find<QAbstractButton>("zelto-settings-open-cash"));
        // The guide is offered to all three roles, so its steps are loaded in every pass,
        // including the one without rules.
        click("zelto-operation-guide");
        click("zelto-operation-onboarding-load");
        settle();
        ASSERT_TRUE(model().state().onboarding);
        EXPECT_TRUE(find("zelto-operation-review-business"));
        expectLaidOut();
        // Each role needs a new session. The window goes before the account it points at, and
        // SetUp() then prepares the fixture for the next pass.
        window.reset();
        account.reset();
        SetUp();
    }
}

TEST_F(SettingsOperationsTest, FieldRowsFollowTheirKindsAndParkedEditsComeBack)
{
    open();
    loadCash();
    EXPECT_EQ(service.count(kCashPath), 1);
    // The service keeps cents and the field shows pesos: 5000 appears as 50, and the approval
    // limit of 50000 as 500.
    EXPECT_EQ(find<QLineEdit>("zelto-operation-value-warningDifferenceCents")->text(), "50");
    EXPECT_EQ(find<QLineEdit>("zelto-operation-value-approvalRequiredDifferenceCents")->text(), "500")
        << "an amount the service keeps as digits drafts as the same cents";
    EXPECT_TRUE(find<QLabel>("zelto-operation-currency-warningDifferenceCents"));
    EXPECT_FALSE(find<QPushButton>("zelto-operation-save")->isEnabled());
    // Saving depends on the difference from the values read, not on the field having been touched:
    // 60 enables the button and typing 50 again disables it.
    type("zelto-operation-value-warningDifferenceCents", "60");
    EXPECT_TRUE(find<QPushButton>("zelto-operation-save")->isEnabled());
    type("zelto-operation-value-warningDifferenceCents", "50");
    EXPECT_FALSE(find<QPushButton>("zelto-operation-save")->isEnabled()) << "back to the value read";
    // Left unsaved on purpose; this is the edit that has to return after the visit to another
    // section.
    type("zelto-operation-value-warningDifferenceCents", "70");
    expectLaidOut();

    // Away and back: the edit returns without a request.
    choose(OperationSettingsSection::card);
    // The card section has not been read yet, so there is no configuration and the button offers a
    // first load.
    EXPECT_FALSE(model().state().configuration);
    EXPECT_EQ(find<QPushButton>("zelto-operation-load")->text(), "Cargar configuración");
    click("zelto-operation-load");
    settle();
    auto* picker = find<QComboBox>("zelto-operation-value-activeCardProvider");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->currentText(), "Clip");
    // Changed directly at the service to a value the picker has no entry for. After the next load
    // it must fall back to the prompt at index 0 and not keep showing Clip.
    settings.values("card-provider", "branch").set("activeCardProvider", "visa");
    click("zelto-operation-load");
    settle();
    EXPECT_EQ(picker->itemText(0), "Selecciona una opción");
    EXPECT_EQ(picker->currentIndex(), 0);
    choose(OperationSettingsSection::cash);
    // The 70 returns together with the values read earlier: the count of cash requests stays at 1.
    EXPECT_EQ(find<QLineEdit>("zelto-operation-value-warningDifferenceCents")->text(), "70");
    EXPECT_EQ(service.count(kCashPath), 1);

    // The company-wide switch is offered for cash; a section chosen turns it off.
    click("zelto-operation-global");
    // The company's level has its own values, so ticking the switch leaves the pane without a
    // configuration until that level is loaded.
    EXPECT_TRUE(model().state().global);
    EXPECT_FALSE(model().state().configuration);
    choose(OperationSettingsSection::discounts);
    EXPECT_FALSE(model().state().global);
    choose(OperationSettingsSection::transfers);
    // For transfers the switch still exists but is hidden, so the check is on its visibility and
    // not on finding it.
    EXPECT_FALSE(find<QCheckBox>("zelto-operation-global")->isVisible());
    click("zelto-operation-load");
    settle();
    EXPECT_TRUE(find("zelto-operation-field-instructions"));
    EXPECT_TRUE(find<QCheckBox>("zelto-operation-value-enabled"));
    expectLaidOut();
}

TEST_F(SettingsOperationsTest, DiscountRulesShowEveryRoleTheyHoldWithUnitsAndKeepRolesWithinTheMaximum)
{
    open();
    choose(OperationSettingsSection::discounts);
    click("zelto-operation-load");
    settle();
    ASSERT_TRUE(model().state().configuration);
    // The organization's rules hold "gerente" besides the five roles the
    // service lists: its allowance is shown and edited like theirs.
    auto* manager = find<QLineEdit>("zelto-operation-value-roleAutoApprovalBasisPoints.gerente");
    ASSERT_TRUE(manager);
    // Allowances are kept in basis points and shown as percentages, a hundred to one: 700 appears
    // as 7.
    EXPECT_EQ(manager->text(), "7");
    auto* managerRow = find("zelto-operation-field-roleAutoApprovalBasisPoints.gerente");
    ASSERT_TRUE(managerRow);
    EXPECT_TRUE(managerRow->findChild<QLabel*>()->text().contains(QStringLiteral("«gerente»")));
    // Covers a fixed field, a role the service lists, the extra role and a duration, since each
    // has to name its own unit beside the amount.
    for (const auto& [key, unit] : std::vector<std::pair<QString, QString>>{
             {"maxDiscountBasisPoints", "%"},
             {"roleAutoApprovalBasisPoints.administrador", "%"},
             {"roleAutoApprovalBasisPoints.gerente", "%"},
             {"requestExpiresMinutes", "minutos"}}) {
        auto* shown = find<QLabel>(QStringLiteral("zelto-operation-unit-") + key);
        ASSERT_TRUE(shown) << key.toStdString();
        EXPECT_EQ(shown->text(), unit);
    }
    expectLaidOut();

    // An allowance above the maximum is refused before anything is sent.
    const int writes = settings.writeRequests();
    // The maximum is 20, so 25 is over it. The accepted save below uses exactly 20, which shows
    // that an allowance may equal the maximum.
    type("zelto-operation-value-roleAutoApprovalBasisPoints.administrador", "25");
    click("zelto-operation-save");
    settle();
    EXPECT_EQ(model().state().error,
              QStringLiteral("«Autoaprobación de administración» no puede ser mayor que «Descuento máximo»: ningún rol "
                             "aprueba solo un descuento que la organización no permite."));
    EXPECT_EQ(settings.writeRequests(), writes);
    expectLaidOut();

    type("zelto-operation-value-roleAutoApprovalBasisPoints.administrador", "20");
    type("zelto-operation-value-roleAutoApprovalBasisPoints.gerente", "9");
    click("zelto-operation-save");
    settle();
    EXPECT_EQ(model().state().notice, "Configuración guardada en Quembino.");
    // The percentages go back as basis points: 20 becomes 2000 and 9 becomes 900. The roles that
    // were not edited, those at 0 included, are still in the object.
    EXPECT_EQ(writeJson(*settings.values("discounts", "branch").find("roleAutoApprovalBasisPoints")),
              R"({"administrador":2000,"contador":0,"gerente":900,"staff":0,"supervisor":1000,"ventas":500})");
}

// The branch's discount rules are what the register follows: the section
// chosen again shows them first, never the company's left ticked, and each
// level says which one rules this register, in words that agree with the
// company's "Se aplica a todas las sucursales". The company's edits wait,
// parked, until that level is chosen again.
TEST_F(SettingsOperationsTest, TheBranchsRulesComeFirstAndEachLevelSaysWhichRulesTheRegister)
{
    const QString branchRules = QStringLiteral("Configuración de la sucursal: es la que rige esta caja.");
    const QString companyRules = QStringLiteral("Valores de toda la empresa: rigen las sucursales sin configuración "
                                                "propia. La sucursal de esta caja tiene la suya.");
    // A missing label and a hidden one both give an empty string, so one comparison covers a
    // sentence that is not shown in either way.
    const auto shown = [&](const char* name) {
        auto* line = find<QLabel>(name);
        return line && line->isVisible() ? line->text() : QString();
    };
    const auto governs = [&] { return shown("zelto-operation-governs"); };
    open();
    choose(OperationSettingsSection::discounts);
    // Nothing moves for the other sentence, where the company's takes more
    // lines than the branch's too.
    for (const int width : {800, 1024}) {
        SCOPED_TRACE(width);
        // The first width leaves the company's level ticked, so the second has to untick it before
        // it can expect the branch's sentence.
        if (model().state().global)
            click("zelto-operation-global");
        window->resize(width, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(governs(), branchRules);
        // The load button's place is taken under the branch's sentence and compared under the
        // company's. A label that grew with its text would push the button down and fail the
        // comparison.
        const QRect load = find<QPushButton>("zelto-operation-load")->geometry();
        click("zelto-operation-global");
        EXPECT_EQ(governs(), companyRules);
        QCoreApplication::processEvents();
        EXPECT_EQ(find<QPushButton>("zelto-operation-load")->geometry(), load);
    }
    EXPECT_EQ(find<QCheckBox>("zelto-operation-global")->accessibleName(), "Configuración global de la empresa");
    // The loop ended with the company's level ticked, so this load and the edit to 25 belong to
    // the company's rules.
    click("zelto-operation-load");
    settle();
    EXPECT_EQ(shown("zelto-operation-description"), "Reglas de toda la empresa");
    EXPECT_EQ(shown("zelto-operation-all-branches"), "Se aplica a todas las sucursales");
    EXPECT_EQ(governs(), companyRules);
    type("zelto-operation-value-maxDiscountBasisPoints", "25");
    expectLaidOut();

    // Elsewhere in the settings and back: the branch's rules.
    find<QAbstractButton>("zelto-settings-section-device")->click();
    find<QAbstractButton>("zelto-settings-section-sales")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().state().global);
    EXPECT_FALSE(find<QCheckBox>("zelto-operation-global")->isChecked());
    EXPECT_EQ(model().state().section, OperationSettingsSection::discounts);
    EXPECT_EQ(governs(), branchRules);
    click("zelto-operation-load");
    settle();
    EXPECT_EQ(shown("zelto-operation-description"), "Reglas de la sucursal");
    EXPECT_EQ(shown("zelto-operation-all-branches"), QString());
    // The branch's own 20 and not the 25 typed above: edits are parked by level as well as by
    // section.
    EXPECT_EQ(find<QLineEdit>("zelto-operation-value-maxDiscountBasisPoints")->text(), "20");

    // The company's edit comes back when its level is chosen.
    click("zelto-operation-global");
    // No load happens between the tick and this check, so the 25 comes from the parked edit. It
    // still counts as unsaved, and nothing has been written.
    EXPECT_EQ(find<QLineEdit>("zelto-operation-value-maxDiscountBasisPoints")->text(), "25");
    EXPECT_TRUE(model().dirty());
    EXPECT_EQ(settings.writeRequests(), 0);

    // Sections without a company level say nothing of it.
    choose(OperationSettingsSection::card);
    // The card section belongs to no level that could differ, so the line has no sentence to show.
    EXPECT_EQ(governs(), QString());
}

TEST_F(SettingsOperationsTest, RefreshingOverEditsAsksFirst)
{
    open();
    loadCash();
    type("zelto-operation-value-warningDifferenceCents", "70");
    // A load would replace the typed 70 with the service's value, so the press brings up a
    // question and sends nothing yet.
    click("zelto-operation-load");
    QCoreApplication::processEvents();
    auto* box = find<QMessageBox>("zelto-operation-discard");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "¿Descartar los cambios sin guardar?");
    EXPECT_EQ(service.count(kCashPath), 1) << "nothing read while asking";
    // Cancelling keeps the edit and the values read before, so the next press has to ask again.
    box->button(QMessageBox::Cancel)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(find<QLineEdit>("zelto-operation-value-warningDifferenceCents")->text(), "70");
    click("zelto-operation-load");
    QCoreApplication::processEvents();
    find<QPushButton>("zelto-operation-discard-confirm")->click();
    settle();
    // The first read came from loadCash() and the second from the confirmed refresh, which also
    // brings the field back to 50.
    EXPECT_EQ(service.count(kCashPath), 2);
    EXPECT_EQ(find<QLineEdit>("zelto-operation-value-warningDifferenceCents")->text(), "50");
}

// One save per fault: what the pane says, whether it blocks editing, and
// that the press reached the service at most once.
// What a save answers is read where the form is, however far down the
// pane it lies.
TEST_F(SettingsOperationsTest, TheSavesOutcomeIsBroughtIntoView)
{
    open();
    // Lower than the usual 700, so less of the pane fits in view and the notice has to be scrolled
    // to.
    window->resize(1024, 520);
    loadCash();
    type("zelto-operation-value-warningDifferenceCents", "61");
    click("zelto-operation-save");
    settle();
    auto* notice = find<QLabel>("zelto-operation-notice");
    ASSERT_EQ(notice->text(), "Configuración guardada en Quembino.");
    expectBroughtIntoView(notice);
}

// The terminals' confirmation too, below their assignments and the
// providers' connection, at the foot of the pane.
TEST_F(SettingsOperationsTest, TheAssignmentsSaveIsBroughtIntoView)
{
    open();
    click("zelto-terminal-load-assignments");
    settle();
    // One ticked terminal makes the draft differ from what was read; without a change the save
    // button stays disabled and the press would fail.
    click("zelto-terminal-shared-clip:C-1");
    click("zelto-terminal-save-assignments");
    settle();
    auto* notice = find<QLabel>("zelto-terminal-notice");
    ASSERT_EQ(notice->text(), "Asignaciones guardadas en Quembino.");
    expectBroughtIntoView(notice);
}

TEST_F(SettingsOperationsTest, AConfigurationSaveMeetsOneFaultAtATime)
{
    struct Case {
        const char* name;
        FakeServiceOperationSettingsFault fault;
        // Whether the service carries out the write, which is not the same as the pane being able
        // to confirm it. A lost answer, a malformed one, one for another branch and one held too
        // long all belong to writes that were applied.
        bool applied;
    };
    const Case cases[] = {
        {"confirmed", FakeServiceOperationSettingsFault::none, true},         {"dropped before", FakeServiceOperationSettingsFault::dropBefore, false},
        {"dropped after", FakeServiceOperationSettingsFault::dropAfter, true}, {"409", FakeServiceOperationSettingsFault::conflict, false},
        {"500", FakeServiceOperationSettingsFault::serverError, false},        {"another branch", FakeServiceOperationSettingsFault::anotherBranch, true},
        {"malformed", FakeServiceOperationSettingsFault::malformed, true},     {"held past the time-out", FakeServiceOperationSettingsFault::hold, true},
    };
    open();
    loadCash();
    // Raised before each save, giving 61 to 68 over the eight cases. Every press therefore has a
    // change to send, whether or not the save before it was applied.
    int amount = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counts are taken anew for each case, so the checks speak of this press alone.
        const int writes = settings.writeRequests();
        const int applied = settings.appliedChanges();
        type("zelto-operation-value-warningDifferenceCents", QString::number(++amount));
        settings.failNextWrite(c.fault);
        click("zelto-operation-save");
        if (c.fault == FakeServiceOperationSettingsFault::hold) {
            // The write has to reach the service before the clock moves, or there would be no held
            // request to run out of time. Advancing the transport's clock replaces the real wait.
            ASSERT_TRUE(QTest::qWaitFor([&] { return settings.writeRequests() == writes + 1; }, 20000));
            QTest::qWait(50);
            transportClock.advance(46s);
        }
        settle();
        EXPECT_EQ(settings.writeRequests(), writes + 1) << "one write per press";
        // The request count rises by one in every case and this one just where the service applied
        // the change, so a hidden retry would show in either.
        EXPECT_EQ(settings.appliedChanges(), applied + (c.applied ? 1 : 0));
        const auto& state = model().state();
        if (c.fault == FakeServiceOperationSettingsFault::none) {
            EXPECT_FALSE(state.needsReload);
            EXPECT_EQ(state.notice, "Configuración guardada en Quembino.");
            EXPECT_FALSE(find<QPushButton>("zelto-operation-save")->isEnabled());
            // A confirmed save leaves the pane editable with nothing to discard, so the reload
            // steps below are for the other cases.
            continue;
        }
        EXPECT_TRUE(state.needsReload);
        EXPECT_EQ(state.error, kOperationsUncertain);
        EXPECT_FALSE(find("zelto-operation-value-warningDifferenceCents")->isEnabled());
        EXPECT_FALSE(find<QPushButton>("zelto-operation-save")->isEnabled());
        expectLaidOut();
        // Only a read lets the pane edit again, showing what the service has.
        click("zelto-operation-load");
        QCoreApplication::processEvents();
        // The typed amount may still count as an unsaved edit, in which case the load asks first.
        // When no question appears, the read is already on its way.
        if (auto* confirm = find<QPushButton>("zelto-operation-discard-confirm"))
            confirm->click();
        settle();
        EXPECT_FALSE(model().state().needsReload);
        EXPECT_TRUE(find("zelto-operation-value-warningDifferenceCents")->isEnabled());
        EXPECT_EQ(settings.writeRequests(), writes + 1) << "nothing sent again";
    }
    // Both services note requests they found unacceptable; empty lists mean that every request in
    // the run was well formed for them.
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
    EXPECT_TRUE(settings.refusals.isEmpty()) << settings.refusals.join('\n').toStdString();
}

TEST_F(SettingsOperationsTest, AnotherAdministratorsChangeBetweenLoadAndSaveStopsTheWrite)
{
    open();
    loadCash();
    type("zelto-operation-value-warningDifferenceCents", "70");
    // The field changed at the service is not the one being edited. The save still has to stop,
    // because it compares the whole configuration with the one read and does so before writing.
    settings.values("cash", "branch").set("auditRetentionDays", 30);
    click("zelto-operation-save");
    settle();
    EXPECT_EQ(settings.writeRequests(), 0);
    EXPECT_EQ(model().state().error,
              "Quembino tiene otros cambios en esta configuración. Revisa tus datos y actualiza antes de guardar.");
    EXPECT_TRUE(model().state().needsReload);
    EXPECT_EQ(find<QLineEdit>("zelto-operation-value-warningDifferenceCents")->text(), "70") << "the edits stay";

    // The same values written differently are no change.
    click("zelto-operation-load");
    QCoreApplication::processEvents();
    find<QPushButton>("zelto-operation-discard-confirm")->click();
    settle();
    type("zelto-operation-value-warningDifferenceCents", "70");
    // 5000.0 and 5000 are the same amount, so the comparison goes by value and not by spelling;
    // this save goes through as the first write.
    settings.values("cash", "branch").set("warningDifferenceCents", JsonValue::number("5000.0"));
    click("zelto-operation-save");
    settle();
    EXPECT_EQ(settings.writeRequests(), 1);
    EXPECT_EQ(model().state().notice, "Configuración guardada en Quembino.");
    // The edited 70 pesos arrive as 7000 cents, and the 30 days set by the other administrator
    // survive, since the save started from the refreshed reading.
    EXPECT_EQ(writeJson(settings.values("cash", "branch")),
              R"({"approvalRequiredDifferenceCents":50000,"auditRetentionDays":30,"extraordinaryWithdrawCents":200000,)"
              R"("noteRequiredDifferenceCents":10000,"warningDifferenceCents":7000})");
}

TEST_F(SettingsOperationsTest, AFailedReadOfTheRegistersDataIsOfferedAgain)
{
    open();
    loadCash();
    type("zelto-operation-value-warningDifferenceCents", "70");
    const JsonValue registers = fake.registers;
    // The list now lacks the register of this session, so the read that follows a save cannot find
    // it, while the save itself is untouched.
    fake.registers = JsonValue(JsonValue::Array{FakeServiceAccount::makeRegister("reg-2", "Caja 2", "branch-1")});
    click("zelto-operation-save");
    settle();
    EXPECT_EQ(model().state().notice, "Configuración guardada. Falta actualizar la lectura del POS.");
    EXPECT_FALSE(model().state().needsReload) << "the save itself is confirmed";
    fake.registers = registers;
    // The retry repeats the read alone, with the register's list restored: the count of writes
    // stays at 1 to the end of the test.
    click("zelto-operation-retry-refresh");
    settle();
    EXPECT_EQ(model().state().notice, "Datos del POS actualizados.");
    EXPECT_FALSE(find<QPushButton>("zelto-operation-retry-refresh")->isVisible());
    EXPECT_EQ(settings.writeRequests(), 1);
}

TEST_F(SettingsOperationsTest, AReviewMarkAndTheAssignmentsMeetTheirFaults)
{
    open("admin");
    click("zelto-operation-guide");
    click("zelto-operation-onboarding-load");
    settle();
    // The mark is applied and its answer lost. The pane may not assume either result, so it drops
    // the steps, and the next read shows payments already marked.
    settings.failNextWrite(FakeServiceOperationSettingsFault::dropAfter);
    click("zelto-operation-review-payments");
    settle();
    EXPECT_FALSE(model().state().onboarding) << "the steps go until read again";
    EXPECT_EQ(model().state().error, kOperationsUncertain);
    EXPECT_EQ(settings.writeRequests(), 1);
    click("zelto-operation-onboarding-load");
    settle();
    ASSERT_TRUE(model().state().onboarding);
    EXPECT_TRUE(model().state().onboarding->isReviewed(ZeltoOperationOnboardingStep::payments));

    click("zelto-terminal-load-assignments");
    settle();
    ASSERT_TRUE(terminals().state().assignments);
    EXPECT_EQ(find<QPushButton>("zelto-terminal-load-assignments")->text(), "Actualizar asignaciones");
    EXPECT_FALSE(find("zelto-terminal-member-user-2")->isEnabled()) << "not eligible, no terminal of its own";
    click("zelto-terminal-shared-clip:C-1");
    // The change is applied, but the answer speaks of another branch, so the pane treats it as
    // unconfirmed and asks for a new reading.
    settings.failNextWrite(FakeServiceOperationSettingsFault::anotherBranch);
    click("zelto-terminal-save-assignments");
    settle();
    EXPECT_TRUE(terminals().state().assignmentsNeedReload);
    EXPECT_EQ(terminals().state().error,
              "No se pudo confirmar el cambio. Actualiza las asignaciones de Quembino antes de volver a guardar.");
    EXPECT_EQ(settings.writeRequests(), 2);
    click("zelto-terminal-load-assignments");
    settle();
    EXPECT_FALSE(terminals().state().assignmentsNeedReload);
    EXPECT_EQ(terminals().state().assignmentDraft->sharedTerminalKeys, QStringList{"clip:C-1"}) << "it had applied";

    // A save from a reading another administrator has since replaced.
    click("zelto-terminal-shared-mercado_pago_point:P-1");
    // Raising the revision makes the loaded assignments outdated. Unlike the configuration above,
    // this save is sent: the count goes from 2 to 3, and the pane then asks for a reload.
    ++settings.revision;
    click("zelto-terminal-save-assignments");
    settle();
    EXPECT_TRUE(terminals().state().assignmentsNeedReload);
    EXPECT_EQ(settings.writeRequests(), 3);
    click("zelto-terminal-load-assignments");
    settle();
    click("zelto-terminal-point-add");
    // The blanks around the number are trimmed before saving, so 77 is stored. The new terminal
    // also gets an empty label and starts out enabled.
    type("zelto-terminal-point-id-1", " 77 ");
    click("zelto-terminal-save-assignments");
    settle();
    EXPECT_EQ(terminals().state().notice, "Asignaciones guardadas en Quembino.");
    EXPECT_EQ(writeJson(*settings.assignments.find("pointTerminals")), R"([{"terminalId":"77","label":"","enabled":true}])");
    expectLaidOut();
}

// The guide's review mark, the assignments and a provider, each saved
// against every fault: the flag that blocks it, its sentence, and at most
// one write per press at the service.
TEST_F(SettingsOperationsTest, EveryOtherSaveMeetsEachFaultOnce)
{
    // Every fault except none: each entry must leave the save unconfirmed, so one set of checks
    // fits all of them.
    const FakeServiceOperationSettingsFault faults[] = {FakeServiceOperationSettingsFault::dropBefore, FakeServiceOperationSettingsFault::dropAfter,     FakeServiceOperationSettingsFault::conflict, FakeServiceOperationSettingsFault::serverError,
                            FakeServiceOperationSettingsFault::malformed,  FakeServiceOperationSettingsFault::anotherBranch, FakeServiceOperationSettingsFault::hold};
    open("admin");
    click("zelto-operation-guide");
    click("zelto-terminal-load-assignments");
    settle();
    click("zelto-terminal-provider-load");
    settle();
    // Arms the fault, presses once and waits for the end, moving the transport's clock when the
    // answer is held. The caller must have made the button usable, because click() rejects a
    // disabled one.
    const auto press = [&](const QString& button, FakeServiceOperationSettingsFault fault) {
        const int writes = settings.writeRequests();
        settings.failNextWrite(fault);
        click(button);
        if (fault == FakeServiceOperationSettingsFault::hold) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return settings.writeRequests() == writes + 1; }, 20000));
            QTest::qWait(20);
            transportClock.advance(46s);
        }
        settle();
        // Disarmed after every press, so a fault that was not used up cannot strike a later write.
        settings.failNextWrite(FakeServiceOperationSettingsFault::none);
        EXPECT_EQ(settings.writeRequests(), writes + 1) << "one write per press";
    };
    for (const FakeServiceOperationSettingsFault fault : faults) {
        SCOPED_TRACE(int(fault));
        // The review mark: the steps go until read again.
        settings.steps = parseJson(R"({"business":"pending","payments":"pending","operations":"pending"})");
        click("zelto-operation-onboarding-load");
        settle();
        press("zelto-operation-review-business", fault);
        EXPECT_FALSE(model().state().onboarding);
        EXPECT_EQ(model().state().error, kOperationsUncertain);

        // The assignments: blocked until read again.
        click("zelto-terminal-load-assignments");
        settle();
        // Whether the terminal starts out shared depends on which earlier faults were applied. The
        // test therefore notes the present value and expects the opposite, instead of a fixed one.
        const bool shared = terminals().state().assignmentDraft->sharedTerminalKeys.contains("clip:C-1");
        find<QCheckBox>("zelto-terminal-shared-clip:C-1")->click();
        ASSERT_NE(terminals().state().assignmentDraft->sharedTerminalKeys.contains("clip:C-1"), shared);
        press("zelto-terminal-save-assignments", fault);
        EXPECT_TRUE(terminals().state().assignmentsNeedReload);
        EXPECT_EQ(terminals().state().error,
                  "No se pudo confirmar el cambio. Actualiza las asignaciones de Quembino antes de volver a guardar.");
        EXPECT_FALSE(find("zelto-terminal-shared-clip:C-1")->isEnabled());

        // The provider: blocked until read again, the typed key already gone.
        click("zelto-terminal-provider-load");
        settle();
        // The fault's number is part of the name, so the draft differs from the stored provider
        // even after a pass whose save was applied.
        type("zelto-terminal-point-name", QStringLiteral("Caja %1").arg(int(fault)));
        type("zelto-terminal-credential-access-token", "tok");
        press("zelto-terminal-provider-save", fault);
        EXPECT_TRUE(terminals().state().providerNeedsReload);
        // The key is wiped from the draft whether or not the save is confirmed; trying again means
        // typing it again.
        EXPECT_TRUE(terminals().state().providerDraft.accessToken.isEmpty());
        EXPECT_EQ(terminals().state().error,
                  "No se pudo confirmar el guardado del proveedor. Consulta su configuración en Quembino.");
        EXPECT_FALSE(find("zelto-terminal-point-name")->isEnabled());
        // Reading the provider lifts the block, so the next pass finds its fields enabled.
        click("zelto-terminal-provider-load");
        settle();
        EXPECT_FALSE(terminals().state().providerNeedsReload);
    }
    EXPECT_TRUE(settings.refusals.isEmpty()) << settings.refusals.join('\n').toStdString();
    EXPECT_TRUE(operations.refusals.isEmpty()) << operations.refusals.join('\n').toStdString();
}

TEST_F(SettingsOperationsTest, AnotherRegisterBuildsThePaneAfreshAndACashButtonLeadsToTheRegister)
{
    open();
    loadCash();
    type("zelto-operation-value-warningDifferenceCents", "70");
    // Kept for comparing addresses only. The pane it points to goes with the old session and must
    // not be used once the register has changed.
    ZeltoConnectedOperationSettings* before = pane();
    ConnectedTest::await(account->selectRegister(QStringLiteral("reg-2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane() && pane() != before; }, 20000));
    // model() now reaches the new pane, whose scope must be the second register's.
    EXPECT_EQ(model().inputs().scope.registerID, QString("reg-2"));
    EXPECT_FALSE(model().state().configuration) << "nothing of the other scope's edits";
    click("zelto-settings-open-cash");
    // The button does not change a window itself; it leaves a request in the navigation, and the
    // test reads its destination there.
    ASSERT_TRUE(navigation.request());
    EXPECT_EQ(navigation.request()->destination, ZeltoSettingsNavigation::Destination::to(ZeltoSection::cash));
}

// A credential is typed, saved, and leaves no trace anywhere but in the
// one request that carried it.
TEST_F(SettingsOperationsTest, ACredentialReachesTheServiceOnceAndIsKeptNowhere)
{
    capturedOperations.clear();
    // Installed before open(), so messages from connecting and from building the pane are searched
    // as well.
    const QtMessageHandler previous = qInstallMessageHandler(captureOperations);
    open("admin");
    const QString secret = QStringLiteral("APP_USR-0123456789-secreto");
    const QString second = QStringLiteral("whsec-perdido-9876");
    auto* provider = find<QComboBox>("zelto-terminal-provider");
    EXPECT_EQ(provider->currentText(), "Mercado Pago Point");
    click("zelto-terminal-provider-load");
    settle();
    auto* token = find<QLineEdit>("zelto-terminal-credential-access-token");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    // An empty field means that the stored credential is kept, which is why the save stays
    // disabled until something is typed.
    EXPECT_EQ(token->placeholderText(), "Vacío conserva la credencial guardada");
    EXPECT_FALSE(find<QPushButton>("zelto-terminal-provider-save")->isEnabled());
    type("zelto-terminal-credential-access-token", secret);
    EXPECT_TRUE(find<QPushButton>("zelto-terminal-provider-save")->isEnabled());
    click("zelto-terminal-provider-save");
    settle();
    EXPECT_EQ(terminals().state().notice, "Proveedor guardado en Quembino.");
    // The field is emptied once the save is confirmed, so the value is left neither on screen nor
    // in the widget.
    EXPECT_TRUE(find<QLineEdit>("zelto-terminal-credential-access-token")->text().isEmpty());

    // A second one whose reply is lost.
    type("zelto-terminal-credential-webhook", second);
    // This value does reach the service, though its answer is lost, so it counts among the two
    // expected at the end.
    settings.failNextWrite(FakeServiceOperationSettingsFault::dropAfter);
    click("zelto-terminal-provider-save");
    settle();
    EXPECT_TRUE(terminals().state().providerNeedsReload);
    EXPECT_EQ(terminals().state().error, "No se pudo confirmar el guardado del proveedor. Consulta su configuración en Quembino.");
    EXPECT_TRUE(terminals().state().providerDraft.webhookSecret.isEmpty());
    QString text;
    // The draft's debug output is a fixed word in place of its fields, so printing it to a log
    // cannot reveal what was typed.
    QDebug(&text).nospace() << terminals().state().providerDraft;
    EXPECT_EQ(text, "ZeltoTerminalAdminProviderDraft(redacted)");

    // A third typed after a fresh read, never saved, and the pane left.
    const QString third = QStringLiteral("APP_USR-nunca-guardado");
    click("zelto-terminal-provider-load");
    settle();
    type("zelto-terminal-credential-access-token", third);
    EXPECT_EQ(terminals().state().providerDraft.accessToken, third);
    // Choosing another section is enough to wipe an unsaved credential. The pane still exists
    // while hidden, so its draft and its field can both be checked.
    click("zelto-settings-section-printing");
    QCoreApplication::processEvents();
    EXPECT_TRUE(terminals().state().providerDraft.accessToken.isEmpty());
    EXPECT_TRUE(find<QLineEdit>("zelto-terminal-credential-access-token")->text().isEmpty());
    qInstallMessageHandler(previous);
    for (const QByteArray& body : settings.providerBodies())
        EXPECT_FALSE(body.contains(third.toUtf8()));

    // Occurrences of both saved values are added up over all bodies: one each makes 2, and a
    // resend of either would make 3.
    int carried = 0;
    for (const QByteArray& body : settings.providerBodies())
        carried += body.count(secret.toUtf8()) + body.count(second.toUtf8());
    EXPECT_EQ(carried, 2) << "each reached the service once";
    for (const QString& message : capturedOperations)
        for (const QString& typed : {secret, second, third})
            EXPECT_FALSE(message.contains(typed)) << message.toStdString();
    // Beyond the application's own folder and the test's, the general configuration, cache and
    // data locations are searched, since settings or caches could be written there.
    const QStringList roots{ZeltoPaths::applicationSupport(), folder.path(),
                            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
                            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    for (const QString& root : roots) {
        QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            for (const QString& typed : {secret, second, third})
                EXPECT_FALSE(bytes.contains(typed.toUtf8())) << file.fileName().toStdString();
        }
    }
}

TEST_F(SettingsOperationsTest, AProviderSaveWhileAssignmentsAreLoadedMarksThemStale)
{
    open("admin");
    click("zelto-terminal-load-assignments");
    settle();
    auto* provider = find<QComboBox>("zelto-terminal-provider");
    provider->setCurrentIndex(0);
    // The signal is sent by hand because setting the index does not count as a choice by the user.
    // Index 0 is Clip, as the fields below show.
    Q_EMIT provider->activated(0);
    click("zelto-terminal-provider-load");
    settle();
    // This provider has no stored credential yet, so the field asks for a new one instead of
    // offering to keep one.
    EXPECT_EQ(find<QLineEdit>("zelto-terminal-credential-api-key")->placeholderText(), "Nueva credencial");
    click("zelto-terminal-clip-add");
    type("zelto-terminal-clip-serial-1", "SER-1");
    type("zelto-terminal-clip-url", "https://api.clip.example");
    click("zelto-terminal-provider-enabled");
    click("zelto-terminal-provider-save");
    settle();
    EXPECT_EQ(terminals().state().notice, "Proveedor guardado. Actualiza las asignaciones para ver su configuración.");
    // The assignments were read before the provider changed, so they are marked outdated and
    // cannot be saved until read again. The notice says so, in place of the plain confirmation.
    EXPECT_TRUE(terminals().state().assignmentsNeedReload);
    EXPECT_FALSE(find("zelto-terminal-save-assignments")->isEnabled());
    expectLaidOut();
}

// Scrolling "Ventas y caja" over its pickers, with the cashiers' terminals
// and each section's rules on screen, scrolls the pane and changes no
// assignment, no rule and no provider.
TEST_F(SettingsOperationsTest, TheWheelOverThePaneScrollsItAndChangesNoSetting)
{
    open("admin");
    click("zelto-terminal-load-assignments");
    settle();
    ASSERT_TRUE(terminals().state().assignments);
    for (const OperationSettingsSection section : ZeltoOperationSettingsSections::kAll) {
        SCOPED_TRACE(int(section));
        choose(section);
        // Each section is loaded first, so that its own pickers are on screen when the wheel
        // turns. Nothing has been edited, so no question about discarding appears.
        click("zelto-operation-load");
        settle();
        const WheelCheck::Outcome outcome = WheelCheck::turnOver(*window);
        // The lists of pickers really reached are checked first: an empty list of changes would
        // prove nothing if the wheel had met none.
        EXPECT_TRUE(outcome.turned.contains("zelto-operation-section"));
        EXPECT_FALSE(outcome.turned.filter("zelto-terminal-member-").isEmpty()) << outcome.turned.join(u' ').toStdString();
        EXPECT_EQ(outcome.changed.join(u'\n').toStdString(), "");
        EXPECT_EQ(outcome.unscrolled.join(u'\n').toStdString(), "");
        // A draft altered without notice would enable one of these buttons, so both being disabled
        // shows that the models are unchanged as well as the widgets.
        EXPECT_FALSE(find("zelto-terminal-save-assignments")->isEnabled());
        EXPECT_FALSE(find("zelto-operation-save")->isEnabled());
    }
    EXPECT_EQ(settings.writeRequests(), 0);
}

// Saves of the cash section through the pane as an administrator makes
// them, each meeting what a seed draws: a valid or a refused amount,
// another administrator's change, or one fault of the service. Counted at
// the service: no press may reach it twice nor apply twice, and each ends
// confirmed, refused before sending, or unconfirmed with editing blocked
// until a read. Left out of the suite:
//   build/tests/zelto_app_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*OperationSettingsStress*' [--seed N] [--runs N]
TEST_F(SettingsOperationsTest, DISABLED_OperationSettingsStress)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    std::printf("Fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed, seed, runs);
    // This generator gives the same sequence for the same seed on every standard library, and the
    // draws use plain remainders, so a printed seed replays the same choices.
    std::mt19937_64 random(seed);
    open();
    loadCash();
    // A fault in seven of ten saves.
    const FakeServiceOperationSettingsFault faults[] = {FakeServiceOperationSettingsFault::none,       FakeServiceOperationSettingsFault::none,       FakeServiceOperationSettingsFault::none,       FakeServiceOperationSettingsFault::dropBefore, FakeServiceOperationSettingsFault::dropAfter,
                            FakeServiceOperationSettingsFault::conflict,   FakeServiceOperationSettingsFault::serverError, FakeServiceOperationSettingsFault::malformed, FakeServiceOperationSettingsFault::hold,       FakeServiceOperationSettingsFault::anotherBranch};
    int repeated = 0, confirmed = 0, refused = 0, unconfirmed = 0, wrong = 0;
    for (int run = 0; run < runs; ++run) {
        const int writes = settings.writeRequests();
        const int applied = settings.appliedChanges();
        // The values before the press, for checking at the end of the run that an unsent save left
        // the service as it was.
        const std::string before = writeJson(settings.values("cash", "branch"));
        // One of twelve values decides the run: 0 types a refused amount, 1 lets another
        // administrator change the rules, and 2 to 11 take a fault from the table.
        const int draw = int(random() % 12);
        // Below the note threshold (100 pesos), so the section's order rule holds.
        int pesos = 1 + int(random() % 98);
        // Always a change, or the press would rightly do nothing.
        if (find<QLineEdit>("zelto-operation-value-warningDifferenceCents")->text() == QString::number(pesos))
            ++pesos;
        // The text for draw 0 is not a valid amount, so that run is expected to end in the pane
        // without a request.
        type("zelto-operation-value-warningDifferenceCents", draw == 0 ? QStringLiteral("1,5.0") : QString::number(pesos));
        // The random number of days may happen to equal the one already held. That run is then an
        // ordinary save and is counted as confirmed.
        if (draw == 1)
            settings.values("cash", "branch").set("auditRetentionDays", int(random() % 1000));
        // No fault is combined with a refused amount or a rival change, so each run has a single
        // cause for its result.
        const FakeServiceOperationSettingsFault fault = draw < 2 ? FakeServiceOperationSettingsFault::none : faults[random() % std::size(faults)];
        settings.failNextWrite(fault);
        click("zelto-operation-save");
        if (fault == FakeServiceOperationSettingsFault::hold && draw >= 2) {
            // A held write that does not arrive counts as wrong instead of ending the test, so the
            // remaining runs still take place.
            if (!QTest::qWaitFor([&] { return settings.writeRequests() == writes + 1; }, 20000))
                ++wrong;
            QTest::qWait(20);
            transportClock.advance(46s);
        }
        settle();
        // A save refused before sending leaves its setting unused; clearing it keeps it away from
        // the next run.
        settings.failNextWrite(FakeServiceOperationSettingsFault::none);
        if (settings.writeRequests() > writes + 1 || settings.appliedChanges() > applied + 1)
            ++repeated;
        const auto& state = model().state();
        // True for exactly one write since the start of the run. Together with the state it
        // decides which of the results below applies.
        const bool sent = settings.writeRequests() == writes + 1;
        if (state.notice == QString::fromUtf8(OperationSettingsModel::kSaved) && !state.needsReload) {
            ++confirmed;
            // The sentence alone is not enough: the service must hold the typed pesos as cents, 37
            // as 3700 for example.
            if (*settings.values("cash", "branch").find("warningDifferenceCents")->exactInteger() != pesos * 100)
                ++wrong;
        } else if (!sent && state.error) {
            // Nothing was sent and the pane gave a reason. Refused amounts and changes by another
            // administrator end here.
            ++refused;
        } else if (state.needsReload && state.error == kOperationsUncertain
                   && !find("zelto-operation-value-warningDifferenceCents")->isEnabled()
                   && !find<QPushButton>("zelto-operation-save")->isEnabled()) {
            // All four signs are required together: the flag, its sentence, the locked field and
            // the disabled button. If one is missing, the run counts as wrong.
            ++unconfirmed;
        } else {
            ++wrong;
            std::printf("run %d (draw %d, fault %d): not confirmed, refused nor blocked: %s / %s\n", run, draw, int(fault),
                        qPrintable(state.error.value_or(QString())), qPrintable(state.notice.value_or(QString())));
        }
        // Without a write the service's values must be as before, except in draw 1, where the test
        // itself changed them.
        if (!sent && writeJson(settings.values("cash", "branch")) != before && draw != 1)
            ++wrong;
        // A run that ended in trouble is followed by a read, so the next one starts from a pane
        // that can be edited. The question about discarding is answered if it appears.
        if (state.needsReload || state.error) {
            click("zelto-operation-load");
            QCoreApplication::processEvents();
            if (auto* confirm = find<QPushButton>("zelto-operation-discard-confirm"))
                confirm->click();
            settle();
            if (model().state().needsReload || !find("zelto-operation-value-warningDifferenceCents")->isEnabled())
                ++wrong;
        }
    }
    std::printf("%d repeated writes; every save confirmed, refused before sending, or shown unconfirmed with editing "
                "blocked until a successful read (%d confirmed, %d refused before sending, %d unconfirmed, %d wrong)\n",
                repeated, confirmed, refused, unconfirmed, wrong);
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(wrong, 0);
    // Each run falls into one of the three results or into wrong, so this sum also notices a run
    // that was not counted.
    EXPECT_EQ(confirmed + refused + unconfirmed, runs);
}

}  // namespace

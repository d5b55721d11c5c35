/*
 * Drives the settings window's section for branches, registers and operators end to end: real
 * widgets and a real account talk to a loopback service that can be told to fail the next write. A
 * test opens the section, edits through the sheet or the row buttons, waits until the model is
 * idle, then compares the message shown with what the service recorded as applied. The central
 * rule is that a change ends confirmed, refused, or pending with a way to resolve it, and is not
 * applied twice. Pending changes live in a journal on disk, so some tests read it directly or have
 * a killed process write it. Time moves by hand through two fake clocks, one for the age of a
 * change and one for request time-outs.
 */
#include <cinttypes>
#include <cstdio>
#include <random>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "admin/organization/ZeltoOrganizationAdminJournal.h"
#include "admin/organization/screen/ZeltoOrganizationAdminView.h"
#include "admin/organization/screen/ZeltoOrganizationEditorFrame.h"
#include "admin/organization/screen/ZeltoOrganizationRowDelegate.h"
#include "admin/organization/screen/ZeltoOrganizationRows.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "connected/session/AccountTestFixture.h"
#include "support/FakeServiceOrganization.h"
#include "support/LayoutCheck.h"
#include "support/TestChild.h"
#include "support/TestOption.h"
#include "platform/ZeltoPaths.h"
#include "ui/ZeltoSettingsNavigation.h"

namespace {

using OrganizationFault = FakeServiceOrganization::Fault;
using Kind = OrganizationFault::Kind;
using namespace std::chrono_literals;

// For kinds that need no HTTP status or error code, which stay at 0 and empty. Refusals carry
// both, so the tests build those separately.
OrganizationFault only(Kind kind)
{
    return OrganizationFault{kind, 0, std::nullopt};
}

// Expected in two situations: right after a write whose outcome is unknown, and again when asking
// for the result does not find the change. In both the change stays recorded, and no other can be
// started from the pane.
const QString kPending =
    QStringLiteral("El cambio está pendiente de confirmación. Consulta el resultado antes de guardar otro.");
const QString kCreated = QStringLiteral("Caja creada. Puedes seleccionarla en la lista.");
const QString kOrganizationNotSent = QStringLiteral("Zelto no pudo enviar el cambio. Revisa tu conexión.");
// The general refusal, expected for 400, 404 and a 422 whose code has no text of its own. 401,
// 403, a plain 409 and seat_capacity_exceeded have their own messages.
const QString kRefused = QStringLiteral("Quembino no aceptó el cambio. Revisa los datos e inténtalo de nuevo.");
// Also how the stress run recognises a release: it compares the model's notice with this text, so
// a change of wording here changes what that run counts as released.
const QString kReleased =
    QStringLiteral("Se liberó el cambio pendiente: Quembino no lo muestra. Puedes hacerlo de nuevo.");

// The "Cajas y operadores" section of the settings window over an
// administrator's session, served by the loopback service over TLS.
class SettingsOrganizationTest : public AccountTest {
protected:
    ZeltoSettingsNavigation navigation;
    // Built from the base fixture's service and fake, which exist by the time the members of this
    // class are constructed.
    FakeServiceOrganization organization{service, fake};
    // Measures how old a pending change is; tests move it 11 minutes to get past the ten-minute
    // wait for a release. Request time-outs run on the base fixture's transportClock instead, so
    // the two can be advanced independently.
    FakeClock clock;
    // Declared after navigation and clock, which it is handed by reference and by pointer, so that
    // it is destroyed before them.
    std::unique_ptr<ZeltoSettingsWorkspace> window;
    // The next write of the account meets a refused connection: the reads
    // before it go through.
    bool refuseNextWrite = false;

    void SetUp() override
    {
        // The base goes first, since setRole edits the context of the fake. The result is an
        // administrator with a second branch, branch-2, and two operators: m-1 active in one
        // branch, and m-2 suspended in both. Several tests rely on exactly that difference, so
        // changing these members changes what they check.
        AccountTest::SetUp();
        setRole("admin");
        organization.branches.push_back(FakeServiceOrganization::branch("branch-2", "Norte"));
        organization.members = {
            FakeServiceOrganization::member("m-1", "user-7", "Luz", "Ventas", {"branch-1"}),
            FakeServiceOrganization::member("m-2", "user-8", "Raúl", "Supervisor", {"branch-1", "branch-2"}, true),
        };
    }
    void TearDown() override
    {
        // The window was given a raw pointer to the account that the base fixture owns, so it has
        // to go before the base tears down.
        window.reset();
        AccountTest::TearDown();
    }
    // Copies the user out of the context, changes the role and puts the copy back. The context
    // must already hold a user, because the result of find is dereferenced. Tests that want
    // another role call this before openWindow.
    void setRole(const QString& role)
    {
        JsonValue user = *fake.context.find("user");
        user.set("role", role);
        fake.context.set("user", user);
    }
    void openWindow()
    {
        ready();
        // Waits for the moment the account turns busy, which is when a write begins, and only then
        // makes the service refuse connections. Setting the fault any earlier would also hit the
        // reads that load the pane. The account is the context object, so the connection ends with
        // it.
        QObject::connect(account.get(), &ZeltoConnectedAccount::changed, account.get(), [this] {
            if (refuseNextWrite && account->isBusy()) {
                // Cleared first so that the fault is armed once: later changed signals, including
                // those of the same write, find the flag down.
                refuseNextWrite = false;
                service.setConnectionFault(FakeService::ConnectionFault::refused);
                // Connections already open would not be affected by refusing new ones, so a
                // kept-alive connection could still carry the write.
                service.dropConnections();
            }
        });
        ZeltoSettingsWorkspace::Actions actions;
        actions.account = account.get();
        actions.clock = &clock;
        window = std::make_unique<ZeltoSettingsWorkspace>(ZeltoSettingsMode::connected, navigation, std::move(actions));
        window->resize(1024, 700);
        window->show();
    }
    void openTeam()
    {
        openWindow();
        ASSERT_TRUE(find<QAbstractButton>("zelto-settings-section-team"));
        find<QAbstractButton>("zelto-settings-section-team")->click();
        // The pane is built on the click but loads its data afterwards. The test may go on only
        // when a snapshot has arrived and the model is idle; before that the lists are empty and
        // the buttons may not reflect the data.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane() && model()->state().snapshot && !model()->state().busy; },
                                    20000))
            << model()->state().failure.value_or("").toStdString();
    }
    // The section is listed for `role`, and its pane says who may instead
    // of reading anything.
    void expectToldWhoAdministers(const QString& role)
    {
        setRole(role);
        openWindow();
        EXPECT_TRUE(find("zelto-settings-section-kiosk"));
        auto* section = find<QAbstractButton>("zelto-settings-section-team");
        ASSERT_TRUE(section);
        section->click();
        // Not settle(), which goes through the pane's model: for these roles there is no pane to
        // ask.
        QCoreApplication::processEvents();
        EXPECT_FALSE(pane()) << "no administration for this role";
        auto* placeholder = find("zelto-settings-team-placeholder");
        ASSERT_TRUE(placeholder);
        auto* notice = placeholder->findChild<QLabel*>("zelto-settings-role-notice");
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), QStringLiteral("Las sucursales, las cajas y los operadores los administra un "
                                                 "administrador o el propietario de la cuenta."));
        // Both counts are request totals, so their sum is 0 only if neither address was asked even
        // once.
        EXPECT_EQ(service.count("/api/branches") + service.count("/api/mobile/team"), 0) << "nothing read";
        checkLayout();
    }
    ZeltoOrganizationAdminView* pane() const
    {
        return window->findChild<ZeltoOrganizationAdminView*>(QStringLiteral("zelto-organization-admin"));
    }
    // Needs a pane, so call it only once the section is open. It can still return null, as it does
    // for an account without the module.
    ZeltoOrganizationAdminModel* model() const { return pane()->model(); }
    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    // Checks that the button is enabled because QAbstractButton::click() does nothing on a
    // disabled one; the test would then go on and fail later, far from the cause.
    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
    }
    // Waits for the model to finish, then lets queued events reach the widgets, so that labels and
    // the sheet match the state. The condition is tested before any waiting, so the action before
    // it must already have marked the model busy; one that ended at once passes straight through.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model()->state().busy; }, 30000));
        QCoreApplication::processEvents();
    }
    void type(const QString& name, const QString& text)
    {
        auto* edit = find<QLineEdit>(name);
        ASSERT_TRUE(edit) << name.toStdString();
        // Selecting first makes the typed keys replace the old text. An empty text sends no keys,
        // so it leaves the field as it was rather than clearing it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Opens "Nueva caja", types the name and presses "Crear caja".
    void submitRegister(const QString& name)
    {
        click("zelto-organization-section-registers");
        click("zelto-organization-new-register");
        ASSERT_TRUE(pane()->editor());
        type("zelto-organization-register-name", name);
        click("zelto-organization-editor-submit");
    }
    // Presses a row's button in a long list of the pane.
    void clickRow(const QString& list, const QString& id)
    {
        auto* view = find<QListView>(list);
        ASSERT_TRUE(view) << list.toStdString();
        const auto* rows = qobject_cast<ZeltoOrganizationRows*>(view->model());
        const QModelIndex index = rows->indexOf(id);
        ASSERT_TRUE(index.isValid()) << id.toStdString();
        // Scrolled first because visualRect is relative to the viewport: a row out of view would
        // give a point outside it, and the click would miss.
        view->scrollTo(index);
        const QString text = index.data(ZeltoOrganizationRows::buttonRole).toString();
        // An empty text is how the model says a row has no button, as for a member whose role
        // cannot be edited here.
        ASSERT_FALSE(text.isEmpty()) << "no button on " << id.toStdString();
        const QRect button =
            ZeltoOrganizationRowDelegate::buttonRect(view->visualRect(index), view->fontMetrics(), text);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    }
    QString failure() const { return model()->state().failure.value_or(QString()); }
    QString notice() const { return model()->state().notice.value_or(QString()); }
    // Counts by content: the service records an applied register as the word register, a space and
    // its name. A name used once per test therefore gives 0 or 1, and 2 would mean the change was
    // applied twice.
    int appliedRegisters(const QString& name) const
    {
        return int(organization.applied().count(QStringLiteral("register ") + name));
    }
    // The window, and the editor's sheet when one is open (a window of its own).
    void checkLayout()
    {
        // Pending layout requests are handled first, so the check measures final positions and not
        // those from before the last change.
        QCoreApplication::processEvents();
        QStringList faults = LayoutCheck::faults(*window);
        if (pane() && pane()->editor())
            faults += LayoutCheck::faults(*pane()->editor());
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }
};

TEST_F(SettingsOrganizationTest, AnOwnerAdministersTheTeam)
{
    setRole("owner");
    openWindow();
    EXPECT_TRUE(find("zelto-settings-section-team"));
}

TEST_F(SettingsOrganizationTest, ASupervisorIsToldWhoAdministersTheTeam)
{
    expectToldWhoAdministers("supervisor");
}

TEST_F(SettingsOrganizationTest, ACashierIsToldWhoAdministersTheTeam)
{
    expectToldWhoAdministers("cajero");
}

TEST_F(SettingsOrganizationTest, AnAdministratorWithoutThePOSModuleSeesOnlyWhy)
{
    // Spaces around the role and a capital letter do not matter: the account still counts as an
    // administrator. That is why a pane exists here, where other roles get a placeholder, and the
    // reason shown is the module.
    setRole(" Administrador ");
    JsonValue modules = JsonValue::emptyArray();
    modules.push(JsonValue("kiosk"));
    fake.context.set("activeModules", modules);
    openWindow();
    find<QAbstractButton>("zelto-settings-section-team")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("zelto-organization-unavailable"));
    // The pane is there to show the notice but has no model, so helpers that read its state, such
    // as settle() and failure(), cannot be used in this test.
    EXPECT_FALSE(pane()->model());
    EXPECT_EQ(service.count("/api/branches") + service.count("/api/mobile/team"), 0) << "nothing read";
    checkLayout();
}

TEST_F(SettingsOrganizationTest, ListsAndCreatesABranchWithTheCountryInCapitals)
{
    openTeam();
    EXPECT_TRUE(find("zelto-organization-edit-branch-branch-2"));
    checkLayout();
    click("zelto-organization-new-branch");
    ASSERT_TRUE(pane()->editor());
    EXPECT_FALSE(pane()->editor()->submitButton()->isEnabled());
    type("zelto-organization-branch-name", "Sur");
    type("zelto-organization-branch-country", "mx");
    // The field keeps what was typed; the capitals appear only in what is saved, checked below as
    // MX.
    EXPECT_EQ(find<QLineEdit>("zelto-organization-branch-country")->text(), "mx");
    checkLayout();
    click("zelto-organization-editor-submit");
    settle();
    EXPECT_EQ(notice(), "Sucursal creada con sus datos confirmados.");
    EXPECT_FALSE(pane()->editor());
    const JsonValue& made = organization.branches.back();
    EXPECT_EQ(made.find("address")->find("country")->toQString(), "MX");
    EXPECT_TRUE(find("zelto-organization-edit-branch-" + made.find("documentId")->toQString()));

    // A duplicate name keeps the sheet and what was typed.
    click("zelto-organization-new-branch");
    // Differs from the existing Sur only in case and surrounding spaces, and must still count as
    // the same name.
    type("zelto-organization-branch-name", " sur ");
    type("zelto-organization-branch-city", "Puebla");
    click("zelto-organization-editor-submit");
    settle();
    EXPECT_EQ(failure(), "Ya existe una sucursal con ese nombre.");
    ASSERT_TRUE(pane()->editor());
    EXPECT_EQ(find<QLineEdit>("zelto-organization-branch-city")->text(), "Puebla");
    EXPECT_EQ(find<QLabel>("zelto-organization-editor-failure")->text(), "Ya existe una sucursal con ese nombre.");
    EXPECT_TRUE(find<QLabel>("zelto-organization-failure")->text().isEmpty()) << "the sheet shows it";
    // One entry for the first branch; the duplicate added none.
    EXPECT_EQ(organization.applied().size(), 1);
}

TEST_F(SettingsOrganizationTest, EveryFaultEndsConfirmedRefusedOrPendingWithAWayOut)
{
    // One fault and where it must end. pending says whether the change stays recorded, editorOpen
    // whether the sheet keeps the draft, and applied how many times the service carried it out. A
    // pending row has its sheet closed, because the draft has already become a recorded change.
    struct Row {
        const char* name;
        OrganizationFault fault;
        FakeService::ConnectionFault connection;
        bool timeOut;
        bool pending;
        QString message;
        bool editorOpen;
        int applied;
        // After "Consultar resultado": the confirmation, or release once
        // ten minutes have passed.
        bool confirmsOnRecovery;
    };
    using CF = FakeService::ConnectionFault;
    const auto refuse = [](int status, std::optional<QString> code = std::nullopt) {
        return OrganizationFault{Kind::refuse, status, std::move(code)};
    };
    // What matters is whether the outcome is known. A plain refusal leaves nothing pending and
    // keeps the sheet open for another try. A 500, a 409 with SCOPE_CHANGED or a 200 that applied
    // nothing leaves doubt, so the change stays pending with 0 applied. The failing read-back is
    // the opposite case: applied once but not confirmed, so asking for the result is enough to
    // settle it.
    const std::vector<Row> rows = {
        {"answered", {}, CF::none, false, false, kCreated, false, 1, false},
        {"dropped before it applied", only(Kind::dropBefore), CF::none, false, true, kPending, false, 0, false},
        {"dropped after it applied", only(Kind::dropAfter), CF::none, false, false, kCreated, false, 1, false},
        {"400", refuse(400), CF::none, false, false, kRefused, true, 0, false},
        {"401", refuse(401), CF::none, false, false, "La sesión venció. Vuelve a conectar tu cuenta.", true, 0, false},
        {"403", refuse(403), CF::none, false, false, "Tu cuenta perdió el permiso para realizar esta operación.", true,
         0, false},
        {"404", refuse(404), CF::none, false, false, kRefused, true, 0, false},
        {"409", refuse(409), CF::none, false, false, "La configuración cambió. Consulta los datos actuales.", true, 0,
         false},
        {"422", refuse(422, QStringLiteral("INVALID")), CF::none, false, false, kRefused, true, 0, false},
        {"409 SCOPE_CHANGED", refuse(409, QStringLiteral("SCOPE_CHANGED")), CF::none, false, true, kPending, false, 0,
         false},
        {"422 seat_capacity_exceeded", refuse(422, QStringLiteral("seat_capacity_exceeded")), CF::none, false, false,
         "Tu suscripción alcanzó el límite de operadores.", true, 0, false},
        {"500", refuse(500), CF::none, false, true, kPending, false, 0, false},
        {"an unapplied 200", only(Kind::unapplied), CF::none, false, true, kPending, false, 0, false},
        {"a failing read-back", only(Kind::malformedReadBack), CF::none, false, true, kPending, false, 1, true},
        {"silent until the time-out", only(Kind::hold), CF::none, true, false, kCreated, false, 1, false},
        {"a refused connection", {}, CF::refused, false, false, kOrganizationNotSent, true, 0, false},
    };
    openTeam();
    // A second view of the stored record, separate from the model's state, so that the checks
    // below compare what is on disk with what the pane believes.
    const auto journal = ZeltoOrganizationAdminJournal::inApplicationSupport();
    const auto owner = model()->service().owner();
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new name per row, from Caja F1 upwards, so that the count of applied registers belongs
        // to this row alone and no row meets the name of an earlier one.
        const QString name = QStringLiteral("Caja F%1").arg(++number);
        organization.failNextWrite(row.fault);
        refuseNextWrite = row.connection == CF::refused;
        submitRegister(name);
        if (number == 1)
            checkLayout();
        if (row.timeOut) {
            // The clock may move only once the service holds the request; before that there might
            // be no deadline for it yet. One millisecond past the newest deadline then times it
            // out without real waiting.
            ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > 0; }, 20000));
            transportClock.advance(*transportClock.newestDeadline() + 1ms);
        }
        if (row.connection != CF::none) {
            // The connection is restored only after the change has ended, since restoring it
            // sooner could let the write through. It must be back before the next row, which needs
            // the service.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model()->state().busy; }, 60000));
            service.setConnectionFault(CF::none);
        }
        settle();
        EXPECT_EQ(journal.pending(owner).has_value(), row.pending);
        EXPECT_EQ(model()->state().pending.has_value(), row.pending);
        // Picks where the message is expected. Among rows with nothing pending, only the
        // confirmation begins with Caja, so it is read from the notice; the others come from the
        // failure. A new row whose refusal began with that word would be looked up in the wrong
        // place.
        EXPECT_EQ(row.pending || !row.message.startsWith("Caja") ? failure() : notice(), row.message);
        EXPECT_EQ(bool(pane()->editor()), row.editorOpen);
        EXPECT_EQ(appliedRegisters(name), row.applied);
        if (row.editorOpen) {
            EXPECT_EQ(find<QLineEdit>("zelto-organization-register-name")->text(), name) << "the draft stays";
            // Closes the refused draft so that the next row can open a sheet of its own.
            find<QAbstractButton>("zelto-organization-editor-cancel")->click();
            QCoreApplication::processEvents();
        }
        if (row.pending) {
            EXPECT_TRUE(find<QWidget>("zelto-organization-pending")->isVisible());
            EXPECT_FALSE(find<QAbstractButton>("zelto-organization-new-register")->isEnabled());
            click("zelto-organization-recover");
            settle();
            if (row.confirmsOnRecovery) {
                EXPECT_EQ(notice(), kCreated);
            } else {
                // Not finding the change proves nothing yet, as it could still arrive, so the
                // record stays and only a release can end it.
                EXPECT_EQ(failure(), kPending) << "not visible: it stays";
                click("zelto-organization-release");
                ASSERT_TRUE(pane()->confirmation());
                find<QAbstractButton>("zelto-organization-release-confirm")->click();
                settle();
                // The first attempt comes before any time has passed on the clock and must be
                // turned down with the record kept.
                EXPECT_EQ(failure(), "El cambio aún podría llegar a Quembino. Vuelve a consultar en unos minutos.");
                EXPECT_TRUE(journal.pending(owner)) << "too early to give up";
                // Just over the ten minutes, so the same two clicks now succeed.
                clock.advance(11min);
                click("zelto-organization-release");
                find<QAbstractButton>("zelto-organization-release-confirm")->click();
                settle();
                EXPECT_EQ(notice(), kReleased);
            }
            EXPECT_FALSE(journal.pending(owner));
        }
        EXPECT_LE(appliedRegisters(name), 1) << "never twice";
    }
    // Four rows stay pending and are not found: dropped before it applied, 409 SCOPE_CHANGED, 500
    // and the unapplied 200. The four applied registers come from other rows: answered, dropped
    // after it applied, the failing read-back and the time-out. A row added to the table may
    // change either number.
    EXPECT_EQ(journal.releasedReasons(owner).size(), 4);
    EXPECT_EQ(organization.applied().size(), 4);
}

TEST_F(SettingsOrganizationTest, TheSheetKeepsReturnForAValidFormAndCannotBeClosedWhileBusy)
{
    openTeam();
    click("zelto-organization-section-registers");
    click("zelto-organization-new-register");
    ZeltoOrganizationEditorFrame* sheet = pane()->editor();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->objectName(), "zelto-organization-editor-register");
    type("zelto-organization-register-code", "C_1");
    // Only the code has been typed so far. Counting writes shows that Return did not get round the
    // disabled button.
    QTest::keyClick(find<QLineEdit>("zelto-organization-register-code"), Qt::Key_Return);
    EXPECT_EQ(organization.writes(), 0) << "Return does nothing while the form is not valid";
    type("zelto-organization-register-name", "Caja 5");
    type("zelto-organization-register-code", "C-5");
    // Holding the reply keeps the sheet busy for as long as the test needs to try closing it.
    organization.failNextWrite(only(Kind::hold));
    QTest::keyClick(find<QLineEdit>("zelto-organization-register-code"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > 0; }, 20000));
    EXPECT_TRUE(sheet->isBusy());
    // Two separate ways to close, the Escape key and close(), since each could get past a check
    // made only for the other. Events are then processed in case the closing was queued.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane()->editor() && pane()->editor()->isVisible()) << "not while the change runs";
    EXPECT_FALSE(find<QAbstractButton>("zelto-organization-editor-cancel")->isEnabled());
    // From here the sheet pointer is not used again: the change ends, the sheet closes, and the
    // test asks the pane for its editor afresh.
    transportClock.advance(*transportClock.newestDeadline() + 1ms);
    settle();
    EXPECT_EQ(notice(), kCreated);
    EXPECT_FALSE(pane()->editor());
    EXPECT_EQ(appliedRegisters("Caja 5"), 1);
}

TEST_F(SettingsOrganizationTest, TheOperatorEditorCutsToOneBranchAndLocksASuspendedOperator)
{
    openTeam();
    click("zelto-organization-section-operators");
    QCoreApplication::processEvents();
    const auto* rows = qobject_cast<ZeltoOrganizationRows*>(find<QListView>("zelto-organization-operators")->model());
    EXPECT_EQ(rows->data(rows->indexOf("m-1"), ZeltoOrganizationRows::buttonRole).toString(), "Permisos");
    EXPECT_EQ(rows->data(rows->indexOf("m-1"), Qt::AccessibleTextRole).toString(), "Luz");
    EXPECT_EQ(rows->rows().front().captions,
              (QStringList{QString::fromUtf8("luz@ejemplo.mx · Ventas"), "Centro"}));
    click("zelto-organization-invite");
    auto* role = find<QComboBox>("zelto-organization-operator-role");
    role->setCurrentIndex(1);
    // The order matters: branch-2 is switched on before branch-1. When the role changes to one
    // with a single branch, the first one switched on is kept, so branch-2 stays although branch-1
    // comes first by name.
    find<QCheckBox>("zelto-organization-operator-branch-branch-2")->setChecked(true);
    find<QCheckBox>("zelto-organization-operator-branch-branch-1")->setChecked(true);
    type("zelto-organization-operator-email", " Nueva@Ejemplo.MX ");
    EXPECT_TRUE(pane()->editor()->submitButton()->isEnabled());
    checkLayout();
    role->setCurrentIndex(0);
    EXPECT_EQ(find<QComboBox>("zelto-organization-operator-branch")->currentData().toString(), "branch-2")
        << "the first one switched on";
    click("zelto-organization-editor-submit");
    settle();
    EXPECT_EQ(notice(), "Invitación registrada. La entrega depende del servicio de correo.");
    // The address was typed with spaces and capitals and arrives trimmed and in lower case, with
    // just the one branch that was kept.
    EXPECT_EQ(organization.applied(), QStringList{"invitation nueva@ejemplo.mx branch-2"});

    clickRow("zelto-organization-operators", "m-2");
    checkLayout();
    EXPECT_FALSE(find<QComboBox>("zelto-organization-operator-role")->isEnabled()) << "suspended: locked";
    auto* suspended = find<QCheckBox>("zelto-organization-operator-suspended");
    EXPECT_TRUE(suspended->isChecked());
    // With the role locked, lifting the suspension is the change this sheet sends, and the service
    // records it as suspended 0.
    suspended->setChecked(false);
    click("zelto-organization-editor-submit");
    settle();
    EXPECT_EQ(notice(), "Permisos del operador confirmados.");
    EXPECT_EQ(organization.applied().last(), "member m-2 suspended 0");
}

// The service writes its roles in its own case: a "ventas" and a
// "supervisor" get "Permisos" like any operator, the editor starts from the
// role they have, and an unchanged sheet changes nothing. A member who
// cannot be edited says why where the button would be.
TEST_F(SettingsOrganizationTest, RolesAsTheServiceWritesThemAndWhyAMemberIsLocked)
{
    organization.members = {
        FakeServiceOrganization::member("m-1", "user-7", "Luz", "ventas", {"branch-1"}),
        FakeServiceOrganization::member("m-2", "user-8", "Raúl", "supervisor", {"branch-1", "branch-2"}),
        FakeServiceOrganization::member("m-3", "user-9", "Eva", "contador", {"branch-1"}),
    };
    openTeam();
    click("zelto-organization-section-operators");
    QCoreApplication::processEvents();
    const auto* rows = qobject_cast<ZeltoOrganizationRows*>(find<QListView>("zelto-organization-operators")->model());
    for (const char* id : {"m-1", "m-2"})
        EXPECT_EQ(rows->data(rows->indexOf(id), ZeltoOrganizationRows::buttonRole).toString(), "Permisos") << id;
    // No button text means no button, so the reason has to reach the reader through the
    // description checked next.
    EXPECT_EQ(rows->data(rows->indexOf("m-3"), ZeltoOrganizationRows::buttonRole).toString(), QString());
    EXPECT_EQ(rows->data(rows->indexOf("m-3"), Qt::AccessibleDescriptionRole).toString(),
              QString::fromUtf8("eva@ejemplo.mx · Contador. Centro. "
                                "Su rol no es Ventas ni Supervisor: su acceso no se cambia desde aquí."));
    checkLayout();

    clickRow("zelto-organization-operators", "m-2");
    ASSERT_TRUE(pane()->editor());
    EXPECT_EQ(find<QComboBox>("zelto-organization-operator-role")->currentText(), "Supervisor");
    click("zelto-organization-editor-submit");
    settle();
    EXPECT_EQ(failure(), "Los permisos siguen iguales.");
    // The sheet saw that nothing differed although the service writes supervisor in lower case and
    // the sheet shows Supervisor. A comparison that minded case would have sent a change here.
    EXPECT_EQ(organization.applied(), QStringList());
    // Cancelled only if still open, then waited for, because the next clickRow must open a new
    // sheet rather than meet this one.
    if (pane()->editor())
        find<QAbstractButton>("zelto-organization-editor-cancel")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane()->editor(); }, 5000));

    clickRow("zelto-organization-operators", "m-2");
    find<QCheckBox>("zelto-organization-operator-branch-branch-2")->setChecked(false);
    click("zelto-organization-editor-submit");
    settle();
    EXPECT_EQ(notice(), "Permisos del operador confirmados.");
    // Only branch-1 is left, and the role goes out as Supervisor even though it was read in lower
    // case.
    EXPECT_EQ(organization.applied(), QStringList{"member m-2 Supervisor branch-1"});
}

TEST_F(SettingsOrganizationTest, ALostReplyClosesTheSheetAndABannerOffersTheResultAfterARestart)
{
    openTeam();
    organization.failNextWrite(only(Kind::dropBefore));
    submitRegister("Caja 9");
    settle();
    EXPECT_FALSE(pane()->editor());
    EXPECT_TRUE(find<QWidget>("zelto-organization-pending")->isVisible());
    checkLayout();

    // Another window of the same account finds it on its own load.
    window.reset();
    openTeam();
    EXPECT_TRUE(model()->state().pending);
    EXPECT_TRUE(find<QWidget>("zelto-organization-pending")->isVisible());
    EXPECT_TRUE(find<QAbstractButton>("zelto-organization-recover")->isEnabled());
}

// Another process of the program records a change, as a change does
// before it sends it, and is killed there.
ZELTO_TEST_CHILD(recordOrganizationChangeThenHang)
{
    const ZeltoOrganizationAdminJournal journal(arguments.at(0), QStringLiteral("Quembino Zelto/Conectado/Administración"));
    // Must be the owner of the account the parent test opens, because pending changes are looked
    // up by owner. With another one the banner would not appear.
    const auto owner = ZeltoOrganizationAdminJournal::Owner{"tenant-1", "tdoc-1", "user-1"};
    auto lease = journal.acquire(owner);
    ZeltoOrganizationAdminPending pending;
    pending.command.change = ZeltoOrganizationAdminCommand::CreateRegister{{"Caja 7", "", "branch-1"}};
    pending.beforeIDs = {"reg-1", "reg-2"};
    pending.requestedAt = ZeltoDate::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(18, 0), Qt::UTC)).secondsSinceReference;
    journal.store(pending, *lease);
    // Said only after store has returned, so a parent that reads this word knows the record is
    // written.
    TestChild::sayThenWait("stored");
    return 0;
}

TEST_F(SettingsOrganizationTest, AProgramKilledBetweenRecordingAndSendingLeavesTheBannerAndAWayOut)
{
    QProcess child;
    TestChild::start(child, "recordOrganizationChangeThenHang", {ZeltoPaths::applicationSupport()});
    // Waiting for output is what puts the kill after the record and not before it. The wait after
    // the kill makes sure the process is gone before the window looks at the journal.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    child.kill();
    child.waitForFinished();

    openTeam();
    EXPECT_TRUE(model()->state().pending);
    EXPECT_TRUE(find<QWidget>("zelto-organization-pending")->isVisible());
    click("zelto-organization-recover");
    settle();
    EXPECT_EQ(failure(), kPending) << "never sent: the service does not show it";
    EXPECT_EQ(appliedRegisters("Caja 7"), 0);
    clock.advance(11min);
    click("zelto-organization-release");
    find<QAbstractButton>("zelto-organization-release-confirm")->click();
    settle();
    EXPECT_EQ(notice(), kReleased);
    EXPECT_FALSE(model()->state().pending);
    // Asking for the result and releasing only read from the service. A resend during either would
    // show up here, even one that failed.
    EXPECT_EQ(organization.writes(), 0) << "nothing was sent, then or since";
    EXPECT_TRUE(find<QAbstractButton>("zelto-organization-new-branch")->isEnabled());
}

TEST_F(SettingsOrganizationTest, AChosenRegisterRebuildsThePaneAndAnOpenOrderRefusesIt)
{
    openTeam();
    click("zelto-organization-section-registers");
    QCoreApplication::processEvents();
    EXPECT_TRUE(find("zelto-organization-selected-reg-1"));
    // Stands for an order in progress: while the scope is locked, choosing another register must
    // fail and leave reg-1 selected.
    navigation.setScopeLocked(true, *account->scope());
    click("zelto-organization-select-register-reg-2");
    settle();
    EXPECT_EQ(failure(), "Termina o vacía la orden en Vender para seleccionar otra caja.");
    EXPECT_EQ(account->scope()->registerID, QString("reg-1"));

    navigation.setScopeLocked(false, *account->scope());
    // Kept only to be compared with the new pane. It is not dereferenced later, as the old pane
    // may be deleted once the register changes.
    ZeltoOrganizationAdminView* before = pane();
    click("zelto-organization-select-register-reg-2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return account->scope()->registerID == QString("reg-2"); }, 20000));
    // Asks the window for the pane it now shows. A search by object name could still come upon the
    // old pane while both exist.
    const auto shown = [&] { return qobject_cast<ZeltoOrganizationAdminView*>(window->pane(ZeltoSettingsSection::team)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() && shown() != before && shown()->model()->state().snapshot; }, 20000));
    // The registers were on view before the change; a rebuilt pane starts again at the branches,
    // which also shows that it is a new one.
    EXPECT_EQ(shown()->section(), ZeltoOrganizationAdminView::SectionID::branches);
    EXPECT_EQ(shown()->model()->service().scope.registerID, QString("reg-2"));
}

// The fault run, left out of the suite (whose fault table meets each fault
// once):
//   build/tests/zelto_app_tests --gtest_also_run_disabled_tests
//     --gtest_filter='*OrganizationStress*' [--seed N] [--runs N]
// Each change (a register, a branch or an invitation) meets one fault drawn
// from the run's seed, through the model the pane uses, the real account
// and journal; then the way out an administrator takes: "Consultar
// resultado", ten minutes later "Liberar cambio", and the released change
// made again, as its notice invites. The service counts what it applied by
// content.
TEST_F(SettingsOrganizationTest, DISABLED_OrganizationStress)
{
    const uint64_t seed = testSeed();
    const int runs = testRuns(100);
    // Printed before anything can fail, so that a broken run can be replayed. The draws come in a
    // fixed order, first the fault and then the kind of change; adding a draw or a fault gives old
    // seeds a different run.
    std::printf("Organization fault run of seed %" PRIu64 " (replay it with --seed %" PRIu64 "), %d runs\n", seed,
                seed, runs);
    std::mt19937_64 random(seed);
    openTeam();
    const auto owner = model()->service().owner();
    const auto journal = ZeltoOrganizationAdminJournal::inApplicationSupport();
    using Intent = ZeltoOrganizationAdminService::Intent;
    // The empty fault appears twice on purpose. The first is a normal answer; the last marks the
    // slot for a refused connection and is recognised by its position, so new faults go before it.
    // With 12 entries, a draw of 23 gives index 11, the refused connection.
    const std::vector<OrganizationFault> faults = {
        {}, only(Kind::dropBefore), only(Kind::dropAfter), {Kind::refuse, 400, {}}, {Kind::refuse, 409, {}},
        {Kind::refuse, 409, QStringLiteral("SCOPE_CHANGED")}, {Kind::refuse, 422, QStringLiteral("seat_capacity_exceeded")},
        {Kind::refuse, 500, {}}, only(Kind::unapplied), only(Kind::malformedReadBack), only(Kind::hold), {},
    };
    int doubles = 0, confirmed = 0, refused = 0, released = 0, remade = 0, stuck = 0;
    for (int run = 0; run < runs; ++run) {
        const size_t faultIndex = size_t(random() % faults.size());
        const bool refuseConnection = faultIndex == faults.size() - 1;
        const int kind = int(random() % 3);
        Intent intent;
        // The line the service should record for this change, spelled as it spells it. The run
        // number makes it unique, so its count tells how often this one change was applied.
        QString applied;
        if (kind == 0) {
            const QString name = QStringLiteral("Caja S%1").arg(run);
            intent.change = Intent::CreateRegister{{name, "", "branch-1"}};
            applied = QStringLiteral("register ") + name;
        } else if (kind == 1) {
            const QString name = QStringLiteral("Sucursal S%1").arg(run);
            ZeltoOrganizationBranchDraft draft;
            draft.name = name;
            intent.change = Intent::CreateBranch{draft};
            applied = QStringLiteral("branch ") + name;
        } else {
            const QString email = QStringLiteral("s%1@ejemplo.mx").arg(run);
            intent.change = Intent::Invite{email, {ZeltoOrganizationOperatorRole::sales, {"branch-2"}, std::nullopt}};
            applied = QStringLiteral("invitation ") + email + QStringLiteral(" branch-2");
        }
        organization.failNextWrite(faults[faultIndex]);
        refuseNextWrite = refuseConnection;
        model()->save(intent);
        if (faults[faultIndex].kind == Kind::hold) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > 0; }, 20000));
            transportClock.advance(*transportClock.newestDeadline() + 1ms);
        }
        settle();
        // Put back after the change has ended and before recovery, which needs to reach the
        // service. When no connection fault was set this changes nothing.
        service.setConnectionFault(FakeService::ConnectionFault::none);
        bool done = model()->state().notice.has_value();
        bool wasReleased = false;
        // Follows the administrator's order: ask for the result first, and release only if that
        // confirms nothing. A change refused outright is not pending and skips all of this.
        if (!done && model()->state().pending) {
            model()->recovery();
            settle();
            done = model()->state().notice.has_value();
            if (!done) {
                clock.advance(11min);
                model()->release(QStringLiteral("prueba"));
                settle();
                wasReleased = model()->state().notice == kReleased;
                done = model()->state().notice.has_value();
            }
        }
        // "Puedes hacerlo de nuevo": only a change the service never
        // applied may be made again.
        if (wasReleased) {
            // The hardest check on a release: if the first attempt had reached the service after
            // all, this second one would bring the count to 2 and add 1 to doubles.
            model()->save(intent);
            settle();
            remade += model()->state().notice.has_value() && !journal.pending(owner) ? 1 : 0;
        }
        const int count = int(organization.applied().count(applied));
        doubles += std::max(0, count - 1);
        // Sorts each change into one outcome and tests it against the service. Still pending
        // counts as stuck. Confirmed must have been applied exactly once, and refused must have
        // been applied 0 times and show a message; otherwise stuck goes up too. A released change
        // is judged by doubles alone.
        if (journal.pending(owner)) {
            ++stuck;
        } else if (wasReleased) {
            ++released;
        } else if (done) {
            ++confirmed;
            stuck += count == 1 ? 0 : 1;
        } else {
            ++refused;
            stuck += count == 0 && model()->state().failure ? 0 : 1;
        }
    }
    std::printf("%" PRIu64 " seed, %d runs: %d double changes (one branch, register or invitation per change); every "
                "change confirmed, refused with its message, or pending and offered for 'Consultar resultado' (%d "
                "confirmed, %d refused, %d released after 'Consultar resultado' and %d of them made again, %d "
                "wrong)\n",
                seed, runs, doubles, confirmed, refused, released, remade, stuck);
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(stuck, 0);
}

// An operator's "Permisos" is pressed from the keyboard too: Tab reaches the
// list, the arrows an operator, and Return or Space opens her permissions.
// Assistive technology reads the row's own text: her name, then the rest of
// the row and its button.
TEST_F(SettingsOrganizationTest, AnOperatorsPermissionsOpenFromTheKeyboard)
{
    openTeam();
    click("zelto-organization-section-operators");
    QCoreApplication::processEvents();
    auto* list = find<QListView>("zelto-organization-operators");
    ASSERT_TRUE(list);
    const auto* rows = qobject_cast<ZeltoOrganizationRows*>(list->model());
    EXPECT_EQ(rows->data(rows->indexOf("m-1"), Qt::AccessibleDescriptionRole).toString(),
              QString::fromUtf8("luz@ejemplo.mx · Ventas. Centro. Permisos"));
    EXPECT_TRUE(list->focusPolicy() & Qt::TabFocus);
    // Here suspended does two jobs. It says whether to press Down to reach m-2, and since only
    // that member is suspended, the checkbox in the sheet then tells whose permissions were
    // opened.
    struct Case {
        const char* name;
        Qt::Key key;
        bool suspended;
    };
    const Case cases[] = {{"Return on Raúl", Qt::Key_Return, true}, {"Space on Luz", Qt::Key_Space, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->setFocus(Qt::TabFocusReason);
        // The list remembers its current row between cases. Home puts it back on m-1, so one press
        // of Down leads to m-2.
        QTest::keyClick(list, Qt::Key_Home);
        ASSERT_EQ(list->currentIndex(), rows->indexOf("m-1"));
        if (c.suspended)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, c.key);
        ASSERT_TRUE(pane()->editor());
        EXPECT_EQ(find<QCheckBox>("zelto-organization-operator-suspended")->isChecked(), c.suspended);
        find<QAbstractButton>("zelto-organization-editor-cancel")->click();
        // The sheet may close a little after the click, and the next case needs the list to
        // receive its keys again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane()->editor(); }, 5000));
    }
}

}  // namespace

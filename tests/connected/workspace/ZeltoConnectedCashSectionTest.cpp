/*
 * Drives the register's cash section as an operator would, clicking and typing in its widgets, and
 * then checks the screen against what the fake cash service recorded. The service's sessions,
 * applied counts and scripted faults are the state shared by the tests and the loopback replies.
 * One fixture opens the register for a cashier; the one derived from it lets a test choose
 * operator, role and zone first and adds helpers for the sheets. Printer, context and journal must
 * be prepared before the register opens. Asynchronous results are awaited before they are
 * asserted.
 */
#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "connected/cash/ZeltoConnectedCashAuditPanel.h"
#include "connected/cash/ZeltoConnectedCashClosePanel.h"
#include "connected/cash/ZeltoConnectedCashDecisionPanel.h"
#include "connected/cash/ZeltoConnectedCashHistoryPanel.h"
#include "connected/cash/ZeltoConnectedCashJournal.h"
#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/cash/ZeltoConnectedCashMovementPanel.h"
#include "connected/cash/ZeltoConnectedCashOpenPanel.h"
#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "connected/cash/ZeltoConnectedCashRevisionPanel.h"
#include "connected/cash/ZeltoConnectedCashView.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "domain/ZeltoMoney.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/EscPosDecoder.h"
#include "support/FakeServiceCash.h"
#include "support/LayoutCheck.h"
#include "support/LoopbackPrinter.h"
#include "support/PdfTools.h"
#include "support/ScopedTimeZone.h"

// The register's cash section in the real window of 1,024 × 700, over the
// loopback service's cash shifts, on the test's clock.

namespace {

// Gives the layout up to two seconds to come to rest and then measures it afresh. The result of
// the wait is dropped on purpose: faults that remain are in the returned text, one to a line, so
// comparing it with "" prints them when a test fails. Pass the sheet itself to check a sheet,
// since the root given is what gets measured.
std::string faultsOfCashSection(const QWidget& root)
{
    ScreenTest::drain();
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return LayoutCheck::faults(root).isEmpty(); }, 2000);
    return LayoutCheck::faults(root).join(QLatin1Char('\n')).toStdString();
}

// Keeps the fake cash service, its role and the signed-in context in step. Tests change the
// service directly through `cash` to prepare a state, and use the widgets for what the operator
// does.
class CashSectionTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // The cash journal lives in the data folder.
        useOwnDataFolder();
        // A fixed time that the cash service and the workspace share. Tests derive from it the
        // times of closes, the day the history opens at and the 300 seconds before a write may be
        // released.
        workspaceClock.setNow(QDateTime(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc()));
        cash.emplace(operations, fake, workspaceClock);
        // A cashier, who may not authorise.
        JsonValue context = FakeServiceAccount::makeContext("user-1", "tenant-1", "tdoc-1", "branch-1");
        // find() gives a pointer to const; the cast edits the local `context` in place, which is
        // allowed because that object is not const itself. It has to happen before the copy into
        // fake.context.
        const_cast<JsonValue*>(context.find("user"))->set("role", "cajero");
        fake.context = context;
        // The role lives in two places: the context tells the program what to offer, and this
        // tells the cash service who is asking. Whoever changes one must change the other, as
        // signInAs and signInBeforeOpening do.
        cash->role = QStringLiteral("cajero");
        // The register's shift, for its badge and for the cash section
        // alike, is the cash service's.
        service.on("GET", QStringLiteral("/api/mobile/pos/sessions/current"), [this](const FakeService::Request& request) {
            if (!fake.authorised(request))
                return FakeService::Reply::empty(401);
            return cash->currentReply(request);
        });
    }
    // Signs in, opens the workspace at the size the section must fit and returns without waiting
    // for the register to settle or choosing a section. Callers wait for initialRegisterSettled
    // and then go to the cash section.
    ZeltoConnectedRegisterWorkspace& registerOpen()
    {
        ready();
        open(true);
        workspace->resize(1024, 700);
        ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
        EXPECT_NE(open, nullptr);
        return *open;
    }
    // The text of the state content's title or status on screen.
    bool showsText(const QString& text) const
    {
        // Whole labels are compared, so a text that is part of a longer one does not count, and
        // labels hidden with another state are passed over.
        for (QLabel* label : named("zelto-connected-cash")->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return true;
        return false;
    }
    ZeltoConnectedCashOpenPanel* openPanel() const { return sheet<ZeltoConnectedCashOpenPanel>(); }
    // The sheet of that kind on screen, if any.
    template <class Sheet>
    Sheet* sheet() const
    {
        // A sheet that was closed may still be a hidden child of the window, so visibility decides
        // and not mere existence.
        for (Sheet* shown : workspace->findChildren<Sheet*>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    }
    ZeltoConnectedCashView* view() const { return workspace->findChild<ZeltoConnectedCashView*>(); }
    // Asked of the workspace at each call and not kept, so it follows whichever register is open
    // after signInAs.
    ZeltoConnectedCashModel& model() const { return workspace->registerWorkspace()->cash(); }
    // The named control of the cash section, on screen and enabled.
    bool offered(const char* name) const
    {
        // False covers three cases alike: no such button, a hidden one and a disabled one.
        auto* control = named<QPushButton>(name);
        return control && control->isVisible() && control->isEnabled();
    }
    QString actionFailure() const
    {
        // Empty when the line is missing or hidden, so comparing with an empty string checks that
        // no failure shows.
        auto* line = named<QLabel>("zelto-connected-cash-action-failure");
        return line && line->isVisible() ? line->text() : QString();
    }
    // Another operator takes the register, and its cash section.
    void signInAs(const QString& user, const QString& role)
    {
        // The window stays open through the change. The old operator is signed out before the fake
        // service takes the new identity, and restore() below then signs in from the session saved
        // for the new one.
        ConnectedTest::await(account->signOut());
        fake.userId = user;
        JsonValue context = FakeServiceAccount::makeContext(user, "tenant-1", "tdoc-1", "branch-1");
        const_cast<JsonValue*>(context.find("user"))->set("role", role);
        // The same business, in its own zone.
        context.set("tenant", *fake.context.find("tenant"));
        // Replaced only after the line above has read the tenant of the context still in use.
        fake.context = context;
        cash->role = role;
        saveSession(destination("reg-1", user));
        ConnectedTest::await(account->restore());
        // A failed ASSERT leaves this helper only; the calling test goes on and will fail at its
        // own next wait.
        ASSERT_TRUE(account->scope());
        // The register is fetched again on each poll, since the one seen before signing out need
        // not be the one now open.
        ASSERT_TRUE(until([&] {
            ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
            return open && open->state().initialRegisterSettled;
        }));
        workspace->setSection(ZeltoSection::cash);
    }
    // Types a count into the close sheet's row of `denomination`.
    static void count(ZeltoConnectedCashClosePanel& sheet, int64_t denomination, const QString& quantity)
    {
        // The row's name ends in the value in cents: 50'000 names the row of the 500.00 note,
        // 10'000 that of the 100.00 one.
        ScreenTest::type(
            sheet.findChild<QLineEdit*>(QStringLiteral("zelto-connected-denomination-") + QString::number(denomination)),
            quantity);
    }

    // The register's receipt printer, on loopback: to be given before the
    // register opens.
    void giveReceiptPrinter()
    {
        // The printer learns its loopback route first, and then the pointer is set that open()
        // hands to the workspace. Setting it after the register has opened would leave the
        // workspace with the null pointer it was built with.
        receipt.emplace();
        receipt->printer.save(receipt->network.route());
        printer = &receipt->printer;
    }

    FakeServiceOperations operations{service, fake};
    // Optional because it is built in SetUp, once the clock has been set and the base fixture is
    // up.
    std::optional<FakeServiceCash> cash;
    // The printer is constructed from `settings`, so the settings must stay declared before it.
    struct ReceiptPrinter {
        LoopbackPrinter network;
        ZeltoMemorySettingsStore settings;
        ZeltoThermalPrinter printer{settings};
    };
    // Outlives the workspace, which the fixture's tear-down closes.
    std::optional<ReceiptPrinter> receipt;
};

// A cashier's morning: the cash section says there is no shift, the
// opening sheet takes the fund, the section shows the open shift with the
// fund as the expected cash, a withdrawal is recorded and an extraordinary
// one is held back; every state and sheet fit the window.
TEST_F(CashSectionTest, ACashierOpensTheShiftFromTheCashSection)
{
    // SetUp opens no shift, so the section starts in its "Sin turno abierto" state.
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return shown("zelto-connected-cash") && showsText(QStringLiteral("Sin turno abierto")); }));
    EXPECT_TRUE(showsText(QStringLiteral("Registra el fondo inicial para abrir la caja.")));
    EXPECT_EQ(faultsOfCashSection(*workspace), "");

    // The sheet is looked up straight after the click without a wait, so the button must open it
    // within the click itself.
    named<QPushButton>("zelto-connected-cash-open")->click();
    ZeltoConnectedCashOpenPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // The view's panel() names the sheet it has open; other tests use the same value to check that
    // a sheet has gone.
    EXPECT_EQ(workspace->findChild<ZeltoConnectedCashView*>()->panel(), QStringLiteral("opening"));
    EXPECT_EQ(faultsOfCashSection(*panel), "");
    ScreenTest::type(panel->findChild<QLineEdit*>(QStringLiteral("zelto-connected-opening-fund")),
                     QStringLiteral("500.00"));
    panel->findChild<QPushButton*>(QStringLiteral("zelto-connected-opening-submit"))->click();
    // Both conditions are awaited together, because the sheet closing does not yet mean that the
    // section shows the new shift.
    ASSERT_TRUE(until([&] { return openPanel() == nullptr && showsText(QStringLiteral("Turno abierto")); }))
        << (openPanel() ? ScreenTest::failureText(*openPanel()).toStdString() : "") << " state "
        << int(open.cash().state().kind) << " " << open.cash().state().message.toStdString();

    ASSERT_NE(cash->current(), nullptr);
    // The typed 500.00 arrives as 50'000 cents.
    EXPECT_EQ(cash->current()->opening, 50'000);
    EXPECT_EQ(cash->applied["open"], 1);
    // The figure's label carries its caption as accessible description, which tells it from other
    // labels showing the same amount. No cash has been sold or moved yet, so the expected cash
    // equals the fund of 50'000.
    bool expected = false;
    for (QLabel* label : named("zelto-connected-cash")->findChildren<QLabel*>())
        expected = expected || (label->isVisible() && label->accessibleDescription() == QStringLiteral("Efectivo esperado")
                                && label->text() == ZeltoMoney::formatted(50'000));
    EXPECT_TRUE(expected) << "the fund is the expected cash";
    EXPECT_EQ(faultsOfCashSection(*workspace), "");

    // A withdrawal; then one at the branch's extraordinary threshold, which a
    // cashier is not offered to send.
    const auto movementSheet = [&] {
        // Returns null both before the sheet exists and after it is hidden, so the same lambda
        // serves to find it and to wait for its end.
        auto* sheet = workspace->findChild<ZeltoConnectedCashMovementPanel*>();
        return sheet && sheet->isVisible() ? sheet : nullptr;
    };
    // Fills a withdrawal with its amount and reason. The reason line is found by its placeholder
    // among all the sheet's line edits, so changing that wording would leave the reason empty
    // here.
    const auto fill = [&](ZeltoConnectedCashMovementPanel& sheet, const QString& amount) {
        ScreenTest::button(sheet, QStringLiteral("Retiro"))->click();
        ScreenTest::type(sheet.findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-movement-amount")), amount);
        for (QLineEdit* line : sheet.findChildren<QLineEdit*>())
            if (line->placeholderText() == QStringLiteral("Motivo (obligatorio)"))
                ScreenTest::type(line, QStringLiteral("Pago a proveedor"));
    };
    named<QPushButton>("zelto-connected-cash-movement-open")->click();
    ZeltoConnectedCashMovementPanel* sheet = movementSheet();
    ASSERT_NE(sheet, nullptr);
    fill(*sheet, QStringLiteral("200.00"));
    EXPECT_EQ(faultsOfCashSection(*sheet), "");
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-movement-submit"))->click();
    // The notice and the closed sheet together show that the write was confirmed; checking the
    // service before that could catch it halfway.
    ASSERT_TRUE(until([&] { return movementSheet() == nullptr && shown("zelto-connected-cash-notice"); }));
    EXPECT_EQ(named<QLabel>("zelto-connected-cash-notice")->text(), QStringLiteral("Movimiento registrado."));
    ASSERT_EQ(cash->current()->movements.size(), 1u);
    // 200.00 typed, 20'000 cents recorded; the amount is kept positive though it is a withdrawal.
    EXPECT_EQ(cash->current()->movements[0].cents, 20'000);

    // The section may be laid out anew after the movement, so the button is looked for again and
    // no earlier pointer is used.
    ASSERT_TRUE(until([&] { return named<QPushButton>("zelto-connected-cash-movement-open") != nullptr; }));
    named<QPushButton>("zelto-connected-cash-movement-open")->click();
    sheet = movementSheet();
    ASSERT_NE(sheet, nullptr);
    // Exactly the threshold and not a cent more: the limit is inclusive, so this amount already
    // counts as extraordinary.
    fill(*sheet, ZeltoMoney::input(cash->extraordinaryCents));
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("zelto-connected-cash-movement-extraordinary"))->isVisible());
    EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-movement-submit"))->isEnabled());
    EXPECT_EQ(faultsOfCashSection(*sheet), "");
    // The submit button is off, so the sheet is left by rejecting it.
    sheet->reject();
    ASSERT_TRUE(until([&] { return movementSheet() == nullptr; }));
    // Still the one withdrawal of 200.00; the extraordinary amount did not reach the service.
    EXPECT_EQ(cash->applied["movements"], 1);
}

// A notice answers what was just done in the section: told while the
// cashier stays, not on a later visit, which shows the shift as it is.
TEST_F(CashSectionTest, ANoticeIsNotToldAgainOnALaterVisit)
{
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    workspace->setSection(ZeltoSection::cash);
    // The first read must be over before the model is used directly, so that the opening does not
    // meet a read still running.
    ASSERT_TRUE(until([&] { return showsText(QStringLiteral("Sin turno abierto")) && !model().busy(); }));
    // Opened through the model and not through the sheet: the notice comes from the finished
    // operation, whoever started it.
    ConnectedTest::await(model().open(50'000, QString()));
    ASSERT_TRUE(until([&] { return shown("zelto-connected-cash-notice") && showsText(QStringLiteral("Turno abierto")); }));
    EXPECT_EQ(named<QLabel>("zelto-connected-cash-notice")->text(), QStringLiteral("Turno abierto."));

    // Leaving and coming back makes a new visit within the same window; the shift itself is
    // unchanged.
    workspace->setSection(ZeltoSection::register_);
    workspace->setSection(ZeltoSection::cash);
    // The visit's own read has to finish first, or the missing notice might just mean that the
    // section was not drawn yet.
    ASSERT_TRUE(until([&] { return showsText(QStringLiteral("Turno abierto")) && !model().busy(); }));
    EXPECT_FALSE(shown("zelto-connected-cash-notice"));
    EXPECT_EQ(cash->applied["open"], 1);
}

// Only a visit of the section reads the shift: entering reads it, a payment
// event while it is shown reads it again, "Actualizar" once however often it
// is pressed meanwhile, and out of the section nothing reads it.
TEST_F(CashSectionTest, TheShiftIsReadOnEachVisitAndOnEachPaymentWhileShown)
{
    // An open shift's figures are read with the branch's thresholds, which
    // nothing but the cash model asks for.
    cash->openShift(10'000);
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    // Counts the requests for the thresholds. As the cash model alone asks for them, one more
    // request means one more reading of the open shift.
    const auto reads = [&] { return service.count(QStringLiteral("/api/mobile/pos/cash-control/settings")); };
    // Taken before the first visit, so whatever the opening of the register asked for is left out
    // of the differences below.
    const int before = reads();
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return !open.cash().busy() && reads() == before + 1; }));
    // The event is handed straight to the register, so no live connection is needed: entering gave
    // before + 1, this gives before + 2.
    open.receive(ZeltoConnectedRegisterEvent::paymentUpdate);
    ASSERT_TRUE(until([&] { return !open.cash().busy() && reads() == before + 2; }));

    // "Actualizar" pressed twice quickly reads once.
    auto* view = workspace->findChild<ZeltoConnectedCashView*>();
    named<QPushButton>("zelto-connected-cash-refresh")->click();
    // The view must be working as soon as the click returns; that is what turns the button off
    // before a second press can arrive.
    EXPECT_TRUE(view->isWorking());
    EXPECT_FALSE(named<QPushButton>("zelto-connected-cash-refresh")->isEnabled());
    // A click on a disabled button emits nothing, so the total becomes before + 3 and not before +
    // 4.
    named<QPushButton>("zelto-connected-cash-refresh")->click();
    ASSERT_TRUE(until([&] { return !view->isWorking() && !open.cash().busy(); }));
    EXPECT_EQ(reads(), before + 3);
    EXPECT_TRUE(named<QPushButton>("zelto-connected-cash-refresh")->isEnabled());

    workspace->setSection(ZeltoSection::register_);
    open.receive(ZeltoConnectedRegisterEvent::paymentUpdate);
    // Nothing is expected to happen, so there is no condition to wait for; pending events are run
    // before the count is compared.
    ScreenTest::drain();
    EXPECT_EQ(reads(), before + 3) << "out of the section a payment reads no shift";
}

// A movement whose reply is lost after the service applied it: the banner
// takes the screen, the sheet closes, nothing may be written, and the
// verification settles it from the audit once.
TEST_F(CashSectionTest, ALostReplyIsVerifiedFromTheBannerAndBlocksWritesMeanwhile)
{
    // The shift exists on the service before the register opens, so the section shows it on its
    // first visit.
    cash->openShift(10'000);
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return showsText(QStringLiteral("Turno abierto")) && !open.cash().busy(); }));
    // The service will record the movement and then lose the reply. The script is filed under the
    // operation's name and set after the section was read, so it is the movement that meets it.
    cash->faults["movements"] = FakeServiceCash::Script{FakeServiceCash::Fault::applyThenDrop, 500, QString()};

    named<QPushButton>("zelto-connected-cash-movement-open")->click();
    auto* sheet = workspace->findChild<ZeltoConnectedCashMovementPanel*>();
    ASSERT_NE(sheet, nullptr);
    ScreenTest::type(sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-movement-amount")),
                     QStringLiteral("50"));
    sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-movement-submit"))->click();
    // Waiting for the model as well as the banner makes sure that the lost request has been given
    // up before the buttons are checked.
    ASSERT_TRUE(until([&] { return shown("zelto-connected-cash-recovery") && !open.cash().busy(); }));
    EXPECT_EQ(workspace->findChild<ZeltoConnectedCashView*>()->panel(), std::nullopt) << "the sheet closed";
    const auto offered = [&](const char* name) {
        auto* control = named<QPushButton>(name);
        return control && control->isVisible() && control->isEnabled();
    };
    // Until the outcome is known, a second movement could record the same money twice, and a close
    // could be made on figures that may lack the first. Refreshing reads and writes nothing, so it
    // stays offered.
    EXPECT_FALSE(offered("zelto-connected-cash-movement-open"));
    EXPECT_FALSE(offered("zelto-connected-cash-close"));
    EXPECT_TRUE(offered("zelto-connected-cash-refresh"));
    EXPECT_TRUE(offered("zelto-connected-cash-reconcile")) << "the cashier's own write";
    EXPECT_EQ(faultsOfCashSection(*workspace), "");

    named<QPushButton>("zelto-connected-cash-reconcile")->click();
    ASSERT_TRUE(until([&] { return !shown("zelto-connected-cash-recovery") && !open.cash().busy(); }))
        << named<QLabel>("zelto-connected-cash-recovery-failure")->text().toStdString();
    // Still one: the verification found the movement in the audit and did not send it again.
    EXPECT_EQ(cash->applied["movements"], 1);
    // The buttons come back with the next drawing of the section, which may be later than the
    // banner's end.
    EXPECT_TRUE(until([&] { return offered("zelto-connected-cash-movement-open"); }));
}

// The sheets of the closed shifts and of the audit trail, and the ways out
// of a cash write whose outcome is unknown, through the same window.
class CashSheetsTest : public CashSectionTest {
protected:
    // Signed in as `user` with `role` instead of the cashier, before the
    // register opens; the branch's zone `zone` when given.
    void signInBeforeOpening(const QString& user, const QString& role, const char* zone = nullptr)
    {
        // Changes only what the fake service will answer. The account signs in later, in
        // cashShown(), which saves a session for fake.userId, so this has to be called before it.
        JsonValue context = FakeServiceAccount::makeContext(user, "tenant-1", "tdoc-1", "branch-1");
        const_cast<JsonValue*>(context.find("user"))->set("role", role);
        // Sets the zone the program reads from its context. The cash service keeps its own in
        // cash->timezone, and a test that depends on the day near midnight must set both.
        if (zone)
            const_cast<JsonValue*>(context.find("tenant"))->set("timezone", QString::fromUtf8(zone));
        fake.context = context;
        fake.userId = user;
        cash->role = role;
    }
    // The register open on reg-1 for whoever is signed in, its cash section
    // shown and read.
    ZeltoConnectedRegisterWorkspace& cashShown(const std::function<void()>& beforeOpening = {})
    {
        // The session is saved for fake.userId, so the operator set by signInBeforeOpening is the
        // one that restore() signs in.
        saveSession(destination("reg-1", fake.userId));
        ConnectedTest::await(account->restore());
        EXPECT_TRUE(account->scope());
        // Runs between signing in and building the workspace: the account's scope exists by now,
        // and the register has not yet read its journal. An unverified write put there is thus
        // found at opening.
        if (beforeOpening)
            beforeOpening();
        open(true);
        workspace->resize(1024, 700);
        ZeltoConnectedRegisterWorkspace* open = workspace->registerWorkspace();
        EXPECT_NE(open, nullptr);
        EXPECT_TRUE(until([&] { return open->state().initialRegisterSettled; }));
        workspace->setSection(ZeltoSection::cash);
        // Three conditions: the section is visible, it has left its loading state and the model is
        // idle. The state may still be that of no shift or of a failed read, which callers check
        // for themselves.
        EXPECT_TRUE(until([&] {
            return shown("zelto-connected-cash") && open->cash().state().kind != ZeltoConnectedCashState::Kind::loading
                   && !open->cash().busy();
        }));
        return *open;
    }
    // A shift opened by user-2 eight hours before `closedAt` and closed by
    // them then, 1,500.00 counted against 1,525.00 expected.
    QString closedShift(const QDateTime& closedAt)
    {
        // The shift is opened and then edited into a closed one on the service itself, so no close
        // request is sent and applied["close"] does not grow.
        const QString id = cash->openShift(150'000, QStringLiteral("user-2"));
        FakeServiceCash::Session& shift = *cash->session(id);
        // Eight hours are 28'800 seconds; a close at 17:00 belongs to a shift opened at 09:00.
        shift.openedAt = closedAt.addSecs(-8 * 3600);
        shift.status = QStringLiteral("closed");
        // The difference is counted less expected: 150'000 - 152'500 = -2'500, that is 25.00
        // missing.
        shift.counted = 150'000;
        shift.expected = 152'500;
        shift.closedAt = closedAt;
        shift.closedBy = QStringLiteral("user-2");
        return id;
    }
    static bool holds(const QWidget& root, const QString& text)
    {
        // Visibility is judged relative to `root`, unlike showsText(), and the whole text must be
        // equal.
        for (QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && label->text() == text)
                return true;
        return false;
    }
    // A movement of `cents` recorded from its sheet, its reply lost as
    // `fault` says; the banner then shows.
    void lostMovement(ZeltoConnectedRegisterWorkspace& open, FakeServiceCash::Fault fault)
    {
        // The fault is set before the deposit is sent, as the click in depositFifty() sends it at
        // once. It is left in place, so a test that records another movement later clears it
        // first.
        cash->faults["movements"] = FakeServiceCash::Script{fault, 500, QString()};
        depositFifty();
        ASSERT_TRUE(until([&] { return shown("zelto-connected-cash-recovery") && !open.cash().busy(); }));
    }
    // A deposit of 50.00 sent from its sheet.
    void depositFifty()
    {
        // Waits until the section offers a movement, because after a release or a refresh the
        // button may come back late.
        ASSERT_TRUE(until([&] {
            auto* control = named<QPushButton>("zelto-connected-cash-movement-open");
            return control && control->isEnabled();
        }));
        named<QPushButton>("zelto-connected-cash-movement-open")->click();
        auto* movement = sheet<ZeltoConnectedCashMovementPanel>();
        ASSERT_NE(movement, nullptr);
        // Only the amount is typed; the sheet's own starting choice makes it a deposit. The 50 is
        // recorded as 5'000 cents.
        ScreenTest::type(movement->findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-movement-amount")),
                         QStringLiteral("50"));
        movement->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-movement-submit"))->click();
    }
    // "Ver reporte" of the close `history` shows: its report, over the
    // history, once its PDF is made or refused.
    ZeltoConnectedCashReportPanel* reportOf(ZeltoConnectedCashHistoryPanel& history)
    {
        // Needs the history to show a record already, since the report is made from that close.
        history.findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-history-report"))->click();
        auto* report = sheet<ZeltoConnectedCashReportPanel>();
        EXPECT_NE(report, nullptr);
        // Returning null keeps the lines below from using a missing sheet; callers assert the
        // pointer before going on.
        if (!report)
            return nullptr;
        EXPECT_EQ(report->parentWidget(), &history);
        // Either result ends the wait, so a refused PDF fails at the next line with its error and
        // not by running out of time.
        EXPECT_TRUE(until([&] { return report->document() || report->error(); }));
        EXPECT_EQ(report->error(), std::nullopt);
        EXPECT_EQ(faultsOfCashSection(*report), "");
        return report;
    }
    // "Revisar coincidencias", its sheet loaded.
    ZeltoConnectedCashAuditPanel* reviewMatches()
    {
        // Starts from the recovery banner, so a write must be awaiting verification, and the
        // operator must be allowed to settle it.
        auto* review = named<QPushButton>("zelto-connected-cash-reconcile-review");
        EXPECT_TRUE(review && review->isEnabled());
        if (!review)
            return nullptr;
        review->click();
        auto* audit = sheet<ZeltoConnectedCashAuditPanel>();
        EXPECT_NE(audit, nullptr);
        // A failed read ends the wait too; a test that needs the events still has to check
        // audit().
        EXPECT_TRUE(audit && until([&] { return audit->audit() || audit->failure(); }));
        return audit;
    }
};

// A supervisor looks up today's close, which a cashier made, adjusts it
// from its sheet and sees the notice; the same day is read again. Its
// report opens over the history and prints its ticket on the register's
// receipt printer.
TEST_F(CashSheetsTest, TheHistoryShowsTodaysCloseAndAnAdjustmentGivesItsNotice)
{
    // Before cashShown(), because the workspace receives the printer when it is built.
    giveReceiptPrinter();
    LoopbackPrinter& network = receipt->network;
    signInBeforeOpening(QStringLiteral("user-3"), QStringLiteral("supervisor"), "America/Mexico_City");
    // One hour before the clock's 18:00 UTC: 17:00 UTC is 11:00 in Mexico City, on the same 2
    // March at which the history opens.
    const QString id = closedShift(workspaceClock.now().addSecs(-3600));
    cashShown();
    named<QPushButton>("zelto-connected-cash-history")->click();
    auto* history = sheet<ZeltoConnectedCashHistoryPanel>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(view()->panel(), QStringLiteral("history"));
    // The history starts reading by itself when it opens; its record may be looked at once loading
    // has ended.
    ASSERT_TRUE(until([&] { return !history->loading(); }));
    ASSERT_TRUE(history->record()) << history->failure().value_or(QString()).toStdString();
    EXPECT_EQ(history->record()->session.shift.documentID, id);
    EXPECT_TRUE(holds(*history, ZeltoMoney::formatted(150'000)));
    // The shortage is shown as a negative amount, 1,500.00 - 1,525.00 = -25.00.
    EXPECT_TRUE(holds(*history, ZeltoMoney::formatted(-2'500)));
    EXPECT_TRUE(holds(*history, QStringLiteral("Apertura"))) << "its audit trail";
    EXPECT_FALSE(holds(*history, QStringLiteral("Turno"))) << "no sequence number, no line";
    EXPECT_FALSE(holds(*history, QStringLiteral("Nota"))) << "no note, no line";
    EXPECT_EQ(faultsOfCashSection(*history), "");

    auto* actions = history->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-history-actions"));
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->isEnabled());
    EXPECT_TRUE(history->findChild<QAction*>(QStringLiteral("zelto-connected-cash-history-reopen"))->isEnabled())
        << "the register has no shift open";
    // The action is triggered directly, so no menu has to be opened on the screen.
    history->findChild<QAction*>(QStringLiteral("zelto-connected-cash-history-adjust"))->trigger();
    ZeltoConnectedCashRevisionPanel* revision = history->revisionSheet();
    ASSERT_NE(revision, nullptr);
    // The sheet exists at once but may be shown a little later, and the layout check below needs
    // it on screen.
    ASSERT_TRUE(until([&] { return revision->isVisible(); }));
    EXPECT_EQ(revision->windowTitle(), QStringLiteral("Ajustar cierre"));
    auto* counted = revision->findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-revision-counted"));
    // Both amounts come filled in from the close, so an operator corrects one of them and leaves
    // the other.
    EXPECT_EQ(counted->text(), QStringLiteral("1500.00"));
    EXPECT_EQ(revision->findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-revision-expected"))->text(),
              QStringLiteral("1525.00"));
    EXPECT_EQ(faultsOfCashSection(*revision), "");
    // Only the count changes. 1525 gives 152'500 cents, equal to what was expected, so the
    // difference must end at 0.
    ScreenTest::type(counted, QStringLiteral("1525"));
    revision->findChild<QPlainTextEdit*>(QStringLiteral("zelto-connected-cash-revision-reason"))
        ->setPlainText(QStringLiteral("Billete encontrado"));
    revision->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-revision-submit"))->click();

    // After the adjustment the history reads its day anew. Waiting for the record as well as for
    // the end of loading keeps the checks below off the old or an empty one.
    ASSERT_TRUE(until([&] { return history->revisionSheet() == nullptr && !history->loading() && history->record(); }));
    EXPECT_EQ(cash->applied["adjust"], 1);
    EXPECT_EQ(cash->session(id)->counted, 152'500);
    auto* notice = history->findChild<QLabel*>(QStringLiteral("zelto-connected-cash-history-notice"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Cierre ajustado."));
    // The day stays the same, so it is the changed refreshID that makes this a new search; it has
    // gone up by one.
    EXPECT_EQ(history->search().refreshID, 1) << "the same day read again";
    // Comes from the record read again: 152'500 - 152'500.
    EXPECT_EQ(history->record()->session.settlement->differenceCents, 0);
    EXPECT_EQ(faultsOfCashSection(*history), "");

    // Its report opens over the history.
    ZeltoConnectedCashReportPanel* report = reportOf(*history);
    ASSERT_TRUE(report && report->document());
    auto* thermal = report->findChild<QPushButton*>(QStringLiteral("zelto-cash-report-thermal"));
    ASSERT_TRUE(thermal && thermal->isVisible()) << "the register's printer offers the ticket";
    thermal->click();
    // The report and the printer finish separately, so both must be idle before the connection is
    // judged.
    ASSERT_TRUE(until([&] { return !report->thermalBusy() && !receipt->printer.isBusy(); }));
    // The received bytes are complete once the connection has ended; decoding them earlier could
    // miss rows.
    ASSERT_TRUE(network.waitForFinishedConnections(1)) << report->thermalMessage().value_or(QString()).toStdString();
    const QStringList rows = printedRows(network.received());
    EXPECT_TRUE(rows.contains(QStringLiteral("CIERRE DE CAJA"))) << rows.join(u'\n').toStdString();
    // Closing the report must leave the history under it open, as the view's panel shows below.
    report->reject();
    ASSERT_TRUE(until([&] { return sheet<ZeltoConnectedCashReportPanel>() == nullptr; }));
    EXPECT_EQ(view()->panel(), QStringLiteral("history"));
}

// With a shift open again the close cannot be reopened; an adjustment
// whose reply is lost after it applied closes the sheets for the banner,
// and the verification settles it once.
TEST_F(CashSheetsTest, ALostAdjustmentIsVerifiedFromTheBanner)
{
    signInBeforeOpening(QStringLiteral("user-3"), QStringLiteral("supervisor"), "America/Mexico_City");
    const QString id = closedShift(workspaceClock.now().addSecs(-3600));
    // The register now has a closed shift and an open one. Reopening the first would give it two
    // open shifts, so that action is off while the others stay.
    cash->openShift(10'000, QStringLiteral("user-2"));
    ZeltoConnectedRegisterWorkspace& open = cashShown();
    named<QPushButton>("zelto-connected-cash-history")->click();
    auto* history = sheet<ZeltoConnectedCashHistoryPanel>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(until([&] { return !history->loading(); }));
    ASSERT_TRUE(history->record());
    // The disabled entry stays in the menu and is not removed, so it can be found and tested.
    EXPECT_FALSE(history->findChild<QAction*>(QStringLiteral("zelto-connected-cash-history-reopen"))->isEnabled());
    EXPECT_TRUE(history->findChild<QAction*>(QStringLiteral("zelto-connected-cash-history-invalidate"))->isEnabled());

    // Set once the history has been read: the adjustment will be recorded by the service and its
    // reply lost.
    cash->faults["adjust"] = FakeServiceCash::Script{FakeServiceCash::Fault::applyThenDrop, 500, QString()};
    history->findChild<QAction*>(QStringLiteral("zelto-connected-cash-history-adjust"))->trigger();
    ZeltoConnectedCashRevisionPanel* revision = history->revisionSheet();
    ASSERT_NE(revision, nullptr);
    // The amounts are left as they were filled in and only the reason is typed, so the count of
    // 150'000 is sent back unchanged.
    revision->findChild<QPlainTextEdit*>(QStringLiteral("zelto-connected-cash-revision-reason"))
        ->setPlainText(QStringLiteral("Recuento de billetes"));
    revision->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-revision-submit"))->click();
    // The banner belongs to the section under the sheets, so the sheets have to give way to it.
    ASSERT_TRUE(until([&] { return shown("zelto-connected-cash-recovery") && !open.cash().busy(); }));
    // Awaited on its own, because the history may close a little after the banner has appeared.
    ASSERT_TRUE(until([&] { return sheet<ZeltoConnectedCashHistoryPanel>() == nullptr; }));
    EXPECT_EQ(sheet<ZeltoConnectedCashRevisionPanel>(), nullptr);
    EXPECT_EQ(view()->panel(), std::nullopt);

    named<QPushButton>("zelto-connected-cash-reconcile")->click();
    ASSERT_TRUE(until([&] { return !shown("zelto-connected-cash-recovery") && !open.cash().busy(); }))
        << named<QLabel>("zelto-connected-cash-recovery-failure")->text().toStdString();
    // The write was recorded once, before its reply was lost; the verification confirms it and
    // does not repeat it.
    EXPECT_EQ(cash->applied["adjust"], 1);
    // Equal to the starting figure because the count was not edited. The applied counter above is
    // therefore what shows that the adjustment took place.
    EXPECT_EQ(cash->session(id)->counted, 150'000);
}

// A close brought over from the former system is read only: no actions,
// no audit trail, and its ticket is refused while its PDF is not.
TEST_F(CashSheetsTest, AnImportedCloseIsOnlyRead)
{
    giveReceiptPrinter();
    LoopbackPrinter& network = receipt->network;
    signInBeforeOpening(QStringLiteral("user-3"), QStringLiteral("supervisor"), "America/Mexico_City");
    // The same close as in the other tests, with one flag changed, so what differs on the screen
    // comes from its being imported.
    cash->session(closedShift(workspaceClock.now().addSecs(-3600)))->imported = true;
    cashShown();
    named<QPushButton>("zelto-connected-cash-history")->click();
    auto* history = sheet<ZeltoConnectedCashHistoryPanel>();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(until([&] { return !history->loading(); }));
    ASSERT_TRUE(history->record()) << history->failure().value_or(QString()).toStdString();
    EXPECT_TRUE(holds(*history, QStringLiteral("Historial importado · consulta")));
    EXPECT_TRUE(holds(*history, QStringLiteral("Sin eventos de auditoría")));
    // The button is not created at all for such a close, which is stronger than being disabled.
    EXPECT_EQ(history->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-history-actions")), nullptr);
    EXPECT_EQ(faultsOfCashSection(*history), "");

    ZeltoConnectedCashReportPanel* report = reportOf(*history);
    ASSERT_TRUE(report && report->document());
    // The page is made from the figures the close carries, so the 1,500.00 counted must be on it.
    EXPECT_TRUE(PdfFile(report->document()->data).text(1).contains(ZeltoMoney::formatted(150'000)));
    auto* thermal = report->findChild<QPushButton*>(QStringLiteral("zelto-cash-report-thermal"));
    // The ticket is still offered; the refusal comes after the press, as a message in the report.
    ASSERT_TRUE(thermal && thermal->isVisible());
    thermal->click();
    ASSERT_TRUE(until([&] { return !report->thermalBusy(); }));
    EXPECT_EQ(report->thermalMessage(), QStringLiteral("Consulta el PDF del cierre importado. Sus cifras de venta por "
                                                       "turno no están disponibles para el ticket."));
    // A connection still queued gets its chance to be made before zero connections are asserted.
    ScreenTest::drain();
    EXPECT_EQ(network.connections(), 0);
    EXPECT_EQ(faultsOfCashSection(*report), "");
    report->reject();
}

// Near midnight the day looked at first is the branch's, in which the
// service filed the close, not the computer's.
TEST_F(CashSheetsTest, TodayIsTheBranchsDay)
{
    // `now` and `closedAt` are moments in UTC, while `today` is the branch's calendar day, at
    // which the history must open and under which the close must be found.
    struct Case {
        const char* name;
        const char* branch;
        const char* computer;
        QDateTime now;
        QDateTime closedAt;
        QDate today;
    };
    const QTimeZone utc = QTimeZone::utc();
    // In the first row 05:30 UTC on the 3rd is 23:30 on the 2nd in Mexico City, while the
    // computer's UTC already says the 3rd. In the second 06:30 UTC is 01:30 on the 3rd in Cancún,
    // and the computer in Tijuana still says 22:30 on the 2nd. The computer's day is thus wrong in
    // both, once too late and once too early.
    const Case cases[] = {
        {"23:30 in Mexico City, already the next day in UTC", "America/Mexico_City", "UTC",
         QDateTime(QDate(2026, 3, 3), QTime(5, 30), utc), QDateTime(QDate(2026, 3, 3), QTime(5, 0), utc),
         QDate(2026, 3, 2)},
        {"01:30 in Cancún, still the day before in Tijuana", "America/Cancun", "America/Tijuana",
         QDateTime(QDate(2026, 3, 3), QTime(6, 30), utc), QDateTime(QDate(2026, 3, 3), QTime(5, 30), utc),
         QDate(2026, 3, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds to the end of the loop's body, so the window is built and read under the row's
        // computer zone.
        ScopedTimeZone computer(c.computer);
        // The window of the row before is closed before its account signs out. The first row has
        // neither, hence the check of the scope.
        workspace.reset();
        if (account->scope())
            ConnectedTest::await(account->signOut());
        // The service files closes by this zone and the context below tells the program the same
        // one; with only one of them set the two would speak of different days.
        cash->timezone = QString::fromUtf8(c.branch);
        workspaceClock.setNow(c.now);
        closedShift(c.closedAt);
        signInBeforeOpening(QStringLiteral("user-1"), QStringLiteral("cajero"), c.branch);
        cashShown();
        named<QPushButton>("zelto-connected-cash-history")->click();
        auto* history = sheet<ZeltoConnectedCashHistoryPanel>();
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->findChild<QDateEdit*>(QStringLiteral("zelto-connected-cash-history-date"))->date(), c.today);
        EXPECT_EQ(history->search().day, c.today.toString(Qt::ISODate));
        ASSERT_TRUE(until([&] { return !history->loading(); }));
        EXPECT_TRUE(history->record()) << "the close just made is found";
        // The last request is the one this row made, so its query shows the day really asked for
        // and not just the day displayed.
        EXPECT_EQ(service.requests(QStringLiteral("/api/mobile/pos/sessions/closed-by-day")).last().queryValue("day"),
                  c.today.toString(Qt::ISODate));
        // The rows share one service, and a close left over could be found in place of the next
        // row's own.
        cash->sessions.clear();
    }
}

// An answer for a day no longer looked at is dropped, and one that comes
// after its sheet closed touches nothing.
TEST_F(CashSheetsTest, AHeldAnswerForAReplacedDayIsDropped)
{
    // No operator is chosen here, so the cashier from SetUp is the one signed in.
    closedShift(workspaceClock.now().addSecs(-3600));
    // Worked out in the computer's zone, which the next line also gives to the cash service, so
    // both mean the same day wherever the test runs.
    const QString today = workspaceClock.now().toTimeZone(QTimeZone::systemTimeZone()).date().toString(Qt::ISODate);
    cash->timezone = QTimeZone::systemTimeZone().id();
    // Requests for this day stay unanswered until the test answers them; other days are answered
    // at once.
    cash->holdDay = today;
    ZeltoConnectedRegisterWorkspace& open = cashShown();
    const QString path = QStringLiteral("/api/mobile/pos/sessions/closed-by-day");

    named<QPushButton>("zelto-connected-cash-history")->click();
    auto* history = sheet<ZeltoConnectedCashHistoryPanel>();
    ASSERT_NE(history, nullptr);
    // The index is negative while no request to that path is being held.
    ASSERT_TRUE(until([&] { return service.heldIndex(path) >= 0; }));
    const QDate yesterday = QDate::fromString(today, Qt::ISODate).addDays(-1);
    // A second search starts while the first is still unanswered. Yesterday has no close, so its
    // result can be told from today's.
    history->findChild<QDateEdit*>(QStringLiteral("zelto-connected-cash-history-date"))->setDate(yesterday);
    EXPECT_TRUE(history->loading());
    ASSERT_TRUE(until([&] { return !history->loading(); }));
    EXPECT_FALSE(history->record());
    EXPECT_TRUE(holds(*history, QStringLiteral("Sin cierre para esta fecha")));

    // Today's answer, with its close, now comes after yesterday's. The order of arrival must not
    // decide what is shown.
    service.answerHeld(service.heldIndex(path), cash->closedReply(today));
    // The counter gives the test something to wait for, as a dropped answer changes nothing else
    // in the sheet.
    ASSERT_TRUE(until([&] { return history->droppedAnswers() == 1; }));
    EXPECT_FALSE(history->record()) << "today's answer came for a day no longer shown";
    EXPECT_FALSE(history->loading());
    EXPECT_EQ(history->search().day, yesterday.toString(Qt::ISODate));

    // Looked at again, held again; the sheet closes before the answer.
    history->findChild<QDateEdit*>(QStringLiteral("zelto-connected-cash-history-date"))
        ->setDate(QDate::fromString(today, Qt::ISODate));
    ASSERT_TRUE(until([&] { return service.heldIndex(path) >= 0; }));
    // The search is still waiting when the sheet goes. From here on `history` must not be used,
    // since the sheet may already be deleted.
    history->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-history-close"))->click();
    ASSERT_TRUE(until([&] { return sheet<ZeltoConnectedCashHistoryPanel>() == nullptr; }));
    // Delivered although nobody looks at the sheet any longer; the drain lets it arrive before the
    // section is checked for any trace of it.
    service.answerHeld(service.heldIndex(path), cash->closedReply(today));
    ScreenTest::drain();
    EXPECT_FALSE(open.cash().busy());
    EXPECT_EQ(view()->panel(), std::nullopt);
    // The shift's own state is unaffected by a history answer: no shift is open, even though today
    // has a closed one.
    EXPECT_TRUE(showsText(QStringLiteral("Sin turno abierto")));
}

// The audit of the open shift, from its button, read only.
TEST_F(CashSheetsTest, TheShiftsAuditIsReadFromItsButton)
{
    cash->openShift(10'000);
    cashShown();
    ASSERT_TRUE(until([&] { return showsText(QStringLiteral("Turno abierto")); }));
    named<QPushButton>("zelto-connected-cash-audit-open")->click();
    auto* audit = sheet<ZeltoConnectedCashAuditPanel>();
    ASSERT_NE(audit, nullptr);
    EXPECT_EQ(view()->panel(), QStringLiteral("audit"));
    // Waits for the events themselves, so a failed read ends here as a timeout.
    ASSERT_TRUE(until([&] { return audit->audit().has_value(); }));
    // Opening the shift is all that has happened to it, which leaves one event.
    EXPECT_EQ(audit->audit()->events.size(), 1u);
    EXPECT_TRUE(holds(*audit, QStringLiteral("Apertura")));
    // The same sheet offers a choice when it is opened to settle a lost write; opened from this
    // button it has nothing to choose.
    EXPECT_EQ(audit->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-event-choose")), nullptr);
    EXPECT_EQ(faultsOfCashSection(*audit), "");
}

// Two events fit the lost movement: the verification cannot choose, the
// operator does, from "Revisar coincidencias".
TEST_F(CashSheetsTest, TwoFittingEventsAreSettledByChoosingOne)
{
    cash->openShift(10'000);
    ZeltoConnectedRegisterWorkspace& open = cashShown();
    lostMovement(open, FakeServiceCash::Fault::applyThenDrop);
    // current() gives the service's own shift, so changes made through the reference show in the
    // next audit reply.
    FakeServiceCash::Session& shift = *cash->current();
    // The last event is that of the movement just recorded. Its copy differs in nothing but the
    // identifier, so no content can tell which of the two belongs to the lost request.
    shift.events.push_back(shift.events.back());
    shift.events.back().set("documentId", "ev-twin");

    named<QPushButton>("zelto-connected-cash-reconcile")->click();
    // The banner stays up when the verification cannot decide, so the end of the work is awaited
    // and not the end of the banner.
    ASSERT_TRUE(until([&] { return !view()->isWorking() && !open.cash().busy(); }));
    EXPECT_EQ(named<QLabel>("zelto-connected-cash-recovery-failure")->text(),
              QStringLiteral("La auditoría aún no confirma esta operación. El resultado sigue pendiente."));

    ZeltoConnectedCashAuditPanel* audit = reviewMatches();
    ASSERT_NE(audit, nullptr);
    EXPECT_EQ(view()->panel(), QStringLiteral("reconciliation"));
    ASSERT_TRUE(audit->audit());
    // The shift has three events by now, its opening and the two alike; the sheet holds the two
    // that could be the lost movement.
    EXPECT_EQ(audit->audit()->events.size(), 2u);
    EXPECT_EQ(faultsOfCashSection(*audit), "");
    // Either would do, as both fit. Pressing it opens a question first, and the write is settled
    // after the answer.
    audit->findChildren<QPushButton*>(QStringLiteral("zelto-connected-cash-event-choose")).first()->click();
    auto* question = audit->findChild<QMessageBox*>(QStringLiteral("zelto-connected-cash-audit-confirm"));
    ASSERT_NE(question, nullptr);
    question->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-confirm-send"))->click();
    ASSERT_TRUE(until([&] { return !shown("zelto-connected-cash-recovery") && !open.cash().busy(); }));
    // Settling closes the sheet by itself, with no reject() from the test.
    EXPECT_EQ(view()->panel(), std::nullopt) << "settled, the sheet closed";
    EXPECT_EQ(named<QLabel>("zelto-connected-cash-notice")->text(),
              QStringLiteral("Operación confirmada en la auditoría de Quembino."));
    // Choosing an event confirms what the service already had; no further movement is sent.
    EXPECT_EQ(cash->applied["movements"], 1);
}

// A movement that never reached the service: nothing proves it, and once
// no request can still be on its way "Liberar caja" gives it up; done
// again, it is applied once.
TEST_F(CashSheetsTest, AMovementThatNeverArrivedIsReleasedAfterFiveMinutes)
{
    cash->openShift(10'000);
    ZeltoConnectedRegisterWorkspace& open = cashShown();
    // The request is lost before the service records it, so the audit holds no event for it and
    // the verification has nothing to find.
    lostMovement(open, FakeServiceCash::Fault::dropBeforeApplying);
    ZeltoConnectedCashAuditPanel* audit = reviewMatches();
    ASSERT_NE(audit, nullptr);
    // The button exists in the sheet from the start and is shown when its time comes, so this
    // pointer also serves after the refresh.
    auto* release = audit->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-release"));
    EXPECT_FALSE(release->isVisible()) << "not before 300 s";

    // From 18:00:00 to 18:05:00, exactly the limit, which already allows the release. Moving the
    // clock does not redraw the sheet; the refresh below makes it look at the audit and the time
    // again.
    workspaceClock.setNow(workspaceClock.now().addSecs(300));
    audit->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-refresh"))->click();
    ASSERT_TRUE(until([&] { return audit->audit().has_value(); }));
    ASSERT_TRUE(release->isVisible());
    EXPECT_EQ(faultsOfCashSection(*audit), "");
    release->click();
    // Giving up a write cannot be undone from here, so a question comes before it.
    auto* question = audit->findChild<QMessageBox*>(QStringLiteral("zelto-connected-cash-audit-release-question"));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->informativeText(),
              QStringLiteral("La operación no quedó registrada en Quembino. Podrás registrarla de nuevo."));
    question->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-audit-release-send"))->click();
    ASSERT_TRUE(until([&] { return !shown("zelto-connected-cash-recovery") && !open.cash().busy(); }));
    EXPECT_EQ(view()->panel(), std::nullopt);
    // Releasing clears the pending write on this side; the service recorded nothing, before or
    // because of it.
    EXPECT_EQ(cash->applied["movements"], 0);

    // Without this the repeated deposit would meet the same scripted loss.
    cash->faults.clear();
    depositFifty();
    ASSERT_TRUE(until([&] { return sheet<ZeltoConnectedCashMovementPanel>() == nullptr && !open.cash().busy(); }));
    // The first attempt left nothing behind, so the repeated one is the single movement, of 5'000
    // cents.
    EXPECT_EQ(cash->applied["movements"], 1);
    ASSERT_EQ(cash->current()->movements.size(), 1u);
    EXPECT_EQ(cash->current()->movements[0].cents, 5'000);
}

// Another operator's lost write: a cashier reads whose it is and can do
// nothing about it; a supervisor verifies it.
TEST_F(CashSheetsTest, AnotherOperatorsWriteIsSettledByASupervisorOnly)
{
    // Both roles meet the same lost write; `settles` is what the role allows, and it decides the
    // buttons as well as the way the row ends.
    struct Case {
        const char* role;
        bool settles;
    };
    for (const Case c : {Case{"cajero", false}, Case{"supervisor", true}}) {
        SCOPED_TRACE(c.role);
        // Closed before the data folder changes, so that the earlier window does not go on with
        // another row's journal.
        workspace.reset();
        // A journal of the row's own.
        qputenv("XDG_DATA_HOME", (folder.path() + QStringLiteral("/data-") + QString::fromUtf8(c.role)).toUtf8());
        // Shifts and counts are cleared because the rows share one service; otherwise the last
        // check would see the movements of both.
        cash->sessions.clear();
        cash->applied.clear();
        // The writer is user-2, a cashier in both rows; the operator with the row's role comes
        // afterwards.
        signInBeforeOpening(QStringLiteral("user-2"), QStringLiteral("cajero"));
        cash->openShift(10'000, QStringLiteral("user-2"));
        lostMovement(cashShown(), FakeServiceCash::Fault::applyThenDrop);

        // The window and the account go, but the journal stays in the data folder. That is how the
        // next operator at the same register finds a write that is not theirs.
        workspace.reset();
        ConnectedTest::await(account->signOut());
        signInBeforeOpening(QStringLiteral("user-1"), QString::fromUtf8(c.role));
        ZeltoConnectedRegisterWorkspace& open = cashShown();
        ASSERT_TRUE(until([&] { return shown("zelto-connected-cash-recovery"); }));
        // Read within the banner alone, so the same words elsewhere in the section would not pass.
        EXPECT_TRUE(holds(*named("zelto-connected-cash-recovery"),
                          QStringLiteral("Hay una operación de caja de otro operador pendiente de comprobar en la "
                                         "auditoría de Quembino.")));
        auto* verify = named<QPushButton>("zelto-connected-cash-reconcile");
        // A supervisor may settle what somebody else began; a cashier has to leave it, and both
        // ways of settling follow the same rule.
        EXPECT_EQ(verify->isEnabled(), c.settles);
        EXPECT_EQ(named<QPushButton>("zelto-connected-cash-reconcile-review")->isEnabled(), c.settles);
        EXPECT_EQ(faultsOfCashSection(*workspace), "");
        if (!c.settles) {
            // The button is disabled, so the click must do nothing: the banner stays and no sheet
            // opens.
            verify->click();
            ScreenTest::drain();
            EXPECT_TRUE(shown("zelto-connected-cash-recovery"));
            EXPECT_EQ(view()->panel(), std::nullopt);
            // This row ends with the write still pending, and the account is signed out so that
            // the supervisor's row can begin afresh.
            ConnectedTest::await(account->signOut());
            continue;
        }
        verify->click();
        ASSERT_TRUE(until([&] { return !shown("zelto-connected-cash-recovery") && !open.cash().busy(); }));
        // One movement, made by user-2 and confirmed by user-1.
        EXPECT_EQ(cash->applied["movements"], 1);
    }
}

// What the section shows and offers in each state the cash model reaches,
// by who is signed in and whether a cash write awaits verification.
TEST_F(CashSheetsTest, EachStateShowsItsTextsAndOffersItsActions)
{
    // The controls, in this order, each absent ('-'), shown but off ('0') or
    // shown and on ('1').
    const char* const controls[] = {"zelto-connected-cash-history",     "zelto-connected-cash-refresh",
                                    "zelto-connected-cash-open",        "zelto-connected-cash-audit-open",
                                    "zelto-connected-cash-movement-open", "zelto-connected-cash-close",
                                    "zelto-connected-cash-reject",      "zelto-connected-cash-approve",
                                    "zelto-connected-cash-reconcile"};
    using Setup = std::function<void()>;
    // A write of the signed-in operator left unverified in the journal.
    const auto unverified = [this] {
        // The owner is read from the account's scope, so this can run only when somebody is signed
        // in. That is why the cases keep it in `journal`, apart from `service`.
        const ZeltoConnectedOwner owner = account->cashOperator(*account->scope()).owner;
        // An opening is claimed as if it had been sent, with a new identifier, and nothing goes to
        // the service. The register then finds a write whose outcome it does not know.
        ZeltoConnectedCashJournal::inApplicationSupport(workspaceClock)
            .claim(ZeltoConnectedCashJournalCommand::open(10'000, QString()), owner, QUuid::createUuid());
    };
    const auto openShift = [this] {
        // In cents: sales of 4,640.00, of which 640.00 is tax, and 2,320.00 paid in cash. With the
        // fund the expected cash is 50'000 + 232'000 = 282'000, the amount the case below looks
        // for; the rest of the sales does not enter the drawer.
        cash->salesCents = 464'000;
        cash->taxCents = 64'000;
        cash->orders = 20;
        cash->cashSalesCents = 232'000;
        cash->openShift(50'000);
    };
    const auto underReview = [this] {
        // The shift stays open with a request on it. Counted less expected is 30'000 - 50'000 =
        // -20'000, which the section must show as the shortage.
        FakeServiceCash::Session& shift = *cash->session(cash->openShift(50'000, QStringLiteral("user-2")));
        shift.approvalStatus = QStringLiteral("pending");
        shift.pendingClose = JsonValue(JsonValue::Object{{"counted_cash_cents", 30'000},
                                                         {"expected_cash_cents", 50'000},
                                                         {"note", "Faltante por revisar"},
                                                         {"requested_by_user_id", "user-2"},
                                                         {"requested_at_iso", "2026-03-02T17:00:00.000Z"}});
    };
    // One row is a role, what the service holds and what the journal holds, followed by all that
    // the screen must then show. Rows run in order on one service but with journals of their own.
    struct Case {
        const char* name;
        const char* role;
        Setup service;       // before the register opens
        Setup journal;       // once signed in, before the register opens
        const char* shown;   // the controls, as above
        QStringList texts;   // shown
        QStringList absent;  // not shown
        bool banner;
    };
    // Reading "11-111---" by the list of controls: history and refresh on, no opening, audit,
    // movement and close on, then neither rejecting, authorising nor verifying. None of the rows
    // holds a '0': what may not be done is taken off the screen and not greyed out. With a write
    // unverified, the movement, close and decision buttons make way for the verification.
    const Case cases[] = {
        {"the shift cannot be read", "cajero",
         [this] {
             // Takes the place of the route that returns the shift. Rows after this one get the
             // working route back at the start of the loop.
             service.on("GET", QStringLiteral("/api/mobile/pos/sessions/current"), [](const FakeService::Request&) {
                 return FakeService::Reply::json(500, JsonValue(JsonValue::Object{{"error", "Falla"}}));
             });
         },
         {}, "11-------", {QStringLiteral("Turno sin confirmar")}, {QStringLiteral("Sin turno abierto")}, false},
        {"no shift", "cajero", {}, {}, "111------",
         {QStringLiteral("Sin turno abierto"), QStringLiteral("Registra el fondo inicial para abrir la caja.")}, {},
         false},
        {"no shift, an own write unverified", "cajero", {}, unverified, "11------1",
         {QStringLiteral("Sin turno abierto"), QStringLiteral("Verifica el estado de la caja para continuar.")},
         {QStringLiteral("Registra el fondo inicial para abrir la caja.")}, true},
        {"an open shift", "cajero", openShift, {}, "11-111---",
         {QStringLiteral("Turno abierto"), QStringLiteral("Resumen del turno"), QStringLiteral("Ventas registradas"),
          QStringLiteral("Ventas del turno"), QStringLiteral("Impuestos"), QStringLiteral("Fondo inicial"),
          QStringLiteral("Efectivo esperado"), ZeltoMoney::formatted(282'000)},
         {QStringLiteral("La solicitud anterior fue rechazada."),
          QStringLiteral("Actualiza la caja para consultar las cifras del turno.")},
         false},
        {"an open shift, an own write unverified", "cajero", openShift, unverified, "11-1----1",
         {QStringLiteral("Turno abierto"), QStringLiteral("Resumen del turno")}, {}, true},
        {"an open shift whose close was rejected", "cajero",
         [this] {
             // The shift itself stays open, so the same buttons are offered as for one whose close
             // was not asked for.
             cash->session(cash->openShift(50'000))->approvalStatus = QStringLiteral("rejected");
         },
         {}, "11-111---", {QStringLiteral("La solicitud anterior fue rechazada.")}, {}, false},
        {"a close under review, for a cashier", "cajero", underReview, {}, "11-1-----",
         {QStringLiteral("Pendiente de autorización"), QStringLiteral("Solicitud de cierre"),
          QStringLiteral("Faltante por revisar"), ZeltoMoney::formatted(-20'000)},
         {QStringLiteral("Quembino confirmó la revisión. Actualiza la caja para consultar el detalle.")}, false},
        {"a close under review, for a supervisor", "supervisor", underReview, {}, "11-1--11-",
         {QStringLiteral("Pendiente de autorización"), QStringLiteral("Solicitud de cierre")}, {}, false},
        {"a close under review, for a supervisor with a write unverified", "supervisor", underReview, unverified,
         "11-1----1", {QStringLiteral("Pendiente de autorización")}, {}, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier row's window is closed before its operator signs out.
        workspace.reset();
        if (account->scope())
            ConnectedTest::await(account->signOut());
        // A journal of the row's own.
        qputenv("XDG_DATA_HOME", (folder.path() + QStringLiteral("/data-%1").arg(++row)).toUtf8());
        // Only the shifts are cleared; sales figures set by an earlier row stay on the service, so
        // a new row that checks amounts must set its own.
        cash->sessions.clear();
        // Registered again before the row's own setup, because the first row replaces this route
        // with a failing one.
        service.on("GET", QStringLiteral("/api/mobile/pos/sessions/current"), [this](const FakeService::Request& request) {
            if (!fake.authorised(request))
                return FakeService::Reply::empty(401);
            return cash->currentReply(request);
        });
        // The order matters from here: the fake's identity, then the service's state, and then
        // cashShown(), which signs in, runs the journal setup and opens the register.
        signInBeforeOpening(QStringLiteral("user-1"), QString::fromUtf8(c.role));
        if (c.service)
            c.service();
        cashShown(c.journal);
        // cashShown() waits for the model; the view has work of its own, during which buttons may
        // be off for a moment and would spoil the row's string.
        ASSERT_TRUE(until([&] { return !view()->isWorking(); }));
        ScreenTest::drain();
        std::string seen;
        for (const char* name : controls) {
            auto* control = named<QPushButton>(name);
            // A button that does not exist and one that is hidden both give '-', so the string
            // says what the operator sees and not how the view is built.
            seen += !control || !control->isVisible() ? '-' : control->isEnabled() ? '1' : '0';
        }
        EXPECT_EQ(seen, c.shown);
        // A label's text or a group box's title.
        const auto onScreen = [&](const QString& text) {
            // Headings such as "Resumen del turno" may be titles of group boxes, which showsText()
            // does not read.
            for (QGroupBox* box : named("zelto-connected-cash")->findChildren<QGroupBox*>())
                if (box->isVisible() && box->title() == text)
                    return true;
            return showsText(text);
        };
        for (const QString& text : c.texts)
            EXPECT_TRUE(onScreen(text)) << text.toStdString();
        // These are texts of neighbouring states, which would give away a wrong choice that the
        // expected texts alone might not.
        for (const QString& text : c.absent)
            EXPECT_FALSE(onScreen(text)) << text.toStdString();
        EXPECT_EQ(shown("zelto-connected-cash-recovery"), c.banner);
        EXPECT_EQ(faultsOfCashSection(*workspace), "");
    }
}

// The cashier counts the drawer note by note, saves the count, comes back to
// it, and sends a close over the approval threshold for authorisation; an
// administrator authorises it with a bank deposit; the closed shift's report
// is a page and its ticket prints on the receipt printer, asking first
// before a second copy.
TEST_F(CashSectionTest, ACountedCloseIsAuthorisedAndItsReportPrints)
{
    // The branch is in Tijuana, eight hours behind this computer's UTC: the
    // close's times read in the branch's.
    const ScopedTimeZone computer("UTC");
    // Copied, changed and put back, so the rest of the tenant stays. signInAs() later copies this
    // tenant to the new operator, which keeps the zone for the second half of the test.
    JsonValue tenant = *fake.context.find("tenant");
    tenant.set("timezone", JsonValue("America/Tijuana"));
    fake.context.set("tenant", tenant);
    giveReceiptPrinter();
    LoopbackPrinter& network = receipt->network;
    const QString shift = cash->openShift(50'000);
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    workspace->setSection(ZeltoSection::cash);
    // The close button is awaited as well as the title, since it is offered once the shift's
    // figures are there.
    ASSERT_TRUE(until([&] { return showsText(QStringLiteral("Turno abierto")) && offered("zelto-connected-cash-close"); }));

    // 500.00 expected; counted 700.00: over the branch's approval threshold
    // of 100.00 and its note threshold of 10.00.
    named<QPushButton>("zelto-connected-cash-close")->click();
    auto* closing = sheet<ZeltoConnectedCashClosePanel>();
    ASSERT_NE(closing, nullptr);
    // The sheet's name includes the shift, so a close sheet belongs to one particular shift.
    EXPECT_EQ(view()->panel(), QStringLiteral("closing-") + shift);
    ScreenTest::button(*closing, QStringLiteral("Denominaciones"))->click();
    // One note of 500.00 and two of 100.00 make 50'000 + 2 x 10'000 = 70'000 cents.
    count(*closing, 50'000, QStringLiteral("1"));
    count(*closing, 10'000, QStringLiteral("2"));
    closing->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-count-save"))->click();
    // Saving a count is a write of its own, so both the sheet and the model must have finished
    // with it.
    ASSERT_TRUE(until([&] { return !closing->saving() && !open.cash().busy(); }));
    EXPECT_EQ(closing->findChild<QLabel*>(QStringLiteral("zelto-connected-cash-count-notice"))->text(),
              QStringLiteral("Conteo guardado."));
    EXPECT_EQ(cash->applied["denominations"], 1);
    // The sheet is dropped after the count was saved, so the amounts can come back from nowhere
    // but the service.
    closing->reject();
    ASSERT_TRUE(until([&] { return sheet<ZeltoConnectedCashClosePanel>() == nullptr; }));

    named<QPushButton>("zelto-connected-cash-close")->click();
    closing = sheet<ZeltoConnectedCashClosePanel>();
    ASSERT_NE(closing, nullptr);
    ScreenTest::button(*closing, QStringLiteral("Denominaciones"))->click();
    EXPECT_EQ(closing->countedCents(), 0) << "a new sheet starts from nothing";
    // The saved count is fetched on request and not filled in by itself, hence the 0 just before
    // and the 70'000 after.
    closing->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-count-load"))->click();
    ASSERT_TRUE(until([&] { return !closing->saving(); }));
    EXPECT_EQ(closing->countedCents(), 70'000);
    // 70'000 - 50'000 = 20'000, beyond the approval threshold of 10'000; the note below is needed
    // for the same difference.
    EXPECT_TRUE(closing->needsApproval());
    closing->findChild<QPlainTextEdit*>(QStringLiteral("zelto-connected-cash-close-note"))
        ->setPlainText(QStringLiteral("Sobró efectivo del cambio"));
    EXPECT_EQ(faultsOfCashSection(*closing), "");
    // Closing takes two steps: the review shows what will be sent, and the button that sends it is
    // pressed there.
    closing->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-close-review"))->click();
    auto* request = closing->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-close-submit"));
    ASSERT_NE(request, nullptr);
    // The wording follows needsApproval(): the press asks for an authorisation and does not close
    // the shift.
    EXPECT_EQ(request->text(), QStringLiteral("Solicitar autorización"));
    EXPECT_EQ(faultsOfCashSection(*closing), "");
    request->click();
    // The sheet goes and the section changes as separate steps, so they are awaited together; if
    // the sheet stays, its own failure text is printed.
    ASSERT_TRUE(until([&] {
        return sheet<ZeltoConnectedCashClosePanel>() == nullptr && showsText(QStringLiteral("Pendiente de autorización"));
    })) << (sheet<ZeltoConnectedCashClosePanel>() ? ScreenTest::failureText(*closing).toStdString() : "");
    // The service keeps the shift with a request on it until somebody decides.
    EXPECT_EQ(cash->session(shift)->approvalStatus, QStringLiteral("pending"));
    // The request is shown in a group box, whose title showsText() would not find.
    bool requestShown = false;
    for (QGroupBox* box : named("zelto-connected-cash")->findChildren<QGroupBox*>())
        requestShown = requestShown || (box->isVisible() && box->title() == QStringLiteral("Solicitud de cierre"));
    EXPECT_TRUE(requestShown);
    EXPECT_FALSE(offered("zelto-connected-cash-approve")) << "a cashier decides nothing";
    EXPECT_EQ(faultsOfCashSection(*workspace), "");

    // The administrator authorises it, declaring the deposit.
    signInAs(QStringLiteral("user-2"), QStringLiteral("admin"));
    // On failure the state's kind, its right to decide and its pending request are printed, to
    // tell a wrong role from a missing request.
    ASSERT_TRUE(until([&] { return offered("zelto-connected-cash-approve"); }))
        << int(model().state().kind) << " decide " << model().state().canDecide << " pending "
        << model().state().pending.has_value() << " " << model().state().message.toStdString();
    named<QPushButton>("zelto-connected-cash-approve")->click();
    auto* deciding = sheet<ZeltoConnectedCashDecisionPanel>();
    ASSERT_NE(deciding, nullptr);
    // The name joins the shift and the answer being given; "true" is the authorisation, so a
    // rejection of the same shift has another name.
    EXPECT_EQ(view()->panel(), QStringLiteral("decision-") + shift + QStringLiteral("-true"));
    deciding->findChild<QPlainTextEdit*>(QStringLiteral("zelto-connected-cash-decision-reason"))
        ->setPlainText(QStringLiteral("Conteo verificado"));
    // The deposit is declared by ticking the box, and then its amount is typed: 600.00 of the
    // 700.00 counted.
    deciding->findChild<QCheckBox*>(QStringLiteral("zelto-connected-cash-bank-deposit"))->click();
    ScreenTest::type(ScreenTest::accessible<QLineEdit>(*deciding, QStringLiteral("Importe del depósito")),
                     QStringLiteral("600"));
    EXPECT_EQ(faultsOfCashSection(*deciding), "");
    deciding->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-decision-submit"))->click();
    // The same window must move from the pending request to the closed shift without being opened
    // again.
    ASSERT_TRUE(until([&] {
        return sheet<ZeltoConnectedCashDecisionPanel>() == nullptr && showsText(QStringLiteral("Turno cerrado"));
    }));
    EXPECT_EQ(cash->session(shift)->status, QStringLiteral("closed"));
    EXPECT_EQ(cash->applied["decision"], 1);
    EXPECT_EQ(faultsOfCashSection(*workspace), "");

    // Its report: one page of the close's figures, and its ticket.
    named<QPushButton>("zelto-connected-cash-report")->click();
    auto* report = sheet<ZeltoConnectedCashReportPanel>();
    ASSERT_NE(report, nullptr);
    // Opened from the section itself, the report is the view's own panel; over the history, as in
    // the other tests, the panel's name stays "history".
    EXPECT_EQ(view()->panel(), QStringLiteral("report"));
    ASSERT_TRUE(until([&] { return report->document().has_value(); }));
    // The document's bytes are read back as a PDF, so the checks are on what the page says and not
    // on the data it was made from.
    const PdfFile pdf(report->document()->data);
    EXPECT_EQ(pdf.pages(), 1);
    // The counted 700.00 must be there, brought from the saved count through the request and the
    // authorisation.
    EXPECT_TRUE(pdf.text(1).contains(ZeltoMoney::formatted(70'000)));
    EXPECT_TRUE(pdf.text(1).contains(QStringLiteral("10:00"))) << "closed at 18:00 UTC, 10:00 in Tijuana\n"
                                                               << pdf.text(1).toStdString();
    // The shift just closed leads from its float to the expected cash as
    // one read back from the history does.
    for (const char* row : {"Fondo inicial", "Ventas del turno", "Abonos en efectivo", "Efectivo esperado"})
        EXPECT_TRUE(pdf.text(1).contains(QString::fromUtf8(row))) << row << "\n" << pdf.text(1).toStdString();
    EXPECT_EQ(faultsOfCashSection(*report), "");
    auto* thermal = report->findChild<QPushButton*>(QStringLiteral("zelto-cash-report-thermal"));
    ASSERT_TRUE(thermal && thermal->isVisible());
    thermal->click();
    // Sending ends in two places, the report and the printer, and both must be idle before the
    // paper is read.
    ASSERT_TRUE(until([&] { return !report->thermalBusy() && !receipt->printer.isBusy(); }));
    ASSERT_TRUE(network.waitForFinishedConnections(1));
    const QStringList rows = printedRows(network.received());
    EXPECT_TRUE(rows.contains(QStringLiteral("CIERRE DE CAJA"))) << rows.join(u'\n').toStdString();
    // 18:00 UTC less eight hours. The ticket gives the branch's time as the page does, though the
    // computer is set to UTC.
    EXPECT_TRUE(rows.contains(QStringLiteral("Cierre: 02/03/26, 10:00 a.m."))) << rows.join(u'\n').toStdString();
    // The report remembers that a ticket was sent, and that is what makes the next press ask
    // first.
    EXPECT_TRUE(report->previousThermalSend());

    thermal->click();
    ScreenTest::drain();
    auto* question = report->findChild<QMessageBox*>(QStringLiteral("zelto-cash-report-reprint"));
    ASSERT_TRUE(question && question->isVisible()) << "a second copy is asked for first";
    // The question is refused, so the count of connections must stay at the one of the first copy.
    ScreenTest::button(*question, QStringLiteral("Cancelar"))->click();
    ScreenTest::drain();
    EXPECT_EQ(network.connections(), 1);
    report->reject();
}

// A close or decision refused because the shift moved under its sheet (or,
// for a close, because the service's figures changed) closes the sheet and
// says so in red under the header; any other refusal stays in the sheet.
// "Preparar cierre" and the decision buttons clear the red line.
TEST_F(CashSectionTest, AShiftThatMovedUnderASheetClosesItWithTheReasonOnTheScreen)
{
    // The two texts that go on the screen once a sheet has closed: one for a shift that is no
    // longer in the state the sheet was opened on, the other for figures or thresholds that are no
    // longer those counted against.
    const QString moved = QStringLiteral("El turno cambió. Revisa su estado antes de continuar.");
    const QString figures =
        QStringLiteral("Quembino actualizó el resumen o los umbrales. Revisa el conteo y confirma el cierre de nuevo.");
    // Not const: requested() replaces it with a new shift, and the cases hold it by reference, so
    // they act on the current one.
    QString shift = cash->openShift(50'000);
    registerOpen();
    // An administrator is needed, because the same operator closes a shift in the first cases and
    // decides a request in the last ones.
    signInAs(QStringLiteral("user-2"), QStringLiteral("admin"));
    ASSERT_TRUE(until([&] { return offered("zelto-connected-cash-close"); }));

    struct Case {
        const char* name;
        // On a close request of the cashier's.
        bool decision;
        // Opens the case's sheet, fills it and returns its confirming button.
        std::function<QPushButton*()> prepare;
        // What happens on the service meanwhile.
        std::function<void()> meanwhile;
        // In each case exactly one of these two is filled. A text on the screen means that the
        // sheet closed; a text in the sheet means that it stayed open.
        QString onScreen;
        QString inSheet;
    };
    // Counts 500.00 against a fund of 500.00, so no note or authorisation is needed, and stops
    // before the last press. The case's change on the service comes in between.
    const auto closeSheet = [&]() -> QPushButton* {
        named<QPushButton>("zelto-connected-cash-close")->click();
        auto* closing = sheet<ZeltoConnectedCashClosePanel>();
        ScreenTest::type(closing->findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-counted")),
                         QStringLiteral("500"));
        closing->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-close-review"))->click();
        return closing->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-close-submit"));
    };
    const auto decisionSheet = [&](bool approve) {
        // `approve` is captured by value because the parameter is gone by the time a case calls
        // this function; the test's own locals outlive the cases and may be held by reference.
        return [&, approve]() -> QPushButton* {
            named<QPushButton>(approve ? "zelto-connected-cash-approve" : "zelto-connected-cash-reject")->click();
            auto* deciding = sheet<ZeltoConnectedCashDecisionPanel>();
            deciding->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Revisado"));
            return deciding->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-decision-submit"));
        };
    };
    // A close request of the cashier's, waiting for a decision.
    const auto requested = [&] {
        // Opens a shift of its own, since the case before the decisions leaves the earlier one
        // closed.
        shift = cash->openShift(50'000, QStringLiteral("user-1"));
        FakeServiceCash::Session& pending = *cash->session(shift);
        pending.approvalStatus = QStringLiteral("pending");
        pending.pendingClose = JsonValue(JsonValue::Object{{"counted_cash_cents", int64_t(70'000)},
                                                           {"expected_cash_cents", int64_t(50'000)},
                                                           {"note", "Sobró"},
                                                           {"requested_by_user_id", "user-1"}});
        // The shift was changed on the service alone, so the section has to read it before it can
        // offer a decision.
        named<QPushButton>("zelto-connected-cash-refresh")->click();
    };
    // The order of the rows is part of the test: the first three use the shift opened above and
    // the third leaves it closed. The fourth gets a new request and is refused, which leaves that
    // request pending for the fifth.
    const Case cases[] = {
        {"a close after the service's figures changed", false, closeSheet, [&] { cash->cashSalesCents += 100; }, figures,
         QString()},
        {"a close refused by the service", false, closeSheet,
         [&] {
             // A refusal that is about the request and not about a changed shift: the code is
             // turned into a sentence and the sheet stays for the operator to read it.
             cash->faults["close"] = FakeServiceCash::Script{FakeServiceCash::Fault::statusWithBody, 409,
                                                             QStringLiteral("CLOSE_REQUEST_PENDING")};
         },
         QString(), QStringLiteral("Ya existe una solicitud de autorización para este cierre.")},
        {"a close of a shift closed elsewhere", false, closeSheet,
         [&] {
             // Closed on the service behind the window's back. The sheet still holds the shift as
             // it was when it opened.
             FakeServiceCash::Session& other = *cash->session(shift);
             other.status = QStringLiteral("closed");
             other.closedAt = workspaceClock.now();
             other.counted = 50'000;
             other.expected = 50'000;
         },
         moved, QString()},
        {"an authorisation refused by the service", true, decisionSheet(true),
         [&] {
             cash->faults["decision"] = FakeServiceCash::Script{FakeServiceCash::Fault::statusWithBody, 403,
                                                                QStringLiteral("REGISTER_BRANCH_MISMATCH")};
         },
         QString(), QStringLiteral("La caja pertenece a otra sucursal. Actualiza el espacio de trabajo.")},
        {"a rejection of a request decided elsewhere", true, decisionSheet(false),
         [&] { cash->session(shift)->approvalStatus = QStringLiteral("rejected"); }, moved, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes a request only when none is waiting, so the last case goes on with the one whose
        // authorisation was refused.
        if (c.decision && !offered("zelto-connected-cash-reject")) {
            requested();
            ASSERT_TRUE(until([&] { return offered("zelto-connected-cash-reject") && !model().busy(); }));
        }
        // The row before may still be reading the shift after its refusal, and the buttons that
        // prepare() presses must be there.
        ASSERT_TRUE(until([&] { return !model().busy() && !view()->isWorking(); }));
        QPushButton* confirm = c.prepare();
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(actionFailure(), QString()) << "opening the sheet clears the red line";
        // The change falls after the sheet was filled and before it is sent, the gap in which a
        // shift can move under an operator.
        c.meanwhile();
        confirm->click();
        ASSERT_TRUE(until([&] { return !model().busy(); }));
        // The model is idle before the view has closed its sheet and written the line, so the
        // events left over are run first.
        ScreenTest::drain();
        EXPECT_EQ(actionFailure().toStdString(), c.onScreen.toStdString());
        if (!c.onScreen.isEmpty()) {
            EXPECT_EQ(faultsOfCashSection(*workspace), "");
        }
        // Any kind of dialog may be the one left, so the lookup is by QDialog, and it is made only
        // while the view says it has a sheet open.
        QDialog* still = view()->panel() ? sheet<QDialog>() : nullptr;
        EXPECT_EQ(still != nullptr, !c.inSheet.isEmpty());
        if (still) {
            // The sheet that stayed must give the reason itself, while the line under the header
            // stays empty.
            EXPECT_EQ(ScreenTest::failureText(*still).toStdString(), c.inSheet.toStdString());
            // Closed here so that the next row finds no sheet over the section.
            still->reject();
            ScreenTest::drain();
        }
    }
}

// A close whose reply is lost after the service applied it: the banner
// takes the screen, the close sheet goes, nothing may be written, and the
// verification settles the close once from the audit.
TEST_F(CashSectionTest, ALostCloseReplyClosesTheSheetAndIsVerifiedOnce)
{
    // A fund of 500.00 and nothing sold, so a count of 500 leaves no difference: the close is
    // applied at once, without an authorisation.
    cash->openShift(50'000);
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return offered("zelto-connected-cash-close") && !model().busy(); }));
    // The service will close the shift and then lose the reply, so the window does not know
    // whether it is closed.
    cash->faults["close"] = FakeServiceCash::Script{FakeServiceCash::Fault::applyThenDrop, 500, QString()};

    named<QPushButton>("zelto-connected-cash-close")->click();
    auto* closing = sheet<ZeltoConnectedCashClosePanel>();
    ASSERT_NE(closing, nullptr);
    ScreenTest::type(closing->findChild<QLineEdit*>(QStringLiteral("zelto-connected-cash-counted")),
                     QStringLiteral("500"));
    closing->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-close-review"))->click();
    closing->findChild<QPushButton*>(QStringLiteral("zelto-connected-cash-close-submit"))->click();
    ASSERT_TRUE(until([&] { return shown("zelto-connected-cash-recovery") && !model().busy(); }));
    // The banner is up, but the sheet may need another turn of events to go.
    ScreenTest::drain();
    EXPECT_EQ(view()->panel(), std::nullopt) << "the sheet closed";
    EXPECT_EQ(sheet<ZeltoConnectedCashClosePanel>(), nullptr);
    // Counted before the verification as well as after it, which shows that the close was applied
    // by the request whose reply was lost.
    EXPECT_EQ(cash->applied["close"], 1);
    // Covers the writes of the states it could be in: opening if the shift is closed, movement and
    // close if it is open, authorisation if a request is pending.
    for (const char* write : {"zelto-connected-cash-open", "zelto-connected-cash-movement-open",
                              "zelto-connected-cash-close", "zelto-connected-cash-approve"})
        EXPECT_FALSE(offered(write)) << write;
    EXPECT_TRUE(offered("zelto-connected-cash-reconcile"));
    EXPECT_EQ(faultsOfCashSection(*workspace), "");

    named<QPushButton>("zelto-connected-cash-reconcile")->click();
    ASSERT_TRUE(until([&] { return !shown("zelto-connected-cash-recovery") && !model().busy(); }))
        << named<QLabel>("zelto-connected-cash-recovery-failure")->text().toStdString();
    // The audit confirmed the close; sending it again would have been a second one.
    EXPECT_EQ(cash->applied["close"], 1);
    // The section learns of the closed shift only from the verification, and with that its report
    // is offered.
    EXPECT_TRUE(until([&] { return showsText(QStringLiteral("Turno cerrado")); }));
    EXPECT_TRUE(offered("zelto-connected-cash-report"));
}

// The report opened over another sheet of the section (as the history
// does) leaves that sheet where it is; a ticket is refused for an imported
// close and for a close that names no shift, and nothing reaches the printer.
TEST_F(CashSectionTest, AReportOverAnotherSheetKeepsItAndRefusesTicketsItCannotPrint)
{
    // A printer is given so that zero connections at the end mean a refusal and not a register
    // without one.
    giveReceiptPrinter();
    LoopbackPrinter& network = receipt->network;
    ZeltoConnectedRegisterWorkspace& open = registerOpen();
    ASSERT_TRUE(until([&] { return open.state().initialRegisterSettled; }));
    workspace->setSection(ZeltoSection::cash);
    ASSERT_TRUE(until([&] { return showsText(QStringLiteral("Sin turno abierto")); }));

    // The amounts fit together, 49'000 - 50'000 = -1'000 cents, and the optional details are left
    // empty. The page has to be made without them.
    const ZeltoConnectedCashClosure closure{50'000, 49'000, -1'000, QStringLiteral("Faltó cambio"),
                                            QStringLiteral("2026-03-02T18:00:00Z"), std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        std::optional<QString> sessionID;
        bool imported;
        QString message;
    };
    // The first close names a shift and is refused for being imported; the second is not imported
    // and is refused for lacking the shift. One reason is enough in each.
    const Case cases[] = {
        {"an imported close", QStringLiteral("shift-9"), true,
         QStringLiteral("Consulta el PDF del cierre importado. Sus cifras de venta por turno no están disponibles para "
                        "el ticket.")},
        {"a close that names no shift", std::nullopt, false,
         QStringLiteral("Quembino devolvió datos de caja incompletos o de otro turno.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain dialog over the view takes the history's place under the report. It lives for
        // one row, and the report, being its child, cannot outlive it.
        QDialog history(view());
        history.setWindowModality(Qt::WindowModal);
        history.show();
        // Opened through the view and not from a button, since no close is on the screen here; the
        // last argument is the sheet it is to lie over.
        ZeltoConnectedCashReportPanel* report =
            view()->openReport(closure, ZeltoConnectedCashSettlement{}, c.sessionID, c.imported, &history);
        // The page is made in both rows: what the ticket lacks does not hold back the PDF.
        ASSERT_TRUE(until([&] { return report->document().has_value(); }));
        EXPECT_TRUE(history.isVisible());
        EXPECT_EQ(report->parentWidget(), &history);
        // Asked for directly; the refusal must come from the request itself and not from the state
        // of a button.
        report->requestThermal();
        ASSERT_TRUE(until([&] { return !report->thermalBusy(); }));
        EXPECT_EQ(report->thermalMessage(), c.message);
        EXPECT_EQ(faultsOfCashSection(*report), "");
        report->reject();
    }
    // Checked once after both rows, so neither of them can have opened a connection up to here.
    EXPECT_EQ(network.connections(), 0);
}

}  // namespace

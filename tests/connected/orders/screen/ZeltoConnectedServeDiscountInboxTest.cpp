/*
 * Drives the discount inbox by clicking its widgets and checks what an operator then sees, with a
 * fake service holding the approvals and a fake clock deciding when they lapse and when the next
 * quiet read is due. The fixture signs in operator 42, and a test puts approvals into the fake,
 * opens the inbox and waits for its read to end before looking at anything. Expectations are
 * checked on both sides: the visible rows, buttons and messages, and the reads and writes the
 * service counted. Replies arrive through the event loop, so a click that starts a read or a write
 * has to be followed by a wait.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "connected/gateway/GatewayTestFixture.h"
#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"
#include "support/FakeClock.h"
#include "support/FakeServiceApprovals.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;
using Status = Approval::Status;
using Client = ZeltoConnectedServeDiscountClient;
using ServeDiscountInbox = ZeltoConnectedServeDiscountInbox;
using List = ZeltoConnectedServeDiscountList;
using Fault = FakeServiceApprovals::Fault;

// The fake clock starts at 18:00 UTC; this one lapses at 19:00 UTC.
const QString kLater = QStringLiteral("2026-03-14T19:00:00Z");
// One hour before the fake clock's start, so an approval with this expiry has already lapsed when
// the inbox first reads it, whatever status it carries.
const QString kPast = QStringLiteral("2026-03-14T17:00:00Z");
const QString kForbidden = QStringLiteral("Esta cuenta no puede realizar esa acción sobre la autorización.");
const QString kInvalidResponse = QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar.");
// Expected for a 409 and a 500 alike, on a write and on a failed read of the list.
const QString kServiceFailed = QStringLiteral("Quembino no pudo completar la consulta.");
// Expected when no usable answer came at all: a dropped connection, a refused one or a time-out.
// It does not tell whether the write was applied; the cases further down have it both ways.
const QString kNoConnection = QStringLiteral("No se pudo conectar con Quembino. Vuelve a intentar cuando tengas conexión.");

// $6.25 off $50.00, 1 250 basis points.
Approval approval(const QString& id, int64_t requester, const QString& name, Status status = Status::pending,
                  const QString& expires = kLater)
{
    // Amounts are in cents: 625 / 5000 = 0.125, which the rows show as "$6.25 · 12.50%". The
    // requester's id decides whose request it is: 42 is the operator signed in by the fixture, and
    // the tests use 7 for a colleague.
    return {id,   status, "Cliente frecuente", std::nullopt, 5000, 625, 1250, QString(64, u'c'),
            expires, std::nullopt, {requester, name}, {"branch-1"}};
}

// Owns the inbox under test and what it talks to. The helpers that look at widgets or at the
// model's state dereference `inbox`, so they may be called only between show() (or building it by
// hand) and its reset.
class DiscountInboxTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        openAs("42");
        // Forgets the requests made while signing in, so that requests().at(0) is the first one
        // the inbox sends.
        service.clearLog();
        approvals = std::make_unique<FakeServiceApprovals>(operations, 42);
        client = discountClient({destination("reg-1", "42"), "device-1"}, clock);
    }
    void TearDown() override
    {
        // The fixture's members would otherwise outlive the base class's TearDown, leaving an open
        // inbox while the things it relies on are taken down.
        inbox.reset();
        GatewayTest::TearDown();
    }

    // The inbox opened and its first read ended.
    ServeDiscountInbox& show()
    {
        // The time zone is fixed so the expected texts do not depend on the machine: 19:00 UTC is
        // shown as 13:00.
        inbox = std::make_unique<ServeDiscountInbox>(client, nullptr, clock, QTimeZone("America/Mexico_City"));
        inbox->show();
        EXPECT_TRUE(settled());
        return *inbox;
    }
    // Runs the event loop until neither a loading read nor a write is under way, for up to 20 s of
    // real time. Quiet reads do not set `loading`, so this returns at once while one is running;
    // tests that need its end wait for the read count or the next sleep instead.
    bool settled()
    {
        return QTest::qWaitFor([&] { return !state().loading && !state().writing; }, 20000);
    }
    const ServeDiscountInbox::Model::State& state() const { return inbox->model().state(); }
    template <typename T = QWidget>
    T* named(const QString& name) const
    {
        // A widget that exists but is hidden, itself or through a parent, counts as absent. A
        // nullptr from here therefore means "the operator cannot see it", not "it was never
        // built".
        T* found = inbox->findChild<T*>(name);
        return found && found->isVisible() ? found : nullptr;
    }
    QPushButton* button(const QString& name) const { return named<QPushButton>(name); }
    // The one on screen: a closed one may wait for its deletion.
    QDialog* actionSheet() const
    {
        for (QDialog* sheet : inbox->findChildren<QDialog*>("zelto-connected-discount-action"))
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }
    // Each shown row: its lines, " | " between them, then its buttons.
    QStringList rows() const
    {
        QStringList shown;
        auto* content = inbox->findChild<QStackedWidget*>();
        // While another page of the stack is current, such as the empty or the error one, the
        // result is empty even if row widgets remain behind it.
        if (content->currentWidget()->objectName() != QLatin1String("zelto-connected-discount-list"))
            return shown;
        // Follows the model's order, so comparing the whole list also checks the order of the
        // approvals.
        for (const Approval& listed : inbox->model().approvals()) {
            QWidget* row = named("zelto-connected-discount-row-" + listed.documentId);
            // An approval without a visible row is left out, which makes the result shorter than
            // expected and fails the comparison.
            if (!row)
                continue;
            QStringList parts;
            // Labels come first and buttons after them, whatever their place on screen. A pending
            // own request reads "Ana · Pendiente | … | [Cancelar solicitud]".
            for (QLabel* label : row->findChildren<QLabel*>())
                parts << label->text();
            for (QPushButton* pushed : row->findChildren<QPushButton*>())
                parts << "[" + pushed->text() + "]";
            shown << parts.join(" | ");
        }
        return shown;
    }
    QString shownError() const
    {
        // An empty string stands for no visible error line, so a write that went well can be
        // compared in the same way as one that failed.
        auto* line = named<QLabel>("zelto-connected-discount-write-error");
        return line ? line->text() : QString();
    }

    // Shared by the client and the inbox, and declared first so that it is destroyed after both.
    // The transport's time-outs run on a different clock, `transportClock`.
    FakeClock clock;
    std::shared_ptr<Client> client;
    std::unique_ptr<FakeServiceApprovals> approvals;
    std::unique_ptr<ServeDiscountInbox> inbox;
};

// Six approvals go in and five rows come out, because Beto's belongs to someone else. The expiry
// wins over a pending or approved status: apr-2 and apr-3 both read "Vencido". Only apr-1, pending
// and not lapsed, shows when it ends and can be cancelled.
TEST_F(DiscountInboxTest, OwnRequestsFirstAndTheOtherListOnlyForWhoMayDecide)
{
    approvals->setCanApprove(false);
    approvals->put(toJson(approval("apr-1", 42, "Ana")));
    approvals->put(toJson(approval("apr-2", 42, "Ana", Status::pending, kPast)));
    approvals->put(toJson(approval("apr-3", 42, "Ana", Status::approved, kPast)));
    Approval decided = approval("apr-4", 42, "Ana", Status::rejected);
    decided.decisionComment = "Fuera de política";
    approvals->put(toJson(decided));
    approvals->put(toJson(approval("apr-5", 7, "Beto")));
    approvals->put(toJson(approval("apr-6", 42, "Ana", Status::consumed)));
    show();
    EXPECT_EQ(service.requests().at(0).queryValue("scope"), QStringLiteral("mine"));
    EXPECT_EQ(named("zelto-connected-discount-scope-pending"), nullptr) << "no choice without the right to approve";
    EXPECT_EQ(rows(), QStringList({
                          "Ana · Pendiente | Descuento $6.25 · 12.50% | Vence 14 mar 2026, 13:00 | Cliente frecuente"
                          " | [Cancelar solicitud]",
                          "Ana · Vencido | Descuento $6.25 · 12.50% | Cliente frecuente",
                          "Ana · Vencido | Descuento $6.25 · 12.50% | Cliente frecuente",
                          "Ana · Rechazado | Descuento $6.25 · 12.50% | Cliente frecuente | Comentario: Fuera de política",
                          "Ana · Aplicado | Descuento $6.25 · 12.50% | Cliente frecuente",
                      }));

    // Who may decide sees the choice once a read says so; in "Por
    // autorizar" nobody reviews their own request.
    approvals->setCanApprove(true);
    // Changing the right in the fake does not reach the inbox by itself; it learns of it from the
    // next read.
    button("zelto-connected-discount-refresh")->click();
    ASSERT_TRUE(settled());
    ASSERT_NE(button("zelto-connected-discount-scope-pending"), nullptr);
    button("zelto-connected-discount-scope-pending")->click();
    // Checked before the event loop runs again, so the click itself must have emptied the list and
    // started the read.
    EXPECT_TRUE(state().loading);
    EXPECT_TRUE(inbox->model().approvals().empty()) << "the other list's rows never show";
    ASSERT_TRUE(settled());
    // apr-2 stays in this list although it lapsed, since its stored status is still pending, but
    // it offers no button. Ana's apr-1 loses its cancel button here, and Beto's is the only one
    // that can be reviewed.
    EXPECT_EQ(rows(), QStringList({
                          "Ana · Pendiente | Descuento $6.25 · 12.50% | Vence 14 mar 2026, 13:00 | Cliente frecuente",
                          "Ana · Vencido | Descuento $6.25 · 12.50% | Cliente frecuente",
                          "Beto · Pendiente | Descuento $6.25 · 12.50% | Vence 14 mar 2026, 13:00 | Cliente frecuente"
                          " | [Revisar]",
                      }));

    // A read that takes the right away goes back to the own requests.
    approvals->setCanApprove(false);
    button("zelto-connected-discount-refresh")->click();
    // Waits for the scope as well, because the end of loading alone does not tell which list is
    // now shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().scope == List::mine && !state().loading; }, 20000));
    EXPECT_EQ(named("zelto-connected-discount-scope-pending"), nullptr);
    EXPECT_EQ(rows().size(), 5);
    EXPECT_EQ(approvals->applied(), QStringList());
}

// Who may decide opens the inbox where a request of another operator waits
// for them; with nothing there to decide, or without the right, or when
// that list cannot be read, it opens on the operator's own requests.
TEST_F(DiscountInboxTest, ASupervisorOpensWhereARequestWaitsForThem)
{
    struct Case {
        const char* name;
        bool canApprove;
        std::vector<Approval> listed;
        // When set, it answers only a read of the pending list, so the read of the operator's own
        // requests still succeeds.
        std::optional<FakeService::Reply> pendingReadFails;
        List opensOn;
        // Reads made until the inbox has settled: one without the right to decide, two with it,
        // since the pending list then has to be looked at before choosing.
        int reads;
    };
    const Case cases[] = {
        {"Beto's request waits", true, {approval("apr-1", 7, "Beto"), approval("apr-2", 42, "Ana")}, std::nullopt,
         List::pending, 2},
        {"only her own waits", true, {approval("apr-2", 42, "Ana")}, std::nullopt, List::mine, 2},
        {"Beto's has lapsed", true, {approval("apr-1", 7, "Beto", Status::pending, kPast)}, std::nullopt, List::mine, 2},
        {"no right to decide", false, {approval("apr-1", 7, "Beto")}, std::nullopt, List::mine, 1},
        {"the list to decide cannot be read", true, {approval("apr-1", 7, "Beto")}, FakeService::Reply::empty(500),
         List::mine, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each case starts with no approvals and a read count of zero, which the
        // exact comparison with `c.reads` needs.
        approvals = std::make_unique<FakeServiceApprovals>(operations, 42);
        approvals->setCanApprove(c.canApprove);
        for (const Approval& listed : c.listed)
            approvals->put(toJson(listed));
        if (c.pendingReadFails)
            approvals->failNextRead(*c.pendingReadFails, QStringLiteral("pending"));
        bool showedMine = false;
        inbox = std::make_unique<ServeDiscountInbox>(client, nullptr, clock, QTimeZone("America/Mexico_City"));
        // Connected before show() so that no change is missed. It records a moment when the own
        // requests stood there loaded although the case should open on the pending ones, which
        // would be seen as a flicker; in the other cases the flag stays false.
        QObject::connect(&inbox->model(), &ServeDiscountInbox::Model::changed,
                         [&] { showedMine = showedMine || (!state().loading && state().scope == List::mine && c.opensOn == List::pending); });
        inbox->show();
        ASSERT_TRUE(settled());
        EXPECT_EQ(state().scope, c.opensOn);
        EXPECT_FALSE(showedMine) << "never the other list first";
        // Holds for the failed pending read too: that read was the inbox's own idea, so its
        // failure is not reported to the operator.
        EXPECT_EQ(state().readError, std::nullopt);
        EXPECT_EQ(approvals->reads(), c.reads);
        if (c.opensOn == List::pending) {
            ASSERT_NE(button("zelto-connected-discount-review-apr-1"), nullptr);
            // Each row's "Revisar" is heard with whose request it opens.
            EXPECT_EQ(button("zelto-connected-discount-review-apr-1")->accessibleName(),
                      QStringLiteral("Revisar la solicitud de Beto por $6.25"));
            ASSERT_NE(button("zelto-connected-discount-scope-pending"), nullptr);
            EXPECT_TRUE(button("zelto-connected-discount-scope-pending")->isChecked());
            // The quiet reads follow the list it opened on.
            ASSERT_TRUE(QTest::qWaitFor([&] { return clock.newestDeadline() == std::chrono::milliseconds(10s); }, 20000));
            clock.advance(10s);
            ASSERT_TRUE(QTest::qWaitFor([&] { return approvals->reads() == c.reads + 1; }, 20000));
            ASSERT_TRUE(settled());
            EXPECT_EQ(service.requests().last().queryValue("scope"), QStringLiteral("pending"));
            EXPECT_NE(button("zelto-connected-discount-review-apr-1"), nullptr);
        }
        inbox.reset();
    }
}

TEST_F(DiscountInboxTest, ADecisionNeedsAReasonOfThreeToFiveHundredUnits)
{
    approvals->put(toJson(approval("apr-5", 7, "Beto")));
    show();
    button("zelto-connected-discount-scope-pending")->click();
    ASSERT_TRUE(settled());
    struct Case {
        const char* name;
        QString reason;
        bool accepted;
    };
    // Blanks at both ends are dropped before counting, so 500 letters with two spaces on each side
    // (504 in all) still pass. The count is in UTF-16 units, not in visible characters: the two
    // emoji take two units each, which makes 4 and is enough.
    const Case cases[] = {
        {"blanks and line breaks", QStringLiteral("  \n\t  "), false},
        {"two characters", QStringLiteral("ok"), false},
        {"three surrounded by blanks", QStringLiteral("   sí!  \n"), true},
        {"500 units", QString(500, u'a'), true},
        {"501 units", QString(501, u'a'), false},
        {"500 units and blanks", QStringLiteral("  ") + QString(500, u'a') + QStringLiteral("  "), true},
        {"two outside the basic plane", QStringLiteral("😀😀"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reopened each time: the reason always starts empty.
        button("zelto-connected-discount-review-apr-5")->click();
        ASSERT_NE(actionSheet(), nullptr);
        auto* comment = actionSheet()->findChild<QPlainTextEdit*>("zelto-connected-discount-comment");
        auto* approve = actionSheet()->findChild<QPushButton*>("zelto-connected-discount-approve");
        auto* rule = actionSheet()->findChild<QLabel*>("zelto-connected-discount-comment-rule");
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(comment->toPlainText(), QString());
        // Off, and saying why, beside the buttons; they stay where they are.
        EXPECT_TRUE(rule->isVisible());
        EXPECT_EQ(rule->text(), QStringLiteral("Escribe un motivo de 3 a 500 caracteres para registrar la decisión."));
        // Layout changes are carried out by posted events, so these must run before each reading
        // of the geometry; otherwise the two positions could match merely because nothing had been
        // laid out yet.
        QCoreApplication::processEvents();
        const QRect placed = approve->geometry();
        comment->setPlainText(c.reason);
        QCoreApplication::processEvents();
        // (A long reason grows its box, which moves them down; a short one must not.)
        if (c.reason.size() < 20) {
            EXPECT_EQ(approve->geometry(), placed);
        }
        EXPECT_EQ(rule->isVisible(), !c.accepted);
        EXPECT_EQ(approve->isEnabled(), c.accepted);
        EXPECT_EQ(actionSheet()->findChild<QPushButton*>("zelto-connected-discount-reject")->isEnabled(), c.accepted);
        actionSheet()->findChild<QPushButton*>("zelto-connected-discount-back")->click();
        EXPECT_EQ(actionSheet(), nullptr);
    }
    // Seven openings of the sheet, some with an acceptable reason typed in, went back without a
    // decision, so nothing may have reached the service.
    EXPECT_EQ(approvals->applied(), QStringList());
    EXPECT_EQ(service.count("/api/mobile/pos/discount-approvals/apr-5/decision"), 0);

    // Then a real decision: sent once, the sheet closes, the list is read again.
    button("zelto-connected-discount-review-apr-5")->click();
    actionSheet()->findChild<QPlainTextEdit*>("zelto-connected-discount-comment")->setPlainText("  Cliente frecuente  ");
    actionSheet()->findChild<QPushButton*>("zelto-connected-discount-approve")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(approvals->applied(), QStringList({"approved apr-5"}));
    // The reason is stored without the blanks typed around it, the same text whose length was
    // checked.
    EXPECT_EQ(approvals->approval("apr-5").find("decisionComment")->toQString(), QStringLiteral("Cliente frecuente"));
    EXPECT_EQ(actionSheet(), nullptr);
    EXPECT_EQ(shownError(), QString());
    EXPECT_EQ(rows(), QStringList()) << "decided, it left the list of pending ones";
    EXPECT_EQ(named("zelto-connected-discount-empty")->findChild<QLabel*>()->text(),
              QStringLiteral("Sin autorizaciones pendientes"));
}

// Walks through the life of the ten-second timer: due after exactly 10 s, held back by an open
// sheet, resumed once it closes, and ended when no pending request is left.
TEST_F(DiscountInboxTest, QuietReadsEveryTenSecondsWhileARequestIsPendingAndNoSheetIsOpen)
{
    approvals->put(toJson(approval("apr-1", 42, "Ana")));
    show();
    bool shownLoading = false;
    // Connected after show(), so the loading of the first read is not counted.
    QObject::connect(&inbox->model(), &ServeDiscountInbox::Model::changed, [&] { shownLoading = shownLoading || state().loading; });
    const int first = approvals->reads();
    clock.advance(9s);
    EXPECT_EQ(approvals->reads(), first);
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return approvals->reads() == first + 1; }, 20000));
    ASSERT_TRUE(settled());
    // A quiet read shows no loading: it has ended once the next wait began.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.newestDeadline() == std::chrono::milliseconds(10s); }, 20000));

    // An open action sheet holds the reads back.
    button("zelto-connected-discount-cancel-apr-1")->click();
    ASSERT_NE(actionSheet(), nullptr);
    // Two full periods pass with the sheet open, and the short real wait after them gives a read
    // that should not exist the time to arrive and be counted.
    clock.advance(10s);
    clock.advance(10s);
    QTest::qWait(20);
    EXPECT_EQ(approvals->reads(), first + 1);
    actionSheet()->findChild<QPushButton*>("zelto-connected-discount-back")->click();
    // One more period after closing the sheet brings exactly one read; the two periods missed
    // meanwhile are not made up for.
    clock.advance(10s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return approvals->reads() == first + 2; }, 20000));
    ASSERT_TRUE(settled());
    // Checked before the cancellation below, so the flag covers nothing but quiet reads.
    EXPECT_FALSE(shownLoading) << "quiet reads never show the loading placeholder";

    // Once nothing is pending, the reads stop.
    button("zelto-connected-discount-cancel-apr-1")->click();
    actionSheet()->findChild<QPushButton*>("zelto-connected-discount-confirm-cancel")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(approvals->applied(), QStringList({"cancelled apr-1"}));
    EXPECT_EQ(rows(), QStringList({"Ana · Cancelado | Descuento $6.25 · 12.50% | Cliente frecuente"}));
    const int settledReads = approvals->reads();
    // Six periods without a read. The check for zero pending sleeps adds that no wait is left
    // running at all, rather than one that wakes up and decides not to read.
    clock.advance(60s);
    QTest::qWait(20);
    EXPECT_EQ(approvals->reads(), settledReads);
    EXPECT_EQ(clock.pendingSleeps(), 0);
}

// A decision and a cancellation against every fault of the service: each
// ends with its message, the sheet closed and the list read again; the
// service applied each write at most once, and the list shows what it holds.
TEST_F(DiscountInboxTest, EveryWriteEndsWithItsMessageAndNeverTwice)
{
    struct Case {
        const char* name;
        Fault fault;
        FakeService::ConnectionFault connection;
        QString message;
        bool applied;
    };
    // The message and `applied` are independent. After a drop once applied, a malformed reply or a
    // time-out, the operator reads an error although the service did the write, so only the list
    // read afterwards tells the truth.
    const Case cases[] = {
        {"accepted", Fault::none, FakeService::ConnectionFault::none, QString(), true},
        {"dropped before applying", Fault::dropBefore, FakeService::ConnectionFault::none, kNoConnection, false},
        {"dropped after applying", Fault::dropAfter, FakeService::ConnectionFault::none, kNoConnection, true},
        {"409", Fault::conflict, FakeService::ConnectionFault::none, kServiceFailed, false},
        {"500", Fault::serverError, FakeService::ConnectionFault::none, kServiceFailed, false},
        {"malformed reply", Fault::malformed, FakeService::ConnectionFault::none, kInvalidResponse, true},
        {"time-out", Fault::hold, FakeService::ConnectionFault::none, kNoConnection, true},
        {"connection refused", Fault::none, FakeService::ConnectionFault::refused, kNoConnection, false},
    };
    int serial = 0;
    for (const Case& c : cases) {
        for (const bool decision : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (decision ? " (decision)" : " (cancellation)"));
            // A fresh id for each run, apr-1 to apr-16, because the fake lives through the whole
            // test and counts writes by id; a write sent twice then shows up as 2.
            const QString id = QStringLiteral("apr-%1").arg(++serial);
            approvals->put(toJson(decision ? approval(id, 7, "Beto") : approval(id, 42, "Ana")));
            show();
            if (decision) {
                button("zelto-connected-discount-scope-pending")->click();
                ASSERT_TRUE(settled());
                button("zelto-connected-discount-review-" + id)->click();
                actionSheet()->findChild<QPlainTextEdit*>("zelto-connected-discount-comment")->setPlainText("Procede");
            } else {
                button("zelto-connected-discount-cancel-" + id)->click();
            }
            ASSERT_NE(actionSheet(), nullptr);
            // Earlier runs share the same service, so the wait below looks for one held request
            // more than before instead of a fixed number.
            const int heldBefore = service.heldCount();
            // Faults are set only now, after the list was read and the sheet opened, so that they
            // hit the write.
            approvals->failNextWrite(c.fault);
            service.setConnectionFault(c.connection);
            // A connection kept open from the reads would not meet the refusal; dropping it makes
            // the write open a new one.
            service.dropConnections();
            actionSheet()
                ->findChild<QPushButton*>(decision ? "zelto-connected-discount-approve"
                                                   : "zelto-connected-discount-confirm-cancel")
                ->click();
            // True straight after the click, before any event is handled, so there is no gap in
            // which a second click could send the write again.
            EXPECT_TRUE(state().writing);
            if (c.fault == Fault::hold) {
                // While it runs, neither sheet goes away.
                inbox->reject();
                actionSheet()->reject();
                EXPECT_TRUE(inbox->isVisible());
                EXPECT_NE(actionSheet(), nullptr);
                // The request must have reached the service before time moves on. Otherwise the
                // time-out could end it earlier and the write would not be applied as this case
                // expects.
                ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() > heldBefore; }, 20000));
                // Only the transport's clock moves, which ends the held request without making a
                // quiet read due on the inbox's clock.
                transportClock.advance(31s);
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !state().writing; }, 20000));
            ASSERT_TRUE(settled());
            EXPECT_EQ(shownError(), c.message);
            if (c.connection != FakeService::ConnectionFault::none) {
                // The read after it met the same refusal; the next one works.
                EXPECT_EQ(named<QLabel>("zelto-connected-discount-read-error-text")->text(), kNoConnection);
                // Lifted before the retry, which would otherwise be refused like the read before
                // it.
                service.setConnectionFault(FakeService::ConnectionFault::none);
                button("zelto-connected-discount-retry")->click();
                ASSERT_TRUE(settled());
            }
            EXPECT_EQ(actionSheet(), nullptr);
            // Counted by the service, so a silent resend after a lost reply would be caught even
            // if the screen looked right.
            EXPECT_EQ(approvals->writesTo(id), c.applied ? 1 : 0);
            // The list read after the write shows what the service holds.
            const bool pendingStill = !c.applied;
            // The two lists show the outcome differently. A decided request leaves the pending
            // list, so its rows are counted; a cancelled one stays among the own requests with the
            // earlier ones, so the sign is that its cancel button is gone.
            if (decision)
                EXPECT_EQ(rows().size(), pendingStill ? 1 : 0);
            else
                EXPECT_EQ(button("zelto-connected-discount-cancel-" + id) != nullptr, pendingStill);
            // Put out of the way of the next row.
            Approval done = decision ? approval(id, 7, "Beto", Status::expired) : approval(id, 42, "Ana", Status::cancelled);
            // A request still pending would disturb later runs: one of Beto's would make the next
            // inbox open on the pending list, where Ana's request has no cancel button, and would
            // also add to the row count of later decisions.
            if (!c.applied)
                approvals->put(toJson(done));
            inbox.reset();
        }
    }
    // One write per approval at most, whatever happened on the way.
    for (const QString& entry : approvals->applied())
        EXPECT_EQ(approvals->writesTo(entry.section(' ', 1)), 1) << entry.toStdString();
}

// The error page takes the place of the list, so the old row is not left standing as if it were
// current.
TEST_F(DiscountInboxTest, AFailedReadShowsItsMessageAndTheListComesBackOnRetry)
{
    approvals->put(toJson(approval("apr-1", 42, "Ana")));
    show();
    EXPECT_EQ(rows().size(), 1);
    // Applies to one read only, so the retry below is answered normally and the row returns.
    approvals->failNextRead(FakeService::Reply::empty(500));
    button("zelto-connected-discount-refresh")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows(), QStringList());
    ASSERT_NE(named("zelto-connected-discount-read-error"), nullptr);
    EXPECT_EQ(named<QLabel>("zelto-connected-discount-read-error-text")->text(), kServiceFailed);
    button("zelto-connected-discount-retry")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows().size(), 1);
}

}  // namespace

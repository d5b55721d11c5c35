/*
 * Brings one part of the register on screen at a time by clicks, typed text and canned service
 * replies, then compares the joined list of layout faults with an empty string, so a failing test
 * prints the faults themselves. Delivery orders, approvals and categories go into the fake service
 * before open(), which settles the register and fixes the window size that the measurements depend
 * on. A checkout sheet comes about in two ways: charge() goes through the order column and holds
 * the service's quote, while the terminal phases and the overlong refusal build the sheet straight
 * from its Inputs. What arrives later is awaited with until(), and faultsOfLayout() lets the event
 * loop run before it measures.
 */
#include <set>

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryInbox.h"
#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"
#include "connected/workspace/WorkspaceTestFixture.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "support/FakeServiceApprovals.h"
#include "support/FakeServiceDelivery.h"
#include "support/LayoutCheck.h"

// Every sheet the connected register opens, and the order column with a
// sale left unresolved, in a window that fills a screen of 1,024 × 768:
// each button lies on the screen and no text is cut.

using namespace ConnectedTest;
using namespace std::chrono_literals;

namespace {

using Method = ZeltoConnectedCheckoutMethod;
using Phase = ZeltoConnectedCheckoutTerminalPhase;
using Case = ZeltoConnectedSaleState::Case;

// What the layout check finds wrong, one fault a line; "" when nothing.
// A resize lays a window out again over a few turns of the event loop:
// a fault counts once it outlasts them.
std::string faultsOfLayout(const QWidget& root)
{
    // Widgets added to a window on screen show on the next turn.
    ScreenTest::drain();
    // The wait ends at the first poll without faults, so a clean layout costs next to no time,
    // while a lasting fault costs the full 2,000 ms. Its result is dropped because the list is
    // taken afresh below: that list is what the test prints, and it is empty exactly when the
    // layout is clean at that moment.
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return LayoutCheck::faults(root).isEmpty(); }, 2000);
    return LayoutCheck::faults(root).join(QLatin1Char('\n')).toStdString();
}

// The register selling café and té, whose company takes transfers and
// writes the longest details it is likely to.
class ConnectedLayoutTest : public RegisterCheckoutTest {
protected:
    void SetUp() override
    {
        RegisterCheckoutTest::SetUp();
        // Answered here, before a test body can call open(), so that the settings are in place
        // whenever a checkout asks for them. The holder's name and the instructions are long on
        // purpose: they make the transfer fields wrap and grow.
        operations.answer(
            "GET", QStringLiteral("/api/mobile/pos/transfer/settings"),
            FakeService::Reply::json(
                200, JsonValue(JsonValue::Object{
                         {"settings",
                          JsonValue(JsonValue::Object{
                              {"enabled", JsonValue(true)},
                              {"bank_name", QStringLiteral("Banco Mercantil del Norte")},
                              {"account_holder", QStringLiteral("Abarrotes y Papelería La Esperanza del Centro")},
                              {"clabe", QStringLiteral("072180001234567891")},
                              {"instructions", QStringLiteral("Envía el comprobante por WhatsApp al 55 1234 5678 con el "
                                                              "folio del pedido.")}})}})));
    }

    // Register reg-1, settled, in a window that fills the screen.
    ZeltoConnectedRegisterWorkspace& open()
    {
        // The register is settled before the window is maximized, so the checks see a finished
        // register laid out at the final size rather than one still loading.
        ZeltoConnectedRegisterWorkspace& opened = settled();
        workspace->showMaximized();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(workspace.get()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The sizes expected in these tests hold for this one screen. The available geometry
        // leaves out panels and docks, so a desktop that reserves room for them fails here, with a
        // clear cause, instead of further on as a puzzling layout fault.
        EXPECT_EQ(screen, QRect(0, 0, 1024, 768));
        // Maximizing is a request to the window system and may take effect later, so the frame is
        // awaited. The frame's geometry includes the title bar, if there is one, so the whole
        // window must match the screen and not just its contents.
        EXPECT_TRUE(until([&] { return workspace->frameGeometry() == screen; }));
        return opened;
    }
    // The same over a catalog of categories with these names, once the
    // last one's chip shows.
    ZeltoConnectedRegisterWorkspace& openWithCategories(const QStringList& names)
    {
        // The categories must be in the fake catalog before open(). They count from 1: the first
        // name gets id 1 and "c-1".
        for (int i = 0; i < names.size(); ++i)
            catalog.categories.push_back(
                FakeServiceCatalog::category(i + 1, QStringLiteral("c-%1").arg(i + 1), names.at(i), {}));
        ZeltoConnectedRegisterWorkspace& opened = open();
        // For three names this is "zelto-connected-category-3". The list must not be empty, since
        // the wait is for the chip of its last entry. The array is kept in a variable because the
        // lambda below reads its bytes at each poll.
        const QByteArray last = "zelto-connected-category-" + QByteArray::number(names.size());
        EXPECT_TRUE(until([&] { return named(last.constData()) != nullptr; }));
        ScreenTest::drain();
        return opened;
    }
    // Whole within what the strip of chips shows.
    static bool shownWhole(const QScrollArea& strip, const QWidget& chip)
    {
        // The chip's rectangle is taken in the viewport's coordinates, so the scroll position
        // counts. A chip mapped to y = -10 sticks out over the top and fails, even when the
        // greater part of it can be seen.
        return strip.viewport()->rect().contains(QRect(chip.mapTo(strip.viewport(), QPoint()), chip.size()));
    }
    // "Cobrar" with `method` chosen, until the sheet offers its fields. The
    // sheet opens while the service prices the order, and grows once it
    // answers; `whileQuoting` sees it before.
    ZeltoConnectedSaleCheckout* charge(ZeltoConnectedRegisterWorkspace& opened, Method method,
                                       const std::function<void(ZeltoConnectedSaleCheckout&)>& whileQuoting = {})
    {
        // Set before the sheet opens, so that its quote request is held by the service. With an
        // immediate answer the state seen by `whileQuoting` could be gone before it is measured.
        holdQuotes = true;
        opened.salePanel().openCheckout(method);
        EXPECT_TRUE(until([&] { return sheet() && service.heldIndex(kQuote) >= 0; }));
        ScreenTest::drain();
        if (sheet() && whileQuoting)
            whileQuoting(*sheet());
        // Cleared before the held request is answered, so that a later quote is not left waiting.
        holdQuotes = false;
        JsonValue asked;
        // The loop runs to the end without a break, so the last quote request wins. A test that
        // charges several times leaves earlier ones in the log, and a reply built from one of
        // those would belong to another checkout.
        for (const auto& request : service.requests())
            if (request.method == "POST" && request.path == kQuote)
                asked = request.json();
        service.answerHeld(service.heldIndex(kQuote), FakeService::Reply::json(200, SaleModelTest::quoteReply(asked, 16)));
        // The quote and the payment options reach the sheet separately, and the fields need both.
        // If the wait fails, the sale panel's own quote failure is printed. The sheet returned may
        // then be null, so callers that use it directly check it first.
        EXPECT_TRUE(until([&] { return sheet() && opened.sale().state().kind() == Case::quoted && sheet()->view().options; }))
            << opened.salePanel().quoteFailure().value_or(QString()).toStdString();
        ScreenTest::drain();
        return sheet();
    }
    // Sends key presses instead of setting the text, so the field's validator and its edit signals
    // take part as they do for a cashier. The keys add to what the field already holds. A missing
    // field ends only this helper, not the calling test.
    void type(const char* field, const QString& text)
    {
        auto* line = inSheet<QLineEdit>(field);
        ASSERT_NE(line, nullptr) << field;
        line->setFocus();
        QTest::keyClicks(line, text);
        ScreenTest::drain();
    }
    // The named sheet of the order column, once it is on screen.
    QWidget* shownSheet(const char* name)
    {
        // Looked up again at each poll, since the sheet may not exist yet when the wait begins.
        // After a wait that timed out this can still be a hidden sheet or null; the failure is
        // already recorded by then.
        QWidget* found = nullptr;
        EXPECT_TRUE(until([&] {
            found = named(name);
            return found && found->isVisible();
        }));
        ScreenTest::drain();
        return found;
    }
    // The footer's button that sends the payment, whichever is shown.
    QPushButton* sendButton() const
    {
        // The terminal's button is asked for first and wins whenever the sheet has one. The result
        // is null when the sheet has neither button, for instance because it has closed.
        if (auto* terminal = inSheet<QPushButton>("zelto-connected-sale-terminal-start"))
            return terminal;
        return inSheet<QPushButton>("zelto-connected-sale-submit");
    }
};

}  // namespace

// Runs one checkout for each tender over the same order and customer. Each sheet is measured
// twice, while the price is awaited and again with its fields filled in, and is then cancelled, so
// the order is never sent and the next row starts from the same sale.
TEST_F(ConnectedLayoutTest, TheCheckoutOfEveryTenderLiesWholeOnTheScreen)
{
    ZeltoConnectedRegisterWorkspace& opened = open();
    addTwoArticles(opened);
    // A customer with credit and a long name: the summary's tallest form.
    opened.sale().setCustomer(ZeltoConnectedCheckoutCustomer{
        QStringLiteral("cus-1"), QStringLiteral("Abarrotes y Papelería La Esperanza del Centro"), true, 500000, 120000});
    struct Row {
        const char* name;
        Method method;
        // Fields typed in, in order, to show every input the tender has.
        std::vector<std::pair<const char*, QString>> typed;
        // The advance paid by this tender.
        const char* deposit;
    };
    // A field may appear only after an earlier one is filled in, which is why the entries are
    // typed in the order given. Only the credit row names a deposit tender, by the text shown in
    // the combo box; a null there skips that step.
    const Row rows[] = {
        {"cash", Method::cash, {{"zelto-connected-sale-cash-received", QStringLiteral("500")}}, nullptr},
        {"card", Method::card, {}, nullptr},
        {"transfer", Method::transfer, {{"zelto-connected-sale-transfer-reference", QStringLiteral("SPEI 0123456789")}},
         nullptr},
        {"mixed",
         Method::mixed,
         {{"zelto-connected-sale-mixed-cash", QStringLiteral("10")},
          {"zelto-connected-sale-mixed-card", QStringLiteral("10")},
          {"zelto-connected-sale-mixed-transfer", QStringLiteral("10")}},
         nullptr},
        {"credit", Method::credit, {{"zelto-connected-sale-deposit", QStringLiteral("10")}}, "Transferencia"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZeltoConnectedSaleCheckout* shown = charge(opened, row.method, [](ZeltoConnectedSaleCheckout& quoting) {
            EXPECT_EQ(faultsOfLayout(quoting), "") << "while the service prices the order";
        });
        ASSERT_NE(shown, nullptr);
        // Makes sure the sheet kept the tender it was opened with, so that a row does not measure
        // the fields of another one.
        EXPECT_EQ(shown->view().form.method, row.method);
        for (const auto& [field, text] : row.typed)
            type(field, text);
        if (row.deposit) {
            auto* tender = inSheet<QComboBox>("zelto-connected-sale-deposit-method");
            ASSERT_NE(tender, nullptr);
            const int index = tender->findText(QString::fromLatin1(row.deposit));
            tender->setCurrentIndex(index);
            // QComboBox emits activated() only for a choice made by the user, not for
            // setCurrentIndex(). It is emitted by hand so that a sheet listening for the user's
            // choice reacts and shows the fields of the deposit's tender.
            Q_EMIT tender->activated(index);
            ScreenTest::drain();
        }
        EXPECT_EQ(faultsOfLayout(*shown), "");
        ASSERT_NE(sendButton(), nullptr);
        EXPECT_TRUE(ScreenTest::wholeInView(sendButton(), *shown));
        // The sheet must be gone before the next row. Otherwise charge() would find this one
        // through sheet() and take it for the newly opened checkout.
        inSheet<QPushButton>("zelto-connected-sale-cancel")->click();
        ASSERT_TRUE(until([&] { return sheet() == nullptr; }));
    }
}

// The terminal panel as the sale model fills it in each phase, each with
// the ways it offers and a failed check's message.
TEST_F(ConnectedLayoutTest, TheTerminalPanelOfEveryPhaseLiesWholeOnTheScreen)
{
    // The sheets here are built directly, without a sale behind them, so each phase can be shown
    // without leading a real payment into it. The register is opened only to give them a parent
    // and a full-sized window.
    ZeltoConnectedRegisterWorkspace& opened = open();
    const QString failure = QStringLiteral("Quembino no respondió a tiempo. Revisa tu conexión e inténtalo de nuevo en "
                                           "unos segundos.");
    struct Row {
        const char* name;
        Phase phase;
        QString message;
        bool canCancel;
        bool canRetry;
        bool discard;
    };
    // The three flags are canCancel, canRetry and discard, in that order. Pending comes twice
    // because a cancellation already asked for takes away the cancel button: the first row has it,
    // the second does not.
    const Row rows[] = {
        {"preparing", Phase::preparing,
         QStringLiteral("Consulta el pedido original antes de enviar el cobro a la terminal."), false, false, true},
        {"ready to send", Phase::readyToSend,
         QStringLiteral("El pedido está preparado. Confirma el envío del cobro a la terminal."), false, true, false},
        {"pending", Phase::pending, QStringLiteral("Esperando la respuesta de Clip."), true, false, false},
        {"pending, after a cancellation", Phase::pending,
         QStringLiteral("Se solicitó cancelar el cobro. Consulta el resultado antes de volver a intentarlo."), false, false,
         false},
        {"uncertain", Phase::uncertain,
         QStringLiteral("Quembino aún no confirma el pago. Si el lector ya cobró, consulta de nuevo el pedido cuando se "
                        "sincronice."),
         false, false, false},
        {"declined", Phase::declined,
         QStringLiteral("La terminal rechazó la tarjeta. Pide otra forma de pago o autoriza otro intento para el mismo "
                        "pedido."),
         false, true, false},
        {"approved", Phase::approved,
         QStringLiteral("El proveedor confirmó el pago. Quembino aún está conciliando el pedido."), false, false, false},
        {"verified, no charge", Phase::verifiedNoCharge,
         QStringLiteral("El proveedor confirmó que este intento no se cobró. Puedes autorizar otro intento para el mismo "
                        "pedido."),
         false, true, false},
        {"needs review", Phase::needsReview,
         QStringLiteral("El proveedor pide revisar este cobro en su portal antes de intentarlo de nuevo."), true, false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZeltoConnectedCheckoutTerminalStatus status;
        status.phase = row.phase;
        status.message = row.message;
        status.orderFolio = QStringLiteral("PV-000123456");
        status.terminalLabel = QStringLiteral("Caja 1 · Clip Plus 2");
        // The separators follow the way the amount reads: 123,456,789 cents are 1,234,567.89, a
        // wide figure that puts the panel's amount line to the test.
        status.amountCents = 1'234'567'89;
        status.canCheck = true;
        status.canCancel = row.canCancel;
        status.canRetry = row.canRetry;
        ZeltoConnectedSaleCheckout::Inputs in;
        in.state = ZeltoConnectedSaleState::recovery(row.message);
        in.formatMoney = [](int64_t cents) { return ZeltoMoney::formatted(cents); };
        in.terminalStatus = status;
        // The check always fails, which brings up the longest form of the panel. The co_return
        // after the throw is unreachable but needed: it makes the lambda a coroutine, so the error
        // reaches whoever awaits the task instead of escaping from the call itself.
        in.onCheckTerminal = [failure]() -> QCoro::Task<> {
            throw ZeltoError::invalid(failure);
            co_return;
        };
        in.onCancelTerminal = []() -> QCoro::Task<> { co_return; };
        in.onRetryTerminal = []() -> QCoro::Task<> { co_return; };
        // Given only to the preparing row. In the other rows the callback stays empty, so the
        // sheet has nothing to call for discarding.
        if (row.discard)
            in.onDiscardUnsent = [] {};
        // The sale panel owns the sheet as its parent, and WA_DeleteOnClose destroys it earlier,
        // once it is closed. Nothing here deletes it by hand.
        auto* shown = new ZeltoConnectedSaleCheckout(std::move(in), workspaceClock, nullptr, nullptr, &opened.salePanel());
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
        EXPECT_EQ(faultsOfLayout(*shown), "");

        // The failure message adds lines to a panel that has just passed, so the layout is
        // measured a second time with the message in place.
        shown->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-terminal-check"))->click();
        ASSERT_TRUE(until([&] { return shown->view().actionFailure == failure; }));
        ScreenTest::drain();
        EXPECT_EQ(faultsOfLayout(*shown), "");
        // Deletion on close happens in a later turn of the event loop. The QPointer turns null
        // once the sheet is really destroyed, while `shown` would be left dangling, so it is the
        // QPointer that is awaited before the next row opens its own sheet.
        QPointer<ZeltoConnectedSaleCheckout> closing(shown);
        shown->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-terminal-close"))->click();
        ASSERT_TRUE(until([&] { return closing.isNull(); }));
    }
}

// A sale whose answer never came: the checkout's recovery, then the order
// column's ways out, then the sheet that gives the sale up.
TEST_F(ConnectedLayoutTest, AnUnresolvedSaleAndItsWaysOutLieWholeOnTheScreen)
{
    ZeltoConnectedRegisterWorkspace& opened = open();
    addTwoArticles(opened);
    // The connection drops when the sale is to be created, so the register gets no answer and
    // cannot tell whether the sale was recorded. It must be set before the payment is sent below.
    sales.beforeCreate = FakeService::Reply::drop();
    charge(opened, Method::cash);
    type("zelto-connected-sale-cash-received", QStringLiteral("50"));
    sendButton()->click();
    // The recovery part can be there while the sheet is still at work. Waiting for both keeps the
    // check from measuring a state that is about to change.
    ASSERT_TRUE(until([&] { return inSheet("zelto-connected-sale-recovery") != nullptr && !sheet()->working(); }));
    ScreenTest::drain();
    EXPECT_EQ(faultsOfLayout(*sheet()), "");
    inSheet<QPushButton>("zelto-connected-sale-recovery-close")->click();
    ASSERT_TRUE(until([&] { return sheet() == nullptr; }));

    // Searched at once, then ten minutes after the last send: absent.
    const auto search = [&] {
        // Used twice, with the layout measured after each search. The search is over once the
        // pending sale carries a finding and the model is no longer busy. A failed assertion
        // leaves only this lambda, and the test goes on.
        named<QPushButton>("zelto-connected-sale-search-pending")->click();
        ASSERT_TRUE(until([&] {
            const auto pending = opened.sale().pendingSale();
            return pending && pending->finding && !opened.sale().busy();
        }));
        ScreenTest::drain();
    };
    search();
    EXPECT_EQ(faultsOfLayout(opened.salePanel()), "");
    // Moves the test's own clock, so no real time passes. The age of the last send is what changes
    // between the two searches.
    workspaceClock.advance(10min);
    search();
    // The button is looked up first and its visibility awaited afterwards, because it can exist in
    // the order column while still hidden.
    auto* abandon = named<QPushButton>("zelto-connected-sale-abandon-pending");
    ASSERT_TRUE(until([&] { return abandon->isVisible(); }));
    EXPECT_EQ(faultsOfLayout(opened.salePanel()), "");

    abandon->click();
    QWidget* giveUp = shownSheet("zelto-connected-sale-abandon-sheet");
    ASSERT_NE(giveUp, nullptr);
    EXPECT_EQ(faultsOfLayout(*giveUp), "");
}

// Parks three orders and leaves a fourth one open, so the sheet is measured with several entries
// while the order column behind it is in use.
TEST_F(ConnectedLayoutTest, TheHeldOrdersSheetLiesWholeOnTheScreen)
{
    ZeltoConnectedRegisterWorkspace& opened = open();
    for (int held = 0; held < 3; ++held) {
        addTwoArticles(opened);
        named<QPushButton>("zelto-connected-sale-pause")->click();
        // Pausing has to empty the order before the next round. Otherwise the next two articles
        // would join the order being parked, and fewer than three separate orders would be held.
        ASSERT_TRUE(until([&] { return opened.sale().catalogLines().empty(); }));
    }
    addTwoArticles(opened);
    named<QPushButton>("zelto-connected-sale-held")->click();
    QWidget* held = shownSheet("zelto-connected-sale-held-orders");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(faultsOfLayout(*held), "");
}

// While the sale is sent the sheet over the order says so: the order
// column's own line lies under it.
TEST_F(ConnectedLayoutTest, TheCheckoutSaysTheSaleIsBeingRecorded)
{
    ZeltoConnectedRegisterWorkspace& opened = open();
    addTwoArticles(opened);
    // The request is held and never answered, which keeps the sale in its charging state for as
    // long as the test needs. With a normal reply the sending line could be gone before it is
    // read.
    operations.answer("POST", QStringLiteral("/api/mobile/pos/orders"),
                      [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    payCash(opened);
    // First the request must have reached the service, then the model must say it is charging.
    // Only then is the sheet's sending line sure to belong to this payment.
    ASSERT_TRUE(until([&] { return service.heldIndex(QStringLiteral("/api/mobile/pos/orders")) >= 0; }));
    ASSERT_TRUE(until([&] { return opened.sale().state().kind() == Case::charging; }));
    ScreenTest::drain();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(said("zelto-connected-sale-checkout-sending"), QStringLiteral("Registrando venta…"));
    EXPECT_EQ(faultsOfLayout(*sheet()), "");
}

// "Funciones de venta" unfolded beside an order: its entries whole and
// apart, the order's lines still two rows high; an entry used folds it.
TEST_F(ConnectedLayoutTest, TheSaleFunctionsUnfoldWholeAndFoldOnceUsed)
{
    ZeltoConnectedRegisterWorkspace& opened = open();
    addTwoArticles(opened);
    named<QPushButton>("zelto-connected-sale-functions")->click();
    // The entries have no name of their own here, so they are reached as the parent of one of
    // them. Two levels above the functions button lies the column that holds both the entries and
    // the order's lines.
    QWidget* entries = named("zelto-connected-sale-note")->parentWidget();
    ASSERT_TRUE(until([&] { return entries->isVisible(); }));
    QWidget& column = *named("zelto-connected-sale-functions")->parentWidget()->parentWidget();
    EXPECT_EQ(faultsOfLayout(column), "");
    EXPECT_EQ(LayoutCheck::overlaps(column).join(QLatin1Char('\n')).toStdString(), "");
    auto* lines = named<QScrollArea>("zelto-connected-sale-lines");
    // Only direct children count, since each is one row of the order. A deeper search would mix in
    // the labels and buttons inside the rows.
    const QList<QWidget*> rows = lines->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    int tallest = 0;
    for (const QWidget* row : rows)
        tallest = std::max(tallest, row->height());
    // Measured against the tallest row, so an order with uneven rows is held to the stricter
    // figure. If that row is 56 pixels high, the viewport needs at least 112.
    EXPECT_GE(lines->viewport()->height(), 2 * tallest) << "the order's lines are squeezed";

    named<QPushButton>("zelto-connected-sale-note")->click();
    // Checked without a wait: the entries must fold within the click itself.
    EXPECT_FALSE(entries->isVisible());
}

// The discount approvals inbox with rows of every kind, and its decision
// sheet, over the register.
TEST_F(ConnectedLayoutTest, TheApprovalsInboxAndItsDecisionLieWholeOnTheScreen)
{
    FakeServiceApprovals approvals(operations, 0);
    using Approval = ZeltoConnectedServeDiscountApproval;
    Approval rejected{"apr-1", Approval::Status::rejected, QStringLiteral("Cliente frecuente de la sucursal desde hace años"),
                      QStringLiteral("El descuento supera lo que la política permite este mes"), 5000, 625, 1250,
                      QString(64, u'c'), "2026-03-14T19:00:00Z", std::nullopt, {7, "Beto Hernández Villaseñor"},
                      {"branch-1"}};
    approvals.put(toJson(rejected));
    // A copy of the rejected approval under its own id, so both rows carry the same long texts.
    // The decision comment is cleared because a pending request has not been decided yet.
    Approval pending = rejected;
    pending.documentId = QStringLiteral("apr-2");
    pending.status = Approval::Status::pending;
    pending.decisionComment.reset();
    approvals.put(toJson(pending));
    ZeltoConnectedRegisterWorkspace& opened = open();
    (void)opened;
    // The approvals entry lies among the sale functions, so these are unfolded before it is
    // clicked.
    named<QPushButton>("zelto-connected-sale-functions")->click();
    named<QPushButton>("zelto-connected-sale-approvals")->click();
    auto* inbox = workspace->findChild<ZeltoConnectedServeDiscountInbox*>();
    ASSERT_NE(inbox, nullptr);
    ASSERT_TRUE(until([&] { return !inbox->model().state().loading; }));
    // Choosing another scope loads the list again. The second wait keeps the check, and the click
    // on a row's button below, from meeting a list that is about to be replaced.
    inbox->findChild<QPushButton*>("zelto-connected-discount-scope-pending")->click();
    ASSERT_TRUE(until([&] { return !inbox->model().state().loading; }));
    EXPECT_EQ(faultsOfLayout(*inbox), "");
    // The button's name ends in the document id, so this opens the decision on the pending
    // approval and not on the rejected one.
    inbox->findChild<QPushButton*>("zelto-connected-discount-review-apr-2")->click();
    auto* sheet = inbox->findChild<QDialog*>("zelto-connected-discount-action");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(faultsOfLayout(*sheet), "");
}

// The delivery inbox with a pending order of long lines, over the register.
TEST_F(ConnectedLayoutTest, TheDeliveryInboxLiesWholeOnTheScreen)
{
    FakeServiceDelivery delivery(operations);
    JsonValue order = FakeServiceDelivery::order("o-1", "pending", QStringLiteral("UE-8F3A-2291 · Mariana López"));
    order.set("message", "El repartidor llega por la entrada de servicio; favor de entregar con cubiertos y servilletas.");
    order.set("folio", 1234);
    delivery.put(order);
    delivery.put(FakeServiceDelivery::order("o-2", "ready"));
    ZeltoConnectedRegisterWorkspace& opened = open();
    // The button to the inbox is awaited together with the end of the first load, since the row of
    // actions measured next can change while orders are still arriving.
    ASSERT_TRUE(until([&] { return shown("zelto-connected-delivery-open") && !opened.delivery().busy(); }));
    EXPECT_EQ(faultsOfLayout(*named("zelto-connected-counter-actions")->parentWidget()), "");
    named<QPushButton>("zelto-connected-delivery-open")->click();
    auto* inbox = workspace->findChild<ZeltoConnectedDeliveryInbox*>();
    ASSERT_NE(inbox, nullptr);
    // Opening the inbox may start another load, so the model has to be idle again before the long
    // lines are measured.
    ASSERT_TRUE(until([&] { return !opened.delivery().busy(); }));
    EXPECT_EQ(faultsOfLayout(*inbox), "");
}

// The catalog beside the order: every category chip is reachable, and a
// search without results says so whole.
TEST_F(ConnectedLayoutTest, TheCatalogShowsEveryCategoryAndAnEmptySearchWhole)
{
    const QStringList names{QStringLiteral("Bebidas calientes"), QStringLiteral("Bebidas frías"),
                            QStringLiteral("Panadería"), QStringLiteral("Postres y pasteles"),
                            QStringLiteral("Abarrotes"), QStringLiteral("Limpieza del hogar")};
    // Filled here and not through openWithCategories(), because each category needs a subcategory.
    // Their ids are ten times the category's: category 1 gets 10 and category 6 gets 60. That is
    // why the test waits for "zelto-connected-subcategory-10" after a click on the first chip.
    for (int i = 0; i < names.size(); ++i)
        catalog.categories.push_back(FakeServiceCatalog::category(
            i + 1, QStringLiteral("c-%1").arg(i + 1), names.at(i),
            {FakeServiceCatalog::subcategory(10 * (i + 1), QStringLiteral("s-%1").arg(i + 1), names.at(i) + QStringLiteral(" de temporada"))}));
    ZeltoConnectedRegisterWorkspace& opened = open();
    ASSERT_TRUE(until([&] { return named("zelto-connected-category-6") != nullptr; }));
    ScreenTest::drain();
    EXPECT_EQ(faultsOfLayout(opened.catalog()), "");
    // Both rows of chips lie on the catalog's own background.
    named<QPushButton>("zelto-connected-category-1")->click();
    ASSERT_TRUE(until([&] { return named("zelto-connected-subcategory-10") != nullptr; }));
    ScreenTest::drain();
    for (const char* name : {"zelto-connected-categories", "zelto-connected-subcategories"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LayoutCheck::bandAcross(*named(name)), "");
    }
    // The search's and the scan's prompts are read whole, not cut with "…".
    for (const char* name : {"zelto-connected-search", "zelto-connected-scan"}) {
        SCOPED_TRACE(name);
        const auto* field = named<QLineEdit>(name);
        // Compares the room inside the field, less four pixels, with the width of the prompt in
        // the field's own font. With 200 pixels inside, a prompt may take up to 196.
        EXPECT_GE(field->contentsRect().width() - 2 * 2,
                  field->fontMetrics().horizontalAdvance(field->placeholderText()));
    }

    auto* search = named<QLineEdit>("zelto-connected-search");
    search->setText(QStringLiteral("galletas de avena con chispas de chocolate"));
    // The text is set in one go and Return then submits it, so one search runs for the whole
    // phrase rather than one for each letter.
    QTest::keyClick(search, Qt::Key_Return);
    // The notice alone is not enough: the catalog must also be idle, so that what is measured is
    // the outcome of this search.
    ASSERT_TRUE(until([&] { return named("zelto-connected-catalog-empty")->isVisible() && !opened.catalog().isBusy(); }));
    ScreenTest::drain();
    EXPECT_EQ(faultsOfLayout(opened.catalog()), "");
}

// A shop's few categories fit the row at 1,024 × 768: every chip whole,
// no scroll bar under them.
TEST_F(ConnectedLayoutTest, AFewCategoriesFitTheRowWithoutAScrollBar)
{
    ZeltoConnectedRegisterWorkspace& opened = openWithCategories(
        {QStringLiteral("Bebidas"), QStringLiteral("Panadería"), QStringLiteral("Abarrotes")});
    auto* row = named<QScrollArea>("zelto-connected-categories");
    // Whichever is chosen, in the heavier weight of a chosen chip.
    for (const char* chosen : {"zelto-connected-category-all", "zelto-connected-category-3"}) {
        SCOPED_TRACE(chosen);
        named<QPushButton>(chosen)->click();
        // Choosing a chip loads the catalog again, and its weight changes the width of the row.
        // Both have to settle before the scroll bar and the chips are judged.
        ASSERT_TRUE(until([&] { return !opened.catalog().isBusy(); }));
        ScreenTest::drain();
        EXPECT_FALSE(row->horizontalScrollBar()->isVisible());
        for (QPushButton* chip : row->widget()->findChildren<QPushButton*>()) {
            SCOPED_TRACE(chip->text().toStdString());
            EXPECT_TRUE(shownWhole(*row, *chip));
        }
    }
    EXPECT_EQ(faultsOfLayout(opened.catalog()), "");
}

// A few categories more than one line holds at 1,024 × 768 go on to a
// second line: every chip whole, nothing to scroll.
TEST_F(ConnectedLayoutTest, CategoriesWiderThanTheRowGoOnToAnotherLine)
{
    ZeltoConnectedRegisterWorkspace& opened = openWithCategories(
        {QStringLiteral("Bebidas"), QStringLiteral("Panadería"), QStringLiteral("Abarrotes"),
         QStringLiteral("Postres y pasteles"), QStringLiteral("Comida preparada"), QStringLiteral("Limpieza")});
    EXPECT_EQ(faultsOfLayout(opened.catalog()), "");
    auto* row = named<QScrollArea>("zelto-connected-categories");
    EXPECT_FALSE(row->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(row->verticalScrollBar()->isVisible());
    // Collects the distinct heights at which chips begin, which is the number of lines: chips at y
    // = 0, 0, 0, 36 and 36 leave two entries. This counts lines only as long as the chips on one
    // line share the same y.
    std::set<int> lines;
    for (QPushButton* chip : row->widget()->findChildren<QPushButton*>()) {
        SCOPED_TRACE(chip->text().toStdString());
        EXPECT_TRUE(shownWhole(*row, *chip));
        lines.insert(chip->y());
    }
    EXPECT_EQ(lines.size(), 2u);
}

// Far more categories than a line holds: three lines of chips, then the
// strip scrolls down, never sideways, each chip whole where it is brought.
TEST_F(ConnectedLayoutTest, ManyCategoriesTakeThreeLinesAndScrollDownPastThem)
{
    ZeltoConnectedRegisterWorkspace& opened = openWithCategories(
        {QStringLiteral("Bebidas calientes"), QStringLiteral("Bebidas frías"), QStringLiteral("Panadería"),
         QStringLiteral("Postres y pasteles"), QStringLiteral("Abarrotes"), QStringLiteral("Botanas"),
         QStringLiteral("Limpieza del hogar"), QStringLiteral("Cuidado personal"), QStringLiteral("Papelería"),
         QStringLiteral("Dulcería"), QStringLiteral("Farmacia"), QStringLiteral("Mascotas")});
    EXPECT_EQ(faultsOfLayout(opened.catalog()), "");
    auto* row = named<QScrollArea>("zelto-connected-categories");
    // The rest of the test makes sense only if the chips overflow, so a strip that fits them all
    // stops it here.
    ASSERT_TRUE(row->verticalScrollBar()->isVisible()) << "the chips are meant to take more than three lines";
    EXPECT_FALSE(row->horizontalScrollBar()->isVisible());
    const QList<QPushButton*> chips = row->widget()->findChildren<QPushButton*>();
    // Taken before anything is scrolled. Only whole chips count, so a fourth line peeping in at
    // the bottom edge does not raise the number to four.
    std::set<int> shownLines;
    for (QPushButton* chip : chips)
        if (shownWhole(*row, *chip))
            shownLines.insert(chip->y());
    EXPECT_EQ(shownLines.size(), 3u);
    for (QPushButton* chip : chips) {
        SCOPED_TRACE(chip->text().toStdString());
        // With margins of zero the strip scrolls just far enough to show the chip. One taller or
        // wider than the strip could not pass the check that follows, wherever the strip is
        // scrolled to.
        row->ensureWidgetVisible(chip, 0, 0);
        EXPECT_TRUE(shownWhole(*row, *chip));
    }
}

// The plain list before a register is chosen carries the wordmark, the
// toolbar beside the register layout: the window shows it once.
TEST_F(ConnectedLayoutTest, TheWordmarkShowsOnceWithAndWithoutARegister)
{
    // Counts the widgets that carry the accessible name and can be seen. isVisible() is false for
    // a widget inside a hidden parent, so a wordmark on a page not being shown does not count, and
    // the layouts may each keep their own.
    const auto wordmarks = [&] {
        int shown = 0;
        for (QWidget* child : workspace->findChildren<QWidget*>())
            shown += child->isVisible() && child->accessibleName() == QStringLiteral("Quembino Zelto");
        return shown;
    };
    open();
    EXPECT_EQ(wordmarks(), 1);

    // The register leaves the branch's active ones.
    fake.registers = JsonValue(JsonValue::Array{});
    // The account learns of the empty list only by asking again. The assertion after it makes sure
    // the register was really given up; without that, the second count would look at the same
    // layout as the first.
    await(account->refreshRegisters());
    ASSERT_FALSE(account->scope());
    ScreenTest::drain();
    EXPECT_EQ(wordmarks(), 1);
    EXPECT_EQ(faultsOfLayout(*workspace), "");
}

// A sheet whose content outgrows the screen (here a refusal far longer
// than any the service sends) keeps its buttons in view: its fields give up
// height and scroll.
TEST_F(ConnectedLayoutTest, ASheetTallerThanTheScreenKeepsItsButtonsInView)
{
    ZeltoConnectedRegisterWorkspace& opened = open();
    QStringList sentences;
    for (int i = 0; i < 14; ++i)
        sentences << QStringLiteral("Quembino rechazó el cobro porque el turno de la caja cambió mientras se enviaba.");
    // Fourteen copies of the sentence form a single message, long enough to push the sheet past
    // the height of the screen if its fields did not yield.
    const QString refusal = sentences.join(QLatin1Char(' '));
    ZeltoConnectedSaleQuoteDisplay quote;
    quote.id = QStringLiteral("q-1");
    // The amounts must agree with what is typed below: 3,750 + 600 = 4,350 cents, and 20 in cash
    // plus 23.50 by card make 43.50. A mixed payment that did not add up to the total would keep
    // the submit button disabled.
    quote.subtotalCents = 3750;
    quote.taxCents = 600;
    quote.totalCents = 4350;
    ZeltoConnectedSaleCheckout::Inputs in;
    in.state = ZeltoConnectedSaleState::quoted(quote);
    in.canCharge = true;
    in.formatMoney = [](int64_t cents) { return ZeltoMoney::formatted(cents); };
    in.initialMethod = Method::mixed;
    in.onLoadPaymentOptions = []() -> QCoro::Task<ZeltoConnectedCheckoutOptions> {
        ZeltoConnectedCheckoutOptions options;
        options.cashEnabled = options.cardEnabled = options.transferEnabled = options.manualCardEnabled = true;
        co_return options;
    };
    // Refuses each payment, whatever was entered. The sheet therefore stays open and shows the
    // refusal beside the filled-in fields, which is the case to be measured.
    in.onCompletePayment = [refusal](const QString&, const ZeltoConnectedCheckoutInput&) -> QCoro::Task<> {
        throw ZeltoError::invalid(refusal);
        co_return;
    };
    auto* shown = new ZeltoConnectedSaleCheckout(std::move(in), workspaceClock, nullptr, nullptr, &opened.salePanel());
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->open();
    // The fields depend on the payment options, which arrive through a coroutine, so typing has to
    // wait for them.
    ASSERT_TRUE(until([&] { return shown->view().options.has_value(); }));
    ScreenTest::drain();
    for (const auto& [field, text] : {std::pair{"zelto-connected-sale-mixed-cash", "20"},
                                      std::pair{"zelto-connected-sale-mixed-card", "23.50"},
                                      std::pair{"zelto-connected-sale-card-reference", "AUT-123456"}}) {
        auto* line = shown->findChild<QLineEdit*>(QString::fromLatin1(field));
        ASSERT_NE(line, nullptr) << field;
        line->setFocus();
        QTest::keyClicks(line, QString::fromLatin1(text));
        ScreenTest::drain();
    }
    auto* submit = shown->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-submit"));
    // When the button stays disabled, the sheet's own validation text is printed, which tells
    // which entry it did not accept.
    ASSERT_TRUE(until([&] { return submit->isEnabled(); }))
        << shown->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-payment-validation"))->text().toStdString();
    submit->click();
    ASSERT_TRUE(until([&] { return shown->view().actionFailure == refusal; }));

    EXPECT_EQ(faultsOfLayout(*shown), "");
    // Measured only after the refusal is shown, when the room is tightest. The button must still
    // lie whole in view without any scrolling by the test.
    EXPECT_TRUE(ScreenTest::wholeInView(submit, *shown));
    auto* scroll = shown->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The two checks belong together: a height below 320 pixels shows that the fields gave way,
    // and the visible scroll bar shows that what no longer fits can still be reached.
    EXPECT_LT(scroll->height(), 320) << "the fields gave up height";
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
}

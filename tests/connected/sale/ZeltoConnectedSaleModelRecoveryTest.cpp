/*
 * Puts sales into the journal at chosen stages and checks what a sale model built over them shows,
 * what it allows and how the sale is settled. Two tables then change one circumstance after an
 * order has been prepared or quoted and expect quote() or submit() to refuse it with a given
 * sentence. A completed cash sale is read back from the journal, and a preview is overtaken by an
 * edit. The journal and the world have to be set before the model is built or restored, since that
 * is when it reads them.
 */
#include <unistd.h>

#include <QProcess>

#include "SaleModelFixture.h"
#include "connected/cash/ZeltoConnectedCashJournalCommand.h"
#include "support/TestChild.h"

// What the register shows for each unresolved sale in its journal, and the
// refusals of a checkout submission in the order it checks them: each one
// sends no order and leaves the model rebuilt from the journal.

ZELTO_TEST_CHILD(holdRegisterLease)
{
    // The arguments are the journal's path and the register key, in the order in which the parent
    // test passes them.
    const ZeltoConnectedSaleJournal journal(arguments.at(0));
    // A named object, so the lease lasts until this function returns or the process is killed.
    const auto lease = journal.acquire(arguments.at(1));
    ::write(STDOUT_FILENO, "held\n", 5);
    char byte;
    // Waits until standard input is closed or fails, so the child also ends when the parent goes
    // away without killing it.
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

namespace {

// Stands for a sale made from some other order than the one the new model has on its counter.
const QUuid kOtherSale("{0F9619FF-8B86-D011-B42D-00CF4FC964FF}");

// One coffee at 10.00 plus 16 percent: 1000 + 160 = 1160. The single line carries the whole order,
// so its amounts equal the totals.
ZeltoConnectedSaleQuote coffeeQuote()
{
    ZeltoConnectedSaleQuote quote;
    quote.subtotalCents = 1000;
    quote.taxCents = 160;
    quote.totalCents = 1160;
    quote.quoteHash = QString::fromLatin1(SaleModelTest::kHash);
    quote.lines = {{1, 1000, 160, 1160, std::nullopt}};
    return quote;
}

// Adds journal entries made without a model, so a test can begin with a sale that an earlier run
// left unfinished.
class ZeltoConnectedSaleModelRecoveryTest : public SaleModelTest {
public:
    // A sale of one coffee recorded under `draft`: cash, or card on a
    // terminal.
    ZeltoConnectedSaleJournal::Entry prepareSale(const QUuid& draft, bool terminal)
    {
        // The entry is written directly to the journal and starts out as prepared; advance() takes
        // it further.
        Journal::Preparation preparation;
        preparation.draftID = draft;
        preparation.owner = owner();
        preparation.shiftID = "shift-1";
        preparation.totalCents = 1160;
        preparation.quoteResponse = "{}";
        ZeltoConnectedSalePaymentInput payment;
        if (terminal) {
            // The whole 1160 goes to the terminal and the cash parts are 0. The plan and the
            // payment in the request body have to describe the same split.
            preparation.paymentPlan = Journal::PaymentPlan{
                "card", 0, 0, Journal::Terminal{"clip", "clip:T-1", "Mostrador", 1160, {}, false, {}, false, false}};
            payment.parts = {{ZeltoConnectedSalePaymentMethod::card, 1160, {}, {}, {}}};
        } else {
            // 2000 received for 1160 leaves 840 in change, the amount the restored receipt is
            // expected to show.
            preparation.receivedCents = 2000;
            preparation.paymentPlan = Journal::PaymentPlan{"cash", 1160, 0, {}};
            payment.parts = {{ZeltoConnectedSalePaymentMethod::cash, 1160, 2000, {}, {}}};
        }
        // The body contains the idempotency key, which the journal supplies, so the body is built
        // from a callback and not beforehand. The callback refers to local variables and must have
        // run by the time prepareSale returns.
        preparation.makeBody = [&](const QString& key) {
            return ZeltoConnectedSaleWire::createRequest({.items = {{1, "CAFE", "cafe", 1000, 1, "standard", {}, {}}},
                                                          .quote = coffeeQuote(),
                                                          .payment = payment,
                                                          .terminalCardCents = terminal ? 1160 : 0,
                                                          .idempotencyKey = key});
        };
        return journal().prepare(preparation);
    }

    // Moves the sale of `draft` to `state` through the journal's own steps.
    void advance(const QUuid& draft, Journal::State state)
    {
        const Journal sales = journal();
        // prepareSale already leaves the entry in this state, so there is nothing to do.
        if (state == Journal::State::prepared)
            return;
        // Claiming is what takes the sale from prepared to awaiting its order. The record is
        // dereferenced unchecked, so prepareSale must have been called for the same draft first.
        auto claim = sales.claim(*sales.record(draft, owner()), false);
        if (state == Journal::State::awaitingOrder)
            return;
        // Uses the claim from the step above; a sale cannot be linked here without having been
        // claimed.
        sales.link(claim, "ord-1");
        if (state == Journal::State::orderLinked)
            return;
        // Reached for any state not named above, so callers should pass one of the four stages
        // from prepared to completed.
        sales.complete(claim, {"ord-1", "F-1", 1160, 1160, 0, "{}"});
    }
};

TEST_F(ZeltoConnectedSaleModelRecoveryTest, RestoreShowsTheUnresolvedSale)
{
    using Phase = ZeltoConnectedCheckoutTerminalPhase;
    // What the message promises depends on how far the sale got: before an order is linked the
    // same request is used again, afterwards the registered order is looked up.
    const QString byResend = "Zelto usará la misma solicitud si el turno original sigue abierto.";
    const QString byOrder = "Zelto consultará el pedido registrado en Quembino.";
    const QString preparing = "Consulta el pedido original antes de enviar el cobro a la terminal.";
    const QString ready = "El pedido está preparado. Confirma el envío del cobro a la terminal.";
    struct Case {
        const char* name;
        Journal::State state;
        bool terminal;
        State::Case shown;
        QString message;
        // Empty when no terminal panel is expected: for cash, and for a card sale that already has
        // its receipt.
        std::optional<Phase> phase;
        // True only for the prepared rows. Once the sale awaits its order the request may have
        // gone out, so dropping it could lose a real order.
        bool canDiscard;
    };
    const Case cases[] = {
        {"prepared", Journal::State::prepared, false, State::Case::recovery, byResend, {}, true},
        {"awaiting its order", Journal::State::awaitingOrder, false, State::Case::recovery, byResend, {}, false},
        {"order linked", Journal::State::orderLinked, false, State::Case::recovery, byOrder, {}, false},
        {"completed", Journal::State::completed, false, State::Case::receipt, "", {}, false},
        {"card, prepared", Journal::State::prepared, true, State::Case::recovery, preparing, Phase::preparing, true},
        {"card, awaiting its order", Journal::State::awaitingOrder, true, State::Case::recovery, preparing, Phase::preparing,
         false},
        {"card, order linked", Journal::State::orderLinked, true, State::Case::recovery, ready, Phase::readyToSend, false},
        {"card, completed", Journal::State::completed, true, State::Case::receipt, "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changed before the journal is touched, because every pass prepares a sale under the same
        // draft id.
        row = c.name;
        // The journal is filled before the model is made, which has to find the sale while it
        // starts.
        prepareSale(kOtherSale, c.terminal);
        advance(kOtherSale, c.state);
        auto model = makeModel();
        EXPECT_EQ(model->state().kind(), c.shown);
        EXPECT_EQ(model->canDiscardUnsent(), c.canDiscard);
        EXPECT_EQ(model->unavailableReason(), std::nullopt);
        if (c.shown == State::Case::recovery) {
            EXPECT_EQ(*model->state().recoveryMessage(), c.message);
        }
        // Turns a missing status into an empty phase, so one comparison covers both the absence of
        // the panel and its phase.
        EXPECT_EQ(model->terminalStatus() ? std::optional(model->terminalStatus()->phase) : std::nullopt, c.phase);
        if (c.phase == Phase::readyToSend) {
            EXPECT_TRUE(model->terminalStatus()->canRetry && model->terminalStatus()->canCheck);
        }
        if (c.shown == State::Case::receipt) {
            const auto* receipt = model->state().receiptDisplay();
            EXPECT_EQ(receipt->folio, "F-1");
            EXPECT_EQ(receipt->documentID, "ord-1");
            EXPECT_EQ(receipt->method,
                      c.terminal ? ZeltoConnectedCheckoutMethod::card : ZeltoConnectedCheckoutMethod::cash);
            // 2000 - 1160 = 840 for cash. A card payment has nothing to give back.
            EXPECT_EQ(receipt->changeCents, c.terminal ? 0 : 840);
        }
        // While the sale is unresolved nothing else may be sold or edited.
        EXPECT_FALSE(model->canEdit());
        // Leaving is refused in the receipt rows as well: a completed sale counts as pending until
        // its receipt has been acknowledged.
        EXPECT_EQ(attempt([&] { model->leaveCounter(); }),
                  ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending).description());
    }
}

TEST_F(ZeltoConnectedSaleModelRecoveryTest, AnOrderWhoseIdentityWasSoldIsRenamed)
{
    auto model = makeModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
    const QUuid sold = model->draftID();
    // Uses the id of the order on the counter, so the journal now knows that id although the order
    // itself is unchanged.
    prepareSale(sold, false);
    // Discarding leaves no unresolved sale, so the next model opens in editing. The record stays
    // under the old id, and because the idempotency key is derived from the draft id, selling
    // again under it would repeat the key.
    journal().discardPrepared(*journal().pending(owner()));

    auto again = makeModel();
    EXPECT_NE(again->draftID(), sold);
    // Just the identity changes; the cashier's line is still there.
    EXPECT_EQ(again->drafts().active.lines.size(), 1u);
    EXPECT_EQ(again->state(), State::editing());
    // The new id is stored too, so the file and the screen agree on which order this is.
    EXPECT_EQ(store().load().active.id, again->draftID());
}

TEST_F(ZeltoConnectedSaleModelRecoveryTest, NewSaleAcknowledgesTheReceiptAndClearsTheSoldOrder)
{
    auto model = makeModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
    const QUuid sold = model->draftID();
    prepareSale(sold, false);
    advance(sold, Journal::State::completed);
    // The sale was completed in the journal behind the model's back, and restore() makes it read
    // the journal again.
    model->restore();
    ASSERT_EQ(model->state().kind(), State::Case::receipt);

    model->done();
    EXPECT_EQ(model->unavailableReason(), std::nullopt);
    EXPECT_EQ(model->state(), State::editing());
    EXPECT_NE(model->draftID(), sold);
    EXPECT_TRUE(model->drafts().active.lines.empty());
    EXPECT_EQ(journal().pending(owner()), std::nullopt);
    // The receipt is no longer pending, but its record is kept, marked as acknowledged.
    EXPECT_EQ(journal().record(sold, owner())->state, Journal::State::acknowledged);

    // Pressed again outside the receipt, nothing happens.
    const auto drafts = model->drafts();
    // A second press must not clear the next order or give it another id; comparing the drafts
    // would show either.
    model->done();
    EXPECT_EQ(model->drafts(), drafts);
}

TEST_F(ZeltoConnectedSaleModelRecoveryTest, OnlyAnUnsentSaleMayBeDiscarded)
{
    prepareSale(kOtherSale, false);
    advance(kOtherSale, Journal::State::awaitingOrder);
    auto model = makeModel();
    EXPECT_EQ(attempt([&] { model->discardUnsent(); }),
              ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::unverified).description());
    // The refusal leaves the entry as it was, so the sale can still be recovered.
    EXPECT_EQ(journal().pending(owner())->state, Journal::State::awaitingOrder);

    // The second half prepares the same draft id again, this time without claiming it.
    row = "prepared";
    prepareSale(kOtherSale, false);
    model = makeModel();
    ASSERT_TRUE(model->canDiscardUnsent());
    EXPECT_EQ(attempt([&] { model->discardUnsent(); }), "");
    // Discarding marks the entry as rejected instead of removing it, so the id remains known to
    // the journal.
    EXPECT_EQ(journal().record(kOtherSale, owner())->state, Journal::State::rejected);
    EXPECT_EQ(model->state(), State::editing());
    EXPECT_TRUE(model->canEdit());
}

// Each row begins with a freshly quoted order and changes one thing before submitting. A refusal
// over the review or the customer keeps the quote, while the later ones drop it and return to
// editing or, with a pending sale, to recovery.
TEST_F(ZeltoConnectedSaleModelRecoveryTest, SubmissionRefusalsInOrder)
{
    const auto message = [](ZeltoConnectedSaleError::Case kind) { return ZeltoConnectedSaleError::make(kind).description(); };
    struct Case {
        const char* name;
        // Run once the order is quoted; may change the world or the input.
        std::function<void(ZeltoConnectedSaleModelRecoveryTest&, Model&, QString& quoteID, ZeltoConnectedCheckoutInput&)>
            before;
        QString message;
        State::Case after;
    };
    // Declared before the table, because the last row refers to it, and outside the loop, because
    // the child must keep running while submit() is tried.
    QProcess holder;
    const Case cases[] = {
        {"a stale review", [](auto&, Model&, QString& id, auto&) { id = "una-cotizacion-anterior"; },
         message(ZeltoConnectedSaleError::Case::quoteRequired), State::Case::quoted},
        {"another customer", [](auto&, Model&, QString&, ZeltoConnectedCheckoutInput& input) { input.customerID = "cus_1"; },
         message(ZeltoConnectedSaleError::Case::quoteRequired), State::Case::quoted},
        {"a pending sale", [](ZeltoConnectedSaleModelRecoveryTest& t, Model&, QString&, auto&) { t.prepareSale(kOtherSale, false); },
         message(ZeltoConnectedSaleError::Case::pending), State::Case::recovery},
        {"a pending cash request",
         [](ZeltoConnectedSaleModelRecoveryTest& t, Model&, QString&, auto&) {
             // The request was claimed by the register's cash journal and not by its sale journal,
             // and it blocks the sale all the same.
             t.cashJournal().claim(ZeltoConnectedCashJournalCommand::open(50'000, ""), owner(), QUuid::createUuid());
         },
         "Hay una solicitud de caja pendiente. Revisa la auditoría antes de volver a operar.", State::Case::editing},
        {"the shift closed between the two checks",
         [](ZeltoConnectedSaleModelRecoveryTest& t, Model&, QString&, auto&) {
             // Lets exactly one more shift read succeed. With 1 read so far, read 2 answers open
             // and read 3 closed, so the first check passes and the second refuses. The count is
             // captured by value because the function outlives this lambda.
             const int quoted = t.shiftReads;
             t.shiftOpen = [quoted](int read) { return read <= quoted + 1; };
         },
         message(ZeltoConnectedSaleError::Case::shiftRequired), State::Case::editing},
        {"a changed quote",
         [](ZeltoConnectedSaleModelRecoveryTest& t, Model&, QString&, auto&) {
             // The review was made at 16 percent. At 8 the same order has another total, so the
             // customer must see a new quote before paying.
             t.quoteTaxPercent = [](int) { return int64_t(8); };
         },
         message(ZeltoConnectedSaleError::Case::quoteChanged), State::Case::editing},
        {"orders saved by another window",
         [](ZeltoConnectedSaleModelRecoveryTest& t, Model&, QString&, auto&) {
             // Another window reads the same orders and saves, which leaves the first model with
             // an outdated revision.
             auto other = t.makeModel();
             other->add(product("pan", 3, 500));
         },
         "Las órdenes cambiaron en otra ventana. Vuelve a consultar las órdenes de esta caja.", State::Case::editing},
        {"the register's lease held by another process",
         [&holder](ZeltoConnectedSaleModelRecoveryTest& t, Model&, QString&, auto&) {
             TestChild::start(holder, "holdRegisterLease",
                              {t.journal().path(), ZeltoConnectedSaleJournal::keys(owner()).registerKey});
             // Waits for the child to report that it has the lease. Submitting sooner could find
             // the register free. A failed assertion here leaves just this lambda, not the test.
             ASSERT_TRUE(holder.waitForReadyRead(30000));
             ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));
         },
         "Hay una consulta de venta en curso para esta caja.", State::Case::editing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row = c.name;
        // Put back on each pass, since the rows for a closed shift and a changed quote replace
        // these answers for the rest of the test.
        shiftOpen = [](int) { return true; };
        quoteTaxPercent = [](int) { return int64_t(16); };
        auto model = makeModel();
        ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
        quoted(*model);
        // A copy, so that a row can replace the id the cashier sends without touching the model's
        // own review.
        QString quoteID = model->review()->id;
        // 1345 is the coffee at 1160 plus 16 percent tax, 185.6 cut to 185, and 2000 is what the
        // customer hands over.
        ZeltoConnectedCheckoutInput input{ZeltoConnectedCheckoutMethod::cash,
                                          {{ZeltoConnectedCheckoutTender::cash, 1345, 2000, {}, {}}},
                                          {}};
        c.before(*this, *model, quoteID, input);
        const QUuid draft = model->draftID();
        // Cleared after the row's change, so the count of order requests covers the submission
        // alone.
        service.clearLog();
        EXPECT_EQ(outcome(model->submit(quoteID, input)), c.message);
        EXPECT_EQ(orderRequests(), 0);
        EXPECT_EQ(journal().record(draft, owner()), std::nullopt) << "nothing was recorded for the sale";
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(model->state().kind(), c.after);
        // The review survives only where the state is still quoted; elsewhere the cashier has to
        // quote again.
        EXPECT_EQ(model->review().has_value(), c.after == State::Case::quoted);
        // Only the lease row starts the child. It is waited for after the kill, so the process has
        // ended before the QProcess object is destroyed.
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished(30000);
        }
    }
}

TEST_F(ZeltoConnectedSaleModelRecoveryTest, SubmissionRecordsTheSaleBeforeSending)
{
    auto model = makeModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1000), 2); }), "");
    ASSERT_EQ(attempt([&] { model->add(serviceProduct("corte", 5, 20000)); }), "");
    ASSERT_EQ(attempt([&] { model->editLine("corte", 1, 20000, {}, ZeltoDate::fromDateTime(clock.now())); }), "");
    ASSERT_EQ(attempt([&] { model->saveNote("Sin azúcar"); }), "");
    quoted(*model);
    const int64_t total = model->review()->quote.totalCents;
    // 2 * 1000 + 20,000 = 22,000, and 16 percent of that is 3,520, which gives 25,520.
    EXPECT_EQ(total, 25'520);
    const QUuid draft = model->draftID();

    // The cash shortcut's limits come before the submission.
    EXPECT_EQ(outcome(model->charge(model->review()->id, total - 1)),
              ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::cashInsufficient).description());
    EXPECT_EQ(outcome(model->charge(model->review()->id, 1'000'000'000'001)),
              ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::cashInsufficient).description());
    // Neither refused amount left a record, so the draft id is still unused for the sale that
    // follows.
    EXPECT_EQ(journal().record(draft, owner()), std::nullopt);

    EXPECT_EQ(outcome(model->charge(model->review()->id, 30'000)), "");
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->state().kind(), State::Case::receipt);
    const auto entry = journal().record(draft, owner());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->totalCents(), total);
    EXPECT_EQ(entry->receivedCents(), 30'000);
    EXPECT_EQ(entry->shiftID(), "shift-1");
    // The parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(entry->payload.paymentPlan, (Journal::PaymentPlan{"cash", total, 0, {}}));
    // The key follows from the draft id and the owner, so sending the same order again repeats the
    // same key.
    EXPECT_EQ(entry->idempotencyKey(), Journal::key(draft, Journal::keys(owner()).ownerKey));
    ASSERT_TRUE(entry->receiptDetails());
    EXPECT_EQ(entry->receiptDetails()->orderNote, "Sin azúcar");
    ASSERT_EQ(entry->receiptDetails()->services.size(), 1u);
    EXPECT_EQ(entry->receiptDetails()->services[0].index, 1);
    const auto intent = ZeltoConnectedSaleWire::intent(entry->body(), false);
    // The cashier's note comes first and the service's appointment follows on a line of its own.
    EXPECT_TRUE(intent.notes.startsWith("Sin azúcar\ncorte | Cita: ")) << intent.notes.toStdString();
    EXPECT_EQ(intent.lines.size(), 2u);
}

}  // namespace

namespace {

// Each row changes the one-coffee order or its surroundings before quoting. Whatever the reason
// for the refusal, no review may be left behind and the busy flag must be off again.
TEST_F(ZeltoConnectedSaleModelRecoveryTest, QuoteRefusals)
{
    const auto message = [](ZeltoConnectedSaleError::Case kind) { return ZeltoConnectedSaleError::make(kind).description(); };
    struct Case {
        const char* name;
        std::function<void(ZeltoConnectedSaleModelRecoveryTest&, Model&)> before;
        QString message;
        State::Case after;
    };
    // Five coffees are accepted as an edit and refused when quoted, because the quote goes by the
    // service's figures. The unresolved sale is the one row that ends in recovery; the others stay
    // in editing.
    const Case cases[] = {
        {"an empty order", [](auto&, Model& m) { m.clearOrder(); }, message(ZeltoConnectedSaleError::Case::quoteRequired),
         State::Case::editing},
        {"a quotation", [](auto&, Model& m) { m.toggleQuoteOnly(); }, message(ZeltoConnectedSaleError::Case::quoteRequired),
         State::Case::editing},
        {"no open shift", [](ZeltoConnectedSaleModelRecoveryTest& t, Model&) { t.shiftOpen = [](int) { return false; }; },
         message(ZeltoConnectedSaleError::Case::shiftRequired), State::Case::editing},
        {"an unresolved sale", [](ZeltoConnectedSaleModelRecoveryTest& t, Model&) { t.prepareSale(kOtherSale, false); },
         message(ZeltoConnectedSaleError::Case::pending), State::Case::recovery},
        {"more than the service has",
         [](ZeltoConnectedSaleModelRecoveryTest&, Model& m) { m.setQuantity("cafe", 5); },
         message(ZeltoConnectedSaleError::Case::stockExceeded), State::Case::editing},
        {"selling without stock, no reservation reported",
         [](ZeltoConnectedSaleModelRecoveryTest& t, Model& m) {
             m.setQuantity("cafe", 0);
             m.toggleStockException();
             // Reserved and none available: sold beyond the stock.
             t.operations.answer("POST", QStringLiteral("/api/mobile/pos/stock/availability"),
                                 FakeService::Reply::text(200, R"({"products":[{"productDocumentId":"escaso","reservedQuantity":0,"availableQuantity":0}]})"));
             // Read before the product is added, because the limit of the new line comes from this
             // reading.
             ConnectedTest::await(m.refreshStock({"escaso"}));
             // Three units pass with a stock of 1, since selling without stock is on and 0 are
             // reserved. The reply set next omits the reserved figure. Its 9 available would cover
             // the three units, yet the quote is refused because the reservations cannot be
             // confirmed.
             m.add(product("escaso", 4, 500, 1), 3);
             t.operations.answer("POST", QStringLiteral("/api/mobile/pos/stock/availability"),
                                 FakeService::Reply::text(200, R"({"products":[{"productDocumentId":"escaso","availableQuantity":9}]})"));
         },
         "Confirma las reservas de inventario antes de vender sin existencias.", State::Case::editing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row = c.name;
        shiftOpen = [](int) { return true; };
        auto model = makeModel();
        ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
        // Not wrapped in attempt(): an edit refused here would fail the test, so the refusal has
        // to come from the quote itself.
        c.before(*this, *model);
        EXPECT_EQ(outcome(model->quote()), c.message);
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(model->review(), std::nullopt);
        EXPECT_EQ(model->state().kind(), c.after);
    }
}

TEST_F(ZeltoConnectedSaleModelRecoveryTest, APreviewOfAnOrderThatChangedMeanwhileIsDropped)
{
    auto model = makeModel();
    ASSERT_EQ(attempt([&] { model->add(product("cafe", 1, 1160)); }), "");
    // A preview returns its figures to the caller: 1160 + 185 = 1345. It does not become the
    // order's review.
    const QString shown = rendered(model->previewOrder(), [](const ZeltoConnectedSaleQuoteDisplay& d) {
        return QString::number(d.totalCents);
    });
    EXPECT_EQ(shown, "1345");
    EXPECT_EQ(model->state(), State::editing()) << "a preview holds nothing";
    EXPECT_EQ(model->review(), std::nullopt);

    operations.answer("POST", QStringLiteral("/api/mobile/tax/quote"), FakeService::Reply::hold());
    const auto preview = begin(model->previewOrder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.heldCount() == 1; }, 30000));
    // The edit comes while the answer for one coffee is still held, so the order no longer matches
    // the preview that was asked for.
    ASSERT_EQ(attempt([&] { model->setQuantity("cafe", 2); }), "");
    // Rebuilds the request as it was sent, with quantity 1, so the reply is a proper answer to it.
    // The preview then ends because the order changed and not because the reply was malformed.
    JsonValue request(JsonValue::Object{{"lines", JsonValue(JsonValue::Array{toJson(
                                                        ZeltoConnectedSaleItem{1, "CAFE", "cafe", 1160, 1, "standard", {}, {}})})}});
    service.answerHeld(service.heldIndex(QStringLiteral("/api/mobile/tax/quote")),
                       FakeService::Reply::json(200, quoteReply(request, 16)));
    EXPECT_EQ(preview(), "cancelled");
}

}  // namespace

/*
 * Drives the quotes model through preparing, creating, recovering and discarding a quote against
 * the fake service, with a real journal on disk. Preparing yields a creation without journaling
 * it; creating claims it in the journal, sends it and links the answer. When the outcome is
 * unknown the claim stays pending and blocks further preparations until recover or discard settles
 * it. The tests compare the model's state, the journal entry and the quotes held by the service,
 * since all three have to agree after a failure. Two further tests cover a process killed after
 * its claim and the link from a counter order to its quote.
 */
#include <csignal>

#include <gtest/gtest.h>

#include <QProcess>

#include "connected/quotes/QuoteSamples.h"
#include "connected/quotes/QuotesModelFixture.h"
#include "support/TestChild.h"

using namespace std::chrono_literals;

TEST_F(QuotesModelTest, CreatesOnceReadsBackAndSelects)
{
    // The spaces around the title are there to be trimmed: the draft below holds "Cotización"
    // without them.
    ASSERT_EQ(prepare(" Cotización ", "2025-03-02"), "");
    EXPECT_EQ(prepared->draft.total, kTotal);
    EXPECT_EQ(prepared->draft.title, "Cotización");
    EXPECT_EQ(prepared->draft.hash, FakeServiceQuotes::kHash);
    EXPECT_FALSE(model->state().pending) << "prepare journals nothing";

    ASSERT_EQ(create(), "");
    EXPECT_EQ(model->state().message, kSaved);
    EXPECT_FALSE(model->state().pending);
    ASSERT_EQ(quotes->created(), 1);
    const FakeServiceQuotes::Quote& made = quotes->quotes().front();
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->id, made.id);
    // The create body keeps neither notes nor validity: one update set them.
    EXPECT_EQ(quotes->applied(), (QStringList{"create " + made.id, "update " + made.id}));
    EXPECT_EQ(made.notes, "Entrega en sucursal");
    EXPECT_EQ(made.validity, "2025-03-02");
    // The journal keeps the cart's link to its quote after the pending entry is gone; this is what
    // refuses the second preparation below.
    EXPECT_EQ(ConnectedTest::await(journal().completed(cartID, owner())), made.id);

    // The cart quoted once is never quoted again; its quote is shown.
    model->setSelected(std::nullopt);
    EXPECT_EQ(prepare(), "Esta orden ya tiene una cotización vinculada.");
    // The selection was cleared before the refused prepare(), so the quote shown here was selected
    // again by the refusal itself.
    EXPECT_EQ(model->state().selected->id, made.id);
    EXPECT_EQ(quotes->created(), 1);
}

TEST_F(QuotesModelTest, PrepareRefusals)
{
    const QString form = QStringLiteral("Revisa el título, la vigencia y los artículos de la cotización.");
    std::vector<ZeltoConnectedQuoteItem> many(201, cart().front());
    std::vector<ZeltoConnectedQuoteItem> allProduct = cart();
    allProduct.front().documentID = "all";
    struct Case {
        const char* name;
        QString title;
        std::optional<QString> validity;
        QString notes;
        std::vector<ZeltoConnectedQuoteItem> items;
        QString message;
    };
    // Lengths are counted in UTF-8 bytes, not characters. 0xE9 takes two bytes, so 125 of them
    // make 250 and pass, while one more "a" makes 251 and is refused. The accepted rows expect an
    // empty message.
    const Case cases[] = {
        {"a title of 250 bytes", QString(125, QChar(0xE9)), std::nullopt, "", cart(), ""},
        {"a title of 251 bytes", QString(125, QChar(0xE9)) + "a", std::nullopt, "", cart(), form},
        {"a title of spaces", "   ", std::nullopt, "", cart(), form},
        {"notes of 4,000 bytes", "T", std::nullopt, QString(4000, 'n'), cart(), ""},
        {"notes of 4,001 bytes", "T", std::nullopt, QString(4001, 'n'), cart(), form},
        {"a validity with a time", "T", "2025-03-02T10:00", "", cart(), form},
        {"February 30", "T", "2025-02-30", "", cart(), form},
        {"no articles", "T", std::nullopt, "", {}, form},
        {"201 articles", "T", std::nullopt, "", many, form},
        {"an article \"all\"", "T", std::nullopt, "", allProduct, form},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the requests logged by earlier rows, so that the count of 0 below speaks for this
        // row alone.
        service.clearLog();
        EXPECT_EQ(prepare(c.title, c.validity, c.notes, c.items), c.message);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(service.count("/api/mobile/tax/quote"), 0) << "refused before any request";
        }
        // Holds for accepted rows as well: the creation is returned to the caller and leaves no
        // trace in the model's state.
        EXPECT_EQ(model->state(), ZeltoConnectedQuotesModel::State{});
    }
}

TEST_F(QuotesModelTest, ACartThatChangedIsNotCreated)
{
    ASSERT_EQ(prepare(), "");
    std::vector<ZeltoConnectedQuoteItem> changed = cart();
    changed.front().quantity = 3;
    // The helper create() passes the unchanged cart and cartID, so this test calls the model
    // directly. A changed quantity and a different cart id end with the same message, before a
    // journal entry or a write is made.
    const QString message = describe([&] { answered(model->create(*prepared, changed, cartID)); });
    EXPECT_EQ(message, "La orden cambió. Vuelve a confirmar la cotización.");
    EXPECT_EQ(describe([&] { answered(model->create(*prepared, cart(), QUuid::createUuid())); }), message);
    EXPECT_FALSE(pendingEntry());
    EXPECT_EQ(transport->writes, 0);
}

// Each way the create request can meet the service, then the way out a
// cashier takes: what it ends with, and one quote at most at the service.
TEST_F(QuotesModelTest, CreationFaultsEndLinkedRejectedOrDiscarded)
{
    // discard expects the service to hold the quote and link it at once; discardAfterWait expects
    // no quote there and so a refusal until the wait is over; recoverLinked expects the journal
    // entry to know the quote's id already.
    enum class Way { none, discard, discardAfterWait, recoverLinked };
    struct Case {
        const char* name;
        std::function<void(QuotesModelTest&)> arrange;
        QString created;      // what create() ends with
        bool pendingAfter;    // the entry stays for a recovery
        Way way;
        QString settled;      // the notice the way out ends with
        int quotesAtService;  // after everything
    };
    const auto fault = [](FakeServiceWriteFault f) { return [f](QuotesModelTest& t) { t.quotes->failNextWrite(f); }; };
    const auto refuse = [](int code) {
        return [code](QuotesModelTest& t) { t.quotes->refuseNextWrite(FakeService::Reply::empty(code)); };
    };
    // The entry goes when the create is known to have failed: a 409, a 422 or a connection that
    // was refused. It stays when the service may have applied it: a dropped or missing answer, a
    // 500 or a malformed 2xx. The rows dropped before and dropped after show why: both end
    // create() with the same message, yet one leaves 0 quotes and the other 1.
    const Case cases[] = {
        {"answered", [](QuotesModelTest&) {}, "", false, Way::none, "", 1},
        {"dropped before it applies", fault(FakeServiceWriteFault::dropBefore), kUncertain, true, Way::discardAfterWait, kNotKept, 0},
        {"dropped after it applied", fault(FakeServiceWriteFault::dropAfter), kUncertain, true, Way::discard, kSaved, 1},
        {"409", refuse(409), ZeltoConnectedError::status(409).description(), false, Way::none, "", 0},
        {"422", refuse(422), ZeltoConnectedError::status(422).description(), false, Way::none, "", 0},
        {"500", refuse(500), ZeltoConnectedError::status(500).description(), true, Way::discardAfterWait, kNotKept, 0},
        {"a malformed 2xx", fault(FakeServiceWriteFault::malformed), ZeltoConnectedError::invalidResponse().description(), true,
         Way::discard, kSaved, 1},
        {"no answer until the time-out", fault(FakeServiceWriteFault::hold), kUncertain, true, Way::discard, kSaved, 1},
        {"connection refused",
         [](QuotesModelTest& t) { t.refuseConnections(); },
         ZeltoConnectedSaleError::notSent().description(), false, Way::none, "", 0},
        {"the operator changed while it was out",
         [](QuotesModelTest& t) { t.transport->afterWrite = [&t] { t.transport->otherOperator = true; }; },
         ZeltoConnectedError::scopeChanged().description(), true, Way::recoverLinked, kSaved, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new transport, fake quote service and model for the row, so that write counts,
        // quotes and hooks from the previous row don't carry over.
        SetUp();
        ASSERT_EQ(prepare(), "");
        c.arrange(*this);
        EXPECT_EQ(create(), c.created);
        // The faults end here, because the ways out below need to reach the service and act as the
        // operator who made the claim.
        acceptConnections();
        transport->otherOperator = false;
        EXPECT_EQ(pendingEntry().has_value(), c.pendingAfter);
        EXPECT_EQ(model->state().pending.has_value(), c.pendingAfter);
        if (c.pendingAfter) {
            EXPECT_EQ(prepare(), "Recupera la cotización pendiente de esta caja antes de volver a crear.");
        }
        switch (c.way) {
        case Way::none:
            break;
        case Way::discardAfterWait:
            // The service holds no such quote yet, but a late request could still create one, so
            // an early discard is refused and keeps the entry. Moving the clock by 120 s is enough
            // for the second attempt to pass.
            EXPECT_EQ(discard(), "Espera dos minutos desde la solicitud antes de descartarla.");
            EXPECT_TRUE(pendingEntry());
            clock.advance(120s);
            EXPECT_EQ(discard(), "");
            break;
        case Way::discard:
            EXPECT_EQ(discard(), "") << "the quote the service made is linked at once";
            break;
        case Way::recoverLinked:
            // The answer's id was stored in the entry even though create() ended with a changed
            // scope. That is why recover() works here without a picked quote.
            EXPECT_TRUE(pendingEntry()->documentID);
            EXPECT_EQ(recover(), "");
            break;
        }
        if (c.way != Way::none) {
            EXPECT_EQ(model->state().message, c.settled);
        }
        EXPECT_FALSE(pendingEntry());
        EXPECT_FALSE(model->state().pending);
        EXPECT_EQ(int(quotes->quotes().size()), c.quotesAtService);
        EXPECT_EQ(quotes->doubles(), 0);
        // The way out left the register free to quote again.
        cartID = QUuid::createUuid();
        EXPECT_EQ(prepare(), "");
    }
}

TEST_F(QuotesModelTest, RecoveryChecksThePickedQuote)
{
    ASSERT_EQ(prepare(), "");
    quotes->failNextWrite(FakeServiceWriteFault::dropAfter);
    ASSERT_EQ(create(), kUncertain);
    // Another preparation's quote of the same total, and a quote already sent.
    FakeServiceQuotes::Quote& other = quotes->add("Otra", kTotal);
    // With the same total and hash as the pending creation, this quote would be accepted if
    // recovery compared nothing else.
    other.hash = FakeServiceQuotes::kHash;
    const QString made = quotes->quotes().front().id;
    // Even the right quote is refused while its status is "sent"; it goes back to "draft" before
    // the recovery that succeeds.
    quotes->find(made)->status = "sent";
    const auto read = [&](const QString& id) { return ConnectedTest::await(model->detail(id)); };
    const QString wrong = QStringLiteral("La cotización seleccionada pertenece a otra preparación. Revisa cliente, artículos e importes.");
    EXPECT_EQ(recover(read(other.id)), wrong);
    EXPECT_EQ(recover(read(made)), wrong) << "a quote already sent never matches";
    EXPECT_EQ(recover(), ZeltoConnectedError::invalidScope().description()) << "an unlinked entry needs a pick";
    EXPECT_TRUE(pendingEntry());
    // Same lines and amounts, another article: the stored products tell them apart.
    quotes->find(made)->status = "draft";
    // The twin copies the right quote and swaps prod-1 for prod-9 in its lines. The draft
    // comparison ignores products, so the twin gets past it and is stopped by the separate product
    // check, which has its own message.
    FakeServiceQuotes::Quote twin = *quotes->find(made);
    twin.id = "q-twin";
    twin.lines = parseJson(writeJsonBytes(twin.lines).replace("prod-1", "prod-9"));
    twin.content.clear();
    quotes->put(twin);
    EXPECT_EQ(recover(read("q-twin")), "Los productos vinculados de la cotización son distintos.");
    EXPECT_EQ(recover(read(made)), "");
    EXPECT_EQ(model->state().message, kSaved);
    EXPECT_FALSE(pendingEntry());
    EXPECT_EQ(model->state().selected->id, made);
    EXPECT_EQ(quotes->created(), 1);
}

// Runs in a process of its own, with the journal folder and the cart id as arguments. It claims
// under the sample owner, which has to equal the fixture's owner for the parent's model to find
// the entry.
ZELTO_TEST_CHILD(claimQuoteThenHang)
{
    ZeltoConnectedQuoteJournal journal(arguments.at(0), ZeltoClock::system());
    ConnectedTest::await(journal.claim(QuoteSamples::creation(QUuid::fromString(arguments.at(1))), QuoteSamples::owner()));
    TestChild::sayThenWait("claimed");
    return 0;
}

TEST_F(QuotesModelTest, ARegisterKilledAfterItsClaimIsNotBlockedForGood)
{
    QProcess child;
    TestChild::start(child, "claimQuoteThenHang", {folder.filePath("ConnectedQuotes"), cartID.toString()});
    // The child speaks after its claim has completed, so waiting for its output makes sure that
    // the kill leaves an entry behind and doesn't come too early.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    child.kill();
    child.waitForFinished();

    // The parent's model has never seen this claim; restoreCreation() brings it into the state
    // from the shared folder.
    ASSERT_EQ(describe([&] { answered(model->restoreCreation()); }), "");
    ASSERT_TRUE(model->state().pending);
    EXPECT_EQ(prepare(), "Recupera la cotización pendiente de esta caja antes de volver a crear.");
    // The killed claim's clock is the system's; this register's moves on.
    clock.setNow(QDateTime::currentDateTimeUtc().addSecs(121));
    // The clock now stands 121 s past the present, and the claim was made before that, so the
    // two-minute wait is over whatever time the child took to start.
    EXPECT_EQ(discard(), "");
    EXPECT_EQ(model->state().message, kNotKept);
    cartID = QUuid::createUuid();
    ASSERT_EQ(prepare(), "");
    EXPECT_EQ(create(), "");
    EXPECT_EQ(quotes->created(), 1);
}

// The order on the counter stays linked to the quote it produced: what the
// register shows of it is read afresh, its folio, and once converted the
// order it became. A quote the service no longer holds links nothing; one
// that cannot be read is still named, without its folio.
TEST_F(QuotesModelTest, TheQuoteACounterOrderProducedIsReadWithTheOrderItBecame)
{
    const auto read = [&](QUuid id) { return answered(model->draftQuote(id)); };
    EXPECT_EQ(read(cartID), std::nullopt) << "an order never quoted";
    ASSERT_EQ(prepare(), "");
    ASSERT_EQ(create(), "");
    const QString id = quotes->quotes().front().id;
    const QString folio = quotes->quotes().front().folio;
    // Before conversion the id and folio are known and both order fields are empty.
    EXPECT_EQ(read(cartID), (ZeltoConnectedDraftQuote{id, folio, std::nullopt, std::nullopt}));
    EXPECT_EQ(read(QUuid::createUuid()), std::nullopt) << "another order of the register";

    answered(model->convert(id, QStringLiteral("America/Mexico_City")));
    const FakeServiceQuotes::Quote& converted = *quotes->find(id);
    ASSERT_TRUE(converted.orderNumber);
    EXPECT_EQ(read(cartID), (ZeltoConnectedDraftQuote{id, folio, converted.orderID, converted.orderNumber}));

    // With the service out of reach the id still comes from the register's own record of the cart,
    // but folio and order are left empty rather than filled from the earlier read.
    refuseConnections();
    EXPECT_EQ(read(cartID), (ZeltoConnectedDraftQuote{id, std::nullopt, std::nullopt, std::nullopt}));
    acceptConnections();
    // A deleted quote gives no result at all, unlike the failed read above, which still names the
    // id.
    quotes->erase(id);
    EXPECT_EQ(read(cartID), std::nullopt) << "deleted at the service";
}

/*
 * Drives a sale through the journal on real files: prepared, claimed, linked to its order, charged
 * on a terminal, completed, acknowledged or given up. An entry is a snapshot of a row, a claim
 * holds the register and carries the current entry, and a change goes through only if the row
 * still has the state and revision it was made from. The helpers build a sale and a receipt of
 * 1160 cents, and outcome turns a refusal into its name, so tests compare text and then read the
 * row back. Some tests edit the file directly or kill a child process holding a claim.
 */
#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "support/FakeClock.h"
#include "support/TestChild.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using Failure = ZeltoConnectedSaleJournalFailure;
using State = Journal::State;

const QUuid kDraft("{6F9619FF-8B86-D011-B42D-00CF4FC964FF}");

// Only the user varies: "U1" and "U2" share a register key but have different owner keys, which
// lets the tests set one operator against another on one register.
ZeltoConnectedOwner ownerJournalTransitions(const QString& user = "U1")
{
    return {{user, "t1", "T1", "B1", "R1"}, "dev-1"};
}

// A 1160 cents sale: 160 in cash and, when `terminal`, 1000 on a Clip
// terminal; otherwise all in cash.
Journal::Preparation preparation(bool terminal = false, int64_t received = 2000, QUuid draft = kDraft,
                                 const ZeltoConnectedOwner& who = ownerJournalTransitions())
{
    // The cash received has to cover the cash part of the plan: 2000 covers both 1160 and 160,
    // while 1000 against 1160 is refused as an invalid intent.
    Journal::Preparation prepared{draft, who, "shift-1", 1160, received, "{\"quote\":1}", std::nullopt, false,
                                  std::nullopt, nullptr, std::nullopt};
    // The two parts add up to the total: 160 in cash plus 1000 on the terminal is 1160.
    const int64_t cash = terminal ? 160 : 1160;
    prepared.paymentPlan = Journal::PaymentPlan{terminal ? "mixed" : "cash", cash, 0, std::nullopt};
    if (terminal)
        prepared.paymentPlan->terminal = Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, {}, false, {}, false, false};
    // The body is made from a key handed in, since the key depends on draft and owner. cash is
    // captured by value because the function outlives this call.
    prepared.makeBody = [cash](const QString& key) {
        ZeltoConnectedSaleCreateRequest request;
        request.lines = {{7, "CAF", "Café", 1000, 1, "standard", {}, {}}};
        // The body names the cash alone. With a terminal that is 160 of the 1160 expected, and the
        // other 1000 stands in the plan's terminal record.
        request.payments = {{"cash", SaleWireMoney::amount(cash), {}, {}, {}}};
        request.expectedTotalCents = 1160;
        request.expectedQuoteHash = QString(64, 'c');
        request.idempotencyKey = key;
        return ZeltoConnectedSaleWire::encode(request);
    };
    return prepared;
}

Journal::Receipt receipt(const QString& id = "ord-1", int64_t paid = 1160)
{
    // The fifth value is what is still owed: 0 when paid in full, 1 for a receipt of 1159.
    return {id, "A-17", 1160, paid, 1160 - paid, "{\"data\":{}}"};
}

// Gives "done" or the name of the journal's refusal. Other exceptions pass through and fail the
// test.
std::string outcome(const auto& call)
{
    try {
        call();
        return "done";
    } catch (const Failure& error) {
        // The kind's number is the index, so the names must keep the order of Failure::Case.
        static const char* const names[] = {"invalidOwner", "invalidIntent", "changedIntent", "inFlight", "unresolvedSale",
                                      "staleEntry", "explicitRecoveryRequired", "alreadyResolved", "invalidReceipt", "storage"};
        return names[int(error.kind())];
    }
}

// A card sale up to its charge: the order linked and the charge claimed as
// sent; then named by the provider.
void sendCharge(const Journal& journal, Journal::Claim& claim)
{
    // The link has to come first: a charge claimed while the sale still awaits its order is
    // refused as a stale entry.
    journal.link(claim, "ord-1");
    journal.claimTerminalSend(claim, "A-17");
}

void nameCharge(const Journal& journal, Journal::Claim& claim)
{
    sendCharge(journal, claim);
    // From here on the record carries the provider's intent id, and the send can no longer be
    // released as unsent.
    journal.identifyTerminalSend(claim, "pinpad-1");
}

// Holds a claim on the sale of `arguments[0]`, says "claimed", then waits to
// be killed.
ZELTO_TEST_CHILD(claimSaleAndWait)
{
    const Journal journal(arguments.at(0));
    // Dereferenced unchecked below: the parent must have prepared a sale for this same owner
    // before it starts the child.
    const auto entry = journal.pending(ownerJournalTransitions());
    // The claim writes awaitingOrder to the file before "claimed" is printed, so the parent can
    // rely on that state once it reads the word. The variable keeps the register held until the
    // kill.
    auto claim = journal.claim(*entry, false);
    ::write(STDOUT_FILENO, "claimed\n", 8);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

class ZeltoConnectedSaleJournalTransitionsTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Journal journal{folder.filePath("Conectado/ventas.sqlite3")};
};

// Every operation from every state a row can be in, on a real file: the
// state it moves the row to, or its refusal with the row unchanged.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, TheWholeTable)
{
    struct Setup {
        // Held by pointer so that a Setup can be returned by value without the folder being
        // removed. Members are destroyed in reverse order, so the claim lets go before the folder
        // disappears.
        std::unique_ptr<QTemporaryDir> folder = std::make_unique<QTemporaryDir>();
        Journal journal{folder->filePath("ventas.sqlite3")};
        Journal::Entry entry;
        std::optional<Journal::Claim> claim;
    };
    // A journal whose sale is in `state`, with the claim that took it there
    // (none for prepared).
    const auto reach = [](State state) {
        // Walks the ordinary path and stops at the wanted state. Each move adds one to the
        // revision: prepared/1, awaitingOrder/2, orderLinked/3, completed/4, acknowledged/5. A
        // rejected sale branches off after the claim and ends at rejected/3.
        Setup setup;
        auto& journal = setup.journal;
        setup.entry = journal.prepare(preparation(true));
        if (state == State::prepared)
            return setup;
        setup.claim.emplace(journal.claim(setup.entry, false));
        if (state == State::rejected)
            journal.reject(*setup.claim);
        // The comparisons lean on the order of the State values. rejected comes last, so it has to
        // be excluded by name or it would be linked and completed as well.
        if (state >= State::orderLinked && state != State::rejected)
            journal.link(*setup.claim, "ord-1");
        if (state >= State::completed && state != State::rejected)
            journal.complete(*setup.claim, receipt());
        // Each operation updates the entry inside the claim, so the one returned by prepare is out
        // of date by now.
        setup.entry = setup.claim->entry();
        // Acknowledging works from an entry instead of a claim, and goes through while the claim
        // is still held.
        if (state == State::acknowledged)
            setup.entry = journal.acknowledge(setup.entry);
        return setup;
    };
    // Reads the row back from the file, not from the claim, so a refusal that had written
    // something would show. The result looks like "orderLinked/3".
    const auto rowState = [](const Setup& setup) {
        const auto row = setup.journal.record(kDraft, ownerJournalTransitions());
        static const char* names[] = {"prepared", "awaitingOrder", "orderLinked", "completed", "acknowledged", "rejected"};
        return std::string(names[int(row->state)]) + "/" + std::to_string(row->revision);
    };
    using Op = std::function<void(Setup&)>;
    // The position of an operation here is its column in the table below. claim and discard drop
    // the held claim first, as they would otherwise answer inFlight. link and linkFound use
    // "ord-2" because the setup links "ord-1", and repeating the same order would count as no
    // change.
    const std::vector<std::pair<const char*, Op>> operations = {
        {"prepare", [](Setup& s) { s.claim.reset(); EXPECT_EQ(s.journal.prepare(preparation(true)), *s.journal.record(kDraft, ownerJournalTransitions())); }},
        {"claim", [](Setup& s) { s.claim.reset(); s.journal.claim(s.entry, false); }},
        {"link", [](Setup& s) { s.journal.link(*s.claim, "ord-2"); }},
        {"complete", [](Setup& s) { s.journal.complete(*s.claim, receipt()); }},
        {"terminal", [](Setup& s) { s.journal.claimTerminalSend(*s.claim, "A-17"); }},
        {"releaseUnsent", [](Setup& s) { s.journal.releaseUnsent(*s.claim); }},
        {"discard", [](Setup& s) { s.claim.reset(); s.journal.discardPrepared(s.entry); }},
        {"acknowledge", [](Setup& s) { s.journal.acknowledge(s.entry); }},
        {"linkFound", [](Setup& s) { s.journal.linkFound(*s.claim, "ord-2"); }},
    };
    // Per state, each operation's outcome and the row afterwards.
    const std::map<State, std::vector<std::string>> table = {
        {State::prepared, {"done prepared/1", "done awaitingOrder/2", "", "", "", "", "done rejected/2", "alreadyResolved prepared/1",
                           ""}},
        {State::awaitingOrder, {"done awaitingOrder/2", "explicitRecoveryRequired awaitingOrder/2", "done orderLinked/3",
                                "invalidReceipt awaitingOrder/2", "staleEntry awaitingOrder/2", "done prepared/3",
                                "explicitRecoveryRequired awaitingOrder/2", "alreadyResolved awaitingOrder/2",
                                "done orderLinked/3"}},
        {State::orderLinked, {"done orderLinked/3", "done orderLinked/3", "staleEntry orderLinked/3", "done completed/4",
                              "done orderLinked/4", "staleEntry orderLinked/3", "explicitRecoveryRequired orderLinked/3",
                              "alreadyResolved orderLinked/3", "done orderLinked/4"}},
        {State::completed, {"done completed/4", "alreadyResolved completed/4", "staleEntry completed/4",
                            "invalidReceipt completed/4", "staleEntry completed/4", "staleEntry completed/4",
                            "explicitRecoveryRequired completed/4", "done acknowledged/5", "staleEntry completed/4"}},
        {State::acknowledged, {"done acknowledged/5", "alreadyResolved acknowledged/5", "", "", "", "",
                               "explicitRecoveryRequired acknowledged/5", "alreadyResolved acknowledged/5", ""}},
        {State::rejected, {"done rejected/3", "alreadyResolved rejected/3", "staleEntry rejected/3",
                           "invalidReceipt rejected/3", "staleEntry rejected/3", "staleEntry rejected/3",
                           "explicitRecoveryRequired rejected/3", "alreadyResolved rejected/3", "staleEntry rejected/3"}},
    };
    for (const auto& [state, expected] : table) {
        for (size_t index = 0; index < operations.size(); ++index) {
            if (expected[index].empty())
                continue;  // needs a claim whose entry is in that state
            SCOPED_TRACE(std::string(operations[index].first) + " from state " + std::to_string(int(state)));
            // A new folder and journal for each cell, so that no operation sees what an earlier
            // one left.
            Setup setup = reach(state);
            const std::string result = outcome([&] { operations[index].second(setup); });
            EXPECT_EQ(result + " " + rowState(setup), expected[index]);
        }
    }
}

// Follows one cash sale from preparation to completion, trying at each step the repeats and
// mix-ups that must not get through.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, PrepareOnceAndClaimOnce)
{
    const auto first = journal.prepare(preparation());
    EXPECT_EQ(first.idempotencyKey(), Journal::key(kDraft, Journal::keys(ownerJournalTransitions()).ownerKey));
    EXPECT_EQ(journal.pending(ownerJournalTransitions()), first);
    // The draft is the same but the cash received is 1500 instead of 2000, so it is not taken as a
    // repeat of the first call.
    EXPECT_EQ(outcome([&] { journal.prepare(preparation(false, 1500)); }), "changedIntent");
    // Another draft, even by another operator, waits for this one.
    const QUuid other = QUuid::createUuid();
    EXPECT_EQ(outcome([&] { journal.prepare(preparation(false, 2000, other)); }), "unresolvedSale");
    EXPECT_EQ(outcome([&] { journal.prepare(preparation(false, 2000, other, ownerJournalTransitions("U2"))); }), "unresolvedSale");
    // pending looks by operator: U2 is told of no sale of its own, although the line above shows
    // that the register is taken.
    EXPECT_EQ(journal.pending(ownerJournalTransitions("U2")), std::nullopt);
    EXPECT_EQ(outcome([&] { journal.prepare(preparation(false, 1000)); }), "invalidIntent");  // less cash than applied

    auto claim = journal.claim(first, false);
    // Tells a first send from a later one. The claim that took the row out of prepared says true;
    // the one made below from the linked row says false.
    EXPECT_TRUE(claim.beganFromPrepared());
    // A second window that read the sale before: in flight while the claim
    // lives, stale afterwards.
    EXPECT_EQ(outcome([&] { journal.claim(first, false); }), "inFlight");
    EXPECT_EQ(outcome([&] { journal.discardPrepared(first); }), "inFlight");
    const auto linked = journal.link(claim, "ord-1");
    // Hearing the same order again returns an equal entry, revision included, so repeating a link
    // is harmless.
    EXPECT_EQ(journal.link(claim, "ord-1"), linked);
    // 1159 paid of 1160 leaves one cent owing, and a receipt that does not cover the sale cannot
    // complete it. The next line has the right amount but another order.
    EXPECT_EQ(outcome([&] { journal.complete(claim, receipt("ord-1", 1159)); }), "invalidReceipt");
    EXPECT_EQ(outcome([&] { journal.complete(claim, receipt("ord-9")); }), "invalidReceipt");
    { auto dropped = std::move(claim); }
    // The register is free again, but first still says prepared/1 while the row stands at
    // orderLinked/3.
    EXPECT_EQ(outcome([&] { journal.claim(first, false); }), "staleEntry");

    // Once the order is known, a new claim needs no explicit recovery, unlike one on a sale still
    // awaiting its order.
    auto resend = journal.claim(linked, false);
    EXPECT_FALSE(resend.beganFromPrepared());
    EXPECT_EQ(journal.complete(resend, receipt()).state, State::completed);
    EXPECT_EQ(journal.completedRecord("ord-1", ownerJournalTransitions())->state, State::completed);
    EXPECT_EQ(journal.completedRecord("ord-2", ownerJournalTransitions()), std::nullopt);
    EXPECT_EQ(journal.completedRecord("ord-1", ownerJournalTransitions("U2")), std::nullopt);
    // An ill-formed order id is an error, not a search that finds nothing: the dot is outside the
    // allowed characters.
    EXPECT_EQ(outcome([&] { journal.completedRecord("ord.1", ownerJournalTransitions()); }), "invalidIntent");
}

// Between sending and hearing of an order nobody knows whether the service took the sale, so a
// second send needs the flag that says it is meant.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, AnUncertainSendIsResentOnlyOnPurpose)
{
    const auto first = journal.prepare(preparation());
    // The claim dies at the end of the lambda, leaving the row at awaitingOrder/2 with the
    // register free, as when a window closes after sending.
    const auto sent = [&] { auto claim = journal.claim(first, false); return claim.entry(); }();
    EXPECT_EQ(outcome([&] { journal.claim(sent, false); }), "explicitRecoveryRequired");
    auto resend = journal.claim(sent, true);
    // The state stays awaitingOrder, but the revision goes from 2 to 3, so an entry read before
    // the resend is stale.
    EXPECT_EQ(resend.entry().revision, sent.revision + 1);
    // A first claim may be released or rejected; after a resend neither is allowed, because the
    // earlier send may have reached the service whatever became of this one.
    EXPECT_EQ(outcome([&] { journal.releaseUnsent(resend); }), "explicitRecoveryRequired");
    EXPECT_EQ(outcome([&] { journal.reject(resend); }), "explicitRecoveryRequired");
}

// Takes one card charge through its record: claimed, released, claimed again, named, cancelled,
// confirmed as not charged and claimed once more. Between the steps it tries the calls that do not
// fit.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, TerminalRecordMovesByCompareAndSet)
{
    auto claim = journal.claim(journal.prepare(preparation(true)), false);
    journal.link(claim, "ord-1");
    // There is no claimed send to release yet.
    EXPECT_EQ(outcome([&] { journal.releaseTerminalUnsent(claim); }), "staleEntry");
    journal.claimTerminalSend(claim, "A-17");
    // With a send already claimed, a second could charge the card twice. The cancel on the next
    // line is refused too, as the charge has no intent id yet to cancel.
    EXPECT_EQ(outcome([&] { journal.claimTerminalSend(claim, "A-17"); }), "explicitRecoveryRequired");
    EXPECT_EQ(outcome([&] { journal.claimTerminalCancel(claim); }), "explicitRecoveryRequired");
    journal.releaseTerminalUnsent(claim);
    // Releasing puts the record back to what it was before the claim, with no folio and no send
    // mark.
    EXPECT_EQ(claim.entry().terminal(), (Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, {}, false, {}, false, false}));

    journal.claimTerminalSend(claim, "A-17");
    journal.identifyTerminalSend(claim, "pinpad-12345678");
    // A charge that has its id cannot be given another, nor can it be released as unsent or
    // claimed again.
    EXPECT_EQ(outcome([&] { journal.identifyTerminalSend(claim, "pinpad-87654321"); }), "staleEntry");
    EXPECT_EQ(outcome([&] { journal.releaseTerminalUnsent(claim); }), "staleEntry");
    EXPECT_EQ(outcome([&] { journal.claimTerminalSend(claim, "A-17"); }), "explicitRecoveryRequired");
    journal.claimTerminalCancel(claim);
    // The confirmation has to name the same intent, or the answer about one charge would clear
    // another.
    EXPECT_EQ(outcome([&] { journal.confirmTerminalNotCharged(claim, "pinpad-00000000"); }), "staleEntry");
    journal.confirmTerminalNotCharged(claim, "pinpad-12345678");
    // A confirmed no-charge opens a new send for the same folio only.
    EXPECT_EQ(outcome([&] { journal.claimTerminalSend(claim, "A-18"); }), "explicitRecoveryRequired");
    // The record compared below has the folio and the send mark, but no intent id or cancel mark
    // left over from the earlier attempt.
    journal.claimTerminalSend(claim, "A-17");
    EXPECT_EQ(claim.entry().terminal(), (Journal::Terminal{"clip", "clip:T-1", "Caja 1", 1000, QString("A-17"), true, {}, false, false}));
    // The dot makes the id invalid, so the record is refused when it is to be stored. The check
    // after it shows that the claim and the file still agree.
    EXPECT_EQ(outcome([&] { journal.identifyTerminalSend(claim, "pinpad.bad"); }), "storage");
    EXPECT_EQ(journal.record(kDraft, ownerJournalTransitions()), claim.entry());
}

// Shows that the claim's lock and the row live apart: the process's death ends the first and
// leaves the second as it was.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, AKilledClaimerFreesTheRegisterAndLeavesTheRow)
{
    journal.prepare(preparation());
    QProcess child;
    TestChild::start(child, "claimSaleAndWait", {journal.path()});
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ASSERT_EQ(child.readLine().trimmed(), QByteArray("claimed"));
    // Reading needs no lease, so the row can be seen while the child holds the register.
    const auto row = journal.pending(ownerJournalTransitions());
    EXPECT_EQ(row->state, State::awaitingOrder);
    // The recovery flag allows a resend but does not override a live holder.
    EXPECT_EQ(outcome([&] { journal.claim(*row, true); }), "inFlight");
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(journal.pending(ownerJournalTransitions()), row);
    // The refusal is no longer inFlight: the register is free, but the sale may have been sent
    // before the kill.
    EXPECT_EQ(outcome([&] { journal.claim(*row, false); }), "explicitRecoveryRequired");
}

TEST_F(ZeltoConnectedSaleJournalTransitionsTest, AHandEditedPayloadMakesEveryReadFail)
{
    const auto entry = journal.prepare(preparation());
    // The edit puts a 0 into the stored key, which then differs from the one made from draft and
    // owner. The payload is a blob, so it is cast to text for the replacement and back again.
    journal.withDatabase([](ZeltoSqlite& db) {
        db.exec("UPDATE sale_intents SET payload = CAST(replace(CAST(payload AS TEXT), '\"key\":\"zelto:', '\"key\":\"zelto:0') AS BLOB);");
        return 0;
    });
    // A damaged row has to raise an error. If it were passed over, the register would look free
    // and a sale that may have been sent would be forgotten.
    EXPECT_EQ(outcome([&] { journal.pending(ownerJournalTransitions()); }), "storage");
    EXPECT_EQ(outcome([&] { journal.record(kDraft, ownerJournalTransitions()); }), "storage");
    EXPECT_EQ(outcome([&] { journal.claim(entry, false); }), "storage");
}

// A change is written only over the row it was made from: another writer
// that moved the state or the revision meanwhile stops it, and the row
// keeps what that writer left.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, AChangeNeverOverwritesARowThatMovedUnderIt)
{
    struct Case {
        const char* name;
        const char* sql;
        const char* row;
    };
    // The claim leaves the row at awaitingOrder/2. The first edit changes only the revision, 2 + 5
    // = 7, and the second only the state, so each half of the comparison is tested alone.
    const std::vector<Case> cases = {
        {"revision moved", "UPDATE sale_intents SET revision = revision + 5;", "awaitingOrder/7"},
        {"state moved", "UPDATE sale_intents SET state = 0;", "prepared/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const Journal here(place.filePath("ventas.sqlite3"));
        auto claim = here.claim(here.prepare(preparation()), false);
        // Writes past the lease while the claim is alive, as a writer that ignores it would.
        here.withDatabase([&](ZeltoSqlite& db) {
            db.exec(c.sql);
            return 0;
        });
        const auto before = here.record(kDraft, ownerJournalTransitions());
        EXPECT_EQ(outcome([&] { here.link(claim, "ord-1"); }), "staleEntry");
        EXPECT_EQ(outcome([&] { here.releaseUnsent(claim); }), "staleEntry");
        const auto after = here.record(kDraft, ownerJournalTransitions());
        EXPECT_EQ(after, before);
        static const char* const names[] = {"prepared", "awaitingOrder", "orderLinked", "completed", "acknowledged", "rejected"};
        EXPECT_EQ(std::string(names[int(after->state)]) + "/" + std::to_string(after->revision), c.row);
        // The refused link must not have left its order in the row either.
        EXPECT_EQ(after->serverOrderID(), std::nullopt);
    }
}

// The same draft with other bytes (another note) is never the row already
// there: refused, and the stored bytes stay the ones that may have left.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, ADraftRecordedOnceKeepsItsBytes)
{
    const auto first = journal.prepare(preparation());
    auto changed = preparation();
    // The original maker is copied out first, because changed.makeBody is about to be replaced by
    // a function that calls it.
    const auto make = changed.makeBody;
    changed.makeBody = [make](const QString& key) {
        QByteArray body = make(key);
        body.replace("\"notes\":\"\"", "\"notes\":\"sin cebolla\"");
        return body;
    };
    // Makes sure that the replacement found the empty note. With equal bytes the refusals below
    // would prove nothing.
    ASSERT_NE(changed.makeBody("k"), preparation().makeBody("k"));
    for (const State state : {State::prepared, State::awaitingOrder}) {
        SCOPED_TRACE(int(state));
        const auto stored = journal.record(kDraft, ownerJournalTransitions());
        EXPECT_EQ(outcome([&] { journal.prepare(changed); }), "changedIntent");
        EXPECT_EQ(journal.record(kDraft, ownerJournalTransitions()), stored);
        EXPECT_EQ(journal.record(kDraft, ownerJournalTransitions())->body(), first.body());
        // Moves the row to awaitingOrder for the second pass. The returned claim is dropped at
        // once, so the register is free again.
        if (state == State::prepared)
            journal.claim(first, false);
    }
}

// A row is read only under its own id: the same payload under another id
// (a copy, a hand edit) makes every read that meets it fail.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, ARowUnderAnotherIdIsRefused)
{
    // The original is discarded first so that the copy, inserted as prepared, can take the
    // register's single place for an unresolved sale.
    journal.discardPrepared(journal.prepare(preparation()));
    const QUuid copy("{7F9619FF-8B86-D011-B42D-00CF4FC964FF}");
    // The copy keeps the payload and both keys and changes the id alone. The id is written in
    // upper case without braces, the form under which record(copy) meets the row.
    journal.withDatabase([&](ZeltoSqlite& db) {
        db.prepare("INSERT INTO sale_intents (id, owner_key, register_key, state, revision, payload)\n"
                   "SELECT ?, owner_key, register_key, 0, 1, payload FROM sale_intents")
            .bind(1, copy.toString(QUuid::WithoutBraces).toUpper())
            .run();
        return 0;
    });
    EXPECT_EQ(outcome([&] { journal.record(copy, ownerJournalTransitions()); }), "storage");
    EXPECT_EQ(outcome([&] { journal.pending(ownerJournalTransitions()); }), "storage");
    EXPECT_EQ(outcome([&] { journal.registerPending(ownerJournalTransitions("U2")); }), "storage");
    // The original still reads well: the failure belongs to the bad row, not to the whole file.
    EXPECT_EQ(journal.record(kDraft, ownerJournalTransitions())->state, State::rejected);
}

// An order the service names for one sale cannot become the proof of
// another sale of the register.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, AnOrderIsLinkedToOneSaleOnly)
{
    {
        // The block ends this claim before the second sale needs the register. Acknowledging also
        // matters, since a sale that is merely completed still counts as pending.
        auto first = journal.claim(journal.prepare(preparation()), false);
        journal.link(first, "ord-1");
        journal.acknowledge(journal.complete(first, receipt()));
    }
    const QUuid second = QUuid::createUuid();
    auto claim = journal.claim(journal.prepare(preparation(false, 2000, second)), false);
    const auto before = claim.entry();
    // The first sale is finished and acknowledged, yet it keeps its hold on "ord-1". The refusal
    // leaves both the claim's entry and the row as they were.
    EXPECT_EQ(outcome([&] { journal.link(claim, "ord-1"); }), "invalidReceipt");
    EXPECT_EQ(claim.entry(), before);
    EXPECT_EQ(journal.record(second, ownerJournalTransitions()), before);
    EXPECT_TRUE(journal.linkedElsewhere(before, "ord-1"));
    EXPECT_FALSE(journal.linkedElsewhere(before, "ord-2"));
    // settle would link and complete in one step, so it has to make the same check as link.
    EXPECT_EQ(outcome([&] { journal.settle(claim, receipt("ord-1")); }), "invalidReceipt");
    EXPECT_EQ(journal.record(second, ownerJournalTransitions()), before);
    EXPECT_EQ(journal.link(claim, "ord-2").serverOrderID(), QString("ord-2"));
    // The file itself refuses a second link, whatever wrote it.
    EXPECT_ANY_THROW(journal.withDatabase([](ZeltoSqlite& db) {
        // State 2 is orderLinked, which picks out the second sale; the first is acknowledged by
        // now. The edit would give both rows "ord-1".
        db.exec("UPDATE sale_intents SET payload = CAST(replace(CAST(payload AS TEXT), '\"ord-2\"', '\"ord-1\"') AS BLOB) "
                "WHERE state = 2;");
        return 0;
    }));
}

// The register's unresolved sale is seen by every operator of the register,
// with its recorder; only rows that name their recorder can be acted on.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, EveryOperatorOfTheRegisterSeesItsPendingSale)
{
    auto prepared = preparation();
    prepared.operatorName = "Ana López";
    const auto entry = journal.prepare(prepared);
    EXPECT_EQ(journal.pending(ownerJournalTransitions("U2")), std::nullopt);
    // Looks by register key where pending looks by owner key, so U2 finds the sale that U1
    // recorded.
    const auto seen = journal.registerPending(ownerJournalTransitions("U2"));
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->own);
    EXPECT_TRUE(seen->actionable);
    EXPECT_EQ(seen->entry, entry);
    EXPECT_EQ(seen->entry.payload.recordedBy->name, QString("Ana López"));
    const auto mine = journal.registerPending(ownerJournalTransitions());
    EXPECT_TRUE(mine->own);
    EXPECT_EQ(mine->entry, entry);
    // The same company and branch but another register, which has no sale of its own waiting.
    EXPECT_EQ(journal.registerPending(ZeltoConnectedOwner{{"U2", "t1", "T1", "B1", "R2"}, "dev-1"}), std::nullopt);

    // A row written before rows named their recorder is shown, not acted on.
    journal.withDatabase([](ZeltoSqlite& db) {
        db.exec("UPDATE sale_intents SET payload = CAST(json_remove(CAST(payload AS TEXT), '$.recordedBy') AS BLOB);");
        return 0;
    });
    // Without a recorder U2 cannot act on the row, but U1 can, because its own keys match those of
    // the row.
    EXPECT_FALSE(journal.registerPending(ownerJournalTransitions("U2"))->actionable);
    EXPECT_TRUE(journal.registerPending(ownerJournalTransitions())->actionable);
    // A recorder other than the one its keys were made from is refused.
    journal.withDatabase([](ZeltoSqlite& db) {
        // The row's owner key was made from U1, so a payload that names U3 contradicts it and is
        // refused as damaged.
        db.exec("UPDATE sale_intents SET payload = CAST(json_set(CAST(payload AS TEXT), '$.recordedBy', "
                "json_object('userId', 'U3', 'tenantId', 't1', 'deviceID', 'dev-1')) AS BLOB);");
        return 0;
    });
    EXPECT_EQ(outcome([&] { journal.registerPending(ownerJournalTransitions("U2")); }), "storage");
}

// A sale found by a read is settled without a send; one proved absent is
// given up for good, with who, when and why kept in its row.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, ASentSaleIsSettledOrGivenUpWithoutSending)
{
    FakeClock clock(QDateTime(QDate(2026, 3, 2), QTime(18, 0), QTimeZone::utc()));
    // This journal takes its times from the clock and follows it as it is advanced, so the clock
    // has to outlive it.
    const Journal timed = journal.withClock(clock);
    const auto prepared = timed.prepare(preparation());
    // Before a claim, the last send time is the time of preparation. Each claim that sends, first
    // or repeated, then sets it anew.
    EXPECT_EQ(prepared.lastSentAt(), clock.now());
    // A prepared sale was never sent, so there is nothing to look up or settle.
    EXPECT_EQ(outcome([&] { timed.claimToSettle(prepared); }), "explicitRecoveryRequired");
    clock.advance(std::chrono::minutes(3));
    const auto sent = [&] { auto claim = timed.claim(prepared, false); return claim.entry(); }();
    EXPECT_EQ(sent.lastSentAt(), clock.now());
    clock.advance(std::chrono::minutes(3));
    const auto resent = [&] { auto claim = timed.claim(sent, true); return claim.entry(); }();
    EXPECT_EQ(resent.lastSentAt(), clock.now());

    {
        auto settling = timed.claimToSettle(resent);
        EXPECT_EQ(settling.entry(), resent) << "taking the register to settle moves nothing";
        EXPECT_EQ(outcome([&] { timed.claimToSettle(resent); }), "inFlight");
        EXPECT_EQ(outcome([&] { timed.settle(settling, receipt("ord-1", 1000)); }), "invalidReceipt");
        // The sale had no order yet: settling goes from awaitingOrder to completed in one call and
        // records the order from the receipt.
        const auto settled = timed.settle(settling, receipt("ord-7"));
        EXPECT_EQ(settled.state, State::completed);
        EXPECT_EQ(settled.serverOrderID(), QString("ord-7"));
        EXPECT_EQ(timed.record(kDraft, ownerJournalTransitions()), settled);
    }

    // Another sale, linked to an order that is not it, then given up.
    const QUuid draft = QUuid::createUuid();
    // A completed sale is still returned by pending and keeps the register until it is
    // acknowledged, so the next prepare needs this.
    timed.acknowledge(*timed.pending(ownerJournalTransitions()));
    auto claim = timed.claim(timed.prepare(preparation(false, 2000, draft)), false);
    timed.link(claim, "ord-9");
    const auto linked = claim.entry();
    { auto dropped = std::move(claim); }
    const auto given = [&] {
        auto giving = timed.claimToSettle(linked);
        EXPECT_EQ(outcome([&] { timed.linkFound(giving, "ord-13"); }), "explicitRecoveryRequired")
            << "a sale without a card charge is settled by the order found, not linked to it";
        // A reason made of blanks counts as none. The refusal leaves the claim usable for the
        // proper call that follows.
        EXPECT_EQ(outcome([&] { timed.abandon(giving, {"U1", "Ana", 1.8e9, "   ", std::nullopt, false}); }), "invalidIntent");
        return timed.abandon(giving, {"U1", "Ana", 1.8e9, "Se devolvió el efectivo", std::nullopt, false});
    }();
    EXPECT_EQ(given.state, State::rejected);
    EXPECT_EQ(given.serverOrderID(), std::nullopt);
    // The caller passes no order; the journal moves "ord-9" from the row into the abandonment.
    // That keeps the trace while the row's own link is empty.
    EXPECT_EQ(given.abandonment(), (Journal::Abandonment{"U1", "Ana", 1.8e9, "Se devolvió el efectivo", QString("ord-9"), false}));
    EXPECT_EQ(timed.record(draft, ownerJournalTransitions()), given);
    EXPECT_EQ(timed.pending(ownerJournalTransitions()), std::nullopt);
    // The order it had been linked to may prove another sale now.
    EXPECT_FALSE(timed.linkedElsewhere(prepared, "ord-9"));

    // A card sale whose charge never left owes its card on the order a read
    // found: it is linked to that order for the charge, from awaiting its
    // order or from an order that was not it, never to another sale's.
    const QUuid found = QUuid::createUuid();
    const auto awaiting = [&] {
        auto claim = timed.claim(timed.prepare(preparation(true, 2000, found)), false);
        return claim.entry();
    }();
    const auto relinked = [&] {
        auto linking = timed.claimToSettle(awaiting);
        // "ord-7" belongs to the sale settled above, and a found order is held to the same
        // one-sale rule as a link.
        EXPECT_EQ(outcome([&] { timed.linkFound(linking, "ord-7"); }), "invalidReceipt");
        EXPECT_EQ(linking.entry(), awaiting);
        const auto first = timed.linkFound(linking, "ord-11");
        EXPECT_EQ(first.state, State::orderLinked);
        EXPECT_EQ(first.serverOrderID(), QString("ord-11"));
        // Unlike link, linkFound may replace an order already linked, since the first one found
        // may turn out to be wrong. That counts as a change and adds one to the revision.
        const auto second = timed.linkFound(linking, "ord-12");
        EXPECT_EQ(second.serverOrderID(), QString("ord-12"));
        EXPECT_EQ(second.revision, first.revision + 1);
        EXPECT_EQ(timed.linkFound(linking, "ord-12"), second) << "the same order again moves nothing";
        return second;
    }();
    EXPECT_EQ(timed.record(found, ownerJournalTransitions()), relinked);
    // Finding the order does not start the charge, which still has to be claimed as a send.
    EXPECT_EQ(relinked.terminal()->sendClaimed, false);
    {
        auto giving = timed.claimToSettle(relinked);
        // Giving this sale up frees the register for the next one. That is allowed because its
        // charge was never claimed.
        timed.abandon(giving, {"U1", "Ana", 1.8e9, "Se fue sin pagar", std::nullopt, false});
    }

    // A card charge that may have left is never given up here.
    const QUuid card = QUuid::createUuid();
    auto charging = timed.claim(timed.prepare(preparation(true, 2000, card)), false);
    timed.link(charging, "ord-10");
    timed.claimTerminalSend(charging, "A-17");
    // Taken before the claim is dropped, as the snapshot is needed both to claim the sale for
    // settling and to compare the row at the end.
    const auto charged = charging.entry();
    { auto dropped = std::move(charging); }
    auto refused = timed.claimToSettle(charged);
    EXPECT_EQ(outcome([&] { timed.abandon(refused, {"U1", "Ana", 1.8e9, "Motivo", std::nullopt, false}); }),
              "explicitRecoveryRequired");
    EXPECT_EQ(outcome([&] { timed.linkFound(refused, "ord-13"); }), "explicitRecoveryRequired")
        << "the charge was made on the order linked then";
    EXPECT_EQ(timed.record(card, ownerJournalTransitions()), charged);
}

// A card sale whose card part was not charged ends with its order kept
// owing that part: from a charge never sent, one the provider confirmed did
// not charge, or one it never named; never from a named charge the provider
// has not settled, nor a sale without a card part or an order.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, ACardSaleEndsWithItsOrderOwingOnlyWhenNothingWasCharged)
{
    struct Case {
        const char* name;
        bool terminal;
        std::function<void(const Journal&, Journal::Claim&)> reach;
        std::string outcome;
    };
    const auto linked = [](const Journal& j, Journal::Claim& c) { j.link(c, "ord-1"); };
    // Only a named charge without an answer blocks the ending. A cash sale has no card part to
    // leave owing, and a sale without an order has nothing to leave the debt on, which gives a
    // stale entry instead.
    const std::vector<Case> cases = {
        {"charge never sent", true, linked, "done"},
        {"charge sent, never named", true,
         [&](const Journal& j, Journal::Claim& c) {
             linked(j, c);
             j.claimTerminalSend(c, "A-17");
         },
         "done"},
        {"charge named, not settled", true,
         [&](const Journal& j, Journal::Claim& c) {
             linked(j, c);
             j.claimTerminalSend(c, "A-17");
             j.identifyTerminalSend(c, "pinpad-1");
         },
         "explicitRecoveryRequired"},
        {"charge confirmed not charged", true,
         [&](const Journal& j, Journal::Claim& c) {
             linked(j, c);
             j.claimTerminalSend(c, "A-17");
             j.identifyTerminalSend(c, "pinpad-1");
             j.confirmTerminalNotCharged(c, "pinpad-1");
         },
         "done"},
        {"a cash sale", false, linked, "explicitRecoveryRequired"},
        {"no order yet", true, [](const Journal&, Journal::Claim&) {}, "staleEntry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const Journal here(place.filePath("ventas.sqlite3"));
        auto claim = here.claim(here.prepare(preparation(c.terminal)), false);
        c.reach(here, claim);
        const auto before = claim.entry();
        EXPECT_EQ(outcome([&] { here.leaveUnpaid(claim, {"U1", "Ana", 1.8e9, "Tarjeta rechazada", std::nullopt, false}); }),
                  c.outcome);
        const auto row = here.record(kDraft, ownerJournalTransitions());
        if (c.outcome != "done") {
            // A refusal must leave the whole row alone, not just its state.
            EXPECT_EQ(row, before);
            continue;
        }
        EXPECT_EQ(row->state, State::rejected);
        // The call passed no order and false; the stored abandonment has "ord-1" and true.
        // leaveUnpaid fills in both from the row, so the caller cannot misstate them.
        EXPECT_EQ(row->abandonment(),
                  (Journal::Abandonment{"U1", "Ana", 1.8e9, "Tarjeta rechazada", QString("ord-1"), true}));
        EXPECT_EQ(row->terminal(), before.terminal()) << "the charge's record is kept as it stood";
        // The sale is closed for the journal, so the register is free although the order still
        // owes its card part.
        EXPECT_EQ(here.pending(ownerJournalTransitions()), std::nullopt);
    }
}

// A charge the provider named and never answered is left in doubt, its
// order kept owing and its record, intent id included, kept for the answer
// that may still come; nothing else is left in doubt.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, OnlyAChargeTheProviderNeverAnsweredIsLeftInDoubt)
{
    struct Case {
        const char* name;
        std::function<void(const Journal&, Journal::Claim&)> reach;
        std::string outcome;
    };
    // With the doubt mark the answers turn round from the test above: a named charge without an
    // answer is accepted, and one never sent, never named or confirmed as not charged is refused.
    const std::vector<Case> cases = {
        {"charge named, never answered", nameCharge, "done"},
        {"its cancellation asked, never answered",
         [](const Journal& j, Journal::Claim& c) {
             nameCharge(j, c);
             j.claimTerminalCancel(c);
         },
         "done"},
        {"charge never sent", [](const Journal& j, Journal::Claim& c) { j.link(c, "ord-1"); }, "explicitRecoveryRequired"},
        {"charge sent, never named", sendCharge, "explicitRecoveryRequired"},
        {"charge confirmed not charged",
         [](const Journal& j, Journal::Claim& c) {
             nameCharge(j, c);
             j.confirmTerminalNotCharged(c, "pinpad-1");
         },
         "explicitRecoveryRequired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const Journal here(place.filePath("ventas.sqlite3"));
        auto claim = here.claim(here.prepare(preparation(true)), false);
        c.reach(here, claim);
        const auto before = claim.entry();
        Journal::Abandonment doubt{"U1", "Ana", 1.8e9, "La terminal no respondió", std::nullopt, false};
        // The caller has to declare the doubt. Without this mark, the same named charge is refused
        // by leaveUnpaid.
        doubt.chargeInDoubt = true;
        EXPECT_EQ(outcome([&] { here.leaveUnpaid(claim, doubt); }), c.outcome);
        const auto row = here.record(kDraft, ownerJournalTransitions());
        if (c.outcome != "done") {
            EXPECT_EQ(row, before);
            continue;
        }
        EXPECT_EQ(row->state, State::rejected);
        // Again the order and the owing mark come from the journal, while the doubt mark is kept
        // as the caller gave it.
        Journal::Abandonment kept{"U1", "Ana", 1.8e9, "La terminal no respondió", QString("ord-1"), true};
        kept.chargeInDoubt = true;
        EXPECT_EQ(row->abandonment(), kept);
        EXPECT_EQ(row->terminal(), before.terminal()) << "the charge's record, its intent id with it";
        EXPECT_EQ(here.pending(ownerJournalTransitions()), std::nullopt);
    }
}

// An order left owing a card charge that left and was confirmed neither
// way is found by its order, for whoever of the company looks at it; an
// order whose charge never left, or which the provider said it did not
// take, is not.
TEST_F(ZeltoConnectedSaleJournalTransitionsTest, AnOrderLeftOwingAnUnconfirmedChargeIsFoundByItsOrder)
{
    struct Case {
        const char* name;
        std::function<void(const Journal&, Journal::Claim&)> reach;
        bool inDoubt;
        bool found;
    };
    // inDoubt has to fit the state reached, or leaveUnpaid refuses and the test stops at its
    // ASSERT. found is true for both charges that left without an answer, whether the provider
    // named them or not.
    const std::vector<Case> cases = {
        {"charge named, never answered", nameCharge, true, true},
        {"charge sent, never named", sendCharge, false, true},
        {"charge never sent", [](const Journal& j, Journal::Claim& c) { j.link(c, "ord-1"); }, false, false},
        {"charge confirmed not charged",
         [](const Journal& j, Journal::Claim& c) {
             nameCharge(j, c);
             j.confirmTerminalNotCharged(c, "pinpad-1");
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Journal::Abandonment left{"U1", "Ana", 1.8e9, "La terminal no respondió", std::nullopt, false};
        left.chargeInDoubt = c.inDoubt;
        QTemporaryDir place;
        const Journal here(place.filePath("ventas.sqlite3"));
        auto claim = here.claim(here.prepare(preparation(true)), false);
        c.reach(here, claim);
        ASSERT_EQ(outcome([&] { here.leaveUnpaid(claim, left); }), "done");
        // Asked as U2 for a sale that U1 recorded: the search goes by order and company, not by
        // operator.
        const auto found = here.unconfirmedChargeLeftOwing("ord-1", ownerJournalTransitions("U2"));
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            // The charge's record comes back whole, so whoever finds it has the folio and any
            // intent id to ask the provider with.
            EXPECT_EQ(found->terminal(), claim.entry().terminal());
        }
        EXPECT_EQ(here.unconfirmedChargeLeftOwing("ord-2", ownerJournalTransitions()), std::nullopt);
        ZeltoConnectedOwner elsewhere = ownerJournalTransitions();
        // Only the tenant changes, so the same order number in another company finds nothing.
        elsewhere.destination.tenantId = "t2";
        EXPECT_EQ(here.unconfirmedChargeLeftOwing("ord-1", elsewhere), std::nullopt) << "another company's";
    }
}

// Checks the payload rules without a journal file: whether a payload may stand in a given state,
// and whether a valid one survives being encoded and decoded.
TEST(ZeltoConnectedSaleJournalPayload, RulesOfEachState)
{
    // payments goes in as raw JSON, so a case can give amounts the request encoder would not. Any
    // extra text containing "cod" turns that field to true.
    const auto body = [](const char* payments, int64_t total = 1160, const char* extra = "") -> QByteArray {
        return QByteArray(R"({"lines":[{"id":7,"sku":"CAF","name":"Café","price":1000,"qty":1,"taxCategory":"standard"}],"payments":)")
            + payments + R"(,"expectedTotalCents":)" + QByteArray::number(total)
            + R"(,"expectedQuoteHash":"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc","notes":"","idempotencyKey":"zelto:k-000001","cod":)"
            + (QByteArray(extra).contains("cod") ? "true" : "false") + R"(,"allowOutOfStock":false,"customer":{"documentId":"cus-1"}})";
    };
    // The defaults make a cash sale without a plan, 1160 due and 1160 received, and each case
    // changes only what it is about.
    const auto payload = [&](QByteArray bytes, std::optional<Journal::PaymentPlan> plan = std::nullopt, int64_t total = 1160,
                             int64_t received = 1160) {
        Journal::Payload p;
        p.key = "zelto:k-000001";
        p.shiftID = "shift-1";
        p.totalCents = total;
        p.receivedCents = received;
        p.body = std::move(bytes);
        p.quoteResponse = "{}";
        p.preparedAt = 1.7e9;
        p.paymentPlan = std::move(plan);
        return p;
    };
    // The plan counts cents and the body whole units: 30 in the body meets the plan's 3000, while
    // 29.99 is 2999 and is refused.
    const Journal::PaymentPlan credit{"credit", 0, 3000, std::nullopt};
    // Everything but the details is valid here, so a refusal can come only from them.
    const auto withDetails = [&](Journal::ReceiptDetails details) {
        auto p = payload(body(R"([{"method":"cash","amount":11.6}])"), Journal::PaymentPlan{"cash", 1160, 0, {}});
        p.receiptDetails = std::move(details);
        return p;
    };
    const Journal::Terminal claimedIntent{"clip", "clip:T", "Caja", 1160, QString("A-1"), true, QString("pinpad-1"), false, false};
    // The whole 1160 is on the terminal: the body lists no payments and no cash was received.
    auto terminalPaid = payload(body("[]"), Journal::PaymentPlan{"card", 0, 0, claimedIntent}, 1160, 0);
    terminalPaid.serverOrderID = "ord-1";
    auto cancelOnly = terminalPaid;
    // Has the cancel mark but no folio, send mark or intent id, so there is no charge that the
    // cancel could refer to.
    cancelOnly.paymentPlan->terminal = Journal::Terminal{"clip", "clip:T", "Caja", 1160, {}, false, {}, true, false};
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Case {
        const char* name;
        Journal::Payload payload;
        State state;
        bool valid;
    };
    // The body has a single line, so index 0 is the only one that details may point to, and just
    // once. Each detail needs a name or a date, and a name that is given may not be empty. The
    // note may have 2000 units, not 2001.
    const Case cases[] = {
        {"cash without plan", payload(body(R"([{"method":"cash","amount":11.6}])")), State::prepared, true},
        {"cash without plan, short", payload(body(R"([{"method":"cash","amount":11.6}])"), {}, 1160, 1000), State::prepared, false},
        {"nothing to pay", payload(body("[]", 0), {}, 0, 0), State::prepared, true},
        {"nothing to pay, cash received", payload(body("[]", 0), {}, 0, 5), State::prepared, false},
        {"credit of 3000", payload(body(R"([{"method":"store_credit","amount":30}])", 3000), credit, 3000, 0), State::prepared, true},
        {"credit of 2999", payload(body(R"([{"method":"store_credit","amount":29.99}])", 3000), credit, 3000, 0), State::prepared, false},
        {"cash plan, body on delivery", payload(body(R"([{"method":"cash","amount":11.6}])", 1160, "cod"), Journal::PaymentPlan{"cash", 1160, 0, {}}), State::prepared, false},
        {"terminal intent while linked", terminalPaid, State::orderLinked, true},
        {"terminal intent before the order", [&] { auto p = terminalPaid; p.serverOrderID.reset(); return p; }(), State::awaitingOrder, false},
        {"a cancel without intent", cancelOnly, State::orderLinked, false},
        {"details of 2000 units", withDetails({QString(2000, 'n'), {{0, QString("Ana"), {}}}}), State::prepared, true},
        {"details of 2001 units", withDetails({QString(2001, 'n'), {{0, QString("Ana"), {}}}}), State::prepared, false},
        {"details twice on a line", withDetails({"", {{0, QString("Ana"), {}}, {0, {}, at}}}), State::prepared, false},
        {"details past the lines", withDetails({"", {{1, QString("Ana"), {}}}}), State::prepared, false},
        {"details with a blank name", withDetails({"", {{0, QString(""), at}}}), State::prepared, false},
        {"details with neither", withDetails({"", {{0, {}, {}}}}), State::prepared, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Journal::valid(c.payload, c.state), c.valid) << c.name;
        if (c.valid) {
            // Done for valid payloads only; the refused ones have no stored form to compare.
            EXPECT_EQ(Journal::decode(Journal::encode(c.payload)), c.payload) << c.name;
        }
    }
    auto done = payload(body(R"([{"method":"cash","amount":11.6}])"));
    done.serverOrderID = "ord-1";
    // The amounts and the order agree, so the blank folio is the only thing wrong until it is
    // replaced below.
    done.receipt = Journal::Receipt{"ord-1", " ", 1160, 1160, 0, "{}"};
    EXPECT_FALSE(Journal::valid(done, State::completed));
    done.receipt->folio = "A-1";
    EXPECT_TRUE(Journal::valid(done, State::completed));
    // The same payload is refused as orderLinked: a sale that is merely linked may not carry a
    // receipt yet.
    EXPECT_FALSE(Journal::valid(done, State::orderLinked));
}

}  // namespace

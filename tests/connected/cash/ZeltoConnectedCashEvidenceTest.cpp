/*
 * Checks when an event read from the service may settle a journal entry that was left pending. The
 * tests claim a command, build an event that matches it, change one thing, and call `reconcile`
 * through `settle` or `failure`. They judge the result by the failure text, where an empty string
 * means success, and by whether `pending` still returns the entry. The fake clock never moves
 * here, so the time of the claim is `clock.now()` throughout, and event times are offsets from it.
 * The table tests put a new journal in `cash` for each case, which keeps the cases independent.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QTemporaryDir>

#include "connected/cash/ZeltoConnectedCashJournal.h"
#include "support/FakeClock.h"

// A pending cash write settled by the service's audit event: only an event
// of the same user, register and shift, made after the claim, with the
// command's own figures and texts, settles it, and only once.

namespace {

using Journal = ZeltoConnectedCashJournal;
using Command = ZeltoConnectedCashJournalCommand;
using Evidence = ZeltoConnectedCashEvidence;
using Kind = Evidence::Kind;
using Movement = ZeltoConnectedCashMovement;
using Revision = ZeltoConnectedCashRevision;

// Only the user varies, so `owner("user-2")` is another account on the same tenant, branch,
// register and device.
ZeltoConnectedOwner owner(const QString& user = "user-1")
{
    return {{user, "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
}

// Turns a `Journal::Failure` into its text so that it can be compared in one line. An exception of
// another type passes through and fails the test, so it can't be taken for a refusal.
QString failure(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Journal::Failure& error) {
        return error.description();
    }
    return {};
}

// The one text for every event that does not match its command. The other refusals below have
// texts of their own, so comparing the whole text also shows which check stopped the settling.
const QString kInvalid = "El evento del servidor no confirma esta solicitud de caja.";
// `movementEvent` repeats this session, kind, amount, reason and reference by hand. Change both
// together, or the cases that should settle will be refused.
const Command kMovement = Command::movementOn("session-1", {Movement::Kind::withdraw, 1500, "Pago a proveedor", "REF-7"});

// The order of the members matters: the journal is built from the folder and the clock, so both
// must be declared before it. Destruction runs the other way, so the journal is gone before its
// folder is removed.
class CashEvidenceTest : public testing::Test {
protected:
    QTemporaryDir folder;
    FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(18, 0, 0), QTimeZone::utc())};
    Journal cash{folder.filePath("turnos.sqlite3"), clock};

    // The entry left pending by a write whose answer was lost.
    Journal::Entry pendingEntry(const Command& command)
    {
        // The claim is a temporary that ends with this statement without being given an outcome,
        // and that is what leaves the entry pending. A new UUID each time makes two claims of the
        // same command two different entries.
        return cash.claim(command, owner(), QUuid::createUuid()).entry();
    }

    // An event of the owner in its register and shift, a minute after the claim.
    Evidence event(Kind kind, std::optional<int64_t> amount, const QString& note, const QString& id = "ev-1") const
    {
        // Fields that only some kinds carry, such as the reference, the denominations or the
        // expected cash, stay at their defaults. The caller fills in those that its command needs.
        Evidence evidence;
        evidence.eventID = id;
        evidence.scope = owner().scope();
        // An opening command names no session, so for an opening this id comes from the event
        // alone. For the other commands it has to equal the session in the command.
        evidence.sessionID = "session-1";
        evidence.actorID = "user-1";
        evidence.kind = kind;
        // `settle` passes `clock.now()` as the present, so this event lies 60 s in its future.
        // That is within the 300 s allowed, as the movement cases show.
        evidence.occurredAt = clock.now().addSecs(60);
        evidence.amountCents = amount;
        evidence.note = note;
        return evidence;
    }
    Evidence movementEvent() const
    {
        Evidence evidence = event(Kind::movementCreated, 1500, "Pago a proveedor");
        evidence.movementKind = Movement::Kind::withdraw;
        evidence.reference = "REF-7";
        return evidence;
    }
    // What settling `entry` with `evidence` failed with, "" when it settled.
    QString settle(const Journal::Entry& entry, const Evidence& evidence)
    {
        // The present is the unmoved clock, the same instant as the claim. Tests that need a later
        // present call `reconcile` directly.
        return failure([&] { cash.reconcile(entry, owner(), evidence, clock.now()); });
    }
};

TEST_F(CashEvidenceTest, EventKindsByTheirExactTexts)
{
    EXPECT_EQ(Evidence::kindFromRaw("movement_created"), Kind::movementCreated);
    EXPECT_EQ(Evidence::kindFromRaw("close_request_rejected"), Kind::closeRequestRejected);
    EXPECT_EQ(Evidence::rawValue(Kind::denominationsRecorded), "denominations_recorded");
    // A name outside the known kinds gives no value instead of an error, and so does a known name
    // in other letter case on the next line.
    EXPECT_EQ(Evidence::kindFromRaw("movement_blocked"), std::nullopt);
    EXPECT_EQ(Evidence::kindFromRaw("Session_Opened"), std::nullopt);
}

TEST_F(CashEvidenceTest, AProvingEventSettlesTheEntryOnce)
{
    const Journal::Entry entry = pendingEntry(kMovement);
    EXPECT_EQ(settle(entry, movementEvent()), "");
    const auto stored = cash.record(entry.id, owner());
    // Settling keeps the record and changes its state. It also stores the session and the id of
    // the event, and the register no longer has a pending entry.
    EXPECT_EQ(stored->state, Journal::State::reconciled);
    EXPECT_EQ(stored->serverSessionID, "session-1");
    EXPECT_EQ(stored->evidenceID, "ev-1");
    EXPECT_EQ(cash.pending(owner()), std::nullopt);
    // `entry` is the copy taken while the write was pending. The stored one has moved on to
    // reconciled, so the copy is out of date and is refused.
    EXPECT_EQ(settle(entry, movementEvent()), "La solicitud de caja ya cambió. Actualiza su estado.");

    // The same event cannot settle the register's next write too.
    const Journal::Entry next = pendingEntry(kMovement);
    // The second claim has an equal command and the event fits it in every figure and text. Only
    // the id "ev-1", already spent on the first entry, stands in the way.
    EXPECT_EQ(settle(next, movementEvent()), "El evento del servidor ya confirmó otra solicitud de caja.");
    // Comparing the whole entry shows that the refusal changed nothing in it.
    EXPECT_EQ(cash.pending(owner()), next);
}

TEST_F(CashEvidenceTest, RefusalsLeaveTheEntryPending)
{
    const Journal::Entry entry = pendingEntry(kMovement);
    // The event still names user-1, but the owner passed in is user-2. The text is the one about
    // the account, not `kInvalid`, so this is not treated as a fault of the event.
    EXPECT_EQ(failure([&] { cash.reconcile(entry, owner("user-2"), movementEvent(), clock.now()); }),
              "Verifica la cuenta, sucursal y caja antes de operar.");
    // The copy says 1600 while the journal and the event both say 1500. The answer is that the
    // request changed, not that the event fails to match, so a caller's copy must equal the stored
    // entry before its event counts.
    Journal::Entry changed = entry;
    changed.command.movement.cents = 1600;
    EXPECT_EQ(settle(changed, movementEvent()), "La solicitud de caja ya cambió. Actualiza su estado.");
    {
        // A write of the register under way, here or in another process.
        const auto held = ZeltoLockFile::tryAcquire(cash.lockPath(owner()));
        // Without the lock the next check would prove nothing, so the test stops here if it was
        // not obtained. The block ends the lock's life before the final check.
        ASSERT_TRUE(held);
        EXPECT_EQ(settle(entry, movementEvent()), "Hay una solicitud de caja en curso. Espera su resultado.");
    }
    EXPECT_EQ(cash.pending(owner()), entry);
}

// Each case starts from an event that settles the entry and changes one property, so a refusal can
// only come from that property.
TEST_F(CashEvidenceTest, WhatAMovementEventMustShow)
{
    struct Case {
        const char* name;
        std::function<void(Evidence&)> change;
        bool proves;
    };
    // Ten minutes after the claim, which keeps the two time limits apart. The latest time allowed
    // is counted from this instant, now + 300 s or 900 s after the claim, while the earliest is
    // counted from the claim, 300 s before it.
    const QDateTime now = clock.now().addSecs(600);
    const std::vector<Case> cases = {
        {"as recorded", [](Evidence&) {}, true},
        {"its note followed by a blank", [](Evidence& e) { e.note += ' '; }, true},
        {"at now plus five minutes", [&](Evidence& e) { e.occurredAt = now.addSecs(300); }, true},
        {"a millisecond after that", [&](Evidence& e) { e.occurredAt = now.addSecs(300).addMSecs(1); }, false},
        // The service's whole seconds and a clock running ahead.
        {"300 s before the claim", [&](Evidence& e) { e.occurredAt = clock.now().addSecs(-300); }, true},
        {"a millisecond before that", [&](Evidence& e) { e.occurredAt = clock.now().addSecs(-300).addMSecs(-1); }, false},
        {"by another user of the register", [](Evidence& e) { e.actorID = "user-2"; }, false},
        {"read for another register", [](Evidence& e) { e.scope.registerID = "reg-2"; }, false},
        {"in another shift", [](Evidence& e) { e.sessionID = "session-2"; }, false},
        {"an event id with a blank", [](Evidence& e) { e.eventID = "ev 1"; }, false},
        {"a reference in other letter case", [](Evidence& e) { e.reference = "ref-7"; }, false},
        {"no reference", [](Evidence& e) { e.reference.reset(); }, false},
        {"another movement kind", [](Evidence& e) { e.movementKind = Movement::Kind::deposit; }, false},
        {"another amount", [](Evidence& e) { e.amountCents = 1501; }, false},
        {"another reason", [](Evidence& e) { e.note = "Pago a proveedores"; }, false},
        {"another kind of event", [](Evidence& e) { e.kind = Kind::sessionOpened; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses the id "ev-1", which a shared journal would refuse after the first case
        // that settles. The file number is the case's position in the vector, so `c` must stay a
        // reference: the address of a copy would not give an index.
        cash = Journal(folder.filePath(QStringLiteral("turnos-%1.sqlite3").arg(&c - cases.data())), clock);
        Evidence evidence = movementEvent();
        c.change(evidence);
        const Journal::Entry entry = pendingEntry(kMovement);
        EXPECT_EQ(failure([&] { cash.reconcile(entry, owner(), evidence, now); }), c.proves ? "" : kInvalid);
        // The entry is pending exactly when the event was refused.
        EXPECT_EQ(cash.pending(owner()).has_value(), !c.proves);
    }
}

// Goes through the commands other than movements and shows which kind of event, amount and texts
// each one needs.
TEST_F(CashEvidenceTest, WhatEachCommandNeeds)
{
    // Comes to 2 × 50000 + 3 × 10000 = 130000 cents, the amount that `counted` puts in its event.
    const std::vector<ZeltoCashDenomination> count = {{50000, 2}, {10000, 3}};
    // The amount stays at 130000 whatever the items are. The case with four pieces of 10000 adds
    // up to 140000 but still states 130000, so it has to be refused for its items. The note is
    // arbitrary because a count command carries none.
    const auto counted = [&](std::vector<ZeltoCashDenomination> items) {
        Evidence evidence = event(Kind::denominationsRecorded, 130000, "cualquier nota");
        evidence.denominations = std::move(items);
        return evidence;
    };
    // The amount is the corrected count and `expected` is the cash that should have been there. An
    // adjustment needs both, so leaving out the second one is enough for a refusal.
    const auto adjusted = [&](std::optional<int64_t> expected) {
        Evidence evidence = event(Kind::closeAdjusted, 90000, "Conteo corregido");
        evidence.expectedCents = expected;
        return evidence;
    };
    struct Case {
        const char* name;
        Command command;
        Evidence evidence;
        bool proves;
    };
    // Texts may differ in the blanks around them, as " Fondo " and "Fondo\n" do. A close is proved
    // by either of two kinds, since the service may close the shift or only record the request. A
    // decision or revision is proved only by the kind for its own outcome, even when the reason is
    // the same.
    const std::vector<Case> cases = {
        {"an opening", Command::open(50000, " Fondo "), event(Kind::sessionOpened, 50000, "Fondo\n"), true},
        {"an opening of another fund", Command::open(50000, "Fondo"), event(Kind::sessionOpened, 40000, "Fondo"), false},
        {"a close requested", Command::close("session-1", 120000, "Cierre", {}), event(Kind::closeRequested, 120000, "Cierre"), true},
        {"a close made", Command::close("session-1", 120000, "Cierre", {}), event(Kind::sessionClosed, 120000, "Cierre"), true},
        {"a close without its amount", Command::close("session-1", 120000, "Cierre", {}), event(Kind::sessionClosed, {}, "Cierre"), false},
        {"a count listed in another order", Command::denominations("session-1", count), counted({{10000, 3}, {50000, 2}}), true},
        {"a count with another quantity", Command::denominations("session-1", count), counted({{50000, 2}, {10000, 4}}), false},
        {"an approval", Command::decision("session-1", true, "Todo en orden", {}), event(Kind::closeApproved, {}, "Todo en orden"), true},
        {"an approval shown as a rejection", Command::decision("session-1", true, "Todo en orden", {}),
         event(Kind::closeRequestRejected, {}, "Todo en orden"), false},
        {"a rejection", Command::decision("session-1", false, "Falta efectivo", {}),
         event(Kind::closeRequestRejected, {}, "Falta efectivo"), true},
        {"a reopening", Command::revisionOf("session-1", Revision::reopen(), "Error de conteo"),
         event(Kind::sessionReopened, {}, "Error de conteo"), true},
        {"a reopening shown as an invalidation", Command::revisionOf("session-1", Revision::reopen(), "Error de conteo"),
         event(Kind::closeInvalidated, {}, "Error de conteo"), false},
        {"an invalidation", Command::revisionOf("session-1", Revision::invalidate(), "Error de conteo"),
         event(Kind::closeInvalidated, {}, "Error de conteo"), true},
        {"an adjustment", Command::revisionOf("session-1", Revision::adjust(90000, 95000), "Conteo corregido"), adjusted(95000), true},
        {"an adjustment without the expected cash", Command::revisionOf("session-1", Revision::adjust(90000, 95000), "Conteo corregido"),
         adjusted({}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A journal of its own, so a refused case leaves no register blocked.
        cash = Journal(folder.filePath(QStringLiteral("turnos-%1.sqlite3").arg(&c - cases.data())), clock);
        const Journal::Entry entry = pendingEntry(c.command);
        EXPECT_EQ(settle(entry, c.evidence), c.proves ? "" : kInvalid);
        EXPECT_EQ(cash.pending(owner()).has_value(), !c.proves);
    }
}

}  // namespace

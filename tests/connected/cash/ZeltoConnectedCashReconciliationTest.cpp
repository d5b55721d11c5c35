/*
 * Builds history replies as JSON text, decodes them with ZeltoConnectedCashWire and hands the
 * events to the reconciliation functions. One test stops at decoding and checks which defects
 * refuse a whole reply; another matches single events against commands. The settling tests first
 * claim a withdrawal in a journal kept in a temporary folder, then call settle, which filters the
 * events, picks one and passes its evidence to the journal. Success is compared as an empty string
 * and a failure as its sentence.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QTemporaryDir>

#include "connected/cash/ZeltoConnectedCashReconciliation.h"
#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "support/FakeClock.h"

// A pending cash write settled from its shift's audit trail as the service
// sends it: the events decoded, the candidates kept, one chosen, and the
// journal accepting what it proves.

namespace {

using Journal = ZeltoConnectedCashJournal;
using Command = ZeltoConnectedCashJournalCommand;
using Movement = ZeltoConnectedCashMovement;
namespace Reconciliation = ZeltoConnectedCashReconciliation;

const QString kUnavailable = "La auditoría aún no confirma esta operación. El resultado sigue pendiente.";
const QString kReconciliationInvalid = "Quembino devolvió una respuesta que Zelto no pudo verificar.";

ZeltoConnectedOwner ownerReconciliation()
{
    return {{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}, "device-1"};
}

// Makes an outcome comparable: empty when the body returns, the error's own sentence when it
// throws one of these three types. An exception of another type passes through and fails the test.
QString failureReconciliation(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ZeltoConnectedCashError& error) {
        return error.description();
    } catch (const ZeltoConnectedError& error) {
        return error.description();
    } catch (const Journal::Failure& error) {
        return error.description();
    }
    return {};
}

// One event of the history reply; `at` is seconds after 18:00:00 UTC.
std::string eventReconciliation(const char* id, int at, const char* actor = R"("user-1")",
                  const char* metadata = R"({"movementType":"withdraw","amountCents":"1500","reference":"REF-7"})",
                  const char* type = "movement_created", const char* note = "Pago a proveedor ")
{
    const QDateTime when = QDateTime(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc()).addSecs(at);
    // The actor and metadata are pasted in as raw JSON, so a string actor brings its own quotes
    // and null can be passed; id, type and note are quoted here and must need no escaping.
    return std::string(R"({"documentId":")") + id + R"(","event_type":")" + type + R"(","event_at":")"
        + when.toString(Qt::ISODate).toStdString() + R"(","actor":)" + actor + R"(,"note":")" + note
        + R"(","metadata_json":)" + metadata + "}";
}

QByteArray history(const std::vector<std::string>& events)
{
    std::string body = R"({"data":[)";
    for (std::size_t i = 0; i < events.size(); ++i)
        body += (i ? "," : "") + events[i];
    return QByteArray::fromStdString(body + "]}");
}

TEST(ZeltoConnectedCashEvents, TheHistoryReplyIsReadWhole)
{
    // Three forms of actor: an object wrapped in data, whose numeric id comes out as the text 15;
    // a bare object, whose id is trimmed and whose blank first name gives way to the username; and
    // null, which leaves no actor.
    const auto events = ZeltoConnectedCashWire::events(history(
        {eventReconciliation("ev-1", 60, R"({"data":{"id":15,"firstName":"Ana","lastName":"Pérez"}})"),
         eventReconciliation("ev-2", 61, R"({"id":" 16 ","firstName":" ","username":"luis"})",
               R"({"differenceCents":-100,"next":{"counted_cash_cents":-1,"expected_cash_cents":5}})", "close_adjusted"),
         eventReconciliation("ev-3", 62, "null", "null", "something_new")}));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].actorId, "15");
    EXPECT_EQ(events[0].actorName, "Ana Pérez");
    EXPECT_EQ(events[0].metadata.amountCents, 1500);
    EXPECT_EQ(events[0].note, "Pago a proveedor ");
    EXPECT_EQ(events[1].actorId, "16");
    EXPECT_EQ(events[1].actorName, "luis");
    // A negative difference is kept, while the count of -1 drops the whole next block along with
    // its expected amount of 5.
    EXPECT_EQ(events[1].metadata.differenceCents, -100);
    EXPECT_EQ(events[1].metadata.next, std::nullopt) << "a bad adjustment is only left out";
    EXPECT_EQ(events[2].actorId, std::nullopt);
    EXPECT_EQ(events[2].metadata, ZeltoConnectedCashEvent::Metadata{});

    // One defect per entry: actor zero, a space in the id, a negative amount, an unreadable
    // event_at that a good createdAt does not replace, and no date at all.
    const std::vector<std::string> broken = {
        eventReconciliation("ev-1", 60, "0"),
        eventReconciliation("ev 1", 60),
        eventReconciliation("ev-1", 60, R"("user-1")", R"({"amountCents":-100})"),
        R"({"documentId":"ev-1","event_type":"session_opened","event_at":"ayer","createdAt":"2026-03-14T18:00:00Z"})",
        R"({"documentId":"ev-1","event_type":"session_opened"})",
    };
    for (const std::string& bad : broken)
        EXPECT_EQ(failureReconciliation([&] { ZeltoConnectedCashWire::events(history({bad})); }), kReconciliationInvalid) << bad;
    // Two events sharing an id refuse the whole reply.
    EXPECT_EQ(failureReconciliation([&] { ZeltoConnectedCashWire::events(history({eventReconciliation("ev-1", 1), eventReconciliation("ev-1", 2)})); }), kReconciliationInvalid);
    // The limit is 200 events: 201 are refused, and the same list passes once one is dropped.
    std::vector<std::string> many;
    for (int i = 0; i < 201; ++i)
        many.push_back(eventReconciliation(QStringLiteral("ev-%1").arg(i).toStdString().c_str(), 60));
    EXPECT_EQ(failureReconciliation([&] { ZeltoConnectedCashWire::events(history(many)); }), kReconciliationInvalid);
    many.pop_back();
    EXPECT_EQ(ZeltoConnectedCashWire::events(history(many)).size(), 200u);
    EXPECT_EQ(failureReconciliation([&] { ZeltoConnectedCashWire::events("{}"); }), kReconciliationInvalid);
}

class CashReconciliationTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the journal goes before the clock it was given
    // and before the folder that holds its file. Keep those two declared first.
    QTemporaryDir folder;
    FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(18, 0), QTimeZone::utc())};
    Journal cash{folder.filePath("turnos.sqlite3"), clock};
    // Carries the figures of eventReconciliation's default event. That event's amount is the text
    // "1500" and its note ends in a blank, yet it is expected to fit.
    const Command withdrawal = Command::movementOn("session-1", {Movement::Kind::withdraw, 1500, "Pago a proveedor", "REF-7"});

    // What settling the pending withdrawal from `events` ended with.
    QString settle(const std::vector<std::string>& events, const std::optional<QString>& chosenID = std::nullopt)
    {
        // Without a pending write there is nothing to settle: fail this case
        // and let the others run on.
        const std::optional<Journal::Entry> pending = cash.pending(ownerReconciliation());
        if (!pending) {
            ADD_FAILURE() << "no pending cash write to settle";
            return QStringLiteral("(nada pendiente)");
        }
        const Journal::Entry entry = *pending;
        return failureReconciliation([&] {
            // The entry, the earliest moment evidence may bear and the present limit the
            // candidates. The journal is told last, so a throw from decoding or choosing leaves
            // the write pending and settle can be called again.
            const auto kept = Reconciliation::candidates(ZeltoConnectedCashWire::events(history(events)), entry,
                                                         cash.earliestEvidence(entry), clock.now());
            const auto event = Reconciliation::chosen(kept, chosenID);
            cash.reconcile(entry, ownerReconciliation(), Reconciliation::evidence(event, ownerReconciliation().scope(), "session-1", std::nullopt), clock.now());
        });
    }
};

TEST_F(CashReconciliationTest, OneFittingEventSettlesTheWrite)
{
    // The claim is made at 18:00:00 and the clock stays there. Events 301 seconds early, 301
    // seconds late or by user-2 do not settle it; the write stays pending, and the next call
    // settles it with an event 299 seconds late.
    const Journal::Entry entry = cash.claim(withdrawal, ownerReconciliation(), QUuid::createUuid()).entry();
    EXPECT_EQ(settle({eventReconciliation("ev-0", -301), eventReconciliation("ev-other", 60, R"("user-2")"), eventReconciliation("ev-late", 301)}), kUnavailable);
    EXPECT_EQ(settle({eventReconciliation("ev-1", 299)}), "");
    EXPECT_EQ(cash.record(entry.id, ownerReconciliation())->evidenceID, "ev-1");
}

TEST_F(CashReconciliationTest, TwoFittingEventsNeedTheCashiersChoice)
{
    cash.claim(withdrawal, ownerReconciliation(), QUuid::createUuid());
    const std::vector<std::string> twice = {eventReconciliation("ev-1", 60), eventReconciliation("ev-2", 90)};
    // Both events fit, so no choice is refused, and so is ev-9, which is neither of them.
    EXPECT_EQ(settle(twice), kUnavailable);
    EXPECT_EQ(settle(twice, QString("ev-9")), kUnavailable);
    EXPECT_EQ(settle(twice, QString("ev-2")), "");
}

TEST_F(CashReconciliationTest, WhatAnEventMustShowForEachCommand)
{
    const auto fits = [](const char* type, const char* metadata, const char* note, const Command& command) {
        return Reconciliation::matches(ZeltoConnectedCashWire::events(history({eventReconciliation("ev-1", 1, R"("user-1")", metadata, type, note)}))[0],
                                       command);
    };
    // The blank before Fondo is ignored, but an opening event without its amount proves nothing
    // even when the note agrees.
    EXPECT_TRUE(fits("session_opened", R"({"openingCashCents":50000})", " Fondo", Command::open(50000, "Fondo")));
    EXPECT_FALSE(fits("session_opened", "{}", "Fondo", Command::open(50000, "Fondo")));
    EXPECT_TRUE(fits("session_closed", R"({"countedCashCents":9000})", "", Command::close("s", 9000, "", {})));
    // Two pieces of 50000 cents make the 100000 total; the note x does not stand in the way.
    EXPECT_TRUE(fits("denominations_recorded", R"({"totalCountedCents":100000})", "x",
                     Command::denominations("s", {{50000, 2}})));
    EXPECT_FALSE(fits("close_approved", "{}", "Todo bien", Command::decision("s", false, "Todo bien", {})));
    EXPECT_TRUE(fits("close_adjusted", R"({"next":{"counted_cash_cents":9000,"expected_cash_cents":9500}})", "Ajuste",
                     Command::revisionOf("s", ZeltoConnectedCashRevision::adjust(9000, 9500), "Ajuste")));
    EXPECT_FALSE(fits("session_reopened", "{}", "Ajuste", Command::revisionOf("s", ZeltoConnectedCashRevision::invalidate(), "Ajuste")));
    // Type, amount and note agree; the reference differs in letter case alone, and that is enough
    // to refuse it.
    EXPECT_FALSE(fits("movement_created", R"({"movementType":"withdraw","amountCents":1500,"reference":"ref-7"})",
                      "Pago a proveedor", withdrawal));
}

}  // namespace

#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "support/FakeServiceAccount.h"
#include "support/FakeServiceOperations.h"

// The cash shifts of branch-1 behind FakeServiceOperations, in place of its
// generic cash routes: one register's shifts with their movements, saved
// counts, close requests, decisions and revisions, and an audit event for
// every write it applies, by the user the request's session names. Money
// goes out as integers or as digit strings (`amountsAsText`), dates with
// milliseconds or in whole seconds (`wholeSeconds`). A close whose
// difference reaches the approval threshold by a non-authoriser is held
// for review with 409 "CLOSE_REQUIRES_APPROVAL" (with the session unless
// `approvalWithoutSession`); a non-authoriser's withdrawal at or above the
// extraordinary threshold gets 403 "MOVEMENT_REQUIRES_AUTHORIZATION".
// A closed shift's cash report reads as its ticket's data.
// Each write kind ("open", "movements", "denominations", "close",
// "decision", "reopen", "invalidate", "adjust") can meet one scripted fault.
class FakeServiceCash {
public:
    enum class Fault {
        // Dropped before it is applied: the connection closes unanswered.
        dropBeforeApplying,
        // Applied, then the connection closes unanswered.
        applyThenDrop,
        // `status` with a JSON error body, or an empty one; not applied.
        statusWithBody,
        statusWithoutBody,
        // Applied, answered 200 with a body that is no JSON.
        malformed,
        // Applied, answered 200 with the record of another shift.
        mismatching,
        // Applied and never answered, until the client gives up.
        held,
    };
    struct Script {
        Fault fault = Fault::dropBeforeApplying;
        int status = 500;
        QString code;
    };

    struct Movement {
        QString kind;
        int64_t cents = 0;
        QString reason;
        QString reference;
    };
    struct Session {
        QString id;
        // "open", "closed", "canceled".
        QString status = QStringLiteral("open");
        std::optional<QString> approvalStatus;
        int64_t opening = 0;
        QString note;
        QDateTime openedAt;
        std::optional<QDateTime> closedAt;
        std::optional<QString> closedBy;
        std::optional<int64_t> counted;
        std::optional<int64_t> expected;
        // The close's revenue by tender, kept as the close sent it.
        std::optional<JsonValue> revenueByMethod;
        // The bank deposit declared with the close or its approval.
        std::optional<int64_t> depositCents;
        // The close request under review: counted, expected, note, by whom.
        std::optional<JsonValue> pendingClose;
        std::vector<Movement> movements;
        // Saved counts, newest first, as {"denom", "qty"} items.
        std::vector<std::pair<JsonValue, int64_t>> counts;
        std::vector<JsonValue> events;
        bool imported = false;
    };

    FakeServiceCash(FakeServiceOperations& operations, FakeServiceAccount& account, const ZeltoClock& clock);

    // Opens a shift as if another client had; its id.
    QString openShift(int64_t openingCents, const QString& by = QStringLiteral("user-1"));
    Session* session(const QString& id);
    // The register's open shift, if any.
    Session* current();

    // Applications of each write kind, counted when applied.
    std::map<QString, int> applied;
    // One-shot faults by write kind.
    std::map<QString, Script> faults;

    // Thresholds of the branch.
    int64_t warningCents = 500;
    int64_t noteRequiredCents = 1000;
    int64_t approvalRequiredCents = 10000;
    int64_t extraordinaryCents = 100000;
    // What a shift sold, by tender, as its summary and its report give it.
    struct Figures {
        int64_t salesCents = 0;
        int64_t taxCents = 0;
        int64_t discountCents = 0;
        int64_t tipCents = 0;
        int64_t orders = 0;
        int64_t mixedOrders = 0;
        // What the shift's sales were paid by tender (change excluded),
        // at the sale or on account later in the shift, each sale's total
        // counted once: in these, in the customer credit it was charged to,
        // or in what it still owes at the close.
        int64_t cashCents = 0;
        int64_t debitCents = 0;
        int64_t creditCents = 0;
        int64_t transferCents = 0;
        int64_t storeCreditCents = 0;
        int64_t onAccountCents = 0;
        // Cash taken on account in the shift for anything else (customer
        // credit, earlier sales): in the drawer, in no sale of the shift.
        int64_t cashOnAccountCents = 0;
    };
    // When set, a shift's figures come from the sales a service holds;
    // without it, from the fields below, the same for every shift.
    std::function<Figures(const Session& shift)> salesOf;
    Figures figures(const Session& shift) const;

    // The shift's sales, by tender.
    int64_t cashSalesCents = 0;
    int64_t cashOnAccountCents = 0;
    int64_t debitCents = 0;
    int64_t creditCents = 0;
    int64_t transferCents = 0;
    int64_t storeCreditCents = 0;
    int64_t onAccountCents = 0;
    int64_t discountCents = 0;
    int64_t mixedOrders = 0;
    int64_t salesCents = 0;
    int64_t taxCents = 0;
    int64_t orders = 0;
    QString timezone = QStringLiteral("America/Mexico_City");
    bool wholeSeconds = false;
    bool amountsAsText = false;
    bool approvalWithoutSession = false;
    // Roles of users other than the signed-in one are not asked: the
    // service judges a request by this role.
    QString role = QStringLiteral("cajero");
    // Operators' names by user id, given with the events they made.
    std::map<QString, QString> actorNames;
    // Events added to a shift's history before its own, to fill it up.
    int extraEvents = 0;
    // Reads close their connection once answered, so that the next request
    // opens a new one (and meets a connection fault set meanwhile).
    bool closeAfterReads = false;
    // A held write is held before it is applied, not after.
    bool holdWithoutApplying = false;
    // The closed-shift read of this day is held until the test answers it
    // (with closedReply()).
    std::optional<QString> holdDay;

    std::vector<Session> sessions;

    // The cash report of a closed shift, after `alterReport`; 422 for
    // any other.
    FakeService::Reply cashReport(const QString& id);
    // Rewrites a report's "data" before it is sent, as a faulty or
    // foreign service would.
    std::function<void(JsonValue& report)> alterReport;

    // The current-session read's answer for the register the request names.
    FakeService::Reply currentReply(const FakeService::Request& request);
    // The answer to the read of the last shift closed on `day`.
    FakeService::Reply closedReply(const QString& day) const;

private:
    FakeService::Reply read(const JsonValue& body) const;
    FakeService::Reply write(const QString& kind, const std::function<FakeService::Reply()>& apply);
    void route(const QString& id);
    JsonValue amount(int64_t cents) const;
    QString date(const QDateTime& at) const;
    JsonValue record(const Session& session) const;
    void event(Session& session, const QString& type, JsonValue metadata, const QString& note = {});
    int64_t expectedOf(const Session& session) const;
    bool authorizes() const;

    FakeServiceOperations& m_operations;
    FakeServiceAccount& m_account;
    const ZeltoClock& m_clock;
    QSet<QString> m_routed;
    int m_made = 0;
};

/*
 * Compares a pending cash command with the events of its shift and turns the chosen event into
 * evidence. Both public comparisons run through fits(), which maps each command kind to its event
 * types and figures, with or without the typed texts. The usual path is candidates(), which
 * filters by user, time window and match, then chosen(), which insists on a single survivor, then
 * evidence(), which copies that event's fields. The functions keep no state, and doubt ends in
 * unavailableEvidence rather than in a guess.
 */
#include "connected/cash/ZeltoConnectedCashReconciliation.h"

#include "connected/session/ZeltoConnectedCashError.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoError.h"

namespace {

using Command = ZeltoConnectedCashJournalCommand;

std::optional<int64_t> countTotalReconciliation(const std::vector<ZeltoCashDenomination>& items)
{
    // A list the rules refuse gives no total instead of an exception, so one bad count does not
    // break off the comparison of a whole list of events.
    try {
        return ZeltoCashDenominationRules::total(items);
    } catch (const ZeltoError&) {
        return std::nullopt;
    }
}

[[noreturn]] void unavailable()
{
    throw ZeltoConnectedCashError::make(ZeltoConnectedCashError::Case::unavailableEvidence);
}

}  // namespace

namespace {

// The event's note is trimmed before the comparison while the command's text is taken as it
// stands, so a command text with outer spaces would not match. With `texts` false, the note and
// the movement's reference stop counting, but type and figures still must agree.
bool fits(const ZeltoConnectedCashEvent& event, const Command& command, bool texts)
{
    const auto& figures = event.metadata;
    const QString trimmed = event.note.trimmed();
    // Without texts every note compares equal.
    struct Note {
        const QString& text;
        bool texts;
        bool operator==(const QString& other) const { return !texts || text == other; }
    } note{trimmed, texts};
    const auto is = [&](const char* type) { return event.eventType == QLatin1String(type); };
    switch (command.kind) {
    case Command::Kind::open:
        return is("session_opened") && figures.openingCashCents == command.openingCashCents && note == command.note;
    case Command::Kind::close:
        // A close can appear in the trail as a request or as a closed shift, so either type fits
        // when the counted cash agrees.
        return (is("close_requested") || is("session_closed")) && figures.countedCashCents == command.countedCashCents
            && note == command.note;
    case Command::Kind::denominations:
        return is("denominations_recorded") && figures.totalCountedCents == countTotalReconciliation(command.items);
    case Command::Kind::decision:
        return is(command.approved ? "close_approved" : "close_request_rejected") && note == command.reason;
    case Command::Kind::movement:
        return is("movement_created")
            && figures.movementType == ZeltoConnectedCashMovement::rawValue(command.movement.kind)
            && figures.amountCents == command.movement.cents
            && (!texts || figures.reference == command.movement.reference) && note == command.movement.reason;
    case Command::Kind::revision: {
        const ZeltoConnectedCashRevision& revision = command.revision;
        if (event.eventType != revision.evidenceKind() || !(note == command.reason))
            return false;
        // Other revisions are settled by type and reason alone. An adjustment must also carry both
        // new figures: counted 50000 and expected 52000 does not fit an event with 50000 and
        // 51000.
        return revision.kind != ZeltoConnectedCashRevision::Kind::adjust
            || figures.next == ZeltoConnectedCashEvent::Metadata::Adjustment{revision.counted, revision.expected};
    }
    }
    return false;
}

}  // namespace

bool ZeltoConnectedCashReconciliation::matches(const ZeltoConnectedCashEvent& event, const Command& command)
{
    return fits(event, command, true);
}

bool ZeltoConnectedCashReconciliation::sameFigures(const ZeltoConnectedCashEvent& event, const Command& command)
{
    return fits(event, command, false);
}

std::vector<ZeltoConnectedCashEvent> ZeltoConnectedCashReconciliation::candidates(
    const std::vector<ZeltoConnectedCashEvent>& events, const ZeltoConnectedCashJournal::Entry& entry,
    const QDateTime& earliest, const QDateTime& now)
{
    std::vector<ZeltoConnectedCashEvent> kept;
    // The cheap tests on user and time come first, and the full match, texts included, runs only
    // for events that pass them.
    for (const ZeltoConnectedCashEvent& event : events)
        if (event.actorId == entry.owner.destination.userId
            && ZeltoConnectedCashJournal::inEvidenceWindow(event.date, earliest, now) && matches(event, entry.command))
            kept.push_back(event);
    return kept;
}

ZeltoConnectedCashEvent ZeltoConnectedCashReconciliation::chosen(const std::vector<ZeltoConnectedCashEvent>& candidates,
                                                                 const std::optional<QString>& evidenceID)
{
    std::vector<ZeltoConnectedCashEvent> left;
    for (const ZeltoConnectedCashEvent& event : candidates)
        if (!evidenceID || event.id == *evidenceID)
            left.push_back(event);
    // The size test must come first, because front() on an empty list is undefined. Two events
    // that share the given id also count as several and are refused.
    if (left.size() != 1 || !left.front().actorId || !ZeltoConnectedCashEvidence::kindFromRaw(left.front().eventType))
        unavailable();
    return left.front();
}

ZeltoConnectedCashEvidence ZeltoConnectedCashReconciliation::evidence(
    const ZeltoConnectedCashEvent& event, const ZeltoConnectedScope& scope, const QString& sessionID,
    const std::optional<std::vector<ZeltoCashDenomination>>& denominations)
{
    // Checked again here because the function can be called with an event that did not pass
    // through chosen(), and the actor and kind are dereferenced below.
    const auto kind = ZeltoConnectedCashEvidence::kindFromRaw(event.eventType);
    if (!event.actorId || !kind)
        unavailable();
    const auto& figures = event.metadata;
    ZeltoConnectedCashEvidence evidence;
    evidence.eventID = event.id;
    evidence.scope = scope;
    evidence.sessionID = sessionID;
    evidence.actorID = *event.actorId;
    evidence.kind = *kind;
    evidence.occurredAt = event.date;
    // Takes the first amount that is present, in this order; the new counted figure of an
    // adjustment is the last resort. Presence is what counts, not size: a counted amount of 0 is
    // taken and the search stops there.
    for (const auto& amount : {figures.openingCashCents, figures.countedCashCents, figures.totalCountedCents,
                               figures.amountCents,
                               figures.next ? std::optional<int64_t>(figures.next->counted) : std::nullopt})
        if (amount) {
            evidence.amountCents = amount;
            break;
        }
    evidence.note = event.note;
    evidence.denominations = denominations;
    if (figures.movementType)
        evidence.movementKind = ZeltoConnectedCashMovement::kindFromRaw(*figures.movementType);
    evidence.reference = figures.reference;
    if (figures.next)
        evidence.expectedCents = figures.next->expected;
    return evidence;
}

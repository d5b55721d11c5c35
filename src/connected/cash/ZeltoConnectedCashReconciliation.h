#pragma once

#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "connected/cash/ZeltoConnectedCashEvent.h"
#include "connected/cash/ZeltoConnectedCashJournal.h"

// Settling a pending cash write from its shift's audit trail: which events
// could be that write, the one chosen, and the evidence the journal is
// asked to accept. Nothing is ever resent; the journal itself decides
// whether the evidence proves the command.
namespace ZeltoConnectedCashReconciliation {

// Whether the event's type and figures fit the command: the preselection
// on the raw event.
bool matches(const ZeltoConnectedCashEvent& event, const ZeltoConnectedCashJournalCommand& command);
// The same with the notes, reasons and references left aside: an event
// that may be the command's write whatever was typed.
bool sameFigures(const ZeltoConnectedCashEvent& event, const ZeltoConnectedCashJournalCommand& command);

// The events, in the service's order, that the entry's own user made in
// the journal's evidence window (from `earliest` to five minutes past
// `now`) and that fit its command.
std::vector<ZeltoConnectedCashEvent> candidates(const std::vector<ZeltoConnectedCashEvent>& events,
                                                const ZeltoConnectedCashJournal::Entry& entry, const QDateTime& earliest,
                                                const QDateTime& now);

// The one candidate left once `evidenceID`, when given, picked it out:
// ZeltoConnectedCashError::unavailableEvidence for none, several, or one
// without actor or of a type that names no evidence.
ZeltoConnectedCashEvent chosen(const std::vector<ZeltoConnectedCashEvent>& candidates,
                               const std::optional<QString>& evidenceID);

// The event in the journal's terms, read for `scope` in the shift
// `sessionID`; `denominations` is the shift's saved count, for a count.
ZeltoConnectedCashEvidence evidence(const ZeltoConnectedCashEvent& event, const ZeltoConnectedScope& scope,
                                    const QString& sessionID,
                                    const std::optional<std::vector<ZeltoCashDenomination>>& denominations);

}  // namespace ZeltoConnectedCashReconciliation

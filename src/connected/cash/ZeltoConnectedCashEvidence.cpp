/*
 * Maps event kinds to their raw texts and back by searching one table, so the two directions
 * cannot disagree.
 */
#include "connected/cash/ZeltoConnectedCashEvidence.h"

#include <array>
#include <utility>

namespace {

using Kind = ZeltoConnectedCashEvidence::Kind;

// The size is fixed at 10: a new kind needs a larger size and its own row, or rawValue() gives a
// null string for it.
constexpr std::array<std::pair<Kind, const char*>, 10> kRawValues{{
    {Kind::movementCreated, "movement_created"},
    {Kind::sessionReopened, "session_reopened"},
    {Kind::closeInvalidated, "close_invalidated"},
    {Kind::closeAdjusted, "close_adjusted"},
    {Kind::sessionOpened, "session_opened"},
    {Kind::closeRequested, "close_requested"},
    {Kind::sessionClosed, "session_closed"},
    {Kind::denominationsRecorded, "denominations_recorded"},
    {Kind::closeApproved, "close_approved"},
    {Kind::closeRequestRejected, "close_request_rejected"},
}};

}  // namespace

QString ZeltoConnectedCashEvidence::rawValue(Kind kind)
{
    for (const auto& [candidate, text] : kRawValues)
        if (candidate == kind)
            return QString::fromLatin1(text);
    return {};
}

std::optional<Kind> ZeltoConnectedCashEvidence::kindFromRaw(const QString& text)
{
    for (const auto& [kind, raw] : kRawValues)
        if (text == QLatin1String(raw))
            return kind;
    // An unknown text yields nothing, so callers must handle it instead of receiving a default
    // kind.
    return std::nullopt;
}

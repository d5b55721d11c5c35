/*
 * Maps one kind of cash read and the caller's scope to a path and its query items. The kind picks
 * the route, and the stored value is a shift id or a day key, checked before it is used. Nothing
 * is sent from here.
 */
#include "connected/cash/ZeltoConnectedCashRead.h"

#include "connected/cash/ZeltoCashDay.h"
#include "connected/cash/ZeltoConnectedCashPath.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedServiceID.h"

std::pair<QString, ZeltoConnectedQuery> ZeltoConnectedCashRead::destination(const ZeltoConnectedScope& scope) const
{
    // Runs before the switch, so kinds that send no register, such as the sales or the settings,
    // also need one in the scope.
    if (!scope.registerID)
        throw ZeltoConnectedError::registerRequired();
    const std::pair<QString, std::optional<QString>> branch{QStringLiteral("branch"), scope.branchID};
    const std::pair<QString, std::optional<QString>> reg{QStringLiteral("register"), *scope.registerID};
    switch (m_kind) {
    case Kind::registers:
        return {QStringLiteral("/api/mobile/pos/registers"), {branch}};
    case Kind::currentSession:
        return {QStringLiteral("/api/mobile/pos/sessions/current"), {branch, reg}};
    case Kind::cashControlSettings:
        return {QStringLiteral("/api/mobile/pos/cash-control/settings"), {}};
    case Kind::sales:
        // The shift id travels in the query here, so the check inside
        // ZeltoConnectedCashPath::session does not cover it and is made separately.
        if (!ZeltoConnectedServiceID::validID(m_value))
            throw ZeltoConnectedError::invalidScope();
        return {QStringLiteral("/api/mobile/pos/sales"), {branch, {QStringLiteral("session"), m_value}}};
    case Kind::denominations:
        return {ZeltoConnectedCashPath::session(m_value, QStringLiteral("denominations")), {}};
    case Kind::history:
        return {ZeltoConnectedCashPath::session(m_value, QStringLiteral("history")), {{QStringLiteral("limit"), QStringLiteral("200")}}};
    case Kind::closedByDay:
        if (!ZeltoCashDay::isValid(m_value))
            throw ZeltoConnectedError::invalidScope();
        return {QStringLiteral("/api/mobile/pos/sessions/closed-by-day"), {branch, reg, {QStringLiteral("day"), m_value}}};
    case Kind::cashReport:
        return {ZeltoConnectedCashPath::session(m_value, QStringLiteral("cash-report")), {branch, reg}};
    }
    // Reached only by a value outside the enumeration, since each kind returns or throws above.
    return {};
}

/*
 * Maps each kind of cash write to the service path it is sent to; apart from opening, which has no
 * shift yet, the path is built from the shift's id.
 */
#include "connected/cash/ZeltoConnectedCashWrite.h"

#include "connected/cash/ZeltoConnectedCashPath.h"

QString ZeltoConnectedCashWrite::destination() const
{
    switch (m_kind) {
    case Kind::open:
        return QStringLiteral("/api/mobile/pos/sessions/open");
    // Both share one path and differ only in the method, so a caller must send method() along with
    // it.
    case Kind::close:
    case Kind::adjust:
        return ZeltoConnectedCashPath::session(m_sessionID, QStringLiteral("close"));
    case Kind::denominations:
        return ZeltoConnectedCashPath::session(m_sessionID, QStringLiteral("denominations"));
    case Kind::movement:
        return ZeltoConnectedCashPath::session(m_sessionID, QStringLiteral("movements"));
    case Kind::reopen:
        return ZeltoConnectedCashPath::session(m_sessionID, QStringLiteral("reopen"));
    case Kind::invalidate:
        return ZeltoConnectedCashPath::session(m_sessionID, QStringLiteral("invalidate"));
    }
    return {};
}

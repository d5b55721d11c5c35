#pragma once

#include <utility>

#include <QString>

#include "connected/session/ZeltoConnectedReadRoute.h"
#include "connected/session/ZeltoConnectedScope.h"

// One read of the register's cash shift; every read is a GET without body.
class ZeltoConnectedCashRead {
public:
    enum class Kind { registers, currentSession, cashControlSettings, sales, denominations, history, closedByDay, cashReport };

    static ZeltoConnectedCashRead registers() { return ZeltoConnectedCashRead(Kind::registers, {}); }
    static ZeltoConnectedCashRead currentSession() { return ZeltoConnectedCashRead(Kind::currentSession, {}); }
    static ZeltoConnectedCashRead cashControlSettings() { return ZeltoConnectedCashRead(Kind::cashControlSettings, {}); }
    static ZeltoConnectedCashRead sales(QString sessionID) { return ZeltoConnectedCashRead(Kind::sales, std::move(sessionID)); }
    static ZeltoConnectedCashRead denominations(QString sessionID)
    {
        return ZeltoConnectedCashRead(Kind::denominations, std::move(sessionID));
    }
    static ZeltoConnectedCashRead history(QString sessionID) { return ZeltoConnectedCashRead(Kind::history, std::move(sessionID)); }
    // The closed shifts of a "yyyy-MM-dd" business day.
    static ZeltoConnectedCashRead closedByDay(QString day) { return ZeltoConnectedCashRead(Kind::closedByDay, std::move(day)); }
    static ZeltoConnectedCashRead cashReport(QString sessionID)
    {
        return ZeltoConnectedCashRead(Kind::cashReport, std::move(sessionID));
    }

    Kind kind() const { return m_kind; }

    // Path and query items; throws registerRequired for a scope without
    // register, invalidScope for a bad shift id or day key.
    std::pair<QString, ZeltoConnectedQuery> destination(const ZeltoConnectedScope& scope) const;

private:
    ZeltoConnectedCashRead(Kind kind, QString value) : m_kind(kind), m_value(std::move(value)) {}
    Kind m_kind;
    // The shift id, or the day key.
    QString m_value;
};

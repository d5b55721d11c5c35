#pragma once

#include <QByteArray>
#include <QString>

// One write of the register's cash shift; every write carries a JSON body.
class ZeltoConnectedCashWrite {
public:
    enum class Kind { open, close, denominations, movement, reopen, invalidate, adjust };

    static ZeltoConnectedCashWrite open() { return ZeltoConnectedCashWrite(Kind::open, {}); }
    // Also the approval or rejection of a close request.
    static ZeltoConnectedCashWrite close(QString sessionID) { return ZeltoConnectedCashWrite(Kind::close, std::move(sessionID)); }
    static ZeltoConnectedCashWrite denominations(QString sessionID)
    {
        return ZeltoConnectedCashWrite(Kind::denominations, std::move(sessionID));
    }
    static ZeltoConnectedCashWrite movement(QString sessionID)
    {
        return ZeltoConnectedCashWrite(Kind::movement, std::move(sessionID));
    }
    static ZeltoConnectedCashWrite reopen(QString sessionID) { return ZeltoConnectedCashWrite(Kind::reopen, std::move(sessionID)); }
    static ZeltoConnectedCashWrite invalidate(QString sessionID)
    {
        return ZeltoConnectedCashWrite(Kind::invalidate, std::move(sessionID));
    }
    // The revision of a closed shift's close.
    static ZeltoConnectedCashWrite adjust(QString sessionID) { return ZeltoConnectedCashWrite(Kind::adjust, std::move(sessionID)); }

    Kind kind() const { return m_kind; }
    // "PUT" for the revision, "POST" for every other write.
    QByteArray method() const { return m_kind == Kind::adjust ? "PUT" : "POST"; }
    // The path; throws invalidScope for a bad shift id.
    QString destination() const;

private:
    ZeltoConnectedCashWrite(Kind kind, QString sessionID) : m_kind(kind), m_sessionID(std::move(sessionID)) {}
    Kind m_kind;
    QString m_sessionID;
};

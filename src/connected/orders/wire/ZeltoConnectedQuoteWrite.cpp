/*
 * Turns one write of a quote into the path and the "branch" query item it is sent with, refusing a
 * malformed id before any path is built.
 */
#include "connected/orders/wire/ZeltoConnectedQuoteWrite.h"

#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"
#include "connected/session/ZeltoConnectedError.h"

std::pair<QString, ZeltoConnectedQuery> ZeltoConnectedQuoteWrite::request(const QString& branchID) const
{
    using ZeltoConnectedQuoteWire::validID;
    // A creation holds an empty id, which validID refuses, so only the other kinds have theirs
    // checked. The check comes before the id joins a path, where a "/" or "?" inside it would
    // change the route.
    if (!validID(branchID) || (m_kind != Kind::create && !validID(m_id)))
        throw ZeltoConnectedError::invalidScope();
    const QString sales = QStringLiteral("/api/sales/quotes/") + m_id;
    const QString mobile = QStringLiteral("/api/mobile/pos/quotes");
    QString path;
    switch (m_kind) {
    case Kind::create:
        path = mobile;
        break;
    case Kind::update:
        path = sales;
        break;
    case Kind::remove:
        path = mobile + QLatin1Char('/') + m_id;
        break;
    case Kind::convert:
        path = mobile + QLatin1Char('/') + m_id + QStringLiteral("/convert");
        break;
    case Kind::reject:
        path = sales + QStringLiteral("/reject");
        break;
    case Kind::send:
        path = sales + QStringLiteral("/send");
        break;
    }
    return {path, ZeltoConnectedQuery{{QStringLiteral("branch"), branchID}}};
}

/*
 * Turns a route's kind into the request path and the set of query names a read may carry. Both
 * switches list the same four kinds, so a new kind needs a case in each.
 */
#include "connected/session/ZeltoConnectedReadRoute.h"

QString ZeltoConnectedReadRoute::path() const
{
    switch (m_kind) {
    case Kind::products:
        return QStringLiteral("/api/mobile/pos/products");
    case Kind::categories:
        return QStringLiteral("/api/mobile/pos/categories");
    case Kind::currentSession:
        return QStringLiteral("/api/mobile/pos/sessions/current");
    case Kind::product:
        return QStringLiteral("/api/mobile/pos/products/") + m_documentID;
    }
    return {};
}

QSet<QString> ZeltoConnectedReadRoute::allowedQueryParameters() const
{
    switch (m_kind) {
    case Kind::products:
        return {"branch", "q", "page", "pageSize", "categoryId", "subcategoryId"};
    case Kind::categories:
        return {"branch", "page", "pageSize"};
    case Kind::currentSession:
        return {"branch", "register"};
    case Kind::product:
        return {"branch"};
    }
    // Reached only with a value outside the four kinds; the empty set then names no parameter.
    return {};
}

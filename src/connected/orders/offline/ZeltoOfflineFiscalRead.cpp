/*
 * Turns one read of the tax download into its service path and query, refusing an unusable page or
 * zone before anything is sent.
 */
#include "connected/orders/offline/ZeltoOfflineFiscalRead.h"

#include "connected/orders/offline/ZeltoOfflineFiscalSnapshot.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

ZeltoConnectedQuery pageItems(int64_t page)
{
    // Pages start at 1. Settings and categories reads carry page 0, but they take no page items
    // and so never come through here.
    if (page < 1 || page > ZeltoOfflineFiscalSnapshot::kMaxPages)
        throw ZeltoConnectedError::invalidScope();
    return {{QStringLiteral("page"), QString::number(page)},
            {QStringLiteral("pageSize"), QString::number(ZeltoOfflineFiscalSnapshot::kPageSize)}};
}

}  // namespace

std::pair<QString, ZeltoConnectedQuery> ZeltoOfflineFiscalRead::destination() const
{
    switch (kind) {
    case Kind::settings:
        return {QStringLiteral("/api/mobile/tax/tenant-tax-settings/current"), {}};
    case Kind::categories:
        return {QStringLiteral("/api/mobile/tax/categories"), {}};
    case Kind::rates:
        return {QStringLiteral("/api/mobile/tax/rates"), pageItems(page)};
    case Kind::rules: {
        if (!ZeltoOfflineFiscalSnapshot::validKey(zone))
            throw ZeltoConnectedError::invalidScope();
        ZeltoConnectedQuery query{{QStringLiteral("zone"), zone}};
        query.append(pageItems(page));
        return {QStringLiteral("/api/mobile/tax/rules"), query};
    }
    }
    // Reached only if kind holds a value outside the enumeration.
    throw ZeltoConnectedError::invalidScope();
}

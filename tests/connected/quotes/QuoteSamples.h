/*
 * Builds the owner, line and creation that the quote suites start from, with fixed values so that
 * expected texts and totals can be written out. A creation holds one default line; the cart id
 * comes from the caller because the journal tells creations apart by it.
 */
#pragma once

#include <QUuid>

#include "connected/quotes/ZeltoConnectedQuoteCreation.h"
#include "connected/session/ZeltoConnectedOwner.h"

// Values the quote suites share.
namespace QuoteSamples {

inline ZeltoConnectedOwner owner(const QString& device = QStringLiteral("device-1"))
{
    ZeltoConnectedOwner owner;
    owner.destination.userId = QStringLiteral("user-1");
    owner.destination.tenantId = QStringLiteral("tenant-1");
    owner.destination.tenantDocumentId = QStringLiteral("tdoc-1");
    owner.destination.branchId = QStringLiteral("branch-1");
    owner.destination.registerId = QStringLiteral("reg-1");
    owner.deviceID = device;
    return owner;
}

inline ZeltoConnectedQuoteLine line(const QString& name = QStringLiteral("Café"), int64_t quantity = 2,
                                    int64_t unitPrice = 4500, const QString& product = QStringLiteral("prod-1"))
{
    return {name, QStringLiteral("SKU-1"), quantity, unitPrice, 0, QStringLiteral("IVA16"),
            ZeltoConnectedQuoteReference{product}, true, std::nullopt};
}

// The total is written in, not computed: 2 × 4500 = 9000, plus 16 % tax of 1440, gives 10440.
// Changing the defaults of line() means changing it here too.
inline ZeltoConnectedQuoteCreation creation(const QUuid& cartID, const QString& title = QStringLiteral("Cotización"))
{
    ZeltoConnectedQuoteCreation made;
    made.cartID = cartID;
    made.draft.title = title;
    made.draft.currency = QStringLiteral("MXN");
    made.draft.lines = {line()};
    made.draft.total = 10440;
    made.draft.hash = QString(64, 'c');
    made.notes = QStringLiteral("Entrega en sucursal");
    return made;
}

}  // namespace QuoteSamples

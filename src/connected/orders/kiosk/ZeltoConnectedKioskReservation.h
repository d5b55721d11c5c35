#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/orders/ZeltoConnectedKioskCheckout.h"
#include "connected/orders/kiosk/ZeltoConnectedKioskClaimJournal.h"
#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedOwner.h"

// Reserves one kiosk order for this operator and register, exactly once,
// and prices what the customer ordered from this register's catalog. Built
// for one reservation from the window's inputs; it sends nothing itself but
// calls the functions it is given, on the main thread.
struct ZeltoConnectedKioskReservation {
    using Selection = ZeltoConnectedKioskWire::Selection;

    ZeltoConnectedScope scope;
    QString operatorID;
    // The acting owner; the sale model's claim authorisation, which needs an
    // open shift.
    std::function<QCoro::Task<ZeltoConnectedOwner>()> authorize;
    // One order of the service, checked by the order wire; none when absent.
    std::function<QCoro::Task<std::optional<ZeltoConnectedKioskOrder>>(Selection)> read;
    // The branch's whole catalog.
    std::function<QCoro::Task<std::vector<ZeltoConnectedProduct>>()> loadProducts;
    // Sends the claim body; the reply's bytes. ZeltoConnectedSaleError
    // notSent when nothing of it left.
    std::function<QCoro::Task<QByteArray>(QByteArray)> claim;
    // Empty: the claim journal in the user's data folder.
    std::function<ZeltoConnectedKioskClaimJournal()> journal;
    // Tested before and after each owner reading, after the claim's answer
    // and before its read-back; throws ZeltoCancelled.
    ZeltoCancelToken cancel;

    // The checkout of `order` as the operator confirmed it: re-read and
    // compared, priced (unless it already has a sale order), claimed under
    // the journal's claim id and read back claimed by this register. Fails
    // with ZeltoConnectedKioskReservationError, ZeltoConnectedError
    // (scopeChanged when the owner or branch moved), notSent unchanged and
    // the failures of the functions it calls.
    QCoro::Task<ZeltoConnectedKioskCheckout> reserve(ZeltoConnectedKioskOrder order) const;

    // The sale note: "Pedido K-…", the hand-over ("Zuzud", "Zuzud · Para
    // llevar", "Zuzud · Comer aquí") and the trimmed note, one a line,
    // empty ones left out.
    static QString note(const ZeltoConnectedKioskOrder& order);
    // Each line priced from the catalog, in line order; catalogUnavailable
    // when a product is missing, doubled, of another branch, without
    // numeric id or tax category, or used twice.
    static std::vector<std::pair<ZeltoConnectedSaleItem, ZeltoConnectedSaleLine>> resolve(
        const ZeltoConnectedKioskOrder& order, const std::vector<ZeltoConnectedProduct>& catalog,
        const QString& branchID);
};

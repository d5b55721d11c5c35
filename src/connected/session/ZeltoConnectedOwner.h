#pragma once

#include <QString>

#include "connected/session/ZeltoConnectedDestination.h"
#include "connected/session/ZeltoConnectedScope.h"

// The identity under which a connected write or a live-event subscription is
// made: the saved destination and the device id. The cash journal knows it
// as its Owner. Two owners are the same when all six texts are equal.
struct ZeltoConnectedOwner {
    ZeltoConnectedDestination destination;
    QString deviceID;

    // The company, branch and register the owner acts in.
    ZeltoConnectedScope scope() const
    {
        return {destination.tenantId, destination.tenantDocumentId, destination.branchId, destination.registerId};
    }

    bool operator==(const ZeltoConnectedOwner&) const = default;
};

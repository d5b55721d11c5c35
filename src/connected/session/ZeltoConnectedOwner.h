#pragma once

#include <QString>

#include "connected/session/ZeltoConnectedDestination.h"

// The identity under which a connected write or a live-event subscription is
// made: the saved destination and the device id. The cash journal knows it
// as its Owner. Two owners are the same when all six texts are equal.
struct ZeltoConnectedOwner {
    ZeltoConnectedDestination destination;
    QString deviceID;

    bool operator==(const ZeltoConnectedOwner&) const = default;
};

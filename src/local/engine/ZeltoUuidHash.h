#pragma once

#include <QHash>
#include <QUuid>

// Lets UUIDs key the standard hash containers.
struct ZeltoUuidHash {
    size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
};

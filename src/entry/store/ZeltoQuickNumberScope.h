#pragma once

#include <QString>

#include "domain/ZeltoConnectedScope.h"

// The inventory a quick number belongs to: one free local installation, the
// demonstration, or one branch of a connected company (every register of a
// branch shares its numbers on this computer).
struct ZeltoQuickNumberScope {
    enum class Kind { local, connected, demo };

    Kind kind = Kind::demo;
    // The installation id (local) or the tenant document id (connected).
    QString first;
    // The branch id (connected).
    QString second;

    static ZeltoQuickNumberScope local(const QString& installationID) { return {Kind::local, installationID, {}}; }
    static ZeltoQuickNumberScope connected(const QString& tenant, const QString& branch)
    {
        return {Kind::connected, tenant, branch};
    }
    static ZeltoQuickNumberScope connected(const ZeltoConnectedScope& scope);
    static ZeltoQuickNumberScope demo() { return {}; }

    // The scope's name inside the stored setting: each component written as
    // its UTF-8 byte length, a colon and the component ("4:demo",
    // "5:local4:ab12"), so that no two scopes share a key whatever their ids
    // hold.
    QString storageKey() const;

    bool operator==(const ZeltoQuickNumberScope&) const = default;
};

#pragma once

#include <cstdint>
#include <map>
#include <set>

#include <QString>

// What the staff chose to charge of a table account. Only the payload of
// its own case counts: two selections are equal when their case and that
// payload are (sets and maps compare whatever order they were filled in).
struct ZeltoServeSelection {
    enum class Kind {
        // These delivered units in full.
        units,
        // One share of each listed unit, split in its own number of shares.
        unitShares,
        // One of `parts` equal parts of the delivered balance.
        equalShares,
        // A typed amount.
        amount,
        // The whole remaining account.
        full,
    };

    Kind kind = Kind::full;
    std::set<QString> unitIDs;
    std::map<QString, int64_t> partsByID;
    int64_t parts = 0;
    int64_t amountCents = 0;

    static ZeltoServeSelection units(std::set<QString> ids) { return {Kind::units, std::move(ids), {}, 0, 0}; }
    static ZeltoServeSelection unitShares(std::map<QString, int64_t> partsByID)
    {
        return {Kind::unitShares, {}, std::move(partsByID), 0, 0};
    }
    static ZeltoServeSelection equalShares(int64_t parts) { return {Kind::equalShares, {}, {}, parts, 0}; }
    static ZeltoServeSelection amount(int64_t cents) { return {Kind::amount, {}, {}, 0, cents}; }
    static ZeltoServeSelection full() { return {}; }

    bool operator==(const ZeltoServeSelection& other) const
    {
        if (kind != other.kind)
            return false;
        switch (kind) {
        case Kind::units:
            return unitIDs == other.unitIDs;
        case Kind::unitShares:
            return partsByID == other.partsByID;
        case Kind::equalShares:
            return parts == other.parts;
        case Kind::amount:
            return amountCents == other.amountCents;
        case Kind::full:
            return true;
        }
        return false;
    }
};

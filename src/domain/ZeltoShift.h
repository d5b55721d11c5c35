#pragma once

#include <deque>
#include <vector>

#include "domain/ZeltoCashDenomination.h"
#include "domain/ZeltoCashMovement.h"

struct ZeltoSale;

// A cash shift of the local register.
struct ZeltoShift {
    struct Closure {
        ZeltoDate date;
        // Cash the drawer should have held.
        int64_t expectedCents = 0;
        int64_t countedCents = 0;
        QString notes;
        // The count by denomination, when the cashier counted that way.
        std::optional<std::vector<ZeltoCashDenomination>> denominations;

        // Positive when the drawer held more than expected.
        int64_t differenceCents() const { return countedCents - expectedCents; }

        bool operator==(const Closure&) const = default;
    };

    QUuid id;
    ZeltoDate openedAt;
    // Cash float at opening.
    int64_t openingCents = 0;
    std::vector<ZeltoCashMovement> movements;
    // Present once the shift is closed.
    std::optional<Closure> closure;

    // Cash the drawer should hold: the float, the cash kept by every given
    // sale recorded in this shift (canceled ones included) and the movements.
    int64_t expectedCash(const std::deque<ZeltoSale>& sales) const;
    // The same, the cash of this shift's sales being `salesCashCents`.
    int64_t expectedCash(int64_t salesCashCents) const;

    bool operator==(const ZeltoShift&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoShift::Closure& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoShift::Closure& value);
void writeJson(JsonStreamWriter& json, const ZeltoShift& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoShift& value);

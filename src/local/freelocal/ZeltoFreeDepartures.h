#pragma once

#include <cstdint>
#include <vector>

#include <QSet>
#include <QUuid>

#include "domain/ZeltoDemoState.h"

// What a restore takes out of the register: the sales, cash movements and
// closed shifts of the stored business that the backup does not hold. The
// confirmation names them before the owner agrees, with what the sales
// took in; they stay in the safety copy of the replaced business.
namespace ZeltoFreeDepartures {

// The stored business's cash records, without the rest of it: what is kept
// between reading the stored business and decoding the backup, so the two
// documents are never in memory at once.
struct Records {
    struct Sale {
        QUuid id;
        int64_t totalCents = 0;
        int64_t cashCents = 0;
    };
    std::vector<Sale> sales;
    std::vector<QUuid> movements;
    std::vector<QUuid> closedShifts;
};

struct Departures {
    int64_t sales = 0;
    // What those sales took in (cancelled ones included, as the expected
    // cash counts them), and the part of it paid in cash.
    int64_t salesTotalCents = 0;
    int64_t salesCashCents = 0;
    int64_t cashMovements = 0;
    int64_t closedShifts = 0;

    bool any() const { return sales > 0 || cashMovements > 0 || closedShifts > 0; }
    bool operator==(const Departures&) const = default;
};

Records recordsOf(const ZeltoDemoState& stored);
// What of `stored` the business `replacement` does not hold. A shift closed
// in `stored` leaves when `replacement` has it open, or not at all.
Departures leaving(const Records& stored, const ZeltoDemoState& replacement);

}  // namespace ZeltoFreeDepartures

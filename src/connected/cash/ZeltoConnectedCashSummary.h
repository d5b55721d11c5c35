#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "printing/ZeltoThermalCashClose.h"

// The figures the cash screen shows for an open shift.
struct ZeltoConnectedCashSummary {
    int64_t openingCents = 0;
    int64_t cashSalesCents = 0;
    int64_t netMovementsCents = 0;
    // Opening plus cash sales plus net movements.
    int64_t expectedCents = 0;
    std::optional<int64_t> noteRequiredDifferenceCents;
    std::optional<int64_t> approvalRequiredDifferenceCents;
    bool canAuthorize = false;
    std::optional<int64_t> extraordinaryWithdrawCents;
    bool approvalRequired = false;
    std::optional<int64_t> salesCents;
    std::optional<int64_t> taxCents;
    std::optional<int64_t> salesCount;
    // The rows above the expected cash as the shift's close will tell them,
    // zeros included.
    std::vector<ZeltoThermalCashClose::Row> rows;

    bool operator==(const ZeltoConnectedCashSummary&) const = default;
};

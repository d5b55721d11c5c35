#pragma once

#include <cstdint>

// The branch's cash-control settings:
// 0 ≤ warning ≤ note required ≤ approval required ≤ 10^8 and
// 0 ≤ extraordinary withdrawal ≤ 10^8, in cents.
struct ZeltoConnectedCashThresholds {
    int64_t warningDifferenceCents = 0;
    int64_t noteRequiredDifferenceCents = 0;
    int64_t approvalRequiredDifferenceCents = 0;
    int64_t extraordinaryWithdrawCents = 0;

    bool operator==(const ZeltoConnectedCashThresholds&) const = default;
};

#pragma once

#include <cstdint>
#include <vector>

#include "connected/orders/wire/ZeltoConnectedKioskOrder.h"

// One page of the kiosk orders waiting for a register.
struct ZeltoConnectedKioskPage {
    struct Pagination {
        int64_t page = 1;
        int64_t pageSize = 30;
        int64_t total = 0;

        // The page count, at least 1 and at most 10,000.
        int64_t lastPage() const;
        bool operator==(const Pagination&) const = default;
    };

    std::vector<ZeltoConnectedKioskOrder> data;
    Pagination pagination;

    bool operator==(const ZeltoConnectedKioskPage&) const = default;
};

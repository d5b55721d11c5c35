#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "connected/catalog/ZeltoConnectedProduct.h"

// One page of catalog articles, in the service's order, with the service's
// paging data when it sent some.
struct ZeltoConnectedProductPage {
    struct Pagination {
        std::optional<int64_t> page;
        std::optional<int64_t> pageSize;
        int64_t pageCount = 0;
        std::optional<int64_t> total;

        bool operator==(const Pagination&) const = default;
    };

    std::vector<ZeltoConnectedProduct> products;
    std::optional<Pagination> pagination;

    bool operator==(const ZeltoConnectedProductPage&) const = default;
};

// {"data": [products], "meta": {"pagination": {...}}}; "meta" and its
// "pagination" are optional. One broken product refuses the whole page.
template <>
ZeltoConnectedProductPage ZeltoConnectedJson::fromJson<ZeltoConnectedProductPage>(const JsonValue& json);
// "page", "pageSize", "pageCount" (required) and "total"; no range limits.
template <>
ZeltoConnectedProductPage::Pagination ZeltoConnectedJson::fromJson<ZeltoConnectedProductPage::Pagination>(
    const JsonValue& json);

#pragma once

#include <cstdint>
#include <optional>

#include "connected/session/ZeltoConnectedJson.h"

// The paging of the directory's replies: a customer's `ordersMeta`, and the
// `pagination` inside a page's `meta`.
struct ZeltoDirectoryPagination {
    std::optional<int64_t> page;
    std::optional<int64_t> pageCount;

    // The number of pages, 1 when the reply does not say, never below 1.
    static int64_t countOf(const std::optional<ZeltoDirectoryPagination>& pagination);

    bool operator==(const ZeltoDirectoryPagination&) const = default;
};

// The `meta` of a customers page and of a customer's quotes.
struct ZeltoDirectoryPageMetadata {
    std::optional<ZeltoDirectoryPagination> pagination;

    bool operator==(const ZeltoDirectoryPageMetadata&) const = default;
};

// "page", "pageCount", both optional integers.
template <>
ZeltoDirectoryPagination ZeltoConnectedJson::fromJson<ZeltoDirectoryPagination>(const JsonValue& json);
// "pagination", optional.
template <>
ZeltoDirectoryPageMetadata ZeltoConnectedJson::fromJson<ZeltoDirectoryPageMetadata>(const JsonValue& json);

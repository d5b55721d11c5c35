/*
 * Reads the paging part of a reply and turns it into a page count of at least 1, so a missing
 * count, 0 and a negative one all give a single page.
 */
#include "connected/directory/ZeltoDirectoryPagination.h"

#include <algorithm>

using namespace ZeltoConnectedJson;

int64_t ZeltoDirectoryPagination::countOf(const std::optional<ZeltoDirectoryPagination>& pagination)
{
    if (!pagination || !pagination->pageCount)
        return 1;
    return std::max<int64_t>(1, *pagination->pageCount);
}

template <>
ZeltoDirectoryPagination ZeltoConnectedJson::fromJson<ZeltoDirectoryPagination>(const JsonValue& json)
{
    object(json, "pagination");
    return {optionalInteger(json, "page"), optionalInteger(json, "pageCount")};
}

template <>
ZeltoDirectoryPageMetadata ZeltoConnectedJson::fromJson<ZeltoDirectoryPageMetadata>(const JsonValue& json)
{
    object(json, "meta");
    ZeltoDirectoryPageMetadata meta;
    // Without "pagination" the field stays empty, and countOf() then answers 1.
    if (const JsonValue* pagination = optional(json, "pagination"))
        meta.pagination = fromJson<ZeltoDirectoryPagination>(*pagination);
    return meta;
}

/*
 * Converts the service's JSON for a page of products into a ZeltoConnectedProductPage. The page
 * reader takes the entries of "data" in order, passes each to the product's own fromJson, and
 * hands a nested pagination object to the other specialization when there is one.
 */
#include "connected/catalog/ZeltoConnectedProductPage.h"

#include "connected/catalog/ZeltoConnectedCatalogJson.h"

template <>
ZeltoConnectedProductPage::Pagination ZeltoConnectedJson::fromJson<ZeltoConnectedProductPage::Pagination>(
    const JsonValue& json)
{
    object(json, "pagination");
    ZeltoConnectedProductPage::Pagination pagination;
    pagination.page = optionalInteger(json, "page");
    pagination.pageSize = optionalInteger(json, "pageSize");
    // The one paging number with no empty state: a pagination object must bring it, while a page
    // without such an object is still accepted.
    pagination.pageCount = requiredInteger(json, "pageCount");
    pagination.total = optionalInteger(json, "total");
    return pagination;
}

template <>
ZeltoConnectedProductPage ZeltoConnectedJson::fromJson<ZeltoConnectedProductPage>(const JsonValue& json)
{
    object(json, "page");
    ZeltoConnectedProductPage page;
    const auto& items = requiredArray(json, "data");
    page.products.reserve(items.size());
    for (const JsonValue& item : items)
        page.products.push_back(fromJson<ZeltoConnectedProduct>(item));
    if (const JsonValue* meta = ZeltoConnectedCatalogJson::optionalObject(json, "meta")) {
        if (const JsonValue* pagination = optional(*meta, "pagination"))
            page.pagination = fromJson<ZeltoConnectedProductPage::Pagination>(*pagination);
    }
    return page;
}

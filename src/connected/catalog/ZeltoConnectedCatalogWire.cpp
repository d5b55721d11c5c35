/*
 * Turns the bytes of a catalog reply into typed values and refuses a reply that does not fit the
 * request or the scope. The four readers share one path: parse inside readOrRefuse, compare the
 * result with what was asked, then hand it back whole. The order of the checks is part of the
 * behaviour, since the first failing one picks between invalidResponse and scopeMismatch. No state
 * is kept between calls.
 */
#include "connected/catalog/ZeltoConnectedCatalogWire.h"

#include <QSet>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedCatalogError.h"

namespace {

using Error = ZeltoConnectedCatalogError;

// A reader's failure is the service's bad reply, never a sentence of its own.
template <typename Read>
auto readOrRefuse(Read&& read)
{
    // A ZeltoConnectedCatalogError thrown while reading, such as a price out of range, goes on to
    // the caller as it is.
    try {
        return read();
    } catch (const JsonError&) {
        throw Error::invalidResponse();
    }
}

// A global article passes whatever branch it names; one that is neither global nor has a branch
// belongs to no branch.
bool belongsToBranch(const ZeltoConnectedProduct& product, const QString& branchID)
{
    return product.isGlobal || (product.branchID && *product.branchID == branchID);
}

}  // namespace

namespace ZeltoConnectedCatalogWire {

ZeltoConnectedProductPage productPage(const QByteArray& reply, const PageRequest& request,
                                      const ZeltoConnectedScope& scope)
{
    const auto page = readOrRefuse(
        [&] { return ZeltoConnectedJson::fromJson<ZeltoConnectedProductPage>(parseJson(reply)); });
    // In the order that decides which error a reply with several faults gets.
    if (int64_t(page.products.size()) > request.pageSize)
        throw Error::invalidResponse();
    QSet<QString> ids;
    for (const auto& product : page.products) {
        if (ids.contains(product.id()))
            throw Error::invalidResponse();
        ids.insert(product.id());
    }
    // Paging is checked only as far as the reply gives it: a missing page or pageSize passes and a
    // missing total counts as 0. Asked for page 2, a reply saying page 3 is refused.
    if (const auto& paging = page.pagination) {
        if (paging->pageCount < 0 || paging->total.value_or(0) < 0 || (paging->page && *paging->page != request.page)
            || (paging->pageSize && *paging->pageSize != request.pageSize))
            throw Error::invalidResponse();
    }
    // A loop of its own, so one foreign article anywhere on the page gives scopeMismatch even when
    // an earlier article also misses the filter.
    for (const auto& product : page.products)
        if (!belongsToBranch(product, scope.branchID))
            throw Error::scopeMismatch();
    for (const auto& product : page.products) {
        // Both sides are optional: with category 7 asked for, an article without a category
        // differs too and is refused.
        if (request.categoryID && product.categoryID != request.categoryID)
            throw Error::invalidResponse();
        if (request.subcategoryID && product.subcategoryID != request.subcategoryID)
            throw Error::invalidResponse();
    }
    return page;
}

CategoryPage categoryPage(const QByteArray& reply, const ZeltoConnectedScope& scope)
{
    // Checked before parsing, so an oversized reply is not parsed at all.
    if (reply.size() > ZeltoConnectedCatalogClient::kLargestCategoryReplyBytes)
        throw Error::invalidResponse();
    CategoryPage page = readOrRefuse([&] {
        using namespace ZeltoConnectedJson;
        const JsonValue json = parseJson(reply);
        object(json, "categories");
        CategoryPage read;
        for (const JsonValue& item : requiredArray(json, "data"))
            read.data.push_back(fromJson<ZeltoConnectedCatalogCategory>(item));
        const JsonValue& meta = object(required(json, "meta"), "meta");
        read.tenant = requiredString(meta, "tenant");
        read.pagination = fromJson<ZeltoConnectedProductPage::Pagination>(required(meta, "pagination"));
        return read;
    });
    if (page.tenant != scope.tenantID)
        throw Error::scopeMismatch();
    for (const auto& category : page.data)
        if (!category.matchesBranch(scope.branchID))
            throw Error::scopeMismatch();
    return page;
}

ZeltoConnectedProduct product(const QByteArray& reply, const QString& documentID, const ZeltoConnectedScope& scope)
{
    const ZeltoConnectedProduct product = readOrRefuse([&] {
        const JsonValue json = parseJson(reply);
        return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(
            ZeltoConnectedJson::required(ZeltoConnectedJson::object(json, "product"), "data"));
    });
    // Compared before the branch: another article of another branch is an invalidResponse, not a
    // scopeMismatch.
    if (product.id() != documentID)
        throw Error::invalidResponse();
    if (!belongsToBranch(product, scope.branchID))
        throw Error::scopeMismatch();
    return product;
}

std::optional<ZeltoConnectedShift> shift(const QByteArray& reply, const ZeltoConnectedScope& scope)
{
    const std::optional<ZeltoConnectedShift> shift = readOrRefuse([&]() -> std::optional<ZeltoConnectedShift> {
        const JsonValue json = parseJson(reply);
        ZeltoConnectedJson::object(json, "shift");
        // The key must be there; null means the register has no shift.
        const JsonValue* data = json.find("data");
        if (!data)
            throw Error::invalidResponse();
        if (data->isNull())
            return std::nullopt;
        return ZeltoConnectedJson::fromJson<ZeltoConnectedShift>(*data);
    });
    // Returned before the register is looked at, so a null shift is accepted even for a scope
    // without a register.
    if (!shift)
        return std::nullopt;
    if (!scope.registerID || shift->registerID != *scope.registerID)
        throw Error::scopeMismatch();
    // One of the two branches must be given, and each one given must match: for branch A, a shift
    // of A whose register is of B is refused.
    const bool branchKnown = shift->branchID || shift->registerBranchID;
    if (!branchKnown || (shift->branchID && *shift->branchID != scope.branchID)
        || (shift->registerBranchID && *shift->registerBranchID != scope.branchID))
        throw Error::scopeMismatch();
    return shift;
}

}  // namespace ZeltoConnectedCatalogWire

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/catalog/ZeltoConnectedCatalogCategory.h"
#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/catalog/ZeltoConnectedShift.h"
#include "connected/session/ZeltoConnectedScope.h"

// The catalog client's replies, read and checked against what was asked.
// Each returns what it read whole or throws ZeltoConnectedCatalogError
// (invalidResponse for a reply that does not read, scopeMismatch for one of
// another company, branch or register).
namespace ZeltoConnectedCatalogWire {

// What a page of articles was asked for; `pageSize` the size sent.
struct PageRequest {
    int64_t page = 1;
    int64_t pageSize = 1;
    std::optional<int64_t> categoryID;
    std::optional<int64_t> subcategoryID;
};

// A page of articles: at most `pageSize` of them, none twice, its paging
// the page asked for, every article the branch's and of the filters asked.
ZeltoConnectedProductPage productPage(const QByteArray& reply, const PageRequest& request,
                                      const ZeltoConnectedScope& scope);

// {"data": [...], "meta": {"tenant": ..., "pagination": {...}}}, all required.
struct CategoryPage {
    std::vector<ZeltoConnectedCatalogCategory> data;
    QString tenant;
    ZeltoConnectedProductPage::Pagination pagination;
};
// A page of categories of at most the client's largest category reply, of
// the scope's company, every category the branch's.
CategoryPage categoryPage(const QByteArray& reply, const ZeltoConnectedScope& scope);

// The article `documentID` of the branch, {"data": {...}}.
ZeltoConnectedProduct product(const QByteArray& reply, const QString& documentID, const ZeltoConnectedScope& scope);

// The current shift of the scope's register, {"data": {...}}, or nothing
// when "data" is null.
std::optional<ZeltoConnectedShift> shift(const QByteArray& reply, const ZeltoConnectedScope& scope);

}  // namespace ZeltoConnectedCatalogWire

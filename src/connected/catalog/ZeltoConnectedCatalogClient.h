#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/catalog/ZeltoConnectedCatalogCategory.h"
#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/catalog/ZeltoConnectedProductPage.h"
#include "connected/catalog/ZeltoConnectedShift.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedReadRoute.h"
#include "connected/session/ZeltoConnectedScope.h"
#include "domain/ZeltoInventorySummary.h"

class ZeltoConnectedAccount;

// The catalog client's one dependency: a catalog read of the connected
// account for a route, its query items and the caller's scope, answering the
// 2xx reply body. Its failures (changed scope, expired sign-in, HTTP status,
// connection, cancellation) reach the client's caller unchanged.
using ZeltoConnectedReadTransport = std::function<QCoro::Task<QByteArray>(
    ZeltoConnectedReadRoute route, ZeltoConnectedQuery query, ZeltoConnectedScope scope, ZeltoCancelToken cancel)>;

// The read-only client of the service's catalog for one register. Every
// reply is checked against what was asked (page, company, branch, register,
// filters, totals, unique identifiers) and taken whole or refused with a
// ZeltoConnectedCatalogError; nothing is cached, every call reads afresh.
// Main thread only; pages of a full read are read one after another. A
// cancelled token ends an operation after the reply in flight with
// ZeltoCancelled.
//
// The client is a small value: every operation keeps its own copy of the
// transport, so a client made for one call may go away while the call runs.
class ZeltoConnectedCatalogClient {
public:
    static constexpr int64_t kLargestPageSize = 100;
    static constexpr qsizetype kLargestQueryBytes = 1'024;
    static constexpr int64_t kLargestPageCount = 500;
    static constexpr int64_t kLargestCategoryCount = 50'000;
    static constexpr qsizetype kLargestCategoryReplyBytes = 8'388'608;
    static constexpr qsizetype kLargestScanBytes = 640;

    // Told after each page of a full read: the pages read so far and how
    // many the service says the read has.
    using PageProgress = std::function<void(int64_t pagesRead, int64_t pageCount)>;

    explicit ZeltoConnectedCatalogClient(ZeltoConnectedReadTransport transport);
    // Reads through the account's catalog reads. The account must outlive
    // the client's calls; a call that finds it gone ends with ZeltoCancelled.
    static ZeltoConnectedCatalogClient over(ZeltoConnectedAccount& account);

    // One page of the branch's articles. The page size is cut to 100.
    QCoro::Task<ZeltoConnectedProductPage> products(ZeltoConnectedScope scope, QString query, int64_t page,
                                                    int64_t pageSize, std::optional<int64_t> categoryID,
                                                    std::optional<int64_t> subcategoryID,
                                                    ZeltoCancelToken cancel = {}) const;
    // Every matching article, page after page of 100, in service order.
    QCoro::Task<std::vector<ZeltoConnectedProduct>> allProducts(ZeltoConnectedScope scope, QString query,
                                                                std::optional<int64_t> categoryID,
                                                                bool requiresTotal, ZeltoCancelToken cancel = {},
                                                                PageProgress progress = {}) const;
    // Counts of the whole catalog of the branch.
    QCoro::Task<ZeltoInventorySummary> inventorySummary(ZeltoConnectedScope scope, ZeltoCancelToken cancel = {}) const;
    // Every category of the branch with its subcategories, in service order.
    QCoro::Task<std::vector<ZeltoConnectedCatalogCategory>> categories(ZeltoConnectedScope scope,
                                                                       ZeltoCancelToken cancel = {}) const;
    // One article by its document id.
    QCoro::Task<ZeltoConnectedProduct> product(ZeltoConnectedScope scope, QString documentID,
                                               ZeltoCancelToken cancel = {}) const;
    // The one article a scanned or typed code names, or none; reads the
    // whole catalog of the branch and matches with resolveScan().
    QCoro::Task<std::optional<ZeltoConnectedProduct>> productMatchingScan(ZeltoConnectedScope scope, QString code,
                                                                          ZeltoCancelToken cancel = {}) const;
    // The register's current shift, or none when it has none.
    QCoro::Task<std::optional<ZeltoConnectedShift>> currentShift(ZeltoConnectedScope scope,
                                                                 ZeltoCancelToken cancel = {}) const;

    // Matches a code against `products` in eight steps (exact barcode, the
    // barcode without a scanner's symbology prefix, SKU ignoring case, SKU or
    // company key ignoring case, accents and punctuation, leading zeros of a
    // numeric GTIN); the first step that finds an article answers, a step
    // that finds two different ones throws ambiguousScan. Reads and writes
    // nothing else.
    static std::optional<ZeltoConnectedProduct> resolveScan(const QString& code,
                                                            const std::vector<ZeltoConnectedProduct>& products);

private:
    ZeltoConnectedReadTransport m_transport;
};

/*
 * Reads articles, categories and shifts through one transport function and hands a reply on only
 * after checking it. The public reads forward a copy of the transport to coroutines in the unnamed
 * namespace, which take their parameters by value because a reference could dangle while a reply
 * is awaited. Input is checked before a request goes out; once the body arrives, cancellation is
 * tested first and decoding follows. The full article read repeats the single page read, and both
 * the summary and the scan search work on the result of the full read.
 */
#include "connected/catalog/ZeltoConnectedCatalogClient.h"

#include <QPointer>
#include <QSet>

#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/catalog/ZeltoConnectedCatalogWire.h"
#include "connected/catalog/ZeltoConnectedScanIndex.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedServiceID.h"

namespace {

using Error = ZeltoConnectedCatalogError;
using Transport = ZeltoConnectedReadTransport;
using Query = ZeltoConnectedQuery;

QString number(int64_t value)
{
    return QString::number(qlonglong(value));
}

struct PageRequest {
    QString query;
    int64_t page = 1;
    int64_t pageSize = 0;
    std::optional<int64_t> categoryID;
    std::optional<int64_t> subcategoryID;
};

QCoro::Task<ZeltoConnectedProductPage> readPage(Transport transport, ZeltoConnectedScope scope, PageRequest request,
                                                ZeltoCancelToken cancel)
{
    // Trimming comes before the size check, so surrounding blanks neither count against the 1024
    // bytes nor reach the service.
    request.query = request.query.trimmed();
    // An absent filter is valid; a present one must lie in the numeric id range, so 0 is refused
    // here and not sent.
    const auto validFilter = [](const std::optional<int64_t>& id) {
        return !id || ZeltoConnectedCatalogCategory::validNumericID(*id);
    };
    if (request.page < 1 || request.pageSize < 1
        || request.query.toUtf8().size() > ZeltoConnectedCatalogClient::kLargestQueryBytes
        || !validFilter(request.categoryID) || !validFilter(request.subcategoryID))
        throw Error::invalidRequest();
    // A large page size is cut, not refused: 250 becomes 100. The cut size goes into the query and
    // also to the decoder, which has to know what was really asked for.
    const int64_t effectiveSize = std::min(request.pageSize, ZeltoConnectedCatalogClient::kLargestPageSize);

    Query query{{QStringLiteral("branch"), scope.branchID},
                {QStringLiteral("q"), request.query},
                {QStringLiteral("page"), number(request.page)},
                {QStringLiteral("pageSize"), number(effectiveSize)}};
    if (request.categoryID)
        query.append({QStringLiteral("categoryId"), number(*request.categoryID)});
    if (request.subcategoryID)
        query.append({QStringLiteral("subcategoryId"), number(*request.subcategoryID)});

    auto reading = transport(ZeltoConnectedReadRoute::products(), query, scope, cancel);
    const QByteArray body = co_await reading;
    // The token may have been cancelled while the reply was under way; the body is then dropped
    // undecoded.
    cancel.throwIfCancelled();
    co_return ZeltoConnectedCatalogWire::productPage(
        body, {request.page, effectiveSize, request.categoryID, request.subcategoryID}, scope);
}

// Collects the pages as one listing: the page count and a known total must hold still from page to
// page, and no article may return on a later page. Otherwise everything collected is given up,
// because a catalog that changes during the read shifts the page borders and can hide or repeat
// articles.
QCoro::Task<std::vector<ZeltoConnectedProduct>> readAll(Transport transport, ZeltoConnectedScope scope, QString query,
                                                        std::optional<int64_t> categoryID, bool requiresTotal,
                                                        ZeltoCancelToken cancel,
                                                        ZeltoConnectedCatalogClient::PageProgress progress = {})
{
    std::vector<ZeltoConnectedProduct> products;
    QSet<QString> seen;
    std::optional<ZeltoConnectedProductPage::Pagination> previous;
    for (int64_t number = 1;; ++number) {
        auto reading = readPage(transport, scope,
                                {query, number, ZeltoConnectedCatalogClient::kLargestPageSize, categoryID, std::nullopt},
                                cancel);
        ZeltoConnectedProductPage page = co_await reading;
        if (!page.pagination)
            throw Error::incompleteCatalog();
        const auto& paging = *page.pagination;
        // The cap also bounds the loop to 500 requests. A missing total is refused only when the
        // caller insists on one.
        if (paging.pageCount > ZeltoConnectedCatalogClient::kLargestPageCount || (requiresTotal && !paging.total))
            throw Error::incompleteCatalog();
        // A total that first appears on a later page is accepted, but once seen it must stay: 240
        // followed by 241, or by no total, ends the read.
        if (previous
            && (paging.pageCount != previous->pageCount || (previous->total && paging.total != previous->total)))
            throw Error::incompleteCatalog();
        // The whole page is compared with the earlier pages before any of it is added. The second
        // loop records each id before it moves the article away.
        for (const auto& product : page.products)
            if (seen.contains(product.id()))
                throw Error::incompleteCatalog();
        for (auto& product : page.products) {
            seen.insert(product.id());
            products.push_back(std::move(product));
        }
        previous = paging;
        if (progress)
            progress(number, paging.pageCount);
        // A page count of 0 still costs one request: page 1 is read, and 1 >= 0 ends the loop.
        if (number >= paging.pageCount)
            break;
    }
    // At least one page has been read, so `previous` is set. With a total of 240, pages of 100,
    // 100 and 39 articles are refused here.
    if (previous->total && *previous->total != int64_t(products.size()))
        throw Error::incompleteCatalog();
    co_return products;
}

QCoro::Task<ZeltoInventorySummary> readSummary(Transport transport, ZeltoConnectedScope scope, ZeltoCancelToken cancel)
{
    // The total is required, so that the counts rest on a listing whose size was compared with
    // what the service reported.
    auto reading = readAll(std::move(transport), scope, QString(), std::nullopt, true, cancel);
    const auto products = co_await reading;
    ZeltoInventorySummary summary;
    // Every article raises `articles`, but only those that track stock and are not services pass
    // their levels on. Of ten articles with two services and one other untracked, seven reach
    // include().
    for (const auto& product : products) {
        ++summary.articles;
        if (product.trackStock && !product.isService())
            summary.include(product.stock, product.minStock, product.reorderPoint);
    }
    co_return summary;
}

QCoro::Task<std::vector<ZeltoConnectedCatalogCategory>> readCategories(Transport transport, ZeltoConnectedScope scope,
                                                                       ZeltoCancelToken cancel)
{
    using Client = ZeltoConnectedCatalogClient;
    std::vector<ZeltoConnectedCatalogCategory> result;
    // Categories and subcategories have separate sets, so a category may share a number with a
    // subcategory. Two subcategories may not share one, even under different categories.
    QSet<int64_t> categoryIDs;
    QSet<QString> categoryDocumentIDs;
    QSet<int64_t> subcategoryIDs;
    QSet<QString> subcategoryDocumentIDs;
    std::optional<ZeltoConnectedProductPage::Pagination> first;
    for (int64_t number = 1;; ++number) {
        // The loop variable hides the helper function of the same name, hence `::number`.
        const Query query{{QStringLiteral("branch"), scope.branchID},
                          {QStringLiteral("page"), ::number(number)},
                          {QStringLiteral("pageSize"), ::number(Client::kLargestPageSize)}};
        auto reading = transport(ZeltoConnectedReadRoute::categories(), query, scope, cancel);
        const QByteArray body = co_await reading;
        cancel.throwIfCancelled();
        ZeltoConnectedCatalogWire::CategoryPage page = ZeltoConnectedCatalogWire::categoryPage(body, scope);

        const auto& paging = page.pagination;
        const int64_t count = int64_t(page.data.size());
        // A total is needed from the first page on, and the running sum is held against it at
        // once: with a total of 150 and 100 already read, a page of 60 is refused before its
        // entries are looked at. The limit of 50 000 categories equals 500 full pages of 100.
        if (paging.page != number || paging.pageSize != Client::kLargestPageSize || paging.pageCount < 0
            || paging.pageCount > Client::kLargestPageCount || !paging.total || *paging.total < 0
            || *paging.total > Client::kLargestCategoryCount || count > Client::kLargestPageSize
            || *paging.total < int64_t(result.size()) + count
            || (first && (paging.pageCount != first->pageCount || paging.total != first->total)))
            throw Error::incompleteCatalog();
        if (!first)
            first = paging;

        for (auto& category : page.data) {
            // hasValidIdentity() covers the subcategories too, so the inner loop only has to look
            // for duplicates.
            if (!category.hasValidIdentity() || categoryIDs.contains(category.id)
                || categoryDocumentIDs.contains(category.documentId))
                throw Error::invalidResponse();
            categoryIDs.insert(category.id);
            categoryDocumentIDs.insert(category.documentId);
            for (const auto& sub : category.subcategories) {
                if (subcategoryIDs.contains(sub.id) || subcategoryDocumentIDs.contains(sub.documentId))
                    throw Error::invalidResponse();
                subcategoryIDs.insert(sub.id);
                subcategoryDocumentIDs.insert(sub.documentId);
            }
            result.push_back(std::move(category));
        }
        if (number >= paging.pageCount)
            break;
    }
    // Catches the shortfall that the check inside the loop lets through, such as 149 categories
    // for a total of 150. `first` is set because page 1 is read in any case.
    if (*first->total != int64_t(result.size()))
        throw Error::incompleteCatalog();
    co_return result;
}

QCoro::Task<ZeltoConnectedProduct> readProduct(Transport transport, ZeltoConnectedScope scope, QString documentID,
                                               ZeltoCancelToken cancel)
{
    // The id goes into the route, so it is checked before the route is made. The decoder gets it
    // as well, as the article expected back.
    if (!ZeltoConnectedServiceID::validID(documentID))
        throw Error::invalidRequest();
    auto reading = transport(ZeltoConnectedReadRoute::product(documentID),
                             Query{{QStringLiteral("branch"), scope.branchID}}, scope, cancel);
    const QByteArray body = co_await reading;
    cancel.throwIfCancelled();
    co_return ZeltoConnectedCatalogWire::product(body, documentID, scope);
}

QCoro::Task<std::optional<ZeltoConnectedProduct>> readScan(Transport transport, ZeltoConnectedScope scope, QString code,
                                                           ZeltoCancelToken cancel)
{
    // Blank input is answered with no article and without a request; the size limit applies to the
    // trimmed text.
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    if (trimmed.toUtf8().size() > ZeltoConnectedCatalogClient::kLargestScanBytes)
        throw Error::invalidRequest();
    // Reads without a search text, because resolveScan() applies its matching rules here to the
    // full list. A missing total is tolerated, unlike in the summary.
    auto reading = readAll(std::move(transport), scope, QString(), std::nullopt, false, cancel);
    const auto products = co_await reading;
    co_return ZeltoConnectedCatalogClient::resolveScan(trimmed, products);
}

QCoro::Task<std::optional<ZeltoConnectedShift>> readShift(Transport transport, ZeltoConnectedScope scope,
                                                          ZeltoCancelToken cancel)
{
    // The query names the register, so a scope with an absent or empty one is refused before any
    // request.
    if (!scope.registerID || scope.registerID->isEmpty())
        throw Error::selectRegister();
    const QString registerID = *scope.registerID;
    auto reading = transport(ZeltoConnectedReadRoute::currentShift(),
                             Query{{QStringLiteral("branch"), scope.branchID}, {QStringLiteral("register"), registerID}},
                             scope, cancel);
    const QByteArray body = co_await reading;
    cancel.throwIfCancelled();
    co_return ZeltoConnectedCatalogWire::shift(body, scope);
}

// ---- Scan resolution

// The first article that passes; a later one that passes must be the same
// article in every field.
template <typename Test>
const ZeltoConnectedProduct* unique(const std::vector<ZeltoConnectedProduct>& products, Test passes)
{
    // The search goes on after the first hit, since a different second article makes the answer
    // uncertain; an identical repeat changes nothing. The pointer refers into `products` and is
    // valid only as long as that vector is unchanged.
    const ZeltoConnectedProduct* found = nullptr;
    for (const auto& product : products) {
        if (!passes(product))
            continue;
        if (!found)
            found = &product;
        else if (!(*found == product))
            throw Error::ambiguousScan();
    }
    return found;
}

}  // namespace

ZeltoConnectedCatalogClient::ZeltoConnectedCatalogClient(ZeltoConnectedReadTransport transport)
    : m_transport(std::move(transport))
{
}

ZeltoConnectedCatalogClient ZeltoConnectedCatalogClient::over(ZeltoConnectedAccount& account)
{
    // The QPointer turns null when the account is destroyed and is tested on each transport call.
    // A full read whose account goes away between two pages therefore ends when it asks for the
    // next page.
    return ZeltoConnectedCatalogClient([account = QPointer(&account)](ZeltoConnectedReadRoute route, Query query,
                                                                      ZeltoConnectedScope scope,
                                                                      ZeltoCancelToken cancel) -> QCoro::Task<QByteArray> {
        if (!account)
            throw ZeltoCancelled();
        return account->get(std::move(route), std::move(query), std::move(scope), std::move(cancel));
    });
}

QCoro::Task<ZeltoConnectedProductPage> ZeltoConnectedCatalogClient::products(ZeltoConnectedScope scope, QString query,
                                                                             int64_t page, int64_t pageSize,
                                                                             std::optional<int64_t> categoryID,
                                                                             std::optional<int64_t> subcategoryID,
                                                                             ZeltoCancelToken cancel) const
{
    return readPage(m_transport, std::move(scope), {std::move(query), page, pageSize, categoryID, subcategoryID},
                    std::move(cancel));
}

QCoro::Task<std::vector<ZeltoConnectedProduct>> ZeltoConnectedCatalogClient::allProducts(
    ZeltoConnectedScope scope, QString query, std::optional<int64_t> categoryID, bool requiresTotal,
    ZeltoCancelToken cancel, PageProgress progress) const
{
    return readAll(m_transport, std::move(scope), std::move(query), categoryID, requiresTotal, std::move(cancel),
                   std::move(progress));
}

QCoro::Task<ZeltoInventorySummary> ZeltoConnectedCatalogClient::inventorySummary(ZeltoConnectedScope scope,
                                                                                 ZeltoCancelToken cancel) const
{
    return readSummary(m_transport, std::move(scope), std::move(cancel));
}

QCoro::Task<std::vector<ZeltoConnectedCatalogCategory>> ZeltoConnectedCatalogClient::categories(
    ZeltoConnectedScope scope, ZeltoCancelToken cancel) const
{
    return readCategories(m_transport, std::move(scope), std::move(cancel));
}

QCoro::Task<ZeltoConnectedProduct> ZeltoConnectedCatalogClient::product(ZeltoConnectedScope scope, QString documentID,
                                                                        ZeltoCancelToken cancel) const
{
    return readProduct(m_transport, std::move(scope), std::move(documentID), std::move(cancel));
}

QCoro::Task<std::optional<ZeltoConnectedProduct>> ZeltoConnectedCatalogClient::productMatchingScan(
    ZeltoConnectedScope scope, QString code, ZeltoCancelToken cancel) const
{
    return readScan(m_transport, std::move(scope), std::move(code), std::move(cancel));
}

QCoro::Task<std::optional<ZeltoConnectedShift>> ZeltoConnectedCatalogClient::currentShift(ZeltoConnectedScope scope,
                                                                                          ZeltoCancelToken cancel) const
{
    return readShift(m_transport, std::move(scope), std::move(cancel));
}

std::optional<ZeltoConnectedProduct> ZeltoConnectedCatalogClient::resolveScan(
    const QString& code, const std::vector<ZeltoConnectedProduct>& products)
{
    using Index = ZeltoConnectedScanIndex;
    // The two references below point into `codes`, which must therefore outlive every step.
    const Index::Candidates codes = Index::candidates(code);
    const QString& trimmed = codes.trimmed;
    const std::optional<QString>& strippedCode = codes.stripped;
    if (trimmed.isEmpty())
        return std::nullopt;

    // An article's forms are made the first time a step needs them and
    // reused by the step of the stripped code, which asks the same of it.
    const size_t count = products.size();
    std::vector<std::optional<QString>> caselessSKUs(count);
    std::vector<std::optional<std::pair<QString, QString>>> keys(count);
    // The index comes from the article's address, so the lambdas must be given a reference to an
    // element of `products`, not to a copy. The caches have their full size from the start, so
    // references handed out from them stay valid.
    const auto indexOf = [&](const ZeltoConnectedProduct& p) { return size_t(&p - products.data()); };
    const auto caselessSKU = [&](const ZeltoConnectedProduct& p) -> const QString& {
        auto& form = caselessSKUs[indexOf(p)];
        if (!form)
            form = Index::caseless(p.sku.trimmed());
        return *form;
    };
    const auto keysOf = [&](const ZeltoConnectedProduct& p) -> const std::pair<QString, QString>& {
        auto& form = keys[indexOf(p)];
        if (!form)
            form.emplace(Index::normalizedIdentifier(p.sku),
                         Index::normalizedIdentifier(p.tenantProductID.value_or(QString())));
        return *form;
    };

    const auto byBarcode = [&](const QString& candidate) {
        // Compares bytes without trimming or folding case, so "ab1" does not find "AB1". Articles
        // without a barcode are passed over.
        const QByteArray bytes = candidate.toUtf8();
        return unique(products, [&](const ZeltoConnectedProduct& p) { return p.barcode && p.barcode->toUtf8() == bytes; });
    };
    const auto bySKU = [&](const QString& candidate) {
        const QString wanted = Index::caseless(candidate);
        return unique(products, [&](const ZeltoConnectedProduct& p) { return caselessSKU(p) == wanted; });
    };
    const auto byKey = [&](const QString& candidate) -> const ZeltoConnectedProduct* {
        const QString wanted = Index::normalizedIdentifier(candidate);
        // An empty key ends the step; it would otherwise match every article whose own normalized
        // SKU or company key is empty.
        if (wanted.isEmpty())
            return nullptr;
        return unique(products, [&](const ZeltoConnectedProduct& p) {
            const auto& [sku, companyKey] = keysOf(p);
            return sku == wanted || companyKey == wanted;
        });
    };
    const auto byGTIN = [&](const QString& candidate) -> const ZeltoConnectedProduct* {
        // A code that yields no numeric key leaves this step without a result. The article's
        // number is reduced here before the comparison, while its stored form stays as it is.
        const auto wanted = Index::numericKey(candidate);
        if (!wanted)
            return nullptr;
        return unique(products, [&](const ZeltoConnectedProduct& p) {
            return p.legacyNumericGTIN && Index::withoutLeadingZeros(*p.legacyNumericGTIN) == *wanted;
        });
    };

    using Step = std::function<const ZeltoConnectedProduct*()>;
    // The order is the precedence: a code that is the barcode of one article and the SKU of
    // another gives the first, and the SKU step is not run. The flag guards the dereference of
    // `strippedCode`, which happens only when a step is called.
    const std::vector<std::pair<bool, Step>> steps{
        {true, [&] { return byBarcode(trimmed); }},
        {bool(strippedCode), [&] { return byBarcode(*strippedCode); }},
        {true, [&] { return bySKU(trimmed); }},
        {true, [&] { return byKey(trimmed); }},
        {bool(strippedCode), [&] { return bySKU(*strippedCode); }},
        {bool(strippedCode), [&] { return byKey(*strippedCode); }},
        {true, [&] { return byGTIN(trimmed); }},
        {bool(strippedCode), [&] { return byGTIN(*strippedCode); }},
    };
    for (const auto& [applies, step] : steps) {
        if (!applies)
            continue;
        // An ambiguity thrown by a step leaves the function, so a later step does not get to
        // choose between the articles. The result is a copy and does not depend on the life of
        // `products`.
        if (const ZeltoConnectedProduct* found = step())
            return *found;
    }
    return std::nullopt;
}

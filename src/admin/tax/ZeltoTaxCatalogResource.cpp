/*
 * Maps the two classification levels to their service names, labels and journal keys, and builds
 * the relative targets of their requests. The names and labels come from one table indexed by the
 * enum, and the journal key is derived from the raw name, so the reverse look-ups compare against
 * the same source. The path builder checks its arguments before it joins any of them into the
 * target.
 */
#include "admin/tax/ZeltoTaxCatalogResource.h"

#include <QUrl>
#include <QUrlQuery>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

namespace ZeltoTaxCatalogResources {

namespace {

struct CatalogResourceEntry {
    const char* raw;
    const char* label;
};

// Indexed by the enum's numeric value, so the entries must keep the enum's order, and a new level
// needs an entry here and in `kAll`.
constexpr std::array<CatalogResourceEntry, 2> kCatalogResourceEntries{{
    {"categories", "Categorías"},
    {"subcategories", "Subcategorías"},
}};

constexpr int kLastPage = 1000;
constexpr const char* kPageSize = "200";

}  // namespace

QString rawValue(ZeltoTaxCatalogResource resource)
{
    return QString::fromLatin1(kCatalogResourceEntries[size_t(resource)].raw);
}

std::optional<ZeltoTaxCatalogResource> fromRaw(const QString& raw)
{
    for (const ZeltoTaxCatalogResource resource : kAll)
        if (raw == QLatin1String(kCatalogResourceEntries[size_t(resource)].raw))
            return resource;
    return std::nullopt;
}

QString label(ZeltoTaxCatalogResource resource)
{
    return QString::fromUtf8(kCatalogResourceEntries[size_t(resource)].label);
}

QString journalKey(ZeltoTaxCatalogResource resource)
{
    return QStringLiteral("catalog-") + rawValue(resource);
}

std::optional<ZeltoTaxCatalogResource> fromJournalKey(const QString& key)
{
    // Compares whole keys: "catalog-categories" gives categories, while "categories" without the
    // prefix gives nothing.
    for (const ZeltoTaxCatalogResource resource : kAll)
        if (key == journalKey(resource))
            return resource;
    return std::nullopt;
}

QString path(ZeltoTaxCatalogResource resource, const std::optional<QString>& branch,
             const std::optional<QString>& documentID, const std::optional<QString>& parentID, std::optional<int> page)
{
    const auto invalid = [](const std::optional<QString>& id) { return id && !ZeltoTaxAdminWire::validID(*id); };
    // An absent argument skips its check, but one that is given must pass it, so pages 0 and 1001
    // are refused. This has to come first because the ids are joined in below as they are.
    if (invalid(branch) || invalid(documentID) || invalid(parentID) || (page && (*page < 1 || *page > kLastPage)) ||
        (parentID && resource != ZeltoTaxCatalogResource::subcategories))
        throw ZeltoTaxAdminFailure(QStringLiteral("La clasificación o su sucursal no son válidas."));
    QString routePath = QStringLiteral("/api/mobile/pos/") + rawValue(resource);
    if (documentID)
        routePath += QLatin1Char('/') + *documentID;
    // Items keep the order they are added in: the service and the
    // allow-list read them as written.
    QUrlQuery query;
    if (branch)
        query.addQueryItem(QStringLiteral("branch"), *branch);
    if (parentID)
        query.addQueryItem(QStringLiteral("categoryDocumentId"), *parentID);
    // The page size goes out only with a page. Page 2 of the categories of branch b1 becomes
    // "/api/mobile/pos/categories?branch=b1&page=2&pageSize=200&includeProducts=0".
    if (page) {
        query.addQueryItem(QStringLiteral("page"), QString::number(*page));
        query.addQueryItem(QStringLiteral("pageSize"), QString::fromLatin1(kPageSize));
        if (resource == ZeltoTaxCatalogResource::categories)
            query.addQueryItem(QStringLiteral("includeProducts"), QStringLiteral("0"));
    }
    QUrl target;
    target.setPath(routePath);
    if (!query.isEmpty())
        target.setQuery(query);
    const QString text = target.toString(QUrl::FullyEncoded);
    // A relative URL has no scheme, so the result stays a path with its query.
    if (!target.isValid() || !target.isRelative() || text.isEmpty())
        throw ZeltoTaxAdminFailure(QStringLiteral("La ruta del catálogo no es válida."));
    return text;
}

}  // namespace ZeltoTaxCatalogResources

#pragma once

#include <array>
#include <optional>

#include <QString>

// The two levels of the branch catalog's classifications. The raw value is
// the last segment of the service path; the journal key names the level's
// section of the change journal and the `resource` of its intents.
enum class ZeltoTaxCatalogResource { categories, subcategories };

namespace ZeltoTaxCatalogResources {

inline constexpr std::array<ZeltoTaxCatalogResource, 2> kAll{ZeltoTaxCatalogResource::categories,
                                                             ZeltoTaxCatalogResource::subcategories};

QString rawValue(ZeltoTaxCatalogResource resource);
std::optional<ZeltoTaxCatalogResource> fromRaw(const QString& raw);
// "Categorías", "Subcategorías".
QString label(ZeltoTaxCatalogResource resource);
// "catalog-" + the raw value.
QString journalKey(ZeltoTaxCatalogResource resource);
// The level whose journal key is `key`, compared in case order.
std::optional<ZeltoTaxCatalogResource> fromJournalKey(const QString& key);

// The relative target of a read or write: "/api/mobile/pos/<raw>[/<id>]"
// with, in this order and each only when given, "branch", then
// "categoryDocumentId", then "page", "pageSize=200" and, for categories,
// "includeProducts=0". Every id must be a valid id, a page 1 to 1000, and a
// parent only names a subcategory's category; otherwise a
// ZeltoTaxAdminFailure.
QString path(ZeltoTaxCatalogResource resource, const std::optional<QString>& branch,
             const std::optional<QString>& documentID, const std::optional<QString>& parentID,
             std::optional<int> page);

}  // namespace ZeltoTaxCatalogResources

/*
 * Turns the JSON of a catalog category into its struct and judges two things about it: whether its
 * identity is usable and whether it fits a given branch. Decoding looks at the presence and type
 * of members and leaves their values alone, so a caller has to ask for the judgements afterwards.
 * Both judgements cover the category together with its subcategories.
 */
#include "connected/catalog/ZeltoConnectedCatalogCategory.h"

#include <algorithm>

#include "connected/catalog/ZeltoConnectedCatalogJson.h"
#include "connected/catalog/ZeltoConnectedProduct.h"

namespace {

using namespace ZeltoConnectedJson;

std::optional<ZeltoConnectedCatalogCategory::Branch> branch(const JsonValue& json)
{
    const JsonValue* value = ZeltoConnectedCatalogJson::optionalObject(json, "branch");
    if (!value)
        return std::nullopt;
    return ZeltoConnectedCatalogCategory::Branch{requiredString(*value, "documentId")};
}

ZeltoConnectedCatalogCategory::Subcategory subcategory(const JsonValue& json)
{
    object(json, "subcategories");
    ZeltoConnectedCatalogCategory::Subcategory sub;
    sub.id = requiredInteger(json, "id");
    sub.documentId = requiredString(json, "documentId");
    sub.name = requiredString(json, "name");
    sub.branch = branch(json);
    sub.isGlobal = optionalBool(json, "is_global");
    return sub;
}

}  // namespace

bool ZeltoConnectedCatalogCategory::validNumericID(int64_t id)
{
    return id >= 1 && id <= ZeltoConnectedProduct::kLargestNumericID;
}

bool ZeltoConnectedCatalogCategory::validIdentity(int64_t id, const QString& documentId, const QString& name)
{
    // Counts UTF-8 bytes, not characters: 64 letters "é" make 128 bytes and pass, 65 make 130 and
    // fail. The name is trimmed only for the test, so a name of spaces fails while the stored text
    // stays as it came.
    const qsizetype bytes = documentId.toUtf8().size();
    return validNumericID(id) && bytes >= 1 && bytes <= kLargestDocumentIDBytes && !name.trimmed().isEmpty();
}

bool ZeltoConnectedCatalogCategory::Subcategory::hasValidIdentity() const
{
    return validIdentity(id, documentId, name);
}

bool ZeltoConnectedCatalogCategory::hasValidIdentity() const
{
    return validIdentity(id, documentId, name)
           && std::all_of(subcategories.begin(), subcategories.end(),
                          [](const Subcategory& sub) { return sub.hasValidIdentity(); });
}

bool ZeltoConnectedCatalogCategory::matchesBranch(const QString& branchID) const
{
    // An absent flag counts as not global, so a category with neither flag nor branch is refused.
    // Subcategories are treated more mildly below: one without a branch passes, and so does an
    // empty list.
    if (isGlobal != true && (!branch || branch->documentId != branchID))
        return false;
    return std::all_of(subcategories.begin(), subcategories.end(), [&](const Subcategory& sub) {
        return sub.isGlobal == true || !sub.branch || sub.branch->documentId == branchID;
    });
}

template <>
ZeltoConnectedCatalogCategory ZeltoConnectedJson::fromJson<ZeltoConnectedCatalogCategory>(const JsonValue& json)
{
    object(json, "category");
    ZeltoConnectedCatalogCategory category;
    category.id = requiredInteger(json, "id");
    category.documentId = requiredString(json, "documentId");
    category.name = requiredString(json, "name");
    category.branch = branch(json);
    for (const JsonValue& item : requiredArray(json, "subcategories"))
        category.subcategories.push_back(subcategory(item));
    category.isGlobal = optionalBool(json, "is_global");
    return category;
}

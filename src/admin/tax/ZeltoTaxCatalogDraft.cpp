/*
 * Turns the texts and switches of an edited category or subcategory into the bytes of a write
 * request. Texts are trimmed and measured first, then the branch is checked, and for a subcategory
 * the parent is looked up in the rows the caller passes. Any refusal throws before the encoding,
 * so a caller gets either a whole body or none.
 */
#include "admin/tax/ZeltoTaxCatalogDraft.h"

#include <algorithm>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

namespace {

constexpr int kNameUnits = 100;
constexpr int kDescriptionUnits = 255;

}  // namespace

QByteArray ZeltoTaxCatalogDraft::payload(ZeltoTaxCatalogResource resource, const QString& branch,
                                         const std::vector<ZeltoTaxCatalogRow>& categories) const
{
    const QString trimmedName = ZeltoTaxAdminWire::requireText(name, QStringLiteral("el nombre"), kNameUnits);
    // The limit applies after trimming, so 255 characters and two trailing spaces still pass. An
    // empty description is accepted and sent as "".
    const QString trimmedDescription = description.trimmed();
    // "all" passes the id check for look-ups, but no record belongs to it.
    if (trimmedDescription.size() > kDescriptionUnits || !ZeltoTaxAdminWire::validID(branch) ||
        branch == QLatin1String("all"))
        throw ZeltoTaxAdminFailure(QStringLiteral("Revisa la sucursal y la descripción de hasta 255 caracteres."));
    JsonValue body = JsonValue::emptyObject();
    body.append("name", JsonValue(trimmedName));
    body.append("description", JsonValue(trimmedDescription));
    body.append("is_global", JsonValue(isGlobal));
    body.append("branchDocumentId", JsonValue(branch));
    if (resource == ZeltoTaxCatalogResource::subcategories) {
        // With no rows in `categories` no parent is known, so a subcategory is refused.
        const bool known = std::any_of(categories.begin(), categories.end(),
                                       [&](const ZeltoTaxCatalogRow& row) { return row.documentId == parentID; });
        if (!known)
            throw ZeltoTaxAdminFailure(QStringLiteral("Selecciona una categoría de esta sucursal."));
        body.append("categoryDocumentId", JsonValue(parentID));
    }
    return ZeltoTaxAdminWire::encode(body);
}

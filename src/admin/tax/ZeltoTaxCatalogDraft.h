#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "admin/tax/ZeltoTaxCatalogResource.h"
#include "admin/tax/ZeltoTaxCatalogRow.h"

// The editor's working copy of a category or subcategory, as typed.
struct ZeltoTaxCatalogDraft {
    QString name;
    QString description;
    bool isGlobal = false;
    // The parent category; read for subcategories only.
    QString parentID;

    // The request body: compact JSON with sorted keys, "branchDocumentId",
    // "categoryDocumentId" (subcategories only), "description", "is_global",
    // "name", the texts trimmed. Refused with a ZeltoTaxAdminFailure for a
    // name of 0 or more than 100 UTF-16 units, a description of more than
    // 255, a branch that is not an id or is "all", and a parent that is not
    // one of `categories`.
    QByteArray payload(ZeltoTaxCatalogResource resource, const QString& branch,
                       const std::vector<ZeltoTaxCatalogRow>& categories) const;

    bool operator==(const ZeltoTaxCatalogDraft&) const = default;
};

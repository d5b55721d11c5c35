#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "admin/tax/ZeltoTaxAdminIntent.h"
#include "platform/JsonStreamReader.h"

// One category or subcategory as the service lists it. Decoded only, and
// never checked here: the listing's rules belong to the pane's reads.
struct ZeltoTaxCatalogRow {
    // The referenced record's id.
    struct Reference {
        QString documentId;
        bool operator==(const Reference&) const = default;
    };

    QString documentId;
    QString name;
    std::optional<QString> description;
    std::optional<bool> is_global;
    std::optional<Reference> branch;
    std::optional<Reference> category;
    std::optional<std::vector<Reference>> subcategories;

    // "documentId" and "name" required texts; the others missing or null
    // for absent. Other keys are passed over; a wrong type throws JsonError.
    static ZeltoTaxCatalogRow read(JsonStreamReader::Value& value);

    // Whether this record is one the intent's request would have produced:
    // same branch, name, description, global flag and (when sent) category
    // as the body, exactly as typed; for an update the same id, for a
    // creation this branch's record and an id outside the intent's baseline.
    // Never fails: anything unreadable is no match.
    bool matches(const ZeltoTaxAdminIntent& intent, const QString& branch) const;

    bool operator==(const ZeltoTaxCatalogRow&) const = default;
};

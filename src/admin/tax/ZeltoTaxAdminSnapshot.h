#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "admin/tax/ZeltoTaxAdminReference.h"
#include "admin/tax/ZeltoTaxAdminResource.h"
#include "admin/tax/ZeltoTaxAdminRow.h"

// The company's whole tax configuration, as one read of the service returns
// it; decoded only, never written.
struct ZeltoTaxAdminSnapshot {
    struct Preferences {
        QString pricingMode;
        QString roundingMode;
        int64_t precision = 0;
        QString provider;
        std::optional<ZeltoTaxAdminReference> defaultZone;
        bool appliesToShippingDefault = false;

        bool operator==(const Preferences&) const = default;
    };

    Preferences settings;
    std::vector<ZeltoTaxAdminRow> categories;
    std::vector<ZeltoTaxAdminRow> zones;
    std::vector<ZeltoTaxAdminRow> rates;
    std::vector<ZeltoTaxAdminRow> rules;

    // Throws JsonError for malformed JSON, a missing key or a wrong type.
    static ZeltoTaxAdminSnapshot decode(const QByteArray& body);

    // The records of a resource; none for the settings.
    const std::vector<ZeltoTaxAdminRow>& rows(ZeltoTaxAdminResource resource) const;
    // The first record of the resource with that identifier.
    const ZeltoTaxAdminRow* row(ZeltoTaxAdminResource resource, const QString& documentId) const;

    // Refuses modes outside their lists, a precision outside 0 to 6, and an
    // invalid or repeated identifier within one list.
    void validate() const;

    bool operator==(const ZeltoTaxAdminSnapshot&) const = default;
};

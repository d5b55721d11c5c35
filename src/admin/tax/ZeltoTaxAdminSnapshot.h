#pragma once

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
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

private:
    // Where each identifier first appears in each list, made on the first
    // look-up: a large company's rules name thousands of records. Rows may
    // change after it was made, so a hit is checked and a miss read again
    // in full.
    struct Positions {
        std::shared_ptr<const std::array<std::unordered_map<QString, size_t>, 4>> lists;
        bool operator==(const Positions&) const { return true; }
    };
    mutable Positions m_positions;
};

#pragma once

#include <optional>
#include <set>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "admin/tax/ZeltoTaxAdminResource.h"
#include "admin/tax/ZeltoTaxAdminRow.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"
#include "domain/ZeltoDecimal.h"

// The editable form of one tax record or of the preferences, mostly as
// typed text; turned into the exact request body of its resource.
struct ZeltoTaxAdminDraft {
    QString name;
    QString code;
    QString description;
    QString countries;
    QString subdivisions;
    QString percentage;
    QString type = QStringLiteral("vat");
    std::set<QString> zoneIDs;
    QString zoneID;
    QString categoryID;
    QString rateID;
    QString customerType = QStringLiteral("any");
    QString priority = QStringLiteral("0");
    QString pricingMode;
    QString roundingMode;
    bool inclusive = false;
    bool shipping = false;
    bool active = true;
    bool compound = false;
    std::optional<QDateTime> validFrom;
    std::optional<QDateTime> validTo;
    // The service's own forms of untouched values, sent back byte for byte.
    std::optional<ZeltoDecimal> originalFraction;
    std::optional<QString> originalFrom;
    std::optional<QString> originalTo;

    // A draft of the record (none for a new record and for the preferences),
    // with the preferences' modes, default zone and shipping default.
    ZeltoTaxAdminDraft(const std::optional<ZeltoTaxAdminRow>& row, const ZeltoTaxAdminSnapshot::Preferences& settings);

    // The request body, keys sorted; refused with the resource's message.
    QByteArray payload(ZeltoTaxAdminResource resource, const ZeltoTaxAdminSnapshot& snapshot) const;

    // Whether the service's record carries exactly `body`, up to the order of
    // code lists, the spelling of an instant and the case of a code.
    static bool matches(const ZeltoTaxAdminRow& row, const QByteArray& body, ZeltoTaxAdminResource resource,
                        const ZeltoTaxAdminSnapshot& snapshot);

    bool operator==(const ZeltoTaxAdminDraft&) const = default;
};

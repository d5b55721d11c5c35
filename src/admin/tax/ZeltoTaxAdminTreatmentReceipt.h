#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "admin/tax/ZeltoTaxAdminReference.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"

// The service's answer to a one-step treatment creation.
struct ZeltoTaxAdminTreatmentReceipt {
    struct Related {
        QString documentId;
        std::optional<bool> appliesToShipping;
        bool operator==(const Related&) const = default;
    };
    struct Result {
        Related category;
        Related rate;
        Related rule;
        std::optional<ZeltoTaxAdminReference> zone;
        std::optional<bool> defaultZoneAssigned;
        bool operator==(const Result&) const = default;
    };

    bool ok = false;
    bool deduplicated = false;
    Result data;

    // Throws JsonError for a missing required key or a wrong type.
    static ZeltoTaxAdminTreatmentReceipt decode(const QByteArray& body);

    // Whether the re-read configuration holds exactly the treatment, tax
    // and rule the body asked for, where this receipt says they are.
    bool matches(const ZeltoTaxAdminSnapshot& snapshot, const std::optional<QByteArray>& body) const;

    bool operator==(const ZeltoTaxAdminTreatmentReceipt&) const = default;
};

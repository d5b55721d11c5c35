#pragma once

#include <vector>

#include <QByteArray>
#include <QString>
#include <QUuid>

#include "admin/tax/ZeltoTaxAdminRow.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"

// What the operator types to create a treatment with its tax and rule in
// one request.
struct ZeltoTaxAdminTreatmentDraft {
    // How the rule's zone is chosen: the default zone (or the service's
    // choice), a country code, or an existing zone.
    enum class Location { automatic, country, zone };

    QString code;
    QString name;
    QString percentage;
    Location location = Location::automatic;
    QString country;
    QString zoneID;

    // {"requestId", "values"} with sorted keys; refused before anything is sent.
    QByteArray payload(const QUuid& requestID, const ZeltoTaxAdminSnapshot::Preferences& settings,
                       const std::vector<ZeltoTaxAdminRow>& zones) const;

    bool operator==(const ZeltoTaxAdminTreatmentDraft&) const = default;
};

#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "admin/tax/ZeltoTaxAdminReference.h"
#include "admin/tax/ZeltoTaxAdminResource.h"
#include "domain/ZeltoDecimal.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"

// One record of a resource exactly as the service returns it; a missing key
// or null leaves its field absent, nothing is filled in.
struct ZeltoTaxAdminRow {
    QString documentId;
    std::optional<QString> code;
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QStringList> countries;
    std::optional<QStringList> subdivisions;
    std::optional<ZeltoDecimal> percentage;
    std::optional<QString> type;
    std::optional<bool> inclusive;
    std::optional<bool> appliesToShipping;
    std::optional<std::vector<ZeltoTaxAdminReference>> zones;
    std::optional<ZeltoTaxAdminReference> zone;
    std::optional<ZeltoTaxAdminReference> productCategory;
    std::optional<ZeltoTaxAdminReference> rate;
    std::optional<QString> customerType;
    std::optional<int64_t> priority;
    std::optional<bool> active;
    std::optional<bool> compound;
    std::optional<QString> validFrom;
    std::optional<QString> validTo;
    std::optional<bool> legacyReference;

    // Read straight from a reply; throws JsonError for a missing documentId
    // or a value of the wrong type. A repeated key counts the first time.
    static ZeltoTaxAdminRow read(JsonStreamReader::Value& value);
    // One record from its own bytes.
    static ZeltoTaxAdminRow decode(const QByteArray& body);

    // Caption in lists: for rules "treatment · zone · tax", otherwise the
    // name, else the code, else the identifier.
    QString title(ZeltoTaxAdminResource resource) const;

    bool operator==(const ZeltoTaxAdminRow&) const = default;
};

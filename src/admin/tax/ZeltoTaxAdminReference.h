#pragma once

#include <QString>

#include "platform/JsonStreamReader.h"
#include "platform/JsonValue.h"

// A record's reference to another record, as the service embeds it.
struct ZeltoTaxAdminReference {
    QString documentId;
    QString code;
    QString name;

    // All three keys are required texts; throws JsonError otherwise.
    static ZeltoTaxAdminReference fromJson(const JsonValue& json);
    // The same, read straight from a reply's bytes.
    static ZeltoTaxAdminReference read(JsonStreamReader::Value& value);
    JsonValue toJson() const;

    // The name, else the code, else the identifier (not trimmed).
    QString title() const;

    bool operator==(const ZeltoTaxAdminReference&) const = default;
};

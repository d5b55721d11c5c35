#pragma once

#include <optional>

#include <QString>

class JsonValue;

// A tax treatment the issue sheet offers for a concept.
struct ZeltoConnectedInvoiceCategory {
    QString documentId;
    std::optional<QString> name;
    QString code;

    bool operator==(const ZeltoConnectedInvoiceCategory&) const = default;

    // Throws ZeltoConnectedInvoiceError invalidResponse.
    static ZeltoConnectedInvoiceCategory fromJson(const JsonValue& json);
    const QString& id() const { return documentId; }
    // The name when there is one, even empty; else the code.
    QString title() const { return name ? *name : code; }
};

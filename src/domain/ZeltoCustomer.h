#pragma once

#include "domain/ZeltoJsonRecord.h"

// A customer of the local register, copied into orders as a snapshot.
struct ZeltoCustomer {
    QString id;
    QString name;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> whatsapp;
    std::optional<QString> address;

    // The walk-in customer of every new order: "public", "Público general".
    static const ZeltoCustomer& general();

    // Whether a search text finds the customer: the text trimmed; an empty
    // text finds everyone; otherwise the name, e-mail and phone joined by
    // single spaces must contain it, case and accents ignored. WhatsApp and
    // address are not searched.
    bool matches(const QString& query) const;

    bool operator==(const ZeltoCustomer&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoCustomer& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCustomer& value);

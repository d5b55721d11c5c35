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

    bool operator==(const ZeltoCustomer&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoCustomer& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCustomer& value);

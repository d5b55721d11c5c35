#pragma once

#include <map>

#include "domain/ZeltoSale.h"

// A quotation of the demonstration: a dated, priced copy of an order.
struct ZeltoDemoQuote {
    enum class Status { draft, sent, accepted, rejected, converted };

    struct Conversion {
        ZeltoDate date;
        // Units taken from stock per product id by the conversion.
        std::map<QString, int64_t> stockDebits;
        std::optional<ZeltoSale::Cancellation> cancellation;

        bool operator==(const Conversion&) const = default;
    };

    QUuid id;
    int64_t number = 0;
    ZeltoOrder order;
    ZeltoTotals totals;
    ZeltoDate createdAt;
    // Last valid day, "yyyy-MM-dd".
    QString validUntil;
    Status status = Status::draft;
    // Present exactly when the quote was converted into an order.
    std::optional<Conversion> conversion;

    bool operator==(const ZeltoDemoQuote&) const = default;
};

std::string_view rawValue(ZeltoDemoQuote::Status status);
template <> std::optional<ZeltoDemoQuote::Status> fromRaw<ZeltoDemoQuote::Status>(std::string_view raw);
void writeJson(JsonStreamWriter& json, ZeltoDemoQuote::Status status);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoQuote::Status& value);
void writeJson(JsonStreamWriter& json, const ZeltoDemoQuote::Conversion& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoQuote::Conversion& value);
void writeJson(JsonStreamWriter& json, const ZeltoDemoQuote& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoQuote& value);

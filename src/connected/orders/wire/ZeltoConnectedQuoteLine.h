#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"
#include "platform/JsonValue.h"

// A quote's branch, or a line's product: one service id.
struct ZeltoConnectedQuoteReference {
    QString documentId;

    bool operator==(const ZeltoConnectedQuoteReference&) const = default;
};

// One line of a quote, as the service returns it and as create and update
// bodies carry it. Money in cents.
struct ZeltoConnectedQuoteLine {
    QString name;
    QString sku;
    int64_t quantity = 0;
    int64_t unitPrice = 0;
    int64_t discount = 0;
    std::optional<QString> taxCategory;
    std::optional<ZeltoConnectedQuoteReference> product;
    // The line object had "product" or "productDocumentId", even as null.
    bool hasProductField = true;
    std::optional<int64_t> lineTotal;

    // The line as a quote's amounts rest on it: the tax category (or
    // "standard") trimmed and lower-cased, no product, no line total.
    ZeltoConnectedQuoteLine fiscal() const;

    bool operator==(const ZeltoConnectedQuoteLine&) const = default;
};

// Whether the two lists are equal once every line is reduced with
// fiscal(), in order and in count; nothing is copied to tell.
bool fiscallyEqual(const std::vector<ZeltoConnectedQuoteLine>& a, const std::vector<ZeltoConnectedQuoteLine>& b);

// "name", "sku", "qty", "unit_price_cents", "discount_cents", then
// "tax_category_code" and "productDocumentId" only when present.
JsonValue toJson(const ZeltoConnectedQuoteLine& line);

// The written form read back (the quote journal keeps it): throws JsonError
// for a missing key or a value of the wrong type.
template <>
ZeltoConnectedQuoteLine ZeltoConnectedJson::fromJson<ZeltoConnectedQuoteLine>(const JsonValue& json);

#pragma once

#include <vector>

#include "domain/ZeltoJsonRecord.h"

struct ZeltoOrder;

// The priced result of an order, stored with sales and quotations so that
// stored amounts never change when prices or rules change later.
struct ZeltoTotals {
    struct Line {
        // Share of the order discount carried by this line.
        int64_t discountCents = 0;
        // Line amount after discount, without tax.
        int64_t netCents = 0;
        // Tax contained in the line amount after discount.
        int64_t taxCents = 0;

        int64_t totalCents() const { return netCents + taxCents; }

        bool operator==(const Line&) const = default;
    };

    // One entry per order line, in the same order.
    std::vector<Line> lines;

    ZeltoTotals() = default;
    // Prices an order that passed ZeltoOrder::validate(): the order discount
    // is spread over the lines in proportion to their gross amounts (leftover
    // cents by largest remainder, ties to the earlier line), then each line's
    // tax is taken out of its discounted, tax-inclusive amount.
    explicit ZeltoTotals(const ZeltoOrder& order);

    int64_t subtotalCents() const;
    int64_t taxCents() const;
    int64_t discountCents() const;
    int64_t totalCents() const { return subtotalCents() + taxCents(); }

    bool operator==(const ZeltoTotals&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoTotals::Line& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoTotals::Line& value);
void writeJson(JsonStreamWriter& json, const ZeltoTotals& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoTotals& value);

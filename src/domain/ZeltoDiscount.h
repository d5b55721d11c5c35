#pragma once

#include "domain/ZeltoJsonRecord.h"

// The discount of a whole order. Written as an object with exactly one key
// naming the case: {"none":{}}, {"fixed":{"_0":cents}} or
// {"percentage":{"basisPoints":rate}}.
struct ZeltoDiscount {
    enum class Kind { none, fixed, percentage };

    Kind kind = Kind::none;
    // Cents of a fixed discount, basis points of a percentage, 0 for none.
    int64_t value = 0;

    static ZeltoDiscount none() { return {}; }
    static ZeltoDiscount fixed(int64_t amountCents) { return {Kind::fixed, amountCents}; }
    static ZeltoDiscount percentage(int64_t basisPoints) { return {Kind::percentage, basisPoints}; }

    bool operator==(const ZeltoDiscount&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoDiscount& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDiscount& value);

#pragma once

#include <map>

#include "domain/ZeltoJsonRecord.h"

// The demonstration's rules for discounts that need a supervisor.
struct ZeltoDemoDiscountPolicy {
    bool enabled = false;
    bool requireReason = true;
    // Validity of an approval, in minutes.
    int64_t minutes = 15;
    // Largest order discount accepted at all, in basis points.
    int64_t maximum = 5'000;
    // Discount each role (by raw value) may give without approval.
    std::map<QString, int64_t> limits = standardLimits();

    static std::map<QString, int64_t> standardLimits();

    bool operator==(const ZeltoDemoDiscountPolicy&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoDemoDiscountPolicy& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoDiscountPolicy& value);

#pragma once

#include "domain/ZeltoDemoDiscountPolicy.h"

// Sales and receipt preferences of one local business.
struct ZeltoLocalOperationPreferences {
    bool allowOutOfStock = false;
    bool cashEnabled = true;
    bool cardEnabled = true;
    bool transferEnabled = true;
    QString transferInstructions;
    // Empty means not set.
    QString receiptBusinessName;
    QString receiptFooter;
    // Demonstration only.
    std::optional<ZeltoDemoDiscountPolicy> demoDiscountPolicy;
    std::optional<int64_t> demoQuoteValidityDays;

    // What a document without preferences uses.
    static const ZeltoLocalOperationPreferences& standard();

    bool operator==(const ZeltoLocalOperationPreferences&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoLocalOperationPreferences& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoLocalOperationPreferences& value);

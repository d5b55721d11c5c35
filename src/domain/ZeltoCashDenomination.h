#pragma once

#include "domain/ZeltoJsonRecord.h"

// One row of a cash count by denomination.
struct ZeltoCashDenomination {
    int64_t denominationCents = 0;
    int64_t quantity = 0;

    bool operator==(const ZeltoCashDenomination&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoCashDenomination& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoCashDenomination& value);

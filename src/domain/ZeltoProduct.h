#pragma once

#include "domain/ZeltoProductInventoryDetails.h"

// One article of the local catalogue, also copied whole into order lines as
// a snapshot that later catalogue edits do not change.
struct ZeltoProduct {
    QString id;
    QString name;
    // Unit price in cents, tax included.
    int64_t priceCents = 0;
    QString category;
    QString sku;
    QString barcode;
    // A "data:image/" URL or the name of a picture packaged with the program.
    std::optional<QString> image;
    // Rate of the tax included in the price (1 600 = 16 %).
    int64_t taxBasisPoints = 0;
    // Units on hand of a product whose stock is followed.
    std::optional<int64_t> stock;
    std::optional<ZeltoProductInventoryDetails> inventoryDetails;

    // `stock`, else the untracked count of the details, else 0.
    int64_t storedStock() const;
    ZeltoInventoryProductKind kind() const;
    int64_t costCents() const;
    QString subcategory() const;

    bool operator==(const ZeltoProduct&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoProduct& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoProduct& value);

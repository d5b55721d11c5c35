#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "connected/catalog/ZeltoConnectedProduct.h"

// What an article read back after a save must show; built by the article
// editor beside the body it sends.
struct ZeltoDirectoryProductConfirmation {
    QString name;
    QString sku;
    int64_t price = 0;
    ZeltoConnectedProduct::Kind kind = ZeltoConnectedProduct::Kind::product;
    bool trackStock = false;
    // The subcategory's document id.
    QString subcategory;
    // The tax category code, compared without letter case.
    QString fiscalCode;
    // Empty for none.
    QString barcode;
    // In order.
    std::vector<int64_t> images;

    bool matches(const ZeltoConnectedProduct& product) const;

    bool operator==(const ZeltoDirectoryProductConfirmation&) const = default;
};

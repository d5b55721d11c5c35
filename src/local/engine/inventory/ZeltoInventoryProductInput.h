#pragma once

#include "domain/ZeltoProduct.h"

// Checks of the measures and the service data kept in an article's
// inventory details.
namespace ZeltoInventoryDetailRules {

// Throws ZeltoError::invalid naming the first measure that is negative, or
// zero where `retaining` does not hold that same zero.
void validate(const ZeltoLocalProductMeasurements& measurements,
              const std::optional<ZeltoLocalProductMeasurements>& retaining);
// Throws ZeltoError::invalid for a duration of zero or less or a commission
// outside 0 to 100 %.
void validate(const ZeltoLocalProductServiceMetadata& service);

}  // namespace ZeltoInventoryDetailRules

// A local article (product or service) as typed in the product sheet.
struct ZeltoInventoryProductInput {
    QString name;
    ZeltoInventoryProductKind kind = ZeltoInventoryProductKind::product;
    int64_t priceCents = 0;
    int64_t costCents = 0;
    QString sku;
    QString barcode;
    QString category;
    QString subcategory;
    QString productDescription;
    std::optional<QString> image;
    int64_t taxBasisPoints = 0;
    bool taxExempt = false;
    bool tracksStock = false;
    int64_t stock = 0;
    std::optional<int64_t> minimumStock;
    std::optional<int64_t> reorderPoint;
    std::optional<ZeltoLocalProductMeasurements> measurements;
    std::optional<ZeltoLocalProductServiceMetadata> serviceMeta;

    // The normalised input (texts trimmed, a service without stock data, a
    // product without service data, an exempt article at rate 0), or
    // ZeltoError::invalid with the first rule broken. A stock down to
    // −1 000 000 000 is accepted only with `allowsExistingStockDeficit`.
    ZeltoInventoryProductInput validated(bool allowsExistingStockDeficit,
                                         const std::optional<ZeltoLocalProductMeasurements>& retainingMeasurements) const;
    // The article to store, with the count and the cost the register settled.
    ZeltoProduct product(const QString& id, int64_t stock, int64_t costCents) const;

    bool operator==(const ZeltoInventoryProductInput&) const = default;
};

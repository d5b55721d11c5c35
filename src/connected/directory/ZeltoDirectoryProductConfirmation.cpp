/*
 * Compares an article read back after a save with the expected values; a single difference fails
 * the match.
 */
#include "connected/directory/ZeltoDirectoryProductConfirmation.h"

bool ZeltoDirectoryProductConfirmation::matches(const ZeltoConnectedProduct& product) const
{
    // A missing tax category fails, while a missing barcode equals an empty one.
    return product.name == name && product.sku == sku && product.priceCents == price && product.kind == kind
        && product.trackStock == trackStock && product.subcategoryDocumentID == subcategory
        && product.taxCategoryCode && product.taxCategoryCode->compare(fiscalCode, Qt::CaseInsensitive) == 0
        && product.barcode.value_or(QString()) == barcode && product.imageIDs == images;
}

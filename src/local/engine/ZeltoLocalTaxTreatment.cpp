#include "local/engine/ZeltoLocalTaxTreatment.h"

ZeltoLocalTaxTreatment ZeltoLocalTaxTreatment::of(const ZeltoProduct& product)
{
    if (product.inventoryDetails && product.inventoryDetails->taxExempt)
        return exempt();
    return included(product.taxBasisPoints);
}

bool ZeltoLocalTaxTreatment::isValid() const
{
    return kind == Kind::exempt || (basisPoints >= 0 && basisPoints <= 10'000);
}

ZeltoProduct ZeltoLocalTaxTreatment::applying(const ZeltoProduct& product) const
{
    ZeltoProduct result = product;
    if (kind == Kind::exempt) {
        result.taxBasisPoints = 0;
        if (!result.inventoryDetails)
            result.inventoryDetails = ZeltoProductInventoryDetails();
        result.inventoryDetails->taxExempt = true;
    } else {
        result.taxBasisPoints = basisPoints;
        if (result.inventoryDetails)
            result.inventoryDetails->taxExempt = false;
    }
    return result;
}

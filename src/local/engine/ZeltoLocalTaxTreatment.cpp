/*
 * Converts between a product's tax fields and one treatment, either exempt or a rate included in
 * the price. of() reads it from a product and applying() writes it to a copy.
 */
#include "local/engine/ZeltoLocalTaxTreatment.h"

#include "domain/ZeltoMoney.h"

ZeltoLocalTaxTreatment ZeltoLocalTaxTreatment::of(const ZeltoProduct& product)
{
    // The exempt flag wins over any rate the product carries.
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
        // A 0% product has this rate too; only the flag set below tells them apart.
        result.taxBasisPoints = 0;
        if (!result.inventoryDetails)
            result.inventoryDetails = ZeltoProductInventoryDetails();
        result.inventoryDetails->taxExempt = true;
    } else {
        result.taxBasisPoints = basisPoints;
        // Absent details already read as not exempt in of(), so none are created.
        if (result.inventoryDetails)
            result.inventoryDetails->taxExempt = false;
    }
    return result;
}

QString ZeltoLocalTaxTreatment::title() const
{
    if (kind == Kind::exempt)
        return QStringLiteral("Exento");
    if (basisPoints == 0)
        return QStringLiteral("Tasa 0%");
    // Basis points are hundredths of a percent, written like cents.
    const QString rate = basisPoints % 100 == 0 ? QString::number(basisPoints / 100) : ZeltoMoney::input(basisPoints);
    // 1600 basis points give "16% incluido".
    return rate + QStringLiteral("% incluido");
}

/*
 * Normalises an article typed in the product sheet, checks it and builds the article to store.
 * `validated` works on a copy: it trims texts, tests lengths and ranges, drops what the kind
 * cannot carry and passes measures and service data to the two `validate` functions. The first
 * broken rule throws, so a caller gets a complete normalised copy or no result. `product` neither
 * trims nor checks, so it belongs after `validated`, on the input that call returned.
 */
#include "local/engine/inventory/ZeltoInventoryProductInput.h"

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoLocalText.h"

namespace ZeltoInventoryDetailRules {


void validate(const ZeltoLocalProductMeasurements& measurements,
              const std::optional<ZeltoLocalProductMeasurements>& retaining)
{
    for (const ZeltoLocalProductMeasurements::Field field : ZeltoLocalProductMeasurements::kFields) {
        const std::optional<ZeltoDecimal>& value = measurements.value(field);
        if (!value)
            continue;
        // A zero is kept only where the stored article already holds it.
        const bool keptZero = value->isZero() && retaining && retaining->value(field)
                              && retaining->value(field)->isZero();
        // The stored article excuses a zero but not a negative: with 0 stored, 0 passes again,
        // while with 2.5 or nothing stored it throws.
        if (value->isNegative() || (value->isZero() && !keptZero))
            throw ZeltoError::invalid(ZeltoLocalProductMeasurements::label(field)
                                      + QStringLiteral(" debe ser mayor a cero o quedar vacío."));
    }
    // The pack count is an integer rather than a decimal, so it repeats the rule of the loop by
    // itself. An absent count passes.
    if (measurements.packUnits) {
        const int64_t units = *measurements.packUnits;
        const bool keptZero = units == 0 && retaining && retaining->packUnits && *retaining->packUnits == 0;
        if (units < 0 || (units == 0 && !keptZero))
            throw ZeltoError::invalid(
                QStringLiteral("Unidades por paquete debe ser un número entero mayor a cero o quedar vacío."));
    }
}

void validate(const ZeltoLocalProductServiceMetadata& service)
{
    if (service.durationMinutes && *service.durationMinutes <= 0)
        throw ZeltoError::invalid(QStringLiteral("La duración del servicio debe ser mayor a cero o quedar vacía."));
    if (service.commissionPercent) {
        const ZeltoDecimal& percent = *service.commissionPercent;
        // The plain text has no exponent and no superfluous zeros, so its
        // whole part tells whether it passes 100.
        const std::string text = percent.toString();
        // Without a point `find` gives npos, and `substr` then takes the whole text.
        const size_t point = text.find('.');
        const std::string whole = text.substr(0, point);
        // Texts of equal length compare like numbers, so three digits can be compared as text.
        // "99.99" passes on its two-digit whole part and "100" passes because no point follows;
        // "100.01", "101" and "1000" are refused. Negatives are kept out here because their sign
        // would count as a digit.
        const bool aboveHundred = !percent.isNegative()
                                  && (whole.size() > 3
                                      || (whole.size() == 3 && (whole > "100" || (whole == "100" && point != std::string::npos))));
        if (percent.isNegative() || aboveHundred)
            throw ZeltoError::invalid(QStringLiteral("La comisión del servicio debe estar entre 0% y 100%."));
    }
}

}  // namespace ZeltoInventoryDetailRules

ZeltoInventoryProductInput ZeltoInventoryProductInput::validated(
    bool allowsExistingStockDeficit, const std::optional<ZeltoLocalProductMeasurements>& retainingMeasurements) const
{
    // Both bounds are included.
    const auto within = [](int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; };

    // The checks below read the copy, so lengths count after trimming: a name of 160 characters
    // with spaces around it still passes.
    ZeltoInventoryProductInput copy = *this;
    copy.name = ZeltoLocalText::trimmed(name);
    copy.sku = ZeltoLocalText::trimmed(sku);
    copy.barcode = ZeltoLocalText::trimmed(barcode);
    copy.category = ZeltoLocalText::trimmed(category);
    copy.subcategory = ZeltoLocalText::trimmed(subcategory);

    // The name on its own, so a name too long says its limit.
    if (copy.name.isEmpty() || copy.name.size() > 160)
        throw ZeltoError::invalid(QStringLiteral("Escribe un nombre de hasta 160 caracteres."));
    if (copy.sku.size() > 80 || copy.barcode.size() > 160 || copy.category.size() > 100 || copy.subcategory.size() > 100)
        throw ZeltoError::invalid(QStringLiteral("Revisa el nombre, SKU, código y clasificación."));
    // The highest price is 1,000,000.00 and the highest cost 10,000,000,000.00, both held in
    // cents; 10,000 basis points are 100 %.
    if (!within(copy.priceCents, 0, 100'000'000) || !within(copy.costCents, 0, 1'000'000'000'000)
        || !within(copy.taxBasisPoints, 0, 10'000))
        throw ZeltoError::invalid(QStringLiteral("Revisa el precio, el costo y el impuesto incluido."));

    // This comes before the stock range check, so counts left over from another kind cannot make a
    // service fail: a stock of -5 is already 0 when it is tested.
    if (copy.kind == ZeltoInventoryProductKind::service) {
        copy.tracksStock = false;
        copy.stock = 0;
        copy.minimumStock = std::nullopt;
        copy.reorderPoint = std::nullopt;
        if (copy.serviceMeta)
            ZeltoInventoryDetailRules::validate(*copy.serviceMeta);
    } else {
        copy.serviceMeta = std::nullopt;
    }
    // Measures are checked for both kinds, and a service keeps them.
    if (copy.measurements)
        ZeltoInventoryDetailRules::validate(*copy.measurements, retainingMeasurements);

    // The deficit widens the range of the stock alone: -3 passes with the flag and throws without
    // it, while the minimum and the reorder point start at zero either way.
    const int64_t lowest = allowsExistingStockDeficit ? -1'000'000'000 : 0;
    if (!within(copy.stock, lowest, 1'000'000'000) || (copy.minimumStock && !within(*copy.minimumStock, 0, 1'000'000'000))
        || (copy.reorderPoint && !within(*copy.reorderPoint, 0, 1'000'000'000)))
        throw ZeltoError::invalid(QStringLiteral("La existencia debe ser un número entero entre cero y mil millones."));

    // The rate is cleared after its range check, so an exempt article with a rate of 20,000 is
    // still refused.
    if (copy.taxExempt)
        copy.taxBasisPoints = 0;
    return copy;
}

ZeltoProduct ZeltoInventoryProductInput::product(const QString& id, int64_t stockCount, int64_t cost) const
{
    const bool product = kind == ZeltoInventoryProductKind::product;
    ZeltoProduct article;
    article.id = id;
    article.name = name;
    article.priceCents = priceCents;
    article.category = category;
    article.sku = sku;
    article.barcode = barcode;
    article.image = image;
    article.taxBasisPoints = taxBasisPoints;
    // A product's count goes to one of two places: `stock` when it is tracked, `untrackedStock` in
    // the details when it is not. A service gets neither, whatever count is passed.
    if (product && tracksStock)
        article.stock = stockCount;

    ZeltoProductInventoryDetails details;
    details.kind = kind;
    // The cost is the argument, not the input's own `costCents`.
    details.costCents = cost;
    details.subcategory = subcategory;
    details.description = productDescription;
    details.taxExempt = taxExempt;
    if (product && !tracksStock)
        details.untrackedStock = stockCount;
    details.minimumStock = minimumStock;
    details.reorderPoint = reorderPoint;
    details.measurements = measurements;
    details.serviceMeta = serviceMeta;
    article.inventoryDetails = std::move(details);
    return article;
}

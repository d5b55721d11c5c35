/*
 * Carries an article between its stored form and the texts of an editing form. The constructor
 * writes a stored article out as text, or leaves a blank draft when there is none; input() reads
 * the texts back and throws ZeltoError::invalid at the first one it cannot accept. Services and
 * other articles part ways in input(): a service reads its own fields and returns early, the
 * others go on to stock and measurements.
 */
#include "local/engine/inventory/ZeltoInventoryProductDraft.h"

#include <QRegularExpression>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoLocalText.h"

namespace {

// An optional sign and ASCII digits only, within 64 bits.
std::optional<int64_t> wholeNumber(const QString& trimmed)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(trimmed).hasMatch())
        return std::nullopt;
    // The pattern sets no limit on length, so the conversion catches overflow: 9223372036854775808
    // matches, but is one past the largest value and gives nothing.
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return int64_t(value);
}

QString integerText(std::optional<int64_t> value)
{
    return value ? QString::number(*value) : QString();
}

}  // namespace

ZeltoInventoryProductDraft::ZeltoInventoryProductDraft(const std::optional<ZeltoProduct>& existing)
{
    // Each field gets an entry even when there is no article to read, so a new draft starts with
    // blank measurements.
    for (const Field field : ZeltoLocalProductMeasurements::kFields)
        measurements[field] = QString();
    if (!existing)
        return;
    const ZeltoProduct& product = *existing;
    const std::optional<ZeltoProductInventoryDetails>& details = product.inventoryDetails;
    const ZeltoLocalProductServiceMetadata* service =
        details && details->serviceMeta ? &*details->serviceMeta : nullptr;

    name = product.name;
    kind = product.kind();
    price = ZeltoMoney::input(product.priceCents);
    cost = ZeltoMoney::input(product.costCents());
    sku = product.sku;
    barcode = product.barcode;
    productDescription = details ? details->description : QString();
    image = product.image;
    // The exempt flag outranks the stored rate. A rate that is none of the listed choices becomes
    // the custom one, and customTax below carries its figure.
    if (details && details->taxExempt)
        tax = ZeltoLocalInventoryTaxChoice::exempt;
    else
        tax = ZeltoLocalInventoryTaxChoices::fromRaw(product.taxBasisPoints)
                  .value_or(ZeltoLocalInventoryTaxChoice::custom);
    // Basis points are hundredths of a percent as cents are hundredths of a peso, so the money
    // text serves for the rate as well.
    customTax = ZeltoMoney::input(product.taxBasisPoints);
    tracksStock = product.stock.has_value();
    stock = QString::number(product.storedStock());
    minimumStock = integerText(details ? details->minimumStock : std::nullopt);
    reorderPoint = integerText(details ? details->reorderPoint : std::nullopt);
    const std::optional<ZeltoLocalProductMeasurements> stored = details ? details->measurements : std::nullopt;
    for (const Field field : ZeltoLocalProductMeasurements::kFields)
        measurements[field] = stored ? decimalText(stored->value(field)) : QString();
    packUnits = integerText(stored ? stored->packUnits : std::nullopt);
    durationMinutes = integerText(service ? service->durationMinutes : std::nullopt);
    requiresStaff = service && service->requiresStaff;
    commission = service ? decimalText(service->commissionPercent) : QString();
    serviceNotes = service ? service->notesTemplate : QString();
    // Kept as stored beside the editable texts, because input() hands them back unchanged for a
    // service.
    savedMeasurements = stored;
}

// A blank text means no value and is accepted; a text that is not a whole number throws with the
// field's label.
std::optional<int64_t> ZeltoInventoryProductDraft::optionalUnits(const QString& text, const QString& label)
{
    const QString trimmed = ZeltoLocalText::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const std::optional<int64_t> value = wholeNumber(trimmed))
        return value;
    throw ZeltoError::invalid(label + QStringLiteral(" debe ser un número entero."));
}

std::optional<ZeltoDecimal> ZeltoInventoryProductDraft::optionalDecimal(const QString& text, const QString& label)
{
    QString trimmed = ZeltoLocalText::trimmed(text);
    // A comma is a decimal mark here, not a thousands separator as at the checkout: "2,5" reads
    // 2.5 and "1,500" reads one and a half.
    trimmed.replace(u',', u'.');
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (pattern.match(trimmed).hasMatch()) {
        // The decimal reader takes JSON's number form: a leading "+", a
        // bare leading point and a trailing point are written out for it.
        QString json = trimmed;
        if (json.startsWith(u'+'))
            json.remove(0, 1);
        // The sign is set aside while the number is rewritten, because the steps below look at the
        // start of the text. "-.5" becomes ".5", then "0.5", and gets its sign back as "-0.5".
        const bool negative = json.startsWith(u'-');
        if (negative)
            json.remove(0, 1);
        if (json.startsWith(u'.'))
            json.prepend(u'0');
        // Drops a point only where no digit follows it, then the zeros before another digit:
        // "007.e2" becomes "007e2" and then "7e2", while "0.5" stays as it is.
        json.replace(QRegularExpression(QStringLiteral("\\.(?=[eE]|$)")), QString());
        // Leading zeros are not JSON either.
        json.replace(QRegularExpression(QStringLiteral("^0+(?=[0-9])")), QString());
        if (negative)
            json.prepend(u'-');
        // A number the reader still refuses falls through to the same error as a text of the wrong
        // form.
        if (const std::optional<ZeltoDecimal> value = ZeltoDecimal::parse(json.toStdString()))
            return value;
    }
    throw ZeltoError::invalid(QStringLiteral("Revisa el valor de ") + label.toLower() + QStringLiteral("."));
}

QString ZeltoInventoryProductDraft::decimalText(const std::optional<ZeltoDecimal>& value)
{
    return value ? QString::fromStdString(value->toString()) : QString();
}

ZeltoInventoryProductInput ZeltoInventoryProductDraft::input(const QString& category, const QString& subcategory) const
{
    const std::optional<int64_t> priceCents = ZeltoMoney::cents(price);
    // The cost is read only once the price is valid; one message covers both.
    const std::optional<int64_t> costCents = priceCents ? ZeltoMoney::cents(cost) : std::nullopt;
    if (!priceCents || !costCents)
        throw ZeltoError::invalid(QStringLiteral("Revisa el precio y el costo. Usa hasta dos decimales."));

    // A draft without a choice is refused rather than given a rate by default.
    if (!tax)
        throw ZeltoError::invalid(QStringLiteral("Selecciona un tratamiento de impuestos."));
    // Stays 0 for an exempt article, whatever customTax holds.
    int64_t taxBasisPoints = 0;
    if (*tax == ZeltoLocalInventoryTaxChoice::custom) {
        // The money reader turns a percentage into basis points: "16.50" gives 1650.
        const std::optional<int64_t> rate = ZeltoMoney::cents(customTax);
        if (!rate)
            throw ZeltoError::invalid(QStringLiteral("Ingresa una tasa entre 0% y 100%."));
        taxBasisPoints = *rate;
    } else if (*tax != ZeltoLocalInventoryTaxChoice::exempt) {
        // The raw value of a listed choice is its rate in basis points, the same number the
        // constructor looks up.
        taxBasisPoints = ZeltoLocalInventoryTaxChoices::rawValue(*tax);
    }

    ZeltoInventoryProductInput input;
    input.name = name;
    input.kind = kind;
    input.priceCents = *priceCents;
    input.costCents = *costCents;
    input.sku = sku;
    input.barcode = barcode;
    input.category = category;
    input.subcategory = subcategory;
    input.productDescription = productDescription;
    input.image = image;
    input.taxBasisPoints = taxBasisPoints;
    input.taxExempt = *tax == ZeltoLocalInventoryTaxChoice::exempt;
    input.tracksStock = tracksStock;

    if (kind == ZeltoInventoryProductKind::service) {
        ZeltoLocalProductServiceMetadata service;
        service.durationMinutes = optionalUnits(durationMinutes, QStringLiteral("Duración en minutos"));
        service.commissionPercent = optionalDecimal(commission, QStringLiteral("Comisión"));
        service.requiresStaff = requiresStaff;
        service.notesTemplate = serviceNotes;
        // Metadata with nothing filled in is left out, so the input carries none.
        if (!service.isEmpty())
            input.serviceMeta = service;
        // The measurement texts and the stock are not read for a service, so a bad text there
        // cannot stop it, and the stored measurements survive the edit.
        input.measurements = savedMeasurements;
        return input;
    }

    // Read whether or not the article tracks stock, so a blank stock is refused in both cases. A
    // sign is allowed.
    const std::optional<int64_t> units = wholeNumber(ZeltoLocalText::trimmed(stock));
    if (!units)
        throw ZeltoError::invalid(QStringLiteral("Ingresa una existencia entera."));
    input.stock = *units;
    input.minimumStock = optionalUnits(minimumStock, QStringLiteral("Existencia mínima"));
    input.reorderPoint = optionalUnits(reorderPoint, QStringLiteral("Punto de reorden"));
    ZeltoLocalProductMeasurements measures;
    for (const Field field : ZeltoLocalProductMeasurements::kFields) {
        // A field without an entry counts as blank and gives no value.
        const auto typed = measurements.find(field);
        measures.value(field) = optionalDecimal(typed == measurements.end() ? QString() : typed->second,
                                                ZeltoLocalProductMeasurements::label(field));
    }
    measures.packUnits = optionalUnits(packUnits, QStringLiteral("Unidades por paquete"));
    // With each measurement and the pack units blank, the input carries no measurements at all.
    if (!measures.isEmpty())
        input.measurements = measures;
    return input;
}

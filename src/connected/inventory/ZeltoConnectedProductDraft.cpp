/*
 * Turns a connected article into the text an editing form holds, and turns that text back into the
 * JSON body of a save. The constructor copies a read article into strings, looking up its
 * subcategory in the given categories. payload() goes the other way: it checks identity and price
 * first, then the subcategory and tax treatment, then the cost, and last the fields that belong to
 * a product or to a service. count() and decimal() read the typed numbers, and the first rule
 * broken throws, so no partial body is ever returned. The payload also carries the values to
 * compare with the article read back after the save.
 */
#include "connected/inventory/ZeltoConnectedProductDraft.h"

#include <algorithm>

#include <QRegularExpression>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/JsonValue.h"

using Draft = ZeltoConnectedProductDraft;
using Measure = ZeltoConnectedProductMeasure;

namespace {

// A commission is at most 100 %, compared in millionths (a decimal holds
// at most six decimals here).
constexpr int64_t kLargestCommissionMillionths = 100'000'000;

// Returns a reference into the product, so the product must outlive its use. packUnits is a whole
// number and has no decimal field: it would fall through to the pack weight, which is why the
// constructor handles it before calling here.
const std::optional<ZeltoDecimal>& measureOf(const ZeltoConnectedProduct& product, Measure measure)
{
    switch (measure) {
    case Measure::unitLengthCm:
        return product.unitLengthCm;
    case Measure::unitWidthCm:
        return product.unitWidthCm;
    case Measure::unitHeightCm:
        return product.unitHeightCm;
    case Measure::unitWeightKg:
        return product.unitWeightKg;
    case Measure::unitVolumeM3:
        return product.unitVolumeM3;
    case Measure::packLengthCm:
        return product.packLengthCm;
    case Measure::packWidthCm:
        return product.packWidthCm;
    case Measure::packHeightCm:
        return product.packHeightCm;
    case Measure::packWeightKg:
        break;
    case Measure::packUnits:
        break;
    }
    return product.packWeightKg;
}

QString digits(const std::optional<int64_t>& value)
{
    return value ? QString::number(*value) : QString();
}

// Catches tabs, line breaks and other control characters inside the text; payload() passes a
// barcode already trimmed, so those at its ends are gone by then.
bool hasControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Cents as pesos, exactly: 1250 -> 12.5.
JsonValue pesos(int64_t cents)
{
    // Goes through decimal text instead of dividing a floating-point number by 100, so no cent is
    // lost to rounding. The parse result is used unchecked, which relies on ZeltoMoney::input()
    // writing text that ZeltoDecimal can read.
    return JsonValue::number(ZeltoDecimal::parse(ZeltoMoney::input(cents).toStdString())->toString());
}

// No value becomes a default JsonValue, not 0, so an emptied field stays distinct from a typed
// zero.
JsonValue number(const std::optional<int64_t>& value)
{
    return value ? JsonValue(*value) : JsonValue();
}

JsonValue number(const std::optional<ZeltoDecimal>& value)
{
    return value ? JsonValue::number(value->toString()) : JsonValue();
}

// A gallery address the editor may load: https with a host and no
// credentials.
std::optional<QUrl> loadable(const QString& text)
{
    // Strict mode rejects a malformed address instead of repairing it as Qt's tolerant mode would.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()
        || !url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    return url;
}

// An article needs a subcategory; where there is none to choose, say so and
// where one is made, rather than ask to choose one.
QString missingSubcategory(const std::optional<int64_t>& categoryID,
                           const std::vector<ZeltoConnectedCatalogCategory>& categories)
{
    static const QString where = QStringLiteral(
        "Un administrador o el propietario la crea en Ajustes › Catálogo e impuestos › Clasificaciones, en "
        "Subcategorías; después elígela aquí en Subcategoría.");
    // The article's own category is tried first so the message can name it. If category 4 has no
    // subcategories and category 5 has three, an article of category 4 gets the named message,
    // while one with no category gets the general one at the end.
    const auto own = std::find_if(categories.begin(), categories.end(), [&](const ZeltoConnectedCatalogCategory& c) {
        return categoryID && c.id == *categoryID;
    });
    if (own != categories.end() && own->subcategories.empty())
        return QStringLiteral("La categoría «%1» no tiene subcategorías y cada artículo necesita una. %2")
            .arg(own->name, where);
    // Also true for an empty list, so a catalog without categories gets this message too.
    if (std::all_of(categories.begin(), categories.end(),
                    [](const ZeltoConnectedCatalogCategory& c) { return c.subcategories.empty(); }))
        return QStringLiteral("El catálogo todavía no tiene subcategorías y cada artículo necesita una. ") + where;
    return QStringLiteral("Selecciona una subcategoría y un tratamiento fiscal vigentes.");
}

}  // namespace

// These strings are keys of the save's body, so changing one changes what is sent. The last
// measure is returned after the switch so that all paths return a value; with no default case, a
// compiler can warn when a new measure is left out.
const char* ZeltoConnectedProductMeasures::rawValue(Measure measure)
{
    switch (measure) {
    case Measure::unitLengthCm:
        return "unitLengthCm";
    case Measure::unitWidthCm:
        return "unitWidthCm";
    case Measure::unitHeightCm:
        return "unitHeightCm";
    case Measure::unitWeightKg:
        return "unitWeightKg";
    case Measure::unitVolumeM3:
        return "unitVolumeM3";
    case Measure::packLengthCm:
        return "packLengthCm";
    case Measure::packWidthCm:
        return "packWidthCm";
    case Measure::packHeightCm:
        return "packHeightCm";
    case Measure::packWeightKg:
        return "packWeightKg";
    case Measure::packUnits:
        break;
    }
    return "packUnits";
}

// Besides naming the field, this text is built into the refusals of count() and decimal().
QString ZeltoConnectedProductMeasures::label(Measure measure)
{
    switch (measure) {
    case Measure::unitLengthCm:
        return QStringLiteral("Largo (cm)");
    case Measure::unitWidthCm:
        return QStringLiteral("Ancho (cm)");
    case Measure::unitHeightCm:
        return QStringLiteral("Alto (cm)");
    case Measure::unitWeightKg:
        return QStringLiteral("Peso (kg)");
    case Measure::unitVolumeM3:
        return QStringLiteral("Volumen (m³)");
    case Measure::packLengthCm:
        return QStringLiteral("Largo de empaque (cm)");
    case Measure::packWidthCm:
        return QStringLiteral("Ancho de empaque (cm)");
    case Measure::packHeightCm:
        return QStringLiteral("Alto de empaque (cm)");
    case Measure::packWeightKg:
        return QStringLiteral("Peso de empaque (kg)");
    case Measure::packUnits:
        break;
    }
    return QStringLiteral("Unidades por empaque");
}

bool ZeltoConnectedProductMeasures::isCount(Measure measure)
{
    return measure == Measure::packUnits;
}

// The categories are needed only when the article gives its subcategory by number and not by
// document id.
Draft::ZeltoConnectedProductDraft(const std::optional<ZeltoConnectedProduct>& article,
                                  const std::vector<ZeltoConnectedCatalogCategory>& categories)
{
    // A new article keeps the member defaults: a product that tracks stock, starting at "0".
    if (!article)
        return;
    const ZeltoConnectedProduct& p = *article;
    kind = p.kind;
    name = p.name;
    description = p.description.value_or(QString());
    sku = p.sku;
    barcode = p.barcode.value_or(QString());
    price = ZeltoMoney::input(p.priceCents);
    cost = text(p.cost);
    // The draft identifies a subcategory by document id alone, so a numeric id is translated
    // through the categories. If none matches, the field stays empty and payload() refuses the
    // draft until one is chosen.
    if (p.subcategoryDocumentID) {
        subcategory = *p.subcategoryDocumentID;
    } else if (p.subcategoryID) {
        for (const ZeltoConnectedCatalogCategory& category : categories) {
            const auto found = std::find_if(category.subcategories.begin(), category.subcategories.end(),
                                            [&](const auto& sub) { return sub.id == *p.subcategoryID; });
            if (found != category.subcategories.end()) {
                subcategory = found->documentId;
                break;
            }
        }
    }
    categoryID = p.categoryID;
    fiscalCode = p.taxCategoryCode.value_or(QString());
    // For an existing article this is its current stock; payload() leaves it out when editing, so
    // a save here does not send it.
    initialStock = QString::number(p.stock);
    trackStock = p.trackStock;
    isGlobal = p.isGlobal;
    if (p.serviceMeta) {
        requiresStaff = p.serviceMeta->requiresStaff.value_or(false);
        duration = digits(p.serviceMeta->durationMinutes);
        commission = text(p.serviceMeta->commissionPercent);
        serviceNotes = p.serviceMeta->notesTemplate.value_or(QString());
    }
    minimum = digits(p.minStock);
    reorder = digits(p.reorderPoint);
    // Fills an entry for all ten measures, blank where there is no value. A new draft's map has no
    // entries, and the defaulted comparison treats those two states as different.
    for (const Measure measure : ZeltoConnectedProductMeasures::kAll)
        measures[measure] = measure == Measure::packUnits ? digits(p.packUnits) : text(measureOf(p, measure));
    imageIDs = p.imageIDs;
    for (const ZeltoConnectedProduct::Media& media : p.gallery) {
        // Only the address is skipped here. The image's id stays in imageIDs, so an image that
        // cannot be shown is still sent with the save.
        if (!media.id || !media.url)
            continue;
        if (const std::optional<QUrl> url = loadable(*media.url))
            imageURLs[*media.id] = *url;
    }
}

std::optional<int64_t> Draft::count(const QString& typed, const QString& label)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The pattern lets a sign through so that "+5" is read as 5, and "-5" is refused by the range
    // check below. "1.5" fails the pattern itself.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = integer.match(trimmed).hasMatch();
    // A long run of digits can match the pattern and still overflow; toLongLong then clears ok,
    // and the text is refused instead of being read as 0.
    const qlonglong value = ok ? trimmed.toLongLong(&ok) : 0;
    if (!ok || value < 0 || value > kLargestCount)
        throw ZeltoError::invalid(label + QStringLiteral(" debe ser un número entero mayor o igual a cero."));
    return int64_t(value);
}

std::optional<ZeltoDecimal> Draft::decimal(const QString& typed, const QString& label)
{
    QString trimmed = typed.trimmed();
    // A comma is always the decimal point and never a thousands separator: "12,5" reads as 12.5
    // and "1,234" as 1.234, while "1,234.5" becomes "1.234.5" and is refused.
    trimmed.replace(QLatin1Char(','), QLatin1Char('.'));
    if (trimmed.isEmpty())
        return std::nullopt;
    // There is no place for a sign, so negative values are refused, as is ".5", which lacks a
    // whole digit.
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,6})?$"));
    std::optional<ZeltoDecimal> value;
    if (form.match(trimmed).hasMatch())
        value = ZeltoDecimal::parse(trimmed.toStdString());
    // The label is lowercased to sit inside the sentence: "abc" typed in "Largo (cm)" gives
    // "Revisa el valor de largo (cm)."
    if (!value)
        throw ZeltoError::invalid(QStringLiteral("Revisa el valor de ") + label.toLower() + QLatin1Char('.'));
    return value;
}

QString Draft::text(const std::optional<ZeltoDecimal>& value)
{
    return value ? QString::fromStdString(value->toString()) : QString();
}

void Draft::makeMain(int64_t id)
{
    // Removing first keeps the id from appearing twice: with 3, 7, 9, making 9 the main image
    // gives 9, 3, 7. An id not yet listed is simply added in front.
    remove(id);
    imageIDs.insert(imageIDs.begin(), id);
}

void Draft::remove(int64_t id)
{
    std::erase(imageIDs, id);
}

Draft::Payload Draft::payload(bool editing, const std::vector<ZeltoConnectedCatalogCategory>& categories,
                              const std::vector<TaxTreatment>& treatments) const
{
    const QString trimmedName = name.trimmed();
    const QString trimmedSKU = sku.trimmed();
    const QString trimmedBarcode = barcode.trimmed();
    const std::optional<int64_t> priceCents = ZeltoMoney::cents(price);
    // The price must be at least one cent. An empty SKU or barcode passes, as only their length
    // and the barcode's characters are checked. Lengths count UTF-16 units, so a character outside
    // the basic plane counts as two.
    if (trimmedName.isEmpty() || trimmedName.size() > kLongestName || trimmedSKU.size() > kLongestSKU
        || trimmedBarcode.size() > kLongestBarcode || hasControl(trimmedBarcode) || !priceCents || *priceCents < 1)
        throw ZeltoError::invalid(QStringLiteral("Revisa el nombre, el precio y los identificadores del artículo."));

    // Points into the caller's categories and is used until the payload is built. The !found test
    // keeps the first match if a document id is repeated.
    const ZeltoConnectedCatalogCategory::Subcategory* found = nullptr;
    for (const ZeltoConnectedCatalogCategory& category : categories)
        for (const ZeltoConnectedCatalogCategory::Subcategory& sub : category.subcategories)
            if (!found && sub.documentId == subcategory)
                found = &sub;
    const auto treatment = std::find_if(treatments.begin(), treatments.end(),
                                         [&](const TaxTreatment& t) { return t.code == fiscalCode; });
    // The empty test matters even after a match: a subcategory read with an empty document id
    // would otherwise match a draft where none was chosen. The tax treatment below is guarded in
    // the same way.
    if (!found || subcategory.isEmpty())
        throw ZeltoError::invalid(missingSubcategory(categoryID, categories));
    if (treatment == treatments.end() || fiscalCode.isEmpty())
        throw ZeltoError::invalid(QStringLiteral("Selecciona una subcategoría y un tratamiento fiscal vigentes."));

    const bool service = kind == Kind::service;
    JsonValue body = JsonValue::emptyObject();
    body.append("name", trimmedName);
    body.append("sku", trimmedSKU);
    body.append("description", description);
    body.append("barcodeText", trimmedBarcode);
    body.append("price", pesos(*priceCents));
    body.append("kind", ZeltoConnectedProduct::rawValue(kind));
    body.append("isService", service);
    // The draft's trackStock starts true and may still be so on a service, so the kind has the
    // last word here and in the confirmation.
    body.append("trackStock", !service && trackStock);
    body.append("subcategoryDocumentId", found->documentId);
    body.append("taxCategoryCode", treatment->code);
    JsonValue images = JsonValue::emptyArray();
    // Order carries meaning: the first id is the main image.
    for (const int64_t id : imageIDs)
        images.push(id);
    body.append("images", std::move(images));
    // An edited product already offered to every branch keeps that by
    // leaving the key out.
    if (service)
        body.append("isGlobal", isGlobal);
    else if (!editing || !isGlobal)
        body.append("isGlobal", false);

    // Cost has several outcomes: a readable amount is sent, unreadable text is refused, and empty
    // text sends an empty value when editing but leaves the key out for a new article. Unlike the
    // price, it has no one-cent minimum.
    if (const std::optional<int64_t> costCents = ZeltoMoney::cents(cost))
        body.append("cost", pesos(*costCents));
    else if (!cost.isEmpty())
        throw ZeltoError::invalid(QStringLiteral("Revisa el costo del artículo."));
    else if (editing)
        body.append("cost", JsonValue());

    if (!service) {
        // Sent only for a new product that tracks stock; blank text leaves the key out.
        if (!editing && trackStock)
            if (const std::optional<int64_t> stock = count(initialStock, QStringLiteral("Existencia inicial")))
                body.append("initialStock", *stock);
        // These two keys and the ten measures are sent even when blank, so clearing a field in the
        // form reaches the body.
        body.append("minStock", number(count(minimum, QStringLiteral("Existencia mínima"))));
        body.append("reorderPoint", number(count(reorder, QStringLiteral("Punto de reorden"))));
        for (const Measure measure : ZeltoConnectedProductMeasures::kAll) {
            const auto typed = measures.find(measure);
            const QString text = typed == measures.end() ? QString() : typed->second;
            const QString label = ZeltoConnectedProductMeasures::label(measure);
            body.append(ZeltoConnectedProductMeasures::rawValue(measure),
                        ZeltoConnectedProductMeasures::isCount(measure) ? number(count(text, label))
                                                                         : number(decimal(text, label)));
        }
    } else {
        const std::optional<int64_t> minutes = count(duration, QStringLiteral("Duración"));
        const std::optional<ZeltoDecimal> percent = decimal(commission, QStringLiteral("Comisión"));
        // Scaling by a million compares exactly: 12.5 becomes 12,500,000 and 100 becomes
        // 100,000,000, which passes, while 100.000001 becomes 100,000,001 and is refused.
        // decimal() allows at most fifteen digits in total, so the scaled number fits in 64 bits.
        if (percent && *percent->scaledRounded(6) > kLargestCommissionMillionths)
            throw ZeltoError::invalid(QStringLiteral("La comisión debe estar entre 0% y 100%."));
        // count() accepts zero, so a duration of 0 has to be refused separately; blank means no
        // duration.
        if (minutes && *minutes == 0)
            throw ZeltoError::invalid(QStringLiteral("La duración debe ser mayor a cero."));
        JsonValue meta = JsonValue::emptyObject();
        meta.append("requiresStaff", requiresStaff);
        meta.append("notesTemplate", serviceNotes);
        // Unlike a product's blank measures, a blank duration or commission leaves its key out of
        // serviceMeta.
        if (minutes)
            meta.append("durationMinutes", *minutes);
        if (percent)
            meta.append("commissionPercent", JsonValue::number(percent->toString()));
        body.append("serviceMeta", std::move(meta));
    }

    Payload result;
    result.body = writeJsonBytes(body);
    // Filled by position, so the order must follow the members of
    // ZeltoDirectoryProductConfirmation. It repeats the values as sent, trimmed and with stock
    // tracking off for a service, not the raw draft text.
    result.confirmation = {trimmedName,        trimmedSKU,     *priceCents, kind, !service && trackStock,
                           found->documentId, treatment->code, trimmedBarcode, imageIDs};
    return result;
}

/*
 * Decodes a service article into a ZeltoConnectedProduct, checking it on the way, and writes its
 * pictures and service details back to JSON. fromJson reads plain fields straight from their keys,
 * sends the price through cents(), and derives the barcode, the image ids and the photo source
 * from several keys at once. The gallery has to be read before the image ids, and both before the
 * photo source, as each step uses the one before. Nothing is returned for an article that breaks a
 * rule: it throws JsonError or ZeltoConnectedCatalogError.
 */
#include "connected/catalog/ZeltoConnectedProduct.h"

#include <algorithm>

#include "connected/catalog/ZeltoConnectedCatalogError.h"
#include "connected/catalog/ZeltoConnectedCatalogJson.h"

namespace {

using namespace ZeltoConnectedJson;
using ZeltoConnectedCatalogJson::optionalDecimal;

// Compares with '0' to '9' directly, so digits of other scripts, which QChar::isDigit would take,
// are refused. An empty text is not digits.
bool isDigits(const QString& text, qsizetype maximumBytes)
{
    // Digits are ASCII, so characters and UTF-8 bytes count alike.
    return !text.isEmpty() && text.size() <= maximumBytes
           && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A trimmed text, or nothing when nothing is left.
std::optional<QString> trimmedText(const std::optional<QString>& text)
{
    // "  750 " becomes "750", while "   " becomes nothing, so callers need not tell a blank text
    // from a missing one.
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Both fields are optional, so an empty object still makes an entry and keeps its place in the
// gallery.
ZeltoConnectedProduct::Media media(const JsonValue& json)
{
    object(json, "images");
    ZeltoConnectedProduct::Media entry;
    entry.id = optionalInteger(json, "id");
    entry.url = optionalString(json, "url");
    return entry;
}

// Does not check for an object itself; the decoder passes what optionalObject found.
ZeltoConnectedProduct::ServiceMeta serviceMeta(const JsonValue& json)
{
    ZeltoConnectedProduct::ServiceMeta meta;
    meta.durationMinutes = optionalInteger(json, "durationMinutes");
    meta.requiresStaff = optionalBool(json, "requiresStaff");
    meta.commissionPercent = optionalDecimal(json, "commissionPercent");
    meta.notesTemplate = optionalString(json, "notesTemplate");
    return meta;
}

std::optional<ZeltoProductPhotoSource> photoSource(const std::vector<ZeltoConnectedProduct::Media>& gallery,
                                                   const std::vector<int64_t>& imageIDs,
                                                   const std::optional<QString>& imageURL)
{
    // Stands in for the media id when the chosen picture has none of its own.
    const std::optional<int64_t> firstID = imageIDs.empty() ? std::nullopt : std::optional(imageIDs.front());
    // Takes the first entry with a URL that httpsURL accepts, which need not be the first entry.
    // With imageIDs {7}, a first entry without a URL and a second with a good URL but no id, the
    // result is the second's URL with media id 7.
    for (const auto& entry : gallery) {
        if (!entry.url)
            continue;
        if (auto url = ZeltoProductPhotoSource::httpsURL(*entry.url))
            return ZeltoProductPhotoSource{*url, entry.id ? entry.id : firstID};
    }
    // The single image URL counts only when no gallery entry could be used.
    if (imageURL) {
        if (auto url = ZeltoProductPhotoSource::httpsURL(*imageURL))
            return ZeltoProductPhotoSource{*url, firstID};
    }
    return std::nullopt;
}

}  // namespace

std::optional<QUrl> ZeltoConnectedProduct::imageURL() const
{
    if (!photoSource)
        return std::nullopt;
    return photoSource->url;
}

int64_t ZeltoConnectedProduct::cents(const ZeltoDecimal& pesos)
{
    if (pesos.isNegative())
        throw ZeltoConnectedCatalogError::invalidResponse();
    // 12.345 pesos scale to 1234.5 and round to 1235 cents. An empty result, meaning no such whole
    // number could be given, is refused like a price above the limit; exactly kLargestPriceCents
    // passes.
    const auto cents = pesos.scaledRounded(2);
    if (!cents || *cents > kLargestPriceCents)
        throw ZeltoConnectedCatalogError::invalidResponse();
    return *cents;
}

QString ZeltoConnectedProduct::rawValue(Kind kind)
{
    // These texts must stay the same as those kindFromRaw compares with, or a written kind would
    // not read back.
    return kind == Kind::service ? QStringLiteral("service") : QStringLiteral("product");
}

std::optional<ZeltoConnectedProduct::Kind> ZeltoConnectedProduct::kindFromRaw(const QString& text)
{
    if (text == QLatin1String("product"))
        return Kind::product;
    if (text == QLatin1String("service"))
        return Kind::service;
    return std::nullopt;
}

template <>
ZeltoConnectedProduct ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(const JsonValue& json)
{
    using Product = ZeltoConnectedProduct;
    object(json, "product");
    Product product;
    product.documentID = requiredString(json, "documentId");
    product.numericID = optionalInteger(json, "id");
    // The numeric id may be missing, but a given one must lie between 1 and kLargestNumericID, so
    // 0 is refused.
    if (product.numericID && (*product.numericID < 1 || *product.numericID > Product::kLargestNumericID))
        throw ZeltoConnectedCatalogError::invalidResponse();
    product.name = requiredString(json, "name");
    product.sku = requiredString(json, "sku");
    product.stock = requiredInteger(json, "stock");
    const auto kind = Product::kindFromRaw(requiredString(json, "kind"));
    if (!kind)
        throw JsonError("\"kind\": neither product nor service");
    product.kind = *kind;
    product.isGlobal = requiredBool(json, "isGlobal");
    product.branchID = optionalString(json, "branchDocumentId");
    // Repeats what "kind" says and may be left out; when given, it must agree, so kind "product"
    // with isService true is refused.
    const std::optional<bool> isService = optionalBool(json, "isService");
    // The document id is not trimmed: an id of spaces is the service's own.
    if (product.documentID.isEmpty() || product.name.trimmed().isEmpty()
        || (isService && *isService != product.isService()))
        throw ZeltoConnectedCatalogError::invalidResponse();
    // The key is read before the kind is tested, so a service that lacks "trackStock" is still
    // refused, while one that sends true ends up with false.
    product.trackStock = requiredBool(json, "trackStock") && product.kind == Product::Kind::product;
    product.priceCents = Product::cents(ZeltoConnectedCatalogJson::requiredDecimal(json, "price"));
    product.tenantProductID = optionalString(json, "tenant_product_id");
    product.categoryID = optionalInteger(json, "categoryId");
    product.subcategoryID = optionalInteger(json, "subcategoryId");
    product.taxCategoryCode = optionalString(json, "taxCategoryCode");
    product.description = optionalString(json, "description");
    // Unlike the price, the cost stays a decimal and does not pass through cents().
    product.cost = optionalDecimal(json, "cost");
    product.subcategoryDocumentID = optionalString(json, "subcategoryDocumentId");
    if (const JsonValue* meta = ZeltoConnectedCatalogJson::optionalObject(json, "serviceMeta"))
        product.serviceMeta = serviceMeta(*meta);
    product.unitLengthCm = optionalDecimal(json, "unitLengthCm");
    product.unitWidthCm = optionalDecimal(json, "unitWidthCm");
    product.unitHeightCm = optionalDecimal(json, "unitHeightCm");
    product.unitWeightKg = optionalDecimal(json, "unitWeightKg");
    product.unitVolumeM3 = optionalDecimal(json, "unitVolumeM3");
    product.packLengthCm = optionalDecimal(json, "packLengthCm");
    product.packWidthCm = optionalDecimal(json, "packWidthCm");
    product.packHeightCm = optionalDecimal(json, "packHeightCm");
    product.packWeightKg = optionalDecimal(json, "packWeightKg");
    product.packUnits = optionalInteger(json, "packUnits");
    product.minStock = optionalInteger(json, "minStock");
    product.reorderPoint = optionalInteger(json, "reorderPoint");

    // "barcode_text" is an older spelling, read only when the newer key is
    // missing or null.
    std::optional<QString> barcodeText = optionalString(json, "barcodeText");
    if (!barcodeText)
        barcodeText = optionalString(json, "barcode_text");
    const std::optional<QString> gtin = trimmedText(optionalString(json, "gtin"));
    // A blank barcode gives way to the GTIN. With barcodeText "  " and gtin "07501234", the
    // barcode is "07501234", and being all digits it is legacyNumericGTIN as well; with
    // barcodeText "A1" the GTIN is not used and legacyNumericGTIN stays empty.
    if (auto barcode = trimmedText(barcodeText)) {
        product.barcode = std::move(barcode);
    } else {
        product.barcode = gtin;
        // A GTIN with letters, or longer than 20 digits, still serves as the barcode but is not
        // marked as numeric.
        if (gtin && isDigits(*gtin, 20))
            product.legacyNumericGTIN = gtin;
    }

    // Missing or null images leave the gallery empty; any other value must be an array, or the
    // article is refused.
    if (optional(json, "images"))
        for (const JsonValue& item : requiredArray(json, "images"))
            product.gallery.push_back(media(item));
    // A given "imageIds" replaces the gallery's ids and is not merged with them. Without it, the
    // ids follow gallery order and entries lacking one are skipped: 4, none, 9 gives 4, 9.
    if (auto ids = ZeltoConnectedCatalogJson::optionalIntegers(json, "imageIds")) {
        product.imageIDs = std::move(*ids);
    } else {
        for (const auto& entry : product.gallery)
            if (entry.id)
                product.imageIDs.push_back(*entry.id);
    }
    const std::optional<QString> imageURL = optionalString(json, "imageUrl");
    // Comes last because it reads the finished gallery and image ids.
    product.photoSource = photoSource(product.gallery, product.imageIDs, imageURL);
    return product;
}

JsonValue toJson(const ZeltoConnectedProduct::Media& media)
{
    // Starts as an object, so an entry with neither field is written as {} and not as null.
    JsonValue json = JsonValue::emptyObject();
    if (media.id)
        json.append("id", JsonValue(*media.id));
    if (media.url)
        json.append("url", JsonValue(*media.url));
    return json;
}

JsonValue toJson(const ZeltoConnectedProduct::ServiceMeta& meta)
{
    JsonValue json = JsonValue::emptyObject();
    if (meta.durationMinutes)
        json.append("durationMinutes", JsonValue(*meta.durationMinutes));
    if (meta.requiresStaff)
        json.append("requiresStaff", JsonValue(*meta.requiresStaff));
    // Written as a number from the decimal's own text, without a detour through a binary double
    // that could change its digits.
    if (meta.commissionPercent)
        json.append("commissionPercent", JsonValue::number(meta.commissionPercent->toString()));
    if (meta.notesTemplate)
        json.append("notesTemplate", JsonValue(*meta.notesTemplate));
    return json;
}

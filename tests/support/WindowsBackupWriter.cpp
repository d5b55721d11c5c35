/*
 * Builds JSON files of a local business by walking a ZeltoDemoState into a JsonStreamWriter, and
 * derives the states to compare with what an import of them gives back. snapshot() drives the
 * writing: it emits the top-level keys in order and calls the smaller writers for nested objects,
 * all appending to the same stream. One Assets object travels along and gathers photos, so file()
 * has to finish the snapshot before it can list them. representable() shapes a state to what these
 * writers can express, since sale() writes just the first payment part, and imported() works out
 * the expected result.
 */
#include "support/WindowsBackupWriter.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include "domain/ZeltoLocalRaster.h"
#include "domain/ZeltoSamplePictures.h"
#include "platform/JsonStreamWriter.h"
#include "platform/ZeltoCrypto.h"
#include "support/LargeBusiness.h"

namespace WindowsBackupWriter {

namespace {

// QUuid prints its hex digits in lowercase, and WithoutBraces drops the enclosing braces. The keys
// of "cashControls" and the "shiftId" fields both come from here, which keeps them equal as text.
QString lower(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// The final Z of the pattern is plain text that QDateTime does not check, so the conversion to UTC
// must come first. A sale at 18:30 in a zone six hours behind UTC is written as 00:30 of the next
// day.
QString timestamp(ZeltoDate date)
{
    return date.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// The sample pictures representable() leaves on a product; it removes the other samples, so adding
// a name here changes the states it returns.
bool windowsSample(const QString& name)
{
    return name == QLatin1String("agua") || name == QLatin1String("americano") || name == QLatin1String("capuchino");
}

// The photos of a migration file, one asset per distinct picture.
struct Assets {
    // Set before the snapshot is written. While false, a photo that is not a sample stays in the
    // document as the product holds it, and `files` stays empty.
    bool enabled = false;
    // Keyed by the whole image text, so two products with the same data URL share one asset.
    QHash<QString, QString> pathByImage;
    // In order of first use. The number in a path is the entry's index here, so entries must not
    // be removed or reordered.
    std::vector<std::pair<QString, ZeltoLocalRaster::File>> files;

    // Returns the text to write for a product's image and, when assets are enabled, records the
    // picture on its first use. Order lines repeat the products of the catalog, so the same image
    // is asked for many times in one document.
    QString reference(const QString& image)
    {
        // Samples are tested before `enabled`, so they become an "/images/" path in both kinds of
        // file and never enter the assets.
        if (ZeltoSamplePictures::isSample(image))
            return QStringLiteral("/images/%1.webp").arg(image);
        if (!enabled)
            return image;
        const auto found = pathByImage.constFind(image);
        if (found != pathByImage.constEnd())
            return *found;
        const std::optional<ZeltoLocalRaster::File> file = ZeltoLocalRaster::dataURL(image);
        // Text that cannot be read as a data URL is passed through unchanged and uses up no
        // number.
        if (!file)
            return image;
        const std::string_view subtype = rawValue(file->format);
        // The size is read before the new entry is added: the first picture gets number 0, the
        // second 1. The extension is the format's raw value, which file() also uses for the "mime"
        // field.
        const QString path = QStringLiteral("/windows-assets/%1.%2")
                                 .arg(QString::number(files.size()), QString::fromLatin1(subtype.data(), qsizetype(subtype.size())));
        pathByImage.insert(image, path);
        files.emplace_back(path, *file);
        return path;
    }
};

// The same fixed branch and register for every order and shift. The two names must match the
// receiptBranchName and receiptRegisterName that imported() sets.
void scope(JsonStreamWriter& json)
{
    json.beginObject();
    json.key("branchId");
    json.string(std::string_view("zelto-local"));
    json.key("branchName");
    json.string(std::string_view("Local"));
    json.key("registerId");
    json.string(std::string_view("zelto-local-register"));
    json.key("registerName");
    json.string(std::string_view("Caja local"));
    json.endObject();
}

// Leaves the key out when there is no text. A present but empty text is still written, as an empty
// string.
void optionalText(JsonStreamWriter& json, std::string_view key, const std::optional<QString>& text)
{
    if (!text)
        return;
    json.key(key);
    json.string(*text);
}

void customer(JsonStreamWriter& json, const ZeltoCustomer& customer)
{
    json.beginObject();
    json.key("id");
    json.string(customer.id);
    json.key("name");
    json.string(customer.name);
    optionalText(json, "email", customer.email);
    optionalText(json, "phone", customer.phone);
    optionalText(json, "whatsapp", customer.whatsapp);
    optionalText(json, "address", customer.address);
    json.key("creditEnabled");
    json.boolean(false);
    json.key("creditLimitCents");
    json.integer(0);
    json.endObject();
}

// `stock` is what the file states; the catalog moves stock below zero into
// its adjustments.
void writeProduct(JsonStreamWriter& json, const ZeltoProduct& product, int64_t priceCents, int64_t stock, Assets& assets)
{
    // A product without inventory details is written with the default ones, so the keys below that
    // do not depend on an option are present for every product.
    const ZeltoProductInventoryDetails details = product.inventoryDetails.value_or(ZeltoProductInventoryDetails());
    json.beginObject();
    json.key("id");
    json.string(product.id);
    json.key("name");
    json.string(product.name);
    json.key("sku");
    json.string(product.sku);
    json.key("barcode");
    json.string(product.barcode);
    json.key("category");
    json.string(product.category);
    json.key("subcategory");
    json.string(details.subcategory);
    json.key("description");
    json.string(details.description);
    json.key("image");
    json.string(product.image ? assets.reference(*product.image) : QString());
    json.key("kind");
    json.string(rawValue(details.kind));
    json.key("trackInventory");
    // Tracking is told by whether the product has a stock at all, not by the number: a stock of 0
    // is still tracked. "stock" is written in either case.
    json.boolean(product.stock.has_value());
    json.key("stock");
    json.integer(stock);
    json.key("priceCents");
    json.integer(priceCents);
    json.key("costCents");
    json.integer(details.costCents);
    if (details.minimumStock) {
        json.key("minStock");
        json.integer(*details.minimumStock);
    }
    if (details.reorderPoint) {
        json.key("reorderPoint");
        json.integer(*details.reorderPoint);
    }
    if (details.measurements) {
        for (const ZeltoLocalProductMeasurements::Field field : ZeltoLocalProductMeasurements::kFields) {
            // Indexed by the numeric value of the field, so the order here must follow the
            // enumerators, and a new field needs its key in the same position.
            static const char* const kKeys[] = {"unitLengthCm", "unitWidthCm",  "unitHeightCm",
                                                "unitWeightKg", "unitVolumeM3", "packLengthCm",
                                                "packWidthCm",  "packHeightCm", "packWeightKg"};
            // Tests whether a measurement is present, not whether it is nonzero. The decimal goes
            // out as its own text, with no conversion to double in between.
            if (const std::optional<ZeltoDecimal>& value = details.measurements->value(field)) {
                json.key(kKeys[size_t(field)]);
                json.numberText(value->toString());
            }
        }
        if (details.measurements->packUnits) {
            json.key("packUnits");
            json.integer(*details.measurements->packUnits);
        }
    }
    if (details.serviceMeta) {
        const ZeltoLocalProductServiceMetadata& service = *details.serviceMeta;
        json.key("serviceMeta");
        json.beginObject();
        if (service.durationMinutes) {
            json.key("durationMinutes");
            json.integer(*service.durationMinutes);
        }
        json.key("requiresStaff");
        json.boolean(service.requiresStaff);
        if (service.commissionPercent) {
            json.key("commissionPercent");
            json.numberText(service.commissionPercent->toString());
        }
        json.key("notesTemplate");
        json.string(service.notesTemplate);
        json.endObject();
    }
    json.key("tax");
    json.beginObject();
    json.key("kind");
    json.string(std::string_view(details.taxExempt ? "exempt" : "included"));
    // An exempt product has no rate in the file, so a taxBasisPoints it may still hold is not
    // written.
    if (!details.taxExempt) {
        json.key("basisPoints");
        json.integer(product.taxBasisPoints);
    }
    json.endObject();
    json.endObject();
}

// Used alike for the order in progress, held orders and the order inside a sale. The keys are the
// same for all three, except that "discountReason" appears just when there is one.
void order(JsonStreamWriter& json, const ZeltoOrder& order, Assets& assets)
{
    json.beginObject();
    json.key("id");
    json.string(lower(order.id));
    json.key("number");
    json.integer(order.number);
    json.key("createdAt");
    // "createdAt" is always written; an order without one gets a default ZeltoDate.
    // representable() fills the gap beforehand, so that its states have a time of their own.
    json.string(timestamp(order.createdAt.value_or(ZeltoDate())));
    json.key("scope");
    scope(json);
    json.key("customer");
    customer(json, order.customer);
    json.key("lines");
    json.beginArray();
    for (const ZeltoOrderLine& line : order.lines) {
        json.beginObject();
        json.key("product");
        // The product inside a line carries the line's unit price as "priceCents", while
        // "basePriceCents" below keeps the product's own price. Its stock is written as stored,
        // even below zero, because just the catalog splits off adjustments.
        writeProduct(json, line.product, line.unitCents(), line.product.storedStock(), assets);
        json.key("quantity");
        json.integer(line.quantity);
        json.key("basePriceCents");
        json.integer(line.product.priceCents);
        json.endObject();
    }
    json.endArray();
    json.key("discount");
    json.beginObject();
    json.key("kind");
    // The one stored value has two meanings, told apart by the kind: 1500 is 15.00 in money when
    // fixed, and 15 percent as basis points when a percentage. No discount writes no value at all.
    switch (order.discount.kind) {
    case ZeltoDiscount::Kind::none:
        json.string(std::string_view("none"));
        break;
    case ZeltoDiscount::Kind::fixed:
        json.string(std::string_view("fixed"));
        json.key("amountCents");
        json.integer(order.discount.value);
        break;
    case ZeltoDiscount::Kind::percentage:
        json.string(std::string_view("percent"));
        json.key("basisPoints");
        json.integer(order.discount.value);
        break;
    }
    json.endObject();
    json.key("note");
    json.string(order.notes);
    json.key("saleDate");
    // Without a sale date the key stays, with an empty string, unlike the optional texts that are
    // left out.
    json.string(order.saleDate ? timestamp(*order.saleDate) : QString());
    optionalText(json, "discountReason", order.discountReason);
    json.key("printReceipt");
    json.boolean(true);
    json.endObject();
}

void sale(JsonStreamWriter& json, const ZeltoSale& sale, Assets& assets)
{
    // Requires at least one payment part, since front() on an empty list is undefined. Further
    // parts are not written, which is why representable() folds a mixed payment into one part
    // first.
    const ZeltoPaymentPart& part = sale.payment.parts.front();
    json.beginObject();
    json.key("id");
    json.string(lower(sale.id));
    json.key("idempotencyKey");
    // Built from the id of the order, not of the sale, so it differs from the "id" above.
    json.string(QStringLiteral("local:") + lower(sale.order.id));
    json.key("mode");
    json.string(std::string_view("local"));
    json.key("order");
    order(json, sale.order, assets);
    json.key("totals");
    json.beginObject();
    const ZeltoTotals& totals = sale.totals;
    json.key("grossCents");
    // Gross is rebuilt by adding the discount back to the total: a total of 9000 cents after a
    // discount of 1000 gives 10000.
    json.integer(totals.totalCents() + totals.discountCents());
    json.key("discountCents");
    json.integer(totals.discountCents());
    json.key("subtotalCents");
    json.integer(totals.subtotalCents());
    json.key("taxCents");
    json.integer(totals.taxCents());
    json.key("totalCents");
    json.integer(totals.totalCents());
    json.key("units");
    json.integer(sale.order.units());
    json.key("lines");
    json.beginArray();
    // Totals and order lines are matched by position, so the order needs at least as many lines as
    // the totals, in the same sequence. Product and gross come from the order line, the other
    // amounts from the totals.
    for (size_t i = 0; i < totals.lines.size(); ++i) {
        const ZeltoOrderLine& line = sale.order.lines[i];
        json.beginObject();
        json.key("productId");
        json.string(line.id());
        json.key("grossCents");
        json.integer(line.grossCents());
        json.key("discountCents");
        json.integer(totals.lines[i].discountCents);
        json.key("subtotalCents");
        json.integer(totals.lines[i].netCents);
        json.key("taxCents");
        json.integer(totals.lines[i].taxCents);
        json.key("totalCents");
        json.integer(totals.lines[i].totalCents());
        json.endObject();
    }
    json.endArray();
    json.key("fiscal");
    json.beginObject();
    json.key("version");
    json.integer(2);
    json.key("pricingMode");
    json.string(std::string_view("taxInclusive"));
    json.key("roundingMode");
    json.string(std::string_view("perLine"));
    json.endObject();
    json.endObject();
    json.key("payment");
    json.beginObject();
    json.key("method");
    json.string(rawValue(part.tender));
    json.key("receivedCents");
    json.integer(part.receivedCents);
    if (!part.reference.isEmpty()) {
        json.key("reference");
        json.string(part.reference);
    }
    // Written for tenders other than cash, and always true; a cash payment lacks the key.
    if (part.tender != ZeltoTender::cash) {
        json.key("operatorConfirmed");
        json.boolean(true);
    }
    json.endObject();
    json.key("changeCents");
    json.integer(part.changeCents());
    json.key("createdAt");
    json.string(timestamp(sale.createdAt));
    json.key("shiftId");
    json.string(lower(sale.shiftID));
    json.key("status");
    json.string(std::string_view(sale.cancellation ? "cancelled" : "paid"));
    if (sale.cancellation) {
        json.key("cancelledAt");
        json.string(timestamp(sale.cancellation->date));
        json.key("cancellationReason");
        json.string(sale.cancellation->reason);
    }
    json.endObject();
}

// A shift without a closure has neither "closedAt" nor "countedCents". The expected cash, the
// difference and the notes of a closure go into control() instead.
void shift(JsonStreamWriter& json, const ZeltoShift& shift)
{
    json.beginObject();
    json.key("id");
    json.string(lower(shift.id));
    json.key("scope");
    scope(json);
    json.key("openedAt");
    json.string(timestamp(shift.openedAt));
    if (shift.closure) {
        json.key("closedAt");
        json.string(timestamp(shift.closure->date));
        json.key("countedCents");
        json.integer(shift.closure->countedCents);
    }
    json.key("openingCents");
    json.integer(shift.openingCents);
    json.key("movements");
    json.beginArray();
    for (const ZeltoCashMovement& movement : shift.movements) {
        json.beginObject();
        json.key("id");
        json.string(lower(movement.id));
        json.key("kind");
        json.string(std::string_view(movement.kind == ZeltoCashMovement::Kind::income ? "in" : "out"));
        json.key("amountCents");
        json.integer(movement.amountCents);
        json.key("reason");
        json.string(movement.reason);
        json.key("createdAt");
        json.string(timestamp(movement.date));
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

// Writes its own key before the object, so it must be called while an object is open, as
// snapshot() does under "cashControls". Calling it twice for one shift would repeat the key.
void control(JsonStreamWriter& json, const ZeltoShift& shift)
{
    json.key(lower(shift.id).toStdString());
    json.beginObject();
    json.key("shiftId");
    json.string(lower(shift.id));
    json.key("status");
    json.string(std::string_view(shift.closure ? "closed" : "open"));
    json.key("approvalStatus");
    json.string(std::string_view("none"));
    json.key("denominations");
    json.beginArray();
    // The array is written even when it is empty: an open shift and a closure without a count by
    // denomination both give [].
    if (shift.closure && shift.closure->denominations)
        for (const ZeltoCashDenomination& denomination : *shift.closure->denominations) {
            json.beginObject();
            json.key("denominationCents");
            json.integer(denomination.denominationCents);
            json.key("quantity");
            json.integer(denomination.quantity);
            json.endObject();
        }
    json.endArray();
    if (shift.closure) {
        json.key("closed");
        json.beginObject();
        json.key("countedCents");
        json.integer(shift.closure->countedCents);
        json.key("differenceCents");
        json.integer(shift.closure->differenceCents());
        json.key("note");
        json.string(shift.closure->notes);
        json.key("requestedAt");
        json.string(timestamp(shift.closure->date));
        json.key("summary");
        json.beginObject();
        json.key("expectedCents");
        json.integer(shift.closure->expectedCents);
        json.endObject();
        json.endObject();
    }
    json.key("events");
    json.beginArray();
    json.endArray();
    json.endObject();
}

// Writes the whole document as one object, with no wrapper. Each product, in orders, sales and
// catalog, passes through the same `assets`, so photos are numbered in the order the sections are
// written: order in progress, held orders, sales, then catalog.
void snapshot(JsonStreamWriter& json, const ZeltoDemoState& state, Assets& assets)
{
    json.beginObject();
    json.key("version");
    json.integer(1);
    json.key("revision");
    json.integer(state.revision);
    json.key("nextOrderNumber");
    json.integer(state.nextOrderNumber);
    json.key("mode");
    json.string(std::string_view("local"));
    json.key("actor");
    json.beginObject();
    json.key("id");
    json.string(std::string_view("zelto-local-owner"));
    json.key("role");
    json.string(std::string_view("admin"));
    json.key("name");
    json.string(std::string_view("Dueño"));
    json.endObject();
    json.key("currentOrder");
    order(json, state.order, assets);
    json.key("heldOrders");
    json.beginArray();
    for (const ZeltoOrder& held : state.heldOrders)
        order(json, held, assets);
    json.endArray();
    json.key("sales");
    json.beginArray();
    for (const ZeltoSale& item : state.sales)
        sale(json, item, assets);
    json.endArray();
    json.key("catalogOverrides");
    json.beginArray();
    // Stock below zero is stated as 0 here, and the negative amount goes under
    // "inventoryAdjustments". A stock of -3 becomes "stock" 0 with an adjustment of -3, and the
    // two add up to the stored value; a stock of 5 stays 5 and gets no adjustment.
    for (const ZeltoProduct& item : state.catalog)
        writeProduct(json, item, item.priceCents, std::max<int64_t>(item.storedStock(), 0), assets);
    json.endArray();
    json.key("inventoryAdjustments");
    json.beginObject();
    for (const ZeltoProduct& item : state.catalog)
        if (item.storedStock() < 0) {
            json.key(item.id.toStdString());
            json.integer(item.storedStock());
        }
    json.endObject();
    // Absent categories leave the key out, while an empty list writes it with two empty arrays, so
    // the two states remain distinct in the file.
    if (state.localCategories) {
        json.key("catalogClassifications");
        json.beginObject();
        json.key("categories");
        json.beginArray();
        for (const ZeltoLocalCategory& category : *state.localCategories) {
            json.beginObject();
            json.key("id");
            // The prefix must be the same as in "categoryId" below, or the subcategories would
            // point to no category.
            json.string(QStringLiteral("local-categories-") + lower(category.id));
            json.key("name");
            json.string(category.name);
            json.key("description");
            json.string(category.description);
            json.endObject();
        }
        json.endArray();
        json.key("subcategories");
        json.beginArray();
        // Subcategories are nested in the state but flat in the file; "categoryId" is what ties
        // each one back to its parent.
        for (const ZeltoLocalCategory& category : *state.localCategories)
            for (const ZeltoLocalCategory::Subcategory& subcategory : category.subcategories) {
                json.beginObject();
                json.key("id");
                json.string(lower(subcategory.id));
                json.key("categoryId");
                json.string(QStringLiteral("local-categories-") + lower(category.id));
                json.key("name");
                json.string(subcategory.name);
                json.key("description");
                json.string(subcategory.description);
                json.endObject();
            }
        json.endArray();
        json.endObject();
    }
    json.key("customers");
    json.beginArray();
    for (const ZeltoCustomer& item : state.customers)
        customer(json, item);
    json.endArray();
    if (state.inventoryMovements) {
        json.key("inventoryMovements");
        json.beginArray();
        for (const ZeltoInventoryMovement& movement : *state.inventoryMovements) {
            json.beginObject();
            json.key("requestId");
            json.string(lower(movement.input.id));
            json.key("productDocumentId");
            json.string(movement.input.productID);
            json.key("tenantDocumentId");
            json.string(std::string_view("local"));
            json.key("branchDocumentId");
            json.string(std::string_view("zelto-local"));
            json.key("actorId");
            json.string(std::string_view("zelto-local-owner"));
            json.key("source");
            json.string(std::string_view("manual"));
            json.key("quantityBefore");
            json.integer(movement.before);
            json.key("quantityAfter");
            json.integer(movement.after);
            json.key("delta");
            // Signed, after minus before: going from 10 to 7 gives -3.
            json.integer(movement.after - movement.before);
            json.key("reason");
            json.string(movement.input.reason);
            json.key("createdAt");
            json.string(timestamp(movement.createdAt));
            if (movement.input.unitCostCents) {
                json.key("unitCostCents");
                json.integer(*movement.input.unitCostCents);
            }
            json.endObject();
        }
        json.endArray();
    }
    if (state.activeShift) {
        json.key("currentShift");
        shift(json, *state.activeShift);
    }
    json.key("closedShifts");
    json.beginArray();
    for (const ZeltoShift& item : state.closedShifts)
        shift(json, item);
    json.endArray();
    json.key("cashControls");
    json.beginObject();
    // The active shift and the closed ones share a single object, keyed by shift id, so their ids
    // must all differ.
    if (state.activeShift)
        control(json, *state.activeShift);
    for (const ZeltoShift& item : state.closedShifts)
        control(json, item);
    json.endObject();
    json.key("audit");
    json.beginArray();
    for (const ZeltoSale& item : state.sales) {
        // The operator's name is not part of sale(), so this event is the one place that carries
        // it. A sale without a name gets no event.
        if (!item.receiptOperatorName)
            continue;
        json.beginObject();
        json.key("action");
        json.string(std::string_view("sale_created"));
        json.key("entityId");
        json.string(lower(item.id));
        json.key("actor");
        json.beginObject();
        json.key("id");
        json.string(std::string_view("zelto-local-owner"));
        json.key("role");
        json.string(std::string_view("admin"));
        json.key("name");
        json.string(*item.receiptOperatorName);
        json.endObject();
        json.endObject();
    }
    json.endArray();
    json.key("quotes");
    json.beginArray();
    json.endArray();
    json.key("discountApprovals");
    json.beginArray();
    json.endArray();
    // The standard preferences are written when the state has none, so the settings block is
    // always complete. imported() applies the same fallback to its result.
    const ZeltoLocalOperationPreferences preferences =
        state.localOperationPreferences.value_or(ZeltoLocalOperationPreferences::standard());
    json.key("settings");
    json.beginObject();
    json.key("currency");
    json.string(std::string_view("MXN"));
    json.key("locale");
    json.string(std::string_view("es-MX"));
    json.key("allowOutOfStock");
    json.boolean(preferences.allowOutOfStock);
    json.key("payments");
    json.beginObject();
    json.key("cash");
    json.boolean(preferences.cashEnabled);
    json.key("card");
    json.boolean(preferences.cardEnabled);
    json.key("transfer");
    json.boolean(preferences.transferEnabled);
    json.key("credit");
    json.boolean(false);
    json.key("cod");
    json.boolean(false);
    json.key("cardProvider");
    json.string(std::string_view("manual"));
    json.key("transferInstructions");
    json.string(preferences.transferInstructions);
    json.endObject();
    json.key("discounts");
    json.beginObject();
    json.key("enabled");
    json.boolean(false);
    json.endObject();
    json.key("receipt");
    json.beginObject();
    json.key("businessName");
    json.string(preferences.receiptBusinessName);
    json.key("footer");
    json.string(preferences.receiptFooter);
    json.endObject();
    json.endObject();
    json.key("nextQuoteNumber");
    json.integer(1);
    json.endObject();
}

}  // namespace

// For a migration the text refers to photos by path, but the pictures gathered along the way are
// dropped on return; file() is the call that delivers them.
std::string snapshotText(const ZeltoDemoState& state, Kind kind)
{
    Assets assets;
    assets.enabled = kind == Kind::migration;
    JsonStreamWriter json;
    snapshot(json, state, assets);
    return json.take();
}

QByteArray file(const ZeltoDemoState& state, Kind kind)
{
    Assets assets;
    assets.enabled = kind == Kind::migration;
    JsonStreamWriter document;
    // Must run before the assets are listed below, because writing the document is what fills
    // them. It has its own writer so that the finished text can be embedded in either form.
    snapshot(document, state, assets);
    JsonStreamWriter json;
    json.beginObject();
    json.key("format");
    json.string(std::string_view(kind == Kind::backup ? "quembino-zelto-free-backup" : "quembino-zelto-migration"));
    json.key("version");
    json.integer(1);
    json.key("originPlatform");
    json.string(std::string_view("windows"));
    if (kind == Kind::backup) {
        // Inserted as JSON, so "data" is a nested object. The migration branch passes the same
        // kind of text through string(), which makes it a quoted string that a reader must parse a
        // second time.
        json.key("data");
        json.raw(document.text());
    } else {
        json.key("originalSnapshot");
        json.string(std::string_view(document.text()));
        json.key("assets");
        json.beginArray();
        for (const auto& [path, picture] : assets.files) {
            const std::string_view subtype = rawValue(picture.format);
            json.beginObject();
            json.key("path");
            json.string(path);
            json.key("mime");
            json.string(QStringLiteral("image/") + QString::fromLatin1(subtype.data(), qsizetype(subtype.size())));
            json.key("sha256");
            // The digest uses the URL alphabet without padding, so the 32 bytes of a SHA-256 take
            // 43 characters. The picture below uses standard Base64 with padding; the two forms
            // are not interchangeable.
            json.string(std::string_view(ZeltoCrypto::sha256(picture.data)
                                             .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
                                             .toStdString()));
            json.key("base64");
            json.string(picture.data.toBase64().toStdString());
            json.endObject();
        }
        json.endArray();
    }
    json.endObject();
    return json.takeBytes();
}

// Works on its own copy, so the caller's state is unchanged. It repeats by hand what an import is
// expected to fill in, so a change in the fixed texts or defaults of the writers above may need
// one here too.
ZeltoDemoState imported(ZeltoDemoState state)
{
    state.revision = 0;
    state.freeInstallationID.reset();
    const ZeltoLocalOperationPreferences preferences =
        state.localOperationPreferences.value_or(ZeltoLocalOperationPreferences::standard());
    state.localOperationPreferences = preferences;
    // Makes the details explicit, as writeProduct() writes them even for a product that had none.
    // It is applied to catalog products and to the copies inside order lines.
    const auto withDetails = [](ZeltoProduct& product) {
        ZeltoProductInventoryDetails details = product.inventoryDetails.value_or(ZeltoProductInventoryDetails());
        // A physical product without a stock gets an untracked stock of 0, unless it already has
        // one. Other kinds are left without.
        if (details.kind == ZeltoInventoryProductKind::product && !product.stock)
            details.untrackedStock = details.untrackedStock.value_or(0);
        product.inventoryDetails = details;
    };
    for (ZeltoProduct& product : state.catalog)
        withDetails(product);
    const auto orderDetails = [&](ZeltoOrder& order) {
        for (ZeltoOrderLine& line : order.lines)
            withDetails(line.product);
    };
    orderDetails(state.order);
    for (ZeltoOrder& held : state.heldOrders)
        orderDetails(held);
    // Added at the front, and just when no equal customer exists, so a list that already has it
    // keeps its order.
    if (std::find(state.customers.begin(), state.customers.end(), ZeltoCustomer::general()) == state.customers.end())
        state.customers.insert(state.customers.begin(), ZeltoCustomer::general());
    for (ZeltoSale& sale : state.sales) {
        orderDetails(sale.order);
        const QString receiptName = preferences.receiptBusinessName.trimmed();
        sale.businessName = QStringLiteral("Local");
        // A name made of nothing but spaces counts as no name: "  " gives nullopt, and " Café "
        // gives "Café". The footer is taken as it is, untrimmed.
        sale.receiptBusinessName = receiptName.isEmpty() ? std::nullopt : std::optional<QString>(receiptName);
        sale.receiptFooter = preferences.receiptFooter;
        sale.receiptBranchName = QStringLiteral("Local");
        sale.receiptRegisterName = QStringLiteral("Caja local");
        sale.receiptUsesLegacyTaxTotals = false;
        sale.stockDebits.reset();
    }
    return state;
}

// Steps run in a fixed order: payments are reduced to one tender before the closures are
// recounted, since the expected cash is computed from the sales.
ZeltoDemoState representable(ZeltoDemoState state)
{
    // Drops sample pictures outside windowsSample(). Images that are not samples stay.
    const auto keepPhoto = [](ZeltoProduct& product) {
        if (product.image && ZeltoSamplePictures::isSample(*product.image) && !windowsSample(*product.image))
            product.image.reset();
    };
    const auto timed = [&](ZeltoOrder& order) {
        if (!order.createdAt)
            order.createdAt = ZeltoDate{0};
        for (ZeltoOrderLine& line : order.lines)
            keepPhoto(line.product);
    };
    for (ZeltoProduct& product : state.catalog)
        keepPhoto(product);
    timed(state.order);
    for (ZeltoOrder& held : state.heldOrders)
        timed(held);
    for (ZeltoSale& sale : state.sales) {
        timed(sale.order);
        // A copy, because the payment that owns the part is replaced below.
        ZeltoPaymentPart part = sale.payment.parts.front();
        if (sale.payment.parts.size() > 1) {
            // With several parts the first tender takes the whole total: 5000 in cash and 3000 by
            // card on a total of 8000 become one cash part with 8000 both as amount and as
            // received. A sale with a single part keeps its amounts.
            part.amountCents = sale.totals.totalCents();
            part.receivedCents = part.tender == ZeltoTender::cash ? part.amountCents : part.amountCents;
            // The transfer now stands for the whole sale, so a reference shorter than three
            // characters after trimming is replaced by a fixed one.
            if (part.tender == ZeltoTender::transfer && part.reference.trimmed().size() < 3)
                part.reference = QStringLiteral("SPEI 123");
        }
        // The method is cast from the tender's number, so both enumerations must give the same
        // tender the same value.
        sale.payment = ZeltoPayment{ZeltoPayment::Method(int(part.tender)), {part}};
    }
    const auto recount = [&](ZeltoShift& shift) {
        if (!shift.closure)
            return;
        // Taken before expectedCents changes, then added back, so a shortage or surplus survives.
        // Counted 9800 against 10000 is -200; if the new expected cash is 12000, the count becomes
        // 11800.
        const int64_t difference = shift.closure->differenceCents();
        shift.closure->expectedCents = shift.expectedCash(state.sales);
        shift.closure->countedCents = shift.closure->expectedCents + difference;
    };
    for (ZeltoShift& shift : state.closedShifts)
        recount(shift);
    return state;
}

ZeltoDemoState largeBusiness(const ZeltoClock& clock)
{
    // The leading :: picks the global function; without it the name would resolve to this one,
    // which would call itself.
    ZeltoDemoState business = representable(::largeBusiness(clock));
    business.order.lines.clear();
    // Starts from the order in progress, which keeps its number though its lines are cleared. With
    // that order at 120 and the last sale at 118, the next number is 121.
    int64_t last = business.order.number;
    for (const ZeltoSale& sale : business.sales)
        last = std::max(last, sale.order.number);
    business.nextOrderNumber = last + 1;
    return business;
}

}  // namespace WindowsBackupWriter

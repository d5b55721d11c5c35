/*
 * Decodes imported records, checks them and turns them into working orders. fromJson() validates
 * the record around the order and keeps the order itself as JSON bytes; originalOrder() later
 * decodes those bytes and applies the limits on lines, quantities, prices and texts. build() takes
 * that checked order and resolves its customer, articles, staff and discount, and counts on the
 * ranges already checked. After a claim, claimed() decodes the reply and isConfirmedVersion()
 * compares it with the record held here. Money is in integer cents throughout.
 */
#include "connected/orders/ZeltoImportedDraftRecord.h"

#include <algorithm>

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include "connected/orders/ZeltoConnectedOrderDiscount.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "connected/session/ZeltoCashWireValue.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoError.h"

namespace {

using Record = ZeltoImportedDraftRecord;
using Original = Record::Original;
using namespace ZeltoConnectedJson;

// 2^53−1: up to here a double holds every integer exactly, so an id survives JSON readers that
// keep numbers as doubles. Quick line ids use the same bound below zero.
constexpr int64_t kLargestNumericID = 9'007'199'254'740'991;
// Counted in UTF-8 bytes, unlike the text limits below, which count QString's UTF-16 units.
constexpr qsizetype kLongestRecordID = 128;
constexpr size_t kMostLines = 200;
constexpr int64_t kMostUnits = 9'999;
// In cents. A price and a quantity that are each within their limit can still give too large a
// line, so build() checks the product of both against kLargestLineAmount.
constexpr int64_t kLargestUnitPrice = 100'000'000;
constexpr int64_t kLargestFixedDiscount = 1'000'000'000'000;
constexpr qsizetype kLongestNote = 2'000;
constexpr qsizetype kLongestDiscountReason = 500;
constexpr qsizetype kLongestQuickName = 160;
constexpr qsizetype kLongestQuickSKU = 100;

const JsonWriteOptions kSorted{true, false};

ZeltoError unavailable()
{
    return ZeltoError::invalid(QStringLiteral("La orden original no está disponible para recuperarla."));
}

ZeltoError refused(const char* message)
{
    return ZeltoError::invalid(QString::fromUtf8(message));
}

// Must not return: build() reads the discount's optional values right after the checks that end
// here.
[[noreturn]] void invalidItemsImportedDraftRecord()
{
    throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidItems);
}

// The text form Foundation's UUID reads: 8-4-4-4-12 hexadecimal digits,
// either case, nothing around them.
bool isUUIDText(const QString& text)
{
    // QUuid::fromString() is looser, accepting braces for instance, so the form is checked by
    // hand.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Offsets of the dashes: after 8 digits, then after each further group of 4, so 8, 8+1+4 =
        // 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// Treats an absent text and an empty one alike; where mere presence matters, the optional is
// tested directly.
bool nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// Leaves the consequence to the caller: build() refuses an order whose creation date does not
// read, but moves an unreadable appointment to the note.
std::optional<ZeltoDate> readDate(const QString& text)
{
    const std::optional<QDateTime> moment = ZeltoCashWireValue::date(text);
    if (!moment)
        return std::nullopt;
    return ZeltoDate::fromDateTime(*moment);
}

// Present, and not null: a member of any type other than an object
// breaks the original's form.
bool linkedOrder(const JsonValue& json, std::string_view key)
{
    const JsonValue* value = optional(json, key);
    if (value && !value->isObject())
        throw JsonError(std::string(key) + ": expected an object");
    return value != nullptr;
}

// Optional members stay unset instead of taking a default, because requireQuickFormat() tells an
// absent value from a false or empty one.
Original::Product productFromJson(const JsonValue& json)
{
    object(json, "product");
    Original::Product product;
    product.id = requiredString(json, "id");
    product.name = requiredString(json, "name");
    product.sku = requiredString(json, "sku");
    product.priceCents = requiredInteger(json, "priceCents");
    product.costCents = optionalInteger(json, "costCents");
    product.stock = requiredInteger(json, "stock");
    product.kind = optionalString(json, "kind");
    product.trackInventory = optionalBool(json, "trackInventory");
    product.isGlobal = optionalBool(json, "isGlobal");
    product.taxCategoryCode = optionalString(json, "taxCategoryCode");
    product.quickLineId = optionalInteger(json, "quickLineId");
    product.remoteId = optionalString(json, "remoteId");
    product.remoteNumericId = optionalInteger(json, "remoteNumericId");
    product.remoteTenantId = optionalString(json, "remoteTenantId");
    product.remoteBranchId = optionalString(json, "remoteBranchId");
    product.category = optionalString(json, "category");
    product.subcategory = optionalString(json, "subcategory");
    product.categoryDocumentId = optionalString(json, "categoryDocumentId");
    product.subcategoryDocumentId = optionalString(json, "subcategoryDocumentId");
    return product;
}

// Checks form only: a missing member or a wrong type throws JsonError, which originalOrder() turns
// into its refusal. Ranges and limits are checked there, after decoding.
Original originalFromJson(const JsonValue& json)
{
    object(json, "original");
    Original original;
    original.id = requiredString(json, "id");
    original.createdAt = requiredString(json, "createdAt");
    const JsonValue& customer = object(required(json, "customer"), "customer");
    original.customer = {requiredString(customer, "id"), requiredString(customer, "name"),
                         optionalString(customer, "remoteId")};
    for (const JsonValue& item : requiredArray(json, "lines")) {
        object(item, "line");
        Original::Line line;
        line.product = productFromJson(required(item, "product"));
        line.quantity = requiredInteger(item, "quantity");
        line.basePriceCents = optionalInteger(item, "basePriceCents");
        line.responsibleId = optionalString(item, "responsibleId");
        line.responsibleName = optionalString(item, "responsibleName");
        line.scheduledAt = optionalString(item, "scheduledAt");
        original.lines.push_back(std::move(line));
    }
    const JsonValue& discount = object(required(json, "discount"), "discount");
    original.discount = {requiredString(discount, "kind"), optionalInteger(discount, "basisPoints"),
                         optionalInteger(discount, "amountCents")};
    original.note = optionalString(json, "note");
    original.quoteMode = optionalBool(json, "quoteMode");
    // Only the fact that a source quote is named is kept; originalOrder() refuses such orders
    // whatever the id.
    original.fromQuote = optionalString(json, "sourceQuoteId").has_value();
    original.discountReason = optionalString(json, "discountReason");
    original.fromServeHandoff = linkedOrder(json, "serveHandoff");
    original.fromKiosk = linkedOrder(json, "kiosk");
    return original;
}

// Does not test usable(): a bad mapping leaves the record readable and is refused by matching()
// only when the order needs it.
std::vector<Record::Mapping> mappingsFromJson(const JsonValue& json, std::string_view key)
{
    std::vector<Record::Mapping> mappings;
    for (const JsonValue& item : requiredArray(json, key)) {
        object(item, "mapping");
        mappings.push_back({requiredString(item, "sourceId"), requiredString(item, "documentId"),
                            requiredInteger(item, "id")});
    }
    return mappings;
}

JsonValue mappingsToJson(const std::vector<Record::Mapping>& mappings)
{
    JsonValue json = JsonValue::emptyArray();
    for (const Record::Mapping& mapping : mappings)
        json.push(JsonValue::Object{{"sourceId", mapping.sourceId}, {"documentId", mapping.documentId}, {"id", mapping.id}});
    return json;
}

bool validRecordID(const QString& text)
{
    return text.toUtf8().size() <= kLongestRecordID && ZeltoConnectedCheckoutCustomerWire::validID(text);
}

// The article a quick line stands for: made by the catalog's own decoder,
// as every article is, at the line's exact price.
ZeltoConnectedProduct quickArticle(const Original::Product& product, const ZeltoConnectedScope& scope)
{
    // The decimal has two places, so 1250 cents becomes 12.50. The line's own "quick-" id serves
    // as document id, and the article belongs to the register's branch without tracking stock.
    const JsonValue json(JsonValue::Object{{"documentId", product.id},
                                           {"name", product.name},
                                           {"sku", product.sku},
                                           {"price", JsonValue::decimal(product.priceCents, 2)},
                                           {"stock", 0},
                                           {"kind", "product"},
                                           {"isService", false},
                                           {"trackStock", false},
                                           {"isGlobal", false},
                                           {"branchDocumentId", scope.branchID},
                                           {"taxCategoryCode", "standard"}});
    return ZeltoConnectedJson::fromJson<ZeltoConnectedProduct>(json);
}

// `quickIDs` is shared by the lines of one build() call, so that a repeated quick line id is found
// across the order.
void requireQuickFormat(const Original::Product& product, std::set<int64_t>& quickIDs)
{
    const auto fail = [] { throw refused("Un artículo rápido no coincide con el formato de la orden original."); };
    // Skips the 6 characters of "quick-"; what remains must be a plain UUID.
    if (!product.id.startsWith(QLatin1String("quick-")) || !isUUIDText(product.id.mid(6)))
        fail();
    // Accepts −(2^53−1) to −1. The insert comes last, so only an id in range is recorded, and it
    // fails when an earlier line used the same one.
    if (!product.quickLineId || *product.quickLineId < -kLargestNumericID || *product.quickLineId > -1
        || !quickIDs.insert(*product.quickLineId).second)
        fail();
    // Stricter than originalOrder(), which lets a price of 0 through. The upper limit of the price
    // is checked there, that of the cost here.
    if (product.priceCents < 1 || (product.costCents && (*product.costCents < 0 || *product.costCents > kLargestUnitPrice)))
        fail();
    if (product.remoteId || product.remoteNumericId || product.remoteTenantId || product.remoteBranchId)
        fail();
    if (product.kind && *product.kind != QLatin1String("product"))
        fail();
    // Comparing the optional with false also refuses an unset trackInventory: the original must
    // say false outright. An unset isGlobal, by contrast, counts as false.
    if (product.trackInventory != false || product.stock != 0 || product.isGlobal.value_or(false))
        fail();
    // Category names may be present but empty; the category document ids must be absent
    // altogether.
    if (nonEmpty(product.category) || nonEmpty(product.subcategory) || product.categoryDocumentId
        || product.subcategoryDocumentId)
        fail();
    if (product.name.isEmpty() || product.name.size() > kLongestQuickName || product.sku.size() > kLongestQuickSKU)
        fail();
}

}  // namespace

bool ZeltoImportedDraftRecord::Mapping::usable() const
{
    return ZeltoConnectedCheckoutCustomerWire::validID(documentId) && id >= 1 && id <= kLargestNumericID;
}

bool ZeltoImportedDraftRecord::Original::Customer::isWalkIn() const
{
    return id == QLatin1String("public") && !remoteId;
}

// Either mark is enough, so a product with just one of them still goes to requireQuickFormat(),
// which demands both, and is refused there instead of being looked up in the catalog.
bool ZeltoImportedDraftRecord::Original::Product::isQuick() const
{
    return quickLineId.has_value() || id.startsWith(QLatin1String("quick-"));
}

ZeltoImportedDraftRecord ZeltoImportedDraftRecord::fromJson(const JsonValue& json)
{
    return decodedReply([&] {
        // With a repeated key, which of its values counts would depend on the reader.
        requireUniqueKeys(object(json, "record"));
        Record record;
        record.id = requiredString(json, "documentId");
        if (!validRecordID(record.id))
            throw ZeltoConnectedError::invalidResponse();
        record.sourceID = requiredString(json, "sourceId");
        record.type = requiredString(json, "recordType");
        record.origin = requiredString(json, "origin");
        record.state = requiredString(json, "state");
        if (record.state != QLatin1String("recoverable") && record.state != QLatin1String("adopted"))
            throw ZeltoConnectedError::invalidResponse();
        // An array gets through here but not through originalOrder(), which needs an object: the
        // record can be listed though its order cannot be recovered.
        const JsonValue& original = required(json, "original_json");
        if (!original.isObject() && !original.isArray())
            throw ZeltoConnectedError::invalidResponse();
        // These bytes are what isConfirmedVersion() compares, so they must be written with the
        // same options each time.
        record.original = writeJsonBytes(original, kSorted);
        const JsonValue& mappings = object(required(json, "mappings"), "mappings");
        record.mappings.products = mappingsFromJson(mappings, "products");
        record.mappings.customers = mappingsFromJson(mappings, "customers");
        return record;
    });
}

// The stored bytes are parsed again so the order is nested as JSON, not as a text; fromJson() can
// then read the result back, as the pending adoptions file does.
JsonValue ZeltoImportedDraftRecord::toJson() const
{
    return JsonValue::Object{
        {"documentId", id},
        {"sourceId", sourceID},
        {"recordType", type},
        {"origin", origin},
        {"state", state},
        {"original_json", parseJson(original)},
        {"mappings", JsonValue::Object{{"products", mappingsToJson(mappings.products)},
                                       {"customers", mappingsToJson(mappings.customers)}}}};
}

// Runs before build(), which relies on its limits. Each failed check gives the same message, so
// the user is not told which one it was.
ZeltoImportedDraftRecord::Original ZeltoImportedDraftRecord::originalOrder() const
{
    if (type != QLatin1String("held_order") && type != QLatin1String("current_order"))
        throw unavailable();
    Original order;
    try {
        order = originalFromJson(parseJson(original));
    } catch (const JsonError&) {
        throw unavailable();
    }
    // The record and the order inside must name the same id, and it must be a UUID because build()
    // makes it the id of the working order.
    if (order.id != sourceID || !isUUIDText(sourceID))
        throw unavailable();
    if (order.lines.empty() || order.lines.size() > kMostLines)
        throw unavailable();
    // An absent quoteMode counts as false; an order tied to a quote, a table or a kiosk is not
    // taken.
    if (order.quoteMode.value_or(false) || order.fromQuote || order.fromServeHandoff || order.fromKiosk)
        throw unavailable();
    if (order.note.value_or(QString()).size() > kLongestNote
        || order.discountReason.value_or(QString()).size() > kLongestDiscountReason)
        throw unavailable();
    // A price of 0 is allowed here; for quick lines requireQuickFormat() raises the minimum to 1.
    const auto unitPrice = [](int64_t cents) { return cents >= 0 && cents <= kLargestUnitPrice; };
    for (const Original::Line& line : order.lines) {
        if (line.quantity < 1 || line.quantity > kMostUnits || !unitPrice(line.product.priceCents)
            || (line.basePriceCents && !unitPrice(*line.basePriceCents)))
            throw unavailable();
    }
    // Compares local ids only. Two different local ids can still map to one article, which build()
    // checks once the lines are resolved.
    QSet<QString> products;
    for (const Original::Line& line : order.lines) {
        if (products.contains(line.product.id))
            throw unavailable();
        products.insert(line.product.id);
    }
    return order;
}

// Counts the matches instead of taking the first: two mappings for one local id are refused even
// when they are identical, since the choice would be arbitrary.
ZeltoImportedDraftRecord::Mapping ZeltoImportedDraftRecord::matching(const QString& sourceId,
                                                                     const std::vector<Mapping>& mappings)
{
    const Mapping* found = nullptr;
    int matches = 0;
    for (const Mapping& mapping : mappings) {
        if (mapping.sourceId == sourceId) {
            found = &mapping;
            ++matches;
        }
    }
    // `found` is null only when there were no matches, and then the first test already stops the
    // evaluation.
    if (matches != 1 || !found->usable())
        throw refused("Falta una correspondencia válida para la orden importada.");
    return *found;
}

// Resolves the customer first, then each line, then the discount and the note, and throws at the
// first rule broken. It works on a local draft, so a refusal leaves nothing half built.
ZeltoConnectedOrderDraft ZeltoImportedDraftRecord::build(const Original& original,
                                                         const std::vector<ZeltoConnectedProduct>& catalog,
                                                         const std::optional<ZeltoConnectedCheckoutCustomer>& customer,
                                                         const ZeltoConnectedScope& scope,
                                                         const std::set<QString>& authorizedStaff) const
{
    ZeltoConnectedOrderDraft draft;
    // Checked again because `original` comes from the caller and need not have passed
    // originalOrder(); a malformed id would otherwise become a null UUID.
    if (!isUUIDText(original.id))
        throw ZeltoConnectedError::invalidResponse();
    draft.id = QUuid::fromString(original.id);
    const std::optional<ZeltoDate> created = readDate(original.createdAt);
    if (!created)
        throw ZeltoConnectedError::invalidResponse();
    draft.updatedAt = *created;

    const auto noCustomer = [] { return refused("Falta el cliente confirmado de esta orden importada."); };
    // The walk-in must come without a customer, anyone else with exactly the one the mapping
    // names. A mismatch either way is refused, so the order is not put under the wrong person.
    if (original.customer.isWalkIn()) {
        if (customer)
            throw noCustomer();
    } else {
        const Mapping mapping = matching(original.customer.id, mappings.customers);
        if (!customer || customer->id != mapping.documentId)
            throw noCustomer();
    }

    // The order's own note comes first, then a line for each staff member or appointment that
    // could not be carried as data, in the order of the lines.
    QStringList notes;
    if (original.note)
        notes << *original.note;

    // The first article of each id, as a search from the catalog's start finds it.
    QHash<QString, std::vector<const ZeltoConnectedProduct*>> articles;
    articles.reserve(qsizetype(catalog.size()));
    // Holds pointers into `catalog`, which stays unchanged during the call. Articles sharing a
    // document id are kept together in catalog order, and the numeric id picks among them.
    for (const ZeltoConnectedProduct& article : catalog)
        articles[article.documentID].push_back(&article);

    std::set<int64_t> quickIDs;
    std::vector<int64_t> amounts;
    for (const Original::Line& imported : original.lines) {
        ZeltoConnectedOrderDraft::Line line;
        const Original::Product& product = imported.product;
        if (product.isQuick()) {
            requireQuickFormat(product, quickIDs);
            line.product = quickArticle(product, scope);
            line.quickID = product.quickLineId;
            line.costCents = product.costCents;
        } else {
            // The mapping's document id and numeric id must both match the same article; a
            // document id alone is not enough.
            const Mapping mapping = matching(product.id, mappings.products);
            const ZeltoConnectedProduct* article = nullptr;
            if (const auto found = articles.constFind(mapping.documentId); found != articles.constEnd()) {
                for (const ZeltoConnectedProduct* candidate : *found) {
                    if (candidate->numericID == mapping.id) {
                        article = candidate;
                        break;
                    }
                }
            }
            // The article must be global or of this branch, and have a tax category that is not
            // blank, before it can be sold here.
            if (!article || !(article->isGlobal || article->branchID == scope.branchID)
                || article->taxCategoryCode.value_or(QString()).trimmed().isEmpty())
                throw refused("Falta un producto vigente o su tratamiento fiscal. Actualiza el catálogo antes de recuperar.");
            line.product = *article;
        }

        // Takes the highest price the line knows, so the limit holds whichever one applies. With
        // 1000 imported, 1200 in the catalog and a base of 1500, 3 units are checked as 4500.
        const int64_t unit = std::max({product.priceCents, line.product.priceCents, imported.basePriceCents.value_or(0)});
        int64_t largest = 0;
        // The overflow test comes first because a wrapped product could look small. At the highest
        // unit price, 100,000,000, 21 units give 2,100,000,000 and pass; 22 give 2,200,000,000 and
        // are refused.
        if (__builtin_mul_overflow(unit, imported.quantity, &largest) || largest < 0 || largest > kLargestLineAmount)
            throw refused("El importe de una partida importada supera el límite del POS.");
        // Staff and appointments belong to services: if today's article is no longer one, the
        // order is refused instead of dropping them.
        if (!line.product.isService()
            && (nonEmpty(imported.responsibleId) || nonEmpty(imported.responsibleName) || nonEmpty(imported.scheduledAt)))
            throw refused("El catálogo vigente cambió el tipo de un servicio de esta orden.");
        // Only staff this register may name are assigned; others are left unset here and go to the
        // note below.
        if (imported.responsibleId && authorizedStaff.contains(*imported.responsibleId))
            line.serviceStaffID = imported.responsibleId;
        if (imported.scheduledAt)
            line.serviceAppointment = readDate(*imported.scheduledAt);
        // Written only when no staff member was assigned. The name is preferred, with the id as
        // fallback, so the note still says who it was.
        if (!line.serviceStaffID && (nonEmpty(imported.responsibleId) || nonEmpty(imported.responsibleName))) {
            const QString who = nonEmpty(imported.responsibleName) ? *imported.responsibleName : *imported.responsibleId;
            notes << QStringLiteral("Responsable original de %1: %2").arg(line.product.name, who);
        }
        // Keeps the original text as it came, since it could not be read as a date.
        if (!line.serviceAppointment && nonEmpty(imported.scheduledAt))
            notes << QStringLiteral("Cita original de %1: %2").arg(line.product.name, *imported.scheduledAt);

        line.quantity = imported.quantity;
        // The order keeps its imported price: 1000 against 1200 in today's catalog gives an
        // override of 1000. Equal prices leave the override unset.
        if (product.priceCents != line.product.priceCents)
            line.unitPriceOverride = product.priceCents;
        line.importedBasePriceCents = imported.basePriceCents;
        // One amount per line, in line order, for the discount's shares below. This price is never
        // above the `unit` checked earlier, so the product cannot overflow. It must be read before
        // the line is moved into the draft.
        amounts.push_back(line.unitPriceOverride.value_or(line.product.priceCents) * line.quantity);
        draft.lines.push_back(std::move(line));
    }

    // Repeats the duplicate check on resolved ids: local products A and B both mapped to article X
    // pass originalOrder() but are refused here.
    QSet<QString> used;
    for (const ZeltoConnectedOrderDraft::Line& line : draft.lines) {
        if (used.contains(line.product.documentID))
            throw refused("Dos partidas se asignaron al mismo producto. Revisa el registro original.");
        used.insert(line.product.documentID);
    }

    // "none" leaves the draft without a discount, and an unknown kind is refused instead of being
    // read as "none". A kind without its own amount is refused too, even if the other amount is
    // present.
    const Original::Discount& discount = original.discount;
    if (discount.kind == QLatin1String("fixed")) {
        if (!discount.amountCents || *discount.amountCents < 0 || *discount.amountCents > kLargestFixedDiscount)
            invalidItemsImportedDraftRecord();
        draft.discount = ZeltoConnectedOrderDiscount::fixed(*discount.amountCents);
    } else if (discount.kind == QLatin1String("percent")) {
        // Basis points are hundredths of a percent: 1,500 is 15% and 10,000 is the whole amount.
        if (!discount.basisPoints || *discount.basisPoints < 0 || *discount.basisPoints > 10'000)
            invalidItemsImportedDraftRecord();
        draft.discount = ZeltoConnectedOrderDiscount::percent(*discount.basisPoints);
    } else if (discount.kind != QLatin1String("none")) {
        invalidItemsImportedDraftRecord();
    }
    if (draft.discount)
        draft.discount->shares(amounts);

    // An empty text equals QString() too, so an empty original note leaves no blank first line.
    notes.removeAll(QString());
    draft.note = notes.join(u'\n');
    // Measured again after joining, because the added lines and line breaks count: a note of 1,980
    // plus a break and a line of 25 makes 2,006 and is refused, not cut.
    if (draft.note.size() > kLongestNote)
        throw refused("Las notas de la orden y sus servicios exceden 2,000 caracteres. Guarda una copia del original.");
    draft.customer = customer;
    draft.quoteOnly = false;
    draft.discountReason = original.discountReason;
    return draft;
}

// Ignores this record's own state, so a record already marked adopted can be confirmed as well as
// a recoverable one; only `other` must say adopted.
bool ZeltoImportedDraftRecord::isConfirmedVersion(const ZeltoImportedDraftRecord& other) const
{
    const auto sameSet = [](std::vector<Mapping> a, std::vector<Mapping> b) {
        // Sizes are compared first because sets drop repeats: A, A, B and A, B give equal sets but
        // are not the same list. The sets then make the order of the mappings irrelevant.
        if (a.size() != b.size())
            return false;
        const std::set<Mapping> left(a.begin(), a.end());
        const std::set<Mapping> right(b.begin(), b.end());
        return left == right;
    };
    return other.id == id && other.sourceID == sourceID && other.type == type && other.origin == origin
           && other.state == QLatin1String("adopted") && other.original == original
           && sameSet(mappings.products, other.mappings.products) && sameSet(mappings.customers, other.mappings.customers);
}

ZeltoImportedDraftRecord ZeltoImportedDraftRecord::claimed(const QByteArray& body)
{
    return ZeltoConnectedJson::decodedReply([&] {
        const JsonValue reply = parseJson(body);
        const JsonValue* state = reply.isObject() ? reply.find("state") : nullptr;
        const JsonValue* data = reply.isObject() ? reply.find("data") : nullptr;
        // Tests the state of the reply itself. The record inside has its own, which fromJson()
        // also accepts as "recoverable"; isConfirmedVersion() is what requires it to be adopted.
        if (!state || !state->isString() || state->string() != "adopted" || !data || !data->isObject())
            throw ZeltoConnectedError::invalidResponse();
        return fromJson(*data);
    });
}

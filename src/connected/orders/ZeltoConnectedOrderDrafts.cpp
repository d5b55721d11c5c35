/*
 * Validates working-order documents and converts them to and from JSON. Reading checks the shape
 * and throws JsonError, while the limits are tested apart from it by isValid(). Held orders sit in
 * shared entries that keep their encoded text and the branch they last passed validation for, so
 * an unchanged one need not be encoded or checked again. writeJsonBytes() joins those kept texts
 * with the rest of the document, which it encodes on each call.
 */
#include "connected/orders/ZeltoConnectedOrderDrafts.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <set>

#include "platform/JsonStreamWriter.h"

namespace {

using namespace ZeltoConnectedJson;
using Draft = ZeltoConnectedOrderDraft;
using Held = ZeltoConnectedHeldCounterOrder;

constexpr size_t kHeldLimit = 100;
constexpr size_t kLineLimit = 200;
// This limit and the label's count UTF-16 units, as QString::size() does, whereas
// validIdentifier() counts UTF-8 bytes.
constexpr qsizetype kNoteLimit = 2000;
constexpr qsizetype kLabelLimit = 160;
constexpr int64_t kLargestImportedPrice = 1'000'000'000'000;

using Drafts = ZeltoConnectedOrderDrafts;

bool isUuidText(const QString& text)
{
    // The length admits only the form with hyphens and no braces, since fromString() also reads a
    // braced one. The nil UUID is refused along with unreadable text.
    return text.size() == 36 && !QUuid::fromString(text).isNull();
}

bool validLabel(const QString& label)
{
    if (label.isEmpty() || label.size() > kLabelLimit)
        return false;
    return std::none_of(label.begin(), label.end(), [](QChar c) {
        const char16_t u = c.unicode();
        // These are the line breaks: line feed to carriage return, next line, line separator and
        // paragraph separator. A valid label is thus a single line.
        return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
    });
}

bool validCustomer(const std::optional<ZeltoConnectedCheckoutCustomer>& customer)
{
    return !customer || Drafts::validIdentifier(customer->id);
}

bool validDraft(const Draft& draft, const QString& branchID)
{
    // A draft without lines passes here, as the active order may be empty; isValid() asks held
    // orders for at least one line.
    if (!validCustomer(draft.customer) || draft.note.size() > kNoteLimit || draft.lines.size() > kLineLimit)
        return false;
    std::set<QString> products;
    for (const Draft::Line& line : draft.lines) {
        // insert() reports a product already seen, so a second line for the same product makes the
        // draft invalid, whatever its quantity.
        if (!products.insert(line.product.documentID).second || line.quantity < 1 || line.quantity > 9'999)
            return false;
        // The only test that depends on the branch, and the reason why a held order's remembered
        // result is tied to one.
        if (!line.product.isGlobal && line.product.branchID != branchID)
            return false;
        if (line.importedBasePriceCents
            && (*line.importedBasePriceCents < 0 || *line.importedBasePriceCents > kLargestImportedPrice))
            return false;
    }
    return true;
}

QString uuidText(const QUuid& id)
{
    // Upper case without braces: 36 characters, the form isUuidText() accepts when the document is
    // read back.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QUuid uuid(const JsonValue& json, std::string_view key)
{
    const QString text = string(json, key);
    // Tested first because fromString() answers a null UUID for bad text instead of failing.
    if (!isUuidText(text))
        throw JsonError(std::string(key) + ": not a UUID");
    return QUuid::fromString(text);
}

JsonValue date(const ZeltoDate& date)
{
    return JsonValue::fromDouble(date.secondsSinceReference);
}

ZeltoDate date(const JsonValue& json, std::string_view key)
{
    if (!json.isNumber())
        throw JsonError(std::string(key) + ": expected a number");
    return {json.toDouble()};
}

std::optional<ZeltoDate> optionalDate(const JsonValue& json, std::string_view key)
{
    if (const JsonValue* value = optional(json, key))
        return date(*value, key);
    return std::nullopt;
}

void appendDecimal(JsonValue& json, const char* key, const std::optional<ZeltoDecimal>& value)
{
    // Like the other append helpers, this leaves the key out when there is no value. The number is
    // made from the decimal's own text, not by way of a double.
    if (value)
        json.append(key, JsonValue::number(value->toString()));
}

void appendInteger(JsonValue& json, const char* key, const std::optional<int64_t>& value)
{
    if (value)
        json.append(key, *value);
}

void appendText(JsonValue& json, const char* key, const std::optional<QString>& value)
{
    if (value)
        json.append(key, *value);
}

JsonValue uuidMap(const std::map<QString, QUuid>& map)
{
    JsonValue json = JsonValue::emptyObject();
    for (const auto& [key, id] : map)
        json.append(key.toStdString(), uuidText(id));
    return json;
}

std::optional<std::map<QString, QUuid>> optionalUuidMap(const JsonValue& json, std::string_view key)
{
    const JsonValue* value = optional(json, key);
    // A missing key gives nullopt and an empty object gives an empty map. documentJson() keeps the
    // two apart when it writes them back.
    if (!value)
        return std::nullopt;
    object(*value, key);
    std::map<QString, QUuid> map;
    for (const auto& [name, id] : value->object())
        map[QString::fromStdString(name)] = uuid(id, name);
    return map;
}

Draft::Line lineFromJson(const JsonValue& json)
{
    object(json, "line");
    Draft::Line line;
    line.product = fromJson<ZeltoConnectedProduct>(required(json, "product"));
    // No range is tested while reading: a quantity of 0 is decoded here and refused later by
    // validDraft().
    line.quantity = requiredInteger(json, "quantity");
    line.quickID = optionalInteger(json, "quickID");
    line.costCents = optionalInteger(json, "costCents");
    line.unitPriceOverride = optionalInteger(json, "unitPriceOverride");
    line.serviceStaffID = optionalString(json, "serviceStaffID");
    line.serviceAppointment = optionalDate(json, "serviceAppointment");
    line.importedBasePriceCents = optionalInteger(json, "importedBasePriceCents");
    return line;
}

Draft draftFromJson(const JsonValue& json)
{
    object(json, "draft");
    Draft draft;
    draft.id = uuid(required(json, "id"), "id");
    draft.updatedAt = date(required(json, "updatedAt"), "updatedAt");
    for (const JsonValue& line : requiredArray(json, "lines"))
        draft.lines.push_back(lineFromJson(line));
    if (const JsonValue* customer = optional(json, "customer"))
        draft.customer = fromJson<ZeltoConnectedCheckoutCustomer>(*customer);
    draft.note = requiredString(json, "note");
    draft.quoteOnly = requiredBool(json, "quoteOnly");
    draft.stockException = optionalBool(json, "stockException");
    if (const JsonValue* discount = optional(json, "discount"))
        draft.discount = fromJson<ZeltoConnectedOrderDiscount>(*discount);
    draft.discountReason = optionalString(json, "discountReason");
    if (const JsonValue* approval = optional(json, "approval"))
        draft.approval = fromJson<ZeltoConnectedServeDiscountApproval>(*approval);
    return draft;
}

Held heldFromJson(const JsonValue& json)
{
    object(json, "heldCounter");
    Held held;
    const QString kind = requiredString(json, "kind");
    // An unknown kind fails the whole document. The kind is part of the counter's id(), so falling
    // back to one of the two could make it clash with another order.
    if (kind == Held::rawValue(Held::Kind::serve))
        held.kind = Held::Kind::serve;
    else if (kind == Held::rawValue(Held::Kind::kiosk))
        held.kind = Held::Kind::kiosk;
    else
        throw JsonError("kind: unknown value");
    held.reference = requiredString(json, "reference");
    held.label = requiredString(json, "label");
    held.heldAt = date(required(json, "heldAt"), "heldAt");
    if (const JsonValue* customer = optional(json, "customer"))
        held.customer = fromJson<ZeltoConnectedCheckoutCustomer>(*customer);
    return held;
}

}  // namespace

bool ZeltoConnectedOrderDrafts::validIdentifier(const QString& text)
{
    // The limit is 1 to 200 bytes of UTF-8. An "é" takes two bytes, so 100 of them pass and 101 do
    // not.
    const qsizetype bytes = text.toUtf8().size();
    if (bytes < 1 || bytes > 200 || text.trimmed() != text)
        return false;
    // Split into code points so that a character stored as two surrogates is judged as one.
    // Control and format characters, such as a zero-width joiner, are refused at any position.
    const auto points = text.toUcs4();
    return std::none_of(points.begin(), points.end(), [](char32_t point) {
        const auto category = QChar::category(point);
        return category == QChar::Other_Control || category == QChar::Other_Format;
    });
}

ZeltoConnectedOrderDraft ZeltoConnectedOrderDraft::make(const ZeltoClock& clock)
{
    Draft draft;
    draft.id = QUuid::createUuid();
    draft.updatedAt = ZeltoDate::now(clock);
    return draft;
}

int64_t ZeltoConnectedOrderDraft::units() const
{
    // Within the limits of validDraft() the sum is at most 200 × 9 999 = 1 999 800, far from
    // overflowing.
    int64_t total = 0;
    for (const Line& line : lines)
        total += line.quantity;
    return total;
}

QString ZeltoConnectedHeldCounterOrder::rawValue(Kind kind)
{
    return kind == Kind::serve ? QStringLiteral("serve") : QStringLiteral("kiosk");
}

QString ZeltoConnectedHeldCounterOrder::id() const
{
    // With the kind in front, "serve:A1" and "kiosk:A1" stay two different orders although their
    // reference is the same.
    return rawValue(kind) + QLatin1Char(':') + reference;
}

ZeltoConnectedOrderDrafts ZeltoConnectedOrderDrafts::make(const ZeltoClock& clock)
{
    // Revision 0 marks a document not yet stored; its first save makes it 1. The optional members
    // start out missing, so their keys are not written.
    return {0, Draft::make(clock), {}, std::nullopt, std::nullopt, std::nullopt};
}

bool ZeltoConnectedOrderDrafts::isValid(const QString& branchID) const
{
    // A missing list is checked as an empty one.
    const std::vector<Held> counters = heldCounters.value_or(std::vector<Held>{});
    if (counters.size() > kHeldLimit)
        return false;
    std::set<QString> counterIDs;
    for (const Held& counter : counters)
        counterIDs.insert(counter.id());
    // A repeated id enters the set once, so 3 counters with 2 distinct ids give 2 against 3 and
    // fail.
    if (counterIDs.size() != counters.size())
        return false;
    for (const Held& counter : counters)
        if (!Drafts::validIdentifier(counter.reference) || !validLabel(counter.label) || !validCustomer(counter.customer))
            return false;
    // The largest revision is refused because it would leave no next one for a save.
    if (revision < 0 || revision == std::numeric_limits<int64_t>::max() || held.size() > kHeldLimit)
        return false;
    // Imported orders are keyed by identifiers and offline recoveries by UUID text, so each map
    // has its own test. Only the keys are looked at; the values were checked when the document was
    // read.
    if (importedOrders
        && std::any_of(importedOrders->begin(), importedOrders->end(), [](const auto& entry) { return !Drafts::validIdentifier(entry.first); }))
        return false;
    if (offlineRecoveries
        && std::any_of(offlineRecoveries->begin(), offlineRecoveries->end(), [](const auto& entry) { return !isUuidText(entry.first); }))
        return false;
    // Starting with the active order's id keeps a held order from sharing it, besides keeping the
    // held ones apart from each other.
    std::set<QUuid> ids{active.id};
    for (const Draft& order : held)
        if (!ids.insert(order.id).second || order.lines.empty())
            return false;
    if (!validDraft(active, branchID))
        return false;
    // Goes through the held list, which remembers what passed. The active order has no such memory
    // and is checked in full each time.
    for (size_t i = 0; i < held.size(); ++i)
        if (!held.isValid(i, branchID))
            return false;
    return true;
}

// Lines are read back through fromJson<ZeltoConnectedProduct>, so the member names and the forms
// of the values must stay ones that it accepts.
JsonValue productSnapshot(const ZeltoConnectedProduct& product)
{
    JsonValue json(JsonValue::Object{{"documentId", product.documentID}});
    appendInteger(json, "id", product.numericID);
    json.append("name", product.name);
    json.append("sku", product.sku);
    // Written as a decimal with a scale of 2, so 1 250 cents become 12.5 in the document.
    json.append("price", JsonValue::decimal(product.priceCents, 2));
    json.append("stock", product.stock);
    json.append("trackStock", product.trackStock);
    // Only one of the two is written: the numeric code when there is one, otherwise the barcode's
    // text if it is set.
    if (product.legacyNumericGTIN)
        json.append("gtin", *product.legacyNumericGTIN);
    else
        appendText(json, "barcodeText", product.barcode);
    appendText(json, "tenant_product_id", product.tenantProductID);
    json.append("kind", ZeltoConnectedProduct::rawValue(product.kind));
    json.append("isService", product.isService());
    appendInteger(json, "categoryId", product.categoryID);
    appendInteger(json, "subcategoryId", product.subcategoryID);
    appendText(json, "subcategoryDocumentId", product.subcategoryDocumentID);
    if (product.photoSource)
        json.append("imageUrl", product.photoSource->url.toString(QUrl::FullyEncoded));
    // Both image lists are written even when empty, unlike the optional members around them.
    JsonValue imageIDs = JsonValue::emptyArray();
    for (const int64_t id : product.imageIDs)
        imageIDs.push(id);
    json.append("imageIds", std::move(imageIDs));
    JsonValue images = JsonValue::emptyArray();
    for (const auto& media : product.gallery)
        images.push(toJson(media));
    json.append("images", std::move(images));
    json.append("isGlobal", product.isGlobal);
    appendText(json, "branchDocumentId", product.branchID);
    appendText(json, "taxCategoryCode", product.taxCategoryCode);
    appendText(json, "description", product.description);
    appendDecimal(json, "cost", product.cost);
    if (product.serviceMeta)
        json.append("serviceMeta", toJson(*product.serviceMeta));
    appendDecimal(json, "unitLengthCm", product.unitLengthCm);
    appendDecimal(json, "unitWidthCm", product.unitWidthCm);
    appendDecimal(json, "unitHeightCm", product.unitHeightCm);
    appendDecimal(json, "unitWeightKg", product.unitWeightKg);
    appendDecimal(json, "unitVolumeM3", product.unitVolumeM3);
    appendDecimal(json, "packLengthCm", product.packLengthCm);
    appendDecimal(json, "packWidthCm", product.packWidthCm);
    appendDecimal(json, "packHeightCm", product.packHeightCm);
    appendDecimal(json, "packWeightKg", product.packWeightKg);
    appendInteger(json, "packUnits", product.packUnits);
    appendInteger(json, "minStock", product.minStock);
    appendInteger(json, "reorderPoint", product.reorderPoint);
    return json;
}

JsonValue toJson(const Draft& draft)
{
    JsonValue lines = JsonValue::emptyArray();
    for (const Draft::Line& line : draft.lines) {
        JsonValue json(JsonValue::Object{{"product", productSnapshot(line.product)}, {"quantity", line.quantity}});
        appendInteger(json, "quickID", line.quickID);
        appendInteger(json, "costCents", line.costCents);
        appendInteger(json, "unitPriceOverride", line.unitPriceOverride);
        appendText(json, "serviceStaffID", line.serviceStaffID);
        if (line.serviceAppointment)
            json.append("serviceAppointment", date(*line.serviceAppointment));
        appendInteger(json, "importedBasePriceCents", line.importedBasePriceCents);
        lines.push(std::move(json));
    }
    JsonValue json(JsonValue::Object{{"id", uuidText(draft.id)}, {"updatedAt", date(draft.updatedAt)}, {"lines", std::move(lines)}});
    if (draft.customer)
        json.append("customer", toJson(*draft.customer));
    // Written even when empty or false, because draftFromJson() requires both keys; the optional
    // members after them may be left out.
    json.append("note", draft.note);
    json.append("quoteOnly", draft.quoteOnly);
    if (draft.stockException)
        json.append("stockException", *draft.stockException);
    if (draft.discount)
        json.append("discount", toJson(*draft.discount));
    appendText(json, "discountReason", draft.discountReason);
    if (draft.approval)
        json.append("approval", toJson(*draft.approval));
    return json;
}

JsonValue toJson(const Held& order)
{
    JsonValue json(JsonValue::Object{{"kind", Held::rawValue(order.kind)},
                                     {"reference", order.reference},
                                     {"label", order.label},
                                     {"heldAt", date(order.heldAt)}});
    if (order.customer)
        json.append("customer", toJson(*order.customer));
    return json;
}

namespace {

// The document with an empty "held" array when `withHeld` is false, for a
// writer that puts the kept text of each held order there.
JsonValue documentJson(const ZeltoConnectedOrderDrafts& drafts, bool withHeld)
{
    JsonValue held = JsonValue::emptyArray();
    if (withHeld)
        for (const Draft& order : drafts.held)
            held.push(toJson(order));
    // "held" must appear here exactly once even when its orders are left out, because
    // writeJsonBytes() splits the document at that key.
    JsonValue json(JsonValue::Object{{"revision", drafts.revision}, {"active", toJson(drafts.active)}, {"held", std::move(held)}});
    // A list that is present but empty is written as [], and so it is read back as present.
    if (drafts.heldCounters) {
        JsonValue counters = JsonValue::emptyArray();
        for (const Held& order : *drafts.heldCounters)
            counters.push(toJson(order));
        json.append("heldCounters", std::move(counters));
    }
    if (drafts.importedOrders)
        json.append("importedOrders", uuidMap(*drafts.importedOrders));
    if (drafts.offlineRecoveries)
        json.append("offlineRecoveries", uuidMap(*drafts.offlineRecoveries));
    return json;
}

}  // namespace

JsonValue toJson(const ZeltoConnectedOrderDrafts& drafts)
{
    return documentJson(drafts, true);
}

QByteArray writeJsonBytes(const ZeltoConnectedOrderDrafts& drafts, const JsonWriteOptions& options)
{
    // Kept texts hold their members in the order written, not sorted.
    if (options.sortedKeys)
        return writeJsonBytes(toJson(drafts), options);
    // The members before the held orders with the key "held", then those
    // after them as an object of their own, joined around the kept texts
    // in one buffer of the final size.
    const JsonValue document = documentJson(drafts, false);
    JsonStreamWriter before(options);
    JsonStreamWriter after(options);
    // `before` is never closed: its text ends with the key "held", and the array is appended to it
    // by hand. `after` becomes a complete object, whose opening brace is cut off below.
    before.beginObject();
    after.beginObject();
    bool heldWritten = false;
    for (const auto& [key, value] : document.object()) {
        // The switch happens after the key "held" itself is written, so that key ends `before` and
        // the next member opens `after`.
        JsonStreamWriter& out = heldWritten ? after : before;
        out.key(key);
        if (key == "held")
            heldWritten = true;
        else
            out.value(value);
    }
    after.endObject();
    // Without its opening brace. When no member follows "held", this is just the closing brace.
    const std::string_view rest = std::string_view(after.text()).substr(1);
    // The 3 stands for the two brackets and the comma before `rest`. Each held order adds one for
    // a comma, so two orders count two and use one; the buffer is never too small.
    qsizetype size = qsizetype(before.text().size() + rest.size()) + 3;
    for (size_t i = 0; i < drafts.held.size(); ++i)
        size += qsizetype(drafts.held.json(i, options.escapeSlashes).size()) + 1;
    QByteArray bytes;
    bytes.reserve(size);
    const auto append = [&bytes](std::string_view text) { bytes.append(text.data(), qsizetype(text.size())); };
    append(before.text());
    bytes.append('[');
    for (size_t i = 0; i < drafts.held.size(); ++i) {
        if (i > 0)
            bytes.append(',');
        append(drafts.held.json(i, options.escapeSlashes));
    }
    bytes.append(']');
    // A lone closing brace takes no comma before it; writing one would give "],}", which is not
    // JSON.
    if (rest.size() > 1)
        bytes.append(',');
    append(rest);
    return bytes;
}

// One held order with the results derived from it. The draft must not change once entry() has
// handed it out as const, or the kept texts and the remembered check would no longer match it. The
// mutable members are those results; the once flags and the mutex let several threads ask for them
// through a const entry.
struct ZeltoConnectedHeldDrafts::Entry {
    Draft draft;
    // Without and with "/" escaped.
    mutable std::once_flag encoded[2];
    mutable std::string json[2];
    mutable std::mutex checking;
    // The branch the draft last passed for, empty until it passes once. Guarded by `checking`; a
    // failed check is not recorded.
    mutable std::optional<QString> validAt;
};

const ZeltoConnectedOrderDraft& ZeltoConnectedHeldDrafts::const_iterator::operator*() const
{
    return (*m_at)->draft;
}

std::shared_ptr<const ZeltoConnectedHeldDrafts::Entry> ZeltoConnectedHeldDrafts::entry(Draft&& draft)
{
    // Filled while still private to this function; from the return on, callers reach it only as
    // const.
    auto made = std::make_shared<Entry>();
    made->draft = std::move(draft);
    return made;
}

void ZeltoConnectedHeldDrafts::push_back(Draft draft)
{
    m_entries.push_back(entry(std::move(draft)));
}

ZeltoConnectedHeldDrafts::const_iterator ZeltoConnectedHeldDrafts::insert(const_iterator at, Draft draft)
{
    // Makes a new entry for this draft only; the other orders keep theirs, with the texts already
    // encoded.
    return const_iterator(m_entries.insert(at.m_at, entry(std::move(draft))));
}

ZeltoConnectedHeldDrafts::const_iterator ZeltoConnectedHeldDrafts::erase(const_iterator at)
{
    // Drops this list's pointer. Another list that shares the entry keeps it, together with its
    // texts.
    return const_iterator(m_entries.erase(at.m_at));
}

const std::string& ZeltoConnectedHeldDrafts::json(size_t index, bool escapeSlashes) const
{
    const Entry& kept = *m_entries.at(index);
    const int slot = escapeSlashes ? 1 : 0;
    // Each form is encoded at its first use, and a second thread asking meanwhile waits for the
    // finished text. If encoding throws, the flag stays unset and the next call tries again. The
    // reference returned is good for as long as the entry lives.
    std::call_once(kept.encoded[slot], [&] { kept.json[slot] = writeJson(toJson(kept.draft), {false, escapeSlashes}); });
    return kept.json[slot];
}

bool ZeltoConnectedHeldDrafts::isValid(size_t index, const QString& branchID) const
{
    const Entry& kept = *m_entries.at(index);
    const std::lock_guard guard(kept.checking);
    // A pass for another branch does not count: the draft is checked again, and validAt moves only
    // if it passes. A draft that fails is checked again on the next call.
    if (kept.validAt != branchID && validDraft(kept.draft, branchID))
        kept.validAt = branchID;
    return kept.validAt == branchID;
}

bool ZeltoConnectedHeldDrafts::operator==(const ZeltoConnectedHeldDrafts& other) const
{
    // Entries shared by both lists are equal by their pointer, without comparing drafts. Lists of
    // different lengths are unequal.
    return std::equal(m_entries.begin(), m_entries.end(), other.m_entries.begin(), other.m_entries.end(),
                      [](const auto& a, const auto& b) { return a == b || a->draft == b->draft; });
}

template <>
ZeltoConnectedOrderDraft ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDraft>(const JsonValue& json)
{
    return draftFromJson(json);
}

template <>
ZeltoConnectedOrderDrafts ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDrafts>(const JsonValue& json)
{
    object(json, "drafts");
    ZeltoConnectedOrderDrafts drafts;
    drafts.revision = requiredInteger(json, "revision");
    drafts.active = draftFromJson(required(json, "active"));
    // Each order read gets an entry of its own, with nothing encoded or checked yet.
    for (const JsonValue& order : requiredArray(json, "held"))
        drafts.held.push_back(draftFromJson(order));
    if (const JsonValue* counters = optional(json, "heldCounters")) {
        // Created before the loop, so an empty array still leaves the list present.
        drafts.heldCounters.emplace();
        if (!counters->isArray())
            throw JsonError("heldCounters: expected an array");
        for (const JsonValue& order : counters->array())
            drafts.heldCounters->push_back(heldFromJson(order));
    }
    drafts.importedOrders = optionalUuidMap(json, "importedOrders");
    drafts.offlineRecoveries = optionalUuidMap(json, "offlineRecoveries");
    return drafts;
}

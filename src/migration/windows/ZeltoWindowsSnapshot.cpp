/*
 * Turns the JSON text of a backup into the records of ZeltoWindowsBackup, checking form while it
 * reads. decodeWrapper and decodeSnapshot both enter through document(), which opens the stream
 * reader and hands its root to a read overload. Each overload lists its keys and passes them to
 * record(), which calls back for the values that are present, and nested records descend the same
 * way. A malformed value anywhere throws one failure, so a caller gets a whole result or none.
 * Whether well-formed figures make sense together is not judged here.
 */
#include "migration/windows/ZeltoWindowsSnapshot.h"

#include <array>
#include <charconv>
#include <unordered_set>

#include <QSet>

#include "migration/windows/ZeltoWindowsBackupFailure.h"
#include "platform/JsonStreamReader.h"

namespace ZeltoWindowsBackup {

namespace {

using Value = JsonStreamReader::Value;
using Type = JsonValue::Type;

// Every refusal in the readers ends here, so a caller learns that the file cannot be read but not
// which field was at fault. Being noreturn, it lets the code after a check rely on what was
// checked, such as dereferencing an optional.
[[noreturn]] void unreadable()
{
    throw Failure::unreadable();
}

// The keys met in one object. Most objects have a handful, looked through
// in place; a large one (a map) gets a hash set so that a hostile object of
// a million keys costs linear time.
class KeySet {
public:
    // False when the key was already there.
    bool insert(std::string_view key)
    {
        // An empty set means the object is still small and m_few holds every key met so far. Once
        // the set is filled it takes over for good and m_few is no longer consulted.
        if (m_set.empty()) {
            for (std::string_view seen : m_few)
                if (seen == key)
                    return false;
            // Sixteen distinct keys stay in the vector. The seventeenth copies those sixteen into
            // the set and is then inserted there itself, so a repeat of an early key is still
            // found after the switch.
            if (m_few.size() < 16) {
                m_few.push_back(key);
                return true;
            }
            m_set.insert(m_few.begin(), m_few.end());
        }
        return m_set.insert(key).second;
    }

private:
    // Views, not copies: the bytes of each key must stay in place until the object has been read
    // to its end.
    std::vector<std::string_view> m_few;
    std::unordered_set<std::string_view> m_set;
};

// Any value the import does not keep: checked whole, with the same rule for
// repeated keys as every record.
void walk(Value& value)
{
    // Objects and arrays are descended into because a repeated key may sit at any depth. Each
    // object gets its own KeySet, so the same key in two sibling or nested objects is no repeat.
    switch (value.type()) {
    case Type::Object: {
        KeySet keys;
        value.members([&](std::string_view key, Value& member) {
            if (!keys.insert(key))
                unreadable();
            walk(member);
        });
        return;
    }
    case Type::Array:
        value.elements([](Value& element) { walk(element); });
        return;
    default:
        // Scalars, null among them, have no keys to check and are only passed over.
        value.skip();
    }
}

// Reads one object of a record whose keys are `keys`: `read(index, value)`
// takes a present, non-null value; keys of another name are walked; a null
// counts as missing, and every key of `required` must be present.
template <size_t N, class Read>
void record(Value& value, const std::array<std::string_view, N>& keys, uint64_t required, Read&& read)
{
    // Each key owns one bit of the two 64-bit masks below, so a longer list would shift past their
    // width.
    static_assert(N <= 64);
    // A null handed to record() directly is refused here as well. It counts as missing only when
    // it is a member of the record being read.
    if (value.type() != Type::Object)
        unreadable();
    // Two masks, because a key can be met without having a value: `seen` catches repeats and
    // `present` answers for the required keys. With {"id": null}, bit 0 is set in `seen` but not
    // in `present`, so a required id still fails.
    uint64_t seen = 0;
    uint64_t present = 0;
    KeySet others;
    value.members([&](std::string_view key, Value& member) {
        size_t index = 0;
        // The position found here is the index that read() receives, so the order of a key list
        // and the case numbers of its switch must change together.
        while (index < N && keys[index] != key)
            ++index;
        if (index == N) {
            // Unknown keys are tolerated but may not repeat either. They need a KeySet because
            // they have no bit in the masks.
            if (!others.insert(key))
                unreadable();
            walk(member);
            return;
        }
        const uint64_t bit = uint64_t(1) << index;
        // Tested before the null check, so a key given once as null and once with a value is
        // refused whichever comes first.
        if (seen & bit)
            unreadable();
        seen |= bit;
        if (member.isNull())
            return;
        present |= bit;
        read(index, member);
    });
    // Can only be checked once the object has ended, since keys may come in any order. For
    // required = 7 and present = 5, the second key is missing and the record is refused.
    if ((present & required) != required)
        unreadable();
}

// The bits of the first `count` keys: the required keys lead each list.
constexpr uint64_t first(size_t count)
{
    // For example first(3) is 8 - 1 = 7, bits 0 to 2, and first(0) is 0, nothing required.
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for a full list.
    return count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
}

// Reads the number from its written text. The whole range of int64_t is accepted, and limits that
// belong to a field, such as a sign or a maximum, are left to whoever uses the record.
int64_t integer(Value& value)
{
    if (value.type() != Type::Number)
        unreadable();
    const std::string_view text = value.numberText();
    // Written as a whole number: no fraction and no exponent ("5.0" and
    // "1e3" are refused), so no value ever passes through a double.
    size_t at = text.starts_with('-') ? 1 : 0;
    // Refuses an empty text, a lone minus and leading zeros: "-" gives at = 1 = size, and "007"
    // starts with 0 and has more digits. "0" and "-0" pass, both giving 0.
    if (at == text.size() || (text[at] == '0' && text.size() > at + 1))
        unreadable();
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            unreadable();
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The digits are already checked, so what remains is overflow: 9223372036854775807 is read,
    // while 9223372036854775808 gives an out-of-range error and is refused rather than clamped.
    if (error != std::errc() || end != text.data() + text.size())
        unreadable();
    return number;
}

// Used for measures and percentages, where a fraction is allowed. The parser gets the number as
// written, so no digits are lost in a double on the way.
ZeltoDecimal decimal(Value& value)
{
    if (value.type() != Type::Number)
        unreadable();
    const std::optional<ZeltoDecimal> number = ZeltoDecimal::parse(value.numberText());
    if (!number)
        unreadable();
    return *number;
}

// Only true and false pass. A 0, a 1 or the string "true" is refused rather than converted.
bool boolean(Value& value)
{
    if (value.type() != Type::Bool)
        unreadable();
    return value.boolean();
}

// The texts of one document repeat: a line's article is the catalog's, every
// order names the same branch, register and customer, every event the same
// operator. One copy of each short text is kept and shared.
class Interned {
public:
    QString operator()(QString text)
    {
        // QString shares its data between copies, so returning the stored one lets the newly
        // decoded buffer go. A text met for the first time is stored and returned, both sharing
        // one buffer.
        const auto found = m_texts.constFind(text);
        if (found != m_texts.constEnd())
            return *found;
        m_texts.insert(text);
        return text;
    }

private:
    // Lives as long as one document() call. Texts handed out stay valid afterwards, since each
    // QString holds its own reference to the shared data.
    QSet<QString> m_texts;
};

// The texts of the document being read on this thread.
thread_local Interned* tTexts = nullptr;
// Counted in UTF-8 bytes, before decoding. A 36-character id falls under it and is shared, while a
// long note gets a buffer of its own and is not hashed.
constexpr size_t kSharedTextBytes = 64;

// Decodes a JSON string to a QString. An empty string is a valid text and counts as present,
// unlike null, which record() drops before a reader is called.
QString text(Value& value)
{
    if (value.type() != Type::String)
        unreadable();
    const std::string_view utf8 = value.string();
    QString read = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    // The pointer is set only while document() runs. Without it the text is still right, just not
    // shared.
    if (tTexts && utf8.size() <= kSharedTextBytes)
        return (*tTexts)(std::move(read));
    return read;
}

// A text whose only use is that it was given.
bool present(Value& value)
{
    // Read for its check alone: a number or an object in such a field still refuses the file,
    // although the content is dropped.
    text(value);
    return true;
}

// For ids that must be UUIDs. Ids read with text() instead, such as those of customers and
// products, may have any form.
QUuid uuidValue(Value& value)
{
    const std::optional<QUuid> id = uuid(text(value));
    if (!id)
        unreadable();
    return *id;
}

// A new value in an optional field. Assigned rather than emplaced: Clang
// cannot tell that a nested record is default-constructible.
template <class T>
T& fresh(std::optional<T>& field)
{
    // Replaces whatever the field held, so the reader that fills the returned reference starts
    // from default values. The field counts as set from here on, even if the object turns out to
    // hold no known key.
    field = T();
    return *field;
}

// A probe: any value, of which only the presence is kept.
bool probe(Value& value)
{
    // Walked rather than skipped, so a repeated key inside a value that is thrown away still
    // refuses the file.
    walk(value);
    return true;
}

// An array of probes: its number of entries.
size_t probes(Value& value)
{
    if (value.type() != Type::Array)
        unreadable();
    size_t count = 0;
    value.elements([&](Value& element) {
        // Entries may be of any type, and a null one is counted too. list(), by contrast, refuses
        // nulls.
        walk(element);
        ++count;
    });
    return count;
}

// Reads an array of records in the file's order. An empty array gives an empty vector, and one bad
// element fails the whole document, so no partly filled list reaches a caller.
template <class T, class Read>
std::vector<T> list(Value& value, Read&& read)
{
    if (value.type() != Type::Array)
        unreadable();
    std::vector<T> items;
    // The first callback receives a number of elements to make room for, the second receives each
    // element in turn.
    value.elements([&](size_t count) { items.reserve(count); },
                   [&](Value& element) {
                       if (element.isNull())
                           unreadable();
                       // The element is created first and filled in place, which spares a move of
                       // large records such as orders.
                       read(element, items.emplace_back());
                   });
    return items;
}

// A map: a JSON object of free keys whose values share one record type.
template <class T, class Read>
std::vector<std::pair<QString, T>> map(Value& value, Read&& read)
{
    if (value.type() != Type::Object)
        unreadable();
    std::vector<std::pair<QString, T>> entries;
    KeySet keys;
    value.members([&](std::string_view key, Value& member) {
        // Null is refused here, whereas in a record it would mean missing: a free key with no
        // value has no field default to fall back on.
        if (!keys.insert(key) || member.isNull())
            unreadable();
        std::pair<QString, T>& entry = entries.emplace_back();
        // The key is copied into a QString of its own without a check of its form. Entries keep
        // the file's order, and finding one by key means searching the vector.
        entry.first = QString::fromUtf8(key.data(), qsizetype(key.size()));
        read(member, entry.second);
    });
    return entries;
}

// The read overloads are chosen by the type of their second argument. An overload must stand above
// the code that calls it, so the small records come first and the snapshot that contains them near
// the end.
void read(Value& value, Actor& actor)
{
    static constexpr std::array<std::string_view, 3> kKeys{"id", "role", "name"};
    // first(2) makes id and role required, while a missing or null name leaves the field at its
    // default. Every reader below states its required keys this way, by putting them at the front
    // of its list.
    record(value, kKeys, first(2), [&](size_t key, Value& member) {
        switch (key) {
        case 0: actor.id = text(member); break;
        case 1: actor.role = text(member); break;
        default: actor.name = text(member);
        }
    });
}

// One entry of the trail; kept only when it can name a sale's operator.
std::optional<AuditEvent> auditEvent(Value& value)
{
    static constexpr std::array<std::string_view, 3> kKeys{"action", "entityId", "actor"};
    QString action;
    QString entity;
    Actor actor;
    // All three keys are required of every event, so an event that will be dropped must still be
    // well formed, down to its actor's id and role.
    record(value, kKeys, first(3), [&](size_t key, Value& member) {
        switch (key) {
        case 0: action = text(member); break;
        case 1: entity = text(member); break;
        default: read(member, actor);
        }
    });
    const std::optional<QUuid> sale = uuid(entity);
    // An entity that is no UUID is not an error, since other actions may name other things. Such
    // an event is simply not kept.
    if (action != QLatin1String("sale_created") || !sale)
        return std::nullopt;
    return AuditEvent{*sale, std::move(actor)};
}

// The two ids decide what the scope is, see Scope::isLocal(). The two names are optional and serve
// as labels only.
void read(Value& value, Scope& scope)
{
    static constexpr std::array<std::string_view, 4> kKeys{"branchId", "registerId", "branchName", "registerName"};
    record(value, kKeys, first(2), [&](size_t key, Value& member) {
        switch (key) {
        case 0: scope.branchId = text(member); break;
        case 1: scope.registerId = text(member); break;
        case 2: scope.branchName = text(member); break;
        default: scope.registerName = text(member);
        }
    });
}

// The five switches and cardProvider are required, so no tender is taken as allowed or forbidden
// by default. Only transferInstructions may be absent.
void read(Value& value, Settings::PaymentSettings& payments)
{
    static constexpr std::array<std::string_view, 7> kKeys{"cash", "card", "transfer", "credit",
                                                           "cod",  "cardProvider", "transferInstructions"};
    record(value, kKeys, first(6), [&](size_t key, Value& member) {
        switch (key) {
        case 0: payments.cash = boolean(member); break;
        case 1: payments.card = boolean(member); break;
        case 2: payments.transfer = boolean(member); break;
        case 3: payments.credit = boolean(member); break;
        case 4: payments.cod = boolean(member); break;
        case 5: payments.cardProvider = text(member); break;
        default: payments.transferInstructions = text(member);
        }
    });
}

// The four behaviour keys are required. Currency, locale and timezone may be missing and are
// stored as written, with no check that they name something known.
void read(Value& value, Settings& settings)
{
    static constexpr std::array<std::string_view, 7> kKeys{"allowOutOfStock", "payments", "discounts", "receipt",
                                                           "currency",        "locale",   "timezone"};
    record(value, kKeys, first(4), [&](size_t key, Value& member) {
        switch (key) {
        case 0: settings.allowOutOfStock = boolean(member); break;
        case 1: read(member, settings.payments); break;
        case 2: {
            static constexpr std::array<std::string_view, 1> kDiscount{"enabled"};
            // A one-key record is read in place, and the index is ignored because it can only be
            // 0. Further keys inside `discounts` are walked and dropped.
            record(member, kDiscount, first(1),
                   [&](size_t, Value& enabled) { settings.discounts.enabled = boolean(enabled); });
            break;
        }
        case 3: {
            static constexpr std::array<std::string_view, 2> kReceipt{"businessName", "footer"};
            record(member, kReceipt, first(2), [&](size_t field, Value& receipt) {
                (field == 0 ? settings.receipt.businessName : settings.receipt.footer) = text(receipt);
            });
            break;
        }
        case 4: settings.currency = text(member); break;
        case 5: settings.locale = text(member); break;
        default: settings.timezone = text(member);
        }
    });
}

// Both lists must be given, though either may be empty. A subcategory's categoryId is stored as
// text and is not matched here against the categories, which may even come later in the file.
void read(Value& value, Classifications& tree)
{
    static constexpr std::array<std::string_view, 2> kKeys{"categories", "subcategories"};
    record(value, kKeys, first(2), [&](size_t key, Value& member) {
        if (key == 0) {
            tree.categories = list<Classifications::Category>(member, [](Value& item, Classifications::Category& c) {
                static constexpr std::array<std::string_view, 3> kCategory{"id", "name", "description"};
                record(item, kCategory, first(2), [&](size_t field, Value& v) {
                    switch (field) {
                    case 0: c.id = text(v); break;
                    case 1: c.name = text(v); break;
                    default: c.description = text(v);
                    }
                });
            });
        } else {
            tree.subcategories =
                list<Classifications::Subcategory>(member, [](Value& item, Classifications::Subcategory& s) {
                    static constexpr std::array<std::string_view, 4> kSubcategory{"id", "categoryId", "name",
                                                                                  "description"};
                    record(item, kSubcategory, first(3), [&](size_t field, Value& v) {
                        switch (field) {
                        case 0: s.id = text(v); break;
                        case 1: s.categoryId = text(v); break;
                        case 2: s.name = text(v); break;
                        default: s.description = text(v);
                        }
                    });
                });
        }
    });
}

// Only id and name are required. For the two remote ids the fact that they were given is kept, not
// the text, whereas the credit amounts are kept in full.
void read(Value& value, Customer& customer)
{
    static constexpr std::array<std::string_view, 13> kKeys{
        "id",       "name",           "email",         "phone",      "whatsapp",         "address",
        "remoteId", "remoteTenantId", "creditEnabled", "tax_exempt", "creditLimitCents", "creditBalanceCents",
        "tax_customer_type"};
    record(value, kKeys, first(2), [&](size_t key, Value& member) {
        switch (key) {
        case 0: customer.id = text(member); break;
        case 1: customer.name = text(member); break;
        case 2: customer.email = text(member); break;
        case 3: customer.phone = text(member); break;
        case 4: customer.whatsapp = text(member); break;
        case 5: customer.address = text(member); break;
        case 6: customer.remoteId = present(member); break;
        case 7: customer.remoteTenantId = present(member); break;
        case 8: customer.creditEnabled = boolean(member); break;
        case 9: customer.taxExempt = boolean(member); break;
        case 10: customer.creditLimitCents = integer(member); break;
        case 11: customer.creditBalanceCents = integer(member); break;
        default: customer.taxCustomerType = text(member);
        }
    });
}

// Nothing is required, so {} decodes to a service with its default values. The value must still be
// an object.
void read(Value& value, Product::Service& service)
{
    static constexpr std::array<std::string_view, 4> kKeys{"durationMinutes", "requiresStaff", "commissionPercent",
                                                           "notesTemplate"};
    record(value, kKeys, 0, [&](size_t key, Value& member) {
        switch (key) {
        case 0: service.durationMinutes = integer(member); break;
        case 1: service.requiresStaff = boolean(member); break;
        case 2: service.commissionPercent = decimal(member); break;
        default: service.notesTemplate = text(member);
        }
    });
}

// The kind is kept as free text and the rate is optional. Which kinds need a rate is for the user
// of the record to decide.
void read(Value& value, Product::Tax& tax)
{
    static constexpr std::array<std::string_view, 2> kKeys{"kind", "basisPoints"};
    record(value, kKeys, first(1), [&](size_t key, Value& member) {
        if (key == 0)
            tax.kind = text(member);
        else
            tax.basisPoints = integer(member);
    });
}

void read(Value& value, Product& product)
{
    // Required keys first, then the optional ones; the nine measures last.
    static constexpr std::array<std::string_view, 40> kKeys{
        "id",           "name",          "sku",           "barcode",        "category",
        "kind",         "trackInventory", "stock",        "priceCents",     "tax",
        "subcategory",  "description",   "image",         "legacyNumericGTIN", "isGlobal",
        "rurov",        "costCents",     "minStock",      "reorderPoint",   "packUnits",
        "quickLineId",  "remoteNumericId", "remoteId",    "remoteTenantId", "remoteBranchId",
        "categoryDocumentId", "subcategoryDocumentId", "taxCategoryCode", "imageIds", "images",
        "serviceMeta",  "unitLengthCm",
        "unitWidthCm",  "unitHeightCm",  "unitWeightKg",  "unitVolumeM3",   "packLengthCm",
        "packWidthCm",  "packHeightCm",  "packWeightKg"};
    // The index of unitLengthCm in the list above. A measure is stored under its distance from
    // here: unitWeightKg is key 34 and becomes measure 3, packWeightKg is key 39 and becomes
    // measure 8. Adding an optional key before the measures means raising this number and the
    // cases with it.
    static constexpr size_t kFirstMeasure = 31;
    record(value, kKeys, first(10), [&](size_t key, Value& member) {
        if (key >= kFirstMeasure) {
            // Measures are appended in the order the file gives them, and one that is missing has
            // no entry. Look them up by their number, not by their position.
            product.measures.emplace_back(key - kFirstMeasure, decimal(member));
            return;
        }
        switch (key) {
        case 0: product.id = text(member); break;
        case 1: product.name = text(member); break;
        case 2: product.sku = text(member); break;
        case 3: product.barcode = text(member); break;
        case 4: product.category = text(member); break;
        case 5: {
            // The kind's list belongs to the record: another value, even
            // "Product", never decodes.
            const QString kind = text(member);
            // The key is among the required ten, so a product cannot silently keep a default kind
            // by leaving it out.
            if (kind == QLatin1String("product"))
                product.kind = ZeltoInventoryProductKind::product;
            else if (kind == QLatin1String("service"))
                product.kind = ZeltoInventoryProductKind::service;
            else
                unreadable();
            break;
        }
        case 6: product.trackInventory = boolean(member); break;
        case 7: product.stock = integer(member); break;
        case 8: product.priceCents = integer(member); break;
        case 9: read(member, product.tax); break;
        case 10: product.subcategory = text(member); break;
        case 11: product.description = text(member); break;
        case 12: product.image = text(member); break;
        case 13: product.legacyNumericGTIN = text(member); break;
        case 14: product.isGlobal = boolean(member); break;
        case 15: product.rurov = boolean(member); break;
        case 16: product.costCents = integer(member); break;
        case 17: product.minStock = integer(member); break;
        case 18: product.reorderPoint = integer(member); break;
        case 19: product.packUnits = integer(member); break;
        case 20: product.quickLineId = integer(member); break;
        case 21:
            // Called for its check only: the value must be a whole number, but just the fact that
            // it was given is kept.
            integer(member);
            product.remoteNumericId = true;
            break;
        case 22: product.remoteId = present(member); break;
        case 23: product.remoteTenantId = present(member); break;
        case 24: product.remoteBranchId = present(member); break;
        case 25: product.categoryDocumentId = present(member); break;
        case 26: product.subcategoryDocumentId = present(member); break;
        case 27: product.taxCategoryCode = text(member); break;
        case 28: product.imageIds = probes(member); break;
        case 29: product.images = probes(member); break;
        // Only key 30, serviceMeta, arrives here, because the measures from 31 on have already
        // returned above.
        default: read(member, fresh(product.serviceMeta));
        }
    });
}

// Shared by a sale's payment and by its list of entries, so both accept the same names. An unknown
// tender refuses the file instead of being mapped to some other one.
ZeltoTender tender(Value& value)
{
    // The tender's list belongs to the record, as the product's kind.
    const QString raw = text(value);
    const std::optional<ZeltoTender> found = fromRaw<ZeltoTender>(raw.toStdString());
    if (!found)
        unreadable();
    return *found;
}

// A line carries its whole product as a nested record, so the product's ten required keys apply
// here too. A missing basePriceCents leaves the field at its default and does not fall back to the
// product's price.
void read(Value& value, Line& line)
{
    static constexpr std::array<std::string_view, 6> kKeys{"product",         "quantity",        "basePriceCents",
                                                           "responsibleId",   "responsibleName", "scheduledAt"};
    record(value, kKeys, first(2), [&](size_t key, Value& member) {
        switch (key) {
        case 0: read(member, line.product); break;
        case 1: line.quantity = integer(member); break;
        case 2: line.basePriceCents = integer(member); break;
        case 3: line.responsibleId = text(member); break;
        case 4: line.responsibleName = text(member); break;
        default: line.scheduledAt = text(member);
        }
    });
}

// The kind alone is required. The amount and the basis points are both optional and are not
// checked against the kind here.
void read(Value& value, Order::Discount& discount)
{
    static constexpr std::array<std::string_view, 3> kKeys{"kind", "amountCents", "basisPoints"};
    record(value, kKeys, first(1), [&](size_t key, Value& member) {
        switch (key) {
        case 0: discount.kind = text(member); break;
        case 1: discount.amountCents = integer(member); break;
        default: discount.basisPoints = integer(member);
        }
    });
}

// Serves the current order, the held orders and the order inside each sale alike. Scope, customer,
// lines and discount are required, though the lines may be an empty array. Dates stay as the text
// the file gives and are not parsed here.
void read(Value& value, Order& order)
{
    static constexpr std::array<std::string_view, 16> kKeys{
        "id",        "number",         "createdAt",   "scope",         "customer",  "lines",
        "discount",  "note",           "saleDate",    "discountReason", "quoteMode", "allowOutOfStock",
        "printReceipt", "sourceQuoteId", "serveHandoff", "kiosk"};
    record(value, kKeys, first(7), [&](size_t key, Value& member) {
        switch (key) {
        case 0: order.id = uuidValue(member); break;
        case 1: order.number = integer(member); break;
        case 2: order.createdAt = text(member); break;
        case 3: read(member, order.scope); break;
        case 4: read(member, order.customer); break;
        case 5: order.lines = list<Line>(member, [](Value& item, Line& line) { read(item, line); }); break;
        case 6: read(member, order.discount); break;
        case 7: order.note = text(member); break;
        case 8: order.saleDate = text(member); break;
        case 9: order.discountReason = text(member); break;
        case 10: order.quoteMode = boolean(member); break;
        case 11: order.allowOutOfStock = boolean(member); break;
        case 12: order.printReceipt = boolean(member); break;
        case 13: order.sourceQuoteId = present(member); break;
        // A handoff or kiosk block is walked and reduced to the fact that it was there.
        case 14: order.serveHandoff = probe(member); break;
        default: order.kiosk = probe(member);
        }
    });
}

void read(Value& value, Sale::Totals::Line& line)
{
    static constexpr std::array<std::string_view, 6> kKeys{"productId", "grossCents", "discountCents",
                                                           "subtotalCents", "taxCents", "totalCents"};
    record(value, kKeys, first(6), [&](size_t key, Value& member) {
        if (key == 0) {
            line.productId = text(member);
            return;
        }
        // In the order of the key list without productId, hence key - 1: taxCents is key 4 and
        // goes to fields[3]. Reordering one list without the other would still compile and swap
        // amounts.
        int64_t* const fields[] = {&line.grossCents, &line.discountCents, &line.subtotalCents, &line.taxCents,
                                   &line.totalCents};
        *fields[key - 1] = integer(member);
    });
}

void read(Value& value, Sale::Totals& totals)
{
    static constexpr std::array<std::string_view, 9> kKeys{"grossCents", "discountCents", "subtotalCents",
                                                           "taxCents",   "totalCents",    "units",
                                                           "lines",      "tipCents",      "fiscal"};
    record(value, kKeys, first(7), [&](size_t key, Value& member) {
        // Matches the first six keys in order, units included, so `units` is key 5 and amounts[5].
        // The seventh required key, `lines`, is handled apart.
        int64_t* const amounts[] = {&totals.grossCents, &totals.discountCents, &totals.subtotalCents,
                                    &totals.taxCents,   &totals.totalCents,    &totals.units};
        if (key < 6) {
            *amounts[key] = integer(member);
        } else if (key == 6) {
            totals.lines =
                list<Sale::Totals::Line>(member, [](Value& item, Sale::Totals::Line& line) { read(item, line); });
        } else if (key == 7) {
            totals.tipCents = integer(member);
        } else {
            static constexpr std::array<std::string_view, 3> kFiscal{"version", "pricingMode", "roundingMode"};
            // Created only when the file has a fiscal block, so its absence stays visible in the
            // optional. Once the block is there, all three of its keys are required.
            Sale::Totals::Fiscal& fiscal = fresh(totals.fiscal);
            record(member, kFiscal, first(3), [&](size_t field, Value& v) {
                switch (field) {
                case 0: fiscal.version = integer(v); break;
                case 1: fiscal.pricingMode = text(v); break;
                default: fiscal.roundingMode = text(v);
                }
            });
        }
    });
}

// What was stated at the till: only the method is required, since what else applies depends on the
// tender. Sale::Entry below is stricter and also demands the amounts, the reference and the time.
void read(Value& value, Sale::Payment& payment)
{
    static constexpr std::array<std::string_view, 6> kKeys{"method",                 "receivedCents",
                                                           "reference",              "operatorConfirmed",
                                                           "simulationAcknowledged", "attachmentId"};
    record(value, kKeys, first(1), [&](size_t key, Value& member) {
        switch (key) {
        case 0: payment.method = tender(member); break;
        case 1: payment.receivedCents = integer(member); break;
        case 2: payment.reference = text(member); break;
        case 3: payment.operatorConfirmed = boolean(member); break;
        case 4: payment.simulationAcknowledged = boolean(member); break;
        default: payment.attachmentId = integer(member);
        }
    });
}

// One entry of a sale's list of payments. The first five keys are required, while the shift may be
// missing, but if given it must be a UUID.
void read(Value& value, Sale::Entry& entry)
{
    static constexpr std::array<std::string_view, 7> kKeys{"method",    "amountCents", "receivedCents", "reference",
                                                           "createdAt", "shiftId",     "attachmentId"};
    record(value, kKeys, first(5), [&](size_t key, Value& member) {
        switch (key) {
        case 0: entry.method = tender(member); break;
        case 1: entry.amountCents = integer(member); break;
        case 2: entry.receivedCents = integer(member); break;
        case 3: entry.reference = text(member); break;
        case 4: entry.createdAt = text(member); break;
        case 5: entry.shiftId = uuidValue(member); break;
        default: entry.attachmentId = integer(member);
        }
    });
}

// Everything up to shiftId is required, the complete order, totals and payment included. Status,
// the cancellation fields and the list of payments are optional, so a sale without them still
// decodes.
void read(Value& value, Sale& sale)
{
    static constexpr std::array<std::string_view, 15> kKeys{
        "id",        "idempotencyKey", "mode",    "order",   "totals",      "payment",            "changeCents",
        "createdAt", "shiftId",        "remoteDocumentId", "remoteNumber", "status", "cancelledAt",
        "cancellationReason", "payments"};
    record(value, kKeys, first(9), [&](size_t key, Value& member) {
        switch (key) {
        case 0: sale.id = uuidValue(member); break;
        case 1: sale.idempotencyKey = text(member); break;
        case 2: sale.mode = text(member); break;
        case 3: read(member, sale.order); break;
        case 4: read(member, sale.totals); break;
        case 5: read(member, sale.payment); break;
        case 6: sale.changeCents = integer(member); break;
        case 7: sale.createdAt = text(member); break;
        case 8: sale.shiftId = uuidValue(member); break;
        case 9: sale.remoteDocumentId = present(member); break;
        case 10: sale.remoteNumber = present(member); break;
        case 11: sale.status = text(member); break;
        case 12: sale.cancelledAt = text(member); break;
        case 13: sale.cancellationReason = text(member); break;
        default: sale.payments = list<Sale::Entry>(member, [](Value& item, Sale::Entry& e) { read(item, e); });
        }
    });
}

// A close must state its count, difference, note, time and summary. The difference is taken as
// written and not worked out again from the counted and expected amounts here.
void read(Value& value, CashControl::Close& close)
{
    static constexpr std::array<std::string_view, 6> kKeys{"countedCents", "differenceCents", "note",
                                                           "requestedAt",  "summary",         "bankDeposit"};
    record(value, kKeys, first(5), [&](size_t key, Value& member) {
        switch (key) {
        case 0: close.countedCents = integer(member); break;
        case 1: close.differenceCents = integer(member); break;
        case 2: close.note = text(member); break;
        case 3: close.requestedAt = text(member); break;
        case 4: {
            static constexpr std::array<std::string_view, 1> kSummary{"expectedCents"};
            // The one figure kept from the summary is lifted into the close itself. It is
            // required, and the summary's other keys are walked and dropped.
            record(member, kSummary, first(1), [&](size_t, Value& v) { close.expectedCents = integer(v); });
            break;
        }
        default: close.bankDeposit = probe(member);
        }
    });
}

void read(Value& value, ZeltoCashDenomination& denomination)
{
    static constexpr std::array<std::string_view, 2> kKeys{"denominationCents", "quantity"};
    // Both fields are integers, so one assignment serves both keys: index 0 is the denomination,
    // index 1 how many of it.
    record(value, kKeys, first(2), [&](size_t key, Value& member) {
        (key == 0 ? denomination.denominationCents : denomination.quantity) = integer(member);
    });
}

// Status, approval and denominations are required. `closed` is read in full when given, whereas of
// `pendingClose` only its presence is kept.
void read(Value& value, CashControl& control)
{
    static constexpr std::array<std::string_view, 7> kKeys{"shiftId", "status", "approvalStatus", "denominations",
                                                           "openingCentsOverride", "closed", "pendingClose"};
    record(value, kKeys, first(4), [&](size_t key, Value& member) {
        switch (key) {
        case 0: control.shiftId = uuidValue(member); break;
        case 1: control.status = text(member); break;
        case 2: control.approvalStatus = text(member); break;
        case 3:
            control.denominations = list<ZeltoCashDenomination>(
                member, [](Value& item, ZeltoCashDenomination& d) { read(item, d); });
            break;
        case 4: control.openingCentsOverride = integer(member); break;
        case 5: read(member, fresh(control.closed)); break;
        default: control.pendingClose = probe(member);
        }
    });
}

// All five keys are required. The kind is kept as text, so how the amount counts is for the reader
// of the record to settle.
void read(Value& value, Shift::Movement& movement)
{
    static constexpr std::array<std::string_view, 5> kKeys{"id", "kind", "amountCents", "reason", "createdAt"};
    record(value, kKeys, first(5), [&](size_t key, Value& member) {
        switch (key) {
        case 0: movement.id = uuidValue(member); break;
        case 1: movement.kind = text(member); break;
        case 2: movement.amountCents = integer(member); break;
        case 3: movement.reason = text(member); break;
        default: movement.createdAt = text(member);
        }
    });
}

// Used both for the closed shifts and for the current one, which is why closedAt and countedCents
// are optional: a reader must look at them rather than assume that a shift has ended.
void read(Value& value, Shift& shift)
{
    static constexpr std::array<std::string_view, 8> kKeys{"id",       "scope",    "openingCents", "movements",
                                                           "remoteId", "openedAt", "closedAt",     "countedCents"};
    record(value, kKeys, first(4), [&](size_t key, Value& member) {
        switch (key) {
        case 0: shift.id = uuidValue(member); break;
        case 1: read(member, shift.scope); break;
        case 2: shift.openingCents = integer(member); break;
        case 3:
            shift.movements =
                list<Shift::Movement>(member, [](Value& item, Shift::Movement& m) { read(item, m); });
            break;
        case 4: shift.remoteId = present(member); break;
        case 5: shift.openedAt = text(member); break;
        case 6: shift.closedAt = text(member); break;
        default: shift.countedCents = integer(member);
        }
    });
}

// Only unitCostCents may be missing. The quantities before and after and the delta are three
// separate statements, stored as written and not compared with each other here.
void read(Value& value, StockMovement& movement)
{
    static constexpr std::array<std::string_view, 12> kKeys{
        "requestId",      "productDocumentId", "tenantDocumentId", "branchDocumentId",
        "actorId",        "source",            "quantityBefore",   "quantityAfter",
        "delta",          "reason",            "createdAt",        "unitCostCents"};
    record(value, kKeys, first(11), [&](size_t key, Value& member) {
        switch (key) {
        case 0: movement.requestId = uuidValue(member); break;
        case 1: movement.productDocumentId = text(member); break;
        case 2: movement.tenantDocumentId = text(member); break;
        case 3: movement.branchDocumentId = text(member); break;
        case 4: movement.actorId = text(member); break;
        case 5: movement.source = text(member); break;
        case 6: movement.quantityBefore = integer(member); break;
        case 7: movement.quantityAfter = integer(member); break;
        case 8: movement.delta = integer(member); break;
        case 9: movement.reason = text(member); break;
        case 10: movement.createdAt = text(member); break;
        default: movement.unitCostCents = integer(member);
        }
    });
}

void read(Value& value, Snapshot& snapshot)
{
    static constexpr std::array<std::string_view, 24> kKeys{
        "version",         "revision",          "nextOrderNumber",   "mode",
        "actor",           "currentOrder",      "heldOrders",        "sales",
        "closedShifts",    "settings",          "catalogOverrides",  "catalogClassifications",
        "customers",       "inventoryAdjustments", "inventoryMovements", "currentShift",
        "cashControls",    "audit",             "quotes",            "discountApprovals",
        "catalogDeletedIds", "kioskSession",    "kioskConfig",       "kioskDeviceDocumentId"};
    // The first ten keys, version to settings, must be there, so even an unused installation has
    // to give its empty arrays. Collections such as customers and movements may be missing and
    // then stay at their defaults.
    record(value, kKeys, first(10), [&](size_t key, Value& member) {
        switch (key) {
        case 0: snapshot.version = integer(member); break;
        case 1: snapshot.revision = integer(member); break;
        case 2: snapshot.nextOrderNumber = integer(member); break;
        case 3: snapshot.mode = text(member); break;
        case 4: read(member, snapshot.actor); break;
        case 5: read(member, snapshot.currentOrder); break;
        case 6: snapshot.heldOrders = list<Order>(member, [](Value& item, Order& o) { read(item, o); }); break;
        case 7: {
            if (member.type() != Type::Array)
                unreadable();
            // Sales are read straight into the snapshot's own container instead of through list(),
            // which would build a std::vector first. Null entries are refused just as list() does.
            snapshot.sales.clear();
            member.elements([&](Value& item) {
                if (item.isNull())
                    unreadable();
                read(item, snapshot.sales.emplace_back());
            });
            break;
        }
        case 8: snapshot.closedShifts = list<Shift>(member, [](Value& item, Shift& s) { read(item, s); }); break;
        case 9: read(member, snapshot.settings); break;
        case 10:
            snapshot.catalogOverrides = list<Product>(member, [](Value& item, Product& p) { read(item, p); });
            break;
        case 11: read(member, fresh(snapshot.catalogClassifications)); break;
        case 12: snapshot.customers = list<Customer>(member, [](Value& item, Customer& c) { read(item, c); }); break;
        case 13:
            snapshot.inventoryAdjustments =
                map<int64_t>(member, [](Value& item, int64_t& adjustment) { adjustment = integer(item); });
            break;
        case 14:
            snapshot.inventoryMovements =
                list<StockMovement>(member, [](Value& item, StockMovement& m) { read(item, m); });
            break;
        case 15: read(member, fresh(snapshot.currentShift)); break;
        case 16:
            snapshot.cashControls = map<CashControl>(member, [](Value& item, CashControl& c) { read(item, c); });
            break;
        case 17: {
            if (member.type() != Type::Array)
                unreadable();
            member.elements([&](Value& item) {
                if (item.isNull())
                    unreadable();
                // Two outcomes differ here: a malformed event throws and ends the import, while a
                // well-formed one of another kind gives nothing and is left out. The length of
                // `audit` is therefore not the number of events in the file.
                if (std::optional<AuditEvent> event = auditEvent(item))
                    snapshot.audit.push_back(std::move(*event));
            });
            break;
        }
        // Of quotes, approvals and deleted ids only the number is kept, and of the kiosk blocks
        // only their presence. That is enough to tell that the file had them, not to restore them.
        case 18: snapshot.quotes = probes(member); break;
        case 19: snapshot.discountApprovals = probes(member); break;
        case 20: snapshot.catalogDeletedIds = probes(member); break;
        case 21: snapshot.kioskSession = probe(member); break;
        case 22: snapshot.kioskConfig = probe(member); break;
        default: snapshot.kioskDeviceDocumentId = text(member);
        }
    });
}

// All four keys are required. The hash and the data are only carried along: nothing is decoded or
// compared at this point.
void read(Value& value, Asset& asset)
{
    static constexpr std::array<std::string_view, 4> kKeys{"path", "mime", "sha256", "base64"};
    record(value, kKeys, first(4), [&](size_t key, Value& member) {
        switch (key) {
        case 0: asset.path = text(member); break;
        case 1: asset.mime = text(member); break;
        case 2: asset.sha256 = text(member); break;
        default: {
            if (member.type() != Type::String)
                unreadable();
            const std::string_view bytes = member.string();
            // Copied as bytes instead of going through text(), which would turn each character
            // into a 16-bit unit and double the size of what is the largest field of an asset.
            asset.base64 = QByteArray(bytes.data(), qsizetype(bytes.size()));
        }
        }
    });
}

// Runs `read` on the root of one JSON text, with text sharing switched on for the current thread.
// The text needs to stay valid only for this call, since the records copy what they keep.
template <class Read>
void document(std::string_view utf8, Read&& read)
{
    Interned texts;
    tTexts = &texts;
    // Clears the thread's pointer on every way out, exceptions included. Declared after `texts`,
    // it is destroyed before it, so the pointer does not outlive the set it points to.
    struct Release {
        ~Release() { tTexts = nullptr; }
    } release;
    try {
        JsonStreamReader reader(utf8);
        read(reader.root());
        // Kept inside the try, so that a JsonError raised when closing the document is reported
        // like one raised in its middle.
        reader.finish();
    } catch (const JsonError&) {
        unreadable();
    }
}

}  // namespace

// Both ids must match exactly, including case. The branch and register names play no part, so
// renaming them does not change the answer.
bool Scope::isLocal() const
{
    return branchId == QLatin1String("zelto-local") && registerId == QLatin1String("zelto-local-register");
}

// Accepts just the plain form of 8-4-4-4-12 hexadecimal digits in either case. The check comes
// first because QUuid::fromString also takes the form in braces, which at 38 characters is refused
// here. Nothing is thrown, so auditEvent can treat a failed match as an ordinary case.
std::optional<QUuid> uuid(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at 8, 13, 18 and 23.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        // Explicit ranges rather than a Unicode digit test, so digits of other scripts do not
        // count.
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// Reads the outer envelope of a backup. Only format and version are required and neither value is
// judged here, so the caller must check them, and test the optional parts, before using the rest.
Wrapper decodeWrapper(std::string_view utf8)
{
    Wrapper wrapper;
    document(utf8, [&](Value& root) {
        static constexpr std::array<std::string_view, 6> kKeys{"format", "version", "originPlatform",
                                                               "data",   "originalSnapshot", "assets"};
        record(root, kKeys, first(2), [&](size_t key, Value& member) {
            switch (key) {
            case 0: wrapper.format = text(member); break;
            case 1: wrapper.version = integer(member); break;
            case 2: wrapper.originPlatform = text(member); break;
            case 3: read(member, fresh(wrapper.data)); break;
            case 4: {
                if (member.type() != Type::String)
                    unreadable();
                // Kept as the text of the string, with its JSON escapes resolved. What it contains
                // is not parsed here, so a fault inside it does not surface in this call.
                wrapper.originalSnapshot = std::string(member.string());
                break;
            }
            default: {
                // Every asset is checked as a record, but past the most a
                // file may hold only counted: the count refuses the file
                // before any picture is looked at.
                if (member.type() != Type::Array)
                    unreadable();
                // Set as soon as the key holds an array, so an empty array gives an empty list
                // while a missing key leaves the optional unset.
                std::vector<Asset>& assets = fresh(wrapper.assets);
                wrapper.assetCount = 0;
                member.elements([&](Value& item) {
                    if (item.isNull())
                        unreadable();
                    // A local record, so that one beyond the limit is freed again before the next
                    // is read and memory for pictures stays bounded by the limit.
                    Asset asset;
                    read(item, asset);
                    // The count goes up for every asset, the list only to the limit: with
                    // kMaxAssets + 1 entries, assetCount ends at kMaxAssets + 1 while the list
                    // holds kMaxAssets. Compare the count, not the size of the list, to notice the
                    // excess.
                    if (++wrapper.assetCount <= Wrapper::kMaxAssets)
                        assets.push_back(std::move(asset));
                });
            }
            }
        });
    });
    return wrapper;
}

// Reads a snapshot that stands as a document of its own, with the same reader and the same rules
// as any nested record. On failure the exception leaves with the half-filled snapshot discarded.
Snapshot decodeSnapshot(std::string_view utf8)
{
    Snapshot snapshot;
    document(utf8, [&](Value& root) { read(root, snapshot); });
    return snapshot;
}

}  // namespace ZeltoWindowsBackup

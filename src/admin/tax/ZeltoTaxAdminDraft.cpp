/*
 * Turns a tax record or the preferences into editable text and that text back into a JSON request
 * body. The constructor fills the draft and keeps the original fraction and date texts beside the
 * editable values, so that payload can send untouched ones unchanged. payload checks references
 * against the snapshot it is given and throws ZeltoTaxAdminFailure for input it refuses. matches
 * puts a row through the same two steps and compares the outcome with a given body, so a change to
 * payload also changes what counts as a match.
 */
#include "admin/tax/ZeltoTaxAdminDraft.h"

#include <algorithm>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminJsonCompare.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

namespace {

constexpr int kTextLimit = 200;
constexpr qsizetype kDescriptionLimit = 10000;
const char* const kCountryPattern = "^[A-Z]{2}$";
// Two capitals, a hyphen, then one to three capitals or digits: "US-CA" fits, "US-" and "us-ca" do
// not.
const char* const kStatePattern = "^[A-Z]{2}-[A-Z0-9]{1,3}$";

[[noreturn]] void refuse(const char* message)
{
    throw ZeltoTaxAdminFailure(QString::fromUtf8(message));
}

JsonValue texts(const QStringList& list)
{
    JsonValue array = JsonValue::emptyArray();
    for (const QString& item : list)
        array.push(JsonValue(item));
    return array;
}

// The loaded text when the date is still that instant, else the canonical form.
JsonValue canonicalDate(const std::optional<QDateTime>& date, const std::optional<QString>& loaded)
{
    // QDateTime equality compares instants, so a loaded text written differently from the
    // canonical form still counts as untouched. A cleared date skips this branch, whatever was
    // loaded.
    if (loaded && date) {
        const std::optional<QDateTime> original = ZeltoTaxAdminWire::date(*loaded);
        if (original && *original == *date)
            return JsonValue(*loaded);
    }
    return ZeltoTaxAdminWire::dateValue(date);
}

void validity(const ZeltoTaxAdminDraft& draft, JsonValue& body)
{
    // The order is checked only when both ends are set; a period open at either side passes.
    if (draft.validFrom && draft.validTo && *draft.validTo < *draft.validFrom)
        refuse("La fecha final debe ser posterior a la inicial.");
    body.append("validFrom", canonicalDate(draft.validFrom, draft.originalFrom));
    body.append("validTo", canonicalDate(draft.validTo, draft.originalTo));
}

std::optional<int32_t> int32Of(const QString& typed)
{
    const QString text = typed.trimmed();
    qsizetype start = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Refuses an empty text, a lone sign and more than 11 digits. The length limit keeps the sum
    // below within int64_t, so the range can be tested after the loop instead of at each digit.
    if (start == text.size() || text.size() - start > 11)
        return std::nullopt;
    int64_t value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - '0');
    }
    // Negating in 64 bits lets "-2147483648" through, whose magnitude does not fit an int32_t,
    // while "2147483648" is refused by the range check.
    if (text.startsWith(QLatin1Char('-')))
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int32_t(value);
}

}  // namespace

ZeltoTaxAdminDraft::ZeltoTaxAdminDraft(const std::optional<ZeltoTaxAdminRow>& row,
                                       const ZeltoTaxAdminSnapshot::Preferences& settings)
    : pricingMode(settings.pricingMode), roundingMode(settings.roundingMode)
{
    // Set before the early return, so a new record starts with the preferred zone and shipping
    // choice, and the preferences' own form shows them.
    zoneID = settings.defaultZone ? settings.defaultZone->documentId : QString();
    shipping = settings.appliesToShippingDefault;
    if (!row)
        return;
    name = row->name.value_or(QString());
    code = row->code.value_or(QString());
    description = row->description.value_or(QString());
    countries = row->countries ? row->countries->join(QStringLiteral(", ")) : QString();
    subdivisions = row->subdivisions ? row->subdivisions->join(QStringLiteral(", ")) : QString();
    // Kept next to its text: payload compares the two to tell whether the percentage was edited.
    originalFraction = row->percentage;
    percentage = row->percentage ? ZeltoTaxAdminWire::percentText(*row->percentage) : QString();
    type = row->type.value_or(QStringLiteral("vat"));
    if (row->zones)
        for (const ZeltoTaxAdminReference& zone : *row->zones)
            zoneIDs.insert(zone.documentId);
    // A row without a zone keeps the default zone assigned above. The shipping flag differs: when
    // the row lacks it, it becomes false, not the preference.
    if (row->zone)
        zoneID = row->zone->documentId;
    categoryID = row->productCategory ? row->productCategory->documentId : QString();
    rateID = row->rate ? row->rate->documentId : QString();
    customerType = row->customerType.value_or(QStringLiteral("any"));
    priority = row->priority ? QString::number(*row->priority) : QStringLiteral("0");
    inclusive = row->inclusive.value_or(false);
    shipping = row->appliesToShipping.value_or(false);
    active = row->active.value_or(true);
    compound = row->compound.value_or(false);
    originalFrom = row->validFrom;
    originalTo = row->validTo;
    // A text that cannot be read as a date leaves the editable date empty, although the original
    // text is still kept.
    validFrom = row->validFrom ? ZeltoTaxAdminWire::date(*row->validFrom) : std::nullopt;
    validTo = row->validTo ? ZeltoTaxAdminWire::date(*row->validTo) : std::nullopt;
}

QByteArray ZeltoTaxAdminDraft::payload(ZeltoTaxAdminResource resource, const ZeltoTaxAdminSnapshot& snapshot) const
{
    using namespace ZeltoTaxAdminWire;
    JsonValue body = JsonValue::emptyObject();
    // An id counts only while its row is in the snapshot, so a choice whose row is gone from it is
    // refused like an empty one.
    const auto inSnapshot = [&](ZeltoTaxAdminResource list, const QString& id) {
        return !id.isEmpty() && snapshot.row(list, id) != nullptr;
    };
    // Here the zone is optional: an empty id is accepted and sent as an empty string, but an id
    // that is set must exist.
    if (resource == ZeltoTaxAdminResource::settings) {
        if (!offers(pricingModes, pricingMode) || !offers(roundingModes, roundingMode) ||
            (!zoneID.isEmpty() && !inSnapshot(ZeltoTaxAdminResource::zones, zoneID)))
            refuse("Selecciona cómo cobrar, el redondeo y una zona válida.");
        body.append("pricingMode", JsonValue(pricingMode));
        body.append("roundingMode", JsonValue(roundingMode));
        body.append("defaultZoneId", JsonValue(zoneID));
        body.append("appliesToShippingDefault", JsonValue(shipping));
        return encode(body);
    }
    if (resource == ZeltoTaxAdminResource::rules) {
        // Parsed before the check so that text which is no 32-bit integer is refused with the same
        // message as a missing choice. The value is dereferenced further down only because refuse
        // never returns.
        const std::optional<int32_t> order = int32Of(priority);
        if (!inSnapshot(ZeltoTaxAdminResource::zones, zoneID) ||
            !inSnapshot(ZeltoTaxAdminResource::categories, categoryID) ||
            !inSnapshot(ZeltoTaxAdminResource::rates, rateID) || !offers(customerTypes, customerType) || !order)
            refuse("Selecciona zona, tratamiento, impuesto y prioridad.");
        body.append("zoneId", JsonValue(zoneID));
        body.append("categoryId", JsonValue(categoryID));
        body.append("rateId", JsonValue(rateID));
        body.append("customerType", JsonValue(customerType));
        body.append("priority", JsonValue(int(*order)));
        body.append("active", JsonValue(active));
        body.append("compound", JsonValue(compound));
        body.append("appliesToShipping", JsonValue(shipping));
        validity(*this, body);
        return encode(body);
    }
    QString typedCode = requireText(code, QStringLiteral("el código"), kTextLimit);
    // Only zone codes are raised to capitals; the other resources send the code as requireText
    // returns it. matches ignores case for all of them.
    if (resource == ZeltoTaxAdminResource::zones)
        typedCode = typedCode.toUpper();
    const QString typedName = requireText(name, QStringLiteral("el nombre"), kTextLimit);
    body.append("code", JsonValue(typedCode));
    body.append("name", JsonValue(typedName));
    if (resource == ZeltoTaxAdminResource::categories) {
        // Measured before trimming, so surrounding spaces count towards the limit even though they
        // are not sent.
        if (description.size() > kDescriptionLimit)
            refuse("La descripción admite hasta 10 000 caracteres.");
        body.append("description", JsonValue(description.trimmed()));
    } else if (resource == ZeltoTaxAdminResource::zones) {
        body.append("countries", texts(codes(countries, QString::fromLatin1(kCountryPattern))));
        body.append("subdivisions", texts(codes(subdivisions, QString::fromLatin1(kStatePattern))));
    } else {
        // True for an empty set, so a tax tied to no zone is accepted.
        const bool zonesKnown = std::all_of(zoneIDs.begin(), zoneIDs.end(), [&](const QString& id) {
            return inSnapshot(ZeltoTaxAdminResource::zones, id);
        });
        if (!offers(taxTypes, type) || !zonesKnown)
            refuse("Selecciona el tipo de impuesto y revisa sus zonas.");
        // If the field still reads as the stored fraction is shown, that fraction goes out again
        // with its full precision; only an edited text is converted. Converting an untouched text
        // could lose digits that the shown form leaves out.
        const ZeltoDecimal rate = originalFraction && percentText(*originalFraction) == percentage
                                      ? *originalFraction
                                      : fraction(percentage);
        // The number is built from the decimal's text, so the fraction does not pass through a
        // double on its way into the body.
        body.append("percentage", JsonValue::number(rate.toString()));
        body.append("type", JsonValue(type));
        body.append("inclusive", JsonValue(inclusive));
        body.append("appliesToShipping", JsonValue(shipping));
        // The set yields its ids without duplicates and in ascending order, the order matches
        // relies on for this list.
        body.append("zoneIds", texts(QStringList(zoneIDs.begin(), zoneIDs.end())));
        validity(*this, body);
    }
    return encode(body);
}

bool ZeltoTaxAdminDraft::matches(const ZeltoTaxAdminRow& row, const QByteArray& body, ZeltoTaxAdminResource resource,
                                 const ZeltoTaxAdminSnapshot& snapshot)
{
    try {
        const JsonValue expected = ZeltoTaxAdminWire::object(body);
        // Building the actual body applies all of payload's checks to the row as well, so a row
        // whose references are not in the snapshot ends in the catch below and does not match.
        JsonValue actual =
            ZeltoTaxAdminWire::object(ZeltoTaxAdminDraft(row, snapshot.settings).payload(resource, snapshot));
        for (const char* key : {"countries", "subdivisions", "zoneIds"}) {
            const JsonValue* list = actual.find(key);
            // Each resource writes only some of these keys, so a missing one is normal and is left
            // to the final comparison.
            if (!list || !list->isArray() ||
                !std::all_of(list->array().begin(), list->array().end(), [](const JsonValue& v) { return v.isString(); }))
                continue;
            // Sorts a copy, because list points into the object that set then changes. Only the
            // row's side is sorted: the expected body must already hold its lists in this order,
            // or equal lists will compare as different.
            JsonValue::Array sorted = list->array();
            std::sort(sorted.begin(), sorted.end(),
                      [](const JsonValue& a, const JsonValue& b) { return a.string() < b.string(); });
            actual.set(key, JsonValue(std::move(sorted)));
        }
        for (const char* key : {"validFrom", "validTo"}) {
            const JsonValue* want = expected.find(key);
            const JsonValue* have = actual.find(key);
            if (!want || !have || !want->isString() || !have->isString())
                continue;
            const auto a = ZeltoTaxAdminWire::date(want->toQString());
            const auto b = ZeltoTaxAdminWire::date(have->toQString());
            // Takes over the expected spelling when both texts are the same instant. If one side
            // is null or unreadable nothing is replaced, and the comparison sees the difference.
            if (a && b && *a == *b)
                actual.set(key, *want);
        }
        // Codes such as "es" and "ES" are made equal by copying the expected one; other text
        // fields must agree exactly.
        const JsonValue* want = expected.find("code");
        const JsonValue* have = actual.find("code");
        if (want && have && want->isString() && have->isString() &&
            want->toQString().compare(have->toQString(), Qt::CaseInsensitive) == 0)
            actual.set("code", *want);
        return ZeltoTaxAdminJsonCompare::sameValue(expected, actual);
    } catch (...) {
        // Any exception, from an unreadable body as much as from a refused draft, means no match,
        // so callers need not handle failures.
        return false;
    }
}

/*
 * Decodes the service's answer to a treatment creation and checks it against a configuration read
 * afterwards. The answer supplies the identifiers of the new records, the request body supplies
 * the values they should hold, and the snapshot supplies the records themselves. Decoding throws
 * on an answer of the wrong shape, whereas the check returns false for whatever it cannot confirm.
 */
#include "admin/tax/ZeltoTaxAdminTreatmentReceipt.h"

#include "admin/tax/ZeltoTaxAdminJsonCompare.h"
#include "admin/tax/ZeltoTaxAdminRecordJson.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

namespace {

// One shape serves the category, the rate and the rule, though only the rate's shipping flag is
// used by matches.
ZeltoTaxAdminTreatmentReceipt::Related related(const JsonValue& object, std::string_view key)
{
    namespace Json = ZeltoTaxAdminRecordJson;
    const JsonValue* value = object.find(key);
    if (!value)
        throw JsonError("treatment receipt: \"" + std::string(key) + "\" is missing");
    const JsonValue& record = Json::requireObject(*value);
    return {Json::requiredText(record, "documentId"), Json::optionalBool(record, "appliesToShipping")};
}

// A missing key and a value of another type both give null, so a percentage sent as a string
// counts as not sent. The pointer leads into object, which must outlive it.
const JsonValue* member(const JsonValue& object, const char* key, JsonValue::Type type)
{
    const JsonValue* value = object.find(key);
    return value && value->type() == type ? value : nullptr;
}

}  // namespace

ZeltoTaxAdminTreatmentReceipt ZeltoTaxAdminTreatmentReceipt::decode(const QByteArray& body)
{
    using namespace ZeltoTaxAdminRecordJson;
    const JsonValue json = parseJson(body);
    const JsonValue& object = requireObject(json);
    ZeltoTaxAdminTreatmentReceipt receipt;
    receipt.ok = requiredBool(object, "ok");
    receipt.deduplicated = requiredBool(object, "deduplicated");
    const JsonValue* data = object.find("data");
    if (!data)
        throw JsonError("treatment receipt: \"data\" is missing");
    const JsonValue& result = requireObject(*data);
    receipt.data.category = related(result, "category");
    receipt.data.rate = related(result, "rate");
    receipt.data.rule = related(result, "rule");
    // The zone may be left out; matches then falls back on the zoneId that was sent.
    if (const JsonValue* zone = present(result, "zone"))
        receipt.data.zone = ZeltoTaxAdminReference::fromJson(*zone);
    receipt.data.defaultZoneAssigned = optionalBool(result, "defaultZoneAssigned");
    return receipt;
}

bool ZeltoTaxAdminTreatmentReceipt::matches(const ZeltoTaxAdminSnapshot& snapshot,
                                            const std::optional<QByteArray>& body) const
{
    using Type = JsonValue::Type;
    if (!ok || !body)
        return false;
    JsonValue parsed;
    try {
        parsed = ZeltoTaxAdminWire::object(*body);
    } catch (...) {
        return false;
    }
    const JsonValue* values = member(parsed, "values", Type::Object);
    if (!values)
        return false;
    const JsonValue* code = member(*values, "code", Type::String);
    const JsonValue* name = member(*values, "name", Type::String);
    const JsonValue* type = member(*values, "type", Type::String);
    const JsonValue* percentage = member(*values, "percentage", Type::Number);
    const JsonValue* inclusive = member(*values, "inclusive", Type::Bool);
    if (!code || !name || !type || !percentage || !inclusive)
        return false;
    const std::optional<ZeltoDecimal> rateValue = ZeltoDecimal::parse(percentage->numberText());
    if (!rateValue)
        return false;
    const JsonValue* shippingSent = member(*values, "appliesToShipping", Type::Bool);
    if (!data.rate.appliesToShipping && !shippingSent)
        return false;
    // The receipt's flag wins over the one sent: if false was sent and the receipt says true, both
    // the tax and the rule must hold true.
    const bool shipping = data.rate.appliesToShipping ? *data.rate.appliesToShipping : shippingSent->toBool();
    const JsonValue* zoneSent = member(*values, "zoneId", Type::String);
    if (!data.zone && !zoneSent)
        return false;
    const QString zoneID = data.zone ? data.zone->documentId : zoneSent->toQString();

    const ZeltoTaxAdminRow* zone = snapshot.row(ZeltoTaxAdminResource::zones, zoneID);
    const ZeltoTaxAdminRow* treatment = snapshot.row(ZeltoTaxAdminResource::categories, data.category.documentId);
    const ZeltoTaxAdminRow* tax = snapshot.row(ZeltoTaxAdminResource::rates, data.rate.documentId);
    const ZeltoTaxAdminRow* rule = snapshot.row(ZeltoTaxAdminResource::rules, data.rule.documentId);
    // Settled before any comparison, because the checks below dereference all four records.
    if (!zone || !treatment || !tax || !rule)
        return false;
    // A zoneId that was sent must be the one in use. When none was sent the service chose the
    // zone, so the receipt has to state the zone, the rate's shipping flag and
    // defaultZoneAssigned. For the two flags only presence is tested here, so false will do.
    if (zoneSent ? zoneSent->toQString() != zoneID
                 : !(data.zone && data.rate.appliesToShipping && data.defaultZoneAssigned))
        return false;
    // The zone fits the country if it lists it or if its own code is that country: a zone coded
    // "mx" with no countries fits "MX", one coded "mx-norte" does not.
    if (const JsonValue* country = member(*values, "country", Type::String)) {
        const QString wanted = country->toQString();
        const bool listed = zone->countries && zone->countries->contains(wanted);
        if (!listed && !(zone->code && zone->code->toUpper() == wanted))
            return false;
    }
    // Compared with true because the field is optional: absent and false both skip the check.
    if (data.defaultZoneAssigned == true &&
        !(snapshot.settings.defaultZone && snapshot.settings.defaultZone->documentId == zoneID))
        return false;
    const QString codeText = code->toQString();
    const QString nameText = name->toQString();
    const auto is = [](const std::optional<QString>& field, const QString& wanted) { return field && *field == wanted; };
    const auto flag = [](const std::optional<bool>& field, bool wanted) { return field && *field == wanted; };
    // Only the stored code is lower-cased, since the draft already sends it so: a stored "IVA16"
    // fits a sent "iva16".
    if (!treatment->code || treatment->code->toLower() != codeText || !is(treatment->name, nameText))
        return false;
    // The tax's code is compared exactly, so for "iva16" it must be "iva16-tax", with no change of
    // case allowed.
    if (!is(tax->code, codeText + QStringLiteral("-tax")) || !is(tax->name, nameText))
        return false;
    if (!tax->percentage || *tax->percentage != *rateValue || !is(tax->type, type->toQString()))
        return false;
    if (!flag(tax->inclusive, inclusive->toBool()) || !flag(tax->appliesToShipping, shipping))
        return false;
    // Exactly one zone: a tax that also covers a second one is not what was asked for.
    if (!tax->zones || tax->zones->size() != 1 || tax->zones->front().documentId != zoneID)
        return false;
    // The rule has to join the very records found above, so each of its three references is
    // compared by identifier.
    if (!rule->productCategory || rule->productCategory->documentId != treatment->documentId)
        return false;
    if (!rule->rate || rule->rate->documentId != tax->documentId)
        return false;
    if (!rule->zone || rule->zone->documentId != zoneID)
        return false;
    // The draft's body carries none of these values; they are fixed expectations for a rule
    // created in one step.
    if (!flag(rule->active, true) || !flag(rule->compound, false) || !is(rule->customerType, QStringLiteral("any")))
        return false;
    // An absent priority does not equal 0, so it fails too.
    return rule->priority == 0 && flag(rule->appliesToShipping, shipping);
}

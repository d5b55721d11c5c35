/*
 * Reads one tax record from a JSON stream into typed optional fields and picks the caption it is
 * listed under. Decoding opens a reader over the bytes, reads the root as a record and then
 * finishes the reader. Each known member goes to a helper for its type, and the helpers turn null
 * into an absent field before they look at the type. The identifier is read without such a helper,
 * because a record cannot do without it.
 */
#include "admin/tax/ZeltoTaxAdminRow.h"

#include "platform/JsonStreamFields.h"

namespace {

using Value = JsonStreamReader::Value;
using Type = JsonValue::Type;

// Optional members: missing or null leave the field absent; any other type
// than the field's refuses the reply.
std::optional<QString> optionalText(Value& value, const char* key)
{
    if (value.isNull())
        return std::nullopt;
    return JsonStreamFields::text(value, key);
}

std::optional<bool> optionalBool(Value& value, const char* key)
{
    if (value.isNull())
        return std::nullopt;
    return JsonStreamFields::boolean(value, key);
}

std::optional<int64_t> optionalInteger(Value& value, const char* key)
{
    if (value.isNull())
        return std::nullopt;
    return JsonStreamFields::integer(value, key);
}

// Parsed from the number's text rather than through a double, so a percentage does not pick up
// binary rounding on the way in.
std::optional<ZeltoDecimal> optionalDecimal(Value& value, const char* key)
{
    if (value.isNull())
        return std::nullopt;
    if (value.type() != Type::Number)
        JsonStreamFields::refuse(key);
    const std::optional<ZeltoDecimal> number = ZeltoDecimal::parse(value.numberText());
    // A number that ZeltoDecimal cannot parse refuses the reply; returning it would make the
    // percentage look absent.
    if (!number)
        JsonStreamFields::refuse(key);
    return number;
}

// An empty array gives a present, empty list, which stays distinct from the absent field that null
// gives.
std::optional<QStringList> optionalTexts(Value& value, const char* key)
{
    if (value.isNull())
        return std::nullopt;
    if (value.type() != Type::Array)
        JsonStreamFields::refuse(key);
    QStringList texts;
    value.elements([&](Value& item) { texts.append(JsonStreamFields::text(item, key)); });
    return texts;
}

std::optional<ZeltoTaxAdminReference> optionalReference(Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return ZeltoTaxAdminReference::read(value);
}

// Null drops the whole list, while a null item inside the array is handed to the reference reader
// like any other item.
std::optional<std::vector<ZeltoTaxAdminReference>> optionalReferences(Value& value, const char* key)
{
    if (value.isNull())
        return std::nullopt;
    if (value.type() != Type::Array)
        JsonStreamFields::refuse(key);
    std::vector<ZeltoTaxAdminReference> references;
    value.elements([&](Value& item) { references.push_back(ZeltoTaxAdminReference::read(item)); });
    return references;
}

}  // namespace

ZeltoTaxAdminRow ZeltoTaxAdminRow::read(JsonStreamReader::Value& value)
{
    ZeltoTaxAdminRow row;
    // The 1u is the mask of required bits, here documentId alone. The callback returns the bit of
    // the member it has just read, and seen holds the bits returned so far.
    JsonStreamFields::members(value, "tax record", 1u, [&](std::string_view key, Value& member, unsigned seen) -> unsigned {
        // Each member's bit, in the order of the fields.
        const auto take = [&](unsigned bit, auto&& read) -> unsigned {
            // A repeat returns before its value is read, so the first one stays: "code" given as A
            // and then as B leaves A. A null also uses up the bit, so a later "name" with text
            // does not replace an earlier null.
            if (seen & bit)
                return 0;
            read();
            return bit;
        };
        // Bits 0 to 20 are taken, one for each field. A new field needs a bit of its own: if two
        // keys shared one, whichever came second in the reply would be skipped.
        if (key == "documentId")
            return take(1u << 0, [&] { row.documentId = JsonStreamFields::text(member, "documentId"); });
        if (key == "code")
            return take(1u << 1, [&] { row.code = optionalText(member, "code"); });
        if (key == "name")
            return take(1u << 2, [&] { row.name = optionalText(member, "name"); });
        if (key == "description")
            return take(1u << 3, [&] { row.description = optionalText(member, "description"); });
        if (key == "countries")
            return take(1u << 4, [&] { row.countries = optionalTexts(member, "countries"); });
        if (key == "subdivisions")
            return take(1u << 5, [&] { row.subdivisions = optionalTexts(member, "subdivisions"); });
        if (key == "percentage")
            return take(1u << 6, [&] { row.percentage = optionalDecimal(member, "percentage"); });
        if (key == "type")
            return take(1u << 7, [&] { row.type = optionalText(member, "type"); });
        if (key == "inclusive")
            return take(1u << 8, [&] { row.inclusive = optionalBool(member, "inclusive"); });
        if (key == "appliesToShipping")
            return take(1u << 9, [&] { row.appliesToShipping = optionalBool(member, "appliesToShipping"); });
        if (key == "zones")
            return take(1u << 10, [&] { row.zones = optionalReferences(member, "zones"); });
        if (key == "zone")
            return take(1u << 11, [&] { row.zone = optionalReference(member); });
        if (key == "productCategory")
            return take(1u << 12, [&] { row.productCategory = optionalReference(member); });
        if (key == "rate")
            return take(1u << 13, [&] { row.rate = optionalReference(member); });
        if (key == "customerType")
            return take(1u << 14, [&] { row.customerType = optionalText(member, "customerType"); });
        if (key == "priority")
            return take(1u << 15, [&] { row.priority = optionalInteger(member, "priority"); });
        if (key == "active")
            return take(1u << 16, [&] { row.active = optionalBool(member, "active"); });
        if (key == "compound")
            return take(1u << 17, [&] { row.compound = optionalBool(member, "compound"); });
        if (key == "validFrom")
            return take(1u << 18, [&] { row.validFrom = optionalText(member, "validFrom"); });
        if (key == "validTo")
            return take(1u << 19, [&] { row.validTo = optionalText(member, "validTo"); });
        if (key == "legacyReference")
            return take(1u << 20, [&] { row.legacyReference = optionalBool(member, "legacyReference"); });
        // Zero is also what a repeat returns, so an unknown key is passed over in the same way and
        // does not refuse the record.
        return 0;
    });
    return row;
}

ZeltoTaxAdminRow ZeltoTaxAdminRow::decode(const QByteArray& body)
{
    JsonStreamReader reader(std::string_view(body.constData(), size_t(body.size())));
    ZeltoTaxAdminRow row = read(reader.root());
    reader.finish();
    return row;
}

QString ZeltoTaxAdminRow::title(ZeltoTaxAdminResource resource) const
{
    // Rules are captioned by what they refer to, even when they have a name. A missing reference
    // keeps its place through a fallback word: with only the zone absent, the middle part reads
    // "Zona".
    if (resource == ZeltoTaxAdminResource::rules) {
        const auto part = [](const std::optional<ZeltoTaxAdminReference>& reference, const char* fallback) {
            return reference ? reference->title() : QString::fromUtf8(fallback);
        };
        return QStringList{part(productCategory, "Tratamiento"), part(zone, "Zona"), part(rate, "Impuesto")}.join(
            QStringLiteral(" · "));
    }
    // Empty text counts as missing here, although it is kept in the field: an empty name with the
    // code "iva16" gives "iva16".
    if (name && !name->isEmpty())
        return *name;
    if (code && !code->isEmpty())
        return *code;
    return documentId;
}

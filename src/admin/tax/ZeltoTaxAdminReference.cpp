/*
 * Reads a reference from a parsed tree or straight from a stream, writes it back as JSON and picks
 * the text to show for it. Both readers are meant to accept the same input, so a change to the
 * keys belongs in both and in toJson.
 */
#include "admin/tax/ZeltoTaxAdminReference.h"

#include "admin/tax/ZeltoTaxAdminRecordJson.h"
#include "platform/JsonStreamFields.h"

QString ZeltoTaxAdminReference::title() const
{
    if (!name.isEmpty())
        return name;
    if (!code.isEmpty())
        return code;
    return documentId;
}

ZeltoTaxAdminReference ZeltoTaxAdminReference::fromJson(const JsonValue& json)
{
    using namespace ZeltoTaxAdminRecordJson;
    const JsonValue& object = requireObject(json);
    // Values are matched to fields by position, and all three are texts, so a swapped pair would
    // still compile.
    return {requiredText(object, "documentId"), requiredText(object, "code"), requiredText(object, "name")};
}

ZeltoTaxAdminReference ZeltoTaxAdminReference::read(JsonStreamReader::Value& value)
{
    ZeltoTaxAdminReference reference;
    // A repeated key counts once, the first time, as in a tree.
    JsonStreamFields::members(value, "tax reference", 7u, [&](std::string_view key, JsonStreamReader::Value& member,
                                                              unsigned seen) -> unsigned {
        // Each key owns one bit, and 1, 2 and 4 add up to the 7 passed above. When "name" comes
        // twice, bit 4 is already in seen and the first value stays.
        const auto take = [&](unsigned bit, QString& field, const char* name) -> unsigned {
            if (seen & bit)
                return 0;
            field = JsonStreamFields::text(member, name);
            return bit;
        };
        if (key == "documentId")
            return take(1u, reference.documentId, "documentId");
        if (key == "code")
            return take(2u, reference.code, "code");
        if (key == "name")
            return take(4u, reference.name, "name");
        return 0;
    });
    return reference;
}

JsonValue ZeltoTaxAdminReference::toJson() const
{
    JsonValue json = JsonValue::emptyObject();
    json.append("documentId", JsonValue(documentId));
    json.append("code", JsonValue(code));
    json.append("name", JsonValue(name));
    return json;
}

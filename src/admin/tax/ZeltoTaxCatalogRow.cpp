/*
 * Decodes one category or subcategory from the JSON stream and decides whether a listed record is
 * the outcome of a given write intent. Decoding marks each key with a bit, takes the first of a
 * repeated key and keeps absent values apart from given ones. Matching parses the intent's stored
 * body again and compares it with the decoded fields, then tells updates from creations by whether
 * the intent names a document.
 */
#include "admin/tax/ZeltoTaxCatalogRow.h"

#include "admin/tax/ZeltoTaxAdminWire.h"
#include "platform/JsonStreamFields.h"

namespace {

using Value = JsonStreamReader::Value;
using Type = JsonValue::Type;
using Reference = ZeltoTaxCatalogRow::Reference;

Reference readReference(Value& value)
{
    Reference reference;
    // The mask 1u makes "documentId" required; the reference's other members are passed over.
    JsonStreamFields::members(value, "catalog reference", 1u, [&](std::string_view key, Value& member,
                                                                  unsigned seen) -> unsigned {
        if (key != "documentId" || (seen & 1u))
            return 0;
        reference.documentId = JsonStreamFields::text(member, "documentId");
        return 1u;
    });
    return reference;
}

std::optional<Reference> optionalReferenceCatalogRow(Value& value)
{
    if (value.isNull())
        return std::nullopt;
    return readReference(value);
}

// The body's member as text, or nothing when missing or of another type.
std::optional<QString> textMember(const JsonValue& body, const char* key)
{
    const JsonValue* value = body.find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->toQString();
}

}  // namespace

ZeltoTaxCatalogRow ZeltoTaxCatalogRow::read(JsonStreamReader::Value& value)
{
    ZeltoTaxCatalogRow row;
    // The mask 3u covers bits 0 and 1, which are "documentId" and "name"; the keys on bits 2 to 6
    // may be missing.
    JsonStreamFields::members(value, "catalog classification", 3u, [&](std::string_view key, Value& member,
                                                                       unsigned seen) -> unsigned {
        // The first of a repeated key counts, as in a tree.
        const auto take = [&](unsigned bit, auto&& read) -> unsigned {
            if (seen & bit)
                return 0;
            // The bit is returned after the read, also when the read found a null, so a later copy
            // of the same key cannot fill in the value.
            read();
            return bit;
        };
        if (key == "documentId")
            return take(1u << 0, [&] { row.documentId = JsonStreamFields::text(member, "documentId"); });
        if (key == "name")
            return take(1u << 1, [&] { row.name = JsonStreamFields::text(member, "name"); });
        if (key == "description")
            return take(1u << 2, [&] {
                if (!member.isNull())
                    row.description = JsonStreamFields::text(member, "description");
            });
        if (key == "is_global")
            return take(1u << 3, [&] {
                if (!member.isNull())
                    row.is_global = JsonStreamFields::boolean(member, "is_global");
            });
        if (key == "branch")
            return take(1u << 4, [&] { row.branch = optionalReferenceCatalogRow(member); });
        if (key == "category")
            return take(1u << 5, [&] { row.category = optionalReferenceCatalogRow(member); });
        if (key == "subcategories")
            return take(1u << 6, [&] {
                if (member.isNull())
                    return;
                if (member.type() != Type::Array)
                    JsonStreamFields::refuse("subcategories");
                // An empty array gives a present but empty list, unlike null or a missing key,
                // which leave the field absent.
                std::vector<Reference> references;
                member.elements([&](Value& item) { references.push_back(readReference(item)); });
                row.subcategories = std::move(references);
            });
        return 0;
    });
    return row;
}

// Runs from the cheapest test to the most specific and answers false at the first difference. A
// record without a valid id, or an intent without a body, is no match.
bool ZeltoTaxCatalogRow::matches(const ZeltoTaxAdminIntent& intent, const QString& branchID) const
{
    if (!ZeltoTaxAdminWire::validID(documentId) || !intent.body)
        return false;
    JsonValue body;
    try {
        // Whatever the parse throws counts as no match, which keeps the promise that this method
        // doesn't fail.
        body = ZeltoTaxAdminWire::object(*intent.body);
    } catch (...) {
        return false;
    }
    // A member that is missing or not text comes back as nothing, which differs from any text and
    // so ends in no match. A record without a description equals a body that sent "", because a
    // null QString compares equal to an empty one.
    if (textMember(body, "branchDocumentId") != branchID || textMember(body, "name") != name ||
        textMember(body, "description") != description.value_or(QString()))
        return false;
    const JsonValue* global = body.find("is_global");
    // The flag must be present on both sides: a record that lists no "is_global" does not match
    // even a body that sent false.
    if (!global || !global->isBool() || !is_global || *is_global != global->toBool())
        return false;
    // An update is settled by its id. A creation has no id yet, so the record must belong to the
    // branch and be outside the baseline; otherwise a record with the same name that existed
    // before the request would pass for the new one.
    if (intent.documentID) {
        if (documentId != *intent.documentID)
            return false;
    } else if (!branch || branch->documentId != branchID || intent.baseline.contains(documentId)) {
        return false;
    }
    // The parent is compared only when the body carries it; without it, the record's own category
    // is not looked at.
    if (const std::optional<QString> parent = textMember(body, "categoryDocumentId"))
        return category && category->documentId == *parent;
    return true;
}

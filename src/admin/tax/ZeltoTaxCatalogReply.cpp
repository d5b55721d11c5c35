/*
 * Decodes the service's JSON answers for lists, single records and deletions into plain values.
 * The three readers share one wrapper that opens the stream, runs the reader's lambda on the root
 * and turns a JsonError into the message shown to the operator. Inside the lambdas, each handled
 * key owns one bit: returning it marks the key as seen, and returning 0 passes the member over, so
 * the first of a repeated key counts. A result leaves the wrapper only once the stream has been
 * finished.
 */
#include "admin/tax/ZeltoTaxCatalogReply.h"

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "platform/JsonStreamFields.h"

namespace {

using Value = JsonStreamReader::Value;
using Type = JsonValue::Type;

// Reads the whole body through `read`; a parser's or decoder's complaint
// becomes the pane's sentence.
template <class T, class Read>
T decoded(const QByteArray& body, Read&& read)
{
    try {
        JsonStreamReader reader(std::string_view(body.constData(), size_t(body.size())));
        T result = read(reader.root());
        // Must come before the return: a JsonError raised here still discards the decoded result.
        reader.finish();
        return result;
    } catch (const JsonError&) {
        throw ZeltoTaxAdminFailure(QStringLiteral("El formato recibido de Quembino no es válido."));
    }
}

// Calls `read` on the member `key` of an object that may be missing or null.
template <class Read>
void optionalObject(Value& value, const char* key, const char* inner, Read&& read)
{
    // A null leaves the caller's value as it was, so "meta": null and "pagination": null both end
    // with no page count.
    if (value.isNull())
        return;
    JsonStreamFields::members(value, key, 0u, [&](std::string_view member, Value& field, unsigned seen) -> unsigned {
        // `inner` is the member handed to `read`; `key` only goes to the members call together
        // with the object.
        if (member != inner || (seen & 1u))
            return 0;
        read(field);
        return 1u;
    });
}

}  // namespace

ZeltoTaxCatalogReply::Listing ZeltoTaxCatalogReply::listing(const QByteArray& body)
{
    return decoded<Listing>(body, [](Value& root) {
        Listing page;
        // The mask 1u makes "data" (bit 1) required, while "meta" (bit 2) may be missing.
        JsonStreamFields::members(root, "listing", 1u, [&](std::string_view key, Value& member, unsigned seen) -> unsigned {
            if (key == "data" && !(seen & 1u)) {
                if (member.type() != Type::Array)
                    JsonStreamFields::refuse("data");
                // The first callback reserves room for the announced count, the second decodes one
                // row at a time in the order of the array.
                member.elements([&](size_t count) { page.data.reserve(count); },
                                [&](Value& item) { page.data.push_back(ZeltoTaxCatalogRow::read(item)); });
                return 1u;
            }
            if (key == "meta" && !(seen & 2u)) {
                // Walks meta, pagination and pageCount in turn; a null at any step leaves
                // `pageCount` empty, while a value of the wrong type is refused.
                optionalObject(member, "meta", "pagination", [&](Value& pagination) {
                    optionalObject(pagination, "pagination", "pageCount", [&](Value& count) {
                        if (!count.isNull())
                            page.pageCount = JsonStreamFields::integer(count, "pageCount");
                    });
                });
                return 2u;
            }
            return 0;
        });
        return page;
    });
}

ZeltoTaxCatalogReply::Record ZeltoTaxCatalogReply::record(const QByteArray& body)
{
    return decoded<Record>(body, [](Value& root) {
        Record record;
        JsonStreamFields::members(root, "record", 0u, [&](std::string_view key, Value& member, unsigned seen) -> unsigned {
            if (key == "data" && !(seen & 1u)) {
                // A null counts as seen but stores nothing: {"data": null, "missing": true} gives
                // an empty `data` and `missing` true.
                if (!member.isNull())
                    record.data = ZeltoTaxCatalogRow::read(member);
                return 1u;
            }
            if (key == "missing" && !(seen & 2u)) {
                if (!member.isNull())
                    record.missing = JsonStreamFields::boolean(member, "missing");
                return 2u;
            }
            return 0;
        });
        return record;
    });
}

ZeltoTaxCatalogReply::Deletion ZeltoTaxCatalogReply::deletion(const QByteArray& body)
{
    return decoded<Deletion>(body, [](Value& root) {
        Deletion deletion;
        // The mask 3u is 1 | 2: both "deleted" and "data" are required, and the inner call
        // requires "documentId" too, so a deletion is not reported without the id it concerns.
        JsonStreamFields::members(root, "deletion", 3u, [&](std::string_view key, Value& member, unsigned seen) -> unsigned {
            if (key == "deleted" && !(seen & 1u)) {
                deletion.deleted = JsonStreamFields::boolean(member, "deleted");
                return 1u;
            }
            if (key == "data" && !(seen & 2u)) {
                JsonStreamFields::members(member, "data", 1u, [&](std::string_view inner, Value& field,
                                                                  unsigned innerSeen) -> unsigned {
                    if (inner != "documentId" || (innerSeen & 1u))
                        return 0;
                    deletion.documentId = JsonStreamFields::text(field, "documentId");
                    return 1u;
                });
                return 2u;
            }
            return 0;
        });
        return deletion;
    });
}

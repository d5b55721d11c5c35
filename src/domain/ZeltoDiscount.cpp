/*
 * Stores a discount as an object with a single key naming its kind, whose value is an object
 * holding the amount, and reads that form back. Writing and reading share the table of keys.
 * Reading looks through every member before it reports an error, so that a wrong number of kinds
 * takes precedence over a wrong amount.
 */
#include "domain/ZeltoDiscount.h"

#include <algorithm>
#include <exception>

#include "domain/ZeltoError.h"

namespace {

// In the order of ZeltoDiscount::Kind, as its number is the index here and the position found is
// cast back to it.
constexpr std::array<std::string_view, 3> kCaseKeys{"none", "fixed", "percentage"};

const QString kWrongCaseCount = QStringLiteral("Invalid number of keys found, expected one.");

}  // namespace

void writeJson(JsonStreamWriter& json, const ZeltoDiscount& value)
{
    ZeltoJsonObjectWriter out(json);
    json.key(kCaseKeys[size_t(value.kind)]);
    ZeltoJsonObjectWriter payload(json);
    switch (value.kind) {
    // The payload stays empty: {"none":{}}. A fixed discount of 500 gives {"fixed":{"_0":500}}.
    case ZeltoDiscount::Kind::none:
        break;
    case ZeltoDiscount::Kind::fixed:
        payload.add("_0", value.value);
        break;
    case ZeltoDiscount::Kind::percentage:
        payload.add("basisPoints", value.value);
        break;
    }
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDiscount& value)
{
    if (json.type() != JsonValue::Type::Object)
        ZeltoJsonRead::failType(path);
    // Exactly one case key; a case key given twice counts twice. Other keys
    // are ignored. Only the first case is read: a second one fails the
    // document whatever the first holds.
    value = ZeltoDiscount::none();
    size_t found = 0;
    std::exception_ptr failure;
    json.members([&](std::string_view name, JsonStreamReader::Value& payload) {
        const auto kind = std::find(kCaseKeys.begin(), kCaseKeys.end(), name);
        // An unknown key leaves the count alone, since the second test runs only for a known one.
        if (kind == kCaseKeys.end() || ++found > 1)
            return;
        const ZeltoJsonPath at = path.member(*kind);
        try {
            value.kind = ZeltoDiscount::Kind(kind - kCaseKeys.begin());
            switch (value.kind) {
            case ZeltoDiscount::Kind::none:
                if (payload.type() != JsonValue::Type::Object)
                    ZeltoJsonRead::failType(at);
                break;
            case ZeltoDiscount::Kind::fixed:
                ZeltoJsonRead::object(payload, at, {{"_0", value.value}});
                break;
            case ZeltoDiscount::Kind::percentage:
                ZeltoJsonRead::object(payload, at, {{"basisPoints", value.value}});
                break;
            }
        } catch (const ZeltoError&) {
            // Kept for later, since another kind may still follow.
            failure = std::current_exception();
        }
    });
    // An object without a known key counts 0 and fails here too.
    if (found != 1)
        ZeltoJsonRead::fail(kWrongCaseCount);
    if (failure)
        std::rethrow_exception(failure);
}

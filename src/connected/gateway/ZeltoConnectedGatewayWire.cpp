/*
 * Turns small JSON replies into the single value or document a caller needs, and checks counter
 * bodies before they are posted. The reply readers first pull out their fields and then test
 * ranges, ids or encoding, refusing with invalidResponse. The body checks refuse with invalidScope
 * instead, and quotedHandoff starts from counterBody, so size and duplicate keys are settled
 * before it looks at the content. No state is kept between calls.
 */
#include "connected/gateway/ZeltoConnectedGatewayWire.h"

#include <set>
#include <string>
#include <tuple>

#include "connected/gateway/ZeltoConnectedCounterReads.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"

#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"

using Error = ZeltoConnectedError;
using namespace ZeltoConnectedJson;

namespace {

// The largest integer up to which a JSON number stays exact even when it passes through a double;
// 9007199254740993 would come back as 9007199254740992 and name another asset.
constexpr int64_t kLargestAsset = 9'007'199'254'740'991;

}  // namespace

namespace ZeltoConnectedGatewayWire {

int64_t assetID(const QByteArray& reply)
{
    // The parse error is swallowed on purpose: malformed JSON, an empty array, two entries and an
    // id of 0 all end at the one throw below.
    try {
        const JsonValue json = parseJson(reply);
        if (json.isArray() && json.array().size() == 1) {
            const JsonValue& asset = object(json.array().front(), "asset");
            const int64_t id = requiredInteger(asset, "id");
            if (id >= 1 && id <= kLargestAsset)
                return id;
        }
    } catch (const JsonError&) {
    }
    throw Error::invalidResponse();
}

int64_t quoteValidityDays(const QByteArray& reply)
{
    const int64_t days = decodedReply([&] {
        const JsonValue json = parseJson(reply);
        const JsonValue& settings = object(required(object(json, "reply"), "settings"), "settings");
        return requiredInteger(settings, "default_validity_days");
    });
    // Both bounds are allowed: 1 and 365 pass, 0 and 366 are refused.
    if (days < 1 || days > 365)
        throw Error::invalidResponse();
    return days;
}

void requireEligible(const QByteArray& reply, const ZeltoMacMigrationTarget& target)
{
    // The three ids are read whatever "eligible" says, so a reply that lacks one fails while
    // decoding and not at the comparison.
    const auto [eligible, answered] = decodedReply([&] {
        const JsonValue json = parseJson(reply);
        const JsonValue& data = object(required(object(json, "reply"), "data"), "data");
        return std::pair(requiredBool(data, "eligible"),
                         ZeltoMacMigrationTarget{requiredString(data, "tenantDocumentId"),
                                                 requiredString(data, "branchDocumentId"),
                                                 requiredString(data, "registerDocumentId")});
    });
    // A yes for another company, branch or register counts as a refusal, just like a plain no.
    if (!eligible || answered != target)
        throw Error::invalidResponse();
}

ZeltoConnectedReplyDocument document(const QByteArray& reply)
{
    const auto [encoded, fileName, title] = decodedReply([&] {
        const JsonValue json = parseJson(reply);
        // Called only for its check on the top-level value; the result is not needed.
        object(json, "document");
        return std::tuple(requiredString(json, "base64").toLatin1(), requiredString(json, "fileName"),
                          optionalString(json, "title").value_or(QStringLiteral("Comprobante")));
    });
    // Standard Base64 exactly: full groups of four, nothing else in between.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::Base64Encoding
                                                                     | QByteArray::AbortOnBase64DecodingErrors);
    // The decoder accepts a last group without its padding, so the length needs its own test:
    // "QUI" decodes to "AB", but 3 % 4 is 3 and it is refused, while "QUI=" passes.
    if (!decoded || encoded.size() % 4 != 0)
        throw Error::invalidResponse();
    return {*decoded, fileName, title};
}

QString statementCustomerID(const QByteArray& reply)
{
    return decodedReply([&] {
        const JsonValue json = parseJson(reply);
        const JsonValue& data = object(required(object(json, "reply"), "data"), "data");
        return requiredString(object(required(data, "customer"), "customer"), "documentId");
    });
}

JsonValue counterBody(const QByteArray& body, qsizetype largest)
{
    // The size is tested before parsing, so an oversized body costs no parse.
    if (body.isEmpty() || body.size() > largest)
        throw Error::invalidScope();
    try {
        JsonValue json = parseJson(body);
        if (json.isObject() && !json.hasDuplicateKeys())
            return json;
    } catch (const JsonError&) {
    }
    throw Error::invalidScope();
}

ZeltoConnectedServeHandoff quotedHandoff(const QByteArray& body)
{
    const JsonValue json = counterBody(body, ZeltoConnectedCounterReads::kLargestQuoteBody);
    std::set<std::string> keys;
    // Comparing the whole key set refuses missing and extra keys alike: "lines" and "serveHandoff"
    // with an added "note" match neither permitted set.
    for (const auto& [key, value] : json.object())
        keys.insert(key);
    const bool withCustomer = keys.count("customer") > 0;
    if (keys != std::set<std::string>{"lines", "serveHandoff"}
        && keys != std::set<std::string>{"lines", "serveHandoff", "customer"})
        throw Error::invalidScope();
    try {
        const JsonValue::Array& lines = requiredArray(json, "lines");
        // The converted item is thrown away; the conversion is the check, and one bad line refuses
        // the whole body.
        for (const JsonValue& line : lines)
            fromJson<ZeltoConnectedSaleItem>(line);
        auto handoff = fromJson<ZeltoConnectedServeHandoff>(required(json, "serveHandoff"));
        if (withCustomer) {
            // The pointer cannot be null here, because withCustomer means the key was found in
            // this same object.
            const JsonValue& customer = *json.find("customer");
            if (!customer.isObject() || customer.object().size() != 1
                || !ZeltoConnectedOrderWire::validID(requiredString(customer, "documentId")))
                throw Error::invalidScope();
        }
        // 200 lines pass and 201 do not. The loop above may already have read more than that,
        // bounded by the body size checked at the start.
        if (lines.empty() || lines.size() > 200)
            throw Error::invalidScope();
        return handoff;
    } catch (const JsonError&) {
        throw Error::invalidScope();
    }
}

}  // namespace ZeltoConnectedGatewayWire

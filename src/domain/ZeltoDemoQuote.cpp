#include "domain/ZeltoDemoQuote.h"

namespace {
constexpr std::array<std::string_view, 5> kStatusRaw{"draft", "sent", "accepted", "rejected", "converted"};
constexpr std::array<std::string_view, 3> kConversionKeys{"date", "stockDebits", "cancellation"};
constexpr std::array<std::string_view, 8> kKeys{"id",        "number",     "order",  "totals",
                                                "createdAt", "validUntil", "status", "conversion"};
}  // namespace

std::string_view rawValue(ZeltoDemoQuote::Status status)
{
    return kStatusRaw[size_t(status)];
}

template <>
std::optional<ZeltoDemoQuote::Status> fromRaw<ZeltoDemoQuote::Status>(std::string_view raw)
{
    return rawLookup<ZeltoDemoQuote::Status>(kStatusRaw, raw);
}

void writeJson(JsonStreamWriter& json, ZeltoDemoQuote::Status status)
{
    json.string(rawValue(status));
}

template <>
ZeltoDemoQuote::Status fromJson<ZeltoDemoQuote::Status>(const JsonValue& json, const ZeltoJsonPath& path)
{
    return ZeltoJsonRead::rawValue<ZeltoDemoQuote::Status>(json, path);
}

void writeJson(JsonStreamWriter& json, const ZeltoDemoQuote::Conversion& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("date", value.date);
    out.add("stockDebits", value.stockDebits);
    out.add("cancellation", value.cancellation);
}

template <>
ZeltoDemoQuote::Conversion fromJson<ZeltoDemoQuote::Conversion>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kConversionKeys);
    ZeltoDemoQuote::Conversion value;
    value.date = in.get<ZeltoDate>("date");
    value.stockDebits = in.get<std::map<QString, int64_t>>("stockDebits");
    value.cancellation = in.optional<ZeltoSale::Cancellation>("cancellation");
    return value;
}

void writeJson(JsonStreamWriter& json, const ZeltoDemoQuote& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("id", value.id);
    out.add("number", value.number);
    out.add("order", value.order);
    out.add("totals", value.totals);
    out.add("createdAt", value.createdAt);
    out.add("validUntil", value.validUntil);
    out.add("status", value.status);
    out.add("conversion", value.conversion);
}

template <>
ZeltoDemoQuote fromJson<ZeltoDemoQuote>(const JsonValue& json, const ZeltoJsonPath& path)
{
    const ZeltoJsonObjectReader in(json, path, kKeys);
    ZeltoDemoQuote value;
    value.id = in.get<QUuid>("id");
    value.number = in.get<int64_t>("number");
    value.order = in.get<ZeltoOrder>("order");
    value.totals = in.get<ZeltoTotals>("totals");
    value.createdAt = in.get<ZeltoDate>("createdAt");
    value.validUntil = in.get<QString>("validUntil");
    value.status = in.get<ZeltoDemoQuote::Status>("status");
    value.conversion = in.optional<ZeltoDemoQuote::Conversion>("conversion");
    return value;
}

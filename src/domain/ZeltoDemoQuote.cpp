/*
 * Writes a quote to JSON and reads it back, its conversion and its status included. The status
 * travels as a word looked up in one table that both directions share, so writing and reading
 * cannot drift apart there. The object functions have no such common table: each key is spelled
 * once for writing and once for reading, and a renamed or added member has to change in both.
 */
#include "domain/ZeltoDemoQuote.h"

namespace {
// Indexed by the enumerator's number, so the words stand in the order in which Status declares
// them. Stored documents hold these words: a changed one no longer matches what was saved before.
constexpr std::array<std::string_view, 5> kQuoteStatusRaw{"draft", "sent", "accepted", "rejected", "converted"};
}  // namespace

std::string_view rawValue(ZeltoDemoQuote::Status status)
{
    // Status::accepted is number 2 and gives "accepted"; `status` must be one of the declared
    // enumerators.
    return kQuoteStatusRaw[size_t(status)];
}

template <>
std::optional<ZeltoDemoQuote::Status> fromRaw<ZeltoDemoQuote::Status>(std::string_view raw)
{
    return rawLookup<ZeltoDemoQuote::Status>(kQuoteStatusRaw, raw);
}

void writeJson(JsonStreamWriter& json, ZeltoDemoQuote::Status status)
{
    json.string(rawValue(status));
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoQuote::Status& value)
{
    value = ZeltoJsonRead::rawValue<ZeltoDemoQuote::Status>(json, path);
}

void writeJson(JsonStreamWriter& json, const ZeltoDemoQuote::Conversion& value)
{
    ZeltoJsonObjectWriter out(json);
    out.add("date", value.date);
    out.add("stockDebits", value.stockDebits);
    out.add("cancellation", value.cancellation);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoQuote::Conversion& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"date", value.date},
                           {"stockDebits", value.stockDebits},
                           {"cancellation", value.cancellation}});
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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDemoQuote& value)
{
    ZeltoJsonRead::object(json, path,
                          {{"id", value.id},
                           {"number", value.number},
                           {"order", value.order},
                           {"totals", value.totals},
                           {"createdAt", value.createdAt},
                           {"validUntil", value.validUntil},
                           {"status", value.status},
                           {"conversion", value.conversion}});
}

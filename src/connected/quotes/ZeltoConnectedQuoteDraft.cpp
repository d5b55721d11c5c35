/*
 * Compares a quote draft with a quote of the service and converts the draft to and from JSON. The
 * same JSON serves the create request and the journal, so a change to a key affects both, and
 * journals already written must still be readable.
 */
#include "connected/quotes/ZeltoConnectedQuoteDraft.h"

using namespace ZeltoConnectedJson;

bool ZeltoConnectedQuoteDraft::matches(const ZeltoConnectedQuoteRecord& record, const QString& branchID) const
{
    if (!record.branch || record.branch->documentId != branchID)
        return false;
    if (record.status != QLatin1String("draft") || record.title != title)
        return false;
    if (!record.currency || *record.currency != currency)
        return false;
    // A record customer without a document id counts as no customer. A draft with a customer needs
    // the same id, and a draft without one refuses a record that names one.
    const std::optional<QString> recordCustomer = record.customer ? record.customer->documentId : std::nullopt;
    if (customer ? recordCustomer != customer->documentId : recordCustomer.has_value())
        return false;
    if (!record.total || *record.total != total)
        return false;
    // Hexadecimal case carries no meaning, so both sides are lowered; a record without a hash does
    // not match, nor does one without a total or lines.
    if (!record.fiscalHash || record.fiscalHash->toLower() != hash.toLower())
        return false;
    return record.lines && fiscallyEqual(*record.lines, lines);
}

JsonValue toJson(const ZeltoConnectedQuoteDraft& draft)
{
    JsonValue json(JsonValue::Object{{"title", draft.title}});
    if (draft.customer)
        json.append("customer", JsonValue(JsonValue::Object{{"documentId", draft.customer->documentId}}));
    JsonValue::Array lines;
    lines.reserve(draft.lines.size());
    for (const ZeltoConnectedQuoteLine& line : draft.lines)
        lines.push_back(toJson(line));
    // Appended even when the draft has no lines, since the reader requires the array.
    json.append("lines", JsonValue(std::move(lines)));
    json.append("currency_code", draft.currency);
    json.append("expectedTotalCents", JsonValue(draft.total));
    json.append("expectedQuoteHash", draft.hash);
    return json;
}

template <>
ZeltoConnectedQuoteDraft ZeltoConnectedJson::fromJson<ZeltoConnectedQuoteDraft>(const JsonValue& json)
{
    object(json, "draft");
    ZeltoConnectedQuoteDraft draft;
    draft.title = requiredString(json, "title");
    if (const JsonValue* customer = optional(json, "customer"))
        draft.customer = ZeltoConnectedQuoteDraft::Customer{requiredString(object(*customer, "customer"), "documentId")};
    for (const JsonValue& line : requiredArray(json, "lines"))
        draft.lines.push_back(fromJson<ZeltoConnectedQuoteLine>(line));
    draft.currency = requiredString(json, "currency_code");
    draft.total = requiredInteger(json, "expectedTotalCents");
    draft.hash = requiredString(json, "expectedQuoteHash");
    return draft;
}

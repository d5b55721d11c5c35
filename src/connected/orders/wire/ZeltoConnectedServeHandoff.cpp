/*
 * Checks, writes and reads the handoff that ties a sale to a table account. isValid() goes from
 * the identifiers to the single amounts and then to the portion, whose allocations must agree with
 * one another and with the fixed amount. The JSON reader checks shape and types only, so a handoff
 * it returns may still fail isValid(). The writer drops absent optionals, which the reader takes
 * back as absent.
 */
#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"

#include <algorithm>

#include <QSet>

#include "connected/session/ZeltoConnectedServiceID.h"

namespace {

constexpr int64_t kMaximumMoney = ZeltoConnectedServeHandoff::kMaximumMoney;
constexpr size_t kMaximumAllocations = 10'000;

// An absent amount passes, so callers must check separately where one is required; zero is allowed
// here.
bool inMoneyRange(const std::optional<int64_t>& cents)
{
    return !cents || (*cents >= 0 && *cents <= kMaximumMoney);
}

// As inMoneyRange, but a present amount must be at least 1: a charge of 0 cents fails, while
// leaving the amount out passes.
bool inPositiveRange(const std::optional<int64_t>& cents)
{
    return !cents || (*cents >= 1 && *cents <= kMaximumMoney);
}

}  // namespace

bool ZeltoConnectedServeHandoff::validRevision(const QString& text)
{
    // Read for every account of every poll: a plain loop, not a pattern.
    if (text.size() != 64)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool ZeltoConnectedServeHandoff::validUnitID(const QString& text)
{
    if (text.isEmpty() || text.size() > 180)
        return false;
    // The ranges are compared as ASCII code units, so accented letters and digits of other scripts
    // fail, which QChar's own letter and digit tests would let through.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'-' || c == u':';
    });
}

bool ZeltoConnectedServeHandoff::isValid() const
{
    using ZeltoConnectedServiceID::validID;
    if (!validID(registerDocumentId, ZeltoConnectedServiceID::kShortMaximumBytes)
        || !validID(accountId, ZeltoConnectedServiceID::kShortMaximumBytes) || !validRevision(revision))
        return false;
    if (!inMoneyRange(tableDiscountCents) || !inMoneyRange(tipCents))
        return false;
    if (!inPositiveRange(fixedAmountCents) || !inPositiveRange(terminalCardCents))
        return false;
    // Without a portion there are no allocations for a fixed amount to be split over, so one given
    // alone makes the handoff invalid.
    if (!portion)
        return !fixedAmountCents;
    const auto& allocations = portion->allocations;
    if (allocations.empty() || allocations.size() > kMaximumAllocations)
        return false;
    QSet<QString> units;
    for (const auto& allocation : allocations) {
        // A unit may appear once only; a second allocation for it fails the whole handoff rather
        // than being merged with the first.
        if (units.contains(allocation.unitId) || !validUnitID(allocation.unitId))
            return false;
        units.insert(allocation.unitId);
        if (!inMoneyRange(allocation.amountCents))
            return false;
        // The two gross figures come as a pair, and on each allocation exactly when there is a
        // fixed amount. This also makes it valid to dereference grossCents in the sum below.
        const bool gross = allocation.grossCents.has_value();
        if (gross != allocation.grossRemainderCents.has_value() || gross != fixedAmountCents.has_value())
            return false;
        if (!inMoneyRange(allocation.grossCents) || !inMoneyRange(allocation.grossRemainderCents))
            return false;
    }
    if (fixedAmountCents) {
        // Subtracts instead of adding up, because 10,000 allocations near the maximum would
        // overflow int64_t. With 500 fixed, gross figures of 300 and 200 leave 200 and then 0 and
        // pass; 300 and 100 leave 100 and fail; 300 and 250 fail at once, as 250 exceeds the 200
        // left.
        int64_t left = *fixedAmountCents;
        for (const auto& allocation : allocations) {
            if (*allocation.grossCents > left)
                return false;
            left -= *allocation.grossCents;
        }
        return left == 0;
    }
    return true;
}

JsonValue toJson(const ZeltoConnectedServeHandoff& handoff)
{
    JsonValue json(JsonValue::Object{
        {"registerDocumentId", handoff.registerDocumentId},
        {"accountId", handoff.accountId},
        {"revision", handoff.revision},
    });
    // Appends at the moment of the call, so the order of the put() calls is the key order of the
    // result.
    const auto put = [&json](const char* key, const std::optional<int64_t>& value) {
        if (value)
            json.append(key, JsonValue(*value));
    };
    put("fixedAmountCents", handoff.fixedAmountCents);
    if (handoff.portion) {
        JsonValue::Array allocations;
        for (const auto& allocation : handoff.portion->allocations) {
            JsonValue item(JsonValue::Object{{"unitId", allocation.unitId}, {"amountCents", JsonValue(allocation.amountCents)}});
            if (allocation.grossCents)
                item.append("grossCents", JsonValue(*allocation.grossCents));
            if (allocation.grossRemainderCents)
                item.append("grossRemainderCents", JsonValue(*allocation.grossRemainderCents));
            allocations.push_back(std::move(item));
        }
        json.append("portion", JsonValue(JsonValue::Object{{"allocations", JsonValue(std::move(allocations))}}));
    }
    put("tableDiscountCents", handoff.tableDiscountCents);
    put("tipCents", handoff.tipCents);
    put("terminalCardCents", handoff.terminalCardCents);
    return json;
}

template <>
ZeltoConnectedServeHandoff ZeltoConnectedJson::fromJson<ZeltoConnectedServeHandoff>(const JsonValue& json)
{
    object(json, "serveHandoff");
    ZeltoConnectedServeHandoff handoff;
    handoff.registerDocumentId = requiredString(json, "registerDocumentId");
    handoff.accountId = requiredString(json, "accountId");
    handoff.revision = requiredString(json, "revision");
    handoff.fixedAmountCents = optionalInteger(json, "fixedAmountCents");
    if (const JsonValue* portion = optional(json, "portion")) {
        object(*portion, "portion");
        ZeltoConnectedServeHandoff::Portion decoded;
        for (const JsonValue& item : requiredArray(*portion, "allocations")) {
            object(item, "allocations");
            // Filled by position: the values must stay in the order in which Allocation declares
            // its fields, since swapping the two gross figures would still compile.
            decoded.allocations.push_back({requiredString(item, "unitId"), requiredInteger(item, "amountCents"),
                                           optionalInteger(item, "grossCents"),
                                           optionalInteger(item, "grossRemainderCents")});
        }
        handoff.portion = std::move(decoded);
    }
    handoff.tableDiscountCents = optionalInteger(json, "tableDiscountCents");
    handoff.tipCents = optionalInteger(json, "tipCents");
    handoff.terminalCardCents = optionalInteger(json, "terminalCardCents");
    return handoff;
}

#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"

#include <QRegularExpression>
#include <QSet>

#include "connected/session/ZeltoConnectedServiceID.h"

namespace {

constexpr int64_t kMaximumMoney = ZeltoConnectedServeHandoff::kMaximumMoney;
constexpr size_t kMaximumAllocations = 10'000;

bool inMoneyRange(const std::optional<int64_t>& cents)
{
    return !cents || (*cents >= 0 && *cents <= kMaximumMoney);
}

bool inPositiveRange(const std::optional<int64_t>& cents)
{
    return !cents || (*cents >= 1 && *cents <= kMaximumMoney);
}

}  // namespace

bool ZeltoConnectedServeHandoff::validRevision(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return pattern.match(text).hasMatch();
}

bool ZeltoConnectedServeHandoff::validUnitID(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_:-]{1,180}\\z"));
    return pattern.match(text).hasMatch();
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
    if (!portion)
        return !fixedAmountCents;
    const auto& allocations = portion->allocations;
    if (allocations.empty() || allocations.size() > kMaximumAllocations)
        return false;
    QSet<QString> units;
    for (const auto& allocation : allocations) {
        if (units.contains(allocation.unitId) || !validUnitID(allocation.unitId))
            return false;
        units.insert(allocation.unitId);
        if (!inMoneyRange(allocation.amountCents))
            return false;
        const bool gross = allocation.grossCents.has_value();
        if (gross != allocation.grossRemainderCents.has_value() || gross != fixedAmountCents.has_value())
            return false;
        if (!inMoneyRange(allocation.grossCents) || !inMoneyRange(allocation.grossRemainderCents))
            return false;
    }
    if (fixedAmountCents) {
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

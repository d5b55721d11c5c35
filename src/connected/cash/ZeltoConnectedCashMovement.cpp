/*
 * Checks a cash movement against its limits and turns it to and from JSON. Writing and reading
 * share the words of rawValue(), so a kind that toJson() writes is one that kindFromRaw() finds
 * again. Reading checks the fields and the kind but does not apply the limits: a caller of
 * fromJson() that needs them has to call valid() itself.
 */
#include "connected/cash/ZeltoConnectedCashMovement.h"

#include "connected/cash/ZeltoConnectedCashBankDeposit.h"

bool ZeltoConnectedCashMovement::valid() const
{
    if (cents < 1 || cents > ZeltoConnectedCashBankDeposit::kLargestAmount)
        return false;
    // The length is in UTF-16 units: a withdrawal with "ab" fails and "abc" passes, while a
    // deposit may leave the reason empty.
    if (kind != Kind::deposit && reason.size() < 3)
        return false;
    return reason.size() <= 500 && reference.size() <= 120 && reason.trimmed() == reason && reference.trimmed() == reference;
}

QString ZeltoConnectedCashMovement::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::deposit:
        return QStringLiteral("deposit");
    case Kind::withdraw:
        return QStringLiteral("withdraw");
    case Kind::adjust:
        return QStringLiteral("adjust");
    }
    return {};
}

std::optional<ZeltoConnectedCashMovement::Kind> ZeltoConnectedCashMovement::kindFromRaw(const QString& text)
{
    // The match is exact, so "Deposit" finds nothing. A new kind has to join this list as well as
    // the switches, or it would be written and then refused on reading.
    for (const Kind kind : {Kind::deposit, Kind::withdraw, Kind::adjust})
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

QString ZeltoConnectedCashMovement::title(Kind kind)
{
    switch (kind) {
    case Kind::deposit:
        return QStringLiteral("Depósito");
    case Kind::withdraw:
        return QStringLiteral("Retiro");
    case Kind::adjust:
        return QStringLiteral("Ajuste");
    }
    return {};
}

JsonValue toJson(const ZeltoConnectedCashMovement& movement)
{
    return JsonValue(JsonValue::Object{{"kind", ZeltoConnectedCashMovement::rawValue(movement.kind)},
                                       {"cents", movement.cents},
                                       {"reason", movement.reason},
                                       {"reference", movement.reference}});
}

template <>
ZeltoConnectedCashMovement ZeltoConnectedJson::fromJson<ZeltoConnectedCashMovement>(const JsonValue& json)
{
    object(json, "movement");
    const auto kind = ZeltoConnectedCashMovement::kindFromRaw(requiredString(json, "kind"));
    if (!kind)
        throw JsonError("kind: unknown value");
    return {*kind, requiredInteger(json, "cents"), requiredString(json, "reason"), requiredString(json, "reference")};
}

#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// Cash put into, taken out of or adjusted in the drawer of an open shift.
struct ZeltoConnectedCashMovement {
    enum class Kind { deposit, withdraw, adjust };

    Kind kind = Kind::deposit;
    // Always positive.
    int64_t cents = 0;
    QString reason;
    // Empty when none.
    QString reference;

    // 1…10^12 cents; a reason of at least 3 units for a withdrawal or an
    // adjustment; at most 500 units of reason and 120 of reference; both
    // already trimmed (an untrimmed text is invalid, not trimmed here).
    bool valid() const;

    // "deposit", "withdraw", "adjust".
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString& text);
    // "Depósito", "Retiro", "Ajuste".
    static QString title(Kind kind);

    bool operator==(const ZeltoConnectedCashMovement&) const = default;
};

// "kind", "cents", "reason", "reference".
JsonValue toJson(const ZeltoConnectedCashMovement& movement);
template <>
ZeltoConnectedCashMovement ZeltoConnectedJson::fromJson<ZeltoConnectedCashMovement>(const JsonValue& json);

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// Which part of which table account a sale charges: the register that
// prepared it, the account and its revision, and for a portion the units
// with their amounts. The one format the table service and the sale share;
// every request of such a sale carries it unchanged under "serveHandoff".
struct ZeltoConnectedServeHandoff {
    struct Portion {
        struct Allocation {
            QString unitId;
            int64_t amountCents = 0;
            std::optional<int64_t> grossCents;
            std::optional<int64_t> grossRemainderCents;

            bool operator==(const Allocation&) const = default;
        };
        std::vector<Allocation> allocations;

        bool operator==(const Portion&) const = default;
    };

    QString registerDocumentId;
    QString accountId;
    QString revision;
    std::optional<int64_t> fixedAmountCents;
    std::optional<Portion> portion;
    std::optional<int64_t> tableDiscountCents;
    std::optional<int64_t> tipCents;
    std::optional<int64_t> terminalCardCents;

    // Well formed by the table-service rules: identifiers, revision, amounts
    // in range, and an amount portion whose gross figures add up to it.
    bool isValid() const;
    // Exactly 64 lower-case hexadecimal digits.
    static bool validRevision(const QString& text);
    // 1 to 180 ASCII letters, digits, "_", "-" or ":".
    static bool validUnitID(const QString& text);
    // Table-service money: 0 to 2^53 - 1 cents.
    static constexpr int64_t kMaximumMoney = 9'007'199'254'740'991;
    static bool validMoney(int64_t cents) { return cents >= 0 && cents <= kMaximumMoney; }

    bool operator==(const ZeltoConnectedServeHandoff&) const = default;
};

// Keys in field order; absent optionals left out, never null.
JsonValue toJson(const ZeltoConnectedServeHandoff& handoff);

// "registerDocumentId", "accountId", "revision", "allocations", "unitId" and
// "amountCents" required; the rest may be missing or null; other keys are
// ignored. A wrong type anywhere throws JsonError.
template <>
ZeltoConnectedServeHandoff ZeltoConnectedJson::fromJson<ZeltoConnectedServeHandoff>(const JsonValue& json);

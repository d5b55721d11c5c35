#pragma once

#include <cstdint>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// Cash taken to the bank, declared with a close or with its approval.
struct ZeltoConnectedCashBankDeposit {
    static constexpr int64_t kLargestAmount = 1'000'000'000'000;

    int64_t amountCents = 0;
    // The business day of the deposit, "yyyy-MM-dd".
    QString date;
    QString reference;
    QString note;

    // 1…10^12 cents, a real day, at most 120 units of reference and 500 of note.
    bool valid() const;

    bool operator==(const ZeltoConnectedCashBankDeposit&) const = default;
};

// "amount_cents", "date", "reference", "note".
JsonValue toJson(const ZeltoConnectedCashBankDeposit& deposit);
template <>
ZeltoConnectedCashBankDeposit ZeltoConnectedJson::fromJson<ZeltoConnectedCashBankDeposit>(const JsonValue& json);

#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include "connected/cash/ZeltoConnectedCashBankDeposit.h"

// The bank deposit declared with a close or its decision, as typed.
struct ZeltoCashBankDepositInput {
    bool enabled = false;
    QString amount;
    // The calendar day picked; a new input starts on the branch's today.
    QDate day;
    QString reference;
    QString note;

    // A new input at `now`: today is the branch's (`zone`), so that a deposit
    // made near midnight is filed under the day the close is.
    static ZeltoCashBankDepositInput starting(const QDateTime& now, const QTimeZone& zone);

    // The deposit to send: nothing while it is off or its amount does not
    // read; otherwise the amount (unchecked: 0 gives 0 cents, which the
    // deposit's own rule refuses), the day's key and the texts trimmed.
    std::optional<ZeltoConnectedCashBankDeposit> value() const;

    bool operator==(const ZeltoCashBankDepositInput&) const = default;
};

#include "connected/cash/ZeltoCashBankDepositInput.h"

#include "connected/cash/ZeltoCashDay.h"
#include "domain/ZeltoMoney.h"

ZeltoCashBankDepositInput ZeltoCashBankDepositInput::starting(const QDateTime& now, const QTimeZone& zone)
{
    ZeltoCashBankDepositInput input;
    input.day = now.toTimeZone(zone).date();
    return input;
}

std::optional<ZeltoConnectedCashBankDeposit> ZeltoCashBankDepositInput::value() const
{
    if (!enabled)
        return std::nullopt;
    const std::optional<int64_t> cents = ZeltoMoney::cents(amount);
    if (!cents)
        return std::nullopt;
    // The picked day is a calendar day already: its key is read at its noon
    // in UTC, where no offset can move it to another day.
    const QTimeZone utc = QTimeZone::utc();
    return ZeltoConnectedCashBankDeposit{*cents, ZeltoCashDay::key(QDateTime(day, QTime(12, 0), utc), utc),
                                         reference.trimmed(), note.trimmed()};
}

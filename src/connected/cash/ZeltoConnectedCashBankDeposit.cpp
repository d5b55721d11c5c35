/*
 * Checks a bank deposit against its limits and carries it to and from JSON under the same four
 * keys. Neither conversion calls valid(), so a deposit that was read or is about to be written is
 * judged only where its holder asks.
 */
#include "connected/cash/ZeltoConnectedCashBankDeposit.h"

#include "connected/cash/ZeltoCashDay.h"

bool ZeltoConnectedCashBankDeposit::valid() const
{
    // Sizes count UTF-16 units, so a character outside the basic plane uses up two.
    return amountCents >= 1 && amountCents <= kLargestAmount && ZeltoCashDay::isValid(date) && reference.size() <= 120
           && note.size() <= 500;
}

JsonValue toJson(const ZeltoConnectedCashBankDeposit& deposit)
{
    return JsonValue(JsonValue::Object{{"amount_cents", deposit.amountCents},
                                       {"date", deposit.date},
                                       {"reference", deposit.reference},
                                       {"note", deposit.note}});
}

template <>
ZeltoConnectedCashBankDeposit ZeltoConnectedJson::fromJson<ZeltoConnectedCashBankDeposit>(const JsonValue& json)
{
    object(json, "deposit");
    return {requiredInteger(json, "amount_cents"), requiredString(json, "date"), requiredString(json, "reference"),
            requiredString(json, "note")};
}

/*
 * Stops at the first cash part: 20000 received for an amount of 15000 gives 20000, change
 * included.
 */
#include "connected/sale/wire/ZeltoConnectedCheckoutInput.h"

int64_t ZeltoConnectedCheckoutInput::receivedCents() const
{
    for (const ZeltoConnectedCheckoutPart& part : parts)
        if (part.method == ZeltoConnectedCheckoutTender::cash)
            return part.receivedCents.value_or(part.amountCents);
    return 0;
}

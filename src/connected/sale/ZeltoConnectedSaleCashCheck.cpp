/*
 * Refuses a sale by throwing unresolvedOperation while the cash journal, opened again on each
 * call, still holds a pending entry for the owner.
 */
#include "connected/sale/ZeltoConnectedSaleCashCheck.h"

#include "connected/cash/ZeltoConnectedCashJournal.h"

namespace ZeltoConnectedSaleCashCheck {

void authorize(const ZeltoConnectedOwner& owner, const ZeltoClock& clock)
{
    const ZeltoConnectedCashJournal journal = ZeltoConnectedCashJournal::inApplicationSupport(clock);
    if (journal.pending(owner))
        throw ZeltoConnectedCashJournal::Failure(ZeltoConnectedCashJournal::Failure::Case::unresolvedOperation);
}

}  // namespace ZeltoConnectedSaleCashCheck

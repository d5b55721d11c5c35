#include "connected/sale/ZeltoConnectedSaleCashCheck.h"

#include "connected/cash/ZeltoConnectedCashJournal.h"

namespace ZeltoConnectedSaleCashCheck {

void authorize(const ZeltoConnectedOwner& owner, const ZeltoClock& clock)
{
    authorize(owner, ZeltoConnectedCashJournal::inApplicationSupport(clock));
}

void authorize(const ZeltoConnectedOwner& owner, const ZeltoConnectedCashJournal& journal)
{
    if (journal.pending(owner))
        throw ZeltoConnectedCashJournal::Failure(ZeltoConnectedCashJournal::Failure::Case::unresolvedOperation);
}

}  // namespace ZeltoConnectedSaleCashCheck

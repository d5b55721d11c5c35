/*
 * Tests a grant against the present owner, the clock and a freshly rebuilt quote, cheapest first,
 * and answers false on any mismatch.
 */
#include "connected/orders/ZeltoConnectedServeDiscountGrant.h"

bool ZeltoConnectedServeDiscountGrant::applies(const QByteArray& quoteResponse, const ZeltoConnectedServeHandoff& handoff,
                                               const std::optional<ZeltoConnectedOwner>& owner, const QDateTime& now) const
{
    // Without a current owner no grant applies, whatever its approval says.
    if (!owner || *owner != m_owner)
        return false;
    if (m_approval.effectiveStatus(now) != ZeltoConnectedServeDiscountApproval::Status::approved || m_approval.consumedAt)
        return false;
    try {
        return ZeltoConnectedServeDiscountQuote::make(quoteResponse, handoff) == m_quote;
    } catch (const std::exception&) {
        // Whatever keeps the quote from being rebuilt voids the grant.
        return false;
    }
}

/*
 * Tests a ticket's length and opening bytes without looking at its other content.
 */
#include "printing/ZeltoThermalFailure.h"

namespace ZeltoThermalTicketRule {

bool accepts(const QByteArray& ticket)
{
    return ticket.size() >= kMinimumBytes && ticket.size() <= kMaximumBytes && ticket.startsWith("\x1b@");
}

}  // namespace ZeltoThermalTicketRule

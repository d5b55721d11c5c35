#pragma once

#include "connected/session/ZeltoConnectedOwner.h"

class ZeltoClock;

// The register's own cash check before a sale: no sale while a cash-shift
// request of the same owner is unresolved.
namespace ZeltoConnectedSaleCashCheck {

// Opens the cash journal and refuses with its invalidOwner or
// unresolvedOperation failure; the journal's own failures pass on.
void authorize(const ZeltoConnectedOwner& owner, const ZeltoClock& clock);

}  // namespace ZeltoConnectedSaleCashCheck

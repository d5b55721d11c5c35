#pragma once

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoConnectedAccount.h"
#include "support/tickets/wire/ZeltoSupportTicketsRequest.h"

// The support tickets of the account, for the company and branch of the
// loaded context.
namespace ZeltoConnectedSupportTickets {

// "GET" is an authorised read (its body is not sent); any other method a
// write sent exactly once (45 s), refused with status(409) while the account
// is busy or signed out, or when it failed before any byte of it left.
// Every status is returned with the bytes; a changed
// context or workspace meanwhile is scopeChanged, and no context at all is
// invalidScope.
QCoro::Task<ZeltoConnectedResponse> supportTicketsRequest(ZeltoConnectedAccount& account,
                                                          ZeltoSupportTicketsRequest request,
                                                          ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedSupportTickets

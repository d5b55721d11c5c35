#pragma once

#include <qcoro/qcorotask.h>

#include "admin/ZeltoSettingsRequest.h"
#include "connected/session/ZeltoConnectedAccount.h"

// The administration requests of the settings panes.
namespace ZeltoConnectedSettingsRequests {

// Sends `request` for the operator `owner` once the allow-list let it pass
// for the context user's role: "GET" as an authorised read, any other method
// as a register-scoped write (45 s, no sale-currency rule). Every status is
// returned with the bytes; scopeChanged when `owner` is not the acting
// operator, no context is loaded, or the workspace changed meanwhile. A
// write refused before sending (owner, context, allow-list) throws
// ZeltoConnectedSaleError::notSent instead: nothing of it left.
QCoro::Task<ZeltoConnectedResponse> settingsRequest(ZeltoConnectedAccount& account, ZeltoSettingsRequest request,
                                                    ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedSettingsRequests

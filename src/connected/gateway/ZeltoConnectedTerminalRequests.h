#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedTerminalProvider.h"
#include "connected/session/ZeltoConnectedAccount.h"

// Card payments taken on an outside terminal. The bodies come from the
// terminal wire and are sent unchanged; the replies go back unjudged.
namespace ZeltoConnectedTerminalRequests {

// Starts a charge on a Clip or a Mercado Pago Point terminal (65 s), a
// register-scoped write by the selling owner.
QCoro::Task<ZeltoConnectedResponse> terminalCharge(ZeltoConnectedAccount& account, ZeltoConnectedTerminalProvider provider,
                                                   QByteArray body, ZeltoConnectedOwner owner,
                                                   ZeltoCancelToken cancel = {});

// Asks again for the outcome of a charge whose answer was lost (45 s).
QCoro::Task<ZeltoConnectedResponse> terminalRecovery(ZeltoConnectedAccount& account, QByteArray body,
                                                     ZeltoConnectedOwner owner, ZeltoCancelToken cancel = {});

// The payments recorded on an order; ZeltoConnectedTerminalError
// invalidRequest for an order id that is no service id, nothing sent.
QCoro::Task<QByteArray> terminalReceipts(ZeltoConnectedAccount& account, QString orderID, ZeltoConnectedOwner owner,
                                         ZeltoCancelToken cancel = {});

// The card terminals the operator may charge on.
QCoro::Task<QByteArray> terminalAvailability(ZeltoConnectedAccount& account, ZeltoConnectedOwner owner,
                                             ZeltoCancelToken cancel = {});

}  // namespace ZeltoConnectedTerminalRequests

#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/wire/ZeltoConnectedTerminalProvider.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "connected/session/ZeltoConnectedRequest.h"

// The card-terminal operations of the service. A sale transport that also
// offers these lets the sale charge on terminals; without them every
// terminal step is terminalUnavailable.
class ZeltoConnectedTerminalTransport {
public:
    virtual ~ZeltoConnectedTerminalTransport() = default;

    virtual QCoro::Task<QByteArray> terminalAvailability(ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<QByteArray> terminalReceipts(QString orderID, ZeltoConnectedOwner owner) = 0;
    // The answer and its status, unjudged; notSent when it never left.
    virtual QCoro::Task<ZeltoConnectedResponse> terminalCharge(ZeltoConnectedTerminalProvider provider, QByteArray body,
                                                               ZeltoConnectedOwner owner) = 0;
    virtual QCoro::Task<ZeltoConnectedResponse> terminalRecovery(QByteArray body, ZeltoConnectedOwner owner) = 0;
};

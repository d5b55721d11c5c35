#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/ZeltoConnectedSaleTransport.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTerminalStatus.h"
#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/ZeltoCancelToken.h"

class ZeltoConnectedTerminalTransport;

// What the finishing and card-terminal steps of one sale work with: the
// sale model's transports, its journal, the token of the operation and the
// model's own checks.
struct ZeltoConnectedSaleContext {
    ZeltoConnectedSaleTransport* transport = nullptr;
    // Null when the transport offers no card-terminal operations.
    ZeltoConnectedTerminalTransport* terminal = nullptr;
    ZeltoConnectedSaleJournal journal{QString()};
    ZeltoCancelToken token;

    // Throws while a cash-shift write of the owner is unresolved.
    std::function<void(const ZeltoConnectedOwner&)> authorizeCash;
    // Throws unless the register's open shift is `expected` (shiftRequired)
    // and the owner is unchanged after the read (scopeChanged).
    std::function<QCoro::Task<void>(ZeltoConnectedOwner owner, std::optional<QString> expected)> activeShift;
    // The order the service already made for a table or kiosk sale, or
    // none; left empty, none.
    std::function<QCoro::Task<std::optional<QString>>(ZeltoConnectedSaleCreateRequest intent,
                                                      ZeltoConnectedSaleJournal::Entry entry)>
        recoverCounterOrder;
    // Throws when a table or kiosk sale was not settled by its order; left
    // empty, nothing to check.
    std::function<QCoro::Task<void>(ZeltoConnectedSaleCreateRequest intent, ZeltoConnectedSaleJournal::Entry entry,
                                    QString orderID)>
        verifyCounterSettlement;
    // Shows the terminal panel of `entry` while a charge is in flight (the
    // model's presentTerminal); left empty, nothing is shown meanwhile.
    std::function<void(const ZeltoConnectedSaleJournal::Entry& entry, std::optional<ZeltoConnectedCheckoutTerminalPhase> phase,
                       std::optional<QString> message)>
        presentTerminal;
};

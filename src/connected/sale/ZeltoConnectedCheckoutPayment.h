#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/ZeltoConnectedSaleTransport.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutInput.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutOptions.h"
#include "connected/sale/wire/ZeltoConnectedSalePaymentInput.h"
#include "connected/sale/wire/ZeltoConnectedTerminal.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"

class ZeltoConnectedTerminalTransport;

// The payment side of the connected checkout: what it may offer, its
// customer search and transfer proof, and the rules a checkout choice must
// meet before a sale is recorded. Every service call is made under the
// owner the transport derives for `scope`, derived again after each reply
// so that nothing of another register is returned (scopeChanged). Main
// thread only.
namespace ZeltoConnectedCheckoutPayment {

// The tenders, terminals and transfer instructions for the checkout. The
// transfer settings and the card availability are read at the same time;
// a failure of either only switches its tenders off. Credit and payment on
// delivery are off for a table-service order. Throws only the owner's
// derivation errors and scopeChanged.
QCoro::Task<ZeltoConnectedCheckoutOptions> paymentOptions(ZeltoConnectedSaleTransport* transport,
                                                          ZeltoConnectedTerminalTransport* terminal,
                                                          ZeltoConnectedScope scope, bool tableService);

// The usable customers matching `query`, in the service's order.
QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> searchCustomers(ZeltoConnectedSaleTransport* transport,
                                                                         ZeltoConnectedScope scope, QString query);

// The media id of the transfer proof once uploaded, sent as it was read.
QCoro::Task<int64_t> uploadAttachment(ZeltoConnectedSaleTransport* transport, ZeltoConnectedScope scope,
                                      ZeltoConnectedTransferAttachment attachment);

// The card terminals and manual card of the owner; terminalUnavailable
// without terminal operations.
QCoro::Task<ZeltoConnectedTerminalAvailability> terminalAvailability(ZeltoConnectedTerminalTransport* terminal,
                                                                     ZeltoConnectedOwner owner);

// The checkout choice as it is recorded and sent, once its rules hold:
// tenders that fit the method, no tender twice, at most four parts of
// 1…10^12 cents (else invalidPayment); transfers enabled for the company;
// the chosen terminal still available, or manual card allowed when none is
// chosen; the customer's available credit for a store-credit part. The
// service is read in that order (transfer settings, card availability,
// customer) and only as needed. `branchID` is the register's branch.
QCoro::Task<ZeltoConnectedSalePaymentInput> normalizedPayment(ZeltoConnectedSaleTransport* transport,
                                                              ZeltoConnectedTerminalTransport* terminal,
                                                              ZeltoConnectedCheckoutInput input, int64_t totalCents,
                                                              ZeltoConnectedOwner owner,
                                                              std::optional<ZeltoConnectedTerminal> chosen,
                                                              bool tableService, QString branchID);

}  // namespace ZeltoConnectedCheckoutPayment

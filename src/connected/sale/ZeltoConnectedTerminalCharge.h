#pragma once

#include <chrono>
#include <exception>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/ZeltoConnectedSaleContext.h"
#include "connected/sale/ZeltoConnectedSaleOutcome.h"
#include "connected/sale/wire/ZeltoConnectedSaleCreateRequest.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleQuote.h"

// The card half of a sale charged on a Clip or Mercado Pago Point terminal:
// the order exists with the other payments, and the card amount is charged
// through the service. Every step that could charge, or stop a charge, is
// written to the entry's terminal record first; the attempt's state lives
// there and nowhere else, so a crash, a lost answer or a second window
// never charges twice. Main thread only.
namespace ZeltoConnectedTerminalCharge {

// The four buttons of the terminal panel, in this order.
enum class Action { check, poll, cancel, send };

// How long the checkout keeps asking about a charge once it left for the
// terminal. A provider still silent after it may answer hours later or
// never: the register waits no longer, and a person may leave the charge in
// doubt with its order owing the card part.
constexpr std::chrono::seconds kAnswerWait{90};

// What is known of a charge at the terminal while the service does not
// answer: nothing of the terminal, only that the charge is not sent again.
constexpr const char* kServiceSilent = "Quembino no responde. El cobro sigue en la terminal y no se enviará de nuevo.";
// Whether `error` is the service not answering at all: unreachable,
// refused or silent past the request's time-out.
bool serviceSilent(const std::exception& error);

// Called by the finish once the claimed entry has its order and carries a
// terminal record; the claim is held throughout. `send` charges the
// terminal (a first attempt, or a new one after a confirmed no-charge);
// `check` and `cancel` ask the service about the identified attempt (a
// second cancel only checks); `poll` only looks at the order. Whatever the
// action, a claimed attempt's payment found on the order completes the
// sale. An attempt claimed without an intent id, whose payment is not on
// the order, is left for review (needsReview, the missing-reference
// sentence): only the order's payments can settle it, and a new charge
// still needs the provider's confirmed no-charge.
// Throws ZeltoConnectedTerminalError (invalidRequest, terminalUnavailable,
// pendingConfirmation, invalidResponse), notSent when the account proved
// the charge never left (its claim withdrawn), and the journal's, the
// checks' and the transport's errors unchanged.
QCoro::Task<ZeltoConnectedSaleOutcome> finishTerminal(ZeltoConnectedSaleContext context,
                                                      ZeltoConnectedSaleJournal::Claim& claim, QString orderID,
                                                      ZeltoConnectedSaleQuote quote,
                                                      ZeltoConnectedSaleCreateRequest intent, Action action);

// Completes the sale when exactly one completed card payment of the
// record's amount is on the order (with `expectedTransactionID` when
// given) and the order reads back as the sale with that payment: true, the
// receipt recorded in the claim's entry. False while it is not there;
// invalidResponse for two such payments; pendingConfirmation for an order
// with another folio or balance.
QCoro::Task<bool> completeTerminalIfPaid(ZeltoConnectedSaleContext context, ZeltoConnectedSaleJournal::Claim& claim,
                                         QString orderID, ZeltoConnectedSaleQuote quote,
                                         ZeltoConnectedSaleCreateRequest intent,
                                         std::optional<QString> expectedTransactionID);

}  // namespace ZeltoConnectedTerminalCharge

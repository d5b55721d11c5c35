#pragma once

#include <exception>
#include <optional>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/ZeltoConnectedSaleContext.h"
#include "connected/sale/ZeltoConnectedSaleOutcome.h"
#include "connected/sale/ZeltoConnectedTerminalCharge.h"

// The back half of every connected sale: one journal entry driven to its
// verified receipt. The stored create body is sent unchanged at most once
// per attempt (or the order an earlier attempt made is found), the order is
// read back and verified, and the receipt is recorded in the journal. The
// sale model calls these from its submission, its recovery action and the
// card-terminal buttons; it keeps its own busy flag and, after a failure,
// rebuilds its screen from the journal. Main thread only.
namespace ZeltoConnectedSaleFinish {

using Outcome = ZeltoConnectedSaleOutcome;

// The service's error code in a reply body: its "code" text, else the
// "code" text of its "error" object; absent for anything else.
std::optional<QString> errorCode(const QByteArray& body);
// A refused write certainly not applied: 400, 401, 403 and 422 whatever
// the code; 409 only with one of the service's twelve listed codes.
bool isDefinitiveRejection(int64_t status, const std::optional<QString>& code);
// The error a definitive refusal of a first send stands for, by its code.
std::exception_ptr rejectionError(const std::optional<QString>& code);

// The entry's stored request and quote, re-read strictly and checked
// against each other and the entry: the wire's errors, or invalidResponse
// for stored data that disagree.
struct Stored {
    ZeltoConnectedSaleCreateRequest intent;
    ZeltoConnectedSaleQuote quote;
};
Stored stored(const ZeltoConnectedSaleJournal::Entry& entry);

// Re-reads the entry's stored body and quote, checks that they belong
// together and to the entry, obtains the order (first send, recovery of a
// lost answer, or the order already linked), and completes the sale or hands
// a card sale to the terminal flow with `action`. `allowRetry` is false on
// a sale's first attempt only. The journal claim, and with it the
// register's write lease, is held until it returns. Throws the wire's and
// the journal's errors, invalidResponse for stored data that disagree,
// unverified when the order cannot be confirmed (the entry stays where it
// is), and what findOrCreateOrder throws.
QCoro::Task<Outcome> finish(ZeltoConnectedSaleContext context, ZeltoConnectedSaleJournal::Entry entry, bool allowRetry,
                            ZeltoConnectedTerminalCharge::Action action);

// The send step: the linked order id, or the stored body sent as it stands
// and the created order linked. Only a definitive refusal of the first send
// (`initial`) rejects the entry, throwing the code's error; notSent on the
// first send returns the entry to prepared and is rethrown; every other
// outcome leaves it awaiting its order and throws unverified.
QCoro::Task<QString> findOrCreateOrder(ZeltoConnectedSaleContext context, ZeltoConnectedSaleJournal::Claim& claim, bool initial);

// The cashier's recovery of the owner's unresolved sale in `scope`: a
// completed entry is handed back as it is, nothing sent; otherwise finish
// with retries allowed and the terminal action check. unverified when
// nothing is unresolved.
QCoro::Task<Outcome> reconcile(ZeltoConnectedSaleContext context, ZeltoConnectedScope scope);

// A button of the card-terminal panel. Nothing (no request, no change)
// for a poll of an attempt never sent; unverified without an unresolved
// card sale, or for a cancel before the order is linked. The caller
// rebuilds its screen from the journal after a failure, except of a poll.
QCoro::Task<std::optional<Outcome>> performTerminal(ZeltoConnectedSaleContext context, ZeltoConnectedScope scope,
                                                    ZeltoConnectedTerminalCharge::Action action);

}  // namespace ZeltoConnectedSaleFinish

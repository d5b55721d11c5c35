/*
 * Takes the card part of a sale from its terminal to a completed journal entry. finishTerminal is
 * the way in: it looks for a payment already made, then sends the charge, asks about the earlier
 * attempt or only shows the record. Sending and recovering both lead to completeTerminalIfPaid,
 * the one place here that completes the entry, and only on a payment the service lists for the
 * order. All steps share one journal claim by reference, so the caller must keep it alive until
 * the task ends.
 */
#include "connected/sale/ZeltoConnectedTerminalCharge.h"

#include "connected/sale/ZeltoConnectedCheckoutPayment.h"
#include "connected/sale/ZeltoConnectedTerminalTransport.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedTerminalError.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using Action = ZeltoConnectedTerminalCharge::Action;
using Phase = ZeltoConnectedCheckoutTerminalPhase;
using TerminalError = ZeltoConnectedTerminalError;
using SaleOutcome = ZeltoConnectedSaleOutcome;

[[noreturn]] void fail(TerminalError::Case kind)
{
    throw TerminalError(kind);
}

// Reads the entry at the moment of the call, so it belongs after the journal calls whose result it
// should show.
SaleOutcome shown(const Journal::Claim& claim, std::optional<Phase> phase = std::nullopt,
              std::optional<QString> message = std::nullopt)
{
    return SaleOutcome{claim.entry(), phase, std::move(message)};
}

// The record's terminal as the service knows it, rebuilt for a recovery.
ZeltoConnectedTerminal recordedTerminal(const Journal::Terminal& record, ZeltoConnectedTerminalProvider provider)
{
    // The key is the provider's raw value, a colon and the terminal's own id: for a raw value p,
    // the key p:17 gives 17. Working from the record alone lets a recovery go on when the terminal
    // is no longer listed as available.
    const QString prefix = rawValue(provider) + u':';
    if (!record.key.startsWith(prefix))
        fail(TerminalError::Case::invalidRequest);
    return {record.key, provider, record.key.mid(prefix.size()), record.label, true, true,
            ZeltoConnectedTerminal::Assignment::branch};
}

// Charges the terminal once: claimed in the journal before the request
// leaves, withdrawn only when the account proves it never left.
QCoro::Task<SaleOutcome> send(ZeltoConnectedSaleContext context, Journal::Claim& claim, QString orderID,
                          ZeltoConnectedSaleQuote quote, ZeltoConnectedSaleCreateRequest intent,
                          ZeltoConnectedTerminalProvider provider)
{
    // These copies hold the state before this attempt is claimed, so the folio may still be absent
    // from the record. The terminal must be present; finishTerminal has checked it.
    const Journal::Entry entry = claim.entry();
    const Journal::Terminal record = *entry.terminal();
    const ZeltoConnectedOwner owner = entry.owner;

    auto reading = ZeltoConnectedCheckoutPayment::terminalAvailability(context.terminal, owner);
    const ZeltoConnectedTerminalAvailability availability = co_await reading;
    std::optional<ZeltoConnectedTerminal> terminal;
    // Both key and provider must match, and the request is built from the terminal as listed now,
    // not from the recorded one.
    for (const ZeltoConnectedTerminal& candidate : availability.availableTerminals())
        if (candidate.key == record.key && candidate.provider == provider) {
            terminal = candidate;
            break;
        }
    if (!terminal)
        fail(TerminalError::Case::terminalUnavailable);

    auto readingOrder = context.transport->saleOrder(orderID, owner);
    const QByteArray data = co_await readingOrder;
    const ZeltoConnectedSaleReceipt order = ZeltoConnectedSaleWire::receipt(data, orderID, quote, intent, std::nullopt);
    ZeltoConnectedSaleWire::requireMadeFor(order, entry.preparedAt());
    // The order must still owe exactly the card amount, under its folio.
    if (order.remainingCents != entry.remainingCents() + record.amountCents
        || (record.orderFolio && order.orderNumber != *record.orderFolio))
        fail(TerminalError::Case::pendingConfirmation);

    context.authorizeCash(owner);
    auto checking = context.activeShift(owner, entry.shiftID());
    co_await checking;
    // Asked again because the operator's authority may have changed while the shift was being
    // read. The cancellation test that follows is the last one here before the charge is claimed.
    context.authorizeCash(owner);
    context.token.throwIfCancelled();

    // Built before the claim, so a body that cannot be made leaves no attempt marked as sent.
    const QByteArray body = ZeltoConnectedTerminalWire::chargeRequest(*terminal, record.amountCents, order.orderNumber, owner);
    context.journal.claimTerminalSend(claim, order.orderNumber);
    if (context.presentTerminal)
        context.presentTerminal(claim.entry(), Phase::pending,
                                QStringLiteral("Esperando la respuesta de ") + title(provider) + u'.');

    // The attempt ends in one of three ways: a reply, a proof that nothing left, or neither. Any
    // error other than notSent leaves both empty, because the terminal may have been charged.
    std::optional<ZeltoConnectedResponse> reply;
    std::optional<ZeltoConnectedSaleError> neverSent;
    try {
        auto charging = context.terminal->terminalCharge(provider, body, owner);
        reply = co_await charging;
    } catch (const ZeltoConnectedSaleError& error) {
        if (error.kind() == ZeltoConnectedSaleError::Case::notSent)
            neverSent = error;
    } catch (...) {
    }
    // Releasing the claim first lets the same charge be sent again after the error reaches the
    // caller.
    if (neverSent) {
        context.journal.releaseTerminalUnsent(claim);
        throw *neverSent;
    }
    // Lost after it may have left: the claim stays until the service tells.
    if (!reply)
        fail(TerminalError::Case::pendingConfirmation);
    // The intent id is what a later check or cancel names the attempt by. Without it the charge
    // can still be settled through its payment on the order.
    std::optional<QString> providerIntentID;
    try {
        providerIntentID = ZeltoConnectedTerminalWire::chargeResponse(reply->body, provider).providerIntentID;
    } catch (const TerminalError&) {
        // An answer that vouches for no intent leaves the attempt unidentified.
    }
    if (providerIntentID)
        context.journal.identifyTerminalSend(claim, *providerIntentID);

    // The result is not needed: the entry is either completed or still open, and what is shown
    // follows from it. The claim and any intent id are already journalled if this throws.
    auto completing = ZeltoConnectedTerminalCharge::completeTerminalIfPaid(context, claim, orderID, quote, intent, std::nullopt);
    co_await completing;
    co_return shown(claim);
}

// Asks the service about the identified attempt, or to cancel it.
QCoro::Task<SaleOutcome> recover(ZeltoConnectedSaleContext context, Journal::Claim& claim, QString orderID,
                             ZeltoConnectedSaleQuote quote, ZeltoConnectedSaleCreateRequest intent,
                             ZeltoConnectedTerminalProvider provider, Action action)
{
    using RecoveryAction = ZeltoConnectedTerminalRecoveryAction;
    using Status = ZeltoConnectedTerminalRecoveryStatus;
    // The intent id and folio are dereferenced below without a test; finishTerminal comes here
    // only when both are present.
    const Journal::Terminal record = *claim.entry().terminal();
    const ZeltoConnectedOwner owner = claim.entry().owner;
    const ZeltoConnectedTerminal terminal = recordedTerminal(record, provider);
    // A cancellation is requested once. Cancelling again after that only asks how the attempt
    // ended.
    const RecoveryAction asked =
        action == Action::cancel && !record.cancelRequested ? RecoveryAction::cancel : RecoveryAction::check;
    const QByteArray body = ZeltoConnectedTerminalWire::recoveryRequest(asked, terminal, *record.providerIntentID, orderID,
                                                                        *record.orderFolio, record.amountCents, owner);
    // Journalled before the request leaves, so a lost answer does not hide that a cancellation was
    // asked for.
    if (asked == RecoveryAction::cancel)
        context.journal.claimTerminalCancel(claim);

    auto asking = context.terminal->terminalRecovery(body, owner);
    const ZeltoConnectedResponse reply = co_await asking;
    // A refused or failed request says nothing about the charge, so the attempt stays open and the
    // journal is not touched.
    if (reply.status < 200 || reply.status > 299)
        fail(TerminalError::Case::pendingConfirmation);
    ZeltoConnectedTerminalRecoveryResponse answer;
    // Whatever goes wrong in decoding becomes one error, so an unreadable answer cannot pass for a
    // charge that was not made.
    try {
        answer = ZeltoConnectedTerminalWire::recoveryResponse(reply.body, provider, *record.providerIntentID, orderID,
                                                               *record.orderFolio, record.amountCents);
    } catch (...) {
        fail(TerminalError::Case::invalidResponse);
    }

    switch (answer.status) {
    // The provider's word alone does not complete the sale: the payment must also be listed for
    // the order under the same transaction. Until then the panel stays pending.
    case Status::paid: {
        auto completing =
            ZeltoConnectedTerminalCharge::completeTerminalIfPaid(context, claim, orderID, quote, intent, answer.transactionID);
        if (co_await completing)
            co_return shown(claim);
        co_return shown(claim, Phase::pending,
                        QStringLiteral("El proveedor confirmó el pago. Quembino aún está conciliando el pedido."));
    }
    case Status::pending:
        co_return shown(claim, Phase::pending, answer.message);
    // Recorded against this very intent. A confirmed absence of charge is what lets finishTerminal
    // accept a new send for an attempt already claimed.
    case Status::notCharged:
        context.journal.confirmTerminalNotCharged(claim, *record.providerIntentID);
        co_return shown(claim);
    case Status::needsReview:
        co_return shown(claim, Phase::needsReview, answer.message);
    }
    co_return shown(claim);
}

}  // namespace

// False means that no matching payment is proved yet, not that the card was not charged. A payment
// that is found but does not fit the order throws instead, and the journal is written only on the
// way to true.
QCoro::Task<bool> ZeltoConnectedTerminalCharge::completeTerminalIfPaid(ZeltoConnectedSaleContext context,
                                                                       Journal::Claim& claim, QString orderID,
                                                                       ZeltoConnectedSaleQuote quote,
                                                                       ZeltoConnectedSaleCreateRequest intent,
                                                                       std::optional<QString> expectedTransactionID)
{
    const Journal::Entry entry = claim.entry();
    const std::optional<Journal::Terminal> record = entry.terminal();
    if (!record)
        co_return false;
    auto looking = context.terminal->terminalReceipts(orderID, entry.owner);
    const QByteArray payments = co_await looking;
    const auto payment =
        ZeltoConnectedTerminalWire::receipt(payments, entry.owner, orderID, entry.totalCents(), record->amountCents);
    // When the provider named a transaction, a payment under another one does not count as its
    // proof.
    if (!payment || (expectedTransactionID && payment->transactionID != *expectedTransactionID))
        co_return false;

    auto reading = context.transport->saleOrder(orderID, entry.owner);
    const QByteArray data = co_await reading;
    // The order is read after the payment and verified with it as evidence, so both must agree
    // before anything is completed.
    const ZeltoConnectedSaleReceipt order = ZeltoConnectedSaleWire::receipt(
        data, orderID, quote, intent, ZeltoConnectedSaleTerminalEvidence{payment->amountCents, payment->transactionID});
    ZeltoConnectedSaleWire::requireMadeFor(order, entry.preparedAt());
    // The card part must be gone from the debt: in the case of 35000 owed before a charge of
    // 30000, exactly 5000 may remain. A record without a folio is refused too, as the order cannot
    // be matched to the charge.
    if (!record->orderFolio || order.orderNumber != *record->orderFolio || order.remainingCents != entry.remainingCents())
        fail(TerminalError::Case::pendingConfirmation);
    // Comes before completion, so an error here leaves the entry open for another try.
    if (context.verifyCounterSettlement) {
        auto settled = context.verifyCounterSettlement(intent, entry, orderID);
        co_await settled;
    }
    context.journal.complete(claim, {order.documentID, order.orderNumber, order.totalCents, order.paidCents,
                                     order.remainingCents, data});
    co_return true;
}

QCoro::Task<ZeltoConnectedSaleOutcome> ZeltoConnectedTerminalCharge::finishTerminal(
    ZeltoConnectedSaleContext context, Journal::Claim& claim, QString orderID, ZeltoConnectedSaleQuote quote,
    ZeltoConnectedSaleCreateRequest intent, Action action)
{
    // Still current after the payment check below, since that check changes the journal only when
    // it returns true, and then this method returns.
    const std::optional<Journal::Terminal> record = claim.entry().terminal();
    const auto provider = record ? terminalProvider(record->provider) : std::nullopt;
    if (!provider || !context.terminal)
        fail(TerminalError::Case::invalidRequest);

    // Done for every action, sending included: a payment that arrived late ends the sale here
    // instead of being followed by a second charge.
    if (record->sendClaimed) {
        auto completing = completeTerminalIfPaid(context, claim, orderID, quote, intent, std::nullopt);
        if (co_await completing)
            co_return shown(claim);
    }
    switch (action) {
    case Action::send: {
        // A claimed attempt blocks another charge until the provider has confirmed that it took
        // nothing.
        if (record->sendClaimed && !record->confirmedNoCharge)
            fail(TerminalError::Case::pendingConfirmation);
        auto sending = send(context, claim, orderID, quote, intent, *provider);
        co_return co_await sending;
    }
    // The payment check above is all a poll does; the provider is not asked.
    case Action::poll:
        break;
    case Action::check:
    case Action::cancel:
        // There is no open attempt to ask about when nothing was sent, when no charge was
        // confirmed, or when the folio is unknown, so the record is shown as it stands.
        if (!record->sendClaimed || record->confirmedNoCharge || !record->orderFolio)
            break;
        if (!record->providerIntentID) {
            // Sent, perhaps charged, and nothing names the attempt to ask
            // about: only its payment on the order, which every check and
            // poll looks for, can settle it.
            co_return shown(claim, Phase::needsReview, TerminalError(TerminalError::Case::missingReference).description());
        }
        {
            auto recovering = recover(context, claim, orderID, quote, intent, *provider, action);
            co_return co_await recovering;
        }
    }
    co_return shown(claim);
}

// True only for the connected error that reports the service as unavailable; an exception of
// another type fails the cast and gives false.
bool ZeltoConnectedTerminalCharge::serviceSilent(const std::exception& error)
{
    const auto* connected = dynamic_cast<const ZeltoConnectedError*>(&error);
    return connected && connected->kind() == ZeltoConnectedError::Case::unavailable;
}

/*
 * Drives a journaled sale to a recorded receipt, so that an attempt with a lost reply can be
 * resumed from its stored entry. Both reconcile and performTerminal look up the owner's pending
 * entry and pass it to finish, which decodes the stored request and quote, obtains an order id,
 * then records the receipt or enters the card-terminal flow. The journal claim is the state these
 * steps share: it is taken before the body is sent and passed by reference through sending,
 * linking and completion. The order id is linked before the order is read back, so a later failure
 * resumes with that order instead of sending again.
 */
#include "connected/sale/ZeltoConnectedSaleFinish.h"

#include <array>

#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using SaleError = ZeltoConnectedSaleError;

// The codes with which a 409 proves that the service applied nothing.
constexpr std::array<const char*, 12> kDefinitiveConflicts{
    "TAX_QUOTE_CHANGED",   "STOCK_INSUFFICIENT",         "SERVE_ACCOUNT_CHANGED", "SERVE_CATALOG_CHANGED",
    "SERVE_OPEN_SESSION_REQUIRED", "KIOSK_ORDER_CHANGED", "KIOSK_PRODUCT_CHANGED", "KIOSK_PRODUCT_SCOPE",
    "KIOSK_CLAIM_MISMATCH", "KIOSK_OPEN_SESSION_REQUIRED", "DISCOUNT_APPROVAL_REQUIRED", "DISCOUNT_APPROVAL_INVALID",
};

[[noreturn]] void unverified()
{
    throw SaleError::make(SaleError::Case::unverified);
}

// The stored body and quote reply must describe this entry and each other.
void checkConsistency(const Journal::Entry& entry, const ZeltoConnectedSaleCreateRequest& intent,
                      const ZeltoConnectedSaleQuote& quote)
{
    const QString& registerID = entry.owner.destination.registerId;
    const auto terminal = entry.terminal();
    bool consistent = intent.idempotencyKey == entry.idempotencyKey() && quote.totalCents == entry.totalCents();
    // The card part must match both ways: with terminalCardCents at 5000 the entry needs a
    // terminal of exactly 5000, and without it the entry must have no terminal at all.
    if (const auto& serve = intent.serveHandoff) {
        consistent = consistent && serve->registerDocumentId == registerID
            && (serve->terminalCardCents ? terminal && terminal->amountCents == *serve->terminalCardCents : !terminal);
    }
    if (const auto& kiosk = intent.kioskHandoff)
        consistent = consistent && kiosk->registerDocumentId == registerID;
    // With the first check this ties three totals together: request, quote and entry. A quote
    // without a hash fails here before the hash is dereferenced.
    consistent = consistent && intent.expectedTotalCents == quote.totalCents && quote.quoteHash
        && *quote.quoteHash == intent.expectedQuoteHash;
    if (!consistent)
        throw SaleError::make(SaleError::Case::invalidResponse);
}

// The order read back, verified and recorded as the sale's receipt.
QCoro::Task<Journal::Entry> complete(ZeltoConnectedSaleContext context, Journal::Claim& claim, QString orderID,
                                     ZeltoConnectedSaleQuote quote, ZeltoConnectedSaleCreateRequest intent)
{
    const ZeltoConnectedOwner owner = claim.entry().owner;
    try {
        auto reading = context.transport->saleOrder(orderID, owner);
        const QByteArray data = co_await reading;
        const ZeltoConnectedSaleReceipt receipt = ZeltoConnectedSaleWire::receipt(data, orderID, quote, intent, std::nullopt);
        ZeltoConnectedSaleWire::requireMadeFor(receipt, claim.entry().preparedAt());
        // Settlement is checked before the journal is completed, so a table or kiosk sale that its
        // order did not settle is never recorded with a receipt.
        if (context.verifyCounterSettlement) {
            auto settled = context.verifyCounterSettlement(intent, claim.entry(), orderID);
            co_await settled;
        }
        co_return context.journal.complete(claim, {receipt.documentID, receipt.orderNumber, receipt.totalCents,
                                                   receipt.paidCents, receipt.remainingCents, data});
    } catch (...) {
        // Whatever went wrong, the order exists: only a later read-back can
        // tell more, and the entry keeps its link for it.
    }
    // Reached only after a failure, since success returns inside the try. Every cause, even a
    // failed journal write, is reported as unverified.
    unverified();
}

}  // namespace

std::optional<QString> ZeltoConnectedSaleFinish::errorCode(const QByteArray& body)
{
    JsonValue json;
    try {
        json = parseJson(body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!json.isObject())
        return std::nullopt;
    // A top-level "code" that is present and not null decides alone: {"code": 7, "error": {"code":
    // "X"}} gives nothing, while {"code": null, "error": {"code": "X"}} gives X.
    if (const JsonValue* code = json.find("code"); code && !code->isNull())
        return code->isString() ? std::optional<QString>(code->toQString()) : std::nullopt;
    if (const JsonValue* error = json.find("error"); error && error->isObject())
        if (const JsonValue* code = error->find("code"); code && code->isString())
            return code->toQString();
    return std::nullopt;
}

bool ZeltoConnectedSaleFinish::isDefinitiveRejection(int64_t status, const std::optional<QString>& code)
{
    if (status == 400 || status == 401 || status == 403 || status == 422)
        return true;
    // A conflict without a code proves nothing, and neither does any other status, such as 500:
    // the order may exist.
    if (status != 409 || !code)
        return false;
    for (const char* listed : kDefinitiveConflicts)
        if (*code == QLatin1String(listed))
            return true;
    return false;
}

std::exception_ptr ZeltoConnectedSaleFinish::rejectionError(const std::optional<QString>& code)
{
    // An absent code matches none of the branches and ends in the general rejection, which
    // receives the optional itself.
    const QString text = code.value_or(QString());
    if (text == u"TAX_QUOTE_CHANGED" || text == u"SERVE_ACCOUNT_CHANGED")
        return std::make_exception_ptr(SaleError::make(SaleError::Case::quoteChanged));
    if (text == u"SERVE_OPEN_SESSION_REQUIRED" || text == u"KIOSK_OPEN_SESSION_REQUIRED")
        return std::make_exception_ptr(SaleError::make(SaleError::Case::shiftRequired));
    if (text == u"KIOSK_ORDER_CHANGED" || text == u"KIOSK_PRODUCT_CHANGED" || text == u"KIOSK_PRODUCT_SCOPE")
        return std::make_exception_ptr(ZeltoConnectedKioskReservationError::changed());
    // DISCOUNT_LIMIT_EXCEEDED is not among the listed conflicts, so findOrCreateOrder brings it
    // here only with 400, 401, 403 or 422.
    if (text == u"DISCOUNT_APPROVAL_REQUIRED" || text == u"DISCOUNT_APPROVAL_INVALID" || text == u"DISCOUNT_LIMIT_EXCEEDED")
        return std::make_exception_ptr(
            ZeltoError::invalid(QStringLiteral("El descuento ya no está autorizado. Revisa la precuenta de Vivid.")));
    return std::make_exception_ptr(SaleError::rejected(code));
}

ZeltoConnectedSaleFinish::Stored ZeltoConnectedSaleFinish::stored(const Journal::Entry& entry)
{
    ZeltoConnectedSaleCreateRequest intent = ZeltoConnectedSaleWire::intent(entry.body(), entry.stockException());
    // The quote is decoded against the request's own lines, so the request has to be decoded
    // first. The discount approval is passed on only for a sale with a serve handoff.
    ZeltoConnectedSaleQuote quote = ZeltoConnectedSaleWire::quote(
        entry.quoteResponse(), intent.lines, intent.serveHandoff, intent.serveHandoff ? intent.discountApprovalId : std::nullopt);
    checkConsistency(entry, intent, quote);
    return {std::move(intent), std::move(quote)};
}

QCoro::Task<QString> ZeltoConnectedSaleFinish::findOrCreateOrder(ZeltoConnectedSaleContext context, Journal::Claim& claim,
                                                                 bool initial)
{
    if (const auto& linked = claim.entry().serverOrderID())
        co_return *linked;
    // The send's result is kept in these two values so that the journal is changed only after the
    // try block, where a journal failure cannot be mistaken for a failed send.
    std::optional<ZeltoConnectedResponse> reply;
    std::optional<SaleError> neverSent;
    try {
        // The stored bytes as they stand: a resend carries the same key,
        // and the service answers the order it already made.
        auto sending = context.transport->saleSubmit(claim.entry().body(), claim.entry().owner);
        reply = co_await sending;
    } catch (const SaleError& error) {
        // Any other exception leaves both values empty and ends as unverified below, because the
        // body may have reached the service.
        if (error.kind() == SaleError::Case::notSent)
            neverSent = error;
    } catch (...) {
    }
    // On a resend, notSent speaks only for this attempt. An earlier one may have made the order,
    // so the entry is not released and the missing reply leads to unverified.
    if (neverSent && initial) {
        context.journal.releaseUnsent(claim);
        throw *neverSent;
    }
    if (!reply)
        unverified();

    if (reply->status >= 200 && reply->status <= 299) {
        // A success status means the order may exist even if its id cannot be read or linked, so
        // either failure becomes unverified and the entry is not rejected.
        try {
            const QString orderID = ZeltoConnectedSaleWire::created(reply->body).documentID;
            context.journal.link(claim, orderID);
            co_return orderID;
        } catch (...) {
        }
        unverified();
    }
    const auto code = errorCode(reply->body);
    // A resend may follow a first send that made the order: no refusal of
    // it proves anything.
    if (!initial || !isDefinitiveRejection(reply->status, code))
        unverified();
    // The entry is rejected before the error is thrown, so by the time the caller sees the refusal
    // this sale is already closed in the journal.
    context.journal.reject(claim);
    std::rethrow_exception(rejectionError(code));
}

QCoro::Task<ZeltoConnectedSaleFinish::Outcome> ZeltoConnectedSaleFinish::finish(ZeltoConnectedSaleContext context,
                                                                                  Journal::Entry entry, bool allowRetry,
                                                                                  ZeltoConnectedTerminalCharge::Action action)
{
    const Stored read = stored(entry);
    const ZeltoConnectedSaleCreateRequest& intent = read.intent;
    const ZeltoConnectedSaleQuote& quote = read.quote;

    const ZeltoConnectedOwner owner = entry.owner;
    // Declared outside the branches so that it outlives them: the tasks below hold a reference to
    // the claim and are awaited before this frame ends.
    std::optional<Journal::Claim> claim;
    QString orderID;
    // A linked order or a first attempt goes straight to the claim, without the recovery, cash and
    // shift steps of the other branch. With a linked order, findOrCreateOrder returns its id and
    // sends nothing.
    if (entry.serverOrderID() || !allowRetry) {
        claim.emplace(context.journal.claim(entry, allowRetry));
        auto finding = findOrCreateOrder(context, *claim, entry.state == Journal::State::prepared);
        orderID = co_await finding;
    } else {
        // Any state other than prepared counts as possibly sent. A prepared entry skips the
        // recovery lookup and is treated as a first send, so a 409 with STOCK_INSUFFICIENT rejects
        // it; in a later state the same reply gives unverified and the entry stays.
        const bool sent = entry.state != Journal::State::prepared;
        std::optional<QString> recovered;
        if (sent && context.recoverCounterOrder) {
            auto recovering = context.recoverCounterOrder(intent, entry);
            recovered = co_await recovering;
        }
        if (recovered) {
            // The recovered order is linked without sending the body, which would ask for the sale
            // a second time. The cash and shift checks are skipped too, as nothing new is created.
            claim.emplace(context.journal.claim(entry, true));
            context.journal.link(*claim, *recovered);
            orderID = *recovered;
        } else {
            // A resend or a first send alike needs the cash check and the
            // very shift the sale was prepared in.
            context.authorizeCash(owner);
            auto checking = context.activeShift(owner, entry.shiftID());
            co_await checking;
            // Claimed only after both checks have passed, so a refusal by either leaves the entry
            // unclaimed and nothing sent.
            claim.emplace(context.journal.claim(entry, true));
            auto finding = findOrCreateOrder(context, *claim, !sent);
            orderID = co_await finding;
        }
    }

    // A card sale is not completed here: the terminal flow takes over the claim and the order id.
    // Only this path uses the action; other sales ignore it.
    if (claim->entry().terminal()) {
        auto charging = ZeltoConnectedTerminalCharge::finishTerminal(context, *claim, orderID, quote, intent, action);
        co_return co_await charging;
    }
    auto completing = complete(context, *claim, orderID, quote, intent);
    Journal::Entry completed = co_await completing;
    co_return Outcome{std::move(completed), std::nullopt, std::nullopt};
}

QCoro::Task<ZeltoConnectedSaleFinish::Outcome> ZeltoConnectedSaleFinish::reconcile(ZeltoConnectedSaleContext context,
                                                                                     ZeltoConnectedScope scope)
{
    const ZeltoConnectedOwner owner = context.transport->saleOwner(scope);
    const std::optional<Journal::Entry> entry = context.journal.pending(owner);
    if (!entry)
        unverified();
    // A recorded receipt ends the work before finish, so repeating the recovery neither claims the
    // entry nor contacts the service for the order.
    if (entry->receipt())
        co_return Outcome{*entry, std::nullopt, std::nullopt};
    auto finishing = finish(context, *entry, true, ZeltoConnectedTerminalCharge::Action::check);
    co_return co_await finishing;
}

QCoro::Task<std::optional<ZeltoConnectedSaleFinish::Outcome>> ZeltoConnectedSaleFinish::performTerminal(
    ZeltoConnectedSaleContext context, ZeltoConnectedScope scope, ZeltoConnectedTerminalCharge::Action action)
{
    using Action = ZeltoConnectedTerminalCharge::Action;
    const ZeltoConnectedOwner owner = context.transport->saleOwner(scope);
    const std::optional<Journal::Entry> entry = context.journal.pending(owner);
    if (!entry || !entry->terminal())
        unverified();
    if (entry->receipt())
        co_return Outcome{*entry, std::nullopt, std::nullopt};
    // The terminal can be dereferenced because the check above has thrown without one. Returning
    // before finish matters: with retries allowed, finish could send the sale's body for a mere
    // poll.
    if (action == Action::poll && (!entry->serverOrderID() || !entry->terminal()->sendClaimed))
        co_return std::nullopt;
    // Without this stop, a cancel with no linked order would go on into finish, which could create
    // the very order being cancelled.
    if (action == Action::cancel && !entry->serverOrderID())
        unverified();
    // Retries are allowed, so an action other than poll or cancel may first recover or create the
    // order and then act on the terminal.
    auto finishing = finish(context, *entry, true, action);
    co_return co_await finishing;
}

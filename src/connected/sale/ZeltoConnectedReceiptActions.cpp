/*
 * Reads, delivers and prints the receipts of connected orders for one scope, tied to the operator
 * present at construction. The public coroutine methods hand a copy of the object to static
 * coroutines, so a suspended call does not need the original to stay alive. Printing is the long
 * path: it reads the order, matches it against the confirmed sale and the local journal, gathers
 * the business details, renders the ticket, claims the attempt if automatic, and sends.
 * currentOwner() is the shared check that throws once the account is gone or the operator has
 * changed.
 */
#include "connected/sale/ZeltoConnectedReceiptActions.h"

#include <QTimeZone>

#include "connected/orders/wire/ZeltoConnectedOrderPaymentMethod.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/sale/wire/ZeltoConnectedReceiptBranding.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"
#include "printing/ZeltoPrintJournal.h"

using Business = ZeltoThermalTicket::ConnectedBusiness;
using Outcome = ZeltoThermalPrinter::Outcome;
using Journal = ZeltoConnectedSaleJournal;

namespace {

using Branding = ZeltoConnectedReceiptBranding;

ZeltoThermalTicket::ConnectedOrder ticketOrder(const ZeltoConnectedOrderDetail& detail)
{
    ZeltoThermalTicket::ConnectedOrder order;
    order.serverFolio = detail.serverFolio;
    order.customerName = detail.customerName;
    order.notes = detail.notes;
    order.includesNotes = detail.includesNotes;
    order.date = detail.date;
    order.status = detail.status;
    order.subtotalCents = detail.subtotalCents;
    order.taxCents = detail.taxCents;
    order.totalCents = detail.totalCents;
    order.paidCents = detail.paidCents;
    order.remainingCents = detail.remainingCents;
    order.hasFiscalPricing = detail.hasFiscalPricing;
    for (const auto& line : detail.lines)
        order.lines.push_back({line.product_name, line.product_sku, line.quantity, line.unit_price, line.discount_cents});
    for (const auto& tax : detail.taxes)
        order.taxes.push_back({tax.code, tax.name, tax.rate, tax.inclusive, tax.amount});
    // The payment method goes along twice, as the wire value and as its title for people.
    for (const auto& payment : detail.payments)
        order.payments.push_back({payment.amount, payment.payment_method,
                                  ZeltoConnectedOrderPaymentMethods::title(payment.payment_method),
                                  payment.payment_status, payment.transaction_id, payment.purpose});
    return order;
}

// The journal's staff and appointments, only when every service line still
// points at the same article, quantity and price in the order and in the
// request that was sent.
std::optional<Journal::ReceiptDetails> serviceDetails(const Journal::Entry& entry,
                                                      const std::optional<ZeltoConnectedSaleCreateRequest>& request,
                                                      const ZeltoConnectedOrderDetail& detail)
{
    // Without the sent request there is nothing to compare the order with, so the journal's
    // details are withheld.
    const auto& details = entry.receiptDetails();
    if (!request || !details)
        return std::nullopt;
    // One mismatch discards the details of all services, not just those of the line concerned, so
    // the ticket cannot carry a partly matched set.
    for (const auto& service : details->services) {
        // The index must fit both lists, which may differ in length. With index 2, an order of
        // three lines and a request of two, the details are dropped instead of reading past the
        // end of the request.
        if (service.index < 0 || service.index >= qsizetype(detail.lines.size())
            || service.index >= qsizetype(request->lines.size()))
            return std::nullopt;
        const auto& ordered = detail.lines[size_t(service.index)];
        const auto& sent = request->lines[size_t(service.index)];
        if (ZeltoConnectedOrderWire::text(ordered.product_name) != ZeltoConnectedOrderWire::text(sent.name)
            || ZeltoConnectedOrderWire::text(ordered.product_sku) != ZeltoConnectedOrderWire::text(sent.sku)
            || ordered.quantity != sent.qty || ordered.unit_price != sent.price)
            return std::nullopt;
    }
    return details;
}

}  // namespace

ZeltoConnectedReceiptActions::ZeltoConnectedReceiptActions(ZeltoConnectedAccount& account,
                                                           std::shared_ptr<ZeltoConnectedReceiptService> service,
                                                           ZeltoConnectedScope scope)
    : account(&account), service(std::move(service)), scope(std::move(scope))
{
    // Without a context operatorID is left unset, and currentOwner() then refuses.
    if (const auto& context = account.state().context)
        operatorID = context->user.id;
}

ZeltoConnectedOwner ZeltoConnectedReceiptActions::currentOwner() const
{
    if (!account)
        throw ZeltoConnectedError::scopeChanged();
    ZeltoConnectedOwner owner = account->saleOwner(scope);
    // Compared with the operator remembered at construction, so an owner derived for somebody who
    // signed in later is refused even when the scope still fits.
    if (!operatorID || *operatorID != owner.destination.userId)
        throw ZeltoConnectedError::scopeChanged();
    return owner;
}

bool ZeltoConnectedReceiptActions::isCurrent() const
{
    // Whatever currentOwner() throws counts as not current, including errors raised by saleOwner()
    // itself.
    try {
        currentOwner();
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<ZeltoConnectedOrderDetail> ZeltoConnectedReceiptActions::order(QString documentID) const
{
    // With no owner given, read() derives the current one. print() passes its own instead, to keep
    // its steps on the same owner.
    return read(*this, std::move(documentID), std::nullopt);
}

QCoro::Task<ZeltoConnectedDocument> ZeltoConnectedReceiptActions::pdf(QString documentID) const
{
    return remission(*this, std::move(documentID));
}

QCoro::Task<> ZeltoConnectedReceiptActions::deliver(ZeltoConnectedDeliveryRequest request, QString orderID) const
{
    return send(*this, std::move(request), std::move(orderID));
}

QCoro::Task<ZeltoThermalTicket::ConnectedBusiness> ZeltoConnectedReceiptActions::business(bool includeLogo) const
{
    return businessFor(*this, std::nullopt, true, true, includeLogo);
}

QCoro::Task<ZeltoThermalTicket::ConnectedBusiness> ZeltoConnectedReceiptActions::business(ZeltoConnectedOwner owner,
                                                                                          bool includeOperator,
                                                                                          bool includeRegister,
                                                                                          bool includeLogo) const
{
    return businessFor(*this, std::move(owner), includeOperator, includeRegister, includeLogo);
}

QCoro::Task<ZeltoThermalPrinter::Outcome> ZeltoConnectedReceiptActions::printTicket(
    QString documentID, ZeltoThermalPrinter& thermal, std::optional<ZeltoConnectedSaleReceiptDisplay> confirmedSale,
    bool automatic) const
{
    // The reference becomes a QPointer in print(), so a printer destroyed during one of the reads
    // is noticed afterwards instead of being dereferenced.
    return print(*this, std::move(documentID), &thermal, std::move(confirmedSale), automatic);
}

QCoro::Task<ZeltoConnectedOrderDetail> ZeltoConnectedReceiptActions::read(ZeltoConnectedReceiptActions self,
                                                                          QString documentID,
                                                                          std::optional<ZeltoConnectedOwner> owner)
{
    if (!owner)
        owner = self.currentOwner();
    // documentID is not moved into the call, because decoding the reply after the await needs it
    // again.
    auto reading = self.service->saleOrder(documentID, *owner);
    const QByteArray reply = co_await reading;
    co_return ZeltoConnectedJson::decodedReply([&] { return ZeltoConnectedOrderWire::detail(reply, documentID); });
}

QCoro::Task<ZeltoConnectedDocument> ZeltoConnectedReceiptActions::remission(ZeltoConnectedReceiptActions self,
                                                                            QString documentID)
{
    // Called for its throw alone; the service takes the scope here, not the owner. A changed
    // operator stops the request before it is made.
    self.currentOwner();
    auto reading = self.service->orderRemission(std::move(documentID), self.scope);
    co_return co_await reading;
}

QCoro::Task<> ZeltoConnectedReceiptActions::send(ZeltoConnectedReceiptActions self,
                                                 ZeltoConnectedDeliveryRequest request, QString orderID)
{
    // As in remission(), the result is dropped and the throw is what matters: nothing is delivered
    // once the operator has changed.
    self.currentOwner();
    auto sending = self.service->deliverOrder(std::move(request), std::move(orderID), self.scope);
    co_await sending;
}

QCoro::Task<ZeltoThermalTicket::ConnectedBusiness> ZeltoConnectedReceiptActions::businessFor(
    ZeltoConnectedReceiptActions self, std::optional<ZeltoConnectedOwner> owner, bool includeOperator,
    bool includeRegister, bool includeLogo)
{
    // A caller that already holds an owner passes it in, and it is compared with the current one
    // after the branding read. One derived here gets the same comparison.
    if (!owner)
        owner = self.currentOwner();
    std::optional<Branding> brand;
    try {
        auto reading = self.service->receiptBranding(*owner);
        brand = ZeltoConnectedSaleWire::receiptBranding(co_await reading);
    } catch (const ZeltoCancelled&) {
        // Cancellation has to end the whole call. Swallowed like the other failures below, it
        // would let a cancelled print carry on.
        throw;
    } catch (...) {
        // A company without branding still prints its context names.
    }
    // Another operator may have signed in during the read.
    if (!(self.currentOwner() == *owner) || !self.account->state().context)
        throw ZeltoConnectedError::scopeChanged();
    // Taken after the only await in this coroutine, so the reference is not held across a
    // suspension in which the account's state could change.
    const ZeltoConnectedContext& context = *self.account->state().context;
    const Branding names = brand.value_or(Branding{});

    Business business;
    // Name and branch fall back separately, so branding with just a tenantName is printed beside
    // the context's branch name. The address has no fallback and may stay empty.
    business.name = ZeltoConnectedOrderWire::text(names.tenantName).value_or(context.tenant.name);
    business.branch = ZeltoConnectedOrderWire::text(names.branchName).value_or(context.branch.name);
    business.address = ZeltoConnectedOrderWire::text(names.branchAddress);
    // A scope without a register, or one whose register is not in the account's list, leaves
    // registerName at its default and is not an error.
    if (includeRegister && self.scope.registerID) {
        for (const auto& reg : self.account->state().registers) {
            if (reg.documentId == *self.scope.registerID) {
                business.registerName = reg.name;
                break;
            }
        }
    }
    if (includeOperator)
        business.operatorName = context.user.name;
    // The ticket tells business time, as the register's clock does.
    business.timezone = ZeltoTimeZone::branch(context.tenant.timezone.value_or(QString()));
    if (includeLogo) {
        // The thermal logo leads here and the other one leads in documentLogos below. A missing
        // logo is skipped, so either list may hold none, one or two. includeLogo governs this list
        // alone; documentLogos is filled regardless.
        for (const auto& logo : {names.thermalLogoBase64, names.logoBase64}) {
            if (logo)
                business.logos.append(*logo);
        }
    }
    for (const auto& logo : {names.logoBase64, names.thermalLogoBase64}) {
        if (logo)
            business.documentLogos.append(*logo);
    }
    business.footer = QStringLiteral("Gracias por tu compra");
    co_return business;
}

// Works throughout with the owner and printer settings taken at the start. Two reads suspend
// before the ticket is sent, and after each the printer is tested again, because it may have been
// destroyed in the meantime.
QCoro::Task<ZeltoThermalPrinter::Outcome> ZeltoConnectedReceiptActions::print(
    ZeltoConnectedReceiptActions self, QString documentID, QPointer<ZeltoThermalPrinter> thermal,
    std::optional<ZeltoConnectedSaleReceiptDisplay> confirmedSale, bool automatic)
{
    const ZeltoConnectedOwner owner = self.currentOwner();
    // Kept as a copy: the ticket is laid out for these settings, and they are compared with the
    // live ones just before sending.
    const ZeltoPrinterConfiguration snapshot = thermal->configuration();
    if (snapshot.route == ZeltoPrinterConfiguration::Route::system || thermal->isBusy())
        throw ZeltoError::invalid(QString::fromUtf8(kPrinterUnavailable));

    auto reading = read(self, documentID, owner);
    const ZeltoConnectedOrderDetail detail = co_await reading;
    if (!thermal)
        throw ZeltoCancelled();
    if (confirmedSale) {
        // The order read now must still agree with what the cashier was shown. If the sale showed
        // 15000 cents paid and 0 remaining, but the order now says 10000 and 5000, nothing is
        // printed and no automatic attempt is used up.
        const bool same = detail.serverFolio == confirmedSale->folio && detail.totalCents == confirmedSale->totalCents
            && detail.paidCents == confirmedSale->paidCents && detail.remainingCents == confirmedSale->remainingCents
            && !detail.closed();
        if (!same)
            throw ZeltoError::invalid(QString::fromUtf8(kOrderChanged));
    }

    // This register's own record of the sale, if it is this very order.
    std::optional<Journal::Entry> entry;
    // The journal only adds detail, so a failure to read it leaves entry empty and the ticket is
    // printed without it.
    try {
        entry = Journal::inApplicationSupport().completedRecord(documentID, owner);
    } catch (...) {
    }
    if (entry) {
        // An entry without a receipt yields no folio and so does not match an order that carries
        // one. On a mismatch in folio or total the entry is dropped, and its cash, notes and
        // services go with it.
        const std::optional<QString> folio =
            entry->receipt() ? std::optional(entry->receipt()->folio) : std::nullopt;
        if (folio != detail.serverFolio || entry->totalCents() != detail.totalCents)
            entry.reset();
    }
    // Operator and register are named on the ticket only when the sale is known to be this
    // register's. For another order, the signed-in operator may not be the one who sold it.
    const bool ownSale = confirmedSale || entry;

    auto building = businessFor(self, owner, ownSale, ownSale, snapshot.supportsRasterLogo());
    const Business business = co_await building;
    if (!thermal)
        throw ZeltoCancelled();

    int64_t received = 0;
    int64_t change = 0;
    // The confirmed sale takes precedence over the journal; with neither, both amounts stay 0.
    // From the journal, change is what was received minus the cash applied: 20000 received with
    // 15000 applied gives 5000.
    if (confirmedSale) {
        received = confirmedSale->receivedCents;
        change = confirmedSale->changeCents;
    } else if (entry) {
        received = entry->receivedCents();
        change = entry->receivedCents() - entry->cashAppliedCents();
    }
    std::optional<ZeltoConnectedSaleCreateRequest> request;
    if (entry) {
        // A stored body that does not decode costs the ticket its notes and service details, while
        // the amounts taken from the entry above remain.
        try {
            request = ZeltoConnectedSaleWire::intent(entry->body(), entry->stockException());
        } catch (...) {
        }
    }
    const std::optional<Journal::ReceiptDetails> services =
        entry ? serviceDetails(*entry, request, detail) : std::nullopt;
    const QByteArray ticket = ZeltoThermalTicket::connectedReceipt(
        ticketOrder(detail), snapshot.thermal, business, received, change,
        request ? std::optional(request->notes) : std::nullopt, services);

    // Other code may have run during the reads. A ticket laid out for the old settings must not
    // reach a printer set up differently, and the printer may have taken another job since the
    // first test.
    if (!(thermal->configuration() == snapshot) || thermal->isBusy())
        throw ZeltoError::invalid(QString::fromUtf8(kPrinterChanged));

    // Only now, with nothing left to fail, is the one automatic attempt
    // claimed: a failure above leaves the order free for a later one.
    std::optional<ZeltoPrintJournal::ConnectedAttempt> attempt;
    if (automatic) {
        attempt.emplace(self.scope, documentID);
        // Only a fresh claim goes on to the printer; the other two cases return their message
        // without printing. A manual print skips the claim entirely, so an earlier attempt does
        // not block it.
        switch (attempt->claim()) {
        case ZeltoPrintJournal::ConnectedAttempt::Claim::claimed:
            break;
        case ZeltoPrintJournal::ConnectedAttempt::Claim::alreadySent:
            co_return Outcome{QString::fromUtf8(kAlreadySent), true, true};
        case ZeltoPrintJournal::ConnectedAttempt::Claim::alreadyAttempted:
            co_return Outcome{QString::fromUtf8(kAlreadyAttempted), true, false};
        }
    }
    auto sending = thermal->send(ticket);
    const Outcome outcome = co_await sending;
    // A manual print has no attempt to mark, and an outcome that was not accepted does not mark
    // the automatic one as accepted.
    if (attempt && outcome.accepted) {
        try {
            attempt->accept();
        } catch (...) {
            // The ticket came out; a lost mark only makes the next automatic
            // print ask the cashier to check the paper.
        }
    }
    co_return outcome;
}

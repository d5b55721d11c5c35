/*
 * Works out how a sale can be paid and turns the cashier's parts into the payment that is sent.
 * Offering tenders, searching customers and uploading an attachment each derive the owner from the
 * scope, wait for the transport and derive the owner again before handing anything back.
 * normalizedPayment is given its owner and reads the settings, terminals or customer again for the
 * tenders in use, instead of relying on the options offered earlier. Refusals are thrown as
 * errors. The functions share no fields, so what one call learns reaches another only through the
 * caller.
 */
#include "connected/sale/ZeltoConnectedCheckoutPayment.h"

#include <set>

#include "connected/sale/ZeltoConnectedTerminalTransport.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomerWire.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTransferSettings.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "connected/sale/wire/ZeltoConnectedTerminalError.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"

namespace {

using Tender = ZeltoConnectedCheckoutTender;
using Method = ZeltoConnectedCheckoutMethod;
using ZeltoConnectedJson::decodedReply;

// The most one part may hold, in cents: 10,000,000,000.00 in money. Four parts of that size still
// stay far below the range of int64_t.
constexpr int64_t kLargestPart = 1'000'000'000'000;

// Derived again after a reply: a register switched meanwhile gets nothing.
void requireSameOwner(ZeltoConnectedSaleTransport* transport, const ZeltoConnectedScope& scope,
                      const ZeltoConnectedOwner& before)
{
    if (transport->saleOwner(scope) != before)
        throw ZeltoConnectedError::scopeChanged();
}

[[noreturn]] void invalidPayment()
{
    throw ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidPayment);
}

// The transport is a plain pointer used by a coroutine, so it must outlive the task. A reply that
// cannot be read throws here as well; the caller decides whether that is fatal.
QCoro::Task<ZeltoConnectedCheckoutTransferSettings> transferSettings(ZeltoConnectedSaleTransport* transport,
                                                                     ZeltoConnectedOwner owner)
{
    auto reading = transport->saleTransferSettings(owner);
    const QByteArray body = co_await reading;
    co_return decodedReply([&] { return ZeltoConnectedCheckoutTransferSettings::read(body); });
}

// A read whose failure only switches its tenders off. A cancelled read is
// no failure: it ends the whole question, whose account may be gone.
template <typename T>
QCoro::Task<std::optional<T>> orNothing(QCoro::Task<T> task)
{
    // The cancelled case has to be caught first, or the catch-all below would turn it into an
    // empty result.
    try {
        co_return co_await task;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

ZeltoConnectedSalePaymentMethod wireMethod(Tender tender)
{
    switch (tender) {
    case Tender::cash:
        return ZeltoConnectedSalePaymentMethod::cash;
    case Tender::card:
        return ZeltoConnectedSalePaymentMethod::card;
    case Tender::transfer:
        return ZeltoConnectedSalePaymentMethod::transfer;
    case Tender::credit:
        return ZeltoConnectedSalePaymentMethod::credit;
    }
    return ZeltoConnectedSalePaymentMethod::cash;
}

// The tenders and shape a method allows.
void checkTenders(const ZeltoConnectedCheckoutInput& input, int64_t totalCents, bool tableService)
{
    // A set keeps each tender once. Comparing its size with the number of parts further down
    // refuses a tender given twice: two cash parts make one tender, and 2 is not 1.
    std::set<Tender> tenders;
    for (const auto& part : input.parts)
        tenders.insert(part.method);
    const bool credit = tenders.contains(Tender::credit);
    // The same rule as in paymentOptions, which does not offer these two for table service. It is
    // enforced here for input that did not follow those options.
    if (tableService && (input.method == Method::cod || credit))
        invalidPayment();
    // An empty set never equals a set of one, so card and transfer refuse a sale without parts
    // even when its total is zero.
    const auto only = [&](Tender tender) { return tenders == std::set<Tender>{tender}; };
    bool fits = false;
    switch (input.method) {
    case Method::cash:
        // A sale of zero paid in cash must have no parts, since a part of zero cents would fail
        // the amount check below.
        fits = totalCents > 0 ? only(Tender::cash) : input.parts.empty();
        break;
    case Method::card:
        fits = only(Tender::card);
        break;
    case Method::transfer:
        fits = only(Tender::transfer);
        break;
    case Method::mixed:
        fits = tenders.size() >= 2;
        break;
    case Method::cod:
        // Cash on delivery may come with no parts at all or with any tenders except credit.
        fits = !credit;
        break;
    case Method::credit:
        // The credit part is required, but other tenders may stand beside it.
        fits = credit;
        break;
    }
    if (!fits || input.parts.size() != tenders.size() || input.parts.size() > 4)
        invalidPayment();
    for (const auto& part : input.parts)
        if (part.amountCents < 1 || part.amountCents > kLargestPart)
            invalidPayment();
}

}  // namespace

QCoro::Task<ZeltoConnectedTerminalAvailability> ZeltoConnectedCheckoutPayment::terminalAvailability(
    ZeltoConnectedTerminalTransport* terminal, ZeltoConnectedOwner owner)
{
    // Being in a coroutine, this reaches the caller when it awaits. paymentOptions turns it into a
    // card tender that is switched off, while normalizedPayment lets it end the payment.
    if (!terminal)
        throw ZeltoConnectedTerminalError(ZeltoConnectedTerminalError::Case::terminalUnavailable);
    auto reading = terminal->terminalAvailability(owner);
    const QByteArray body = co_await reading;
    co_return ZeltoConnectedTerminalWire::availability(body, owner);
}

QCoro::Task<ZeltoConnectedCheckoutOptions> ZeltoConnectedCheckoutPayment::paymentOptions(
    ZeltoConnectedSaleTransport* transport, ZeltoConnectedTerminalTransport* terminal, ZeltoConnectedScope scope,
    bool tableService)
{
    const ZeltoConnectedOwner owner = transport->saleOwner(scope);
    // Both reads are under way before either is awaited.
    auto settingsRead = orNothing(transferSettings(transport, owner));
    auto availabilityRead = orNothing(terminalAvailability(terminal, owner));
    // Waiting for one and then the other costs no extra time, as both are already running. The
    // owner is compared once both have ended, whether or not they succeeded.
    const auto settings = co_await settingsRead;
    const auto availability = co_await availabilityRead;
    requireSameOwner(transport, scope, owner);

    ZeltoConnectedCheckoutOptions options;
    options.cashEnabled = true;
    if (availability) {
        options.availableTerminals = availability->availableTerminals();
        options.manualCardEnabled = availability->manualCardEnabled;
        // Either way of charging is enough: with manual cards off and one terminal available, the
        // card tender is still offered.
        options.cardEnabled = availability->manualCardEnabled || !options.availableTerminals.empty();
        if (const auto preferred = availability->preferredTerminal())
            options.preferredTerminalKey = preferred->key;
    }
    if (settings) {
        options.transferEnabled = settings->enabled;
        options.transferInstructions = settings->display();
    }
    // Both tie the sale to a customer or a delivery, and checkTenders refuses them for table
    // service; the two places must agree.
    options.creditEnabled = !tableService;
    options.codEnabled = !tableService;
    co_return options;
}

QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> ZeltoConnectedCheckoutPayment::searchCustomers(
    ZeltoConnectedSaleTransport* transport, ZeltoConnectedScope scope, QString query)
{
    const ZeltoConnectedOwner owner = transport->saleOwner(scope);
    auto searching = transport->saleCustomers(query, owner);
    const QByteArray body = co_await searching;
    // Compared before the reply is decoded, so after a switch of register the caller gets the
    // scope error and no customers of the earlier one.
    requireSameOwner(transport, scope, owner);
    std::vector<ZeltoConnectedCheckoutCustomer> customers;
    // A record that yields no customer for this branch is left out, so the list may be shorter
    // than the reply.
    for (const auto& record : decodedReply([&] { return ZeltoConnectedCheckoutCustomerWire::list(body); }))
        if (auto customer = record.customer(scope.branchID))
            customers.push_back(std::move(*customer));
    co_return customers;
}

QCoro::Task<int64_t> ZeltoConnectedCheckoutPayment::uploadAttachment(ZeltoConnectedSaleTransport* transport,
                                                                     ZeltoConnectedScope scope,
                                                                     ZeltoConnectedTransferAttachment attachment)
{
    // The owner from before the upload is kept for the comparison after it; if they differ, the
    // caller gets an error in place of the media id.
    const ZeltoConnectedOwner owner = transport->saleOwner(scope);
    auto uploading = transport->saleUploadAttachment(std::move(attachment), owner);
    const int64_t mediaID = co_await uploading;
    requireSameOwner(transport, scope, owner);
    co_return mediaID;
}

// Checks the shape of the input first, which needs no request, then asks about each tender in use,
// one after another. The first refusal ends the call, and the payment is built only when all have
// passed.
QCoro::Task<ZeltoConnectedSalePaymentInput> ZeltoConnectedCheckoutPayment::normalizedPayment(
    ZeltoConnectedSaleTransport* transport, ZeltoConnectedTerminalTransport* terminal, ZeltoConnectedCheckoutInput input,
    int64_t totalCents, ZeltoConnectedOwner owner, std::optional<ZeltoConnectedTerminal> chosen, bool tableService,
    QString branchID)
{
    checkTenders(input, totalCents, tableService);
    const auto has = [&](Tender tender) {
        return std::any_of(input.parts.begin(), input.parts.end(), [&](const auto& part) { return part.method == tender; });
    };

    // Read again because the company may have switched transfers off since the options were
    // offered.
    if (has(Tender::transfer)) {
        auto reading = transferSettings(transport, owner);
        const ZeltoConnectedCheckoutTransferSettings settings = co_await reading;
        if (!settings.enabled)
            throw ZeltoError::invalid(QStringLiteral("La transferencia está deshabilitada para esta empresa."));
    }
    if (has(Tender::card)) {
        auto reading = terminalAvailability(terminal, owner);
        const ZeltoConnectedTerminalAvailability availability = co_await reading;
        // A chosen terminal must equal one that is available now; manual card entry does not
        // matter then. Without a chosen terminal, manual entry has to be enabled.
        if (chosen) {
            const auto terminals = availability.availableTerminals();
            if (std::find(terminals.begin(), terminals.end(), *chosen) == terminals.end())
                throw ZeltoConnectedTerminalError(ZeltoConnectedTerminalError::Case::terminalUnavailable);
        } else if (!availability.manualCardEnabled) {
            throw ZeltoError::invalid(QStringLiteral("La tarjeta manual está deshabilitada para esta cuenta."));
        }
    } else if (chosen) {
        // A terminal was chosen but no part is paid by card, so the request contradicts itself.
        throw ZeltoConnectedTerminalError::invalidRequest();
    }
    // checkTenders has refused repeated tenders, so the first credit part is the only one. The
    // iterator stays valid across the wait because input belongs to this coroutine and its parts
    // are not changed.
    const auto credit = std::find_if(input.parts.begin(), input.parts.end(),
                                     [](const auto& part) { return part.method == Tender::credit; });
    if (credit != input.parts.end()) {
        if (!input.customerID)
            throw ZeltoError::invalid(QStringLiteral("Selecciona un cliente con crédito habilitado."));
        auto reading = transport->saleCustomer(*input.customerID, owner);
        const QByteArray body = co_await reading;
        // What is available is the limit less the balance, and only the credit part counts against
        // it. With a limit of 500000 cents and a balance of 420000, a part of 80000 passes and one
        // of 80001 is refused. The id is compared too, so a reply about another customer cannot
        // approve the credit.
        const auto customer =
            decodedReply([&] { return ZeltoConnectedCheckoutCustomerWire::single(body); }).customer(branchID);
        // One sentence whatever failed: the cashier picks another customer
        // or another tender either way.
        if (!customer || customer->id != *input.customerID || !customer->creditEnabled
            || customer->creditLimitCents - customer->creditBalanceCents < credit->amountCents)
            throw ZeltoError::invalid(QStringLiteral("El importe supera el crédito disponible del cliente."));
    }

    ZeltoConnectedSalePaymentInput payment;
    for (const auto& part : input.parts)
        payment.parts.push_back({wireMethod(part.method), part.amountCents, part.receivedCents, part.reference, part.attachmentID});
    payment.customerID = input.customerID;
    // Cash on delivery is a method and not a tender, so the parts cannot express it and it travels
    // as its own flag.
    payment.cod = input.method == Method::cod;
    co_return payment;
}

/*
 * Maps payment methods to and from their wire text and checks a checkout's parts against the total
 * due. The cash and card getters read the first part of their method; validate refuses a repeated
 * method, so after it passes that one part is all there is of the method. Validate changes nothing
 * and reports the first broken rule by throwing.
 */
#include "connected/sale/wire/ZeltoConnectedSalePaymentInput.h"

#include <algorithm>

#include "connected/sale/wire/SaleWireMoney.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"

namespace {

using Method = ZeltoConnectedSalePaymentMethod;

// The pointer refers into the caller's vector, so it holds only until that vector changes; null
// means no such part.
const ZeltoConnectedSalePaymentPart* firstPart(const std::vector<ZeltoConnectedSalePaymentPart>& parts, Method method)
{
    const auto found = std::find_if(parts.begin(), parts.end(), [method](const auto& part) { return part.method == method; });
    return found == parts.end() ? nullptr : &*found;
}

}  // namespace

QString rawValue(ZeltoConnectedSalePaymentMethod method)
{
    switch (method) {
    case Method::cash:
        return QStringLiteral("cash");
    case Method::card:
        return QStringLiteral("card");
    case Method::transfer:
        return QStringLiteral("transfer");
    case Method::credit:
        return QStringLiteral("store_credit");
    }
    return {};
}

std::optional<ZeltoConnectedSalePaymentMethod> saleWirePaymentMethod(const QString& raw)
{
    // Searching through rawValue keeps both directions in step; a new method must join this list
    // or its text reads as unknown.
    for (const Method method : {Method::cash, Method::card, Method::transfer, Method::credit})
        if (rawValue(method) == raw)
            return method;
    return std::nullopt;
}

int64_t ZeltoConnectedSalePaymentInput::cardAmountCents() const
{
    const auto* card = firstPart(parts, Method::card);
    return card ? card->amountCents : 0;
}

int64_t ZeltoConnectedSalePaymentInput::cashAmountCents() const
{
    const auto* cash = firstPart(parts, Method::cash);
    return cash ? cash->amountCents : 0;
}

int64_t ZeltoConnectedSalePaymentInput::cashReceivedCents() const
{
    const auto* cash = firstPart(parts, Method::cash);
    return cash ? cash->receivedCents.value_or(cash->amountCents) : 0;
}

void ZeltoConnectedSalePaymentInput::validate(int64_t totalCents) const
{
    const auto refuse = [] { return ZeltoConnectedSaleWireError(ZeltoConnectedSaleWireError::Case::invalidPayment); };
    std::vector<int64_t> amounts;
    for (const auto& part : parts)
        amounts.push_back(part.amountCents);
    const int64_t paid = SaleWireMoney::sum(amounts);
    for (auto part = parts.begin(); part != parts.end(); ++part)
        if (std::any_of(std::next(part), parts.end(), [&](const auto& other) { return other.method == part->method; }))
            throw refuse();
    // For a total of 1000, parts of 600 and 400 pass; 600 alone passes only with cod, and 1100
    // never does.
    if (paid > totalCents || (paid != totalCents && !cod))
        throw refuse();
    // A cod sale with nothing paid yet therefore carries no parts, not a part of zero.
    if (std::any_of(amounts.begin(), amounts.end(), [](int64_t cents) { return cents < 1; }))
        throw refuse();
    if (firstPart(parts, Method::credit) && (cod || !customerID))
        throw refuse();
    const int64_t received = cashReceivedCents();
    // Cash of 320 with 500 received passes and leaves change; 300 received is refused.
    if (!SaleWireMoney::valid(received) || received < cashAmountCents())
        throw refuse();
    for (const auto& part : parts) {
        if (part.method != Method::cash && part.receivedCents && *part.receivedCents != part.amountCents)
            throw refuse();
        const bool referenced = part.method == Method::card || part.method == Method::transfer;
        if (!referenced && part.reference)
            throw refuse();
        if (part.method != Method::transfer && part.attachmentID)
            throw refuse();
    }
}

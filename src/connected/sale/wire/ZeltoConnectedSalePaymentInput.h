#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

// A tender on the wire; the raw text is also its JSON form.
enum class ZeltoConnectedSalePaymentMethod { cash, card, transfer, credit };

QString rawValue(ZeltoConnectedSalePaymentMethod method);
std::optional<ZeltoConnectedSalePaymentMethod> saleWirePaymentMethod(const QString& raw);

// One payment of the normalised checkout, in the cashier's order.
struct ZeltoConnectedSalePaymentPart {
    ZeltoConnectedSalePaymentMethod method = ZeltoConnectedSalePaymentMethod::cash;
    int64_t amountCents = 0;
    // Cash handed over (cash only).
    std::optional<int64_t> receivedCents;
    std::optional<QString> reference;
    // Media id of the transfer proof.
    std::optional<int64_t> attachmentID;

    bool operator==(const ZeltoConnectedSalePaymentPart&) const = default;
};

// The payment the sale model makes from the checkout.
struct ZeltoConnectedSalePaymentInput {
    std::vector<ZeltoConnectedSalePaymentPart> parts;
    // Needed for store credit.
    std::optional<QString> customerID;
    // Paid on delivery: the parts may cover the total in part or not at all.
    bool cod = false;

    // The first card part's amount, 0 without one.
    int64_t cardAmountCents() const;
    // The first cash part's amount, 0 without one.
    int64_t cashAmountCents() const;
    // The first cash part's received cash, or its amount, 0 without one.
    int64_t cashReceivedCents() const;

    // Checks the parts against the quoted total: invalidPayment, or
    // invalidQuote when an amount or the running sum is not valid money.
    void validate(int64_t totalCents) const;

    bool operator==(const ZeltoConnectedSalePaymentInput&) const = default;
};

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/sale/wire/ZeltoConnectedCheckoutMethod.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutTender.h"

// One payment part entered in the checkout.
struct ZeltoConnectedCheckoutPart {
    ZeltoConnectedCheckoutTender method = ZeltoConnectedCheckoutTender::cash;
    // Applied to the order.
    int64_t amountCents = 0;
    // Cash handed over; more than the amount means change.
    std::optional<int64_t> receivedCents;
    // The card or transfer reference the cashier typed.
    std::optional<QString> reference;
    // Media id of the uploaded transfer proof.
    std::optional<int64_t> attachmentID;

    bool operator==(const ZeltoConnectedCheckoutPart&) const = default;
};

// The cashier's whole checkout choice, handed to the submission.
struct ZeltoConnectedCheckoutInput {
    ZeltoConnectedCheckoutMethod method = ZeltoConnectedCheckoutMethod::cash;
    // In the order entered; empty for an order of total 0.
    std::vector<ZeltoConnectedCheckoutPart> parts;
    std::optional<QString> customerID;

    // The cash handed over: the first cash part's received amount, else its
    // amount; later cash parts do not count; 0 without a cash part.
    int64_t receivedCents() const;

    bool operator==(const ZeltoConnectedCheckoutInput&) const = default;
};

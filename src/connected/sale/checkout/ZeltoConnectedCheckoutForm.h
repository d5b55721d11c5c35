#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "connected/sale/checkout/ZeltoConnectedCardRoute.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutInput.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutOptions.h"

// What the cashier typed and chose in one connected checkout, and the one
// place that turns it into a checkout input or one Spanish message. A plain
// value: every operation reads it and its arguments and changes nothing.
struct ZeltoConnectedCheckoutForm {
    using Tender = ZeltoConnectedCheckoutTender;

    ZeltoConnectedCheckoutMethod method = ZeltoConnectedCheckoutMethod::cash;
    // Cash handed over, as typed.
    QString received;
    // The amount typed for each tender of a mixed payment.
    std::map<Tender, QString> allocations;
    // The advance paid now on a cash-on-delivery or credit sale, and its tender.
    QString deposit;
    Tender depositMethod = Tender::cash;
    QString cardReference;
    QString transferReference;
    // The service's id of the uploaded transfer proof.
    std::optional<int64_t> attachmentID;

    // Typed amount to cents: trimmed, "," read as ".", 0 to 10,000,000,000.00
    // with at most two decimals; an empty text is 0 with `blankIsZero` and
    // unreadable otherwise. Nothing when unreadable.
    static std::optional<int64_t> cents(const QString& text, bool blankIsZero);

    // "Efectivo", "Tarjeta", "Transferencia", "Crédito".
    static QString title(Tender tender);
    // The options enable the tender and, for credit, the customer may buy
    // on credit.
    static bool allows(Tender tender, const ZeltoConnectedCheckoutOptions& options,
                       const std::optional<ZeltoConnectedCheckoutCustomer>& customer);
    // Credit enabled for the customer, or a limit of at least 1 cent.
    static bool canUseCredit(const std::optional<ZeltoConnectedCheckoutCustomer>& customer);
    // The limit less the balance, never below 0.
    static int64_t creditAvailable(const ZeltoConnectedCheckoutCustomer& customer);

    // The tender's mixed amount; 0 when blank or unreadable.
    int64_t allocation(Tender tender) const;
    // Whether the chosen method takes money in `tender`.
    bool includes(Tender tender) const;
    // The total split into tender amounts. Throws ZeltoError::invalid.
    std::vector<std::pair<Tender, int64_t>> paymentAmounts(
        int64_t total, const ZeltoConnectedCheckoutOptions& options,
        const std::optional<ZeltoConnectedCheckoutCustomer>& customer) const;
    // The validated checkout input. Throws ZeltoError::invalid with the
    // first failure the cashier meets.
    ZeltoConnectedCheckoutInput input(int64_t total, const ZeltoConnectedCheckoutOptions& options,
                                      const std::optional<ZeltoConnectedCheckoutCustomer>& customer,
                                      const std::optional<ZeltoConnectedCardRoute>& route) const;

    bool operator==(const ZeltoConnectedCheckoutForm&) const = default;
};

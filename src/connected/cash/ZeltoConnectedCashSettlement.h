#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// The stored figures of a requested or completed close of a connected
// shift. The difference is always the counted cash minus the expected.
struct ZeltoConnectedCashSettlement {
    // Revenue by tender as the service stored it at the close.
    struct PaymentBreakdown {
        std::optional<int64_t> cashCents;
        std::optional<int64_t> debitCardCents;
        std::optional<int64_t> creditCardCents;
        std::optional<int64_t> transferCents;
        std::optional<int64_t> storeCreditCents;
        std::optional<int64_t> onAccountCents;
        std::optional<int64_t> discountCents;
        std::optional<int64_t> tipCents;

        bool operator==(const PaymentBreakdown&) const = default;
    };

    int64_t expectedCents = 0;
    int64_t countedCents = 0;
    int64_t differenceCents = 0;
    QString note;
    std::optional<QString> requestedAt;
    std::optional<QString> requestedBy;
    // Absent when the service did not give them.
    std::optional<int64_t> salesCents;
    std::optional<int64_t> taxCents;
    std::optional<int64_t> onAccountCents;
    std::optional<QString> summarySource;
    std::optional<PaymentBreakdown> revenueByMethod;

    bool operator==(const ZeltoConnectedCashSettlement&) const = default;
};

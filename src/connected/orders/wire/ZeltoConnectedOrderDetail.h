#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "domain/ZeltoDecimal.h"

// One service-side order as the register reads it back: decoded only,
// through ZeltoConnectedOrderWire::detail. Amounts are cents.
struct ZeltoConnectedOrderDetail {
    struct Line {
        std::optional<QString> product_name;
        std::optional<QString> product_sku;
        std::optional<int64_t> quantity;
        std::optional<int64_t> unit_price;
        std::optional<int64_t> discount_cents;

        bool operator==(const Line&) const = default;
    };
    struct Tax {
        std::optional<QString> code;
        std::optional<QString> name;
        // A fraction, exactly as sent: 0.16 for 16 %.
        std::optional<ZeltoDecimal> rate;
        std::optional<bool> inclusive;
        std::optional<int64_t> amount;

        bool operator==(const Tax&) const = default;
    };
    struct Payment {
        struct Attachment {
            std::optional<QString> name;
            std::optional<QString> url;

            bool operator==(const Attachment&) const = default;
        };
        std::optional<QString> documentId;
        int64_t amount = 0;
        QString payment_method;
        QString payment_status;
        std::optional<QString> transaction_id;
        std::optional<QString> purpose;
        // As sent, not parsed.
        std::optional<QString> createdAt;
        std::optional<Attachment> attachment;

        // The history row's identity: the document id, else the transaction
        // id, else method, amount and creation text joined by "-".
        QString id() const;

        bool operator==(const Payment&) const = default;
    };

    QString id;
    std::optional<QString> serverFolio;
    // The folio the order had in the local register it was migrated from.
    std::optional<QString> originalFolio;
    std::optional<QString> customerName;
    std::optional<QString> customerEmail;
    std::optional<QString> customerWhatsapp;
    std::optional<QString> notes;
    // The reply carried "notes", even null or blank.
    bool includesNotes = false;
    std::optional<QDateTime> date;
    QString status;
    // Came into the account with a migrated local business.
    bool imported = false;
    std::optional<int64_t> subtotalCents;
    std::optional<int64_t> taxCents;
    std::optional<int64_t> tipCents;
    int64_t totalCents = 0;
    // Both present only when they agree with each other and the total.
    std::optional<int64_t> paidCents;
    std::optional<int64_t> remainingCents;
    std::vector<Line> lines;
    std::vector<Tax> taxes;
    bool hasFiscalPricing = false;
    std::vector<Payment> payments;

    // The folio, or "Folio no disponible".
    QString folio() const;
    // Canceled or refunded.
    bool closed() const;
    // A payment on account or a cancellation may be offered.
    bool payable() const;

    bool operator==(const ZeltoConnectedOrderDetail&) const = default;
};

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedQuoteLine.h"

// The customer a quote names; every text as the service sent it.
struct ZeltoConnectedQuoteCustomer {
    std::optional<QString> documentId;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> whatsapp;

    // First and last name trimmed and joined; "Público general" when that
    // leaves nothing.
    QString name() const;

    bool operator==(const ZeltoConnectedQuoteCustomer&) const = default;
};

// The order a quote was converted into.
struct ZeltoConnectedQuoteLinkedOrder {
    QString documentId;
    QString number;
    std::optional<QString> status;
    std::optional<int64_t> total;
    std::optional<int64_t> paid;
    std::optional<int64_t> remaining;

    bool operator==(const ZeltoConnectedQuoteLinkedOrder&) const = default;
};

// One quote as the service returns it; decoded only, never sent.
struct ZeltoConnectedQuoteRecord {
    QString id;
    QString title;
    std::optional<QString> folio;
    // The service's status word; empty when it sent none.
    QString status;
    std::optional<QString> validity;
    std::optional<QString> createdAt;
    std::optional<QString> currency;
    std::optional<int64_t> subtotal;
    std::optional<int64_t> tax;
    std::optional<int64_t> total;
    std::optional<QString> notes;
    std::optional<ZeltoConnectedQuoteCustomer> customer;
    std::optional<ZeltoConnectedQuoteReference> branch;
    std::optional<std::vector<ZeltoConnectedQuoteLine>> lines;
    std::optional<ZeltoConnectedQuoteLinkedOrder> linkedOrder;
    // The quote hash of the tax snapshot the service stored.
    std::optional<QString> fiscalHash;

    // The folio when it is not blank; "Sin folio" otherwise.
    QString displayFolio() const;
    // "Borrador", "Enviada", "Aceptada", "Rechazada", "Vencida"; "Estado sin
    // confirmar" for any other word.
    QString statusLabel() const;
    // No linked order, a status of "draft", "sent" or "accepted", and a
    // validity that is absent or a day not before today in the zone.
    bool allowsConversion(const std::optional<QString>& timeZone, const QDateTime& now) const;

    bool operator==(const ZeltoConnectedQuoteRecord&) const = default;
};

// A page of the list.
struct ZeltoConnectedQuotePage {
    std::vector<ZeltoConnectedQuoteRecord> data;
    // The reply's pagination, each part only when sent.
    std::optional<int64_t> page;
    std::optional<int64_t> pageCount;

    // At least 1; the page count the reply gives otherwise.
    int64_t pages() const;

    bool operator==(const ZeltoConnectedQuotePage&) const = default;
};

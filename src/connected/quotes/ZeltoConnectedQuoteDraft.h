#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedQuoteRecord.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "platform/JsonValue.h"

// The priced content of a quote to create: what the service is sent and,
// byte for byte, what the quote journal keeps of it.
struct ZeltoConnectedQuoteDraft {
    struct Customer {
        QString documentId;
        bool operator==(const Customer&) const = default;
    };

    // Trimmed.
    QString title;
    QString currency;
    std::optional<Customer> customer;
    // One per cart article, in cart order.
    std::vector<ZeltoConnectedQuoteLine> lines;
    // The total and the quote hash of the service's tax quote of the lines.
    int64_t total = 0;
    QString hash;

    // Whether `record` is the quote this draft would have created in
    // `branchID`: a draft of the same title, currency, customer, total, hash
    // (either case) and lines (compared as fiscal lines; products aside).
    bool matches(const ZeltoConnectedQuoteRecord& record, const QString& branchID) const;

    bool operator==(const ZeltoConnectedQuoteDraft&) const = default;
};

// "title", "customer" (when present), "lines", "currency_code",
// "expectedTotalCents", "expectedQuoteHash": the create request's body.
JsonValue toJson(const ZeltoConnectedQuoteDraft& draft);

template <>
ZeltoConnectedQuoteDraft ZeltoConnectedJson::fromJson<ZeltoConnectedQuoteDraft>(const JsonValue& json);

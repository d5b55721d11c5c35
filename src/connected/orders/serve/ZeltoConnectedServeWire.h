#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"

// The table service's pricing replies, read whole; any reply that does not
// read is ZeltoConnectedError::invalidResponse. What they say is proven
// against what was asked by the client, not here.
namespace ZeltoConnectedServeWire {

// The service's tax quote of the lines, as the table service reads it.
struct Quote {
    enum class Outcome { allowed, blocked, approvalRequired };
    struct Line {
        int64_t id = 0;
        int64_t net = 0;
        int64_t tax = 0;
        int64_t gross = 0;
    };
    int64_t subtotal = 0;
    int64_t taxTotal = 0;
    int64_t total = 0;
    std::optional<int64_t> tipCents;
    QString quoteHash;
    std::vector<Line> lines;
    std::optional<std::vector<int64_t>> lineDiscountCents;
    std::optional<Outcome> discountEvaluation;
};

// A priced portion before it is proven: from the service's preparation, or
// assembled here from catalog lines and the tax quote.
struct Prepared {
    std::vector<ZeltoConnectedSaleItem> lines;
    ZeltoConnectedServeHandoff handoff;
    Quote quote;
    std::optional<int64_t> availableCents;
    std::optional<int64_t> remainingCents;
};

struct AmountPlan {
    int64_t availableCents = 0;
    int64_t remainingCents = 0;
    std::vector<ZeltoConnectedServeHandoff::Portion::Allocation> allocations;
};

// A preparation with the bytes of its quote, its object written in one
// form (sorted keys), so that the sale reads again exactly what was proven.
struct Preparation {
    Prepared prepared;
    QByteArray quoteData;
};

// The tax quote of catalog lines.
Quote quote(const QByteArray& reply);
// The service's own preparation of a portion: its lines, hand-off and quote.
Preparation preparation(const QByteArray& reply);
// How a fixed amount is spread over the delivered units.
AmountPlan amountPlan(const QByteArray& reply);

}  // namespace ZeltoConnectedServeWire

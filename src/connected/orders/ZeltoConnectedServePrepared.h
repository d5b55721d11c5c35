#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/orders/ZeltoConnectedServeDiscountGrant.h"
#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"

// The pre-check of a table account: what the guests are asked to pay.
struct ZeltoServePrecheck {
    struct Line {
        int64_t id = 0;
        QString name;
        int64_t quantity = 0;
        int64_t totalCents = 0;
        int64_t discountCents = 0;
        // Each unit of the line is what remained of an article paid in part
        // before (by an amount, say): the rest of it, not a whole one.
        bool rest = false;

        // The article's name, told as its rest when it is one.
        QString named() const { return rest ? name + QStringLiteral(" (resto)") : name; }
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;
    int64_t subtotalCents = 0;
    int64_t taxCents = 0;
    int64_t tipCents = 0;
    int64_t totalCents = 0;
    int64_t discountCents = 0;
    std::optional<int64_t> remainingCents;
    bool discountRequiresApproval = false;

    bool operator==(const ZeltoServePrecheck&) const = default;
};

// A table account, or a portion of it, prepared by table service for the
// register to charge.
struct ZeltoConnectedServePrepared {
    ZeltoServePrecheck precheck;
    // The priced lines the quote and the sale send.
    std::vector<ZeltoConnectedSaleItem> lines;
    ZeltoConnectedServeHandoff handoff;
    QString quoteHash;
    // The service's tax-quote reply for it, as it came.
    QByteArray quoteResponse;
    QString tableName;
    std::optional<ZeltoConnectedCheckoutCustomer> customer;
    std::optional<ZeltoConnectedServeDiscountGrant> discountGrant;

    bool operator==(const ZeltoConnectedServePrepared&) const = default;
};

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoDecimal.h"

// The service's tax quote of a cart, in cents: what the checkout shows, what
// the create body promises to pay and what the read-back is compared with.
struct ZeltoConnectedSaleQuote {
    enum class PricingMode { taxInclusive, taxExclusive };
    enum class RoundingMode { perLine, perOrder };

    struct Tax {
        QString code;
        QString name;
        // A fraction of one, exact as sent (0.16 is sixteen percent).
        ZeltoDecimal rate;
        int64_t amountCents = 0;
        std::optional<int64_t> baseCents;
        std::optional<bool> inclusive;
        std::optional<bool> compound;
        std::optional<QString> zoneCode;
        std::optional<QString> ruleDocumentId;
        std::optional<QString> rateDocumentId;
        bool operator==(const Tax&) const = default;
    };
    struct Line {
        int64_t id = 0;
        int64_t subtotalCents = 0;
        int64_t taxCents = 0;
        int64_t totalCents = 0;
        std::optional<std::vector<Tax>> taxLines;
        bool operator==(const Line&) const = default;
    };

    int64_t subtotalCents = 0;
    int64_t taxCents = 0;
    int64_t totalCents = 0;
    std::optional<QString> quoteHash;
    std::optional<int64_t> version;
    std::optional<PricingMode> pricingMode;
    std::optional<RoundingMode> roundingMode;
    std::optional<QString> zoneCode;
    std::optional<QString> country;
    std::vector<Line> lines;
    std::vector<Tax> taxSummary;
    int64_t tipCents = 0;
    std::optional<std::vector<int64_t>> serveLineDiscountCents;

    // Ties the quote to the cart it was asked for: line by line, totals,
    // tip, version rules and, without a table hand-off, each line's base.
    // invalidItems for a line that breaks its own rules, invalidQuote for
    // everything else.
    void validate(const std::vector<ZeltoConnectedSaleItem>& items,
                  const std::optional<ZeltoConnectedServeHandoff>& serve) const;

    bool operator==(const ZeltoConnectedSaleQuote&) const = default;
};

// Keyed by field name; absent optionals left out, `tipCents` always written,
// rates as exact decimal numbers.
JsonValue toJson(const ZeltoConnectedSaleQuote& quote);

template <>
ZeltoConnectedSaleQuote ZeltoConnectedJson::fromJson<ZeltoConnectedSaleQuote>(const JsonValue& json);

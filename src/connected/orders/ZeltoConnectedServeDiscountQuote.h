#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/orders/wire/ZeltoConnectedServeHandoff.h"
#include "connected/sale/wire/ZeltoConnectedSaleItem.h"

// The priced request of a table pre-check that a discount approval answers.
struct ZeltoConnectedServeDiscountQuote {
    QString accountID;
    QString revision;
    QString registerID;
    int64_t grossCents = 0;
    int64_t discountCents = 0;
    int64_t discountBasisPoints = 0;
    std::vector<ZeltoConnectedSaleItem> lines;

    // From the pre-check's raw tax-quote reply and its hand-off. A reply
    // that does not decode throws JsonError; lines that fail the line
    // metrics throw invalidResponse; an evaluation that no longer asks for
    // an approval of exactly this discount throws changed (both
    // ZeltoConnectedServeDiscountError).
    static ZeltoConnectedServeDiscountQuote make(const QByteArray& response, const ZeltoConnectedServeHandoff& handoff);

    bool operator==(const ZeltoConnectedServeDiscountQuote&) const = default;
};

#pragma once

#include <vector>

#include "domain/ZeltoCustomer.h"
#include "domain/ZeltoDiscount.h"
#include "domain/ZeltoOrderLine.h"

// An order being built, held, quoted or sold.
struct ZeltoOrder {
    // Limits of a valid order, all inclusive.
    static constexpr size_t kMaxLines = 200;
    static constexpr qsizetype kMaxNotesLength = 2'000;          // UTF-16 units
    static constexpr qsizetype kMaxDiscountReasonLength = 500;  // UTF-16 units
    static constexpr int64_t kMaxLineQuantity = 9'999;
    static constexpr int64_t kMaxAmountCents = 1'000'000'000'000;
    static constexpr int64_t kMaxRateBasisPoints = 10'000;

    QUuid id;
    int64_t number = 0;
    std::optional<ZeltoDate> createdAt;
    ZeltoCustomer customer = ZeltoCustomer::general();
    std::vector<ZeltoOrderLine> lines;
    ZeltoDiscount discount;
    QString notes;
    // Date of sale chosen by the user; absent means when the sale is recorded.
    std::optional<ZeltoDate> saleDate;
    std::optional<QString> discountReason;
    // Set while the demonstration prepares the order as a quotation.
    std::optional<bool> demoQuoteMode;

    // A new empty order: fresh random id, created now, the walk-in customer,
    // no lines, no discount, empty notes.
    static ZeltoOrder started(int64_t number, const ZeltoClock& clock);

    // Throws ZeltoError::invalid with the message of the first rule broken.
    // Every later computation on the order relies on these limits to stay
    // inside 64 bits.
    void validate() const;

    // "#" and the number padded to five digits: 428 -> "#00428".
    QString folio() const;
    // Units over all lines.
    int64_t units() const;

    bool operator==(const ZeltoOrder&) const = default;
};

void writeJson(JsonStreamWriter& json, const ZeltoOrder& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoOrder& value);

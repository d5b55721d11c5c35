#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "connected/directory/ZeltoDirectoryPagination.h"
#include "connected/session/ZeltoConnectedJson.h"

// One page of a customer's quotes.
struct ZeltoDirectoryCustomerQuotes {
    // A number the service writes as a string or as an integer, kept as text.
    struct QuoteNumber {
        QString value;

        bool operator==(const QuoteNumber&) const = default;
    };

    struct Quote {
        QString documentId;
        std::optional<QuoteNumber> quote_number;
        std::optional<QString> title;
        std::optional<QString> quote_status;
        // Decimal text of integer cents.
        std::optional<QuoteNumber> total_cents;
        std::optional<QString> currency_code;

        const QString& id() const { return documentId; }
        bool operator==(const Quote&) const = default;
    };

    std::vector<Quote> data;
    std::optional<ZeltoDirectoryPageMetadata> meta;

    int64_t pageCount() const { return ZeltoDirectoryPagination::countOf(meta ? meta->pagination : std::nullopt); }
    bool operator==(const ZeltoDirectoryCustomerQuotes&) const = default;
};

// A string unchanged, an integer in decimal digits; anything else throws
// JsonError.
template <>
ZeltoDirectoryCustomerQuotes::QuoteNumber ZeltoConnectedJson::fromJson<ZeltoDirectoryCustomerQuotes::QuoteNumber>(
    const JsonValue& json);
// "data" (required) and "meta".
template <>
ZeltoDirectoryCustomerQuotes ZeltoConnectedJson::fromJson<ZeltoDirectoryCustomerQuotes>(const JsonValue& json);

#pragma once

#include <optional>

#include <QString>

// The quote a working order of the register produced, as the service last
// read holds it: the same articles may be charged there once it is
// converted into an order, so the order on the counter says so.
struct ZeltoConnectedDraftQuote {
    QString quoteID;
    // Absent when the service could not be read.
    std::optional<QString> quoteFolio;
    // The order it was converted into, once it was.
    std::optional<QString> orderID;
    std::optional<QString> orderFolio;

    bool operator==(const ZeltoConnectedDraftQuote&) const = default;
};

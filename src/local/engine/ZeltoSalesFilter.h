#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "domain/ZeltoSale.h"

// Which local sales the sales pane lists: a free-text search, a payment
// method, a business day and a status. A pure value; applying it keeps the
// order of the given list.
struct ZeltoSalesFilter {
    // As typed; trimmed only when applied.
    QString query;
    // Nothing: every method.
    std::optional<ZeltoPayment::Method> method;
    // Nothing: every day. Compared as a calendar day of the local modes'
    // zone (ZeltoTimeZone::local), the one the list shows its times in.
    std::optional<ZeltoDate> day;
    // Nothing: every sale; false: paid sales only; true: cancelled only.
    std::optional<bool> canceled;

    // The sales that pass every test, in input order.
    std::vector<ZeltoSale> apply(const std::deque<ZeltoSale>& sales) const;
    // Whether one sale passes every test.
    bool keeps(const ZeltoSale& sale) const;

    bool operator==(const ZeltoSalesFilter&) const = default;
};

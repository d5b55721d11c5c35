#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QStringView>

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

    // What the filter, and the pane's summary, read of one sale, noted side
    // by side for a whole list: a list filtered again and again (a search
    // typed key by key over a year of sales) is read from these rather than
    // from sales spread over the memory. Valid while the sale it notes stays
    // where it is, as it is.
    struct Noted {
        const ZeltoSale* sale = nullptr;
        int64_t number = 0;
        ZeltoDate saleDate;
        int64_t totalCents = 0;
        // Every payment part's amount, a cancelled sale's included.
        int64_t paidCents = 0;
        // One bit for each method of kZeltoPaymentMethods the method filter
        // lets the sale through for.
        unsigned methods = 0;
        bool canceled = false;
        QStringView customer;
        QStringView notes;
        // Empty for a sale that is not cancelled.
        QStringView reason;
    };
    static std::vector<Noted> note(const std::deque<ZeltoSale>& sales);

    // The sales that pass every test, in input order.
    std::vector<ZeltoSale> apply(const std::deque<ZeltoSale>& sales) const;
    // The same among noted sales, as places in `noted` rather than copies.
    std::vector<const Noted*> kept(const std::vector<Noted>& noted) const;
    // The same among `candidates`, which keep their order.
    std::vector<const Noted*> kept(const std::vector<const Noted*>& candidates) const;
    // Whether every sale this filter keeps is one `wider` keeps as well:
    // the same method, day and status, and a search that contains the
    // other's (a search typed on). What `wider` kept is then all this one
    // needs to look at.
    bool narrows(const ZeltoSalesFilter& wider) const;

    bool operator==(const ZeltoSalesFilter&) const = default;
};

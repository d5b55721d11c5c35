#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/sale/ZeltoConnectedSaleContext.h"

// The way out of a sale whose answer was lost: the branch's sales list is
// read for the order the sale may have made, and the sale is settled with
// it when exactly one order is this sale. When none is, and no request of
// the sale can still be on its way, a person may give the sale up.
namespace ZeltoConnectedSaleSearch {

// How long a request of the sale may still reach the service after it
// left: the transport gives up after 70 s at the most, and the service's
// own queues and retries end within a few minutes. A read that finds
// nothing proves the sale absent only when it began this long after the
// last send.
constexpr std::chrono::minutes kInFlight{10};
// The most pages of 30 read in one search. The list runs newest first, so
// this bounds only a search for a sale older than 6,000 of the branch's
// sales; such a search ends unfinished, and proves nothing.
constexpr int64_t kLargestPageCount = 200;

// What one page of the list holds for the search.
struct PageScan {
    // The orders of the page that may be the sale: its total, not cancelled
    // or refunded, dated no earlier than the window or undated.
    std::vector<QString> candidates;
    // Dates of the page from first to last, the undated left out.
    QDateTime newest;
    QDateTime oldest;
    int64_t pageCount = 1;
};

// One page of the list as the service sent it (`page` asked for), scanned
// for a sale of `totalCents` made no earlier than `from`. Throws
// ZeltoConnectedError::invalidResponse for a page it cannot trust.
PageScan scan(const QByteArray& reply, int64_t page, int64_t totalCents, const QDateTime& from);

struct Outcome {
    enum class Kind { settled, none, several };
    Kind kind = Kind::none;
    // The sale completed with the order found, or linked to it for its
    // card charge (settled).
    std::optional<ZeltoConnectedSaleJournal::Entry> entry;
    // How many orders proved to be the sale (several).
    int count = 0;
};

// Reads the list as `reader` (any operator of the register) for `entry`'s
// order, reads each candidate back and verifies it against the stored
// request and quote. Exactly one verified order, not linked to another
// sale: the entry is completed with it, or, for a sale whose card charge
// is still to be sent, linked to it for that charge. Throws the reads'
// errors, the journal's, and ZeltoError::invalid when the list runs past
// kLargestPageCount pages.
QCoro::Task<Outcome> search(ZeltoConnectedSaleContext context, ZeltoConnectedOwner reader,
                            ZeltoConnectedSaleJournal::Entry entry);

}  // namespace ZeltoConnectedSaleSearch

/*
 * Turns a sale with no known answer into a settled, undecided or unfound one. The list pages are
 * first filtered cheaply by total, state and date, and the orders left are then read one by one
 * and verified against the stored quote and request. The number that pass decides the outcome, and
 * the journal entry is claimed only when that number is one. A failed read ends the search with
 * its error, so an incomplete look is not reported as an absent sale.
 */
#include "connected/sale/ZeltoConnectedSaleSearch.h"

#include <algorithm>

#include "connected/reports/ZeltoConnectedSalesPage.h"
#include "connected/sale/ZeltoConnectedSaleFinish.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleWireError.h"
#include "domain/ZeltoError.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using Status = ZeltoConnectedSaleSummary::Status;

// A verified order that is the sale.
struct Match {
    QString id;
    QByteArray data;
    ZeltoConnectedSaleReceipt receipt;
};

}  // namespace

ZeltoConnectedSaleSearch::PageScan ZeltoConnectedSaleSearch::scan(const QByteArray& reply, int64_t page, int64_t totalCents,
                                                                  const QDateTime& from)
{
    const ZeltoConnectedSalesPage decoded = ZeltoConnectedSalesPage::decode(reply, page);
    PageScan result;
    result.pageCount = decoded.pageCount;
    for (const ZeltoConnectedSaleSummary& sale : decoded.sales) {
        // Dates are taken before the filters below, since sales of other amounts or cancelled ones
        // also show how far back the page reaches.
        if (sale.date) {
            if (!result.newest.isValid() || *sale.date > result.newest)
                result.newest = *sale.date;
            if (!result.oldest.isValid() || *sale.date < result.oldest)
                result.oldest = *sale.date;
        }
        if (sale.totalCents != totalCents || sale.status == Status::canceled || sale.status == Status::refunded)
            continue;
        // An undated sale stays a candidate: nothing shows it is too old, and the full order is
        // checked later.
        if (sale.date && *sale.date < from)
            continue;
        result.candidates.push_back(sale.id);
    }
    return result;
}

QCoro::Task<ZeltoConnectedSaleSearch::Outcome> ZeltoConnectedSaleSearch::search(ZeltoConnectedSaleContext context,
                                                                                ZeltoConnectedOwner reader,
                                                                                Journal::Entry entry)
{
    const ZeltoConnectedSaleFinish::Stored stored = ZeltoConnectedSaleFinish::stored(entry);
    const QDateTime from =
        entry.preparedAt().addSecs(-std::chrono::seconds(ZeltoConnectedSaleWire::kOrderPredatesSale).count());

    // The list runs newest first: once a page reaches orders older than the
    // sale, the pages after it hold none that could be it. A list seen out
    // of that order is read to its end.
    std::vector<QString> candidates;
    QDateTime previousOldest;
    bool newestFirst = true;
    for (int64_t page = 1;; ++page) {
        auto reading = context.transport->saleHistory(page, reader);
        const QByteArray reply = co_await reading;
        const PageScan scanned = scan(reply, page, entry.totalCents(), from);
        candidates.insert(candidates.end(), scanned.candidates.begin(), scanned.candidates.end());
        // With 10:05 as the oldest date so far, a page whose newest is 10:20 breaks the order for
        // good; an equal date does not.
        if (previousOldest.isValid() && scanned.newest.isValid() && scanned.newest > previousOldest)
            newestFirst = false;
        if (scanned.oldest.isValid())
            previousOldest = scanned.oldest;
        if (page >= scanned.pageCount || (newestFirst && scanned.oldest.isValid() && scanned.oldest < from))
            break;
        // Tested after the normal end, so a list of exactly 200 pages finishes and one of 201
        // throws once page 200 is read.
        if (page >= kLargestPageCount)
            throw ZeltoError::invalid(QStringLiteral(
                "La sucursal tiene demasiadas ventas desde este cobro para revisarlas desde la caja. Consulta la venta en "
                "la sección de ventas de Quembino."));
    }

    std::vector<Match> matches;
    for (const QString& id : candidates) {
        // An order listed on two pages must count once, or a single sale would come out as
        // several.
        if (std::any_of(matches.begin(), matches.end(), [&](const Match& m) { return m.id == id; })
            || context.journal.linkedElsewhere(entry, id))
            continue;
        auto reading = context.transport->saleOrder(id, reader);
        const QByteArray data = co_await reading;
        // Only a failed verification rules a candidate out; errors of the read above pass through.
        try {
            ZeltoConnectedSaleReceipt receipt =
                ZeltoConnectedSaleWire::receipt(data, id, stored.quote, stored.intent, std::nullopt);
            ZeltoConnectedSaleWire::requireMadeFor(receipt, entry.preparedAt());
            matches.push_back({id, data, std::move(receipt)});
        } catch (const ZeltoConnectedSaleWireError&) {
            // Another sale of the same amount.
        }
    }

    if (matches.empty())
        co_return Outcome{};
    if (matches.size() > 1)
        co_return Outcome{Outcome::Kind::several, std::nullopt, int(matches.size())};
    const Match& found = matches.front();
    // A card sale's order owes its card part until the terminal charges it:
    // finding it settles which order the charge is for, not the sale, whose
    // completion checks the rest once the card is paid.
    if (entry.terminal()) {
        Journal::Claim claim = context.journal.claimToSettle(entry);
        co_return Outcome{Outcome::Kind::settled, context.journal.linkFound(claim, found.id), 1};
    }
    // Runs before the claim, so a refusal thrown here leaves the entry unsettled.
    if (context.verifyCounterSettlement) {
        auto settled = context.verifyCounterSettlement(stored.intent, entry, found.id);
        co_await settled;
    }
    // Nothing is awaited between claiming and settling, so no other task on this thread can come
    // in between.
    Journal::Claim claim = context.journal.claimToSettle(entry);
    const Journal::Entry settled = context.journal.settle(
        claim, {found.id, found.receipt.orderNumber, found.receipt.totalCents, found.receipt.paidCents,
                found.receipt.remainingCents, found.data});
    co_return Outcome{Outcome::Kind::settled, settled, 1};
}

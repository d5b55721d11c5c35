#include "connected/reports/ZeltoConnectedSalesPage.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "connected/session/ZeltoCancelled.h"

namespace {

// One of the two reads of the pending page, its failure kept rather than
// thrown so that the other read can still be ended first.
struct Outcome {
    std::optional<ZeltoConnectedSalesPage> page;
    std::exception_ptr failure;
    // Ended because the other read failed first.
    bool cancelled = false;
};

QCoro::Task<Outcome> readDecoded(ZeltoConnectedSalesPage::ReadByStatus read, ZeltoConnectedSaleSummary::Status status,
                                 int64_t page, ZeltoCancelToken cancel)
{
    Outcome outcome;
    try {
        auto reading = read(status, cancel);
        const QByteArray reply = co_await reading;
        outcome.page = ZeltoConnectedSalesPage::decode(reply, page);
    } catch (const ZeltoCancelled&) {
        outcome.failure = std::current_exception();
        outcome.cancelled = true;
    } catch (...) {
        outcome.failure = std::current_exception();
        // The other read is of no use now: it ends rather than waits.
        cancel.cancel();
    }
    co_return outcome;
}

bool isOpenBalance(const ZeltoConnectedSaleSummary& sale)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    return sale.paidCents && sale.remainingCents && *sale.remainingCents >= 1
           && *sale.paidCents + *sale.remainingCents == sale.totalCents
           && (sale.status == Status::pending || sale.status == Status::cod_pending);
}

}  // namespace

QCoro::Task<ZeltoConnectedSalesPage> ZeltoConnectedSalesPage::pending(int64_t page, ReadByStatus read,
                                                                      ZeltoCancelToken cancel)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    // The two reads share a token of their own: a failure of one ends the
    // other without cancelling the caller's work.
    const ZeltoCancelToken reads;
    ZeltoCancelNotifier* inner = reads.notifier();
    QObject::connect(cancel.notifier(), &ZeltoCancelNotifier::cancelled, inner, [inner] { inner->cancel(); });
    if (cancel.isCancelled())
        reads.cancel();
    // Both start here, before either is awaited.
    auto pendingRead = readDecoded(read, Status::pending, page, reads);
    auto deliveryRead = readDecoded(read, Status::cod_pending, page, reads);
    const Outcome first = co_await pendingRead;
    const Outcome second = co_await deliveryRead;
    cancel.throwIfCancelled();
    // The pending read's own failure first; a read ended by the other's
    // failure is no failure of its own.
    for (const Outcome* each : {&first, &second})
        if (each->failure && !each->cancelled)
            std::rethrow_exception(each->failure);
    for (const Outcome* each : {&first, &second})
        if (each->failure)
            std::rethrow_exception(each->failure);

    ZeltoConnectedSalesPage result;
    result.page = page;
    result.pageCount = std::max(first.page->pageCount, second.page->pageCount);
    std::set<QString> kept;
    for (const ZeltoConnectedSalesPage* each : {&*first.page, &*second.page})
        for (const ZeltoConnectedSaleSummary& sale : each->sales)
            if (isOpenBalance(sale) && kept.insert(sale.id).second)
                result.sales.push_back(sale);
    // Newest first; an undated row counts as the most distant past.
    std::stable_sort(result.sales.begin(), result.sales.end(),
                     [](const ZeltoConnectedSaleSummary& a, const ZeltoConnectedSaleSummary& b) {
                         if (!b.date)
                             return bool(a.date);
                         return a.date && *a.date > *b.date;
                     });
    co_return result;
}

/*
 * Resolves one code in a fixed order: the product first, an order only when no product answers,
 * and the add only when canAdd allows it. Every failure or cancellation returns early with settled
 * still false, which is how the caller tells a verdict from an attempt worth repeating.
 */
#include "connected/workspace/ZeltoConnectedCodeScan.h"

#include "connected/session/ZeltoCancelled.h"
#include "ui/ZeltoOperationWidgets.h"

namespace ZeltoConnectedCodeScan {

QCoro::Task<Outcome> run(QString code, int64_t quantity, Steps steps)
{
    Outcome outcome;
    try {
        auto finding = steps.product(code);
        outcome.lookup = co_await finding;
    } catch (const ZeltoCancelled&) {
        co_return outcome;
    } catch (const std::exception& error) {
        outcome.notice = ZeltoOperationWidgets::failureText(error);
        co_return outcome;
    }
    if (!outcome.lookup) {
        bool opened = false;
        try {
            auto opening = steps.findOrder(code);
            opened = co_await opening;
        } catch (const ZeltoCancelled&) {
            co_return outcome;
        } catch (const std::exception& error) {
            outcome.notice = ZeltoOperationWidgets::failureText(error);
            co_return outcome;
        }
        if (!opened)
            outcome.notice = kNoMatch;
        outcome.settled = true;
        co_return outcome;
    }
    // Asked after the awaited product read, so the answer fits the order as it is at the add, not
    // at the start.
    if (steps.canAdd()) {
        try {
            steps.add(*outcome.lookup, quantity);
        } catch (const ZeltoCancelled&) {
            co_return outcome;
        } catch (const std::exception& error) {
            // lookup stays filled here, so a refused add still reports its article.
            outcome.notice = ZeltoOperationWidgets::failureText(error);
            co_return outcome;
        }
        outcome.added = true;
    } else {
        outcome.notice = kOrderLocked;
    }
    outcome.settled = true;
    co_return outcome;
}

}  // namespace ZeltoConnectedCodeScan

#include "connected/cash/ZeltoCashSheetAttempt.h"

#include <QDialog>
#include <QLabel>

#include "connected/session/ZeltoCancelled.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

// What an action threw before it began, as if it had thrown while running.
QCoro::Task<> rethrown(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
    co_return;
}

}  // namespace

QCoro::Task<ZeltoCashSheetAttempt> ZeltoCashSheetAttempt::of(const Start& start)
{
    // Not a coroutine itself: `start` is called here and kept nowhere.
    try {
        return settle(start());
    } catch (...) {
        return settle(rethrown(std::current_exception()));
    }
}

QCoro::Task<ZeltoCashSheetAttempt> ZeltoCashSheetAttempt::settle(QCoro::Task<> running)
{
    ZeltoCashSheetAttempt attempt;
    try {
        co_await running;
        attempt.done = true;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        attempt.failure = ZeltoOperationWidgets::failureText(error);
    }
    co_return attempt;
}

QCoro::Task<> ZeltoCashSheetAttempt::confirm(QPointer<QDialog> sheet, QLabel* failureLine,
                                             std::function<void(bool)> setSaving, const Start& start)
{
    if (!sheet)
        co_return;
    ZeltoOperationWidgets::showFailure(failureLine, QString());
    setSaving(true);
    // `start` is used before the first wait only.
    QCoro::Task<ZeltoCashSheetAttempt> running = of(start);
    const ZeltoCashSheetAttempt attempt = co_await running;
    if (!sheet)
        co_return;
    if (attempt.failure)
        ZeltoOperationWidgets::showFailure(failureLine, *attempt.failure);
    setSaving(false);
    if (attempt.done)
        sheet->accept();
}

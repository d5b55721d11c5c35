/*
 * Turns the end of an awaited action into a value: of() sorts success, cancellation and failure,
 * and finish() applies the result to the sheet.
 */
#include "connected/cash/ZeltoConnectedCashSheetOutcome.h"

#include <exception>

#include <QDialog>
#include <QLabel>

#include "connected/session/ZeltoCancelled.h"
#include "ui/ZeltoOperationWidgets.h"

QCoro::Task<ZeltoConnectedCashSheetOutcome> ZeltoConnectedCashSheetOutcome::of(QCoro::Task<> action)
{
    ZeltoConnectedCashSheetOutcome outcome;
    // Cancellation is caught first and sets neither field, so finish() then changes nothing.
    try {
        co_await action;
        outcome.done = true;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        outcome.failure = ZeltoOperationWidgets::failureText(error);
    }
    co_return outcome;
}

void ZeltoConnectedCashSheetOutcome::finish(QDialog& sheet, QLabel* failureLine) const
{
    if (done) {
        sheet.accept();
        return;
    }
    if (failure)
        ZeltoOperationWidgets::showFailure(failureLine, *failure);
}

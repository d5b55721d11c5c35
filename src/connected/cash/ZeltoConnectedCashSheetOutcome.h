#pragma once

#include <optional>

#include <QString>

class QDialog;
class QLabel;

#include <qcoro/qcorotask.h>

// How the action a cash sheet awaits ended: done, refused with the
// sentence to show, or cancelled, which nobody waits for (no sentence, and
// the sheet stays as it is).
struct ZeltoConnectedCashSheetOutcome {
    bool done = false;
    std::optional<QString> failure;

    // Awaits `action` and says how it ended; never throws.
    static QCoro::Task<ZeltoConnectedCashSheetOutcome> of(QCoro::Task<> action);

    // Closes `sheet` once done; otherwise shows the sentence, if any, in its
    // failure line and leaves it open with what was typed.
    void finish(QDialog& sheet, QLabel* failureLine) const;
};

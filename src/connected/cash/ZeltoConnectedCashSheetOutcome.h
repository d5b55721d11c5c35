#pragma once

#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

// How the action a cash sheet awaits ended: done, refused with the
// sentence to show, or cancelled, which nobody waits for (no sentence, and
// the sheet stays as it is).
struct ZeltoConnectedCashSheetOutcome {
    bool done = false;
    std::optional<QString> failure;

    // Awaits `action` and says how it ended; never throws.
    static QCoro::Task<ZeltoConnectedCashSheetOutcome> of(QCoro::Task<> action);
};

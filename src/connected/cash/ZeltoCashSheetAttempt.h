#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QDialog;
class QLabel;

// How one awaited action of a cash sheet ended: done, refused with the
// sentence the sheet shows, or cancelled, which nobody waits for and so
// shows nothing and closes nothing.
struct ZeltoCashSheetAttempt {
    // Begins the action. Called at once and never kept: the coroutine it
    // starts must not rely on it afterwards.
    using Start = std::function<QCoro::Task<>()>;

    bool done = false;
    std::optional<QString> failure;

    // Begins the action and awaits it; whatever it throws, at once or
    // later, ends in the attempt.
    static QCoro::Task<ZeltoCashSheetAttempt> of(const Start& start);

    // The confirming action of `sheet`: saving (told through `setSaving`)
    // with its failure line cleared while it runs; then the sheet closes
    // when it is done, or shows the refusal in `failureLine`. A sheet gone
    // meanwhile is left alone.
    static QCoro::Task<> confirm(QPointer<QDialog> sheet, QLabel* failureLine, std::function<void(bool)> setSaving,
                                 const Start& start);

private:
    static QCoro::Task<ZeltoCashSheetAttempt> settle(QCoro::Task<> running);
};

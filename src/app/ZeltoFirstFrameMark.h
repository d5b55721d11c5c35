#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QWidget;

// Notes the moment a window's first frame showing a chosen part of it has
// been drawn: painted and handed to the window system. A start timed from
// outside the program (a benchmark that starts it as a new process) reads
// that moment from a file: with kVariable naming one, the program writes
// the monotonic clock's milliseconds there and ends.
class ZeltoFirstFrameMark : public QObject {
public:
    static constexpr const char* kVariable = "ZELTO_FIRST_FRAME_MARK";

    // `counts` tells whether a widget of `window` that paints is the part
    // awaited; `drawn` runs once, when the frame of its first paint is done.
    ZeltoFirstFrameMark(QWidget& window, std::function<bool(const QWidget&)> counts, std::function<void()> drawn);
    ~ZeltoFirstFrameMark() override;

    // From kVariable's file on: watches `window` (before its show()) and,
    // once its first frame holding a counted widget is drawn, writes the
    // monotonic clock there and quits the event loop. Does nothing when
    // kVariable is not set.
    static void markFromEnvironment(QWidget& window, std::function<bool(const QWidget&)> counts);

    // The monotonic clock, in milliseconds, as a process started beside
    // this one reads it.
    static double monotonicMilliseconds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
    std::function<bool(const QWidget&)> m_counts;
    std::function<void()> m_drawn;
    bool m_done = false;
    bool m_painting = false;
    bool m_delivering = false;
};

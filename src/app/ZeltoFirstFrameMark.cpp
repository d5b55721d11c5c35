/*
 * Watches the whole application's events until one frame of the given window has painted a counted
 * widget, then runs a callback once. The event filter delivers the window's expose and update
 * requests itself, and paint events that arrive during that delivery set the flag it checks
 * afterwards. The environment entry point supplies a callback that writes the time to a file and
 * quits.
 */
#include "app/ZeltoFirstFrameMark.h"

#include <ctime>

#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <QWindow>

ZeltoFirstFrameMark::ZeltoFirstFrameMark(QWidget& window, std::function<bool(const QWidget&)> counts,
                                         std::function<void()> drawn)
    : QObject(&window), m_window(window), m_counts(std::move(counts)), m_drawn(std::move(drawn))
{
    qApp->installEventFilter(this);
}

ZeltoFirstFrameMark::~ZeltoFirstFrameMark()
{
    qApp->removeEventFilter(this);
}

void ZeltoFirstFrameMark::markFromEnvironment(QWidget& window, std::function<bool(const QWidget&)> counts)
{
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty())
        return;
    new ZeltoFirstFrameMark(window, std::move(counts), [path] {
        const double drawnAt = monotonicMilliseconds();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(drawnAt, 'f', 3));
        // Queued, so the quit runs from the event loop after the frame's delivery has unwound,
        // even when the file could not be opened.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}

double ZeltoFirstFrameMark::monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // For example, 2 s and 500,000,000 ns give 2500.0.
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

bool ZeltoFirstFrameMark::eventFilter(QObject* watched, QEvent* event)
{
    if (m_done)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint) {
        if (!m_painting && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            m_painting = widget->window() == &m_window && m_counts(*widget);
        }
        return false;
    }
    // A frame is drawn while the window's expose or update request is
    // delivered: this filter delivers it itself, past itself, to know when
    // the painting and the flush to the window system are over.
    if (m_delivering || (type != QEvent::Expose && type != QEvent::UpdateRequest))
        return false;
    if (watched != &m_window && watched != m_window.windowHandle())
        return false;
    m_painting = false;
    m_delivering = true;
    // This send passes through the filter again; m_delivering makes that pass return false, so the
    // event reaches its receiver instead of recursing.
    QCoreApplication::sendEvent(watched, event);
    m_delivering = false;
    if (m_painting) {
        m_done = true;
        m_drawn();
    }
    // The event has already been delivered above; returning false would deliver it a second time.
    return true;
}

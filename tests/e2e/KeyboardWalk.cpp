/*
 * Drives a window by keyboard alone and reports where the focus lands. Key presses go to the
 * widget that holds the focus once the window is active, and tabUntil repeats them to collect the
 * stops of a tab walk. The geometric helpers then tell whether one stop follows another in reading
 * order.
 */
#include "e2e/KeyboardWalk.h"

#include <QApplication>
#include <QTest>

#include "app/ZeltoMainWindow.h"
#include "e2e/ProgramDriver.h"

namespace KeyboardWalk {

using ProgramDriver::Fault;

void settle()
{
    QTest::qWait(50);
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible())
        return;
    // A modal window comes first, as it blocks input to the main window behind it.
    QWidget* top = QApplication::activeModalWidget();
    if (!top)
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && qobject_cast<ZeltoMainWindow*>(window))
                top = window;
    if (!top)
        return;
    top->activateWindow();
    [[maybe_unused]] const bool activated = QTest::qWaitForWindowActive(top);
}

QWidget* focused()
{
    // Without an active window Qt reports no focus widget, so activation is restored before
    // asking.
    settle();
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

QString describe(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    QString text = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                  : widget->objectName();
    if (!widget->accessibleName().isEmpty())
        text += QStringLiteral(" “") + widget->accessibleName() + QStringLiteral("”");
    return text;
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = focused();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        throw Fault("no window takes the keys");
    QTest::keyClick(target, key, modifiers);
    settle();
}

void typeKeys(const QString& text)
{
    QWidget* target = focused();
    if (!target)
        throw Fault("nothing takes the typed text");
    QTest::keyClicks(target, text);
}

QRect place(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
}

bool comesAfter(const QWidget* previous, const QWidget* next)
{
    const QRect a = place(previous);
    const QRect b = place(next);
    // With `a` at y 0 and 30 high, its bottom is 29: a widget at y 10 shares the line and must not
    // start further left, while one at y 29 is on the next line and may.
    const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
    return sameLine ? b.left() >= a.left() : b.top() >= a.bottom() - 1;
}

QList<QWidget*> tabUntil(const std::function<bool(const QWidget*)>& until, int limit)
{
    QList<QWidget*> stops;
    for (int pressed = 0; pressed < limit; ++pressed) {
        press(Qt::Key_Tab);
        // Null when nothing has the focus, so `until` must accept null. The matching stop is
        // included; after `limit` presses the list comes back without a match.
        stops << focused();
        if (until(stops.last()))
            break;
    }
    return stops;
}

}  // namespace KeyboardWalk

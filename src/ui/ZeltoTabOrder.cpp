#include "ui/ZeltoTabOrder.h"

#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>

namespace ZeltoTabOrder {

namespace {

// Marks a scroll area already kept in sight.
constexpr const char* kKept = "zeltoFocusKeptInSight";

// Chains `control` after `previous`, then the controls inside it in the
// order they were made; a window inside it (a sheet) keeps its own chain.
void chainTree(QWidget*& previous, QWidget* control)
{
    if (control->focusPolicy() & Qt::TabFocus) {
        QWidget::setTabOrder(previous, control);
        previous = control;
    }
    for (QObject* child : control->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
            chainTree(previous, static_cast<QWidget*>(child));
}

// The last control chainTree() puts in order in `control`'s tree, or none.
QWidget* lastStop(QWidget* control)
{
    const QObjectList& children = control->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if ((*child)->isWidgetType() && !static_cast<QWidget*>(*child)->isWindow())
            if (QWidget* stop = lastStop(static_cast<QWidget*>(*child)))
                return stop;
    return control->focusPolicy() & Qt::TabFocus ? control : nullptr;
}
// Sees every widget as it is polished for its first show, and hands the
// scroll areas to keepFocusInSight; keeps the place of a focus that a
// control lost by being turned off, and gives it back.
class FocusRule final : public QObject {
public:
    explicit FocusRule(QObject* parent) : QObject(parent)
    {
        connect(qApp, &QApplication::focusChanged, this, &FocusRule::focusChanged);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            auto* area = qobject_cast<QScrollArea*>(watched);
            if (area && !area->property(kKept).toBool())
                keepFocusInSight(area);
        } else if (event->type() == QEvent::EnabledChange && watched == m_turnedOff && m_turnedOff->isEnabled()) {
            giveBack();
        } else if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            // Qt hands the focus of a control going out of sight to the
            // next one, and leaves it on the hidden one when none can take
            // it.
            auto* going = static_cast<QWidget*>(watched);
            const QWidget* focus = QApplication::focusWidget();
            if (focus && !going->isWindow() && (going == focus || going->isAncestorOf(focus))
                && going->window() == QApplication::activeWindow())
                m_lostIn = going->window();
        } else if ((event->type() == QEvent::Show || event->type() == QEvent::EnabledChange) && m_lostIn && !m_turnedOff
                   && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == m_lostIn) {
            findAgain();
        }
        return false;
    }

private:
    void focusChanged(QWidget* old, QWidget* now)
    {
        keepInSight(old, now);
        // Gone from the window the person works in without going anywhere:
        // what held it was turned off, and nothing else could take it then.
        m_lostIn = old && !now && !old->isEnabled() && old->window() == QApplication::activeWindow() ? old->window()
                                                                                                : nullptr;
        // Qt moves the focus from a control as it is turned off (the
        // control is off by then); when the control it moved to is turned
        // off in turn, the first one keeps its claim.
        if (old && !old->isEnabled() && (!m_turnedOff || old != m_movedTo)) {
            m_turnedOff = old;
        } else if (!(old && !old->isEnabled() && old == m_movedTo)) {
            m_turnedOff = nullptr;
            return;
        }
        m_movedTo = now;
    }

    // The control that took the focus is scrolled into sight in each kept
    // area that holds it. Qt passing on the focus of a control turned off
    // or hidden, or leaving it on the page that holds it (a button pressed
    // with the mouse while its request is out), moves no page under the
    // pointer.
    static void keepInSight(QWidget* old, QWidget* now)
    {
        if (!now || now->focusPolicy() == Qt::NoFocus || (old && (!old->isEnabled() || !old->isVisible())))
            return;
        for (QWidget* above = now->parentWidget(); above && !above->isWindow(); above = above->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(above);
                area && area->property(kKept).toBool() && area->widget() && area->widget()->isAncestorOf(now))
                area->ensureWidgetVisible(now, 0, 0);
    }

    // Back from nowhere or from a button Qt passed it to, where a Return
    // meant for the control would press it ("Cerrar"); a field it landed
    // in may be where the screen put it on purpose.
    void giveBack()
    {
        QWidget* control = std::exchange(m_turnedOff, nullptr);
        const bool passedOn = !m_movedTo || qobject_cast<QAbstractButton*>(m_movedTo.data());
        if (control->isVisible() && QApplication::focusWidget() == m_movedTo && passedOn
            && (!m_movedTo || m_movedTo->window() == control->window()))
            control->setFocus(Qt::OtherFocusReason);
    }

    // The window's first control takes the focus as soon as one can.
    void findAgain()
    {
        if (QApplication::activeWindow() != m_lostIn)
            return;
        const QWidget* focus = QApplication::focusWidget();
        if (focus && focus->isVisible() && focus->isEnabled()) {
            m_lostIn = nullptr;
            return;
        }
        if (QWidget* first = firstStop(m_lostIn)) {
            m_lostIn = nullptr;
            first->setFocus(Qt::OtherFocusReason);
        }
    }

    // The control that lost the focus by being turned off, and where the
    // focus went then (nowhere: nullptr).
    QPointer<QWidget> m_turnedOff;
    QPointer<QWidget> m_movedTo;
    // The window whose focus went nowhere.
    QPointer<QWidget> m_lostIn;
};

// Waits for a sheet's first control to take the focus, watching every
// widget of the window of `area` as it is shown or turned on; gone once it
// gave the focus, once the person went on by himself, or with `area`.
class OpeningFocus final : public QObject {
public:
    OpeningFocus(QWidget* area, std::function<QWidget*()> first)
        : QObject(area), m_area(area), m_first(std::move(first))
    {
        qApp->installEventFilter(this);
    }

    // Gives the focus now if the control can take it.
    void tryNow()
    {
        QWidget* first = m_first();
        if (!first || !first->isVisible() || !first->isEnabled())
            return;
        first->setFocus(Qt::OtherFocusReason);
        end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every event of the program passes here while the sheet waits:
        // its type first, the window only for the few that matter.
        const QEvent::Type type = event->type();
        const bool shown = type == QEvent::Show || type == QEvent::EnabledChange;
        const bool pressed = type == QEvent::KeyPress || type == QEvent::MouseButtonPress;
        if (m_ended || !(shown || pressed) || !watched->isWidgetType()
            || static_cast<QWidget*>(watched)->window() != m_area->window())
            return false;
        if (shown)
            tryNow();
        else
            end();
        return false;
    }

private:
    void end()
    {
        m_ended = true;
        qApp->removeEventFilter(this);
        deleteLater();
    }

    QWidget* m_area;
    std::function<QWidget*()> m_first;
    bool m_ended = false;
};

}  // namespace

void follow(QWidget* anchor, const std::vector<QWidget*>& parts, size_t from)
{
    const auto inWindow = [anchor](QWidget* part) { return part && part->window() == anchor->window(); };
    QWidget* previous = anchor;
    for (size_t index = std::min(from, parts.size()); index > 0; --index) {
        QWidget* stop = inWindow(parts[index - 1]) ? lastStop(parts[index - 1]) : nullptr;
        if (stop) {
            previous = stop;
            break;
        }
    }
    for (size_t index = from; index < parts.size(); ++index)
        if (inWindow(parts[index]))
            chainTree(previous, parts[index]);
}

void openOn(QWidget* first)
{
    // The window's own choice until then, and the one it takes as it is
    // shown when the control can take the focus by then.
    first->setFocus(Qt::OtherFocusReason);
    openOn(first, [first] { return first; });
}

void openOn(QWidget* area, std::function<QWidget*()> first)
{
    (new OpeningFocus(area, std::move(first)))->tryNow();
}

QWidget* firstStop(QWidget* area)
{
    for (QWidget* next = area->nextInFocusChain(); next && next != area; next = next->nextInFocusChain())
        if (area->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled())
            return next;
    return nullptr;
}

void focusFirst(QWidget* area)
{
    if (QWidget* first = firstStop(area))
        first->setFocus(Qt::TabFocusReason);
}

QString focusedIn(const QWidget* part)
{
    const QWidget* focus = part ? part->window()->focusWidget() : nullptr;
    return focus && part->isAncestorOf(focus) ? focus->objectName() : QString();
}

void refocus(QWidget* part, const QString& identifier)
{
    if (identifier.isEmpty() || !part)
        return;
    if (auto* again = part->findChild<QWidget*>(identifier); again && again->isEnabled())
        again->setFocus(Qt::OtherFocusReason);
}

void keepFocusInSight(QScrollArea* area)
{
    // The program's rule scrolls it (FocusRule::keepInSight), one watcher
    // for every area rather than one each.
    area->setProperty(kKept, true);
    area->setFocusPolicy(Qt::ClickFocus);
}

void install()
{
    // Once for the application, however many callers set it up.
    static QPointer<FocusRule> installed;
    if (installed)
        return;
    installed = new FocusRule(qApp);
    qApp->installEventFilter(installed);
}

}  // namespace ZeltoTabOrder

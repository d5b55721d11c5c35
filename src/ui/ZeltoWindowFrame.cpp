#include "ui/ZeltoWindowFrame.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QWidget>

namespace {

// A message box sizes itself from what its layout needs at least: an empty
// item of that width laid over its first row makes it as wide as its title
// needs, without a line more.
void widenForTitle(QMessageBox& box, int width)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QMargins around = grid->contentsMargins();
    const int inside = width - around.left() - around.right();
    constexpr const char* kRow = "zeltoTitleRow";
    if (auto* kept = static_cast<QSpacerItem*>(box.property(kRow).value<void*>())) {
        kept->changeSize(inside, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        grid->invalidate();
        return;
    }
    auto* row = new QSpacerItem(inside, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    grid->addItem(row, 0, 0, 1, std::max(1, grid->columnCount()));
    box.setProperty(kRow, QVariant::fromValue(static_cast<void*>(row)));
}

void fitTitle(QDialog& dialog)
{
    const int wanted = ZeltoWindowFrame::titleWidth(dialog.windowTitle());
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        widenForTitle(*box, wanted);
        return;
    }
    // A dialog made narrower than its title, even on purpose, grows to it.
    if (dialog.minimumWidth() < wanted) {
        dialog.setMaximumWidth(std::max(dialog.maximumWidth(), wanted));
        dialog.setMinimumWidth(wanted);
    }
}

bool ruled(const QDialog& dialog)
{
    return dialog.isWindow() && !dialog.windowFlags().testFlag(Qt::FramelessWindowHint);
}

void keepOnScreen(QDialog& dialog)
{
    if (const QScreen* screen = dialog.screen(); screen && dialog.isVisible())
        ZeltoWindowFrame::keepInside(dialog, screen->availableGeometry());
}

// The rule on one dialog, from its first show on.
class FrameRule final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShowToParent && type != QEvent::Resize && type != QEvent::Paint)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !ruled(*dialog))
            return false;
        switch (type) {
        case QEvent::ShowToParent:
            // Shown, sized and placed over its window: kept on the screen
            // at once, and again once drawn, when the window manager has
            // framed it and may have placed it anew.
            dialog->setProperty(kCheckWhenDrawn, true);
            keepOnScreen(*dialog);
            break;
        case QEvent::Resize:
            // A move while it is being shown would keep Qt from placing it
            // over its window: the check waits for the resize to be over.
            if (dialog->isVisible()) {
                dialog->setProperty(kCheckWhenDrawn, true);
                keepOnScreenLater(dialog);
            }
            break;
        default:
            if (dialog->property(kCheckWhenDrawn).toBool()) {
                dialog->setProperty(kCheckWhenDrawn, false);
                keepOnScreenLater(dialog);
            }
            break;
        }
        return false;
    }

private:
    static constexpr const char* kCheckWhenDrawn = "zeltoKeepOnScreenWhenDrawn";

    // Once the event that resized or drew it is over.
    static void keepOnScreenLater(QDialog* dialog)
    {
        constexpr const char* kAsked = "zeltoKeepOnScreenAsked";
        if (dialog->property(kAsked).toBool())
            return;
        dialog->setProperty(kAsked, true);
        QMetaObject::invokeMethod(
            dialog,
            [dialog] {
                dialog->setProperty(kAsked, false);
                keepOnScreen(*dialog);
            },
            Qt::QueuedConnection);
    }
};

// The application's every event passes here: it looks at shows alone, and
// hands each dialog shown to the rule, which then sees only that dialog's
// events (every widget's paint would otherwise pass the rule).
class DialogWatch final : public QObject {
public:
    explicit DialogWatch(QObject* parent) : QObject(parent), m_rule(new FrameRule(this)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (!m_awaitingWindow.empty())
            placeOverShownWindows();
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !ruled(*dialog))
            return false;
        // Before a message box sizes itself in its own show event.
        fitTitle(*dialog);
        // Once per dialog: installing it again only moves it first.
        dialog->installEventFilter(m_rule);
        // Opened over a part not on screen yet (a window not shown, or a
        // part not yet placed in one), Qt placed it over where that part
        // stood alone: it goes over the window that shows the part.
        if (QWidget* parent = dialog->parentWidget(); parent && !parent->window()->isVisible())
            m_awaitingWindow.emplace_back(dialog);
        return false;
    }

private:
    void placeOverShownWindows()
    {
        std::erase_if(m_awaitingWindow, [](const QPointer<QDialog>& dialog) {
            if (!dialog || !dialog->isVisible() || !dialog->parentWidget())
                return true;
            const QWidget* window = dialog->parentWidget()->window();
            if (!window->isVisible())
                return false;
            const QRect framed = dialog->geometry() + ZeltoWindowFrame::margins(*dialog);
            QRect place = framed;
            place.moveCenter(window->geometry().center());
            dialog->move(dialog->pos() + (place.topLeft() - framed.topLeft()));
            keepOnScreen(*dialog);
            return true;
        });
    }

    FrameRule* m_rule;
    // Dialogs shown over a part of a window that was not on screen yet.
    std::vector<QPointer<QDialog>> m_awaitingWindow;
};

}  // namespace

namespace ZeltoWindowFrame {

QMargins margins(const QWidget& window)
{
    const QRect framed = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins known(inner.left() - framed.left(), inner.top() - framed.top(), framed.right() - inner.right(),
                         framed.bottom() - inner.bottom());
    return known.top() > 0 ? known : kAllowance;
}

int titleWidth(const QString& title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleDecorationWidth;
}

void keepInside(QWidget& window, const QRect& bounds)
{
    const QRect framed = window.geometry() + margins(window);
    QRect place = framed;
    if (place.right() > bounds.right())
        place.moveRight(bounds.right());
    if (place.left() < bounds.left())
        place.moveLeft(bounds.left());
    if (place.bottom() > bounds.bottom())
        place.moveBottom(bounds.bottom());
    if (place.top() < bounds.top())
        place.moveTop(bounds.top());
    if (place.topLeft() != framed.topLeft())
        window.move(window.pos() + (place.topLeft() - framed.topLeft()));
}

void install()
{
    static const char* const kName = "zelto-window-frame-rule";
    auto* application = QCoreApplication::instance();
    if (!application || application->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly))
        return;
    auto* watch = new DialogWatch(application);
    watch->setObjectName(QLatin1String(kName));
    application->installEventFilter(watch);
}

}  // namespace ZeltoWindowFrame

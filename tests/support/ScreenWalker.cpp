/*
 * Walks a program's windows by listing what can be pressed, pressing it and comparing the windows
 * shown before and after. walk() reaches a start and hands it to explore(), which presses one
 * control at a time and calls itself for a window that a press opened. Controls are told apart by
 * keys built from names and texts, screens by fingerprints, so both stay comparable after a window
 * was closed and built anew. Between steps settle() runs the event loop; meanwhile a timer closes
 * windows that run a loop of their own, which would otherwise keep a press from returning.
 */
#include "support/ScreenWalker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

// One thing that can be pressed, detached from the window it was found in, so that a list of them
// can outlive the widgets.
struct ScreenWalker::Control {
    // An entry of a menu: pressed after the window's own controls, since
    // many change how the window shows (hide a panel, switch a list).
    bool inMenu = false;
    // What tells it from the other controls of its window, the same on
    // every run: its object name less a trailing record id, else its kind
    // and text.
    QString key;
    // What a person reads on it, for the way to a screen.
    QString label;
    // What `Options::never` is matched against.
    QStringList names;
    // Does the press. The lambdas stored here hold a QPointer to their widget or action, so a
    // control that was deleted meanwhile does nothing.
    std::function<void()> act;
};

namespace {

// Pressing the same control of two records is pressing it once: an object
// name's trailing segments that hold a digit ("-cus-1", "-3f2a…") are a
// record's id.
QString withoutRecord(const QString& name)
{
    // Matches from the end, so a digit in the middle of a name stays: "row-cus-12-3f2a" becomes
    // "row-cus", while "tab2-list" is kept whole, as "list" holds no digit.
    static const QRegularExpression record(QStringLiteral("(-[^-]*[0-9][^-]*)+$"));
    return QString(name).remove(record);
}

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&')).simplified();
}

// A part of a composite control, pressed or chosen through its owner.
bool insideComposite(const QWidget& widget)
{
    // Climbs from the parent, so the composite itself is not counted as inside one, and stops at
    // the window's edge: what holds a separate window does not matter to its contents.
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        if (qobject_cast<const QComboBox*>(up) || qobject_cast<const QAbstractSpinBox*>(up)
            || qobject_cast<const QCalendarWidget*>(up) || qobject_cast<const QTabBar*>(up)
            || qobject_cast<const QScrollBar*>(up))
            return true;
        if (up->isWindow())
            break;
    }
    return false;
}

// The windows a walk counts: no tool tip, no picker's drop-down.
bool counts(const QWidget& window)
{
    // Qt's drop-down container and tip label are recognised by class name, since they are private
    // classes with no public header to cast to.
    return window.isVisible() && window.windowType() != Qt::ToolTip
        && !window.inherits("QComboBoxPrivateContainer") && !window.inherits("QTipLabel");
}

QList<QWidget*> shownWindows()
{
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (counts(*window))
            shown << window;
    return shown;
}

// The program's own windows are walked; Qt's own dialogs and alerts are
// only looked at.
bool walkable(const QWidget& window)
{
    // The two print dialogs are matched by name, which spares this file the print support headers.
    // A window refused here gets an empty list from controls().
    return !qobject_cast<const QMessageBox*>(&window) && !qobject_cast<const QMenu*>(&window)
        && !qobject_cast<const QFileDialog*>(&window) && !qobject_cast<const QColorDialog*>(&window)
        && !window.inherits("QPrintDialog") && !window.inherits("QPageSetupDialog");
}

// Closes a window by the mildest means that works: hide a menu, reject a dialog, close anything
// else, then close and at last hide whatever is still visible. The pointer is guarded because
// closing may delete the window at any of these steps.
void dismiss(QWidget* window)
{
    QPointer<QWidget> guarded(window);
    if (auto* menu = qobject_cast<QMenu*>(window))
        menu->hide();
    else if (qobject_cast<QDialog*>(window)) {
        // A sheet that refuses to close while it saves closes once it saved:
        // hidden unfinished, its owner would still count it open.
        [[maybe_unused]] const bool closed = QTest::qWaitFor(
            [&] {
                // Rejected anew on each poll, not once, so a refusal while saving is followed by
                // another try until the dialog is gone or five seconds have passed.
                if (guarded)
                    qobject_cast<QDialog*>(guarded.data())->reject();
                return !guarded || !guarded->isVisible();
            },
            5000);
    }
    else
        window->close();
    if (guarded && guarded->isVisible())
        guarded->close();
    // Last resort for a window that ignored its close event; left on screen, it would be taken for
    // one opened by a later press.
    if (guarded && guarded->isVisible())
        guarded->hide();
}

// What a window shows, in short: every visible widget's name, place and
// text. Two equal prints are the same screen.
QString fingerprint(const QWidget& window)
{
    // The window's own size is part of the print, so a resize alone makes a new screen.
    QString print = QString::fromLatin1(window.metaObject()->className()) + window.objectName();
    const QSize size = window.size();
    print += QStringLiteral("%1x%2;").arg(size.width()).arg(size.height());
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        // Places are relative to the window, so moving the window on the desktop does not change
        // the print.
        const QRect place(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        print += widget->objectName() + QLatin1Char('@') + QString::number(place.x()) + QLatin1Char(',')
               + QString::number(place.y()) + QLatin1Char(',') + QString::number(place.width()) + QLatin1Char(',')
               + QString::number(place.height());
        // A checked button adds "+", so switching a box on gives another print although its text
        // and place stay the same.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            print += label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            print += button->text() + (button->isChecked() ? QStringLiteral("+") : QString());
        print += QLatin1Char(';');
    }
    return print;
}

// The prints of all counted windows in one string: settle() compares two of these to see whether
// anything changed, including a window that appeared or went.
QString everyWindowPrint()
{
    QString print;
    for (const QWidget* window : shownWindows())
        print += fingerprint(*window) + QLatin1Char('|');
    return print;
}

// What names a control with no object name: its kind, its spoken name or
// text, and the names of what holds it.
QString unnamedKey(const QWidget& widget, const QString& text)
{
    // The nearest named ancestor goes in front: a QPushButton "Guardar" inside "panel-7" gets
    // "panel/QPushButton:Guardar". This keeps equal buttons of two panels apart, yet joins those
    // of two records.
    QString key = QString::fromLatin1(widget.metaObject()->className()) + QLatin1Char(':') + text;
    for (const QWidget* up = widget.parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        if (!up->objectName().isEmpty())
            return withoutRecord(up->objectName()) + QLatin1Char('/') + key;
    return key;
}

QString keyOf(const QWidget& widget, const QString& text)
{
    // Names starting with "qt_" are Qt's own for its inner widgets and say nothing about the
    // program, so such a widget is treated as unnamed.
    if (!widget.objectName().isEmpty() && !widget.objectName().startsWith(QLatin1String("qt_")))
        return withoutRecord(widget.objectName());
    return unnamedKey(widget, text);
}

QString actionKey(const QAction& action)
{
    return action.objectName().isEmpty() ? withoutMnemonic(action.text()) : withoutRecord(action.objectName());
}

// The menu a button carries, or nullptr. Both classes have a menu() of their own; their common
// base QAbstractButton has none.
QMenu* menuOf(const QAbstractButton& button)
{
    if (const auto* tool = qobject_cast<const QToolButton*>(&button))
        return tool->menu();
    if (const auto* push = qobject_cast<const QPushButton*>(&button))
        return push->menu();
    return nullptr;
}

}  // namespace

// Make the walker when the windows that must stay are already shown, and at the event loop level
// the walk will run at: both are recorded here, and what comes later or runs deeper is taken as
// opened by the walk.
ScreenWalker::ScreenWalker(Options options, Look look)
    : m_options(std::move(options)), m_look(std::move(look)), m_standing(shownWindows()),
      m_loopLevel(QThread::currentThread()->loopLevel())
{
    m_running.setInterval(50);
    // The timer also fires inside a nested event loop, the one place where code of the walker can
    // still run while a press is stuck in a dialog's exec().
    QObject::connect(&m_running, &QTimer::timeout, [this] { closeRunning(); });
    m_running.start();
}

ScreenWalker::~ScreenWalker() = default;

bool ScreenWalker::allowed(const Control& control) const
{
    for (const QString& never : m_options.never)
        for (const QString& name : control.names) {
            // An empty name would say nothing, yet a lone "*" would match it.
            if (name.isEmpty())
                continue;
            if (never.endsWith(QLatin1Char('*')) ? name.startsWith(never.chopped(1), Qt::CaseInsensitive)
                                                  : name.compare(never, Qt::CaseInsensitive) == 0)
                return false;
        }
    return true;
}

// Lists what can be pressed in the window as it shows now, in the order of its child widgets.
// Nothing is pressed here, but menus are told they are about to show, so the program's handlers
// for that do run. explore() calls it again before each press, because the list changes with the
// screen.
QList<ScreenWalker::Control> ScreenWalker::controls(QWidget& window) const
{
    QList<Control> found;
    if (!walkable(window))
        return found;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // findChildren() also returns the contents of dialogs parented to this window; the
        // window() test leaves those to the walk of their own window.
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != &window || insideComposite(*widget))
            continue;
        if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            for (QAction* heading : bar->actions()) {
                QMenu* menu = heading->menu();
                if (!menu || !heading->isVisible() || !heading->isEnabled())
                    continue;
                // Menus may be filled or updated in answer to this signal, so it comes before
                // their actions are read.
                Q_EMIT menu->aboutToShow();
                const QString title = withoutMnemonic(heading->text());
                for (QAction* action : menu->actions()) {
                    // An action that leads to a submenu is skipped, and the submenu's entries are
                    // not listed.
                    if (action->isSeparator() || !action->isVisible() || !action->isEnabled() || action->menu())
                        continue;
                    const QString entry = withoutMnemonic(action->text());
                    found << Control{true, QStringLiteral("menu:") + title + QLatin1Char('/') + actionKey(*action),
                                     title + QStringLiteral(" › ") + entry, {action->objectName(), entry},
                                     [action = QPointer<QAction>(action)] {
                                         if (action)
                                             action->trigger();
                                     }};
                }
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QString text = withoutMnemonic(button->text());
            const QString spoken = text.isEmpty() ? button->accessibleName() : text;
            // An icon button without text or spoken name still gets a telling key from its tool
            // tip.
            const QString key = keyOf(*button, spoken.isEmpty() ? button->toolTip() : spoken);
            const QStringList names{button->objectName(), key, text, spoken};
            if (QMenu* menu = menuOf(*button)) {
                // Built as the menu is about to show, as it shows them.
                Q_EMIT menu->aboutToShow();
                for (QAction* action : menu->actions()) {
                    if (action->isSeparator() || !action->isVisible() || !action->isEnabled() || action->menu())
                        continue;
                    const QString entry = withoutMnemonic(action->text());
                    // The button's own names are included, so forbidding the button forbids all
                    // entries of its menu.
                    found << Control{true, key + QLatin1Char('/') + actionKey(*action), spoken + QStringLiteral(" › ") + entry,
                                     names + QStringList{action->objectName(), entry},
                                     [action = QPointer<QAction>(action)] {
                                         if (action)
                                             action->trigger();
                                     }};
                }
                // The button itself is not listed: its entries are triggered directly, without
                // popping the menu up.
                continue;
            }
            found << Control{false, key, spoken.isEmpty() ? key : spoken, names, [button = QPointer<QAbstractButton>(button)] {
                                 if (button)
                                     button->click();
                             }};
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int index = 0; index < tabs->count(); ++index) {
                if (!tabs->isTabEnabled(index) || !tabs->isTabVisible(index))
                    continue;
                const QString text = withoutMnemonic(tabs->tabText(index));
                // Keyed by text and not by index, so a tab keeps its key when another is added
                // before it.
                found << Control{false, keyOf(*tabs, QString()) + QLatin1Char('/') + text, text, {tabs->objectName(), text},
                                 [tabs = QPointer<QTabBar>(tabs), index] {
                                     if (tabs)
                                         tabs->setCurrentIndex(index);
                                 }};
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && !qobject_cast<QHeaderView*>(view)) {
            QAbstractItemModel* model = view->model();
            if (!model)
                continue;
            const int rows = model->rowCount(view->rootIndex());
            // A long list's first row and its last, the one a person
            // scrolls down to.
            QList<int> pressed;
            // With shortList at 12, a list of 12 rows gives all of them and one of 13 gives rows 0
            // and 12.
            for (int row = 0; row < rows; ++row)
                if (rows <= m_options.shortList || row == 0 || row == rows - 1)
                    pressed << row;
            const QString key = keyOf(*view, view->accessibleName());
            for (const int row : pressed) {
                // A long list's rows are keyed "first" and "last", so the last row keeps its key,
                // and is not pressed again, when the list grows from 20 to 21 rows.
                const QString which = rows <= m_options.shortList ? QString::number(row)
                                    : row == 0                   ? QStringLiteral("first")
                                                                 : QStringLiteral("last");
                const QString text = model->index(row, 0, view->rootIndex()).data().toString().simplified();
                // The row's text is its label but not among its names: `never` can forbid a list,
                // not a single row by what it says.
                found << Control{false, key + QStringLiteral("/row-") + which, text.isEmpty() ? key : text,
                                 {view->objectName(), key}, [view = QPointer<QAbstractItemView>(view), row] {
                                     // The list may have lost its model since it was listed, so
                                     // both are asked for again at the press.
                                     if (!view || !view->model())
                                         return;
                                     QModelIndex index = view->model()->index(row, 0, view->rootIndex());
                                     // A hidden column has an empty rectangle and no place to
                                     // click, so the first column with an area is taken.
                                     for (int column = 0; column < view->model()->columnCount(view->rootIndex()); ++column) {
                                         index = view->model()->index(row, column, view->rootIndex());
                                         if (!view->visualRect(index).isEmpty())
                                             break;
                                     }
                                     // Scrolled into view first, since the click lands at the
                                     // row's place in the viewport, which is only known after
                                     // scrolling.
                                     view->scrollTo(index);
                                     QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
                                 }};
            }
        }
    }
    return found;
}

// Polls every 25 ms until two polls in a row match the one before them while the program is idle.
// When the time runs out it simply returns, so a screen with an endless animation slows the walk
// but does not stop it.
void ScreenWalker::settle()
{
    QElapsedTimer waited;
    waited.start();
    QString last;
    int still = 0;
    QString previous;
    while (waited.elapsed() < m_options.settleMilliseconds) {
        QTest::qWait(25);
        const QString now = everyWindowPrint();
        // Without an `idle` function, the unchanged picture alone decides.
        const bool idle = !m_options.idle || m_options.idle();
        if (now == last && idle) {
            if (++still >= 2)
                return;
        } else {
            // A busy program starts the count again even if nothing moved on screen, as its answer
            // may still change it.
            still = 0;
            previous = last;
            last = now;
        }
    }
    // Tells which widgets kept changing: the parts of the last print that the one before it
    // lacked, at most eight.
    if (qEnvironmentVariableIsSet("ZELTO_WALK_DEBUG")) {
        const QStringList a = previous.split(QLatin1Char(';')), b = last.split(QLatin1Char(';'));
        QStringList diff;
        for (const QString& part : b)
            if (!a.contains(part))
                diff << part;
        fprintf(stderr, "UNSETTLED: %s\n", qPrintable(diff.mid(0, 8).join(QStringLiteral(" | "))));
    }
}

// Takes popups before modal dialogs and those before other windows, because a popup or modal
// window blocks input to what lies under it. The top is looked up anew after each closing, as one
// window's end may close or open others.
void ScreenWalker::closeOpened()
{
    // Bounded, so that a window which comes back each time it is closed cannot hold the walk
    // forever.
    for (int round = 0; round < 30; ++round) {
        QWidget* open = QApplication::activePopupWidget();
        if (!open && QApplication::activeModalWidget() && !m_standing.contains(QApplication::activeModalWidget()))
            open = QApplication::activeModalWidget();
        if (!open)
            for (QWidget* window : shownWindows())
                if (!m_standing.contains(window))
                    open = window;
        if (!open)
            break;
        dismiss(open);
        QTest::qWait(0);
    }
    settle();
}

// Passes the window on unless an equal print was seen before. The set lasts as long as the walker,
// so a screen reached by two ways, or in two walks, is reported once, with the first way.
void ScreenWalker::lookAt(QWidget& window, const QString& where)
{
    const QString print = fingerprint(window);
    if (!m_seen.insert(print).second)
        return;
    ++m_looked;
    m_look(window, where);
}

// Called by the timer; ends a nested loop by looking at its window and dismissing it, after which
// the press that opened it can return. It leaves alone the windows that stood at the beginning and
// those run while the start is being reached.
void ScreenWalker::closeRunning()
{
    // A loop deeper than the walker's own is a window's (a dialog or a
    // menu run to its end, maybe from an answer that came in meanwhile).
    if (m_closingRunning || m_reaching > 0 || QThread::currentThread()->loopLevel() <= m_loopLevel)
        return;
    QWidget* running = QApplication::activePopupWidget();
    if (!running)
        running = QApplication::activeModalWidget();
    if (!running || m_standing.contains(running) || !running->isVisible())
        return;
    // settle() and dismiss() run the event loop, so the timer fires again during them; this flag
    // keeps that second call from closing the same window halfway.
    m_closingRunning = true;
    settle();
    lookAt(*running, m_lastWay);
    dismiss(running);
    m_closingRunning = false;
}

void ScreenWalker::press(const Control& control, const QString& where)
{
    // Set before the press: if it opens a dialog with its own loop, act() does not return until
    // that is closed, and closeRunning() needs the way by then.
    m_lastWay = where + QStringLiteral(" › ") + control.label;
    control.act();
    ++m_pressed;
    m_trail << m_lastWay;
    settle();
}

void ScreenWalker::walk(const Reach& start, const QString& where)
{
    // The start is reached as its caller drives it: a dialog run to its end
    // that the caller answers itself (a file chosen) is left to it.
    const Reach reach = [this, start]() -> QWidget* {
        // Counts down when it leaves scope, so the count is right again however start() ends; a
        // count rather than a flag allows one reach inside another.
        struct Reaching {
            int& count;
            explicit Reaching(int& reaching) : count(reaching) { ++count; }
            ~Reaching() { --count; }
        } reaching(m_reaching);
        return start();
    };
    // The start is reached from a clean desktop: a sheet left open could cover it or block its
    // input.
    closeOpened();
    QWidget* window = reach();
    if (!window)
        return;
    settle();
    explore(window, reach, where, m_options.depth);
    closeOpened();
}

// Presses the controls of one window one by one, returning to it through `reach` when it was lost.
// Each turn lists the controls anew, picks one not yet done, presses it, then looks at what opened
// and at the window itself. It ends when nothing is left to press, when the window cannot be
// reached again, or at the limit of presses.
void ScreenWalker::explore(QWidget* start, const Reach& reach, const QString& where, int depth)
{
    // A walk ends, whatever the screen does, after this many presses.
    constexpr int kMostPresses = 400;
    const auto keysOf = [](const QList<Control>& list) {
        QStringList keys;
        for (const Control& control : list)
            keys << control.key;
        return keys;
    };
    QPointer<QWidget> window(start);
    lookAt(*window, where);
    const QStringList first = keysOf(controls(*window));
    // Holds keys, not controls, so it stays valid when `reach` returns a newly built window.
    std::set<QString> done;
    QStringList before = first;
    // The presses since the start that opened nothing: what a press in the
    // same place needs again once the walk went back to the start.
    QStringList stay;
    // True while nothing was pressed since the start was reached; it keeps the check below from
    // going back twice in a row.
    bool fresh = true;
    for (int presses = 0; presses < kMostPresses; ++presses) {
        const auto backToStart = [&] {
            closeOpened();
            window = reach();
            if (window)
                settle();
            fresh = true;
            stay.clear();
            // All that the start shows counts as old after a return, so nothing in it is taken for
            // brought by the last press.
            before = window ? keysOf(controls(*window)) : QStringList();
            return !window.isNull();
        };
        // The press, or a nested walk that reopened its own start, may have closed or deleted this
        // window.
        if ((!window || !window->isVisible()) && !backToStart())
            return;
        QList<Control> now = controls(*window);
        const QStringList shown = keysOf(now);
        // A press that left the start (a control of it still to press is
        // gone) is undone before the next.
        const bool left = std::any_of(first.begin(), first.end(), [&](const QString& key) {
            return !done.count(key) && !shown.contains(key);
        });
        // Example: the start had A, B and C, and pressing A replaced them by D. B is missing and
        // not done, so the walk returns before pressing on. If B is still missing on the fresh
        // start, the walk goes on without it.
        if (left && !fresh) {
            if (!backToStart())
                return;
            now = controls(*window);
        }
        const Control* next = nullptr;
        // What the last press brought goes first, then the rest in order,
        // menus last.
        const auto open = [&](const Control& control) {
            return !done.count(control.key) && !m_pressedOnce.count(control.key) && allowed(control);
        };
        // Only keys absent before the last press match here: after choosing a tab, the buttons on
        // its page are pressed before the next tab hides them.
        for (const Control& control : now)
            if (!next && open(control) && !before.contains(control.key))
                next = &control;
        // Two passes over the same list, first the window's controls and then the menu entries;
        // the first match is kept in both.
        for (const bool menus : {false, true})
            for (const Control& control : now)
                if (!next && open(control) && control.inMenu == menus)
                    next = &control;
        if (!next)
            return;
        const Control pressing = *next;
        // Marked before the press, so a control that breaks or closes the window is not tried
        // again after the return. Controls sharing a key, such as the same button of two records,
        // are done together.
        done.insert(pressing.key);
        // The menu bar's entries are the same whatever the window shows.
        if (pressing.key.startsWith(QLatin1String("menu:")))
            m_pressedOnce.insert(pressing.key);
        before = keysOf(now);
        fresh = false;
        // The windows shown just before the press; whatever is shown afterwards and not in this
        // list was opened by it.
        const QList<QWidget*> standing = shownWindows();
        press(pressing, where);
        const QString path = where + QStringLiteral(" › ") + pressing.label;
        QList<QWidget*> opened;
        for (QWidget* shown : shownWindows())
            if (!standing.contains(shown))
                opened << shown;
        for (QWidget* shown : opened) {
            QPointer<QWidget> guarded(shown);
            if (!guarded || !guarded->isVisible())
                continue;
            // At depth 0, or for a window that is not walked, it is looked at but none of its
            // controls is pressed. A start at depth 2 thus has windows pressed two levels below
            // it.
            if (depth > 0 && walkable(*guarded)) {
                // A copy, because `stay` goes on changing while the nested walk may still need the
                // way as it was at this press.
                const QStringList again = stay;
                const QString key = pressing.key;
                // How the nested walk gets its window back: reach this start, repeat the presses
                // that opened nothing, then the one that opened the window. If a button showed
                // only after choosing a tab, the tab is chosen first. These calls of act() bypass
                // press(), so the repeats enter neither the count nor the trail.
                const Reach reopen = [this, reach, again, key]() -> QWidget* {
                    closeOpened();
                    QWidget* from = reach();
                    if (!from)
                        return nullptr;
                    settle();
                    for (const QString& step : again + QStringList{key}) {
                        const QList<QWidget*> standingNow = shownWindows();
                        bool found = false;
                        for (const Control& control : controls(*from))
                            if (control.key == step) {
                                control.act();
                                found = true;
                                break;
                            }
                        settle();
                        // A step whose control is no longer there breaks the way, and the nested
                        // walk ends instead of going on from another screen.
                        if (!found)
                            return nullptr;
                        // Only the last step should bring the window, so just the windows new
                        // since that step are considered.
                        if (step == key)
                            for (QWidget* shownNow : shownWindows())
                                if (!standingNow.contains(shownNow) && walkable(*shownNow))
                                    return shownNow;
                    }
                    return nullptr;
                };
                explore(guarded, reopen, path, depth - 1);
            } else {
                lookAt(*guarded, path);
            }
            // The window and whatever it opened close; the start stays.
            for (QWidget* later : shownWindows())
                if (!standing.contains(later))
                    dismiss(later);
            settle();
        }
        // The press may also have changed the start itself; lookAt() drops it if its print is
        // known.
        if (window && window->isVisible()) {
            lookAt(*window, path);
            // A press that opened a window is left out: repeating it on the way back would open
            // that window again.
            if (opened.isEmpty())
                stay << pressing.key;
        }
    }
}

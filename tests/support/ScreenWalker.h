#pragma once

#include <functional>
#include <set>

#include <QString>
#include <QStringList>
#include <QTimer>

class QWidget;

// Opens every screen a window leads to, as a person trying each of its
// controls in turn would, so that a check can look at each one. From the
// screen a walk starts on it presses every visible, enabled button (each
// entry of a button's menu instead of the button, and each entry of the
// window's menu bar once in a whole walk), chooses every tab of a
// tab bar and presses the rows of the lists (each row of a short list, the
// first and the last of a longer one), once each. A window a press opens is looked at
// and walked the same way, up to a depth, then closed; a window opened with
// its own event loop (an alert run to its end, a system dialog) is looked
// at and closed inside that loop. When a press leaves the starting screen
// (its controls still to press are gone), the screen is looked at and the
// walk goes back to its start to press the rest. A message box's buttons are
// never pressed: it is looked at and dismissed.
//
// The walk never presses what `Options::never` names, waits after each
// press until the windows stop changing (and `Options::idle` holds), and is
// the same on every run of the same program.
class ScreenWalker {
public:
    struct Options {
        // Controls never pressed, by object name or by text (of a button, a
        // menu entry or a tab; a button that shows none, by its spoken
        // name), whatever their case. A name ending in '*'
        // stands for every name that begins with the rest.
        QStringList never;
        // How many windows deep a walk opens windows from windows.
        int depth = 2;
        // A list of at most this many rows has each of its rows pressed; a
        // longer one its first and its last.
        int shortList = 12;
        // Whether the program has nothing in flight (no request waiting for
        // its answer): a press settles only once it holds.
        std::function<bool()> idle;
        // Longest wait, in milliseconds, for a press to settle.
        int settleMilliseconds = 4000;
    };
    // What is looked at: a window as it shows now, and the way to it
    // ("Caja › Cerrar turno").
    using Look = std::function<void(QWidget& window, const QString& where)>;
    // Brings the screen a walk starts on to the screen, from wherever the
    // walk left the program, and returns its window; nullptr when it cannot.
    using Reach = std::function<QWidget*()>;

    ScreenWalker(Options options, Look look);
    ~ScreenWalker();

    // Walks from the screen `reach` brings; `where` names it. A dialog run
    // to its end while `reach` runs is its own to answer.
    void walk(const Reach& reach, const QString& where);

    // Closes every window shown now that was not shown when the walker was
    // made (sheets, alerts, menus), innermost first, and settles.
    void closeOpened();
    // Runs the event loop until the windows on screen stop changing and the
    // program is idle, or the longest wait passed.
    void settle();

    int looked() const { return m_looked; }
    int pressed() const { return m_pressed; }
    // Every way walked, one line each, for a reader to see what was reached.
    const QStringList& trail() const { return m_trail; }

private:
    struct Control;

    void explore(QWidget* window, const Reach& reach, const QString& where, int depth);
    void lookAt(QWidget& window, const QString& where);
    void press(const Control& control, const QString& where);
    void closeRunning();
    QList<Control> controls(QWidget& window) const;
    bool allowed(const Control& control) const;

    Options m_options;
    Look m_look;
    QList<QWidget*> m_standing;
    // The event loop level the walk runs at, and the timer that finds a
    // window running a loop of its own above it.
    int m_loopLevel = 0;
    QTimer m_running;
    bool m_closingRunning = false;
    // How deep the walk is in reaching its start, where no window running
    // its own loop is closed.
    int m_reaching = 0;
    QString m_lastWay;
    // What each window looked like when it was looked at, so an unchanged
    // screen is looked at once.
    std::set<QString> m_seen;
    // What is pressed once in a whole walk: the menu bar's entries.
    std::set<QString> m_pressedOnce;
    int m_looked = 0;
    int m_pressed = 0;
    QStringList m_trail;
};

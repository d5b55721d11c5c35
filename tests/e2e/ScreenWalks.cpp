#include "e2e/ScreenWalks.h"

#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QTest>

#include "app/ZeltoMainWindow.h"
#include "e2e/ProgramDriver.h"
#include "support/AccessibilityCheck.h"
#include "support/FocusCheck.h"
#include "support/LanguageCheck.h"
#include "support/LayoutCheck.h"
#include "support/TableTabCheck.h"
#include "support/WheelCheck.h"

using ProgramDriver::tell;

namespace {

// With ZELTO_WALK_PICTURES naming a folder, a picture of each screen looked
// at is written there ("NNNN.png"), and its way in "ways.txt", for a person
// to look at what the walk saw.
void picture(QWidget& window, const QString& where)
{
    static int taken = 0;
    const QString folder = qEnvironmentVariable("ZELTO_WALK_PICTURES");
    if (folder.isEmpty())
        return;
    const QString name = QStringLiteral("%1.png").arg(++taken, 4, 10, QLatin1Char('0'));
    window.grab().save(folder + QLatin1Char('/') + name, "PNG");
    QFile ways(folder + QStringLiteral("/ways.txt"));
    if (ways.open(QIODevice::Append))
        ways.write((name + QLatin1Char(' ') + where + QLatin1Char('\n')).toUtf8());
}

// Each fault is told once, with the first way to it.
void tellFaultOnce(const QString& where, const QString& fault)
{
    static std::set<QString> told;
    if (told.insert(fault).second)
        tell(QStringLiteral("screen"), {where + QLatin1Char(':'), fault});
}

bool qtOwn(const QWidget& window)
{
    return qobject_cast<const QFileDialog*>(&window) || window.inherits("QPrintDialog")
        || window.inherits("QPageSetupDialog");
}

// Where the keys go: a window opened by the walk has its focus on a named
// control of its own, and Tab meets only stops that speak a name (Qt's own
// dialogs and menus are Qt's; the register's window is opened by the walk's
// start, not by a press). A window is judged as it opens once it takes the
// keys: the offscreen platform gives no window back its activation when a
// menu the walk opened over it closes, as a window manager does.
void checkFocus(QWidget& window, const std::function<void(const QString&)>& tellOnce)
{
    if (qtOwn(window) || qobject_cast<QMenu*>(&window))
        return;
    constexpr const char* kLooked = "zeltoFocusLooked";
    if (!window.property(kLooked).toBool() && !qobject_cast<ZeltoMainWindow*>(&window)
        && (QApplication::activeWindow() == &window || QApplication::activePopupWidget() == &window)) {
        window.setProperty(kLooked, true);
        if (const QString opening = FocusCheck::openingFocus(window); !opening.isEmpty())
            tellOnce(opening);
    }
    for (const QString& unnamed : FocusCheck::unnamedStops(window))
        tellOnce(unnamed);
}

}  // namespace

namespace ScreenWalks {

QStringList leaving()
{
    return {
        QStringLiteral("zelto-pos-*"),
        QStringLiteral("zelto-settings-section-*"),
        QStringLiteral("zelto-workspace-sign-out"),
        QStringLiteral("zelto-settings-account-open-*"),
        QStringLiteral("zelto-free-connected"),
        QStringLiteral("zelto-free-demo"),
        QStringLiteral("zelto-update-install*"),
        QStringLiteral("Abrir demostración"),
        QStringLiteral("Abrir Zelto Ondravel"),
        QStringLiteral("Abrir Zelto Ondravel · Gratis"),
        QStringLiteral("Abrir cuenta conectada"),
        QStringLiteral("Abrir Zelto conectado"),
        QStringLiteral("Cuenta conectada"),
        QStringLiteral("Salir de Quembino Zelto"),
        QStringLiteral("Cerrar sesión de Quembino"),
        QStringLiteral("Respaldos y negocio local…"),
    };
}

void check(QWidget& window, const QString& where)
{
    picture(window, where);
    const auto tellOnce = [&](const QString& fault) { tellFaultOnce(where, fault); };
    // Every screen speaks Spanish, Qt's own dialogs too, down to what they
    // unfold.
    for (const QString& english : LanguageCheck::english(window, qtOwn(window)))
        tellOnce(english);
    // One way of naming keys: the program's.
    if (!qtOwn(window))
        for (const QString& keys : LanguageCheck::foreignKeyNames(window))
            tellOnce(keys);
    // What a screen reader meets: every window titled, every control named
    // by the words it shows, every row spoken (Qt's own dialogs as windows
    // only).
    for (const QString& unspoken : AccessibilityCheck::faults(window))
        tellOnce(unspoken);
    if (!qtOwn(window))
        for (const QString& same : AccessibilityCheck::alike(window))
            tellOnce(same);
    checkFocus(window, tellOnce);
    // Qt's own dialogs (choosing a file, printing) are Qt's to lay out.
    if (qtOwn(window))
        return;
    const auto faults = [&] {
        return LayoutCheck::faults(window) + LayoutCheck::titleFaults(window) + LayoutCheck::overlaps(window)
               + LayoutCheck::cutCells(window);
    };
    // A window lays itself out again over a few turns of the event loop.
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return faults().isEmpty(); }, 1000);
    for (const QString& fault : faults())
        tellOnce(fault);
    // The wheel turned over a value without focus scrolls the page and
    // leaves the value as it was, on every screen the walk reaches.
    for (const QString& changed : WheelCheck::turnOver(window).changed)
        tellOnce(QStringLiteral("the wheel changed ") + changed);
    // Tab enters every table and leaves it, both ways.
    for (const QString& trapped : TableTabCheck::faults(window))
        tellOnce(trapped);
}

ScreenWalker::Options options(const QStringList& never)
{
    ScreenWalker::Options options;
    options.never = never;
    // A sheet's sheet's sheet: a report's print preview from a closure
    // opened from the history of closes.
    options.depth = 3;
    // A screen still asking the service shows a busy bar: it is looked at
    // once its answer is in.
    options.idle = [] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            for (QProgressBar* bar : shown->findChildren<QProgressBar*>())
                if (bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 0) {
                    // A wait is spoken while it turns: the screen around it
                    // is looked at only once it ended.
                    const QString unspoken = AccessibilityCheck::unspoken(*bar);
                    if (!unspoken.isEmpty())
                        tellFaultOnce(QStringLiteral("while %1 waits").arg(shown->windowTitle()), unspoken);
                    return false;
                }
        return true;
    };
    return options;
}

QAbstractButton* shownButton(const QWidget& window, const QString& name)
{
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>(name))
        if (button->isVisible())
            return button;
    return nullptr;
}

void walk(const QList<Start>& starts, const QString& where, const ScreenWalker::Options& options)
{
    ScreenWalker walker(options, check);
    for (const Start& start : starts)
        walker.walk(start.reach, where + QStringLiteral(" › ") + start.name);
    tell(QStringLiteral("walked"), {where, QString::number(walker.looked()), QString::number(walker.pressed())});
}

}  // namespace ScreenWalks

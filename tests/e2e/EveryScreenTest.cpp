#include <ostream>
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoLocalization.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopFake.h"
#include "support/LayoutCheck.h"
#include "support/ScreenWalker.h"
#include "support/TestChild.h"
#include "support/WheelCheck.h"

// Every screen the program leads to, in each of its three modes, at
// 1,024 × 768: the real program runs in a child of this test and a walker
// presses every control of each section of its register window and of its
// settings window, opening every sheet, alert and menu they lead to (see
// support/ScreenWalker.h). Each screen it reaches is checked: nothing cut,
// no cell of a list or table cut, nothing past the window's or the screen's
// edge, no two controls over one another. The child tells each fault
// ("shown screen WHERE: FAULT"); the test expects none.

using namespace ProgramDriver;

namespace {

// What no walk presses: leaving the mode or the program, ending the
// session, what replaces the business or the program, and the rows that
// choose a section (each section is a walk of its own).
const QStringList kNever = {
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

// Looks at one screen as it settled.
void check(QWidget& window, const QString& where)
{
    picture(window, where);
    // Qt's own dialogs (choosing a file, printing) are Qt's to lay out.
    if (qobject_cast<QFileDialog*>(&window) || window.inherits("QPrintDialog") || window.inherits("QPageSetupDialog"))
        return;
    const auto faults = [&] { return LayoutCheck::faults(window) + LayoutCheck::overlaps(window) + LayoutCheck::cutCells(window); };
    // A window lays itself out again over a few turns of the event loop.
    [[maybe_unused]] const bool settled = QTest::qWaitFor([&] { return faults().isEmpty(); }, 1000);
    // Each fault is told once, with the first way to it.
    static std::set<QString> told;
    for (const QString& fault : faults())
        if (told.insert(fault).second)
            tell(QStringLiteral("screen"), {where + QLatin1Char(':'), fault});
    // The wheel turned over a value without focus scrolls the page and
    // leaves the value as it was, on every screen the walk reaches.
    for (const QString& changed : WheelCheck::turnOver(window).changed)
        if (told.insert(changed).second)
            tell(QStringLiteral("screen"), {where + QLatin1Char(':'), QStringLiteral("the wheel changed ") + changed});
}

// Which part of the program a walk covers: the selling section of the
// register window, its other sections, or the settings window.
enum class Part { selling, sections, settings };

Part partOf(const QString& name)
{
    if (name == QLatin1String("selling"))
        return Part::selling;
    return name == QLatin1String("settings") ? Part::settings : Part::sections;
}

QAbstractButton* shownButton(const QWidget& window, const QString& name)
{
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>(name))
        if (button->isVisible())
            return button;
    return nullptr;
}

// The section of `window` whose row is `row`, made ready by `ready` each
// time the walk comes back to it.
ScreenWalker::Reach sectionOf(QWidget& window, const QString& row, const std::function<void()>& ready)
{
    return [window = QPointer<QWidget>(&window), row, ready]() -> QWidget* {
        if (!window)
            return nullptr;
        QAbstractButton* button = shownButton(*window, row);
        if (!button)
            return nullptr;
        button->click();
        if (ready)
            ready();
        return window;
    };
}

QStringList rowsOf(const QWidget& window, const QString& prefix)
{
    QStringList rows;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->objectName().startsWith(prefix) && button->isVisible())
            rows << button->objectName();
    return rows;
}

// Walks each section of `window` whose row `rows` names, in order.
void walkSections(QWidget& window, const QStringList& rows, const QString& where,
                  const std::function<void()>& ready = {})
{
    ScreenWalker::Options options;
    options.never = kNever;
    // A screen still asking the service shows a busy bar: it is looked at
    // once its answer is in.
    options.idle = [] {
        for (QWidget* shown : QApplication::topLevelWidgets())
            for (const QProgressBar* bar : shown->findChildren<QProgressBar*>())
                if (bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 0)
                    return false;
        return true;
    };
    ScreenWalker walker(options, check);
    for (const QString& row : rows) {
        QAbstractButton* button = shownButton(window, row);
        if (!button)
            continue;
        walker.walk(sectionOf(window, row, ready), where + QStringLiteral(" › ") + button->text());
    }
    tell(QStringLiteral("walked"), {where, QString::number(walker.looked()), QString::number(walker.pressed())});
}

// An order of two articles in the selling section, when it has none: the
// sheets of an order (checkout, line, discount) open only over one.
void orderOfTwo(const char* empty, const char* add)
{
    if (!shown(empty))
        return;
    int added = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>(QString::fromLatin1(add)))
            if (added < 2 && button->isVisible() && button->isEnabled()) {
                button->click();
                ++added;
            }
    waitFor([&] { return !shown(empty); }, QStringLiteral("an order of two articles"));
}

// A new free business sells nothing yet: a shift opened with a fund and two
// articles made in its inventory, as its owner does.
void openForBusiness()
{
    click("zelto-pos-cash");
    click("zelto-local-cash-open");
    QWidget* sheet = waitShown("zelto-local-cash-open-sheet");
    type(sheet->findChild<QLineEdit*>(), QStringLiteral("500"));
    auto* open = qobject_cast<QAbstractButton*>(buttonLabelled(*sheet, QStringLiteral("Abrir turno")));
    if (!open)
        throw Fault("the shift's sheet offers no Abrir turno");
    open->click();
    waitFor([] { return !shown("zelto-local-cash-open-sheet"); }, QStringLiteral("the shift opened"));
    click("zelto-pos-inventory");
    for (const auto& [name, price] : {std::pair{"Cuaderno", "35"}, std::pair{"Lapicero", "12.50"}}) {
        click("zelto-local-inventory-new");
        type("zelto-local-product-name", QString::fromLatin1(name));
        type("zelto-local-product-price", QString::fromLatin1(price));
        type("zelto-local-product-stock", QStringLiteral("20"));
        // Its first tax treatment.
        auto* tax = waitShown<QComboBox>("zelto-local-product-tax");
        tax->setCurrentIndex(1);
        Q_EMIT tax->activated(1);
        click("zelto-local-product-save");
        waitFor([] { return !shown("zelto-local-product-save"); }, QStringLiteral("the article saved"));
    }
    click("zelto-pos-register");
}

// One part of the program as `mode` shows it.
void walkPart(Quembino_ZeltoApp& app, const QString& mode, Part part, const std::function<void()>& ready)
{
    QWidget& window = app.mainWindow();
    if (part == Part::settings) {
        app.openSettings();
        QWidget& settings = app.settingsWindow();
        waitFor([&] { return settings.isVisible(); }, QStringLiteral("the settings window"));
        walkSections(settings, rowsOf(settings, QStringLiteral("zelto-settings-section-")),
                     mode + QStringLiteral(" › Ajustes"));
        return;
    }
    if (part == Part::selling)
        return walkSections(window, {QStringLiteral("zelto-pos-register")}, mode, ready);
    QStringList sections = rowsOf(window, QStringLiteral("zelto-pos-"));
    sections.removeAll(QStringLiteral("zelto-pos-settings"));
    sections.removeAll(QStringLiteral("zelto-pos-register"));
    walkSections(window, sections, mode);
}

// The program on the folder of arguments[0] in a local mode (the free
// edition when `freeLocal`), its main window at 1,024 × 768; arguments[1]
// names the part walked.
int runLocal(const QStringList& arguments, bool freeLocal)
{
    ZeltoLocalization::install();
    QApplication::setOrganizationName(QStringLiteral("Quembino"));
    QApplication::setApplicationName(QStringLiteral("Quembino Zelto"));
    ZeltoQSettingsStore defaults(arguments.at(0) + QStringLiteral("/settings.ini"));
    Quembino_ZeltoApp app(defaults, {QStringLiteral("quembino-zelto")}, zeltoOpenDemoRegister);
    app.writeModeFlags(false, freeLocal);
    ZeltoMainWindow& window = app.mainWindow();
    window.resize(1024, 768);
    window.show();
    try {
        if (freeLocal) {
            type("zelto-free-business-name", QStringLiteral("Tienda Centro"));
            click("zelto-free-open");
        }
        waitShown("zelto-pos-sidebar");
        if (freeLocal)
            openForBusiness();
        walkPart(app, freeLocal ? QStringLiteral("Zelto Ondravel") : QStringLiteral("Demostración"),
                 partOf(arguments.value(1)), [] { orderOfTwo("order-empty-state", "zelto-catalog-add-product"); });
    } catch (const std::exception& fault) {
        return tellFault(fault);
    }
    return 0;
}

}  // namespace

ZELTO_TEST_CHILD(walkDemonstration)
{
    return runLocal(arguments, false);
}

ZELTO_TEST_CHILD(walkFreeLocal)
{
    return runLocal(arguments, true);
}

ZELTO_TEST_CHILD(walkConnected)
{
    return runInProgram(arguments, [&arguments](ConnectedProgram& program) {
        signInToCajaUno();
        walkPart(program.app, QStringLiteral("Conectado"), partOf(arguments.value(1)),
                 [] { orderOfTwo("zelto-connected-sale-empty", "zelto-connected-add-product"); });
    });
}

namespace {

// One part of the program in one mode: the child that runs it and the part
// it walks.
struct Walk {
    const char* name;
    const char* child;
    const char* part;
};

// Printed by its name, so that a test keeps its name from one build to the
// next (its bytes would name it by where it lies in memory).
void PrintTo(const Walk& walk, std::ostream* out)
{
    *out << walk.name;
}

class EveryScreenTest : public ::testing::TestWithParam<Walk> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        prepareDayFolder(folder.path());
    }

    // Runs the local child `name` on the folder until it ends, walking `part`.
    int runLocalChild(const QString& name, const QString& part)
    {
        return runChild(dayEnvironment(nullptr, folder.path()), folder.path(), name, {part}, told, nullptr, {},
                        kChildMilliseconds);
    }

    // Runs the connected child against a seeded shop whose operator is an
    // administrator (who reaches every pane), walking `part`.
    int runConnectedChild(const QString& part)
    {
        ShopFake fake({QStringLiteral("--scenario"), QStringLiteral("seeded"), QStringLiteral("--role"),
                       QStringLiteral("admin"), QStringLiteral("--table")});
        if (!fake.listening())
            return -3;
        return runChild(&fake, folder.path(), QStringLiteral("walkConnected"), {part}, told, nullptr, {},
                        kChildMilliseconds);
    }

    std::string faults() const { return told.filter(QStringLiteral("shown screen ")).join(QLatin1Char('\n')).toStdString(); }
    std::string all() const { return told.join(QLatin1Char('\n')).toStdString(); }

    static constexpr int kChildMilliseconds = 240000;
    QTemporaryDir folder;
    QStringList told;
};

TEST_P(EveryScreenTest, ShowsWhole)
{
    const Walk& walk = GetParam();
    const QString child = QString::fromLatin1(walk.child);
    const QString part = QString::fromLatin1(walk.part);
    if (child == QLatin1String("walkConnected")) {
        if (qEnvironmentVariable("ZELTO_TEST_SECRET_SERVICE") != QLatin1String("1"))
            GTEST_SKIP() << "no Secret Service: run through tools/test";
        ASSERT_EQ(runConnectedChild(part), 0) << all();
    } else {
        ASSERT_EQ(runLocalChild(child, part), 0) << all();
    }
    EXPECT_EQ(faults(), "");
}

// Each its own test, well inside its time limit.
INSTANTIATE_TEST_SUITE_P(
    EachPart, EveryScreenTest,
    ::testing::Values(Walk{"DemonstrationSelling", "walkDemonstration", "selling"},
                      Walk{"DemonstrationSections", "walkDemonstration", "sections"},
                      Walk{"DemonstrationSettings", "walkDemonstration", "settings"},
                      Walk{"FreeEditionSelling", "walkFreeLocal", "selling"},
                      Walk{"FreeEditionSections", "walkFreeLocal", "sections"},
                      Walk{"FreeEditionSettings", "walkFreeLocal", "settings"},
                      Walk{"ConnectedSelling", "walkConnected", "selling"},
                      Walk{"ConnectedSections", "walkConnected", "sections"},
                      Walk{"ConnectedSettings", "walkConnected", "settings"}),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

}  // namespace

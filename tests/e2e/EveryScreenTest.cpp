#include <map>
#include <ostream>

#include <QAbstractButton>
#include <QApplication>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoLocalization.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoSettingsWorkspace.h"
#include "e2e/EveryScreenLeaving.h"
#include "e2e/EveryScreenStates.h"
#include "e2e/ProgramDriver.h"
#include "e2e/ShopFake.h"
#include "e2e/ScreenWalks.h"
#include "support/MemoryKeyring.h"
#include "support/TestChild.h"

// Every screen the program leads to, in each of its three modes, at
// 1,024 × 768: the real program runs in a child of this test and a walker
// presses every control of each section of its register window and of its
// settings window, opening every sheet, alert and menu they lead to (see
// support/ScreenWalker.h). Other walks start from states the shops do not
// begin in (EveryScreenStates.h), as a cashier, and from what leaves the
// mode or the session (EveryScreenLeaving.h). Each screen reached is
// checked (ScreenWalks.h): nothing cut, no cell of a list or table cut,
// nothing past the window's or the screen's edge, no two controls over one
// another, no English, and nothing a screen reader would miss or misread.
// The connected walks keep their session in memory, so they need no
// keyring. The child tells each fault ("shown screen WHERE: FAULT"); the
// test expects none.

using namespace ProgramDriver;

namespace {

// Which part of the program a walk covers: the selling section of the
// register window, its other sections, the settings window, the states
// the shops do not start in (EveryScreenStates.h), a card charge waiting on
// the terminal, or what leaves the mode or the session
// (EveryScreenLeaving.h).
enum class Part { selling, sections, settings, states, cardWait, backups, modes, toConnected, signOut };

Part partOf(const QString& name)
{
    static const std::map<QString, Part> parts{{QStringLiteral("selling"), Part::selling},
                                               {QStringLiteral("settings"), Part::settings},
                                               {QStringLiteral("states"), Part::states},
                                               {QStringLiteral("card-wait"), Part::cardWait},
                                               {QStringLiteral("backups"), Part::backups},
                                               {QStringLiteral("modes"), Part::modes},
                                               {QStringLiteral("to-connected"), Part::toConnected},
                                               {QStringLiteral("sign-out"), Part::signOut}};
    const auto found = parts.find(name);
    return found == parts.end() ? Part::sections : found->second;
}

// The section of `window` whose row is `row`, made ready by `ready` each
// time the walk comes back to it.
ScreenWalker::Reach sectionOf(QWidget& window, const QString& row, const std::function<void()>& ready)
{
    return [window = QPointer<QWidget>(&window), row, ready]() -> QWidget* {
        if (!window)
            return nullptr;
        QAbstractButton* button = ScreenWalks::shownButton(*window, row);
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
    QList<ScreenWalks::Start> starts;
    for (const QString& row : rows)
        if (QAbstractButton* button = ScreenWalks::shownButton(window, row))
            starts << ScreenWalks::Start{button->text(), sectionOf(window, row, ready)};
    ScreenWalks::walk(starts, where);
}

// One part of the program as `mode` shows it, its data in `folder`.
void walkPart(Quembino_ZeltoApp& app, const QString& mode, Part part, const std::function<void()>& ready,
              const QString& folder)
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
    if (part == Part::states && mode == QLatin1String("Conectado"))
        return EveryScreenStates::walkConnected(window, mode);
    if (part == Part::states)
        return EveryScreenStates::walkLocal(window, mode);
    if (part == Part::cardWait)
        return EveryScreenStates::walkCardWait(mode);
    if (part == Part::backups)
        return EveryScreenLeaving::walkBackups(window, mode, folder);
    if (part == Part::modes)
        return EveryScreenLeaving::walkModeChange(window, mode, QStringLiteral("zelto-local-switch-mode"),
                                                  QStringLiteral("Cambiar de modo"));
    if (part == Part::toConnected)
        return EveryScreenLeaving::walkModeChange(window, mode, QStringLiteral("zelto-local-open-connected"),
                                                  QStringLiteral("Abrir Cuenta conectada"));
    if (part == Part::signOut)
        return EveryScreenLeaving::walkSignOut(window, mode);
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
            EveryScreenStates::openForBusiness();
        walkPart(app, freeLocal ? QStringLiteral("Zelto Ondravel") : QStringLiteral("Demostración"),
                 partOf(arguments.value(1)), [] { EveryScreenStates::orderOfTwo("order-empty-state", "zelto-catalog-add-product"); },
                 arguments.at(0));
    } catch (const std::exception& fault) {
        return tellFault(fault);
    }
    return 0;
}

}  // namespace

ZELTO_TEST_CHILD_WITHOUT_APPLICATION(walkDemonstration)
{
    return asTheProgram([&] { return runLocal(arguments, false); });
}

ZELTO_TEST_CHILD_WITHOUT_APPLICATION(walkFreeLocal)
{
    return asTheProgram([&] { return runLocal(arguments, true); });
}

ZELTO_TEST_CHILD_WITHOUT_APPLICATION(walkConnected)
{
    // The walks look at screens, not at the keyring: the session is kept in
    // memory, so they run wherever no Secret Service does.
    ZeltoConnectedKeyring::useForTesting(std::make_shared<MemoryKeyring>());
    return asTheProgram([&] {
        return runInProgram(arguments, [&arguments](ConnectedProgram& program) {
            signInToCajaUno();
            walkPart(program.app, QStringLiteral("Conectado"), partOf(arguments.value(1)),
                     [] { EveryScreenStates::orderOfTwo("zelto-connected-sale-empty", "zelto-connected-add-product"); },
                     arguments.at(0));
        });
    });
}

namespace {

// One part of the program in one mode: the child that runs it and the part
// it walks.
struct Walk {
    const char* name;
    const char* child;
    const char* part;
    // The connected operator's role, and what else the service is started
    // with.
    const char* role = "admin";
    QStringList service = {};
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

    // Runs the connected child against a seeded shop with a table seated,
    // whose operator has `role` (an administrator reaches every pane),
    // walking `part`.
    int runConnectedChild(const QString& part, const QString& role, const QStringList& service)
    {
        ShopFake fake(QStringList{QStringLiteral("--scenario"), QStringLiteral("seeded"), QStringLiteral("--role"), role,
                                  QStringLiteral("--table")}
                      + service);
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
        ASSERT_EQ(runConnectedChild(part, QString::fromLatin1(walk.role), walk.service), 0) << all();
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
                      Walk{"ConnectedSettings", "walkConnected", "settings"},
                      Walk{"DemonstrationStates", "walkDemonstration", "states"},
                      Walk{"FreeEditionStates", "walkFreeLocal", "states"},
                      Walk{"ConnectedStates", "walkConnected", "states"},
                      Walk{"ConnectedCardWait", "walkConnected", "card-wait", "admin", {QStringLiteral("--terminal-waits")}},
                      Walk{"CashierSelling", "walkConnected", "selling", "ventas"},
                      Walk{"CashierSettings", "walkConnected", "settings", "ventas"},
                      Walk{"FreeEditionBackups", "walkFreeLocal", "backups"},
                      Walk{"DemonstrationModes", "walkDemonstration", "modes"},
                      Walk{"FreeEditionModes", "walkFreeLocal", "modes"},
                      Walk{"DemonstrationToConnected", "walkDemonstration", "to-connected"},
                      Walk{"ConnectedSignOut", "walkConnected", "sign-out"}),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

}  // namespace

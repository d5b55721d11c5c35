#include <memory>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoGuideCommands.h"
#include "app/ZeltoMainWindow.h"
#include "platform/ZeltoSettings.h"

TEST(ZeltoMainWindow, OpensTitledAtItsDefaultAndMinimumSizes)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    ZeltoMainWindow& window = app.mainWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QMainWindow* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("zelto-main-window") && widget->isVisible())
            found = qobject_cast<QMainWindow*>(widget);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->windowTitle(), QStringLiteral("Quembino Zelto"));
    EXPECT_EQ(found->size(), QSize(1440, 900));
    EXPECT_EQ(found->minimumSize(), QSize(1024, 700));
    EXPECT_EQ(found->centralWidget(), &window.content());
    window.close();
}

namespace {

// Counts the paint events of one window's widgets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QWidget& window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == &m_window)
            ++paints;
        return false;
    }

private:
    const QWidget& m_window;
};

}  // namespace

// Opening reads the whole business and holds the thread: the window shows
// its start-up card first.
TEST(ZeltoMainWindow, DrawsItsFirstFrameBeforeTheDemonstrationOpens)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    ZeltoRegisterOpener open = opener.opener();
    std::unique_ptr<PaintCounter> counter;
    int paintsBeforeOpening = -1;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, [&](const std::optional<QString>& path) {
        paintsBeforeOpening = counter->paints;
        return open(path);
    });
    ZeltoMainWindow& window = app.mainWindow();
    counter = std::make_unique<PaintCounter>(window);
    window.show();
    drainEvents();

    EXPECT_EQ(opener.calls(), 1);
    EXPECT_GT(paintsBeforeOpening, 0);
    EXPECT_EQ(window.content().screen(), ContentView::Screen::registerWindow);
    window.close();
}

TEST(ZeltoMainWindow, StartsOnTheDemonstrationAndShowsWhyItCouldNotOpen)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    opener.failure = QStringLiteral("La caja de demostración no está disponible en esta versión de Zelto.");
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    ZeltoMainWindow& window = app.mainWindow();
    window.show();
    drainEvents();

    EXPECT_EQ(opener.calls(), 1);
    EXPECT_EQ(window.content().screen(), ContentView::Screen::startup);
    QWidget* status = findNamed(window, "zelto-startup-status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->accessibleName(), QStringLiteral("zelto-startup-status"));
    EXPECT_EQ(status->accessibleDescription(), QStringLiteral("No se pudo abrir Zelto. ") + *opener.failure);
    window.close();
}

TEST(ZeltoMainWindow, TheGuideEntryIsEnabledOnlyWhileTheWindowPublishesTheGuide)
{
    ZeltoMemorySettingsStore defaults;
    RecordingOpener opener;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("zelto")}, opener.opener());
    ZeltoGuideCommands& commands = app.mainWindow().guideCommands();
    QAction* entry = commands.entry();
    EXPECT_EQ(entry->text(), QStringLiteral("Guía de Zelto"));
    EXPECT_FALSE(entry->isEnabled());

    int opened = 0;
    commands.setGuideAction([&] { ++opened; });
    EXPECT_TRUE(entry->isEnabled());
    entry->trigger();
    EXPECT_EQ(opened, 1);

    commands.setGuideAction({});
    EXPECT_FALSE(entry->isEnabled());
}

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoMainWindow.h"
#include "app/ZeltoWindow.h"
#include "domain/ZeltoDescribedError.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "platform/ZeltoSettings.h"
#include "ui/ZeltoStartupView.h"

// The program as it starts on a computer that never ran it: the test's own
// data folder stands in for the user's.
TEST(ZeltoRegisterOpener, TheProgramStartsOnTheSeededDemonstrationInItsDataFolder)
{
    const QString expectedFile = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                     .filePath(QStringLiteral("Quembino Zelto/Demo/register.sqlite3"));
    ASSERT_TRUE(expectedFile.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    ASSERT_FALSE(QFileInfo::exists(expectedFile));

    ZeltoMemorySettingsStore defaults;
    {
        Quembino_ZeltoApp app(defaults, {QStringLiteral("quembino-zelto")}, zeltoOpenDemoRegister);
        ZeltoMainWindow& main = app.mainWindow();
        main.show();
        drainEvents();

        ASSERT_EQ(main.content().screen(), ContentView::Screen::registerWindow)
            << main.content().startupError().value_or(QString()).toStdString();
        auto* window = main.findChild<ZeltoWindow*>();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        ZeltoDemoRegister& store = window->store();
        EXPECT_EQ(store.repository().url(), expectedFile);
        EXPECT_FALSE(store.isFreeLocal());

        // The sample café with its order in progress and its open shift.
        EXPECT_EQ(store.state().catalog.size(), 12u);
        EXPECT_EQ(store.state().order.folio(), QStringLiteral("#00428"));
        EXPECT_FALSE(store.state().order.lines.empty());
        EXPECT_EQ(store.state().revision, 0) << "the seed is written only by the first change";
        EXPECT_TRUE(window->findChild<QAbstractButton*>(QStringLiteral("zelto-local-workspace"))
                        ->text()
                        .startsWith(QStringLiteral("Centro · Caja 01")));
        EXPECT_EQ(window->findChild<QAbstractButton*>(QStringLiteral("zelto-local-shift"))->text(),
                  QStringLiteral("Turno abierto"));
        EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("order-folio"))->text(), QStringLiteral("#00428"));

        store.holdOrder();
        EXPECT_EQ(store.state().revision, 1);
        main.close();
    }
    // The next start reads what the first one wrote.
    const ZeltoOpenedRegister again = zeltoOpenDemoRegister(std::nullopt);
    EXPECT_EQ(again->state().revision, 1);
    EXPECT_EQ(again->state().heldOrders.size(), 1u);
}

TEST(ZeltoRegisterOpener, AGivenFileHoldsADemonstrationOfItsOwn)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("E2A3/demo.sqlite3"));
    const ZeltoOpenedRegister opened = zeltoOpenDemoRegister(file);
    EXPECT_EQ(opened->repository().url(), file);
    EXPECT_FALSE(opened->repository().isFreeLocal());
    EXPECT_FALSE(opened->businessName().has_value());
    EXPECT_EQ(opened->state().order.folio(), QStringLiteral("#00428"));
}

// The preparation a start runs beside the window, then the opening: the
// sample business as an opening alone finds it, nothing of it written.
TEST(ZeltoRegisterOpener, APreparedOpeningStartsOnTheUnwrittenSample)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Nueva/Demo/demo.sqlite3"));
    zeltoPrepareDemoRegister(file);
    const ZeltoOpenedRegister opened = zeltoOpenDemoRegister(file);
    EXPECT_EQ(opened->repository().url(), file);
    EXPECT_EQ(opened->state().order.folio(), QStringLiteral("#00428"));
    EXPECT_EQ(opened->state().revision, 0);
    EXPECT_EQ(opened->repository().storedRevision(), std::optional<int64_t>(0))
        << "the sample is stored by the first change, not by the preparation";
}

// The register the preparation opened on its worker is handed to the
// opening's thread, where the window uses it; an opening of another file
// than the one prepared opens that file.
TEST(ZeltoRegisterOpener, APreparedRegisterBelongsToTheOpeningsThreadAndFile)
{
    QTemporaryDir folder;
    const QString prepared = folder.filePath(QStringLiteral("Preparada/demo.sqlite3"));
    zeltoPrepareDemoRegister(prepared);
    const ZeltoOpenedRegister opened = zeltoOpenDemoRegister(prepared);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->thread(), QThread::currentThread());
    opened->holdOrder();
    EXPECT_EQ(opened->state().revision, 1);

    const QString other = folder.filePath(QStringLiteral("Otra/demo.sqlite3"));
    zeltoPrepareDemoRegister(prepared);
    const ZeltoOpenedRegister elsewhere = zeltoOpenDemoRegister(other);
    EXPECT_EQ(elsewhere->repository().url(), other);
    EXPECT_EQ(elsewhere->thread(), QThread::currentThread());
    EXPECT_EQ(elsewhere->state().revision, 0);
}

// A file the preparation cannot make: the opening after it fails with the
// message the start-up card shows without a preparation.
TEST(ZeltoRegisterOpener, APreparationThatFailsLeavesTheOpeningItsOwnMessage)
{
    QTemporaryDir folder;
    QFile blocking(folder.filePath(QStringLiteral("ocupado")));
    ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
    blocking.close();
    const QString file = folder.filePath(QStringLiteral("ocupado/demo.sqlite3"));
    const auto shownFailure = [&] {
        try {
            zeltoOpenDemoRegister(file);
        } catch (const std::exception& error) {
            return ZeltoDescribedError::shown(error);
        }
        return QStringLiteral("opened");
    };
    const QString alone = shownFailure();
    zeltoPrepareDemoRegister(file);
    EXPECT_EQ(shownFailure(), alone);
    EXPECT_NE(alone, QStringLiteral("opened"));
    EXPECT_FALSE(QFileInfo(file).exists());
}

// A start whose demonstration has opened on its worker by the window's first
// frame draws the register in that frame: the start-up card, made while the
// business was read, is never drawn only to be replaced.
TEST(ZeltoRegisterOpener, AWindowWhosePreparationEndedDrawsTheRegisterFirst)
{
    zeltoPrepareDemoRegister(std::nullopt);
    ASSERT_TRUE(zeltoDemoRegisterPrepared(std::nullopt, std::chrono::minutes(1)));

    ZeltoMemorySettingsStore defaults;
    Quembino_ZeltoApp app(defaults, {QStringLiteral("quembino-zelto")}, zeltoOpenDemoRegister);
    ZeltoMainWindow& main = app.mainWindow();
    auto* card = main.findChild<ZeltoStartupView*>();
    ASSERT_NE(card, nullptr);
    const PaintCounter cardPaints(*card);

    main.show();
    drainEvents();
    EXPECT_EQ(cardPaints.paints, 0);
    EXPECT_EQ(main.content().screen(), ContentView::Screen::registerWindow);
    auto* window = main.findChild<ZeltoWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), main.content().rect()) << "laid out before its first frame";
    EXPECT_EQ(window->store().thread(), QThread::currentThread());
    EXPECT_EQ(window->store().repository().url(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                  .filePath(QStringLiteral("Quembino Zelto/Demo/register.sqlite3")));
    main.close();
}

// Only a preparation of the file asked about, and only until it is taken.
TEST(ZeltoRegisterOpener, APreparationIsReportedForItsOwnFileOnly)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Preparada/demo.sqlite3"));
    EXPECT_FALSE(zeltoDemoRegisterPrepared(file, std::chrono::milliseconds(0))) << "nothing prepared";
    zeltoPrepareDemoRegister(file);
    EXPECT_FALSE(zeltoDemoRegisterPrepared(std::nullopt, std::chrono::minutes(1))) << "another file";
    EXPECT_FALSE(zeltoDemoRegisterPrepared(folder.filePath(QStringLiteral("Otra/demo.sqlite3")),
                                           std::chrono::minutes(1)));
    EXPECT_TRUE(zeltoDemoRegisterPrepared(file, std::chrono::minutes(1)));
    EXPECT_NE(zeltoOpenDemoRegister(file), nullptr);
    EXPECT_FALSE(zeltoDemoRegisterPrepared(file, std::chrono::milliseconds(0))) << "taken";
}

/*
 * Checks the pane that lists operations left pending on this computer, by writing entries to the
 * journals and reading back which rows it shows. A test changes a journal, presses refresh, waits
 * for the pass to end and compares the visible rows. One test has a stopped child process hold the
 * quote journal's lock while a fake clock runs the pane's waiting time out. Another opens the
 * imported records from the pane and checks the request this sends.
 */
#include <csignal>

#include <QAbstractButton>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "connected/cash/ZeltoConnectedCashJournal.h"
#include "connected/cash/ZeltoConnectedCashJournalCommand.h"
#include "connected/data/ZeltoConnectedDataSettings.h"
#include "connected/data/ZeltoImportedRecordsView.h"
#include "connected/gateway/GatewayTestFixture.h"
#include "connected/orders/kiosk/KioskSaleSamples.h"
#include "connected/quotes/QuoteSamples.h"
#include "connected/quotes/ZeltoConnectedQuoteJournal.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"
#include "support/FakeClock.h"
#include "support/FakeServiceImportedRecords.h"
#include "support/LayoutCheck.h"
#include "support/TestChild.h"
#include "ui/ScreenTestSupport.h"

// The pending operations of this computer over the real cash, sale and
// quote journals in the test's own data folder, for the account signed in
// on reg-1 against the loopback service.

namespace {

using Pane = ZeltoConnectedDataSettings;
using ScreenTest::named;

// Keeps the pane, its window and the clock for one test, on top of the signed-in account of the
// gateway fixture.
class DataSettingsTest : public GatewayTest {
protected:
    void SetUp() override
    {
        GatewayTest::SetUp();
        // The data folder is switched before open(), so the journals reached from then on are the
        // test's own.
        useOwnDataFolder();
        open();
    }
    void TearDown() override
    {
        // The pane holds plain pointers to the account and the clock, so it goes before the base
        // fixture is taken down.
        window.reset();
        GatewayTest::TearDown();
    }
    // The pane in a window of 1,024 × 700, after its first pass.
    Pane& show(std::optional<ZeltoConnectedOwner> who = std::nullopt)
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        Pane::Inputs in;
        in.scope = scope();
        in.owner = who.value_or(owner());
        in.account = account.get();
        in.onNavigate = [this](ZeltoSection section) { navigated.push_back(section); };
        in.clock = &clock;
        pane = new Pane(std::move(in));
        column->addWidget(pane);
        window->resize(1024, 700);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pane->state().refreshing; }, 20000));
        ScreenTest::drain();
        return *pane;
    }
    // The rows shown, in order: "Caja", "Venta", "Cotización", or the empty
    // text, or the red error.
    QStringList shown() const
    {
        // Rows come back under the keys cash, sale and quote rather than their titles, and an
        // error's text goes ahead of them. The result therefore also tells when an error and rows
        // are visible together.
        QStringList listed;
        if (auto* error = named<QLabel>(*window, "zelto-connected-data-error"); error->isVisible())
            listed << error->text();
        for (const char* row : {"cash", "sale", "quote"})
            if (named(*window, QStringLiteral("zelto-connected-data-") + QLatin1String(row))->isVisible())
                listed << QString::fromLatin1(row);
        if (named(*window, "zelto-connected-data-none")->isVisible())
            listed << QStringLiteral("none");
        return listed;
    }
    void again()
    {
        named<QAbstractButton>(*window, "zelto-connected-data-refresh")->click();
        // A failed ASSERT leaves only this helper; the test that called it carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->state().refreshing; }, 20000));
        ScreenTest::drain();
    }
    static ZeltoConnectedOwner elsewhere(const QString& device, const QString& registerID = "reg-1")
    {
        ZeltoConnectedOwner made = owner(registerID);
        made.deviceID = device;
        return made;
    }
    // Every file of the data folder with its bytes.
    static std::map<QString, QByteArray> files()
    {
        // Keyed by path, so two snapshots compare equal whatever order the folder is read in.
        std::map<QString, QByteArray> found;
        QDirIterator it(ZeltoPaths::applicationSupport(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // Lock files are left out, since taking a lock may touch them without any entry being
            // written.
            if (!path.endsWith(".lock") && file.open(QIODevice::ReadOnly))
                found[path] = file.readAll();
        }
        return found;
    }

    // Declared before the window, so it is destroyed after the pane that points to it.
    FakeClock clock;
    std::unique_ptr<QWidget> window;
    Pane* pane = nullptr;
    std::vector<ZeltoSection> navigated;
};

TEST_F(DataSettingsTest, EachJournalWithAnEntryOfThisOperatorShowsItsRowInOrder)
{
    using Command = ZeltoConnectedCashJournalCommand;
    show();
    EXPECT_EQ(shown(), QStringList{"none"});
    EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");

    // Another device's cash write stays its own; a sale given up is no
    // longer pending.
    const ZeltoConnectedCashJournal cash = ZeltoConnectedCashJournal::inApplicationSupport(clock);
    // Kept in a variable because the same claim is rejected further down.
    std::optional<ZeltoConnectedCashJournal::Claim> theirs =
        cash.claim(Command::open(100, ""), elsewhere("device-2"), QUuid::createUuid());
    const ZeltoConnectedSaleJournal sales = ZeltoConnectedSaleJournal::inApplicationSupport();
    KioskSaleSamples::Journal::Preparation given = KioskSaleSamples::preparation(std::nullopt, false);
    given.owner = owner();
    // Prepared and given up at once: the journal has seen a sale of this operator, yet no row may
    // come from it.
    sales.discardPrepared(sales.prepare(given));
    again();
    EXPECT_EQ(shown(), QStringList{"none"});

    // The other device's entry is closed first, so the cash row expected next can only come from
    // this operator's claim.
    cash.reject(*theirs);
    theirs.reset();
    // The returned claim is dropped immediately and the row still shows, so a pending entry
    // outlives the object that made it.
    cash.claim(Command::open(100, ""), owner(), QUuid::createUuid());
    KioskSaleSamples::Journal::Preparation mine = KioskSaleSamples::preparation(std::nullopt, false);
    mine.owner = owner();
    // A fresh draft keeps this sale apart from the one given up above.
    mine.draftID = QUuid::createUuid();
    sales.prepare(mine);
    again();
    EXPECT_EQ(shown(), (QStringList{"cash", "sale"}));

    // Claiming in the quote journal is asynchronous, so it is awaited; a refresh before it ended
    // could miss the entry.
    ConnectedTest::await(ZeltoConnectedQuoteJournal::inApplicationSupport(clock).claim(
        QuoteSamples::creation(QUuid::createUuid()), account->quoteOwner(scope())));
    again();
    EXPECT_EQ(shown(), (QStringList{"cash", "sale", "quote"}));

    // A pass reads and never writes.
    const auto before = files();
    again();
    EXPECT_EQ(files(), before);
    EXPECT_EQ(LayoutCheck::faults(*window).join(u'\n'), "");

    for (const char* row : {"cash", "sale", "quote"})
        named<QAbstractButton>(*window, QStringLiteral("zelto-connected-data-review-") + QLatin1String(row))->click();
    // The sections differ from the row names: a sale is reviewed at the register, and a quote
    // under sales.
    EXPECT_EQ(navigated, (std::vector<ZeltoSection>{ZeltoSection::cash, ZeltoSection::register_, ZeltoSection::sales}));
}

TEST_F(DataSettingsTest, AnotherOwnerThanTheActingOperatorSeesNoRows)
{
    // The device differs from that of the signed-in operator. The pane then shows its message
    // alone, without even the text for an empty list.
    show(elsewhere("device-9"));
    EXPECT_EQ(shown(), QStringList{"Cambió el espacio de trabajo. Actualiza la consulta."});
}

// Runs in a child process and takes the lock whose path is its first argument. The lock lasts as
// long as the local variable, and "held" tells the parent that it has been taken.
ZELTO_TEST_CHILD(holdQuoteJournal)
{
    const ZeltoLockFile held = *ZeltoLockFile::tryAcquire(arguments.at(0));
    TestChild::sayThenWait("held");
    return 0;
}

TEST_F(DataSettingsTest, AStoppedHolderOfTheQuoteJournalNeverFreezesTheWindow)
{
    const ZeltoConnectedQuoteJournal quotes = ZeltoConnectedQuoteJournal::inApplicationSupport(clock);
    // The folder has to exist before the child can create its lock file there.
    ZeltoFiles::ensureFolder(quotes.directory());
    // The path has to match the one the journal uses for this owner, or the pane would find its
    // lock free.
    const QString lock = quotes.directory() + u'/' + ZeltoConnectedQuoteJournal::ownerKey(account->quoteOwner(scope()))
        + QStringLiteral(".lock");
    QProcess holder;
    TestChild::start(holder, "holdQuoteJournal", {lock});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    // A stopped process keeps its lock but can't run to release it, so waiting alone will never
    // free the journal.
    ASSERT_EQ(::kill(pid_t(holder.processId()), SIGSTOP), 0);

    // Built here rather than with show(), which would wait for the pass to end while nothing
    // advanced the fake clock.
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    Pane::Inputs in;
    in.scope = scope();
    in.owner = owner();
    in.account = account.get();
    in.clock = &clock;
    pane = new Pane(std::move(in));
    column->addWidget(pane);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A timer of zero fires on each turn of the event loop, so its count stops growing if the pane
    // blocks the thread.
    timer.start(0);
    window->show();
    // Each step runs the loop once and then moves the clock by one lock retry, so the waiting
    // costs little real time. The limit of 150 ends the loop even if the pane never gives up.
    for (int step = 0; step < 150 && pane->state().refreshing; ++step) {
        QCoreApplication::processEvents();
        clock.advance(ZeltoConnectedQuoteJournal::kLockRetry);
    }
    QCoreApplication::processEvents();
    ScreenTest::drain();
    EXPECT_FALSE(pane->state().refreshing) << "gave up within 2 s of the clock";
    EXPECT_GT(ticks, 50) << "the window's timers kept firing";
    EXPECT_EQ(shown(), QStringList{"No se pudo reservar el registro local de cotizaciones."});

    ::kill(pid_t(holder.processId()), SIGCONT);
    holder.kill();
    // Waits until the child is gone, and its lock with it, so that the next pass can read the
    // journal.
    holder.waitForFinished();
    again();
    EXPECT_EQ(shown(), QStringList{"none"});
}

TEST_F(DataSettingsTest, TheImportedRecordsOpenFromThePane)
{
    FakeServiceImportedRecords records{operations};
    // Served before the pane opens, so the request made by the click finds its answer ready.
    records.serve();
    show();
    named<QAbstractButton>(*window, "zelto-connected-data-imported")->click();
    ZeltoImportedRecordsView* browser = pane->importedRecords();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser->state().busy; }, 20000));
    // An empty list is a normal answer: it ends the busy state and leaves no notice.
    EXPECT_EQ(browser->state().notice, std::nullopt);
    EXPECT_TRUE(browser->state().records.empty());
    const auto request = service.requests("/api/mobile/zelto/imported-records");
    ASSERT_EQ(request.size(), 1);
    // The branch and register come from the scope, and the first request asks for page 1 with 50
    // records.
    EXPECT_EQ(request[0].target, "/api/mobile/zelto/imported-records?branch=branch-1&register=reg-1&page=1&pageSize=50");
}

}  // namespace

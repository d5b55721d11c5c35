#include <cerrno>
#include <cstring>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "local/freelocal/ZeltoFreeBackupCopies.h"
#include "local/freelocal/ZeltoFreeDepartures.h"
#include "local/freelocal/ZeltoFreeRestoreJournal.h"
#include "platform/ZeltoDeferredRelease.h"
#include "platform/ZeltoFiles.h"
#include "support/FileCalls.h"
#include "support/SqliteHolder.h"
#include "support/TestChild.h"

using namespace LocalTest;

// Restores the backup file of the second argument over the free local
// business of the first, changed once on the same connection beforehand,
// while the next syncs of its log fail, as many as the third argument says;
// writes what the restore said.
ZELTO_TEST_CHILD(restoreOnAFailingDisk)
{
    FakeClock clock;
    const ZeltoDemoRepository repository(arguments.at(0), true);
    const QByteArray bytes = ZeltoFreeBackup::read(arguments.at(1));
    ZeltoDemoState changed = *repository.load();
    changed.order.notes = QStringLiteral("antes de restaurar");
    const int64_t revision = ++changed.revision;
    repository.save(changed, revision - 1);
    if (!FileCalls::failSyncs(arguments.at(0) + QStringLiteral("-wal"), EIO, arguments.at(2).toInt()))
        return 2;
    const QString said = failureOf(
        [&] { ZeltoFreeBackup::restore(bytes, repository, revision, [] { return kInstallation; }, clock); });
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    out.write(said.toUtf8());
    return 0;
}

namespace {

const QString kChangedElsewhere =
    QStringLiteral("La caja cambió en otra instancia de Zelto. Vuelve a abrirla para recuperar la revisión guardada.");

// What a restore does beside the business it stores: the folios it keeps
// numbering after, the note it leaves while it stores, and what of the
// replaced business it takes out of the register.
class ZeltoFreeRestoreTest : public Fixture {
protected:
    std::unique_ptr<ZeltoDemoRegister> store;

    void SetUp() override { store = openFree(business(true)); }
    ZeltoDemoRepository repository() const { return store->repository(); }
    ZeltoSale sell(const QString& productID, const std::optional<ZeltoPayment>& payment = std::nullopt)
    {
        store->add(productID, 1);
        const ZeltoOrder order = store->state().order;
        return store->complete(order, payment.value_or(cash(ZeltoTotals(order).totalCents())));
    }
    ZeltoFreeBackup::RestoreResult restore(const QByteArray& bytes)
    {
        return ZeltoFreeBackup::restore(bytes, repository(), *repository().storedRevision(),
                                        [] { return kInstallation; }, clock);
    }
    // The register as the next start opens it.
    std::unique_ptr<ZeltoDemoRegister> reopen()
    {
        return std::make_unique<ZeltoDemoRegister>(ZeltoDemoRepository(repository().url(), true),
                                                   QStringLiteral("Papelería Robles"), std::nullopt,
                                                   [] { return kInstallation; }, clock);
    }
    static std::vector<int64_t> folios(const ZeltoDemoState& state)
    {
        std::vector<int64_t> sold;
        for (const ZeltoSale& sale : state.sales)
            sold.push_back(sale.order.number);
        std::sort(sold.begin(), sold.end());
        return sold;
    }
};

TEST_F(ZeltoFreeRestoreTest, AfterARestoreNoFolioAlreadyPrintedIsPrintedAgain)
{
    sell(QStringLiteral("cafe"));  // folio 1
    store->add(QStringLiteral("pan"), 1);
    store->holdOrder();  // held order 2, current order 3
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository(), clock);
    // After the backup the held order and another are sold: folios 2 and 4.
    store->restoreOrder(store->state().heldOrders.front().id);
    sell(QStringLiteral("cafe"));
    sell(QStringLiteral("cafe"));
    const std::vector<int64_t> printed = folios(store->state());
    ASSERT_EQ(printed, (std::vector<int64_t>{1, 2, 4}));

    const ZeltoFreeBackup::RestoreResult result = restore(backup);
    EXPECT_EQ(folios(result.state), (std::vector<int64_t>{1}));
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 4);
    // The stored business itself numbers after them, whatever opens it.
    const std::optional<ZeltoDemoState> stored = repository().load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->order.number, 5);
    EXPECT_EQ(stored->heldOrders.front().number, 6);
    EXPECT_EQ(stored->nextOrderNumber, 7);
    // Its current order and its held one are sold after a start: 5 and 6,
    // never 2 or 3 again.
    store = reopen();
    sell(QStringLiteral("cafe"));
    store->restoreOrder(store->state().heldOrders.front().id);
    sell(QStringLiteral("cafe"));
    EXPECT_EQ(folios(store->state()), (std::vector<int64_t>{1, 5, 6}));

    // The record is not rolled back by restoring the older business again:
    // the next folio is still after every one printed.
    restore(backup);
    store = reopen();
    EXPECT_EQ(sell(QStringLiteral("cafe")).order.number, 7);
}

TEST_F(ZeltoFreeRestoreTest, ARestoreWithNoFolioPrintedSinceKeepsItsNumbers)
{
    sell(QStringLiteral("cafe"));
    store->add(QStringLiteral("pan"), 1);
    store->holdOrder();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository(), clock);
    const ZeltoDemoState before = store->state();
    // Changes that print no folio: a cash movement and a new line.
    store->moveCash(ZeltoCashMovement::Kind::expense, 5'000, QStringLiteral("Garrafón"));
    store->add(QStringLiteral("cafe"), 1);

    const ZeltoFreeBackup::RestoreResult result = restore(backup);
    EXPECT_EQ(result.state.order.number, before.order.number);
    EXPECT_EQ(result.state.heldOrders.front().number, before.heldOrders.front().number);
    EXPECT_EQ(result.state.nextOrderNumber, before.nextOrderNumber);
    EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), 1);
}

TEST_F(ZeltoFreeRestoreTest, TheFolioRecordAndTheNoteAreOnDiskBeforeTheBusinessIsStored)
{
    sell(QStringLiteral("cafe"));
    const QString file = path(QStringLiteral("respaldo.json"));
    ZeltoFiles::replaceAtomically(file, ZeltoFreeBackup::exportFrom(repository(), clock));
    sell(QStringLiteral("pan"));

    QStringList calls;
    ASSERT_EQ(FileCalls::run(QStringLiteral("restoreBackup"), {repository().url(), file}, folder.path(), calls), 0);
    const QString record = path(QString::fromLatin1(ZeltoIssuedFolios::kFileName));
    const QString note = path(QString::fromLatin1(ZeltoFreeRestoreJournal::kFileName));
    EXPECT_EQ(FileCalls::durablePlacements(calls, record).toStdString(), "");
    EXPECT_EQ(FileCalls::durablePlacements(calls, note).toStdString(), "");
    // Both are in place, folder synced, before the database is written.
    const auto first = [&](const std::function<bool(const QString&)>& match) {
        for (qsizetype i = 0; i < calls.size(); ++i)
            if (match(calls[i]))
                return i;
        return qsizetype(-1);
    };
    const qsizetype recordPlaced = first([&](const QString& call) {
        return call.startsWith(QLatin1String("rename\t")) && call.endsWith(QLatin1Char('\t') + record);
    });
    const qsizetype notePlaced = first([&](const QString& call) {
        return call.startsWith(QLatin1String("rename\t")) && call.endsWith(QLatin1Char('\t') + note);
    });
    const qsizetype stored = first([&](const QString& call) {
        return (call.startsWith(QLatin1String("write\t")) || call.startsWith(QLatin1String("pwrite\t")))
               && call.section(QLatin1Char('\t'), 1, 1).startsWith(repository().url());
    });
    ASSERT_GE(recordPlaced, 0);
    ASSERT_GE(notePlaced, 0);
    ASSERT_GE(stored, 0) << calls.join(u'\n').toStdString();
    EXPECT_LT(recordPlaced, stored);
    EXPECT_LT(notePlaced, stored);
}

TEST_F(ZeltoFreeRestoreTest, TheNoteStaysOnlyWhenTheBusinessWasStored)
{
    sell(QStringLiteral("cafe"));
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository(), clock);
    sell(QStringLiteral("pan"));
    const int64_t replaced = store->state().revision;

    // Refused between its safety copy and its save by another program's
    // sale: nothing to tell at the next start.
    const auto sellMeanwhile = [&] {
        EXPECT_EQ(TestChild::run(QStringLiteral("sellInFreeBusiness"), {repository().url()}), 0);
        return kInstallation;
    };
    EXPECT_EQ(failureOf([&] {
                  ZeltoFreeBackup::restore(backup, repository(), replaced, sellMeanwhile, clock);
              }),
              kChangedElsewhere);
    EXPECT_EQ(ZeltoFreeRestoreJournal::pending(folder.path()), ZeltoFreeRestoreJournal::Found{});

    store = reopen();
    const int64_t current = store->state().revision;
    const ZeltoFreeBackup::RestoreResult result = restore(backup);
    const std::optional<ZeltoFreeRestoreJournal::Entry> note = ZeltoFreeRestoreJournal::pending(folder.path()).entry;
    ASSERT_TRUE(note);
    EXPECT_EQ(note->expectedRevision, current);
    EXPECT_EQ(note->orderID, result.state.order.id);
    EXPECT_EQ(note->previousBackupPath, result.previousBackupPath);
    store = reopen();
    EXPECT_EQ(ZeltoFreeRestoreJournal::outcome(*note, store.get(), repository().storedRevision()),
              ZeltoFreeRestoreJournal::Outcome::applied);
    // The same note over the business as it was is no restore applied; a
    // business that cannot be opened at another revision cannot tell.
    ZeltoFreeRestoreJournal::Entry older = *note;
    older.expectedRevision = result.state.revision;
    EXPECT_EQ(ZeltoFreeRestoreJournal::outcome(older, store.get(), repository().storedRevision()),
              ZeltoFreeRestoreJournal::Outcome::notApplied);
    EXPECT_EQ(ZeltoFreeRestoreJournal::outcome(*note, nullptr, repository().storedRevision()),
              ZeltoFreeRestoreJournal::Outcome::unknown);
    ZeltoFreeRestoreJournal::clear(folder.path());
    EXPECT_EQ(ZeltoFreeRestoreJournal::pending(folder.path()), ZeltoFreeRestoreJournal::Found{});
}

// A note that is not one begin() writes (it writes it whole or not at all)
// tells nothing, and is told apart from no note, so that it can be set aside
// rather than stand in the way of the next restore's.
TEST_F(ZeltoFreeRestoreTest, ANoteThatCannotBeReadIsToldApartFromNoneAndSetAside)
{
    const QString note = path(QString::fromLatin1(ZeltoFreeRestoreJournal::kFileName));
    const QByteArray order = "\"orderID\":\"6F0C7C6E-4D1B-4C52-9E0A-2D7C1B9E5A10\"";
    struct Case {
        const char* name;
        std::function<void()> place;
    };
    const auto file = [&](const QByteArray& bytes) { return [&note, bytes] { ZeltoFiles::replaceAtomically(note, bytes); }; };
    const Case cases[] = {
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(note)); }},
        {"larger than any note", file(QByteArray(70'000, ' '))},
        {"words", file("dañado")},
        {"cut short", file("{\"expectedRevision\":3,\"orderID\":\"6F0C")},
        {"without its order", file("{\"expectedRevision\":3}")},
        {"a revision below 0", file("{\"expectedRevision\":-1," + order + "}")},
        {"a revision with a fraction", file("{\"expectedRevision\":2.5," + order + "}")},
        {"an order that is no identifier", file("{\"expectedRevision\":2,\"orderID\":\"pedido\"}")},
        {"a copy that is no path", file("{\"expectedRevision\":2," + order + ",\"previousBackupPath\":7}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.place();
        EXPECT_EQ(ZeltoFreeRestoreJournal::pending(folder.path()), (ZeltoFreeRestoreJournal::Found{std::nullopt, true}));
        const QString aside = ZeltoFreeRestoreJournal::setAside(folder.path());
        EXPECT_TRUE(aside.startsWith(note + QLatin1String(ZeltoFreeRestoreJournal::kSetAsideMark)));
        EXPECT_TRUE(ZeltoFiles::exists(aside));
        EXPECT_EQ(ZeltoFreeRestoreJournal::pending(folder.path()), ZeltoFreeRestoreJournal::Found{});
    }
    ZeltoFiles::replaceAtomically(note, "{\"expectedRevision\":2," + order + "}");
    const ZeltoFreeRestoreJournal::Found found = ZeltoFreeRestoreJournal::pending(folder.path());
    ASSERT_TRUE(found.entry);
    EXPECT_FALSE(found.unreadable);
    EXPECT_EQ(found.entry->expectedRevision, 2);
    EXPECT_EQ(found.entry->previousBackupPath, std::nullopt);
}

// A restore over a record of folios that cannot be read, or whose number
// leaves the file's orders no folio, sets it aside and says where, and
// numbers the file's orders after the replaced business's sales.
TEST_F(ZeltoFreeRestoreTest, ARestoreOverAnUnreadableRecordSetsItAsideAndNumbersAfterTheReplacedSales)
{
    sell(QStringLiteral("cafe"));
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository(), clock);
    sell(QStringLiteral("cafe"));
    const QString record = path(QString::fromLatin1(ZeltoIssuedFolios::kFileName));
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"a folder of its name", [&] { ASSERT_TRUE(QDir().mkpath(record)); }},
        {"the largest number", [&] { ZeltoFiles::replaceAtomically(record, "9223372036854775807\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t highest = folios(store->state()).back();
        c.damage();
        ZeltoFreeBackup::RestoreResult result;
        ASSERT_EQ(failureOf([&] { result = restore(backup); }), kNoFailure);
        ASSERT_TRUE(result.setAsideFolioRecord);
        EXPECT_TRUE(result.setAsideFolioRecord->startsWith(record + QLatin1String(ZeltoIssuedFolios::kSetAsideMark)));
        EXPECT_TRUE(ZeltoFiles::exists(*result.setAsideFolioRecord));
        EXPECT_EQ(ZeltoIssuedFolios::recorded(folder.path()), highest);
        EXPECT_EQ(result.state.order.number, highest + 1);
        store = reopen();
        EXPECT_FALSE(store->setAsideFolioRecord());
        EXPECT_EQ(sell(QStringLiteral("cafe")).order.number, highest + 1);
        QFile::remove(record);
    }
}

TEST_F(ZeltoFreeRestoreTest, WhatLeavesIsWhatTheBackupDoesNotHold)
{
    sell(QStringLiteral("cafe"));
    const ZeltoDemoState backedUp = store->state();
    // After the backup: a card sale, a cash sale, a withdrawal, the shift
    // closed (open in the backup) and a new one opened.
    sell(QStringLiteral("pan"), card(2'500));
    sell(QStringLiteral("bolsa"));
    store->moveCash(ZeltoCashMovement::Kind::expense, 10'000, QStringLiteral("Proveedor"));
    store->closeShift(store->state().activeShift->expectedCash(store->state().sales), QString(), std::nullopt,
                      store->state().activeShift->id);
    store->openShift(20'000);
    const ZeltoDemoState now = store->state();

    struct Case {
        const char* name;
        const ZeltoDemoState& stored;
        const ZeltoDemoState& replacement;
        ZeltoFreeDepartures::Departures leaving;
    };
    const Case cases[] = {
        {"the older backup over the business", now, backedUp, {2, 2'500 + 500, 500, 1, 1}},
        {"the business over its older backup", backedUp, now, {}},
        {"the business over itself", now, now, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoFreeDepartures::Departures leaving =
            ZeltoFreeDepartures::leaving(ZeltoFreeDepartures::recordsOf(c.stored), c.replacement);
        EXPECT_EQ(leaving, c.leaving);
        EXPECT_EQ(leaving.any(), c.leaving.sales > 0);
    }
}

TEST_F(ZeltoFreeRestoreTest, ARestoreWhoseCommitFailsSaysWhetherTheBackupWasStored)
{
    const QString kNotStored = QStringLiteral(
        "El respaldo no se restauró: el disco no pudo leer o escribir los datos. Tu negocio sigue como estaba; revisa "
        "el disco y vuelve a intentarlo.");
    const QString kUnknown = QStringLiteral(
        "Aún no se sabe si el respaldo se restauró: el disco no pudo leer o escribir los datos. Revisa el disco y "
        "pulsa Abrir negocio local para ver el negocio que quedó guardado.");
    struct Case {
        const char* name;
        int failedSyncs;
        QString said;
        // The sales of the business the next opening shows: the backup's
        // one, or the two of the business it was to replace.
        size_t salesAfter;
        // Another program holds the file open (a database viewer, a sync
        // tool) and dies without closing once the restore has answered:
        // the restore reads the file through the index of the log that
        // program shares, and the next opening rebuilds it from the log.
        bool heldElsewhere = false;
    };
    const std::vector<Case> cases = {
        {"the log is copied in without it", 1, kNotStored, 2},
        {"the log keeps it", 2, kNoFailure, 1},
        {"the file cannot tell yet", 3, kUnknown, 1},
        {"the log keeps it past the end another program's index names", 1, kNotStored, 2, true},
        {"what writes over it cannot be synced either", 2, kUnknown, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = openFree(business(true), QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
        sell(QStringLiteral("cafe"));
        const QString backup = path(QString::fromUtf8(c.name) + QStringLiteral(".json"));
        ZeltoFiles::replaceAtomically(backup, ZeltoFreeBackup::exportFrom(repository(), clock));
        sell(QStringLiteral("pan"));
        const QString file = repository().url();
        store.reset();
        ZeltoDeferredRelease::settle();

        QProcess holder;
        if (c.heldElsewhere) {
            ASSERT_TRUE(SqliteHolder::start(holder, file));
        }
        QStringList calls;
        QByteArray said;
        const int restored = FileCalls::run(QStringLiteral("restoreOnAFailingDisk"),
                                            {file, backup, QString::number(c.failedSyncs)}, folder.path(), calls, &said);
        if (c.heldElsewhere)
            SqliteHolder::killWithoutClosing(holder);
        ASSERT_EQ(restored, 0);
        EXPECT_EQ(QString::fromUtf8(said), c.said);
        EXPECT_EQ(FileCalls::count(calls, QStringLiteral("failed-fsync"), file + QStringLiteral("-wal")),
                  c.failedSyncs);
        const std::optional<ZeltoDemoState> stored = ZeltoDemoRepository(file, true).load();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->sales.size(), c.salesAfter);
    }
}

TEST_F(ZeltoFreeRestoreTest, TheCopiesAreListedNewestFirstByTheDateTheyCarry)
{
    sell(QStringLiteral("cafe"));
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository(), clock);
    const QDateTime first = clock.now();
    const ZeltoFreeBackup::RestoreResult older = restore(backup);
    clock.advance(std::chrono::hours(26));
    const ZeltoFreeBackup::RestoreResult newer = restore(backup);
    // Something in the folder that is no copy is not listed.
    ZeltoFiles::replaceAtomically(QDir(ZeltoFreeBackup::backupsFolder(repository())).filePath(QStringLiteral("notas.txt")),
                                  QByteArray("x"));

    const std::vector<ZeltoFreeBackupCopies::Copy> copies =
        ZeltoFreeBackupCopies::list(ZeltoFreeBackup::backupsFolder(repository()));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].path, *newer.previousBackupPath);
    EXPECT_EQ(copies[1].path, *older.previousBackupPath);
    EXPECT_EQ(copies[1].madeAt, ZeltoDate::fromDateTime(first));
    EXPECT_EQ(copies[0].madeAt, ZeltoDate::now(clock));
    EXPECT_EQ(copies[0].kind, ZeltoFreeBackupCopies::Copy::Kind::beforeRestore);
    EXPECT_EQ(ZeltoFreeBackupCopies::describe(copies[1].path), copies[1]);
    EXPECT_FALSE(ZeltoFreeBackupCopies::describe(path(QStringLiteral("no-existe.json"))));
    EXPECT_TRUE(ZeltoFreeBackupCopies::list(path(QStringLiteral("sin-copias"))).empty());
}

// A copy whose head carries a number that is no calendar date has no date:
// it is listed last, and never with a date made of that number or of the
// file's time.
TEST_F(ZeltoFreeRestoreTest, ACopyDatedPastTheCalendarHasNoDateAndIsListedLast)
{
    sell(QStringLiteral("cafe"));
    const QString folderOfCopies = ZeltoFreeBackup::backupsFolder(repository());
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository(), clock);
    const ZeltoFreeBackup::RestoreResult dated = restore(backup);
    struct Case {
        const char* name;
        const char* createdAt;
        bool known;
    };
    const Case cases[] = {
        {"past any count of milliseconds", "1e300", false},
        {"before year 1", "-63113904001", false},
        {"after year 9999", "252423993600", false},
        {"the first moment of year 1", "-63113904000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray changed = backup;
        const qsizetype at = changed.indexOf("\"createdAt\":") + qsizetype(std::strlen("\"createdAt\":"));
        changed.replace(at, changed.indexOf(',', at) - at, c.createdAt);
        const QString copy = QDir(folderOfCopies).filePath(QStringLiteral("zelto-antes-de-restaurar-%1.json").arg(c.name));
        ZeltoFiles::replaceAtomically(copy, changed);
        const std::optional<ZeltoFreeBackupCopies::Copy> described = ZeltoFreeBackupCopies::describe(copy);
        ASSERT_TRUE(described);
        EXPECT_EQ(described->madeAt.has_value(), c.known);
        const std::vector<ZeltoFreeBackupCopies::Copy> copies = ZeltoFreeBackupCopies::list(folderOfCopies);
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(copies[0].path, *dated.previousBackupPath);
        EXPECT_EQ(copies[1].path, copy);
        // The file is still a backup, restored like any other.
        EXPECT_EQ(failureOf([&] { restore(changed); }), kNoFailure);
        for (const ZeltoFreeBackupCopies::Copy& made : ZeltoFreeBackupCopies::list(folderOfCopies))
            if (made.path != *dated.previousBackupPath)
                QFile::remove(made.path);
    }
}

// Files named like copies that cannot be one are set aside as a start
// readies the folder, kept beside under a name of their own, and no longer
// listed; a copy that can be one stays, whatever date it carries. Each is
// told from its first and last bytes.
TEST_F(ZeltoFreeRestoreTest, FilesNamedLikeCopiesThatCannotBeOneAreSetAsideAndNoLongerListed)
{
    sell(QStringLiteral("cafe"));
    const QString copies = ZeltoFreeBackup::backupsFolder(repository());
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository(), clock);
    const ZeltoFreeBackup::RestoreResult made = restore(backup);
    ASSERT_TRUE(made.previousBackupPath);
    QByteArray pastCalendar = backup;
    const qsizetype date = pastCalendar.indexOf("\"createdAt\":") + qsizetype(std::strlen("\"createdAt\":"));
    pastCalendar.replace(date, pastCalendar.indexOf(',', date) - date, "1e300");
    const QString before = QString::fromLatin1(ZeltoFreeBackup::kPreviousPrefix);
    const QString windows = QString::fromLatin1(ZeltoFreeBackup::kWindowsPrefix);
    struct Case {
        const char* name;
        QString prefix;
        QByteArray bytes;
        bool setAside;
    };
    const Case cases[] = {
        {"words", before, "no es un respaldo", true},
        {"nothing", before, "", true},
        {"a copy cut short", before, backup.left(backup.size() / 2), true},
        {"a JSON object of another kind", before, "{\"format\":\"otro\",\"createdAt\":1}", true},
        {"a copy followed by a line break", before, backup + "\r\n", false},
        {"a copy dated past the calendar", before, pastCalendar, false},
        {"a Windows file of words", windows, "dañado", true},
        {"a Windows file cut short", windows, "{\"format\":\"quembino-zelto-free-backup\",\"data\":[", true},
        {"a Windows file whole at both ends", windows, "\n {\"format\":\"quembino-zelto-free-backup\"}\n", false},
        {"a Windows file after a byte order mark", windows, "\xEF\xBB\xBF{\"format\":\"quembino-zelto-migration\"}",
         false},
    };
    QStringList kept{*made.previousBackupPath};
    std::vector<std::pair<QString, QByteArray>> damaged;
    for (const Case& c : cases) {
        const QString path = QDir(copies).filePath(c.prefix + QString::fromUtf8(c.name) + QStringLiteral(".json"));
        ZeltoFiles::replaceAtomically(path, c.bytes);
        if (c.setAside)
            damaged.emplace_back(path, c.bytes);
        else
            kept << path;
    }
    kept.sort();

    const ZeltoFreeBackupCopies::Tidied tidied = ZeltoFreeBackupCopies::tidy(copies);
    EXPECT_FALSE(tidied.folder);
    ASSERT_EQ(tidied.copies.size(), damaged.size());
    for (const auto& [path, bytes] : damaged) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(ZeltoFiles::exists(path));
        // Kept beside, as it was, under its name and the mark.
        const auto aside = std::find_if(tidied.copies.begin(), tidied.copies.end(), [&](const QString& moved) {
            return moved.startsWith(path + QLatin1String(ZeltoFreeBackupCopies::kSetAsideMark));
        });
        ASSERT_NE(aside, tidied.copies.end());
        QFile file(*aside);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }
    QStringList listed;
    for (const ZeltoFreeBackupCopies::Copy& copy : ZeltoFreeBackupCopies::list(copies))
        listed << copy.path;
    listed.sort();
    EXPECT_EQ(listed, kept);
    // Told once: what is left is set aside no more.
    EXPECT_EQ(ZeltoFreeBackupCopies::tidy(copies), ZeltoFreeBackupCopies::Tidied{});
}

}  // namespace

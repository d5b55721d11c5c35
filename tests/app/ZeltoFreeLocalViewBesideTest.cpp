#include <csignal>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include "app/FreeLocalViewTestSupport.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "local/freelocal/ZeltoFreeBackupCopies.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeRestoreJournal.h"
#include "migration/wire/MigrationTestJob.h"
#include "platform/ZeltoDeferredRelease.h"
#include "support/LayoutCheck.h"
#include "support/SqliteHolder.h"
#include "support/TestChild.h"
#include "support/TestSqliteFiles.h"

// Restores the backup at arguments[1] over the free local business at
// arguments[0] and kills itself once the safety copy of the business it
// replaces is partly written.
ZELTO_TEST_CHILD(restoreFreeBusinessKilledWhileCopying)
{
    const ZeltoDemoRepository repository(arguments.at(0), true);
    const QString folder = QFileInfo(arguments.at(0)).absolutePath();
    bool begun = false;
    // The first progress after the restore's note is the copy's first piece.
    const auto progress = [&](double) {
        if (begun)
            ::kill(::getpid(), SIGKILL);
    };
    const auto observe = [&](ZeltoFreeBackup::RestoreStep step) {
        begun = begun || step == ZeltoFreeBackup::RestoreStep::begun;
    };
    ZeltoFreeBackup::restore(ZeltoFreeBackup::read(arguments.at(1)), repository, *repository.storedRevision(),
                             [folder] { return ZeltoFreeInstallation::identifier(folder); }, ZeltoClock::system(), {},
                             progress, observe);
    return 0;
}

// Restores the backup at arguments[1] over the free local business at
// arguments[0], whose log is empty, and stops as its commit syncs the log
// (after the sync of the log's header), the new business's pages written
// there: says "stopped …" and waits to be killed.
ZELTO_TEST_CHILD(restoreFreeBusinessStoppedAtItsCommit)
{
    const ZeltoDemoRepository repository(arguments.at(0), true);
    const QString folder = QFileInfo(arguments.at(0)).absolutePath();
    TestSqliteFiles::install();
    TestSqliteFiles::stopAtChange(TestSqliteFiles::Change::Kind::sync, "-wal", 2);
    ZeltoFreeBackup::restore(ZeltoFreeBackup::read(arguments.at(1)), repository, *repository.storedRevision(),
                             [folder] { return ZeltoFreeInstallation::identifier(folder); });
    return 0;
}

// Prepares the migration of the free local business at arguments[0], as
// another program of this computer would.
ZELTO_TEST_CHILD(freezeFreeBusinessElsewhere)
{
    const ZeltoDemoRepository repository(arguments.at(0), true);
    ZeltoMacMigrationJob job = MigrationTest::preparedJob();
    job.sourceRevision = *repository.storedRevision();
    job.localRevision = 1;
    repository.freezeMigration(job);
    return 0;
}

namespace {

// What lies beside the free local business: the record of folios printed,
// the note of a restore under way, the folder of the safety copies. Any of
// them damaged is set aside and told once; none keeps the register from
// opening.
class ZeltoFreeLocalViewBesideTest : public ZeltoFreeLocalViewTest {
protected:
    QString database() const { return freeFolder() + QStringLiteral("/register.sqlite3"); }
    QString beside(const char* name) const { return QDir(freeFolder()).filePath(QString::fromLatin1(name)); }
    // The one entry of `folder` whose name starts with `prefix`, or nothing.
    static QString onlyEntry(const QString& folder, const QString& prefix)
    {
        const QStringList found =
            QDir(folder).entryList({prefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System);
        return found.size() == 1 ? QDir(folder).filePath(found.front()) : QString();
    }
    bool bandShown() const { return named("zelto-free-migration-notice")->isVisibleTo(root.get()); }
    // What was told is told once: the next start opens the register as
    // usual.
    void startAgainSayingNothing()
    {
        ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
        startFreeLocal();
        drainEvents();
        EXPECT_FALSE(panelShown());
        ASSERT_NE(view()->registerWindow(), nullptr);
    }
};

TEST_F(ZeltoFreeLocalViewBesideTest, ADamagedFileBesideTheBusinessIsSetAsideAndToldOnceAndTheRegisterOpens)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    const QString record = beside(ZeltoIssuedFolios::kFileName);
    const QString note = beside(ZeltoFreeRestoreJournal::kFileName);
    const QString backups = beside(ZeltoFreeBackup::kBackupsFolder);
    const QString folios = QStringLiteral("Zelto no pudo leer su registro de folios emitidos y lo guardó aparte como "
                                          "«%1». Los folios nuevos siguen la numeración del negocio.");
    const QString notes = QStringLiteral("Zelto no pudo leer la nota de una restauración y la guardó aparte como «%1». "
                                         "El negocio se abrió como estaba guardado.");
    const QString copies = QStringLiteral("La carpeta de copias de este equipo no era una carpeta que Zelto pudiera "
                                          "usar y quedó aparte como «%1». Las copias nuevas se guardarán en una "
                                          "carpeta nueva.");
    const auto file = [](const QString& path, const QByteArray& bytes) {
        return [path, bytes] { ZeltoFiles::replaceAtomically(path, bytes); };
    };
    struct Case {
        const char* name;
        QString damaged;
        std::function<void()> damage;
        QString told;
        // Found by "Abrir negocio local" over the open business, not at a
        // start.
        bool byOpening;
    };
    const Case cases[] = {
        {"a record larger than any", record, file(record, QByteArray(5'000, '7')), folios, false},
        {"a folder in the record's place", record, [&] { ASSERT_TRUE(QDir().mkpath(record)); }, folios, false},
        {"a record of the largest number", record, file(record, "9223372036854775807\n"), folios, false},
        {"a record of words", record, file(record, "dañado"), folios, false},
        {"a record of words, found by opening", record, file(record, "dañado"), folios, true},
        {"a folder in the note's place", note, [&] { ASSERT_TRUE(QDir().mkpath(note)); }, notes, false},
        {"a note of words", note, file(note, "dañado"), notes, false},
        {"a file in the copies' place", backups,
         [&] {
             QDir(backups).removeRecursively();
             ZeltoFiles::replaceAtomically(backups, "ocupado");
         },
         copies, false},
        {"a link in the copies' place", backups,
         [&] {
             QDir(backups).removeRecursively();
             ASSERT_TRUE(QFile::link(files.path(), backups));
         },
         copies, false},
    };
    size_t sold = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString aside = c.damaged + QStringLiteral(".ilegible-");
        if (c.byOpening) {
            chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
            c.damage();
            click("zelto-free-open");
        } else {
            ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
            c.damage();
            startFreeLocal();
            drainEvents();
        }
        // Told on the panel, over the business, which is open.
        const QString setAside = onlyEntry(freeFolder(), QFileInfo(aside).fileName());
        ASSERT_FALSE(setAside.isEmpty());
        EXPECT_FALSE(ZeltoFiles::exists(c.damaged));
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(messageText(), c.told.arg(QFileInfo(setAside).fileName()));
        EXPECT_EQ(errorText(), QString());
        ASSERT_NE(view()->openRegister(), nullptr);
        EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");

        // The register sells on its own numbering.
        click("zelto-free-open");
        ASSERT_FALSE(panelShown());
        sellOne(QStringLiteral("Lápiz"), 1'200);
        EXPECT_EQ(view()->openRegister()->state().sales.front().order.number, int64_t(++sold));

        ASSERT_NO_FATAL_FAILURE(startAgainSayingNothing());
        // What was set aside is kept for whoever looks into it.
        EXPECT_TRUE(ZeltoFiles::exists(setAside));
        ASSERT_TRUE(QFileInfo(setAside).isDir() && !QFileInfo(setAside).isSymLink() ? QDir(setAside).removeRecursively()
                                                                                      : QFile::remove(setAside));
    }
    // Restores make their copies again.
    const QString backup = files.filePath(QStringLiteral("respaldo.json"));
    ZeltoFiles::replaceAtomically(backup, ZeltoFreeBackup::exportFrom(view()->openRegister()->repository()));
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    ASSERT_NO_FATAL_FAILURE(confirmRestoreOf(backup, QString()));
    ASSERT_TRUE(waitFor([&] { return !view()->isRestoring(); }));
    drainEvents();
    EXPECT_EQ(errorText(), QString());
    EXPECT_EQ(messageText(), QStringLiteral("Respaldo restaurado. Zelto conservó una copia del negocio anterior."));
    EXPECT_TRUE(QFileInfo(backups).isDir());
    EXPECT_EQ(listedCopies().size(), 1);
}

// A kill while the safety copy is being written leaves its unfinished file;
// the next start takes it away, and what else the folder holds stays.
TEST_F(ZeltoFreeLocalViewBesideTest, TheUnfinishedSafetyCopyOfAKilledRestoreIsClearedAtTheNextStart)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    const QString backup = files.filePath(QStringLiteral("respaldo.json"));
    ZeltoFiles::replaceAtomically(backup, ZeltoFreeBackup::exportFrom(view()->openRegister()->repository()));
    sellOne(QStringLiteral("Lápiz"), 1'200);
    const QString backups = beside(ZeltoFreeBackup::kBackupsFolder);
    ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
    ASSERT_TRUE(QDir().mkpath(backups));
    const QString own = QDir(backups).filePath(QStringLiteral("notas.txt"));
    ZeltoFiles::replaceAtomically(own, "mías");

    EXPECT_EQ(TestChild::run(QStringLiteral("restoreFreeBusinessKilledWhileCopying"), {database(), backup}), -1);
    const QString unfinished = onlyEntry(backups, QString::fromLatin1(ZeltoFreeBackup::kPreviousPrefix));
    ASSERT_FALSE(unfinished.isEmpty());
    ASSERT_TRUE(unfinished.contains(QStringLiteral(".json.tmp-"))) << unfinished.toStdString();

    startFreeLocal();
    drainEvents();
    EXPECT_FALSE(ZeltoFiles::exists(unfinished));
    EXPECT_EQ(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("notas.txt")});
    EXPECT_EQ(messageText(), QStringLiteral("Zelto se cerró mientras restauraba un respaldo. La restauración no se "
                                            "aplicó: el negocio sigue como estaba."));
    EXPECT_EQ(listedCopies(), QStringList());
    EXPECT_EQ(storedSales(), 2u);
}

// Files named like safety copies that cannot be one (no backup at all, a
// copy cut short) are set aside at a start and told once over the open
// business, instead of being listed as copies that every restore refuses;
// the copy that can be one stays listed.
TEST_F(ZeltoFreeLocalViewBesideTest, DamagedCopiesAreSetAsideAndToldOnceInsteadOfListed)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    const QString backups = beside(ZeltoFreeBackup::kBackupsFolder);
    ASSERT_TRUE(QDir().mkpath(backups));
    const QByteArray backup = ZeltoFreeBackup::exportFrom(view()->openRegister()->repository());
    ZeltoFiles::replaceAtomically(QDir(backups).filePath(QStringLiteral("zelto-antes-de-restaurar-1.json")), backup);
    ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
    const QString words = QStringLiteral("zelto-antes-de-restaurar-2.json");
    const QString cut = QStringLiteral("zelto-original-windows-3.json");
    ZeltoFiles::replaceAtomically(QDir(backups).filePath(words), "dañado");
    ZeltoFiles::replaceAtomically(QDir(backups).filePath(cut), backup.left(backup.size() / 2));

    startFreeLocal();
    drainEvents();
    const QString wordsAside = onlyEntry(backups, words + QLatin1String(ZeltoFreeBackupCopies::kSetAsideMark));
    const QString cutAside = onlyEntry(backups, cut + QLatin1String(ZeltoFreeBackupCopies::kSetAsideMark));
    ASSERT_FALSE(wordsAside.isEmpty());
    ASSERT_FALSE(cutAside.isEmpty());
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(messageText(), QStringLiteral("Zelto no pudo leer 2 copias de la carpeta de copias y las guardó aparte "
                                            "en la misma carpeta, con «.ilegible-» en su nombre. Ya no aparecen "
                                            "entre las copias de este equipo."));
    EXPECT_EQ(errorText(), QString());
    EXPECT_EQ(listedCopies().size(), 1);
    ASSERT_NE(view()->openRegister(), nullptr);
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");

    // What was set aside is kept.
    ASSERT_NO_FATAL_FAILURE(startAgainSayingNothing());
    EXPECT_TRUE(ZeltoFiles::exists(wordsAside));
    EXPECT_TRUE(ZeltoFiles::exists(cutAside));
}

// A restore killed at its commit while another program holds the file
// open: the next start reads the file through the index of its log that
// program shares, which names the log's end as it was before the commit.
// What that start says of the restore must be what the start after that
// program died without closing finds, which rebuilds the index from the
// log itself.
TEST_F(ZeltoFreeLocalViewBesideTest, AKilledRestoreToldNotAppliedIsNotFoundAppliedOnceAnotherProgramOnTheFileDies)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    const QString backup = files.filePath(QStringLiteral("respaldo.json"));
    ZeltoFiles::replaceAtomically(backup, ZeltoFreeBackup::exportFrom(view()->openRegister()->repository()));
    sellOne(QStringLiteral("Lápiz"), 1'200);
    ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
    drainEvents();
    ZeltoDeferredRelease::settle();

    QProcess holder;
    ASSERT_TRUE(SqliteHolder::start(holder, database()));
    ASSERT_EQ(QFileInfo(database() + QStringLiteral("-wal")).size(), 0);
    QProcess restoring;
    TestChild::start(restoring, QStringLiteral("restoreFreeBusinessStoppedAtItsCommit"), {database(), backup});
    ASSERT_TRUE(restoring.waitForReadyRead(60'000));
    EXPECT_TRUE(restoring.readLine().startsWith("stopped sync")) << "the restore ended before its commit";
    restoring.kill();
    restoring.waitForFinished(30'000);

    startFreeLocal();
    drainEvents();
    EXPECT_EQ(messageText(), QStringLiteral("Zelto se cerró mientras restauraba un respaldo. La restauración no se "
                                            "aplicó: el negocio sigue como estaba."));
    ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
    drainEvents();
    ZeltoDeferredRelease::settle();
    SqliteHolder::killWithoutClosing(holder);
    EXPECT_EQ(storedSales(), 2u);
}

// The band over the register says the business is held by its migration as
// soon as it is: prepared or given back in this program, at once; by
// another program, when the owner comes back to the window.
TEST_F(ZeltoFreeLocalViewBesideTest, TheMigrationBandFollowsTheBusinessAtOnce)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    ASSERT_FALSE(bandShown());
    const ZeltoDemoRepository repository(database(), true);
    ZeltoMacMigrationJob job = MigrationTest::preparedJob();
    job.sourceRevision = *repository.storedRevision();
    job.localRevision = 1;

    repository.freezeMigration(job);
    EXPECT_TRUE(bandShown());
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");
    job.localRevision = 2;
    job.phase = ZeltoMacMigrationPhase::cancelled;
    repository.checkpointMigration(job);
    EXPECT_FALSE(bandShown());
    sellOne(QStringLiteral("Lápiz"), 1'200);
    EXPECT_EQ(storedSales(), 2u);

    // Another program prepares it again: heard when the window is active
    // again.
    ASSERT_EQ(TestChild::run(QStringLiteral("freezeFreeBusinessElsewhere"), {database()}), 0);
    drainEvents();
    EXPECT_FALSE(bandShown());
    QEvent activated(QEvent::WindowActivate);
    QApplication::sendEvent(root.get(), &activated);
    EXPECT_TRUE(bandShown());
}

// A second program of this computer cannot restore over the business the
// first one has open: each "Restaurar…" says so, even while the panel shows
// why the business did not open.
TEST_F(ZeltoFreeLocalViewBesideTest, ASecondProgramsRestoreButtonsSayWhyTheyRestoreNothing)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    const QString backups = beside(ZeltoFreeBackup::kBackupsFolder);
    ASSERT_TRUE(QDir().mkpath(backups));
    ZeltoFiles::replaceAtomically(QDir(backups).filePath(QStringLiteral("zelto-antes-de-restaurar-1.json")),
                                  ZeltoFreeBackup::exportFrom(view()->openRegister()->repository()));
    ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());

    QProcess other;
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(other));
    const QString openElsewhere = QStringLiteral("Zelto Ondravel ya está abierto en otra ventana de este equipo. Sigue "
                                                 "en esa ventana, o ciérrala y pulsa Abrir negocio local.");
    const QString restoreElsewhere = QStringLiteral("No se puede restaurar aquí: Zelto Ondravel está abierto en otra "
                                                    "ventana de este equipo. Restaura desde esa ventana, o ciérrala y "
                                                    "vuelve a intentarlo.");
    startFreeLocal();
    drainEvents();
    ASSERT_EQ(errorText(), openElsewhere);
    bool chosen = false;
    view()->setOpenPathChooser([&](QWidget*) {
        chosen = true;
        return std::optional<QString>();
    });
    const QStringList listed = listedCopies();
    ASSERT_EQ(listed.size(), 1);
    struct Case {
        const char* name;
        std::function<void()> press;
        QString told;
    };
    const Case cases[] = {
        {"Restaurar respaldo…", [&] { click("zelto-free-restore-backup"); }, restoreElsewhere},
        {"Abrir negocio local", [&] { click("zelto-free-open"); }, openElsewhere},
        {"a copy's Restaurar…", [&] { pressRestoreOfCopy(listed.front()); }, restoreElsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.press();
        drainEvents();
        EXPECT_EQ(errorText(), c.told);
        EXPECT_FALSE(chosen);
        EXPECT_EQ(view()->confirmation(), nullptr);
        EXPECT_EQ(view()->openRegister(), nullptr);
    }
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(30'000));
}

// A damaged installation identifier keeps no business from opening: it is
// set aside, told once, and the identifier the business is bound to takes
// its place (a new one while no business is stored), so that the register,
// and a migration signed with it, go on as they were.
TEST_F(ZeltoFreeLocalViewBesideTest, ADamagedInstallationIdentifierIsSetAsideAndTheRegisterOpens)
{
    root->resize(1024, 768);
    drainEvents();
    const QString file = beside(ZeltoFreeInstallation::kFileName);
    const QString aside = QStringLiteral("installation-id.ilegible-");
    const QString recovered = QStringLiteral("Zelto no pudo leer el identificador de esta instalación y lo guardó "
                                             "aparte como «%1». Tomó de nuevo el del negocio, así que la caja y su "
                                             "migración siguen como estaban.");
    const QString made = QStringLiteral("Zelto no pudo leer el identificador de esta instalación y lo guardó aparte "
                                        "como «%1». Como no había negocio guardado, esta instalación tiene un "
                                        "identificador nuevo.");
    // Before any business is stored.
    ASSERT_TRUE(QDir().mkpath(freeFolder()));
    ZeltoFiles::replaceAtomically(file, "dañado");
    startFreeLocal();
    typeProfile(QStringLiteral("Papelería Robles"), QString());
    click("zelto-free-open");
    QString setAside = onlyEntry(freeFolder(), aside);
    ASSERT_FALSE(setAside.isEmpty());
    EXPECT_EQ(messageText(), made.arg(QFileInfo(setAside).fileName()));
    EXPECT_EQ(errorText(), QString());
    ASSERT_NE(view()->openRegister(), nullptr);
    ASSERT_TRUE(QFile::remove(setAside));
    click("zelto-free-open");
    sellOne(QStringLiteral("Cuaderno"), 4'500);
    const QByteArray identifier = *ZeltoFiles::read(file, 4'096);
    EXPECT_EQ(view()->openRegister()->state().freeInstallationID, QString::fromUtf8(identifier.trimmed()));

    const auto replaced = [&](const QByteArray& bytes) { return [&, bytes] { ZeltoFiles::replaceAtomically(file, bytes); }; };
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"words", replaced("dañado")},
        {"cut short", replaced(identifier.left(12))},
        {"larger than any", replaced(QByteArray(5'000, 'A'))},
        {"a folder in its place",
         [&] {
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QDir().mkpath(file));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
        c.damage();
        startFreeLocal();
        drainEvents();
        // Told on the panel, over the business, which is open with its sale.
        setAside = onlyEntry(freeFolder(), aside);
        ASSERT_FALSE(setAside.isEmpty());
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(messageText(), recovered.arg(QFileInfo(setAside).fileName()));
        EXPECT_EQ(errorText(), QString());
        ASSERT_NE(view()->openRegister(), nullptr);
        EXPECT_EQ(view()->openRegister()->state().sales.size(), 1u);
        EXPECT_EQ(ZeltoFiles::read(file, 4'096), identifier);
        EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");
        click("zelto-free-open");
        EXPECT_FALSE(panelShown());

        // Told once: the next start opens the register as usual.
        ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
        startFreeLocal();
        drainEvents();
        EXPECT_FALSE(panelShown());
        ASSERT_NE(view()->registerWindow(), nullptr);
        // What was set aside is kept for whoever looks into it.
        ASSERT_TRUE(QFileInfo(setAside).isDir() ? QDir(setAside).removeRecursively() : QFile::remove(setAside));
    }
}

}  // namespace

/*
 * Drives the free local business through the view's buttons, menus and dialogs, and checks the
 * outcome against the files and database left on disk. Two child programs come first, so that a
 * crash in the middle of a restore and a second window holding the business are staged in real
 * separate processes. The fixture tests share a window root, a view and a folder for files, and
 * mostly go from opening a business and selling to the options panel, a backup and its restore. A
 * restore runs beside the window's thread: a test waits until isRestoring() is false before it
 * reads the result. Registers are fetched anew through view(), since restoring or reopening can
 * replace them.
 */
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/FreeLocalViewTestSupport.h"
#include "app/ContentView.h"
#include "app/Quembino_ZeltoApp.h"
#include "app/ZeltoFreeLocalView.h"
#include "app/ZeltoWindow.h"
#include "domain/ZeltoTotals.h"
#include "local/engine/LocalTestSupport.h"
#include "local/freelocal/ZeltoFreeBusinessLock.h"
#include "local/freelocal/ZeltoFreeInstallation.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "local/freelocal/ZeltoFreeLocalProfile.h"
#include "migration/windows/WindowsTestSupport.h"
#include "migration/wire/MigrationTestJob.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoSettings.h"
#include "support/LayoutCheck.h"
#include "support/TestChild.h"
#include "support/WaitFor.h"
#include "ui/ZeltoSettingsNavigation.h"

// Restores the backup at arguments[1] over the free local business at
// arguments[0] and kills itself when the restore reaches the step named by
// arguments[2].
ZELTO_TEST_CHILD(restoreFreeBusinessKilledAt)
{
    const ZeltoDemoRepository repository(arguments.at(0), true);
    // The installation identifier lies beside the database, so the folder comes from the
    // database's own path: "/x/register.sqlite3" gives "/x".
    const QString folder = QFileInfo(arguments.at(0)).absolutePath();
    const QString step = arguments.at(2);
    const auto stopAt = [&](ZeltoFreeBackup::RestoreStep reached) {
        // Indexed by the numeric value of RestoreStep, so the names must stand in the order of its
        // enumerators. A step inserted there without a name here would kill at the wrong point or
        // read past the array.
        const char* const names[] = {"begun", "safetyCopyWritten", "stored"};
        // SIGKILL cannot be caught, so no destructor or cleanup runs and the folder stays as a
        // crash at this step would leave it. Steps with another name fall through and the restore
        // goes on.
        if (step == QLatin1String(names[int(reached)]))
            ::kill(::getpid(), SIGKILL);
    };
    // The revision is read just before the restore, which therefore starts from the business as it
    // is stored now. It is dereferenced at once, so the database must already hold a business.
    ZeltoFreeBackup::restore(ZeltoFreeBackup::read(arguments.at(1)), repository, *repository.storedRevision(),
                             [folder] { return ZeltoFreeInstallation::identifier(folder); }, ZeltoClock::system(), {},
                             {}, stopAt);
    // Reached when no step reported had the name asked for. The test expects -1 from a killed
    // child, so a misspelled step shows up as a failure instead of passing as a crash.
    return 0;
}

// Holds the free local business in the folder of arguments[0], as another
// window of the program does, until the test closes its input; 2 when
// another holds it already.
ZELTO_TEST_CHILD(holdFreeBusiness)
{
    // Kept in a local until the function returns, so that the lock's owner lives through the wait
    // below.
    const std::shared_ptr<const ZeltoLockFile> lock = ZeltoFreeBusinessLock::tryHold(arguments.at(0));
    if (!lock)
        return 2;
    // Said once the lock is in hand: a test that waits for this word cannot start its own window
    // too early.
    TestChild::sayThenWait("held");
    return 0;
}

namespace {

// Expected when the business carries an installation identifier that its folder no longer
// confirms, as after the file "installation-id" is removed.
const QString kOtherInstallation =
    QStringLiteral("El negocio pertenece a otra instalación. Utiliza un respaldo para recuperarlo.");

// Gives the permission bits of the path itself: lstat does not follow a link, and the mask drops
// the file type, so a plain file of mode 0100600 gives 0600.
int modeOf(const QString& path)
{
    // Zeroed so that a path lstat cannot read gives mode 0, which fails a comparison with 0600,
    // instead of whatever the stack held.
    struct stat info {};
    ::lstat(path.toLocal8Bit().constData(), &info);
    return int(info.st_mode & 07777);
}

// Follows one business from its creation through a restore and back. The sales trace it: 1 when
// the backup is saved, 2 after the next sale, 1 once the backup is restored, and 2 again from the
// safety copy that the first restore made.
TEST_F(ZeltoFreeLocalViewTest, ANewOwnerSellsSavesAndRestoresTheBusiness)
{
    startFreeLocal();
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(errorText(), QString());

    // Nothing has been typed yet, so the empty name falls below the range of 1 to 80 and no
    // register may be opened.
    click("zelto-free-open");
    EXPECT_EQ(errorText(), QStringLiteral("Escribe el nombre del negocio, de 1 a 80 caracteres."));
    EXPECT_EQ(view()->openRegister(), nullptr);

    // The blanks around the name are deliberate: the register must report it without them.
    typeProfile(QStringLiteral("  Papelería Robles "), QStringLiteral("Lucía Robles"));
    click("zelto-free-open");
    ASSERT_NE(view()->registerWindow(), nullptr);
    EXPECT_TRUE(view()->registerWindow()->isVisibleTo(root.get()));
    EXPECT_EQ(view()->openRegister()->businessName(), QStringLiteral("Papelería Robles"));
    // The business keeps the identifier of the folder it was created in. The file is trimmed
    // before the comparison because it may end in white space that the state does not carry.
    const std::optional<QByteArray> installation =
        ZeltoFiles::read(freeFolder() + QStringLiteral("/installation-id"), 4096);
    ASSERT_TRUE(installation);
    EXPECT_EQ(view()->openRegister()->state().freeInstallationID, QString::fromUtf8(installation->trimmed()));

    sellOne(QStringLiteral("Cuaderno"), 4'500);
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    ASSERT_TRUE(panelShown());
    EXPECT_FALSE(named("zelto-free-business-name")->isVisibleTo(root.get()));

    const QString backup = files.filePath(QStringLiteral("respaldo.json"));
    QString suggested;
    // Takes the place of the file dialog and records the name it would have offered. It holds
    // references to locals of this test, so it must not be called after the test returns.
    view()->setSavePathChooser([&](QWidget*, const QString& name) {
        suggested = name;
        return std::optional<QString>(backup);
    });
    click("zelto-free-save-backup");
    EXPECT_EQ(messageText(), QStringLiteral("Respaldo guardado."));
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("Quembino-Zelto-Ondravel-")));
    // The backup carries the business's sales, so its owner alone may read or write it, whatever
    // the process's umask would have allowed.
    EXPECT_EQ(modeOf(backup), 0600);
    const JsonValue saved = parseJson(*ZeltoFiles::read(backup, 1 << 24));
    // A backup leaves out the identifier of the installation, which is what lets it be restored
    // where that identifier has changed. Its revision is written as 0, since the revision counts
    // the saves of one database and not those of the file.
    EXPECT_FALSE(saved.find("state")->contains("freeInstallationID"));
    EXPECT_EQ(saved.find("state")->find("revision")->numberText(), "0");

    click("zelto-free-open");
    ASSERT_FALSE(panelShown());
    sellOne(QStringLiteral("Lápiz"), 1'200);
    ASSERT_EQ(view()->openRegister()->state().sales.size(), 2u);

    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    // What leaves is what the register has and the file lacks: the sale of 1'200 cents, so $12.00,
    // paid in cash. Folio 2 was already issued for it, so numbering goes on after 2 and not after
    // the last folio in the backup.
    restoreFrom(backup, QStringLiteral("El archivo contiene 0 productos con existencias y 1 ventas. Zelto guardará "
                                       "una copia del negocio actual antes de reemplazarlo. Saldrán de la caja 1 venta "
                                       "por $12.00 ($12.00 en efectivo), 0 movimientos de efectivo y 0 turnos cerrados "
                                       "que no están en el respaldo; quedarán en la copia «COPIA», que puedes restaurar "
                                       "desde las copias de este equipo. Los folios nuevos seguirán después del 2, el "
                                       "más alto ya emitido en este equipo."));
    EXPECT_EQ(messageText(), QStringLiteral("Respaldo restaurado. Zelto conservó una copia del negocio anterior."));
    // The notice takes the place of the earlier error it made stale.
    EXPECT_EQ(errorText(), QString());
    EXPECT_EQ(view()->openRegister()->state().sales.size(), 1u);
    // Asked from the register window, the panel stays with its notice.
    EXPECT_TRUE(panelShown());

    const QStringList copies = QDir(freeFolder() + QStringLiteral("/Backups"))
                                   .entryList({QStringLiteral("zelto-antes-de-restaurar-*.json")}, QDir::Files);
    // One restore has run, so exactly one safety copy must be there. The next line relies on it
    // when it takes the first entry.
    ASSERT_EQ(copies.size(), 1);
    // The safety copy holds both sales and the register one of them, so nothing leaves and the
    // text names neither a copy nor a folio.
    restoreFrom(freeFolder() + QStringLiteral("/Backups/") + copies[0],
                QStringLiteral("El archivo contiene 0 productos con existencias y 2 ventas. Zelto guardará una copia "
                               "del negocio actual antes de reemplazarlo. Ninguna venta, movimiento de efectivo ni "
                               "turno cerrado sale de la caja: todos están en el respaldo."));
    EXPECT_EQ(view()->openRegister()->state().sales.size(), 2u);
}

// Replaces the chosen file while the confirmation is up. The file first read has one sale and its
// replacement two, so the count stored afterwards tells which of them the restore used.
TEST_F(ZeltoFreeLocalViewTest, TheRestoreStoresTheFileAsTheConfirmationReadItAndTheRegisterHoldsWhatWasStored)
{
    const QString backup = businessWithBackup();
    const QString database = freeFolder() + QStringLiteral("/register.sqlite3");
    // While the confirmation is up, the chosen file is replaced by a backup
    // of the business as it is now, with both sales.
    ASSERT_NO_FATAL_FAILURE(confirmRestoreOf(
        backup,
        QStringLiteral("El archivo contiene 0 productos con existencias y 1 ventas. Zelto guardará una copia del "
                       "negocio actual antes de reemplazarlo. Saldrán de la caja 1 venta por $12.00 ($12.00 en "
                       "efectivo), 0 movimientos de efectivo y 0 turnos cerrados que no están en el respaldo; "
                       "quedarán en la copia «COPIA», que puedes restaurar desde las copias de este equipo. Los "
                       "folios nuevos seguirán después del 2, el más alto ya emitido en este equipo."),
        [&] {
            // Exports through a second repository on the same database, so the replacement is a
            // valid backup. A broken file would not tell a restore that reads the path again from
            // one that merely fails.
            ZeltoFiles::replaceAtomically(backup,
                                          ZeltoFreeBackup::exportFrom(ZeltoDemoRepository(database, true)));
        }));
    // The restore ends on its worker, so the flag is awaited first. Draining the events then lets
    // whatever was queued for the window arrive before the labels are read.
    ASSERT_TRUE(waitFor([&] { return !view()->isRestoring(); }));
    drainEvents();
    EXPECT_EQ(errorText(), QString());
    EXPECT_EQ(messageText(), QStringLiteral("Respaldo restaurado. Zelto conservó una copia del negocio anterior."));
    // The business the confirmation counted, not the file as it is now.
    EXPECT_EQ(storedSales(), 1u);
    ASSERT_NE(view()->openRegister(), nullptr);
    // Compares memory with disk: a register left with the state from before the restore could
    // write the replaced business back at its next save.
    EXPECT_EQ(view()->openRegister()->state(), ZeltoDemoRepository(database, true).load());

    // The register opened on it sells on, and its sale is stored.
    click("zelto-free-open");
    sellOne(QStringLiteral("Regla"), 1'500);
    // Folio 2 belonged to the sale that the restore took out, but it had been issued, so the next
    // sale is 3. The newest sale stands at the front of the list.
    EXPECT_EQ(view()->openRegister()->state().sales.front().order.number, 3);
    EXPECT_EQ(storedSales(), 2u);
    EXPECT_EQ(view()->openRegister()->state(), ZeltoDemoRepository(database, true).load());
}

// Restores twice, first the saved backup and then the safety copy from the panel's list, and
// checks the sums, the folios and the order of the list at each turn.
TEST_F(ZeltoFreeLocalViewTest, TheConfirmationNamesWhatLeavesAndItsCopyInTheListBringsItBack)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    EXPECT_EQ(listedCopies(), QStringList());
    EXPECT_TRUE(named("zelto-free-copies-empty")->isVisibleTo(root.get()));
    const QString backup = files.filePath(QStringLiteral("respaldo.json"));
    view()->setSavePathChooser([backup](QWidget*, const QString&) { return std::optional<QString>(backup); });
    click("zelto-free-save-backup");
    click("zelto-free-open");

    // After the backup: a card sale, a withdrawal, the shift closed and a
    // new one opened, and a cash sale.
    ZeltoDemoRegister& store = *view()->openRegister();
    store.addQuickProduct(QStringLiteral("Lápiz"), 1'200, 1);
    store.complete(store.state().order, LocalTest::card(1'200));
    store.moveCash(ZeltoCashMovement::Kind::expense, 5'000, QStringLiteral("Garrafón"));
    // The cash declared is the amount the shift itself expects, so it closes without a difference.
    // Both arguments read activeShift, so a shift must be open here.
    store.closeShift(store.state().activeShift->expectedCash(store.state().sales), QString(), std::nullopt,
                     store.state().activeShift->id);
    store.openShift(20'000);
    sellOne(QStringLiteral("Goma"), 800);
    ASSERT_EQ(view()->openRegister()->state().sales.front().order.number, 3);

    // The reference "store" is not used past this point: restoring and reopening can put another
    // register in the view, and the reference would not follow it.
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    // The sales that leave are 1'200 by card and 800 in cash: $20.00 in all, of which $8.00 is
    // cash. The expense is the one cash movement and the shift closed after it the one closed
    // shift. The highest folio is 3, from the cash sale.
    restoreFrom(backup, QStringLiteral("El archivo contiene 0 productos con existencias y 1 ventas. Zelto guardará "
                                       "una copia del negocio actual antes de reemplazarlo. Saldrán de la caja 2 ventas "
                                       "por $20.00 ($8.00 en efectivo), 1 movimiento de efectivo y 1 turno cerrado que "
                                       "no están en el respaldo; quedarán en la copia «COPIA», que puedes restaurar "
                                       "desde las copias de este equipo. Los folios nuevos seguirán después del 3, el "
                                       "más alto ya emitido en este equipo."));
    EXPECT_EQ(errorText(), QString());
    // The copy the confirmation named is the one the panel lists.
    EXPECT_EQ(listedCopies(), QStringList{namedCopy});
    // Joined and turned into a std::string, so that a failure prints the layout faults as readable
    // text.
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");

    // The next sale prints folio 4, not 2 again.
    click("zelto-free-open");
    sellOne(QStringLiteral("Regla"), 1'500);
    EXPECT_EQ(view()->openRegister()->state().sales.front().order.number, 4);
    // The sale that came with the backup and the one just made.
    EXPECT_EQ(storedSales(), 2u);

    // The listed copy is restored like any backup, and weighed the same way.
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    // The next confirmation names a copy of its own in namedCopy, so the first name is set aside
    // to press its row now and to look for it in the list afterwards.
    const QString first = namedCopy;
    // The copy is chosen by its row, not through the file dialog. It holds the three sales from
    // before the first restore. The register's sale of $15.00 is not among them, so it leaves, and
    // its folio 4 is now the highest.
    ASSERT_NO_FATAL_FAILURE(confirmRestore(
        [&] { pressRestoreOfCopy(first); },
        QStringLiteral("El archivo contiene 0 productos con existencias y 3 ventas. Zelto guardará una copia del "
                       "negocio actual antes de reemplazarlo. Saldrán de la caja 1 venta por $15.00 ($15.00 en "
                       "efectivo), 0 movimientos de efectivo y 0 turnos cerrados que no están en el respaldo; "
                       "quedarán en la copia «COPIA», que puedes restaurar desde las copias de este equipo. Los "
                       "folios nuevos seguirán después del 4, el más alto ya emitido en este equipo.")));
    ASSERT_TRUE(waitFor([&] { return !view()->isRestoring(); }));
    drainEvents();
    EXPECT_EQ(errorText(), QString());
    EXPECT_EQ(storedSales(), 3u);
    EXPECT_EQ(listedCopies().size(), 2);
    // The newest copy is listed first, and the restore just made must not have dropped the older
    // one.
    EXPECT_EQ(listedCopies().front(), namedCopy);
    EXPECT_TRUE(listedCopies().contains(first));
    click("zelto-free-open");
    sellOne(QStringLiteral("Tijeras"), 3'000);
    // The copy restored ends at folio 3, but 4 was issued in the business it replaced, so the sale
    // gets 5.
    EXPECT_EQ(view()->openRegister()->state().sales.front().order.number, 5);
}

// For each step, a child process is killed in the middle of a restore and the view is then started
// on what it left. The case "stored" must come last: it brings the business down to one sale,
// while the two before it rely on finding two.
TEST_F(ZeltoFreeLocalViewTest, AStartAfterAKillDuringARestoreSaysWhetherItWasApplied)
{
    root->resize(1024, 768);
    drainEvents();
    const QString backup = businessWithBackup();
    const QString database = freeFolder() + QStringLiteral("/register.sqlite3");
    const QString notApplied = QStringLiteral("Zelto se cerró mientras restauraba un respaldo. La restauración no se "
                                              "aplicó: el negocio sigue como estaba.");
    struct Case {
        const char* step;
        bool applied;
        size_t sales;
    };
    // The business holds two sales, its backup one.
    const Case cases[] = {
        {"begun", false, 2},
        {"safetyCopyWritten", false, 2},
        {"stored", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // The view is left first, so that no register of this process has the business open while
        // the child restores over it. The child's result is -1 when the signal ended it, where an
        // ordinary return would give 0.
        ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
        EXPECT_EQ(TestChild::run(QStringLiteral("restoreFreeBusinessKilledAt"), {database, backup,
                                                                                 QString::fromLatin1(c.step)}),
                  -1);

        // The program starts again.
        startFreeLocal();
        drainEvents();
        ASSERT_TRUE(panelShown());
        // The copy's name is not known beforehand, so it is taken from the list, newest first,
        // because an earlier round may have left a copy too. On an empty list value(0) gives an
        // empty string, and the comparison fails instead of the program.
        const QString expected =
            c.applied ? QStringLiteral("Zelto se cerró mientras restauraba un respaldo. La restauración se completó: la "
                                       "caja tiene el negocio del respaldo y el anterior quedó en la copia «%1».")
                            .arg(listedCopies().value(0))
                      : notApplied;
        EXPECT_EQ(messageText(), expected);
        EXPECT_EQ(errorText(), QString());
        ASSERT_NE(view()->openRegister(), nullptr);
        EXPECT_EQ(view()->openRegister()->state().sales.size(), c.sales);
        EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");

        // Told once: the start after that opens the register as usual.
        ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
        // Starts once more with no restore in between: the register comes up instead of the panel,
        // and the panel opened from the menu has no notice left.
        startFreeLocal();
        drainEvents();
        EXPECT_FALSE(panelShown());
        chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
        EXPECT_EQ(messageText(), QString());
    }
}

// Freezes the business through the database while no view is open, as the migration would, then
// starts the view and expects the notice at once. Cancelling the job must take the notice away
// without another start.
TEST_F(ZeltoFreeLocalViewTest, ABusinessHeldByItsMigrationSaysSoOnTheRegisterFromTheStart)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    // Looks the label up at each call instead of keeping a pointer, since the view is left and
    // started again between the calls.
    const auto noticeShown = [&] { return named("zelto-free-migration-notice")->isVisibleTo(root.get()); };
    EXPECT_FALSE(noticeShown());

    // The business is frozen for its migration; the program starts again.
    ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());
    const ZeltoDemoRepository repository(freeFolder() + QStringLiteral("/register.sqlite3"), true);
    ZeltoMacMigrationJob job = MigrationTest::preparedJob();
    // The job is tied to the revision the database holds at this moment, so it is read after the
    // view was left, when no register can store another.
    job.sourceRevision = *repository.storedRevision();
    // The job counts its own revisions: 1 when it freezes the business and 2 at the checkpoint
    // that cancels it below.
    job.localRevision = 1;
    repository.freezeMigration(job);
    startFreeLocal();
    drainEvents();
    ASSERT_NE(view()->registerWindow(), nullptr);
    EXPECT_TRUE(view()->registerWindow()->isVisibleTo(root.get()));
    EXPECT_TRUE(noticeShown());
    EXPECT_EQ(named<QLabel>("zelto-free-migration-notice")->text(),
              QStringLiteral("Este negocio está en consulta por su migración a Quembino: puedes verlo y respaldarlo, "
                             "pero no vender ni cambiarlo aquí. Revisa Datos y respaldo en Ajustes."));
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");

    // Given back from the settings window: the owner comes back to the
    // register and the notice is gone.
    job.localRevision = 2;
    job.phase = ZeltoMacMigrationPhase::cancelled;
    repository.checkpointMigration(job);
    root->activateWindow();
    // The window system may ignore activateWindow(), or answer late, so the event the view listens
    // for is sent by hand as well. Without it the test would depend on the platform's focus rules.
    QEvent activation(QEvent::ActivationChange);
    QApplication::sendEvent(view(), &activation);
    EXPECT_TRUE(waitFor([&] { return !noticeShown(); }));
    // The notice being gone is not enough: a sale must go through and be stored, next to the one
    // made before the freeze.
    sellOne(QStringLiteral("Lápiz"), 1'200);
    EXPECT_EQ(storedSales(), 2u);
}

// Another process holds the business while this view starts. The view must say so, open nothing
// and refuse a restore, then open the business once that process has ended.
TEST_F(ZeltoFreeLocalViewTest, ASecondWindowSaysTheBusinessIsOpenElsewhereAndReadsNothingOfIt)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    const QString backup = files.filePath(QStringLiteral("respaldo.json"));
    // The backup is made while this window still has the business open. A valid file is needed so
    // that the refusal below comes from the lock and not from the file.
    ZeltoFiles::replaceAtomically(backup, ZeltoFreeBackup::exportFrom(view()->openRegister()->repository()));
    ASSERT_NO_FATAL_FAILURE(leaveFreeLocal());

    // Another start of the program has the business open.
    QProcess other;
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(other));
    const QString elsewhere = QStringLiteral("Zelto Ondravel ya está abierto en otra ventana de este equipo. Sigue en "
                                             "esa ventana, o ciérrala y pulsa Abrir negocio local.");
    startFreeLocal();
    drainEvents();
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(errorText(), elsewhere);
    EXPECT_EQ(view()->openRegister(), nullptr);
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");
    // Nor is a backup restored over it from here.
    bool chosen = false;
    // Records whether the file dialog was reached. The refusal has to come before it, so the flag
    // must stay false after the restore button is pressed.
    view()->setOpenPathChooser([&](QWidget*) {
        chosen = true;
        return std::optional<QString>(backup);
    });
    click("zelto-free-restore-backup");
    click("zelto-free-open");
    EXPECT_EQ(errorText(), elsewhere);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(view()->confirmation(), nullptr);
    EXPECT_EQ(view()->openRegister(), nullptr);

    // Once the other window is closed, the business opens here, and this
    // window holds it in its turn.
    other.closeWriteChannel();
    // The child ends once its input is closed, and its lock goes with it. Pressing the button
    // before it has ended could still find the business held.
    ASSERT_TRUE(other.waitForFinished(30'000));
    click("zelto-free-open");
    ASSERT_NE(view()->registerWindow(), nullptr);
    EXPECT_TRUE(view()->registerWindow()->isVisibleTo(root.get()));
    EXPECT_EQ(view()->openRegister()->state().sales.size(), 1u);
    // The child returns 2 when it cannot take the lock, which shows that this window has it, and
    // not merely that the business was free to read.
    EXPECT_EQ(TestChild::run(QStringLiteral("holdFreeBusiness"), {freeFolder()}), 2);
}

// Removes the identifier's file under an existing business. The next start refuses to open it, yet
// a backup can still be saved from the panel. As a backup carries no identifier, restoring it ties
// the business to the installation as it is now.
TEST_F(ZeltoFreeLocalViewTest, ALostIdentifierIsMendedByABackupOfTheBusiness)
{
    startFreeLocal();
    typeProfile(QStringLiteral("Papelería Robles"), QString());
    click("zelto-free-open");
    sellOne(QStringLiteral("Cuaderno"), 4'500);

    // The identifier is lost; the program starts again.
    ASSERT_TRUE(QFile::remove(freeFolder() + QStringLiteral("/installation-id")));
    // Going to the demonstration leaves the free business, so that the start below reads the
    // folder again and notices that the identifier is gone.
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Abrir demostración"));
    ASSERT_EQ(root->screen(), ContentView::Screen::registerWindow);
    startFreeLocal();
    drainEvents();
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(errorText(), kOtherInstallation);
    EXPECT_EQ(view()->registerWindow(), nullptr);

    const QString backup = files.filePath(QStringLiteral("respaldo.json"));
    view()->setSavePathChooser([&](QWidget*, const QString&) { return std::optional<QString>(backup); });
    click("zelto-free-save-backup");
    // The backup was taken a moment ago from this same business, so both sides hold the one sale
    // and nothing leaves.
    restoreFrom(backup, QStringLiteral("El archivo contiene 0 productos con existencias y 1 ventas. Zelto guardará "
                                       "una copia del negocio actual antes de reemplazarlo. Ninguna venta, movimiento "
                                       "de efectivo ni turno cerrado sale de la caja: todos están en el respaldo."));
    ASSERT_NE(view()->openRegister(), nullptr);
    EXPECT_EQ(view()->openRegister()->state().sales.size(), 1u);
    // Opened without being asked from the window: the window replaces the panel.
    EXPECT_FALSE(panelShown());
    EXPECT_TRUE(view()->registerWindow()->isVisibleTo(root.get()));
}

// Holds the restore's worker once its safety copy is written, until the
// test lets it go.
struct RestoreGate {
    // Released by the worker when it arrives at the gate. The tests poll available() and take
    // nothing, so the count stays above zero once it has arrived.
    QSemaphore reached;
    // Released by the test to let the worker go on to store the restored business.
    QSemaphore released;
    // With false the worker passes straight through. It is a plain bool read on the worker's
    // thread, so it must be set before the restore starts.
    bool hold = true;

    // Makes the function that the restore calls for the identifier between writing the safety copy
    // and storing. It keeps a pointer to this gate, so the gate must outlive the restore that uses
    // it.
    ZeltoFreeLocalView::Authorize authorize(const QString& folder)
    {
        return [this, folder] {
            if (hold) {
                reached.release();
                // Bounded, so that a restore run on the main thread fails
                // the test instead of hanging it.
                released.tryAcquire(1, 30'000);
            }
            // Read after the wait, so it sees the folder as it is when the worker is let go.
            return ZeltoFreeInstallation::identifier(folder);
        };
    }
};

// Stops a restore halfway and uses the window meanwhile: it must keep handling events, refuse
// other actions on the business and put off quitting and closing. Once let go, the restore ends
// and the postponed close follows.
TEST_F(ZeltoFreeLocalViewTest, TheWindowKeepsTurningDuringARestoreAndClosesOnceItEnds)
{
    root->resize(1024, 700);
    drainEvents();
    const QString backup = businessWithBackup();
    RestoreGate gate;
    view()->setRestoreAuthorize(gate.authorize(freeFolder()));
    const QString text = QStringLiteral("El archivo contiene 0 productos con existencias y 1 ventas. Zelto guardará "
                                        "una copia del negocio actual antes de reemplazarlo. Saldrán de la caja 1 venta "
                                        "por $12.00 ($12.00 en efectivo), 0 movimientos de efectivo y 0 turnos cerrados "
                                        "que no están en el respaldo; quedarán en la copia «COPIA», que puedes "
                                        "restaurar desde las copias de este equipo. Los folios nuevos seguirán después "
                                        "del 2, el más alto ya emitido en este equipo.");
    auto* save = named<QWidget>("zelto-free-save-backup");
    // Measured before the progress bar and its status line appear and compared twice later, so
    // that a panel that shifts its buttons under the pointer fails.
    const QPoint saveAt = save->mapTo(root.get(), QPoint());
    ASSERT_NO_FATAL_FAILURE(confirmRestoreOf(backup, text));

    // The worker has read both businesses and written the copy, and waits.
    ASSERT_TRUE(waitFor([&] { return gate.reached.available() > 0; }));
    EXPECT_TRUE(view()->isRestoring());
    auto* bar = named<QProgressBar>("zelto-free-restore-progress");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(root.get()));
    // The bar moves as events are handled, so its value is polled. Reaching 300 while staying
    // below the maximum shows progress that does not claim the end while the worker is held.
    EXPECT_TRUE(waitFor([&] { return bar->value() >= 300; })) << bar->value();
    EXPECT_LT(bar->value(), bar->maximum());
    // The event loop turns meanwhile.
    int ticks = 0;
    QTimer timer;
    // A timer of interval 0 fires as the event loop turns, so three ticks show that control keeps
    // coming back to the loop while the worker stands at the gate.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    EXPECT_TRUE(waitFor([&] { return ticks >= 3; }));
    timer.stop();

    // Nothing starts a second restore or leaves the business meanwhile.
    for (const char* name : {"zelto-free-restore-backup", "zelto-free-open", "zelto-free-save-backup",
                             "zelto-free-connected", "zelto-free-demo"})
        EXPECT_FALSE(named(name)->isEnabled()) << name;
    int chosen = 0;
    view()->setOpenPathChooser([&](QWidget*) {
        ++chosen;
        return std::optional<QString>(backup);
    });
    // Called directly, past the disabled button: the method itself must refuse during a restore,
    // before it asks for a file.
    view()->chooseBackup();
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(save->mapTo(root.get(), QPoint()), saveAt);
    // Quitting and closing wait for the restore, and say so.
    QEvent quit(QEvent::Quit);
    // sendEvent runs the handlers before it returns, so the answer can be read at once. A QEvent
    // starts out accepted, so finding it not accepted means that a handler turned the quit down.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_FALSE(quit.isAccepted());
    EXPECT_FALSE(root->close());
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(named<QLabel>("zelto-free-restore-status")->text(),
              QStringLiteral("Restaurando respaldo… Zelto se cerrará cuando termine la restauración."));
    drainEvents();
    EXPECT_EQ(save->mapTo(root.get(), QPoint()), saveAt);
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");

    gate.released.release();
    ASSERT_TRUE(waitFor([&] { return !view()->isRestoring(); }));
    EXPECT_EQ(messageText(), QStringLiteral("Respaldo restaurado. Zelto conservó una copia del negocio anterior."));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(bar->isVisibleTo(root.get()));
    ASSERT_NE(view()->openRegister(), nullptr);
    // Events for a QObject are handled on the thread it belongs to, so the register must end up on
    // the window's thread even though a worker did the restore.
    EXPECT_EQ(view()->openRegister()->thread(), root->thread());
    EXPECT_EQ(view()->openRegister()->state().sales.size(), 1u);
    EXPECT_EQ(storedSales(), 1u);
    // The close asked for during the restore follows it.
    EXPECT_TRUE(waitFor([&] { return !root->isVisible(); }));
}

// Runs four refused restores on the same business, and their order matters. The first two rounds
// each leave one more sale of $8.00, so what the confirmations say would leave goes $12.00,
// $20.00, $28.00 and $28.00, with the highest folio at 2, 3, 4 and 4.
TEST_F(ZeltoFreeLocalViewTest, ARefusedRestoreSaysWhyInThePanelAndLosesNothing)
{
    const QString backup = businessWithBackup();
    // The confirmation names the sales made since the backup, more at each
    // round, and the highest folio they printed.
    const auto confirmation = [](const char* sales, const char* amount, const char* folio) {
        // The arg() that takes several strings fills the places in one pass, so both uses of %2
        // get the amount and the texts put in are not searched for places in turn.
        return QStringLiteral("El archivo contiene 0 productos con existencias y 1 ventas. Zelto guardará una copia "
                              "del negocio actual antes de reemplazarlo. Saldrán de la caja %1 por %2 (%2 en efectivo), "
                              "0 movimientos de efectivo y 0 turnos cerrados que no están en el respaldo; quedarán en "
                              "la copia «COPIA», que puedes restaurar desde las copias de este equipo. Los folios "
                              "nuevos seguirán después del %3, el más alto ya emitido en este equipo.")
            .arg(QString::fromUtf8(sales), QString::fromUtf8(amount), QString::fromUtf8(folio));
    };
    const QString identifierFile = freeFolder() + QStringLiteral("/installation-id");
    // Kept in memory so that the third case can put the real identifier back after spoiling the
    // file.
    const QByteArray identifier = *ZeltoFiles::read(identifierFile, 4096);
    const QString backups = freeFolder() + QStringLiteral("/Backups");
    struct Case {
        const char* name;
        // Done while the confirmation is up, after the file was checked.
        std::function<void()> before;
        // Done while the worker waits between the safety copy and the save.
        std::function<void()> meanwhile;
        // Mends what the case broke in the folder, so that the next round starts from a working
        // business. Empty where a case left nothing to mend.
        std::function<void()> undo;
        QString message;
        // Sales the case itself adds, in this window or elsewhere: the count stored must grow by
        // this number and by nothing else.
        size_t sold;
        QString text;
        // The business is open again afterwards, as it is stored: not when
        // its identifier cannot be read, as at a start.
        bool reopened;
    };
    // The first sale goes through the register open here. The second one is stored behind that
    // register's back, as another instance of the program would do it.
    const auto sale = [&] { sellOne(QStringLiteral("Goma"), 800); };
    const auto saleElsewhere = [&] { sellElsewhere(QStringLiteral("Goma"), 800); };
    const std::vector<Case> cases = {
        {"a sale after the file was checked", sale, {}, {},
         QStringLiteral("El negocio local cambió. Vuelve a revisar el respaldo antes de restaurarlo."), 1,
         confirmation("1 venta", "$12.00", "2"), true},
        {"a sale while the safety copy was written", {}, saleElsewhere, {},
         QStringLiteral("La caja cambió en otra instancia de Zelto. Vuelve a abrirla para recuperar la revisión "
                        "guardada."),
         1, confirmation("2 ventas", "$20.00", "3"), true},
        {"an identifier that cannot be read",
         [&] { ZeltoFiles::replaceAtomically(identifierFile, QByteArray("dañado")); }, {},
         [&] { ZeltoFiles::replaceAtomically(identifierFile, identifier); },
         QStringLiteral("No se pudo leer el identificador de esta instalación de Zelto Ondravel, el archivo "
                        "«installation-id» junto al negocio local. Abre el negocio local en Zelto Ondravel: lo "
                        "guardará aparte y tomará de nuevo el identificador del negocio."),
         0,
         confirmation("3 ventas", "$28.00", "4"), false},
        {"no room for the safety copy",
         [&] {
             // A plain file takes the place of the Backups folder, so no copy can be written into
             // it. The restore must then stop, since going on would replace the business with no
             // way back.
             QDir(backups).removeRecursively();
             ZeltoFiles::replaceAtomically(backups, QByteArray("ocupado"));
         },
         {}, [&] { QFile::remove(backups); },
         QStringLiteral("No se pudo usar el archivo: en su lugar hay una carpeta, un enlace u otro archivo. Revisa la "
                        "ubicación."),
         0,
         confirmation("3 ventas", "$28.00", "4"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestoreGate gate;
        // The worker is held just where the case has something to do meanwhile. In the other
        // rounds nobody would release it, and it would stand at the gate until the time limit.
        gate.hold = bool(c.meanwhile);
        // Takes the place of the function set in the round before, which points to a gate that no
        // longer exists.
        view()->setRestoreAuthorize(gate.authorize(freeFolder()));
        const size_t sales = storedSales();
        ASSERT_NO_FATAL_FAILURE(confirmRestoreOf(backup, c.text, c.before));
        if (c.meanwhile) {
            ASSERT_TRUE(waitFor([&] { return gate.reached.available() > 0; }));
            c.meanwhile();
            gate.released.release();
        }
        ASSERT_TRUE(waitFor([&] { return !view()->isRestoring(); }));
        drainEvents();
        EXPECT_EQ(errorText(), c.message);
        EXPECT_EQ(messageText(), QString());
        // A restore that went through would leave the one sale of the backup. In the first round
        // the business has 2 sales and the case adds 1, so 3 must be stored.
        EXPECT_EQ(storedSales(), sales + c.sold);
        ASSERT_EQ(view()->openRegister() != nullptr, c.reopened);
        if (c.reopened) {
            EXPECT_EQ(view()->openRegister()->state().sales.size(), storedSales());
        }
        EXPECT_FALSE(named("zelto-free-restore-progress")->isVisibleTo(root.get()));
        EXPECT_TRUE(named("zelto-free-restore-backup")->isEnabled());
        if (c.undo)
            c.undo();
    }
}

TEST_F(ZeltoFreeLocalViewTest, TheSettingsWindowBringsUpTheOptionsOverTheOpenBusiness)
{
    startFreeLocal();
    typeProfile(QStringLiteral("Papelería Robles"), QString());
    click("zelto-free-open");
    // Holding the old register keeps its memory in use, so a new one cannot get the same address.
    // The last comparison of this test would otherwise prove nothing.
    const std::shared_ptr<ZeltoDemoRegister> open = view()->openRegister();
    ASSERT_FALSE(panelShown());

    // A request for another section of the settings must leave the register on screen; the one for
    // the local options, below, brings up the panel.
    app->settingsNavigation().open(ZeltoSettingsNavigation::Destination::to(ZeltoSection::sales));
    drainEvents();
    EXPECT_FALSE(panelShown());
    app->settingsNavigation().open(ZeltoSettingsNavigation::Destination::localOptions());
    drainEvents();
    EXPECT_TRUE(panelShown());
    // The request is used up once it is answered; left in place, it could bring the panel up again
    // later.
    EXPECT_FALSE(app->settingsNavigation().request().has_value());
    EXPECT_EQ(view()->openRegister(), open);

    click("zelto-free-open");
    EXPECT_FALSE(panelShown());
    EXPECT_NE(view()->openRegister(), open);
}

// Restores a file from the Windows program over a business with one sale. Both use the same name
// on their tickets, so the restore must end without asking which to keep, and the original file
// must be kept beside the safety copy.
TEST_F(ZeltoFreeLocalViewTest, AWindowsFileIsRestoredFromTheOptionsAndItsSalesAppear)
{
    const QString file = windowsFile();

    root->resize(1024, 700);
    drainEvents();
    startFreeLocal();
    typeProfile(QStringLiteral("Papelería Robles"), QStringLiteral("Lucía Robles"));
    click("zelto-free-open");
    sellOne(QStringLiteral("Cuaderno"), 4'500);
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n'), "");

    restoreFrom(file, QStringLiteral("El archivo contiene 2 productos con existencias y 4 ventas. Zelto guardará una copia "
                                     "del negocio actual antes de reemplazarlo. Zelto también guardará el archivo "
                                     "original de Windows, con su bitácora y configuración de impresión. Saldrán de la "
                                     "caja 1 venta por $45.00 ($45.00 en efectivo), 0 movimientos de efectivo y 0 turnos "
                                     "cerrados que no están en el respaldo; quedarán en la copia «COPIA», que puedes "
                                     "restaurar desde las copias de este equipo."));
    EXPECT_EQ(errorText(), QString());
    EXPECT_EQ(messageText(), QStringLiteral("Respaldo de Windows restaurado. Zelto conservó una copia del archivo "
                                            "original en los respaldos de este equipo."));
    // Its tickets carry the business's own name: nothing to choose.
    EXPECT_EQ(root->findChild<QMessageBox*>(QStringLiteral("zelto-free-receipt-name")), nullptr);
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n'), "");
    const QStringList kept = QDir(freeFolder() + QStringLiteral("/Backups"))
                                 .entryList({QStringLiteral("zelto-original-windows-*")}, QDir::Files);
    EXPECT_EQ(kept.size(), 1);

    click("zelto-free-open");
    ASSERT_NE(view()->openRegister(), nullptr);
    // A reference into the register's state, taken after the button has opened the business, so it
    // refers to the register now in the view.
    const ZeltoDemoState& restored = view()->openRegister()->state();
    EXPECT_EQ(restored.sales.size(), 4u);
    EXPECT_EQ(restored.sales.front().receiptBranchName, QStringLiteral("Local"));
    EXPECT_TRUE(view()->registerWindow()->isVisibleTo(root.get()));
}

// Restores the same Windows file twice and answers the question about the ticket name differently
// each time. The second round starts from the business the first one left, which still has its own
// name, so the question comes up again.
TEST_F(ZeltoFreeLocalViewTest, AWindowsFileWithAnotherTicketNameLetsTheOwnerKeepOne)
{
    // The Windows business puts "Papelería Robles" on its tickets.
    const QString file = windowsFile();
    const QString own = QStringLiteral("Abarrotes Lupita");
    const QString imported = QStringLiteral("Papelería Robles");

    openWithASale(own, QStringLiteral("Lupita Ramos"));
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));

    struct Case {
        const char* name;
        const char* button;
        QString kept;
    };
    const Case cases[] = {
        {"the business's own name", "zelto-free-receipt-name-own", own},
        {"the file's name", "zelto-free-receipt-name-file", imported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The confirmation is still up when this returns, so the test reads its text and presses
        // the button itself.
        ASSERT_NO_FATAL_FAILURE(confirmRestoreOf(file, QString()));
        auto* confirmation = view()->confirmation();
        // The present name is read from the stored profile and not written out, so the check
        // follows whatever the round before kept.
        EXPECT_TRUE(confirmation->informativeText().contains(
            QStringLiteral(" Sus tickets llevan el nombre «Papelería Robles» y este negocio se llama «%1»: al "
                           "terminar, elige cuál conservar.")
                .arg(ZeltoFreeLocalProfile::load(defaults, false)->businessName)));
        confirmation->findChild<QAbstractButton*>(QStringLiteral("zelto-free-restore-confirm"))->click();
        ASSERT_TRUE(waitFor([&] { return !view()->isRestoring(); }));
        drainEvents();

        auto* ask = root->findChild<QMessageBox*>(QStringLiteral("zelto-free-receipt-name"));
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->text(), QStringLiteral("¿Qué nombre llevarán los tickets?"));
        EXPECT_EQ(LayoutCheck::faults(*ask).join(u'\n').toStdString(), "");
        ask->findChild<QAbstractButton*>(QString::fromLatin1(c.button))->click();
        drainEvents();
        EXPECT_EQ(errorText(), QString());
        EXPECT_TRUE(messageText().endsWith(QStringLiteral("Los tickets nuevos llevarán el nombre «%1».").arg(c.kept)));
        EXPECT_EQ(ZeltoFreeLocalProfile::load(defaults, false)->businessName, c.kept);

        // The next ticket is headed by that one name alone.
        click("zelto-free-open");
        sellOne(QStringLiteral("Lápiz"), 1'200);
        const ZeltoSale& sold = view()->openRegister()->state().sales.front();
        EXPECT_EQ(sold.businessName, c.kept);
        // The name chosen has become the business's own, so the sale carries no separate one for
        // its receipt, and the title can come from a single source.
        EXPECT_EQ(sold.receiptBusinessName, std::nullopt);
        EXPECT_EQ(sold.receiptTitle(), c.kept);
        chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    }
}

// Goes through an error, a notice and another error, and measures the save button after each. The
// two messages must replace each other in room that is already set aside.
TEST_F(ZeltoFreeLocalViewTest, TheErrorAndTheNoticeTakeEachOthersPlaceAndMoveNoButton)
{
    startFreeLocal();
    auto* save = named<QWidget>("zelto-free-save-backup");
    const QPoint saveAt = save->mapTo(root.get(), QPoint());

    click("zelto-free-open");
    EXPECT_EQ(errorText(), QStringLiteral("Escribe el nombre del negocio, de 1 a 80 caracteres."));
    EXPECT_EQ(save->mapTo(root.get(), QPoint()), saveAt);

    typeProfile(QStringLiteral("Papelería Robles"), QString());
    click("zelto-free-open");
    sellOne(QStringLiteral("Cuaderno"), 4'500);
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    // Measured again because the panel now hides the name fields of a business that already
    // exists, so the button may stand elsewhere than on the first start.
    const QPoint savedProfileAt = save->mapTo(root.get(), QPoint());
    view()->setSavePathChooser(
        [&](QWidget*, const QString&) { return std::optional<QString>(files.filePath(QStringLiteral("r.json"))); });
    click("zelto-free-save-backup");
    EXPECT_EQ(messageText(), QStringLiteral("Respaldo guardado."));
    EXPECT_EQ(errorText(), QString());
    EXPECT_EQ(save->mapTo(root.get(), QPoint()), savedProfileAt);

    // A file that is no backup: its error replaces the notice.
    const QString notBackup = files.filePath(QStringLiteral("notas.json"));
    // Valid JSON with none of a backup's fields, so the refusal comes from the content and not
    // from the parser.
    ZeltoFiles::replaceAtomically(notBackup, QByteArray("{}"));
    view()->setOpenPathChooser([&](QWidget*) { return std::optional<QString>(notBackup); });
    click("zelto-free-restore-backup");
    ASSERT_TRUE(waitFor([&] { return !errorText().isEmpty(); }));
    EXPECT_NE(errorText(), QString());
    EXPECT_EQ(messageText(), QString());
    EXPECT_EQ(save->mapTo(root.get(), QPoint()), savedProfileAt);
}

// At 1,024 × 768 the copies of this computer take the room the window
// leaves under the panel's buttons, in whole rows: six show whole, more
// scroll a row at a time, and the buttons above stay where they were.
TEST_F(ZeltoFreeLocalViewTest, TheCopiesTakeTheRoomTheWindowLeavesInWholeRows)
{
    openWithASale(QStringLiteral("Papelería Robles"));
    chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    auto* save = named<QWidget>("zelto-free-save-backup");
    const QPoint saveAt = save->mapTo(root.get(), QPoint());
    const QString folder = freeFolder() + QStringLiteral("/Backups");
    ASSERT_TRUE(QDir().mkpath(folder));
    int made = 0;
    // Copies a day apart, as restores leave them; the panel reads them as
    // it comes up.
    const auto copiesUpTo = [&](int count) {
        // "made" keeps its value between calls, so copiesUpTo(30) after copiesUpTo(6) adds the 24
        // missing ones. The dates go up by 86'400 seconds: copy 0 is made at 788'000'000 and copy
        // 2 at 788'172'800.
        for (; made < count; ++made)
            ZeltoFiles::replaceAtomically(
                QStringLiteral("%1/%2%3.json").arg(folder, QLatin1String(ZeltoFreeBackup::kPreviousPrefix),
                                                   QString::number(made)),
                QStringLiteral(R"({"createdAt":%1})").arg(788'000'000 + made * 86'400).toUtf8());
        click("zelto-free-open");
        chooseFromMenu(*view()->registerWindow(), QStringLiteral("Respaldos y negocio local…"));
    };
    auto* list = named<QScrollArea>("zelto-free-copies-scroll");
    // Counts the rows that lie wholly in the visible part, or, with false, those that touch it at
    // all. The two counts agree exactly when no row is cut at an edge.
    const auto rowsIn = [&](bool whole) {
        int count = 0;
        for (QWidget* row : list->widget()->findChildren<QWidget*>(QStringLiteral("zelto-free-copy"))) {
            // Mapped to the viewport and not to the list's content, so the place takes in how far
            // the list is scrolled.
            const QRect place(row->mapTo(list->viewport(), QPoint()), row->size());
            count += whole ? list->viewport()->rect().contains(place) : list->viewport()->rect().intersects(place);
        }
        return count;
    };

    copiesUpTo(6);
    ASSERT_EQ(listedCopies().size(), 6);
    EXPECT_EQ(rowsIn(true), 6);
    EXPECT_FALSE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(save->mapTo(root.get(), QPoint()), saveAt);
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");

    copiesUpTo(30);
    ASSERT_EQ(listedCopies().size(), 30);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(rowsIn(false), rowsIn(true)) << "a row cut at the list's edge";
    // A single step must move the list by whole rows; a step of another height would leave a row
    // cut at the top or bottom edge.
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(rowsIn(false), rowsIn(true)) << "a row cut at the list's edge, a step down";
    EXPECT_EQ(save->mapTo(root.get(), QPoint()), saveAt);
    EXPECT_EQ(LayoutCheck::faults(*root).join(u'\n').toStdString(), "");
}

// Under POSIX, closing a descriptor of a file drops the locks the whole process holds on it.
// Opening the database or its index merely to find that it is no backup would thus unlock the
// business under the open register, so the files must be refused by what they are, and the locks
// are counted after each refusal.
TEST_F(ZeltoFreeLocalViewTest, TheBusinessOwnFilesPickedAsABackupAreRefusedWithoutOpeningThem)
{
    panelOverASale();
    const QString database = freeFolder() + QStringLiteral("/register.sqlite3");
    const QString index = database + QStringLiteral("-shm");
    // Without locks held at the start, finding them at the end would be no proof. Both files are
    // checked because SQLite locks its shared index apart from the database.
    ASSERT_GT(locksHeld(database), 0);
    ASSERT_GT(locksHeld(index), 0);

    const QStringList ownFiles{database, database + QStringLiteral("-wal"), index};
    for (const QString& picked : ownFiles) {
        SCOPED_TRACE(picked.toStdString());
        ASSERT_TRUE(QFileInfo::exists(picked));
        view()->setOpenPathChooser([&](QWidget*) { return std::optional<QString>(picked); });
        click("zelto-free-restore-backup");
        ASSERT_TRUE(waitFor([&] { return !errorText().isEmpty(); }));
        EXPECT_EQ(errorText(), QStringLiteral("El archivo no es un respaldo válido de Zelto Ondravel."));
        EXPECT_EQ(view()->confirmation(), nullptr);
        EXPECT_GT(locksHeld(database), 0);
        EXPECT_GT(locksHeld(index), 0);
    }
}

// Tries to save a backup onto the business's files, under a new name in their folder, and through
// links and "..". After each refusal the folder must have the same files, the link must be whole
// and the locks still held.
TEST_F(ZeltoFreeLocalViewTest, ABackupSavedOverTheBusinessOwnFilesIsRefusedBeforeAnythingIsWritten)
{
    panelOverASale();
    const QString database = freeFolder() + QStringLiteral("/register.sqlite3");
    const QString index = database + QStringLiteral("-shm");
    ASSERT_GT(locksHeld(database), 0);
    ASSERT_GT(locksHeld(index), 0);
    const QString toDatabase = files.filePath(QStringLiteral("respaldo.json"));
    ASSERT_TRUE(QFile::link(database, toDatabase));
    const QString toFolder = files.filePath(QStringLiteral("carpeta"));
    ASSERT_TRUE(QFile::link(freeFolder(), toFolder));
    // Each name in the business's folder with the file it names.
    const auto entries = [&] {
        QStringList found;
        const QDir folder(freeFolder());
        for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            struct stat info {};
            ::lstat(QFile::encodeName(entry.filePath()).constData(), &info);
            found << entry.fileName() + u' ' + QString::number(qulonglong(info.st_ino));
        }
        found.sort();
        return found;
    };
    const QStringList before = entries();
    // Makes sure the files named in the cases are there, so that those cases stand for overwriting
    // and not for creating.
    for (const char* beside : {"register.lock", "installation-id"})
        ASSERT_TRUE(QFileInfo::exists(freeFolder() + u'/' + QLatin1String(beside))) << beside;

    struct Case {
        const char* name;
        QString destination;
    };
    // The journal is refused although it does not exist, because SQLite could take a file of that
    // name for a rollback journal of the database. The case with ".." spells out the folder's own
    // name, so it must change if that folder is renamed.
    const Case cases[] = {
        {"the database", database},
        {"its log", database + QStringLiteral("-wal")},
        {"its index", index},
        {"its journal, not there", database + QStringLiteral("-journal")},
        {"the lock beside it", freeFolder() + QStringLiteral("/register.lock")},
        {"its installation", freeFolder() + QStringLiteral("/installation-id")},
        {"a new name in its folder", freeFolder() + QStringLiteral("/respaldo.json")},
        {"a link to the database", toDatabase},
        {"its journal through \"..\"", freeFolder() + QStringLiteral("/../Gratis Local/register.sqlite3-journal")},
        {"its journal through a link to its folder", toFolder + QStringLiteral("/register.sqlite3-journal")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view()->setSavePathChooser([&](QWidget*, const QString&) { return std::optional<QString>(c.destination); });
        click("zelto-free-save-backup");
        EXPECT_EQ(errorText(), QStringLiteral("No se puede guardar el respaldo sobre los archivos del negocio local ni "
                                              "en su carpeta. Elige otra carpeta."));
        EXPECT_EQ(messageText(), QString());
        EXPECT_EQ(entries(), before);
        // An atomic replacement puts a plain file where the link stood and leaves the database as
        // it was, so the link's target is checked apart from the folder.
        EXPECT_EQ(QFileInfo(toDatabase).symLinkTarget(), database);
        EXPECT_GT(locksHeld(database), 0);
        EXPECT_GT(locksHeld(index), 0);
    }

    // The business goes on where it was.
    click("zelto-free-open");
    sellOne(QStringLiteral("Lápiz"), 1'200);
    EXPECT_EQ(view()->openRegister()->state().sales.size(), 2u);
    EXPECT_EQ(storedSales(), 2u);
}

// Pastes names one character over the limit of 80. They must stay whole in the field and be
// refused on opening, with no profile saved, so that the owner sees what was too long instead of
// finding it cut.
TEST_F(ZeltoFreeLocalViewTest, APastedNameOverTheLimitStaysWholeAndOpeningSaysTheLimit)
{
    struct Case {
        const char* name;
        const char* field;
        QString business;
        QString message;
    };
    const QString tooLong = QString(81, u'a');
    const Case cases[] = {
        {"business name of 81", "zelto-free-business-name", QString(),
         QStringLiteral("Escribe el nombre del negocio, de 1 a 80 caracteres.")},
        {"owner name of 81", "zelto-free-owner-name", QStringLiteral("Papelería Robles"),
         QStringLiteral("Escribe el nombre del propietario, de hasta 80 caracteres.")},
    };
    startFreeLocal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the second case the business name is valid, so the owner's name is the one thing left
        // to refuse. In the first it is empty and the paste below fills it.
        typeProfile(c.business, QString());
        auto* field = named<QLineEdit>(c.field);
        field->clear();
        QGuiApplication::clipboard()->setText(tooLong);
        // Pasted and not set with setText(), to go the way a user's text goes: a length limit on
        // the field would cut it here without a word.
        field->paste();
        EXPECT_EQ(field->text(), tooLong);

        click("zelto-free-open");
        EXPECT_EQ(errorText(), c.message);
        EXPECT_EQ(field->text(), tooLong);
        EXPECT_EQ(view()->openRegister(), nullptr);
        EXPECT_FALSE(ZeltoFreeLocalProfile::load(defaults, false).has_value());
        EXPECT_TRUE(panelShown());
    }
}

// In December Mexico City is six hours behind UTC, so 19:00 on the 12th is 01:00 on the 13th.
// Taking the day in UTC gives the same file name for the same moment wherever the computer's clock
// is set.
TEST(ZeltoFreeLocalView, TheSuggestedNameIsTheDayInUniversalTime)
{
    // 19:00 on 12 December in Mexico City is already the 13th in UTC.
    const QDateTime evening(QDate(2026, 12, 12), QTime(19, 0), QTimeZone("America/Mexico_City"));
    EXPECT_EQ(ZeltoFreeLocalView::suggestedFileName(evening), QStringLiteral("Quembino-Zelto-Ondravel-2026-12-13.json"));
}

}  // namespace

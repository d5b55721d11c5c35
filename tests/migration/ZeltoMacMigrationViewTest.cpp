/*
 * Exercises the migration sheet through its named child widgets, as a user would click them,
 * against a fake service and a database file. The fixture builds the sheet from an account, a
 * hand-over callback, a factory for its coordinator and a callback for revealed paths, and records
 * what the callbacks receive. Tests either store a job in a given phase and look at the form, or
 * click through the steps and wait for widgets to appear or become enabled. Several also check
 * that the layout has no faults and that the stored business is unchanged.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "migration/MigrationCoordinatorFixture.h"
#include "domain/ZeltoError.h"
#include "migration/ZeltoMacMigrationView.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoSettings.h"
#include "support/LayoutCheck.h"
#include "support/TestChild.h"
#include "support/TestPictures.h"
#include "support/WaitFor.h"

using namespace ConnectedTest;
using namespace MigrationTest;
using Phase = ZeltoMacMigrationPhase;
using Fault = FakeServiceMigrationJobs::Fault;
using Kind = FakeServiceMigrationJobs::FaultKind;

namespace {

// Order matters: shownActions() reports names in this order and tests compare whole lists. Buttons
// left out, such as close, stop and reveal, are not reported.
const QStringList kActions{"zelto-migration-upload", "zelto-migration-status", "zelto-migration-import",
                           "zelto-migration-cancel", "zelto-migration-open-connected", "zelto-migration-prepare"};

// Owns the sheet under test and what its callbacks recorded. The sheet works on the account,
// repository, clock and service of the base fixture, and its callbacks capture the fixture itself.
class ZeltoMacMigrationViewTest : public CoordinatorTest {
protected:
    void TearDown() override
    {
        // The sheet refers to the base fixture's account and repository, so it goes before they
        // are torn down.
        view.reset();
        CoordinatorTest::TearDown();
    }

    // The sheet over this test's database, shown at 1,024 × 700.
    ZeltoMacMigrationView& open()
    {
        // Assignment alone would build the new sheet while the old one still lived; resetting
        // first keeps two of them from working on one database.
        view.reset();
        view = std::make_unique<ZeltoMacMigrationView>(
            *account, [this] {
                // Records whether the sheet was still on screen at the moment of the hand-over;
                // tests want it hidden by then.
                handedOverWhileShown = view->isVisible();
                ++handedOver;
            },
            [this](ZeltoConnectedAccount& a) {
                // The device is made first because the coordinator is built over it. Both are held
                // by unique_ptr, so moving the engine out leaves their addresses as they were.
                ZeltoMacMigrationView::Engine parts;
                parts.device = std::make_unique<MemoryDevice>();
                parts.coordinator = std::make_unique<ZeltoMacMigrationCoordinator>(*repository, a, *parts.device, clock);
                parts.coordinator->setReceiptKey({migration->kid(), migration->publicKey()});
                return parts;
            },
            [this](const QString& path) { revealed << path; });
        view->resize(1024, 700);
        view->show();
        return *view;
    }

    // Stores `job` as the migration row, frozen, as a coordinator would.
    void store(ZeltoMacMigrationJob job)
    {
        // Works on a copy, so the caller's job keeps its revisions. The row is frozen at local
        // revision 1, equal to the source revision, then checkpointed at 2.
        job.sourceRevision = 1;
        job.localRevision = 1;
        repository->freezeMigration(job);
        job.localRevision = 2;
        repository->checkpointMigration(job);
    }

    template <class T = QWidget>
    T* find(const QString& name) const
    {
        return view->findChild<T*>(name);
    }
    QStringList shownActions() const
    {
        QStringList shown;
        // isVisibleTo asks whether the button would show with the sheet itself shown, so the
        // answer does not depend on the sheet being on screen.
        for (const QString& name : kActions)
            if (auto* button = find<QPushButton>(name); button && button->isVisibleTo(view.get()))
                shown << name;
        return shown;
    }
    QString text(const QString& name) const
    {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // The account of a program started again in the free local edition: the
    // saved session is in the keyring, but nothing has opened it.
    void restartAccount()
    {
        // The sheet refers to the account about to be replaced, so it must go first.
        view.reset();
        auto auth = std::make_unique<ZeltoConnectedAuth>(
            ZeltoConnectedHTTP::send, [](const QUrl&) { return true; }, "1.0.0", authClock);
        // The new account gets the store that the tests share, so whatever session was saved there
        // is still there to open.
        account = std::make_unique<ZeltoConnectedAccount>(AccountTest::store, ZeltoConnectedHTTP::send, std::move(auth),
                                                          [] { return QStringLiteral("device-1"); });
        // A failed ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_FALSE(account->scope());
    }
    // Kills a program uploading the prepared job once chunk 1 was sent.
    void uploadKilledAfterAChunk()
    {
        await(coordinator()->prepare());
        QProcess other;
        // The child is the one defined in ZeltoMacMigrationKillTest.cpp, which reads this list by
        // index. The last four values mean: run upload, and die at the sent step of action
        // "upload" for chunk 1.
        TestChild::start(other, "migrateUntilKilled",
                         {folder.path(), service.origin().toString(),
                          QString::fromLatin1(service.certificate().certificate.toPem()), repository->url(),
                          migration->kid(), migration->publicKey(), QString::number(clock.now().toMSecsSinceEpoch()),
                          QStringLiteral("upload"), QString::number(int(ZeltoMacMigrationCoordinator::Step::sent)),
                          QStringLiteral("upload"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 120000));
        ASSERT_EQ(other.exitStatus(), QProcess::CrashExit) << other.readAllStandardError().toStdString();
        ASSERT_EQ(stored().phase, Phase::uploading);
    }
    void confirmUpload()
    {
        // Needs the upload button to be there. The click has to return with the question still
        // open, since its accept button is found and clicked right after.
        find<QPushButton>("zelto-migration-upload")->click();
        find<QMessageBox>("zelto-migration-confirm-upload")
            ->findChild<QPushButton*>("zelto-migration-confirm-upload-accept")
            ->click();
    }

    std::unique_ptr<ZeltoMacMigrationView> view;
    int handedOver = 0;
    // Starts true so that a test expecting false also fails when the hand-over never happened.
    bool handedOverWhileShown = true;
    QStringList revealed;
};

}  // namespace

// Which actions each stored job offers, and what its form shows.
TEST_F(ZeltoMacMigrationViewTest, EachPhaseOffersItsActions)
{
    using Remote = ZeltoMacMigrationRemote;
    // A stored job, by the fields that decide the form, and what the sheet must then offer. An
    // empty importTitle leaves the import button's text unchecked, and no remote means the job
    // holds no answer from the service yet.
    struct Case {
        const char* name;
        Phase phase;
        bool createAttempted;
        std::optional<Remote> remote;
        QStringList actions;
        QString importTitle;
    };
    // Given 524,290, which is two more than twice 262,144; the form is expected to count 3 chunks
    // for it.
    ZeltoMacMigrationJob base = preparedJob(262'145 * 2);
    // The second to fourth numbers come back on the form as products, customers and sales: 1,234,
    // then 2,500 less one, then 12,345.
    base.counts = {1, 1'234, 2'500, 12'345, 3, 0, 0};
    const auto remote = [&](Phase state, bool canImport, bool canCancel, int64_t processed = 0, int64_t total = 0) {
        Remote r = remoteFor(base, state);
        r.canImport = canImport;
        r.canCancel = canCancel;
        r.processedItems = processed;
        r.totalItems = total;
        return r;
    };
    Remote blocked = remote(Phase::blocked, false, true);
    blocked.conflicts = {{"SKU_TAKEN", "product", "p-1", "El SKU <b>CAF</b> ya existe."}};
    blocked.proposals = std::vector<Remote::Proposal>{{"product", "p-1", "CAF-2"}};
    Remote completed = remote(Phase::completed, false, false, 10, 10);
    completed.receiptId = QStringLiteral("MIG-<0001>");
    // The expected lists follow the job: importing is offered where canImport holds, cancelling
    // where canCancel holds or no create was tried yet. After a create without an answer the
    // service may or may not hold a job, so the sheet offers the upload again and no cancelling.
    const Case cases[] = {
        {"prepared", Phase::prepared, false, std::nullopt, {"zelto-migration-upload", "zelto-migration-cancel"}, {}},
        {"prepared, create unanswered", Phase::prepared, true, std::nullopt, {"zelto-migration-upload"}, {}},
        {"uploading", Phase::uploading, true, remote(Phase::uploading, false, true),
         {"zelto-migration-upload", "zelto-migration-status", "zelto-migration-cancel"}, {}},
        {"ready", Phase::ready, true, remote(Phase::ready, true, true, 0, 10),
         {"zelto-migration-status", "zelto-migration-import", "zelto-migration-cancel"}, "Importar al destino"},
        {"ready, not importable", Phase::ready, true, remote(Phase::ready, false, false, 0, 10),
         {"zelto-migration-status"}, {}},
        {"importing", Phase::importing, true, remote(Phase::importing, true, false, 4, 10),
         {"zelto-migration-status", "zelto-migration-import"}, "Continuar importación"},
        {"blocked", Phase::blocked, true, blocked,
         {"zelto-migration-upload", "zelto-migration-status", "zelto-migration-cancel"}, {}},
        {"completed", Phase::completed, true, completed, {"zelto-migration-open-connected"}, {}},
        {"cancelled", Phase::cancelled, true, remote(Phase::cancelled, false, false), {"zelto-migration-prepare"}, {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Each case needs its own database, since store() freezes a migration and the former
        // case's row would still be there.
        freshDatabase();
        ZeltoMacMigrationJob job = base;
        job.phase = t.phase;
        job.createAttempted = t.createAttempted;
        job.remote = t.remote;
        store(job);
        open();
        EXPECT_EQ(shownActions(), t.actions);
        EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
        if (!t.importTitle.isEmpty()) {
            EXPECT_EQ(find<QPushButton>("zelto-migration-import")->text(), t.importTitle);
        }
        // A cancelled job gives way to the chooser, so the form fields checked further down are
        // not there.
        if (t.phase == Phase::cancelled) {
            EXPECT_EQ(text("zelto-migration-destination-register"), QStringLiteral("Caja 1"));
            continue;
        }
        auto* section = find<QGroupBox>("zelto-migration-job");
        EXPECT_EQ(section->title(), title(t.phase));
        EXPECT_EQ(text("zelto-migration-branch-register"), QStringLiteral("Centro · Caja 1"));
        EXPECT_EQ(text("zelto-migration-products"), QStringLiteral("1,234"));
        // The walk-in customer is not imported.
        EXPECT_EQ(text("zelto-migration-customers-sales"), QStringLiteral("2,499 · 12,345"));
        EXPECT_EQ(text("zelto-migration-chunks"), t.remote ? QStringLiteral("1 / 3") : QStringLiteral("<none>"));
        const bool counted = t.remote && t.remote->totalItems >= 1;
        EXPECT_EQ(text("zelto-migration-processed"),
                  counted ? QStringLiteral("%1 / 10").arg(t.remote->processedItems) : QStringLiteral("<none>"));
        if (t.phase == Phase::blocked) {
            auto* conflict = find<QLabel>("zelto-migration-conflict-0");
            // QLabel guesses the format by default and would take the tag in the message for bold
            // type; plain text shows what the service sent letter for letter. The angle brackets
            // in the receipt id serve the same check.
            EXPECT_EQ(conflict->textFormat(), Qt::PlainText);
            EXPECT_TRUE(conflict->text().endsWith("El SKU <b>CAF</b> ya existe."));
            EXPECT_EQ(text("zelto-migration-proposal-0"), QStringLiteral("CAF-2"));
        }
        if (t.phase == Phase::completed) {
            EXPECT_EQ(text("zelto-migration-receipt"), QStringLiteral("MIG-<0001>"));
            EXPECT_EQ(find<QLabel>("zelto-migration-receipt")->textFormat(), Qt::PlainText);
            find<QPushButton>("zelto-migration-reveal")->click();
            EXPECT_EQ(revealed.last(), job.backupPath);
            find<QPushButton>("zelto-migration-open-connected")->click();
            EXPECT_EQ(handedOver, 1);
            EXPECT_FALSE(handedOverWhileShown);
            handedOver = 0;
        }
    }
}

// The chooser: the destination when the account names one, else the way
// to the connected account; preparing waits for a free account.
TEST_F(ZeltoMacMigrationViewTest, TheChooserShowsTheDestinationOrTheWayToConnect)
{
    open();
    EXPECT_EQ(text("zelto-migration-destination-business"), QStringLiteral("Café Centro"));
    EXPECT_EQ(text("zelto-migration-destination-branch"), QStringLiteral("Centro"));
    EXPECT_EQ(text("zelto-migration-destination-register"), QStringLiteral("Caja 1"));
    EXPECT_EQ(shownActions(), QStringList{"zelto-migration-prepare"});
    EXPECT_TRUE(find<QPushButton>("zelto-migration-prepare")->isEnabled());
    // The open sheet has to follow the account: the button goes off while POS writing is set and
    // would come back for a free account.
    account->setPOSWriting(true);
    EXPECT_FALSE(find<QPushButton>("zelto-migration-prepare")->isEnabled());
    account->setPOSWriting(false);

    // Still the same sheet: losing the context swaps the destination for the way to connect
    // without reopening.
    account->setContext(std::nullopt);
    EXPECT_EQ(shownActions(), QStringList{"zelto-migration-open-connected"});
    EXPECT_EQ(text("zelto-migration-destination-business"), QStringLiteral("<none>"));
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
    find<QPushButton>("zelto-migration-open-connected")->click();
    EXPECT_EQ(handedOver, 1);
    EXPECT_FALSE(handedOverWhileShown);
}

// Before a preparation the sheet says what the move would carry, the
// walk-in customer left out; a business whose sales alone cannot fit is
// told so at once, and is not prepared.
TEST_F(ZeltoMacMigrationViewTest, BeforePreparingTheSheetSaysWhatTheMoveCarriesAndWhetherItCanFit)
{
    // The counts may come in after the sheet opens; the products line appearing marks that they
    // are there.
    const auto counted = [&] { return find("zelto-migration-carried-products") != nullptr; };
    open();
    ASSERT_TRUE(waitFor(counted));
    EXPECT_EQ(text("zelto-migration-carried-products"), QStringLiteral("1,000"));
    EXPECT_EQ(text("zelto-migration-carried-customers"), QStringLiteral("499"));
    EXPECT_EQ(text("zelto-migration-carried-sales"), QStringLiteral("60"));
    EXPECT_EQ(text("zelto-migration-carried-closures"), QStringLiteral("60"));
    EXPECT_EQ(text("zelto-migration-carried-photos"), QStringLiteral("0"));
    EXPECT_EQ(find("zelto-migration-carried-refusal"), nullptr);
    EXPECT_TRUE(find<QPushButton>("zelto-migration-prepare")->isEnabled());
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");

    // A year of sales: 10,000 of them.
    ZeltoDemoState year = largeFreeLocalBusiness(clock, QStringLiteral("inst-1"));
    freshDatabase(year);
    // Taken after the database is replaced and before the sheet reads it, to show at the end that
    // counting wrote nothing to the business.
    const QByteArray before = documentBytes();
    open();
    ASSERT_TRUE(waitFor(counted));
    EXPECT_EQ(text("zelto-migration-carried-sales"), QStringLiteral("10,000"));
    // Only the start and end are compared, because the size named between them depends on how
    // large the encoded records turn out.
    const QString refusal = text("zelto-migration-carried-refusal");
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("El respaldo para migrar supera 25 MB. El negocio local se conserva. "
                                                  "Sus 10,000 ventas y 60 cierres de caja ocupan al menos ")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("ningún cambio en el negocio local hará que quepa: sigue en este "
                                                "equipo como está y puedes seguir vendiendo en él.")))
        << refusal.toStdString();
    EXPECT_FALSE(find<QPushButton>("zelto-migration-prepare")->isEnabled());
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
    EXPECT_TRUE(migration->jobs().empty());
    EXPECT_EQ(documentBytes(), before);
}

// Both confirmations run their step; while one runs the sheet cannot be
// closed, and a failure shows in the error line over what was shown.
TEST_F(ZeltoMacMigrationViewTest, ConfirmationsRunTheStepsAndTheSheetWaitsForThem)
{
    open();
    find<QPushButton>("zelto-migration-prepare")->click();
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("zelto-migration-upload") != nullptr; }));
    EXPECT_EQ(shownActions(), (QStringList{"zelto-migration-upload", "zelto-migration-cancel"}));

    // Holding the reply to create keeps the step running for as long as the test needs to look at
    // the busy sheet.
    migration->failNext("create", Fault{Kind::hold});
    find<QPushButton>("zelto-migration-upload")->click();
    auto* confirm = find<QMessageBox>("zelto-migration-confirm-upload");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), QStringLiteral("Quembino verificará la copia y mostrará los conflictos antes de importar."));
    confirm->findChild<QPushButton*>("zelto-migration-confirm-upload-accept")->click();
    ASSERT_TRUE(waitFor([&] { return service.heldCount() > 0; }));
    EXPECT_FALSE(find<QPushButton>("zelto-migration-close")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("zelto-migration-upload")->isEnabled());
    EXPECT_TRUE(find("zelto-migration-progress-text")->isVisible());
    // Escape and close() are ways out of a dialog that bypass its close button, so disabling the
    // button is not enough.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    view->close();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");

    // Ends the held step with a 500; the close button coming back marks the end.
    service.answerHeld(service.heldIndex("/api/mobile/zelto/migrations"), FakeService::Reply::empty(500));
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("zelto-migration-close")->isEnabled(); }));
    EXPECT_EQ(text("zelto-migration-error"), ZeltoConnectedError::status(500).description());
    // Cancelling was offered before the click and is gone now, because a create has been tried and
    // no answer says whether the service kept it.
    EXPECT_EQ(shownActions(), QStringList{"zelto-migration-upload"});

    find<QPushButton>("zelto-migration-upload")->click();
    find<QMessageBox>("zelto-migration-confirm-upload")
        ->findChild<QPushButton*>("zelto-migration-confirm-upload-accept")
        ->click();
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("zelto-migration-import") != nullptr; }));
    EXPECT_EQ(text("zelto-migration-error"), QString());

    migration->setImportStep(1'000'000);
    find<QPushButton>("zelto-migration-import")->click();
    auto* importing = find<QMessageBox>("zelto-migration-confirm-import");
    ASSERT_NE(importing, nullptr);
    EXPECT_EQ(importing->windowTitle().isEmpty() && importing->text().isEmpty(), false);
    importing->findChild<QPushButton*>("zelto-migration-confirm-import-accept")->click();
    ASSERT_TRUE(waitFor([&] { return find<QLabel>("zelto-migration-receipt") != nullptr; }));
    EXPECT_EQ(shownActions(), QStringList{"zelto-migration-open-connected"});
    EXPECT_EQ(stored().phase, Phase::completed);

    // Closing is allowed again, and "Cerrar" does it.
    find<QPushButton>("zelto-migration-close")->click();
    EXPECT_FALSE(view->isVisible());
}

// Opened at its least size, the sheet grows to show each step's form whole,
// its buttons in view rather than under a small box's edge.
TEST_F(ZeltoMacMigrationViewTest, EachStepsFormShowsWholeWithItsButtons)
{
    open();
    // Shrunk before preparing, so the room for the next form has to come from the sheet growing by
    // itself.
    view->resize(view->minimumSize());
    find<QPushButton>("zelto-migration-prepare")->click();
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("zelto-migration-upload") != nullptr; }));
    auto* form = find<QScrollArea>("zelto-migration-form");
    for (const char* name : {"zelto-migration-upload", "zelto-migration-cancel"}) {
        SCOPED_TRACE(name);
        auto* button = find<QPushButton>(name);
        // The layout may settle through later events, hence the wait. mapTo gives the button's
        // corner in viewport coordinates, and contains() needs the whole rectangle inside: in a
        // viewport 400 high, a button 30 high at y 380 would end at 409 and fail.
        EXPECT_TRUE(waitFor([&] {
            return form->viewport()->rect().contains(
                QRect(button->mapTo(form->viewport(), QPoint(0, 0)), button->size()));
        }));
    }
    EXPECT_LE(view->frameGeometry().bottom(), view->screen()->availableGeometry().bottom());
}

// A program killed while it uploaded starts again in the free local
// edition, where nothing opened the connected account: the sheet opens the
// saved session itself and carries the stored job on, no chunk sent twice.
TEST_F(ZeltoMacMigrationViewTest, AnUploadCutByARestartGoesOnFromTheSheetOnTheSavedSession)
{
    ASSERT_NO_FATAL_FAILURE(uploadKilledAfterAChunk());
    ASSERT_NO_FATAL_FAILURE(restartAccount());
    open();
    EXPECT_EQ(shownActions(), (QStringList{"zelto-migration-upload", "zelto-migration-status", "zelto-migration-cancel"}));

    confirmUpload();
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("zelto-migration-import") != nullptr; }));
    EXPECT_EQ(text("zelto-migration-error"), QString());
    // restartAccount() left the account without a scope, so having one now shows that the sheet
    // opened the session.
    EXPECT_TRUE(account->scope());
    EXPECT_EQ(stored().phase, Phase::ready);
    EXPECT_EQ(migration->jobs().size(), 1u);
    EXPECT_EQ(migration->chunkResends(), 0);
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
}

// When the saved session cannot be opened (here, signed out), one sentence
// says what to do and the way to the connected account is offered; nothing
// is sent.
TEST_F(ZeltoMacMigrationViewTest, AnUploadWithoutASessionToOpenOffersTheConnectedAccount)
{
    ASSERT_NO_FATAL_FAILURE(uploadKilledAfterAChunk());
    // Empties the saved session between the two helpers: the killed upload still needs it, and the
    // account built next must find none.
    AccountTest::store->replace(AccountTest::store->load(), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(restartAccount());
    open();
    // The killed process already sent some chunks, so the count is taken now and must be the same
    // after the attempt.
    const int uploads = migration->received(QStringLiteral("upload"));

    confirmUpload();
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("zelto-migration-close")->isEnabled(); }));
    EXPECT_EQ(text("zelto-migration-error"),
              QStringLiteral("Para continuar la migración, abre primero la Cuenta conectada en la empresa, sucursal y "
                             "caja de su destino."));
    EXPECT_TRUE(shownActions().contains(QStringLiteral("zelto-migration-open-connected")));
    EXPECT_EQ(migration->received(QStringLiteral("upload")), uploads);
    EXPECT_EQ(stored().phase, Phase::uploading);
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
    find<QPushButton>("zelto-migration-open-connected")->click();
    EXPECT_EQ(handedOver, 1);
}

// A database that cannot be opened leaves the sheet without a coordinator,
// saying why.
TEST_F(ZeltoMacMigrationViewTest, AStartThatFailsShowsItsReason)
{
    // Built directly instead of with open(), for the factory must throw. The sheet has to catch
    // that and still come up, with a null coordinator and preparing turned off.
    view = std::make_unique<ZeltoMacMigrationView>(
        *account, [] {},
        [](ZeltoConnectedAccount&) -> ZeltoMacMigrationView::Engine {
            throw ZeltoError::storage(QStringLiteral("No se pudo abrir la base de datos de demostración."));
        });
    view->resize(1024, 700);
    view->show();
    EXPECT_EQ(view->coordinator(), nullptr);
    EXPECT_EQ(text("zelto-migration-error"), QStringLiteral("No se pudo abrir la base de datos de demostración."));
    EXPECT_FALSE(find<QPushButton>("zelto-migration-prepare")->isEnabled());
}

// The installation's identifier beside the business cannot be read: the
// sheet names the file and the way out, and when a migration under way was
// signed with it, says that the migration waits for it.
TEST_F(ZeltoMacMigrationViewTest, AnIdentifierThatCannotBeReadIsToldWithTheWayOut)
{
    ZeltoMemorySettingsStore settings;
    const QString folder = QFileInfo(repository->url()).absolutePath();
    ZeltoFiles::replaceAtomically(QDir(folder).filePath(QStringLiteral("installation-id")), "dañado");
    const auto openOnThisComputer = [&] {
        // Uses the free local edition's factory in place of the fixture's, because the fixture's
        // own never looks at the identifier file.
        view = std::make_unique<ZeltoMacMigrationView>(*account, [] {},
                                                       ZeltoMacMigrationView::freeLocal(settings, false, *repository));
        view->resize(1024, 700);
        view->show();
    };
    const QString unreadable =
        QStringLiteral("No se pudo leer el identificador de esta instalación de Zelto Ondravel, el archivo "
                       "«installation-id» junto al negocio local. Abre el negocio local en Zelto Ondravel: lo guardará "
                       "aparte y tomará de nuevo el identificador del negocio.");
    const QString waits = QStringLiteral(
        "La migración en curso se preparó con el identificador de esta instalación, y el archivo «installation-id» "
        "junto al negocio local no se puede leer. Abre el negocio local en Zelto Ondravel: lo guardará aparte y "
        "tomará de nuevo el identificador del negocio, con el que la migración sigue donde quedó.");
    struct Case {
        const char* name;
        std::optional<Phase> phase;
        QString told;
    };
    // Only a migration still under way waits for the identifier: prepared and uploading get the
    // longer text, while no job, a cancelled and a completed one get the general one. "no
    // migration" must stay first, because the later cases store a row.
    const Case cases[] = {
        {"no migration", std::nullopt, unreadable},
        {"a migration prepared", Phase::prepared, waits},
        {"a migration uploading", Phase::uploading, waits},
        {"a migration cancelled", Phase::cancelled, unreadable},
        {"a migration completed", Phase::completed, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.phase) {
            ZeltoMacMigrationJob job = preparedJob();
            job.phase = *c.phase;
            // Past prepared, a job has a create behind it and a remote state; a prepared one has
            // neither.
            job.createAttempted = *c.phase != Phase::prepared;
            job.remote = *c.phase != Phase::prepared ? std::optional(remoteFor(job, *c.phase)) : std::nullopt;
            // Removes the former case's row so that store() can freeze a new one in the same
            // database.
            ZeltoSqlite::open(repository->url()).exec("DELETE FROM mac_migration");
            store(job);
        }
        openOnThisComputer();
        EXPECT_EQ(view->coordinator(), nullptr);
        EXPECT_EQ(text("zelto-migration-error"), c.told);
        EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
    }
}

// A business whose photos take the archive over the service's limit: the
// sheet says so, with what the records and the photos take, the heaviest
// photos by product and what to do, and nothing is prepared.
TEST_F(ZeltoMacMigrationViewTest, APreparationThePhotosTakeOverTheLimitSaysSoAndWhatToDo)
{
    ZeltoDemoState photos = business();
    int64_t photoBytes = 0;
    for (int i = 0; i < 14; ++i) {
        ZeltoProduct& product = photos.catalog[size_t(i)];
        // Each picture is filled up to exactly 2,000,000 bytes, and a header value and the filler
        // byte change with i, so no two are alike.
        QByteArray picture = TestPictures::pngHeaders(1, uint32_t(40 + i));
        picture.append(QByteArray(2'000'000 - picture.size(), char(i)));
        product.image = TestPictures::dataURL("png", picture);
        // Counts the base64 text without the data URL's prefix. One picture takes 2,666,668
        // characters and the 14 take 37,333,352, which is 35.6 MB and alone over the 25 MB limit.
        photoBytes += picture.toBase64().size();
    }
    photos.revision = 2;
    repository->save(photos, 1);

    open();
    find<QPushButton>("zelto-migration-prepare")->click();
    ASSERT_TRUE(waitFor([&] { return !text("zelto-migration-error").isEmpty(); }));
    // No sale keeps these photos: taking some off Inventario makes it fit.
    const QString refusal = text("zelto-migration-error");
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("El respaldo para migrar supera 25 MB. El negocio local se conserva. "
                                                  "Las ventas, los cierres de caja y los demás registros ocupan ")))
        << refusal.toStdString();
    // The photo figure is rebuilt from photoBytes with one decimal; the records' figure before it
    // is left open.
    EXPECT_TRUE(refusal.contains(
        QStringLiteral(" MB del respaldo y sus 14 fotos de productos %1 MB, y el respaldo admite hasta 25 MB. Las fotos "
                       "más pesadas son las de «Artículo de prueba número ")
            .arg(QString::number(double(photoBytes) / (1024.0 * 1024.0), 'f', 1))))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral(" Quita de Inventario fotos que no tenga ninguna venta ni orden y que "
                                                "sumen al menos ")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(QStringLiteral(" MB, y vuelve a preparar la migración."))) << refusal.toStdString();
    EXPECT_EQ(shownActions(), QStringList{"zelto-migration-prepare"});
    EXPECT_EQ(repository->loadMigration<ZeltoMacMigrationJob>(), std::nullopt);
    EXPECT_EQ(repository->load(), photos);
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
}

// While its photos are made ready, a preparation shows how many are, and
// its "Cancelar" stops it: the row says so while it stops, then the sheet
// offers the preparation again, nothing prepared and nothing said in red.
TEST_F(ZeltoMacMigrationViewTest, APreparationShowsItsPhotosAndItsCancelStopsIt)
{
    ZeltoDemoState photos = business();
    for (int i = 0; i < 3; ++i)
        photos.catalog[size_t(i)].image =
            TestPictures::dataURL("jpeg", TestPictures::cameraPhoto(uint32_t(i + 1)));
    photos.revision = 2;
    repository->save(photos, 1);

    open();
    // What the sheet showed at one moment of the preparation. The defaults all differ from the
    // values expected below, so a field left unfilled fails.
    struct Row {
        QString text;
        QString spoken;
        int value = -1;
        int maximum = -1;
        bool stopShown = false;
        bool stopEnabled = false;
        bool closeEnabled = true;
        QString stopping;
        bool stopEnabledWhileStopping = true;
    };
    std::optional<Row> seen;
    // The photo count belongs to the running step, so it is read inside the signal. Qt calls slots
    // in order of connection, so whatever the sheet connected when it was built has already
    // updated the row.
    QObject::connect(view->coordinator(), &ZeltoMacMigrationCoordinator::changed, view.get(), [&] {
        // Just the first signal with a photo state counts, which is why 0 of 3 is expected below.
        if (seen || !view->coordinator()->state().photos)
            return;
        auto* progress = find<QProgressBar>("zelto-migration-progress");
        auto* stop = find<QPushButton>("zelto-migration-stop");
        Row row;
        row.text = text("zelto-migration-progress-text");
        row.spoken = progress->accessibleName();
        row.value = progress->value();
        row.maximum = progress->maximum();
        row.stopShown = stop->isVisible();
        row.stopEnabled = stop->isEnabled();
        row.closeEnabled = find<QPushButton>("zelto-migration-close")->isEnabled();
        // The running texts are read before the click and the stopping ones right after it, within
        // the same slot, so the sheet must answer the click at once.
        stop->click();
        row.stopping = text("zelto-migration-progress-text");
        row.stopEnabledWhileStopping = stop->isEnabled();
        seen = row;
    });
    find<QPushButton>("zelto-migration-prepare")->click();
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("zelto-migration-close")->isEnabled(); }));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, QStringLiteral("Preparando fotos de productos: 0 de 3…"));
    EXPECT_EQ(seen->spoken, QStringLiteral("Preparando fotos de productos: 0 de 3"));
    EXPECT_EQ(seen->value, 0);
    EXPECT_EQ(seen->maximum, 3);
    EXPECT_TRUE(seen->stopShown);
    EXPECT_TRUE(seen->stopEnabled);
    EXPECT_FALSE(seen->closeEnabled);
    EXPECT_EQ(seen->stopping, QStringLiteral("Cancelando la preparación…"));
    EXPECT_FALSE(seen->stopEnabledWhileStopping);

    // A preparation the user stops is not an error, so the error line stays blank.
    EXPECT_EQ(text("zelto-migration-error"), QString());
    EXPECT_EQ(shownActions(), QStringList{"zelto-migration-prepare"});
    EXPECT_FALSE(find<QPushButton>("zelto-migration-stop")->isVisible());
    EXPECT_FALSE(find("zelto-migration-progress-text")->isVisible());
    EXPECT_EQ(repository->loadMigration<ZeltoMacMigrationJob>(), std::nullopt);
    EXPECT_EQ(repository->load(), photos);
    EXPECT_EQ(LayoutCheck::faults(*view).join(u'\n'), "");
}

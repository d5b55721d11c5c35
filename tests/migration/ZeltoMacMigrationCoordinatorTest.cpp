#include <set>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoLocalRaster.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "migration/MigrationCoordinatorFixture.h"
#include "migration/archive/ZeltoMacMigrationArchive.h"
#include "platform/ZeltoFiles.h"
#include "support/FakeServiceShop.h"
#include "support/TestPictures.h"
#include "support/WaitFor.h"

using namespace ConnectedTest;
using namespace MigrationTest;
using Phase = ZeltoMacMigrationPhase;
using Action = ZeltoMacMigrationAction;
using Fault = FakeServiceMigrationJobs::Fault;
using Kind = FakeServiceMigrationJobs::FaultKind;

namespace {

const QString kFrozen =
    QStringLiteral("El negocio está en consulta por su migración. Revisa Datos y respaldo en Ajustes.");

QString message(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZeltoDescribedError& error) {
        return error.description();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

std::exception_ptr failureOf(QCoro::Task<> task)
{
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

uint32_t modeOf(const QString& path)
{
    struct stat info {};
    ::stat(path.toLocal8Bit().constData(), &info);
    return info.st_mode & 07777;
}

// business() with a camera's photo on each of its first `count` articles.
ZeltoDemoState withCameraPhotos(int count)
{
    ZeltoDemoState state = business();
    for (int i = 0; i < count; ++i)
        state.catalog[size_t(i)].image = TestPictures::dataURL("jpeg", TestPictures::cameraPhoto(uint32_t(i + 1)));
    return state;
}

class ZeltoMacMigrationCoordinatorTest : public CoordinatorTest {
protected:
    // The register's own next save of the business: refused while frozen.
    std::optional<ZeltoError> saveRefusal()
    {
        ZeltoDemoState next = business();
        next.revision = 2;
        return thrown<ZeltoError>([&] { repository->save(next, 1); });
    }
};

}  // namespace

// The whole way: a frozen business with its backup copy, every chunk sent
// once, validated, imported in steps and completed with a verified receipt;
// the local document never changes and stays read-only.
TEST_F(ZeltoMacMigrationCoordinatorTest, MigratesTheFrozenBusinessOnceAndKeepsItUnchanged)
{
    auto c = coordinator();
    EXPECT_EQ(c->state().job, std::nullopt);
    await(c->prepare());
    const ZeltoMacMigrationJob prepared = *c->state().job;
    EXPECT_EQ(prepared.phase, Phase::prepared);
    EXPECT_EQ(prepared.localRevision, 1);
    EXPECT_EQ(prepared.target, (ZeltoMacMigrationTarget{"tdoc-1", "branch-1", "reg-1"}));
    EXPECT_EQ(prepared.labels.registerName, QStringLiteral("Caja 1"));
    EXPECT_EQ(prepared.installationID, QStringLiteral("inst-1"));
    EXPECT_EQ(prepared.sourceRevision, 1);
    EXPECT_FALSE(prepared.createAttempted);
    EXPECT_GE(prepared.chunkCount(), 3);
    EXPECT_EQ(prepared.snapshotHash, ZeltoMacMigrationArchive::digest(prepared.archive));

    // The copy: the free local backup of this very business, alone in its
    // own folder of the program's.
    const QFileInfo backup(prepared.backupPath);
    EXPECT_EQ(backup.absolutePath(), QFileInfo(repository->url()).absolutePath() + "/Respaldos de migración");
    EXPECT_TRUE(backup.fileName().startsWith("Zelto-Linux-")) << backup.fileName().toStdString();
    const QString uuid = backup.fileName().mid(12, 36);
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_FALSE(QUuid::fromString(uuid).isNull());
    EXPECT_EQ(backup.fileName().mid(48), QStringLiteral(".json"));
    EXPECT_EQ(modeOf(backup.absolutePath()), 0700u);
    EXPECT_EQ(modeOf(prepared.backupPath), 0600u);
    EXPECT_EQ(*ZeltoFiles::read(prepared.backupPath, 1 << 30), ZeltoFreeBackup::encode(business(), clock));

    // Frozen: the register's own save is refused, and the stored job is
    // the one published.
    EXPECT_EQ(saveRefusal(), ZeltoError::storage(kFrozen));
    EXPECT_EQ(stored(), prepared);

    await(c->upload());
    EXPECT_EQ(c->state().job->phase, Phase::ready);
    EXPECT_EQ(migration->received("upload"), prepared.chunkCount());
    EXPECT_EQ(migration->received("preflight"), 1);
    EXPECT_EQ(c->state().job->lastRequest, std::nullopt);

    migration->setImportStep(700);
    await(c->confirmImport());
    const ZeltoMacMigrationJob done = stored();
    EXPECT_EQ(done.phase, Phase::completed);
    EXPECT_TRUE(done.remote->receiptId);
    EXPECT_GE(migration->applied("import"), 2);
    EXPECT_EQ(migration->imports(), (std::map<QString, int>{{prepared.snapshotHash, 1}}));
    EXPECT_EQ(documentBytes(), storedDocument);
    EXPECT_EQ(saveRefusal(), ZeltoError::storage(kFrozen));
    // A new coordinator finds it as it was left, archive included.
    EXPECT_EQ(done.archive, prepared.archive);
    EXPECT_EQ(done.localRevision, c->state().job->localRevision);
}

// A shop of 20 articles with photos as heavy as a local photo may be and
// 200 sales of them, each sale keeping its articles' photos: the archive
// brings every photo down to the catalog's size, so that it fits the
// service's 25 MiB, passes the service's checks of its pictures, and is
// imported with every record and every photo once.
TEST_F(ZeltoMacMigrationCoordinatorTest, AShopOfTwentyHeavyPhotosMovesWithEveryRecordAndPhotoOnce)
{
    const ZeltoDemoState shop = photoShop(clock, QStringLiteral("inst-1"));
    freshDatabase(shop);
    std::optional<FakeServiceMigrationJobs::Job> job;
    QByteArray imported;
    migration->imported = [&](const FakeServiceMigrationJobs::Job& done, const QByteArray& archive) {
        job = done;
        imported = archive;
    };
    migration->setImportStep(1'000);
    auto c = coordinator();
    await(c->prepare());
    ASSERT_TRUE(c->state().job);
    finish(*c);
    ASSERT_EQ(c->state().job->phase, Phase::completed);
    EXPECT_EQ(migration->imports().size(), 1u);

    // Each photo once, as one of the archive's pictures, at most 1,024
    // pixels a side.
    const JsonValue wrapper = parseJson(imported);
    std::set<QString> pictures;
    for (const JsonValue& asset : wrapper.find("assets")->array()) {
        const QString path = asset.find("path")->toQString();
        SCOPED_TRACE(path.toStdString());
        const QString mime = asset.find("mime")->toQString();
        const std::optional<ZeltoLocalRaster::File> picture =
            ZeltoLocalRaster::decode(*fromRaw<ZeltoLocalRaster::Format>(mime.mid(6).toStdString()),
                                     asset.find("base64")->toQString());
        ASSERT_TRUE(picture);
        const QSize size = ZeltoLocalRaster::pixelSize(*picture);
        EXPECT_LE(std::max(size.width(), size.height()), 1024);
        pictures.insert(path);
    }
    EXPECT_EQ(pictures.size(), 20u);
    EXPECT_EQ(c->state().job->counts.assetCount, 20);

    // The shop's import of it keeps every record and every photo once.
    FakeServiceShop::Options options;
    options.role = QStringLiteral("admin");
    FakeServiceShop service(options);
    ASSERT_TRUE(job);
    service.takeMigration(*job, imported);
    std::map<QString, int64_t> kinds;
    for (const FakeServiceShop::Migrated& record : service.migrated)
        ++kinds[record.kind];
    EXPECT_EQ(kinds["product"], 20);
    EXPECT_EQ(kinds["photo"], 20);
    EXPECT_EQ(kinds["sale"], 200);
    EXPECT_EQ(kinds["closure"], int64_t(shop.closedShifts.size()));
    EXPECT_EQ(service.dump().find("doubles")->find("migratedRecords")->exactInteger(), 0);
    EXPECT_EQ(service.unanswered, QStringList());
}

// The archive is built while the window's thread goes on: the state
// counts the photos as they are made ready, in order and while the run is
// busy, and the copy and the archive written are those built here of the
// same business at the same time.
TEST_F(ZeltoMacMigrationCoordinatorTest, ThePhotosAreCountedAsTheyAreMadeReadyAndTheArchiveIsTheSame)
{
    freshDatabase(withCameraPhotos(3));
    auto c = coordinator();
    using Photos = ZeltoMacMigrationCoordinator::Photos;
    std::vector<Photos> seen;
    QObject::connect(c.get(), &ZeltoMacMigrationCoordinator::changed, c.get(), [&] {
        if (c->state().photos) {
            EXPECT_TRUE(c->state().busy);
            seen.push_back(*c->state().photos);
        }
    });
    await(c->prepare());
    EXPECT_EQ(seen, (std::vector<Photos>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(c->state().photos, std::nullopt);

    const ZeltoMacMigrationJob prepared = *c->state().job;
    const ZeltoMacMigrationArchive here = ZeltoMacMigrationArchive::build(*repository->load(), device.ownerName(), clock);
    EXPECT_EQ(prepared.archive, here.bytes);
    EXPECT_EQ(prepared.counts, here.counts);
    EXPECT_EQ(*ZeltoFiles::read(ZeltoMacMigrationCoordinator::archivePath(prepared.backupPath), 1 << 30), here.bytes);
    EXPECT_EQ(*ZeltoFiles::read(prepared.backupPath, 1 << 30), here.nativeBackup);
}

// A preparation cancelled before it starts, while it asks the service or
// while its photos are made ready stops there: no copy, no archive, no job,
// the business neither frozen nor changed; the next preparation makes the
// archive a first one makes.
TEST_F(ZeltoMacMigrationCoordinatorTest, ACancelledPreparationLeavesNothingBehind)
{
    freshDatabase(withCameraPhotos(3));
    const QString eligibility = QStringLiteral("/api/mobile/zelto/migration-eligibility");
    const FakeService::Handler answer = service.route("POST", eligibility);
    const QString backups = QFileInfo(repository->url()).absolutePath() + QStringLiteral("/Respaldos de migración");
    enum class When { beforeItStarts, whileAsking, whileThePhotosAreMadeReady };
    struct Case {
        const char* name;
        When when;
    };
    const Case cases[] = {{"before it starts", When::beforeItStarts},
                          {"while it asks the service", When::whileAsking},
                          {"while the photos are made ready", When::whileThePhotosAreMadeReady}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        auto c = coordinator();
        const ZeltoCancelToken cancel;
        if (t.when == When::beforeItStarts)
            cancel.cancel();
        if (t.when == When::whileAsking)
            service.on("POST", eligibility, [](const FakeService::Request&) { return FakeService::Reply::hold(); });
        if (t.when == When::whileThePhotosAreMadeReady)
            QObject::connect(c.get(), &ZeltoMacMigrationCoordinator::changed, c.get(), [&] {
                if (c->state().photos)
                    cancel.cancel();
            });
        Started<void> running(c->prepare(cancel));
        if (t.when == When::whileAsking) {
            ASSERT_TRUE(waitFor([&] { return service.heldCount() > 0; }));
            cancel.cancel();
        }
        EXPECT_TRUE(ConnectedTest::failure<ZeltoCancelled>(running));
        service.on("POST", eligibility, answer);

        EXPECT_EQ(c->state(), ZeltoMacMigrationCoordinator::State{});
        EXPECT_FALSE(QFileInfo::exists(backups));
        EXPECT_EQ(repository->loadMigration<ZeltoMacMigrationJob>(), std::nullopt);
        EXPECT_EQ(repository->frozenByMigration(), false);
        EXPECT_EQ(documentBytes(), storedDocument);
    }
    auto c = coordinator();
    await(c->prepare());
    EXPECT_EQ(c->state().job->archive,
              ZeltoMacMigrationArchive::build(*repository->load(), device.ownerName(), clock).bytes);
}

// One fault at a time, at each step: the failed operation leaves the job
// where a restart expects it, and the next operations of a new coordinator
// finish the migration with one job, one import and no chunk sent twice.
TEST_F(ZeltoMacMigrationCoordinatorTest, EachFaultEndsWhereARepeatFinishesIt)
{
    enum class Op { upload, confirmImport, status, cancel };
    struct Case {
        const char* name;
        Op op;
        const char* action;
        std::optional<int64_t> chunk;  // -1: the last one
        std::optional<Kind> kind;      // none: nothing leaves (connection refused)
        int status;
        Phase phase;
        std::optional<Action> lastRequest;
        bool createAttempted;
        int64_t importStep = 700;
        bool pastWindow = false;
    };
    const auto upload = Op::upload;
    const Case cases[] = {
        {"create dropped before", upload, "create", {}, Kind::dropBefore, 0, Phase::prepared, Action::create, true},
        {"create dropped after", upload, "create", {}, Kind::dropAfter, 0, Phase::prepared, Action::create, true},
        {"create dropped after, repeated past 239 s", upload, "create", {}, Kind::dropAfter, 0, Phase::prepared,
         Action::create, true, 700, true},
        {"create 409", upload, "create", {}, Kind::refuse, 409, Phase::prepared, std::nullopt, false},
        {"create 422", upload, "create", {}, Kind::refuse, 422, Phase::prepared, std::nullopt, false},
        {"create 500", upload, "create", {}, Kind::refuse, 500, Phase::prepared, Action::create, true},
        {"create malformed", upload, "create", {}, Kind::malformed, 0, Phase::prepared, Action::create, true},
        {"create other hash", upload, "create", {}, Kind::otherHash, 0, Phase::prepared, Action::create, true},
        {"create time-out", upload, "create", {}, Kind::hold, 0, Phase::prepared, Action::create, true},
        {"create not sent", upload, "create", {}, std::nullopt, 0, Phase::prepared, std::nullopt, false},
        {"first chunk dropped before", upload, "upload", 0, Kind::dropBefore, 0, Phase::uploading, Action::upload, true},
        {"first chunk 500", upload, "upload", 0, Kind::refuse, 500, Phase::uploading, Action::upload, true},
        {"middle chunk dropped after", upload, "upload", 1, Kind::dropAfter, 0, Phase::uploading, Action::upload, true},
        {"middle chunk 422", upload, "upload", 1, Kind::refuse, 422, Phase::uploading, Action::upload, true},
        {"middle chunk other job id", upload, "upload", 1, Kind::otherJobId, 0, Phase::uploading, Action::upload, true},
        {"middle chunk repeated index", upload, "upload", 1, Kind::repeatedIndex, 0, Phase::uploading, Action::upload,
         true},
        {"middle chunk other chunk count", upload, "upload", 1, Kind::otherChunkCount, 0, Phase::uploading,
         Action::upload, true},
        {"middle chunk not sent", upload, "upload", 1, std::nullopt, 0, Phase::uploading, Action::upload, true},
        {"last chunk malformed", upload, "upload", -1, Kind::malformed, 0, Phase::uploading, Action::upload, true},
        {"last chunk time-out", upload, "upload", -1, Kind::hold, 0, Phase::uploading, Action::upload, true},
        {"last chunk repeated past 239 s", upload, "upload", -1, Kind::dropBefore, 0, Phase::uploading, Action::upload,
         true, 700, true},
        {"preflight dropped after", upload, "preflight", {}, Kind::dropAfter, 0, Phase::uploading, Action::preflight,
         true},
        {"preflight 409", upload, "preflight", {}, Kind::refuse, 409, Phase::uploading, Action::preflight, true},
        {"preflight other hash", upload, "preflight", {}, Kind::otherHash, 0, Phase::uploading, Action::preflight,
         true},
        {"import dropped before", Op::confirmImport, "import", {}, Kind::dropBefore, 0, Phase::importing,
         Action::apply, true},
        {"import dropped after", Op::confirmImport, "import", {}, Kind::dropAfter, 0, Phase::importing, Action::apply,
         true},
        {"import 500", Op::confirmImport, "import", {}, Kind::refuse, 500, Phase::importing, Action::apply, true},
        {"import malformed", Op::confirmImport, "import", {}, Kind::malformed, 0, Phase::importing, Action::apply,
         true},
        {"import time-out", Op::confirmImport, "import", {}, Kind::hold, 0, Phase::importing, Action::apply, true},
        {"import receipt badly signed", Op::confirmImport, "import", {}, Kind::badReceiptSignature, 0,
         Phase::importing, Action::apply, true, 1'000'000},
        {"import receipt of a cancellation", Op::confirmImport, "import", {}, Kind::wrongReceiptStatus, 0,
         Phase::importing, Action::apply, true, 1'000'000},
        {"status 500", Op::status, "status", {}, Kind::refuse, 500, Phase::ready, Action::status, true},
        {"status malformed", Op::status, "status", {}, Kind::malformed, 0, Phase::ready, Action::status, true},
        {"cancel dropped after", Op::cancel, "cancel", {}, Kind::dropAfter, 0, Phase::ready, Action::cancel, true},
        {"cancel 500", Op::cancel, "cancel", {}, Kind::refuse, 500, Phase::ready, Action::cancel, true},
        {"cancel receipt badly signed", Op::cancel, "cancel", {}, Kind::badReceiptSignature, 0, Phase::ready,
         Action::cancel, true},
        {"cancel receipt of a completion", Op::cancel, "cancel", {}, Kind::wrongReceiptStatus, 0, Phase::ready,
         Action::cancel, true},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        freshDatabase();
        migration->setImportStep(t.importStep);
        auto first = coordinator();
        await(first->prepare());
        const int64_t chunks = first->state().job->chunkCount();
        if (t.op != Op::upload)
            await(first->upload());
        const std::optional<int64_t> chunk = t.chunk == -1 ? std::optional<int64_t>(chunks - 1) : t.chunk;

        std::exception_ptr failure;
        if (!t.kind) {
            // Nothing can leave: the connection is refused for this request.
            if (chunk)
                first->setStepObserver([&](const ZeltoMacMigrationCoordinator::StepEvent& e) {
                    if (e.step == ZeltoMacMigrationCoordinator::Step::savedBeforeSend && e.chunk == chunk) {
                        service.setConnectionFault(FakeService::ConnectionFault::refused);
                        service.dropConnections();
                    }
                });
            else
                service.setConnectionFault(FakeService::ConnectionFault::refused);
            service.dropConnections();
        } else {
            migration->failNext(QString::fromLatin1(t.action), Fault{*t.kind, t.status}, chunk);
        }
        QCoro::Task<> task = t.op == Op::upload          ? first->upload()
                             : t.op == Op::confirmImport ? first->confirmImport()
                             : t.op == Op::status        ? first->status()
                                                         : first->cancel();
        if (t.kind == Kind::hold) {
            const int held = service.heldCount();
            Started<void> running(std::move(task));
            ASSERT_TRUE(waitFor([&] { return service.heldCount() > held; }));
            transportClock.advance(std::chrono::seconds(66));
            try {
                running.result();
            } catch (...) {
                failure = std::current_exception();
            }
        } else {
            failure = failureOf(std::move(task));
        }
        service.setConnectionFault(FakeService::ConnectionFault::none);
        first->setStepObserver({});
        ASSERT_TRUE(failure) << "the fault must end the operation";
        EXPECT_FALSE(first->state().busy);

        const ZeltoMacMigrationJob left = stored();
        EXPECT_EQ(left.phase, t.phase) << message(failure).toStdString();
        EXPECT_EQ(left.lastRequest ? std::optional<Action>(left.lastRequest->action) : std::nullopt, t.lastRequest);
        EXPECT_EQ(left.createAttempted, t.createAttempted);
        EXPECT_EQ(left.localRevision, first->state().job->localRevision);

        if (t.pastWindow)
            clock.advance(std::chrono::seconds(240));
        const bool cancelling = t.op == Op::cancel;
        auto next = coordinator();
        finish(*next, cancelling);
        const ZeltoMacMigrationJob end = stored();
        EXPECT_EQ(end.phase, cancelling ? Phase::cancelled : Phase::completed);
        EXPECT_EQ(migration->jobs().size(), 1u);
        EXPECT_EQ(migration->chunkResends(), 0);
        EXPECT_LE(migration->received("upload"), chunks + 1);
        const std::map<QString, int> imports =
            cancelling ? std::map<QString, int>{} : std::map<QString, int>{{end.snapshotHash, 1}};
        EXPECT_EQ(migration->imports(), imports);
        EXPECT_EQ(documentBytes(), storedDocument);
        // Only a cancelled migration gives the business back.
        const auto saved = saveRefusal();
        EXPECT_EQ(saved, cancelling ? std::nullopt : std::optional(ZeltoError::storage(kFrozen)));
    }
}

// A create the service refused for good leaves a preparation only this
// computer knows: cancelling it sends nothing and gives the business back,
// and an upload instead creates the job once.
TEST_F(ZeltoMacMigrationCoordinatorTest, AFirmlyRefusedCreateCanBeCancelledHereOrCreatedAgain)
{
    for (const bool cancelAfter : {true, false}) {
        SCOPED_TRACE(cancelAfter ? "cancelled" : "created again");
        freshDatabase();
        auto c = coordinator();
        await(c->prepare());
        migration->failNext("create", Fault{Kind::refuse, 422});
        EXPECT_EQ(thrown<ZeltoConnectedError>([&] { await(c->upload()); }), ZeltoConnectedError::status(422));
        service.clearLog();
        if (cancelAfter) {
            await(coordinator()->cancel());
            EXPECT_TRUE(service.requests().isEmpty());
            EXPECT_EQ(stored().phase, Phase::cancelled);
            EXPECT_EQ(saveRefusal(), std::nullopt);
        } else {
            await(coordinator()->upload());
            EXPECT_EQ(migration->applied("create"), 1);
            EXPECT_EQ(stored().phase, Phase::ready);
        }
    }
}

// Two coordinators on one file: the one that saves second loses, says so,
// and goes on from the newer job at its next operation.
TEST_F(ZeltoMacMigrationCoordinatorTest, TheSecondWriterOfTheRowLosesAndReloads)
{
    auto one = coordinator();
    await(one->prepare());
    await(one->upload());
    auto two = coordinator();
    // While `one` waits for its answer, `two` reads and saves twice.
    one->setStepObserver([&](const ZeltoMacMigrationCoordinator::StepEvent& e) {
        if (e.step == ZeltoMacMigrationCoordinator::Step::savedBeforeSend)
            await(two->status());
    });
    const std::exception_ptr lost = failureOf(one->status());
    ASSERT_TRUE(lost);
    EXPECT_EQ(message(lost), QStringLiteral("Cambió el avance guardado. Vuelve a consultar la migración."));
    EXPECT_EQ(stored(), *two->state().job);
    one->setStepObserver({});
    await(one->status());
    EXPECT_EQ(one->state().job->localRevision, stored().localRevision);
}

// What each operation admits, the busy guard, the bodies and the
// destination rule, each from the least state that reaches it.
TEST_F(ZeltoMacMigrationCoordinatorTest, RefusalsLeaveTheJobAsItWas)
{
    const QString connectFirst = QStringLiteral("Conecta una cuenta administradora y elige empresa, sucursal y caja.");
    const QString invalidScope = ZeltoConnectedError::invalidScope().description();
    const QString reviewFirst = QStringLiteral("Revisa primero la validación de Quembino.");

    // Without a job, only prepare is admitted.
    auto c = coordinator();
    for (auto op : {&ZeltoMacMigrationCoordinator::confirmImport, &ZeltoMacMigrationCoordinator::status,
                    &ZeltoMacMigrationCoordinator::cancel})
        EXPECT_EQ(message(failureOf((c.get()->*op)())), invalidScope);
    EXPECT_EQ(message(failureOf(c->upload())), invalidScope);

    await(c->prepare());
    const ZeltoMacMigrationJob prepared = stored();
    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> run;
        QString expected;
    };
    const Case beforeUpload[] = {
        {"prepare again", [&] { return c->prepare(); }, connectFirst},
        {"status without a reply", [&] { return c->status(); }, invalidScope},
        {"import without a reply", [&] { return c->confirmImport(); }, invalidScope},
    };
    for (const Case& t : beforeUpload) {
        SCOPED_TRACE(t.name);
        service.clearLog();
        EXPECT_EQ(message(failureOf(t.run())), t.expected);
        EXPECT_EQ(stored(), prepared);
        EXPECT_EQ(service.count("/api/mobile/zelto/migrations"), 0);
    }

    // Busy: a second operation while the first waits is refused at once.
    migration->failNext("create", Fault{Kind::hold});
    Started<void> running(c->upload());
    ASSERT_TRUE(waitFor([&] { return service.heldCount() > 0; }));
    EXPECT_TRUE(c->state().busy);
    EXPECT_EQ(message(failureOf(c->status())), QStringLiteral("Ya hay una operación en curso."));
    EXPECT_FALSE(running.done());
    service.answerHeld(service.heldIndex("/api/mobile/zelto/migrations"), FakeService::Reply::empty(500));
    EXPECT_EQ(ConnectedTest::failure<ZeltoConnectedError>(running), ZeltoConnectedError::status(500));

    // An unanswered create forbids the local cancellation.
    EXPECT_EQ(message(failureOf(c->cancel())),
              QStringLiteral("Recupera el trabajo preparado antes de solicitar la cancelación."));
    EXPECT_EQ(stored().phase, Phase::prepared);

    // A blocked validation allows no import.
    migration->setBlocking(true);
    await(c->upload());
    EXPECT_EQ(stored().phase, Phase::blocked);
    EXPECT_EQ(stored().remote->conflicts.size(), 1u);
    service.clearLog();
    EXPECT_EQ(message(failureOf(c->confirmImport())), reviewFirst);
    EXPECT_EQ(service.count("/api/mobile/zelto/migrations"), 0);
    EXPECT_EQ(service.count("/api/zelto/migration/status"), 1);

    // Another register of the account: the account's steps are refused, the
    // public ones still work.
    migration->setBlocking(false);
    await(account->selectRegister("reg-2"));
    const QString destination =
        QStringLiteral("Selecciona el destino original y comprueba la revisión del respaldo preparado.");
    service.clearLog();
    EXPECT_EQ(message(failureOf(c->upload())), destination);
    EXPECT_EQ(service.count("/api/mobile/zelto/migrations"), 0);
    EXPECT_NO_THROW(await(c->status()));
    await(account->selectRegister("reg-1"));

    // The archive no longer matching its hash is refused before signing.
    {
        QFile archive(ZeltoMacMigrationCoordinator::archivePath(prepared.backupPath));
        ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
        archive.seek(10);
        archive.write("X");
        archive.close();
        service.clearLog();
        EXPECT_EQ(message(failureOf(coordinator()->status())), ZeltoConnectedError::invalidResponse().description());
        EXPECT_TRUE(service.requests().isEmpty());
    }
}

// The bodies: sorted keys, "{}" for the steps that carry none, and chunks cut
// at 262,144 bytes.
TEST(ZeltoMacMigrationRequestBodyTest, BodiesAndChunkBoundaries)
{
    ZeltoMacMigrationJob job = preparedJob(262'144);
    for (const Action action : {Action::preflight, Action::status, Action::cancel, Action::apply})
        EXPECT_EQ(ZeltoMacMigrationCoordinator::requestBody(action, job), QStringLiteral("{}"));
    EXPECT_EQ(ZeltoMacMigrationCoordinator::requestBody(Action::create, job),
              QStringLiteral(R"({"chunkCount":1,"manifest":{"assetCount":1,"closedShiftCount":5,"customerCount":3,)"
                             R"("heldOrderCount":6,"productCount":2,"saleCount":4,"version":1},"snapshotHash":")")
                  + job.snapshotHash + QStringLiteral(R"(","sourceRevision":7,"totalBytes":262144})"));
    EXPECT_TRUE(ZeltoMacMigrationCoordinator::requestBody(Action::upload, job, 0).startsWith(R"({"chunkBase64":")"));
    EXPECT_THROW(ZeltoMacMigrationCoordinator::requestBody(Action::upload, job, 1), ZeltoConnectedError);
    EXPECT_THROW(ZeltoMacMigrationCoordinator::requestBody(Action::upload, job), ZeltoConnectedError);

    job = preparedJob(262'145);
    const JsonValue last = parseJson(ZeltoMacMigrationCoordinator::requestBody(Action::upload, job, 1).toUtf8());
    EXPECT_EQ(last.find("chunkBase64")->toQString(), QStringLiteral("YQ=="));
    EXPECT_EQ(last.find("index")->exactInteger(), 1);
    EXPECT_EQ(last.find("chunkHash")->toQString(), ZeltoMacMigrationArchive::digest("a"));
}

// A job the service lost is given back only when a second status read, a
// minute after the first, still finds nothing.
TEST_F(ZeltoMacMigrationCoordinatorTest, AJobTheServiceLostIsReleasedAfterASecondReadAMinuteLater)
{
    auto c = coordinator();
    await(c->prepare());
    await(c->upload());
    migration->forgetJobs();
    EXPECT_EQ(thrown<ZeltoConnectedError>([&] { await(c->status()); }), ZeltoConnectedError::status(404));
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(thrown<ZeltoConnectedError>([&] { await(c->status()); }), ZeltoConnectedError::status(404));
    EXPECT_EQ(stored().phase, Phase::ready);
    clock.advance(std::chrono::seconds(31));
    EXPECT_EQ(message(failureOf(c->status())), QString::fromUtf16(ZeltoMacMigrationCoordinator::kGone));
    EXPECT_EQ(stored().phase, Phase::cancelled);
    EXPECT_EQ(stored().releaseReason, QString::fromUtf16(ZeltoMacMigrationCoordinator::kGone));
    EXPECT_EQ(saveRefusal(), std::nullopt);
}

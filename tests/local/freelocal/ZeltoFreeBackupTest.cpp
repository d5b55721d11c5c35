/*
 * Exercises the backup of a free local business from export through inspection to restore, against
 * real database files in the fixture's folder. An export turns the stored business into a JSON
 * envelope without installation or revision; a restore compares the stored revision with the one
 * reviewed, keeps a copy of what it replaces, asks its callable for the installation id and saves
 * one revision higher. That callable runs between the copy and the save, so tests use it to step
 * into the gap. The child programs run in processes of their own, to write to the same file as the
 * test or to be killed halfway.
 */
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "domain/ZeltoDemoStateMembers.h"
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoDemoPieces.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoSqlite.h"
#include "support/FileCalls.h"
#include "support/StoredPieces.h"
#include "support/TestChild.h"

using namespace LocalTest;

namespace {

const QString kInvalid = QStringLiteral("El archivo no es un respaldo válido de Zelto Ondravel.");
// Expected when the stored business is no longer at the revision that was reviewed; the restore
// then ends before it leaves a copy.
const QString kStale = QStringLiteral("El negocio local cambió. Vuelve a revisar el respaldo antes de restaurarlo.");
// Expected when the save itself meets a revision other than the one it replaces. A register left
// behind by a restore gets it, and so does a restore overtaken after its copy.
const QString kOtherInstance =
    QStringLiteral("La caja cambió en otra instancia de Zelto. Vuelve a abrirla para recuperar la revisión guardada.");

int modeOf(const QString& path)
{
    // Zeroed first, so a path that cannot be examined yields mode 0, which matches neither 0600
    // nor 0700.
    struct stat info {};
    ::lstat(path.toLocal8Bit().constData(), &info);
    // Drops the file type and keeps the permission bits with set-id and sticky: a plain file's
    // 0100600 becomes 0600.
    return int(info.st_mode & 07777);
}

// Returns a changed copy of a backup by parsing it, setting one top-level member and writing it
// out again. The bytes passed in stay as they were, so many cases can start from one good backup.
QByteArray withMember(const QByteArray& backup, const QString& key, const JsonValue& value)
{
    JsonValue object = parseJson(backup);
    object.set(key.toStdString(), value);
    return writeJsonBytes(object);
}

// Names come sorted. A folder that does not exist gives an empty list, so callers can ask before
// any copy was made.
QStringList files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

class ZeltoFreeBackupTest : public Fixture {
protected:
    // The free local business of this computer: a sale in its open shift.
    std::unique_ptr<ZeltoDemoRegister> openWithSale(const QString& name = QStringLiteral("free.sqlite3"))
    {
        // The sale is made through the register, so the stored revision moves on from that of a
        // newly stored business.
        std::unique_ptr<ZeltoDemoRegister> store = openFree(business(true), name);
        sell(*store, QStringLiteral("cafe"));
        return store;
    }
    // The same with `photo` on its first product, the one sold.
    std::unique_ptr<ZeltoDemoRegister> openWithPhotoSale(const QString& photo)
    {
        ZeltoDemoState withPhoto = business(true);
        // The photo has to be in the catalog before the sale, because the sale's line keeps the
        // product as it was when sold.
        withPhoto.catalog[0].image = photo;
        std::unique_ptr<ZeltoDemoRegister> store = openFree(withPhoto);
        sell(*store, QStringLiteral("cafe"));
        return store;
    }
    // Completes one unit of a product, paid in cash with the exact total, through the same calls a
    // register's screen would need: add to the order, then complete it.
    static ZeltoSale sell(ZeltoDemoRegister& store, const QString& productID)
    {
        store.add(productID, 1);
        // A copy of the order: the tender is worked out from the same order that is handed to
        // complete().
        const ZeltoOrder order = store.state().order;
        return store.complete(order, cash(ZeltoTotals(order).totalCents()));
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        // The file object is local, so its buffer is flushed and the file closed before the caller
        // gets to use the path.
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
    // Static, so that its bare name can be passed wherever a restore wants a callable for the
    // installation id.
    static QString installation() { return kInstallation; }
};

TEST_F(ZeltoFreeBackupTest, ExportCarriesTheWholeBusinessUnboundAtRevisionZero)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoState stored = store->state();
    // The revision must be well away from zero here, or the zero in the export would not show that
    // it was reset.
    ASSERT_GT(stored.revision, 1);

    const QByteArray bytes = ZeltoFreeBackup::exportFrom(store->repository(), clock);
    const JsonValue envelope = parseJson(bytes);
    EXPECT_EQ(envelope.find("format")->string(), "quembino-zelto-free-backup-macos");
    EXPECT_EQ(envelope.find("version")->numberText(), "1");
    const JsonValue& state = *envelope.find("state");
    // The member has to be missing altogether, not merely empty; the refusals tested further down
    // include a file that carries one.
    EXPECT_FALSE(state.contains("freeInstallationID"));
    EXPECT_EQ(state.find("revision")->numberText(), "0");

    // Apart from the binding and the revision, the decoded state must equal the stored one in
    // full.
    ZeltoDemoState expected = stored;
    expected.freeInstallationID.reset();
    expected.revision = 0;
    EXPECT_EQ(ZeltoDemoState::decode(writeJsonBytes(state)), expected);
    // The caller's document keeps its binding.
    EXPECT_EQ(store->state(), stored);

    const ZeltoFreeBackup::Summary summary = ZeltoFreeBackup::inspect(bytes);
    EXPECT_EQ(summary.productCount, 2);  // coffee and bread keep stock
    EXPECT_EQ(summary.saleCount, 1);
    EXPECT_FALSE(summary.comesFromWindows);
    // The creation time comes from the clock passed in, so the test can name the exact value.
    EXPECT_EQ(summary.createdAt, ZeltoDate::now(clock));
}

TEST_F(ZeltoFreeBackupTest, ExportRefusesTheDemonstrationAndAnEmptyBusiness)
{
    // The two refusals have different causes: the first repository is of the wrong kind, the
    // second is of the right kind but holds no business yet.
    EXPECT_EQ(failureOf([&] { ZeltoFreeBackup::exportFrom(demoRepository(), clock); }),
              QStringLiteral("El respaldo requiere un negocio de Zelto Ondravel."));
    EXPECT_EQ(failureOf([&] { ZeltoFreeBackup::exportFrom(freeRepository(), clock); }),
              QStringLiteral("Aún no hay datos de Zelto Ondravel para respaldar."));
    // Trying to export must not create the database it looked for.
    EXPECT_FALSE(QFile::exists(freeRepository().url()));
}

TEST_F(ZeltoFreeBackupTest, EveryRefusedFileLeavesTheBusinessAsItWas)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    const QByteArray good = ZeltoFreeBackup::exportFrom(repository, clock);
    JsonValue state = *parseJson(good).find("state");
    // The next quote number alone is enough for the state to count as holding quotes, with no
    // quote in it.
    state.set("nextDemoQuoteNumber", JsonValue::number("1"));
    const QByteArray withQuote = withMember(good, QStringLiteral("state"), state);
    // The two states below are readable but break what an export guarantees: one is bound to an
    // installation, the other has a revision other than zero.
    JsonValue bound = *parseJson(good).find("state");
    bound.set("freeInstallationID", JsonValue(std::string("OTRA")));
    JsonValue revised = *parseJson(good).find("state");
    revised.set("revision", JsonValue::number("3"));

    struct Case {
        const char* name;
        // A function and not a path, so that each file is made when its case runs.
        std::function<QString()> file;
        QString message;
        // Most cases read under the real limit; the one that grows sets a limit of its own.
        int64_t limit = ZeltoFreeBackup::kSizeLimit;
        // Passed on to read(), which runs it with the file already open. Cases use it to change
        // the file between the first look at its size and the end of the read.
        std::function<void()> afterOpen = {};
    };
    // Kept outside the table, since the file is removed by name after the loop.
    const QString sparse = path(QStringLiteral("sparse.json"));
    const std::vector<Case> cases = {
        {"empty file", [&] { return write("empty.json", {}); }, kInvalid},
        {"folder", [&] { QDir(folder.path()).mkdir("carpeta.json"); return path("carpeta.json"); }, kInvalid},
        {"final link",
         [&] {
             // The target is a good backup, so the refusal can only come from the link at the end
             // of the path.
             const QString target = write("real.json", good);
             QFile::link(target, path("link.json"));
             return path("link.json");
         },
         kInvalid},
        {"not JSON", [&] { return write("text.json", "respaldo"); }, kInvalid},
        {"not an object", [&] { return write("array.json", "[1]"); }, kInvalid},
        {"version 2", [&] { return write("v2.json", withMember(good, QStringLiteral("version"), JsonValue::number("2"))); }, kInvalid},
        {"installation id present", [&] { return write("bound.json", withMember(good, QStringLiteral("state"), bound)); }, kInvalid},
        {"revision 3", [&] { return write("r3.json", withMember(good, QStringLiteral("state"), revised)); }, kInvalid},
        {"a quote inside", [&] { return write("quote.json", withQuote); },
         QStringLiteral("Las cotizaciones no forman parte de Zelto Ondravel.")},
        {"truncated", [&] { return write("cut.json", good.left(good.size() / 2)); }, kInvalid},
        {"Mac format name without origin goes to the Windows import, which this reader was not given",
         [&] { return write("win.json", withMember(good, QStringLiteral("format"), JsonValue(std::string("quembino-zelto-free-backup")))); },
         kInvalid},
        {"sparse file one byte over the limit",
         [&] {
             // Setting the size without writing leaves a hole, so a file one byte over the limit
             // takes hardly any room where the file system supports this.
             QFile out(sparse);
             out.open(QIODevice::WriteOnly);
             out.resize(ZeltoFreeBackup::kSizeLimit + 1);
             return sparse;
         },
         QStringLiteral("El respaldo supera la capacidad de almacenamiento de Zelto.")},
        {"grown during the read",
         [&] { return write("grows.json", good); },
         QStringLiteral("El archivo cambió durante la lectura. Vuelve a seleccionarlo."), good.size() + 10,
         [&] {
             // One blank more leaves the JSON readable and stays under the limit of the original
             // size plus 10, so what is refused is the change itself.
             QFile out(path("grows.json"));
             out.open(QIODevice::Append);
             out.write(" ");
         }},
        {"shrunk during the read",
         [&] { return write("shrinks.json", good); },
         QStringLiteral("El archivo cambió durante la lectura. Vuelve a seleccionarlo."), ZeltoFreeBackup::kSizeLimit,
         [&] { ::truncate(path("shrinks.json").toLocal8Bit().constData(), 10); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.file();
        // Read, inspect and restore run in a row, as in real use, and the first to throw decides
        // the message. Which of them refuses is left open; the business must be unchanged either
        // way.
        const QString outcome = failureOf([&] {
            const QByteArray bytes = ZeltoFreeBackup::read(file, c.limit, c.afterOpen);
            ZeltoFreeBackup::inspect(bytes);
            ZeltoFreeBackup::restore(bytes, repository, store->state().revision, installation, clock);
        });
        EXPECT_EQ(outcome, c.message);
        EXPECT_EQ(repository.load(), store->state());
    }
    QFile::remove(sparse);
    // None of the refusals got as far as keeping a copy, so not even the folder for copies was
    // made.
    EXPECT_FALSE(QDir(ZeltoFreeBackup::backupsFolder(repository)).exists());
}

TEST_F(ZeltoFreeBackupTest, RestoreKeepsADurableCopyThatRestoresTheReplacedBusiness)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    // Taken with one sale. The second sale comes after it, so the business that gets replaced is
    // newer than the backup and only the kept copy holds that sale.
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository, clock);
    sell(*store, QStringLiteral("pan"));
    const ZeltoDemoState withSecondSale = store->state();

    const ZeltoFreeBackup::RestoreResult result =
        ZeltoFreeBackup::restore(backup, repository, withSecondSale.revision, installation, clock);
    ASSERT_TRUE(result.previousBackupPath);
    // There is a source copy only for a file that had to be converted.
    EXPECT_FALSE(result.sourceBackupPath);
    EXPECT_EQ(result.state.sales.size(), 1u);
    // The count goes on from the replaced business and not from the backup's zero. Otherwise a
    // program still holding an old revision could find its number valid again.
    EXPECT_EQ(result.state.revision, withSecondSale.revision + 1);
    EXPECT_EQ(result.state.freeInstallationID, kInstallation);
    EXPECT_EQ(repository.load(), result.state);

    const QString backups = ZeltoFreeBackup::backupsFolder(repository);
    // Folder and copy are open to their owner alone, since they hold the whole business.
    EXPECT_EQ(modeOf(backups), 0700);
    EXPECT_EQ(modeOf(*result.previousBackupPath), 0600);
    // The name ends in 36 upper-case hexadecimal digits and dashes, the length of a written UUID,
    // so several copies can lie side by side.
    EXPECT_TRUE(QFileInfo(*result.previousBackupPath)
                    .fileName()
                    .contains(QRegularExpression("^zelto-antes-de-restaurar-[0-9A-F-]{36}\\.json$")));
    // Only the copy: no temporary is left beside it.
    EXPECT_EQ(files(backups).size(), 1);

    // The old store's next change loses its compare-and-swap.
    EXPECT_EQ(failureOf([&] { store->add(QStringLiteral("cafe"), 1); }), kOtherInstance);

    // The copy brings the second sale back.
    const QByteArray copy = ZeltoFreeBackup::read(*result.previousBackupPath);
    EXPECT_EQ(ZeltoFreeBackup::inspect(copy).saleCount, 2);
    const ZeltoFreeBackup::RestoreResult back =
        ZeltoFreeBackup::restore(copy, repository, result.state.revision, installation, clock);
    // Two restores raise the revision by two: one for the backup and one for the copy. All else is
    // the business as it was before the first.
    ZeltoDemoState expected = withSecondSale;
    expected.revision = result.state.revision + 1;
    EXPECT_EQ(back.state, expected);
}

TEST_F(ZeltoFreeBackupTest, TheExportAndTheSafetyCopyAreTheBytesOfTheEncodedBusiness)
{
    // Both are cut from the stored bytes, not encoded again: the same bytes.
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    const ZeltoDemoState stored = store->state();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository, clock);
    // Both sides use the fixture's clock, so the creation time inside the envelope agrees as well
    // and whole files can be compared.
    EXPECT_EQ(backup, ZeltoFreeBackup::encode(stored, clock));

    sell(*store, QStringLiteral("pan"));
    const ZeltoDemoState replaced = store->state();
    const ZeltoFreeBackup::RestoreResult result =
        ZeltoFreeBackup::restore(backup, repository, replaced.revision, installation, clock);
    // The copy is compared with the business after the second sale, the one being replaced, not
    // with the backup being restored.
    ASSERT_TRUE(result.previousBackupPath);
    EXPECT_EQ(ZeltoFreeBackup::read(*result.previousBackupPath), ZeltoFreeBackup::encode(replaced, clock));
}

TEST_F(ZeltoFreeBackupTest, ABackupCarriesThePicturesWhateverTheLayoutOfTheStoredBytes)
{
    // A photo in the catalog and in the sale's line, which carries its
    // product as it was.
    const QString photo = QStringLiteral("data:image/png;base64,") + QString(4'096, QLatin1Char('Q'));
    std::unique_ptr<ZeltoDemoRegister> store = openWithPhotoSale(photo);
    const ZeltoDemoState stored = store->state();
    // Makes sure the photo really is in both places before anything is concluded from the backup.
    ASSERT_EQ(stored.sales.at(0).order.lines.at(0).product.image, photo);
    const QByteArray document = stored.encode();
    // The third case below depends on this beginning: it puts a blank after the opening brace,
    // which changes the layout but not the meaning.
    ASSERT_TRUE(document.startsWith("{\"version\":"));

    // The stored bytes as this program lays them out are cut into the
    // backup; any other layout (another writer's spacing) makes it encode
    // the document, which must then be read with its pictures.
    struct Case {
        const char* name;
        QByteArray row;  // empty: the register's own file, in pieces
    };
    const std::vector<Case> cases = {
        {"in pieces, as this program lays them out", {}},
        {"one row, as an earlier version laid it out", document},
        {"one row, laid out otherwise", QByteArray("{ ") + document.mid(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZeltoDemoRepository repository = store->repository();
        // The first case keeps the register's own file. The others build a database with the whole
        // document in a single row.
        if (!c.row.isEmpty()) {
            const QString file = path(QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
            ZeltoSqlite db = ZeltoSqlite::open(file);
            // The check on the id lets the table hold row 1 and no other, which is how a business
            // stored in one row looks.
            db.exec("CREATE TABLE demo_state (id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT NULL, "
                    "payload BLOB NOT NULL);");
            db.prepare("INSERT INTO demo_state (id, revision, payload) VALUES (1, ?, ?)")
                .bind(1, stored.revision)
                .bindBlob(2, c.row)
                .run();
            // From here on the case works on the handmade file, opened as a free local business.
            repository = ZeltoDemoRepository(file, true);
        }
        // The three layouts must load as the same business, or the comparison of their backups
        // would mean nothing.
        ASSERT_EQ(repository.load(), stored);
        const QByteArray backup = ZeltoFreeBackup::exportFrom(repository, clock);
        EXPECT_EQ(backup, ZeltoFreeBackup::encode(stored, clock));
        const ZeltoDemoState restored = ZeltoDemoState::decode(writeJsonBytes(*parseJson(backup).find("state")));
        EXPECT_EQ(restored.catalog.at(0).image, photo);
        EXPECT_EQ(restored.sales.at(0).order.lines.at(0).product.image, photo);
    }
}

TEST_F(ZeltoFreeBackupTest, ABackupHoldsEachPhotoOnceAndOneOfAnEarlierVersionRestoresWithItsPhotos)
{
    const QString photo = QStringLiteral("data:image/png;base64,") + QString(6'000, QLatin1Char('R'));
    ZeltoDemoState withPhoto = business(true);
    withPhoto.catalog[0].image = photo;
    std::unique_ptr<ZeltoDemoRegister> store = openFree(withPhoto);
    for (int sale = 0; sale < 3; ++sale)
        sell(*store, QStringLiteral("cafe"));
    const ZeltoDemoState stored = store->state();

    const QByteArray backup = ZeltoFreeBackup::exportFrom(store->repository(), clock);
    EXPECT_EQ(backup.count(photo.toLatin1()), 1);

    // The same business as an earlier version backed it up: the photo in
    // the catalog and in each sale's line.
    ZeltoDemoState unbound = stored;
    // An export leaves these two out as well, so the handmade file differs from a real one only in
    // how it writes the photos.
    unbound.freeInstallationID.reset();
    unbound.revision = 0;
    JsonStreamWriter json;
    json.beginObject();
    json.key("format");
    json.string(std::string_view("quembino-zelto-free-backup-macos"));
    json.key("version");
    json.integer(1);
    json.key("createdAt");
    writeJson(json, ZeltoDate::now(clock));
    json.key("state");
    // The two callbacks write each product and each sale in full, so the photo is spelled out
    // wherever it occurs and not named by reference.
    writeJsonMarkingMembers(
        json, unbound, [&](JsonStreamWriter& out, size_t index) { writeJson(out, unbound.catalog[index]); },
        [&](JsonStreamWriter& out, size_t index) { writeJson(out, unbound.sales[index]); }, {});
    json.endObject();
    const QByteArray earlier = json.takeBytes();
    // One in the catalog and one in the line of each of the three sales.
    ASSERT_EQ(earlier.count(photo.toLatin1()), 4);

    for (const QByteArray& file : {backup, earlier}) {
        // The file with the photo four times is longer, so the size gives each restore a database
        // name of its own.
        const QString name = QStringLiteral("restored-%1.sqlite3").arg(file.size());
        // Revision 0 stands for a computer with no business stored, and the first save there makes
        // it 1.
        const ZeltoFreeBackup::RestoreResult result =
            ZeltoFreeBackup::restore(file, freeRepository(name), 0, installation, clock);
        ZeltoDemoState expected = stored;
        expected.revision = 1;
        EXPECT_EQ(result.state, expected);
        EXPECT_EQ(freeRepository(name).load(), expected);
        // Whichever form was restored, the next export writes the present form, with the photo
        // held once.
        EXPECT_EQ(ZeltoFreeBackup::exportFrom(freeRepository(name), clock), ZeltoFreeBackup::encode(expected, clock));
    }
}

TEST_F(ZeltoFreeBackupTest, ARestoredBusinessIsStoredWholeAndItsFirstChangeWritesOnlyItsOwnPieces)
{
    // Enough products for the catalog to be stored in many pieces.
    ZeltoDemoState state = business(true);
    for (int i = 0; i < 2'000; ++i)
        state.catalog.push_back(product(QStringLiteral("articulo-%1").arg(i).toUtf8().constData(),
                                        QStringLiteral("Artículo %1").arg(i).toUtf8().constData(), 1'000 + i, i));
    std::unique_ptr<ZeltoDemoRegister> store = openFree(state);
    sell(*store, QStringLiteral("cafe"));
    const ZeltoDemoRepository repository = store->repository();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository, clock);
    // Makes the stored business differ from the backup, so the restore has something to replace.
    sell(*store, QStringLiteral("pan"));

    std::vector<double> progress;
    const ZeltoFreeBackup::RestoreResult result =
        ZeltoFreeBackup::restore(backup, ZeltoDemoRepository(repository.url(), true), store->state().revision,
                                 installation, clock, {}, [&](double done) { progress.push_back(done); });
    ASSERT_FALSE(progress.empty());
    // Progress starts above zero, does not fall back and ends at exactly 1.0, so a progress bar
    // can show it as it comes.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);

    // The file holds the restored document in pieces, and no other row.
    const std::map<int64_t, QByteArray> before = StoredPieces::rows(repository.url());
    // Row 0 holds the list that names the rows of the pieces in order.
    const std::optional<std::vector<ZeltoDemoPieces::Piece>> list = ZeltoDemoPieces::readList(
        std::string_view(before.at(0).constData(), size_t(before.at(0).size())));
    ASSERT_TRUE(list);
    EXPECT_GT(list->size(), 20u);
    // One row for each piece plus the list itself: a piece left over from the replaced business
    // would make the count too high.
    EXPECT_EQ(list->size() + 1, before.size());
    QByteArray joined;
    // Joined in the order of the list, not of the row numbers; that order is what gives back the
    // document.
    for (const ZeltoDemoPieces::Piece& piece : *list)
        joined += before.at(piece.row);
    EXPECT_EQ(joined, result.state.encode());

    // Cut where a save cuts: the register that opens it finds its pieces
    // stored already and writes only what a line changes.
    ZeltoDemoRegister reopened(ZeltoDemoRepository(repository.url(), true), QStringLiteral("Papelería Robles"),
                               std::nullopt, [] { return kInstallation; }, clock);
    EXPECT_EQ(reopened.state(), result.state);
    // Adding one line changes little of a catalog of over two thousand products. Pieces cut at
    // other places would not match the stored ones, and far more than 4,000 bytes would be
    // written.
    reopened.add(QStringLiteral("cafe"), 1);
    EXPECT_LT(StoredPieces::changedBytes(before, StoredPieces::rows(repository.url())), 4'000);
}

TEST_F(ZeltoFreeBackupTest, RestoreOnAnEmptyComputerWritesNoCopyAndStartsAtRevisionOne)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(store->repository(), clock);
    // Its folder does not exist yet either, so the restore has to make it.
    const ZeltoDemoRepository fresh = freeRepository(QStringLiteral("otro/free.sqlite3"));
    // Expecting revision 1 where nothing is stored is as stale as expecting an old one; 0 is the
    // only match.
    EXPECT_EQ(failureOf([&] { ZeltoFreeBackup::restore(backup, fresh, 1, installation, clock); }), kStale);
    const ZeltoFreeBackup::RestoreResult result =
        ZeltoFreeBackup::restore(backup, fresh, 0, [] { return QStringLiteral("NUEVA"); }, clock);
    EXPECT_FALSE(result.previousBackupPath);
    EXPECT_EQ(result.state.revision, 1);
    // The id is the one given by the callable of this computer, not that of the business the
    // backup was made from.
    EXPECT_EQ(fresh.load()->freeInstallationID, QStringLiteral("NUEVA"));
    EXPECT_FALSE(QDir(ZeltoFreeBackup::backupsFolder(fresh)).exists());
}

TEST_F(ZeltoFreeBackupTest, ArchivesOfThisSystemRestoreTheirEmbeddedBackup)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(store->repository(), clock);
    JsonValue archive = JsonValue::emptyObject();
    archive.set("format", JsonValue(std::string("quembino-zelto-migration")));
    archive.set("originPlatform", JsonValue(std::string("macos")));
    // The whole backup travels as one string inside the archive, so its quotes are escaped and it
    // is parsed a second time once taken out.
    archive.set("nativeBackup", JsonValue(backup.toStdString()));
    const QByteArray bytes = writeJsonBytes(archive);
    EXPECT_EQ(ZeltoFreeBackup::inspect(bytes), ZeltoFreeBackup::inspect(backup));

    // Only the format name changes. The backup is still embedded, but under this name it is not
    // looked for.
    archive.set("format", JsonValue(std::string("quembino-zelto-free-backup")));
    EXPECT_EQ(failureOf([&] { ZeltoFreeBackup::inspect(writeJsonBytes(archive)); }), kInvalid);
}

TEST_F(ZeltoFreeBackupTest, ABackupHandedOverIsRestoredWholeWithItsPhotos)
{
    // The file's bytes handed over are let go once read: what is restored,
    // and summed up beforehand without the photos, is still all of it.
    ZeltoDemoState state = business(true);
    const QString photo = QStringLiteral("data:image/png;base64,") + QString(4'096, QLatin1Char('A'));
    state.catalog.front().image = photo;
    std::unique_ptr<ZeltoDemoRegister> store = openFree(state);
    sell(*store, QStringLiteral("cafe"));
    const ZeltoDemoRepository repository = store->repository();
    // Not const, so that it can be moved into the restore below. The inspection before that gets
    // it as an ordinary argument and leaves it whole.
    QByteArray handed = ZeltoFreeBackup::exportFrom(repository, clock);
    const ZeltoFreeBackup::Summary summary = ZeltoFreeBackup::inspect(handed);
    EXPECT_EQ(summary.saleCount, 1);
    // Taken before the second sale, because the restore has to bring back the business as it was
    // at the export.
    const ZeltoDemoState expected = store->state();
    sell(*store, QStringLiteral("pan"));

    const ZeltoFreeBackup::RestoreResult result =
        ZeltoFreeBackup::restore(std::move(handed), repository, store->state().revision, installation, clock);
    const std::optional<ZeltoDemoState> stored = repository.load();
    ASSERT_TRUE(stored);
    // Checks both what the restore returned and what a fresh load finds in the file, since the two
    // could differ.
    for (const ZeltoDemoState* restored : {&result.state, &*stored}) {
        EXPECT_EQ(restored->catalog, expected.catalog);
        EXPECT_EQ(restored->sales, expected.sales);
        EXPECT_EQ(restored->catalog.front().image, photo);
    }
}

TEST_F(ZeltoFreeBackupTest, PhotosOfMegabytesComeBackByteForByteFromTheFile)
{
    // Texts of megabytes are made in large pages when read: two photos of
    // 3 MB (every base64 character, slashes included), one in a sale's
    // line too, read from the file as the panel reads it.
    const auto photo = [](int seed) {
        static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QString text = QStringLiteral("data:image/jpeg;base64,");
        text.reserve(3 * 1024 * 1024);
        // Steps through the alphabet by seed + 3 and shifts by one after each 64 characters. With
        // seed 1, position 1 gives index 4, an E, and position 64 gives 257 % 64 = 1, a B. The
        // shift is what brings in the characters that a step of 4 would skip.
        for (int at = 0; text.size() < 3 * 1024 * 1024; ++at)
            text.append(QLatin1Char(kBase64[(at * (seed + 3) + at / 64) % 64]));
        return text;
    };
    ZeltoDemoState state = business(true);
    state.catalog.at(0).image = photo(1);
    state.catalog.at(1).image = photo(2);
    std::unique_ptr<ZeltoDemoRegister> store = openFree(state);
    // The sale puts the first photo into a line as well, so one photo has to come back in two
    // places.
    sell(*store, QStringLiteral("cafe"));
    const ZeltoDemoState expected = store->state();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(store->repository(), clock);
    const QString file = path(QStringLiteral("respaldo-fotos.json"));
    // Goes through a real file, so that read() takes part and not only the bytes in memory.
    ZeltoFiles::replaceAtomically(file, backup);

    const ZeltoDemoRepository target = freeRepository(QStringLiteral("fotos/free.sqlite3"));
    const ZeltoFreeBackup::RestoreResult result =
        ZeltoFreeBackup::restore(ZeltoFreeBackup::read(file), target, 0, installation, clock);
    const std::optional<ZeltoDemoState> stored = target.load();
    ASSERT_TRUE(stored);
    for (const ZeltoDemoState* restored : {&result.state, &*stored}) {
        EXPECT_EQ(restored->catalog.at(0).image, expected.catalog.at(0).image);
        EXPECT_EQ(restored->catalog.at(1).image, expected.catalog.at(1).image);
        EXPECT_EQ(restored->sales.at(0).order.lines.at(0).product.image, expected.catalog.at(0).image);
        EXPECT_EQ(restored->catalog, expected.catalog);
        EXPECT_EQ(restored->sales, expected.sales);
    }
    // The restored business backs up to the same file.
    EXPECT_EQ(ZeltoFreeBackup::exportFrom(target, clock), backup);
}

TEST_F(ZeltoFreeBackupTest, TheRestoreStoresTheBusinessItsConfirmationReadWithItsPhotosFromTheFilesBytes)
{
    // The confirmation decodes the file once; the restore puts its photos
    // back from the bytes it read, as written: plain, or with every slash
    // escaped as another writer may write them. A picture named rather
    // than given travels the same way.
    const auto photo = [](int seed) {
        static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QString text = QStringLiteral("data:image/jpeg;base64,");
        // The same pattern with another step and about 300 KB: enough to contain slashes, which
        // the escaped variant needs.
        for (int at = 0; text.size() < 300 * 1024; ++at)
            text.append(QLatin1Char(kBase64[(at * (seed + 5) + at / 64) % 64]));
        return text;
    };
    ZeltoDemoState state = business(true);
    state.catalog.at(0).image = photo(1);
    // A plain picture name, with no image data in it, has to come through unchanged beside the
    // real photo.
    state.catalog.at(1).image = QStringLiteral("cafe-taza");
    std::unique_ptr<ZeltoDemoRegister> source = openFree(state, QStringLiteral("origen/free.sqlite3"));
    sell(*source, QStringLiteral("cafe"));
    ZeltoDemoState expected = source->state();
    // The target is empty, so the expected business is the source's with this computer's id and
    // revision 1.
    expected.freeInstallationID = installation();
    expected.revision = 1;
    const QByteArray backup = ZeltoFreeBackup::exportFrom(source->repository(), clock);
    QByteArray escaped = backup;
    // JSON allows a slash to be written with a backslash before it. The text means the same, but
    // its bytes are longer than the photo they stand for.
    escaped.replace("/", "\\/");
    ASSERT_NE(escaped, backup);

    int round = 0;
    for (const QByteArray& file : {backup, escaped}) {
        SCOPED_TRACE(round);
        // A new folder for each round, so the second file is also restored onto an empty computer.
        const ZeltoDemoRepository target = freeRepository(QStringLiteral("destino-%1/free.sqlite3").arg(++round));
        ZeltoFreeBackup::Reading reading = ZeltoFreeBackup::inspectForRestore(file);
        EXPECT_EQ(reading.summary.saleCount, 1);
        // Reading the current business of an empty target is valid too, and the restore then
        // starts from nothing stored.
        const ZeltoFreeBackup::RestoreResult result = ZeltoFreeBackup::restore(
            std::move(reading.file), ZeltoFreeBackup::readCurrent(target), target, installation, clock);
        EXPECT_EQ(result.state, expected);
        EXPECT_EQ(target.load(), expected);
        EXPECT_EQ(result.state.sales.at(0).order.lines.at(0).product.image, photo(1));
        EXPECT_EQ(result.state.catalog.at(1).image, QStringLiteral("cafe-taza"));
        // The escapes do not survive: both files lead to the same stored business and so to the
        // same plain export.
        EXPECT_EQ(ZeltoFreeBackup::exportFrom(target, clock), backup);
    }
}

TEST_F(ZeltoFreeBackupTest, APhotoTheFileCannotGiveIsRefusedAndTheBusinessStaysAsItWas)
{
    // Refused at the confirmation when the file's records name a photo it
    // does not hold; refused by the restore, before anything is written,
    // when the photo's own text is not what a backup holds.
    const QString photo = QStringLiteral("data:image/png;base64,") + QString(300 * 1024, QLatin1Char('Q'));
    ZeltoDemoState state = business(true);
    state.catalog.at(0).image = photo;
    std::unique_ptr<ZeltoDemoRegister> source = openFree(state, QStringLiteral("origen/free.sqlite3"));
    const QByteArray backup = ZeltoFreeBackup::exportFrom(source->repository(), clock);
    const QByteArray id = ZeltoDemoPictures::idOf(photo).toLatin1();
    // Replaces text in a copy of the good backup. The check that the text occurs keeps a case from
    // passing on to the restore with an unchanged file.
    const auto changed = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray bytes = backup;
        EXPECT_TRUE(bytes.contains(from));
        return bytes.replace(from, to);
    };

    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    struct Case {
        const char* name;
        QByteArray file;
        // Refused already when its confirmation reads it.
        bool atConfirmation;
    };
    const std::vector<Case> cases = {
        {"a product naming a photo the file does not hold",
         changed("\"zelto-picture:" + id + "\"", "\"zelto-picture:" + QByteArray(id.size(), 'X') + "\""), true},
        {"a photo with an escape no JSON knows", changed(photo.toLatin1(), "data:image/png;base64,\\q"), false},
        {"a photo that is a picture's reference, written with an escape",
         changed(photo.toLatin1(), "\\u007aelto-picture:" + id), false},
        {"a photo with a character no text may hold", changed(photo.toLatin1(), "data:\xff"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ZeltoFreeBackup::Reading> reading;
        EXPECT_EQ(failureOf([&] { reading = ZeltoFreeBackup::inspectForRestore(c.file); }),
                  c.atConfirmation ? kInvalid : kNoFailure);
        // Stays empty when the confirmation has refused the file, so there is nothing to restore
        // in that case.
        if (reading) {
            EXPECT_EQ(failureOf([&] {
                          ZeltoFreeBackup::restore(std::move(reading->file), ZeltoFreeBackup::readCurrent(repository),
                                                   repository, installation, clock);
                      }),
                      kInvalid);
        }
        // A refusal at either point comes before anything is written: the business is the same and
        // no copy was kept.
        EXPECT_EQ(repository.load(), store->state());
        EXPECT_FALSE(QDir(ZeltoFreeBackup::backupsFolder(repository)).exists());
    }
}

TEST_F(ZeltoFreeBackupTest, WindowsFilesAreKeptAsReceivedBesideTheSafetyCopy)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    // Only the format name matters to the test. The rest is there to show that the file is kept as
    // it came and not rewritten from what was understood.
    const QByteArray windows = "{\"format\":\"quembino-zelto-free-backup\",\"negocio\":\"Tienda\"}";
    const ZeltoDemoState converted = ZeltoFreeWorkspace::empty(QString(), clock);
    ZeltoDemoState unbound = converted;
    // A converter hands back a business without an installation, like one decoded from a native
    // backup.
    unbound.freeInstallationID.reset();
    const auto converter = [&](const QByteArray& bytes) {
        // Checked at each call, so both the inspection and the restore must pass on the original
        // bytes.
        EXPECT_EQ(bytes, windows);
        return unbound;
    };
    EXPECT_TRUE(ZeltoFreeBackup::inspect(windows, converter).comesFromWindows);
    // Handed over as the panel hands it: a Windows file is still needed once
    // read, for its conversion and its copy.
    QByteArray handed = windows;
    const ZeltoFreeBackup::RestoreResult result = ZeltoFreeBackup::restore(
        std::move(handed), repository, store->state().revision, installation, clock, converter);
    ASSERT_TRUE(result.previousBackupPath);
    ASSERT_TRUE(result.sourceBackupPath);
    EXPECT_TRUE(QFileInfo(*result.sourceBackupPath).fileName().startsWith("zelto-original-windows-"));
    // The limit of 1 << 20 bytes, one mebibyte, is ample for this small file.
    EXPECT_EQ(ZeltoFiles::read(*result.sourceBackupPath, 1 << 20), windows);
    EXPECT_EQ(modeOf(*result.sourceBackupPath), 0600);
}

}  // namespace

// Opens the free local business at the first argument and records one sale.
ZELTO_TEST_CHILD(sellInFreeBusiness)
{
    FakeClock clock;
    // Uses the same installation id as the test's own register, so the business is opened as
    // belonging to this computer.
    ZeltoDemoRegister store(ZeltoDemoRepository(arguments.at(0), true), QStringLiteral("Papelería Robles"),
                            std::nullopt, [] { return kInstallation; }, clock);
    store.add(QStringLiteral("bolsa"), 1);
    const ZeltoOrder order = store.state().order;
    store.complete(order, cash(ZeltoTotals(order).totalCents()));
    return 0;
}

// Sells in a loop until its standard input closes.
ZELTO_TEST_CHILD(sellInFreeBusinessForever)
{
    FakeClock clock;
    ZeltoDemoRegister store(ZeltoDemoRepository(arguments.at(0), true), QStringLiteral("Papelería Robles"),
                            std::nullopt, [] { return kInstallation; }, clock);
    ::write(STDOUT_FILENO, "ready\n", 6);
    // A save refused while the exporting program reads the file (longer than
    // the busy wait on a loaded machine) is made again, as a cashier would.
    const auto again = [](const auto& step) {
        // Repeats a step that throws a ZeltoError. The hundredth failure is passed on, so a
        // lasting fault ends the program and does not keep it looping.
        for (int attempt = 1;; ++attempt) {
            try {
                step();
                return;
            } catch (const ZeltoError&) {
                if (attempt == 100)
                    throw;
            }
        }
    };
    // With the sale the test made beforehand, these 400 give the 401 it counts at the end.
    for (int sold = 0; sold < 400; ++sold) {
        // The two saves are repeated separately. If both were repeated together, a refused
        // completion would add a second bag to the order.
        again([&] { store.add(QStringLiteral("bolsa"), 1); });
        const ZeltoOrder order = store.state().order;
        again([&] { store.complete(order, cash(ZeltoTotals(order).totalCents())); });
    }
    return 0;
}

// Restores the backup file of the second argument over the business at the
// first, stopping once its safety copy is written: prints "copied" there and
// waits to be killed.
ZELTO_TEST_CHILD(restoreStoppingAfterCopy)
{
    FakeClock clock;
    const ZeltoDemoRepository repository(arguments.at(0), true);
    const QByteArray bytes = ZeltoFreeBackup::read(arguments.at(1));
    // The restore asks for the installation id after its copy is written and before it saves, so
    // blocking in this callable holds it exactly between the two.
    ZeltoFreeBackup::restore(bytes, repository, repository.load()->revision, [] {
        ::write(STDOUT_FILENO, "copied\n", 7);
        // Blocks until input arrives or the parent kills the process; what is read is not used.
        char buffer[8] = {};
        ::read(STDIN_FILENO, buffer, sizeof buffer);
        return kInstallation;
    }, clock);
    return 0;
}

// Restores the backup file of the second argument over the business at the
// first.
ZELTO_TEST_CHILD(restoreBackup)
{
    FakeClock clock;
    const ZeltoDemoRepository repository(arguments.at(0), true);
    const QByteArray bytes = ZeltoFreeBackup::read(arguments.at(1));
    // The revision is loaded just before, so the restore finds what it expects and runs through to
    // the end.
    ZeltoFreeBackup::restore(bytes, repository, repository.load()->revision, [] { return kInstallation; }, clock);
    return 0;
}

namespace {

TEST_F(ZeltoFreeBackupTest, TheSafetyCopyIsOnDiskBeforeItsNameAndItsNameBeforeTheRestore)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    const QString file = path(QStringLiteral("respaldo.json"));
    ZeltoFiles::replaceAtomically(file, ZeltoFreeBackup::exportFrom(repository, clock));
    sell(*store, QStringLiteral("pan"));

    QStringList calls;
    // Runs the restore in a child while its file calls are recorded, since the order in which data
    // and names reach the disk cannot be seen in the finished files.
    ASSERT_EQ(FileCalls::run(QStringLiteral("restoreBackup"), {repository.url(), file}, folder.path(), calls), 0);
    const QString backups = ZeltoFreeBackup::backupsFolder(repository);
    const QStringList copies = files(backups);
    ASSERT_EQ(copies.size(), 1);
    // An empty text means nothing was found wrong with the order. Otherwise the failure also
    // prints the recorded calls.
    EXPECT_EQ(FileCalls::durablePlacements(calls, QDir(backups).filePath(copies[0])).toStdString(), "") << calls.join(u'\n').toStdString();
    EXPECT_EQ(repository.load()->sales.size(), 1u);
}

TEST_F(ZeltoFreeBackupTest, AWriteAfterInspectionIsStaleAndWritesNoCopy)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository, clock);
    // Both forms of the review are taken before the other program sells: the bare revision and the
    // business as read.
    const int64_t inspected = repository.load()->revision;
    const ZeltoFreeBackup::Current read = ZeltoFreeBackup::readCurrent(repository);
    ASSERT_EQ(read.revision, inspected);
    ASSERT_TRUE(read.business);
    // Sells in a process of its own through the same file, so this test's register knows nothing
    // of it.
    ASSERT_EQ(TestChild::run(QStringLiteral("sellInFreeBusiness"), {repository.url()}), 0);
    const std::optional<ZeltoDemoState> changed = repository.load();

    EXPECT_EQ(failureOf([&] { ZeltoFreeBackup::restore(backup, repository, inspected, installation, clock); }), kStale);
    EXPECT_EQ(repository.load(), changed);
    EXPECT_FALSE(QDir(ZeltoFreeBackup::backupsFolder(repository)).exists());
    // The same when the stored business the confirmation read is handed on.
    EXPECT_EQ(failureOf([&] { ZeltoFreeBackup::restore(backup, read, repository, installation, clock); }), kStale);
    EXPECT_EQ(repository.load(), changed);
    EXPECT_FALSE(QDir(ZeltoFreeBackup::backupsFolder(repository)).exists());
}

TEST_F(ZeltoFreeBackupTest, TheConfirmationReadsNoPhotoYetTheRestoreCopiesThemKeepsFoliosAndRefusesAStaleBusiness)
{
    // The confirmation reads the stored business without its photos' rows;
    // what it hands the restore still cuts the whole safety copy, photos
    // included, raises the record of printed folios, and finds another
    // program's save.
    const QString photo = QStringLiteral("data:image/png;base64,") + QString(8'192, QLatin1Char('P'));
    std::unique_ptr<ZeltoDemoRegister> store = openWithPhotoSale(photo);
    const ZeltoDemoRepository repository = store->repository();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository, clock);
    sell(*store, QStringLiteral("pan"));
    const ZeltoDemoState replaced = store->state();
    // Two sales were made, but the backup was taken after the first and knows nothing of the
    // second one's folio.
    ASSERT_EQ(ZeltoIssuedFolios::highestSold(replaced), 2);

    // The callback sees the business as read for the confirmation: the sales are there, the photo
    // is not.
    const ZeltoFreeBackup::Current read = ZeltoFreeBackup::readCurrent(repository, [&](const ZeltoDemoState& looked) {
        EXPECT_FALSE(looked.catalog[0].image);
        EXPECT_EQ(looked.sales.size(), replaced.sales.size());
    });
    ASSERT_TRUE(read.business);
    const ZeltoFreeBackup::RestoreResult result =
        ZeltoFreeBackup::restore(backup, read, repository, installation, clock);
    ASSERT_TRUE(result.previousBackupPath);
    // The copy must hold the photo although the reading did not, so it is taken from the stored
    // bytes and not from that reading.
    EXPECT_EQ(ZeltoFreeBackup::read(*result.previousBackupPath), ZeltoFreeBackup::encode(replaced, clock));
    // The record lies in the database's folder, outside the business, so replacing the business
    // does not lower it.
    EXPECT_EQ(ZeltoIssuedFolios::recorded(QFileInfo(repository.url()).absolutePath()), 2);
    // The restored business holds one sale, yet its next order has to come after folio 2, which
    // was already given out.
    EXPECT_GT(result.state.order.number, 2);
    EXPECT_EQ(result.state.catalog[0].image, photo);

    const ZeltoFreeBackup::Current again = ZeltoFreeBackup::readCurrent(repository);
    ASSERT_TRUE(again.business);
    // Another process saves after the second reading, so that reading no longer matches what is
    // stored.
    ASSERT_EQ(TestChild::run(QStringLiteral("sellInFreeBusiness"), {repository.url()}), 0);
    const std::optional<ZeltoDemoState> changed = repository.load();
    EXPECT_EQ(failureOf([&] { ZeltoFreeBackup::restore(backup, again, repository, installation, clock); }), kStale);
    EXPECT_EQ(repository.load(), changed);
}

TEST_F(ZeltoFreeBackupTest, AWriteWhileTheFileIsReadIsStaleAndWritesNoCopy)
{
    // The safety copy reads the stored business again: a sale saved after it
    // was first read, here while the converter runs, is not lost in a copy
    // of the older business.
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    const int64_t inspected = store->state().revision;
    ZeltoDemoState unbound = ZeltoFreeWorkspace::empty(QString(), clock);
    unbound.freeInstallationID.reset();
    const auto converter = [&](const QByteArray&) {
        // The restore calls the converter after it was given the reviewed revision, so this sale
        // makes that revision old while the restore is under way.
        sell(*store, QStringLiteral("pan"));
        return unbound;
    };
    const QByteArray windows = "{\"format\":\"quembino-zelto-free-backup\"}";

    EXPECT_EQ(failureOf([&] { ZeltoFreeBackup::restore(windows, repository, inspected, installation, clock, converter); }),
              kStale);
    EXPECT_EQ(repository.load(), store->state());
    EXPECT_EQ(store->state().sales.size(), 2u);
    // The list is empty whether the folder was made or not; what counts is that no copy stays in
    // it.
    EXPECT_TRUE(files(ZeltoFreeBackup::backupsFolder(repository)).isEmpty());
}

TEST_F(ZeltoFreeBackupTest, AWriteBetweenCopyAndSaveSurvivesAndTheRestoreIsRefused)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    const QByteArray backup = ZeltoFreeBackup::exportFrom(repository, clock);
    std::optional<ZeltoDemoState> written;
    // Stands in for the callable that gives the installation id. The sale therefore lands after
    // the copy was made, when only the comparison at the save can still notice it.
    const auto sellMeanwhile = [&] {
        EXPECT_EQ(TestChild::run(QStringLiteral("sellInFreeBusiness"), {repository.url()}), 0);
        written = repository.load();
        return kInstallation;
    };
    EXPECT_EQ(failureOf([&] {
                  ZeltoFreeBackup::restore(backup, repository, store->state().revision, sellMeanwhile, clock);
              }),
              kOtherInstance);
    // Set only if the callable ran, which shows that the restore did get as far as the gap.
    ASSERT_TRUE(written);
    EXPECT_EQ(repository.load(), written);
    EXPECT_EQ(written->sales.size(), 2u);
}

TEST_F(ZeltoFreeBackupTest, ExportsWhileAnotherProgramSellsAreNeverTorn)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    QProcess seller;
    TestChild::start(seller, QStringLiteral("sellInFreeBusinessForever"), {repository.url()});
    // The child prints its line once its register is open, so the loop does not start before there
    // is a rival on the file.
    ASSERT_TRUE(seller.waitForReadyRead(30000));
    int64_t lastCount = 0;
    while (seller.state() == QProcess::Running) {
        // While the other program holds the file an export may be refused
        // with the database's message; one that is made is whole.
        QByteArray bytes;
        try {
            bytes = ZeltoFreeBackup::exportFrom(repository, clock);
        } catch (const ZeltoError&) {
            // With no event loop running, this call with no wait is what lets the process object
            // notice the end of the child. Without it the loop would not stop.
            seller.waitForFinished(0);
            continue;
        }
        const int64_t count = ZeltoFreeBackup::inspect(bytes).saleCount;
        // Sales are only added, so a count lower than the last one would mean that an export had
        // read an older or mixed state.
        EXPECT_GE(count, lastCount);
        lastCount = count;
        seller.waitForFinished(0);
    }
    EXPECT_EQ(seller.exitCode(), 0);
    // With the child gone nothing holds the file, so this export must succeed and contain each
    // sale made.
    EXPECT_EQ(ZeltoFreeBackup::inspect(ZeltoFreeBackup::exportFrom(repository, clock)).saleCount, 401);
}

TEST_F(ZeltoFreeBackupTest, KilledDuringARestoreLeavesTheOldBusinessAndACompleteCopy)
{
    std::unique_ptr<ZeltoDemoRegister> store = openWithSale();
    const ZeltoDemoRepository repository = store->repository();
    const QString file = path(QStringLiteral("respaldo.json"));
    ZeltoFiles::replaceAtomically(file, ZeltoFreeBackup::exportFrom(repository, clock));
    sell(*store, QStringLiteral("pan"));
    const ZeltoDemoState before = store->state();

    QProcess restoring;
    TestChild::start(restoring, QStringLiteral("restoreStoppingAfterCopy"), {repository.url(), file});
    ASSERT_TRUE(restoring.waitForReadyRead(30000));
    // The line shows that the child stands after the copy and before the save, so the kill hits
    // that gap each time.
    EXPECT_EQ(restoring.readAll(), "copied\n");
    ::kill(pid_t(restoring.processId()), SIGKILL);
    // Waits until the process is really gone, so that it holds nothing on the database when the
    // file is loaded.
    restoring.waitForFinished(30000);

    EXPECT_EQ(repository.load(), before);
    const QStringList copies = files(ZeltoFreeBackup::backupsFolder(repository));
    ASSERT_EQ(copies.size(), 1);
    const QByteArray copy = ZeltoFreeBackup::read(QDir(ZeltoFreeBackup::backupsFolder(repository)).filePath(copies[0]));
    // Two sales identify the copy as the business that was about to be replaced; the backup being
    // restored has one.
    EXPECT_EQ(ZeltoFreeBackup::inspect(copy).saleCount, 2);
}

}  // namespace

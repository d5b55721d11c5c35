/*
 * Checks how ZeltoDemoRepository keeps a business in one SQLite file: a single state row guarded
 * by a revision, the document's pieces in rows of their own, and a migration record that can
 * freeze saves. The tests write through the repository or ZeltoDemoRegister, then read the file
 * back over separate SQLite connections and compare it with the document's own encoding. Damaged
 * files are made by writing rows directly, past the repository. Races and interrupted writes run
 * in child processes that speak to their parent over stdin and stdout, so the parent must wait for
 * a child's line before it signals or kills it.
 */
#include <unistd.h>

#include <map>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoDemoPieces.h"
#include "platform/ZeltoPaths.h"
#include "platform/ZeltoSqlite.h"
#include "support/LargeBusiness.h"
#include "support/StoredPieces.h"
#include "support/TestChild.h"
#include "support/TestSqliteFiles.h"

using namespace LocalTest;

namespace {

// Messages are compared whole with what failureOf returns, so a change of wording in the
// repository has to be made here too. The four constants are those that several checks share or
// that name a general refusal.
const QString kRepositoryChanged =
    QStringLiteral("La caja cambió en otra instancia de Zelto. Vuelve a abrirla para recuperar la revisión guardada.");
const QString kFrozen =
    QStringLiteral("El negocio está en consulta por su migración. Revisa Datos y respaldo en Ajustes.");
const QString kBadRevision = QStringLiteral("La revisión de la demostración guardada no es válida.");
const QString kOtherSpace = QStringLiteral("El archivo guardado pertenece a otro espacio de Zelto.");

// A migration record with the fields the database reads, as the migration
// keeps it.
struct TestJob {
    // Stored as its integer, from prepared as 0 to cancelled as 6, so reordering these values
    // changes what an encoded record means.
    enum class Phase { prepared, uploading, ready, blocked, importing, completed, cancelled };

    // A frozen record starts at 1 and an accepted checkpoint is one higher than the stored record:
    // the tests go from 1 to 2 to 3, while 5 over 2 is refused.
    int64_t localRevision = 1;
    int64_t sourceRevision = 0;
    Phase phase = Phase::prepared;
    QString note;

    QByteArray encode() const
    {
        JsonValue json = JsonValue::emptyObject();
        json.set("localRevision", localRevision);
        json.set("sourceRevision", sourceRevision);
        json.set("phase", int64_t(phase));
        json.set("note", note);
        return writeJsonBytes(json);
    }

    // Reads what encode wrote and nothing looser: each field is dereferenced without a check, so
    // all four must be present and the first three must be exact integers.
    static TestJob decode(const QByteArray& bytes)
    {
        const JsonValue json = parseJson(bytes);
        TestJob job;
        job.localRevision = *json.find("localRevision")->exactInteger();
        job.sourceRevision = *json.find("sourceRevision")->exactInteger();
        job.phase = Phase(*json.find("phase")->exactInteger());
        job.note = json.find("note")->toQString();
        return job;
    }
};

// Writes a row as another program (or a damaged disk) might have left it.
void writeRow(const QString& file, int64_t revision, const QByteArray& payload)
{
    // Creates the state table if needed, so it works on a file no repository has opened yet. The
    // row's revision and the payload come separately, which lets a test store a document that
    // disagrees with its own row.
    ZeltoSqlite db = ZeltoSqlite::open(file);
    db.exec("CREATE TABLE IF NOT EXISTS demo_state (id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT "
            "NULL, payload BLOB NOT NULL);");
    // The id is fixed at 1, so a second call on the same file replaces the row instead of adding
    // one.
    db.prepare("INSERT OR REPLACE INTO demo_state (id, revision, payload) VALUES (1, ?, ?)")
        .bind(1, revision)
        .bindBlob(2, payload)
        .run();
}

// The stored document's bytes, joined from its pieces when stored in pieces.
QByteArray storedPayload(const QString& file)
{
    // Reads over its own connection, so the result is what the file holds and not what a
    // repository keeps in memory. An absent row and an empty payload both give an empty array.
    ZeltoSqlite db = ZeltoSqlite::open(file);
    ZeltoSqliteStatement select = db.prepare("SELECT payload FROM demo_state WHERE id = 1");
    if (!select.step())
        return QByteArray();
    const QByteArray stored = select.blob(0);
    // The state row holds either a list of pieces or the whole document. When readList finds no
    // list, the bytes are returned as they are.
    const std::optional<std::vector<ZeltoDemoPieces::Piece>> list =
        ZeltoDemoPieces::readList(std::string_view(stored.constData(), size_t(stored.size())));
    if (!list)
        return stored;
    QByteArray joined;
    for (const ZeltoDemoPieces::Piece& piece : *list) {
        // A listed row that is missing adds nothing, so the joined bytes come out shorter and the
        // comparison with the encoded document fails in the calling test.
        ZeltoSqliteStatement row = db.prepare("SELECT payload FROM demo_piece WHERE id = ?");
        row.bind(1, piece.row);
        if (row.step())
            joined += row.blob(0);
    }
    return joined;
}

// Every stored piece by its row, to tell which a save wrote.
std::map<int64_t, QByteArray> storedPieces(const QString& file)
{
    // Takes the rows from the table and not from the stored list, so a leftover row that no list
    // names is counted as well. Tests compare this count with the length of the list to find such
    // rows.
    ZeltoSqlite db = ZeltoSqlite::open(file);
    ZeltoSqliteStatement select = db.prepare("SELECT id, payload FROM demo_piece");
    std::map<int64_t, QByteArray> pieces;
    while (select.step())
        pieces[select.int64(0)] = select.blob(1);
    return pieces;
}

// Sorted by name, so that the expected lists can be written in a fixed order.
QStringList tablesOf(const QString& file)
{
    ZeltoSqlite db = ZeltoSqlite::open(file);
    ZeltoSqliteStatement select = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    QStringList names;
    while (select.step())
        names << select.text(0);
    return names;
}

class ZeltoDemoRepositoryTest : public Fixture {};

// load() on a missing file gives nullopt but does create the database with its two tables. Asking
// only for the address must not touch the disk, which is why the folder is checked before the
// first load.
TEST_F(ZeltoDemoRepositoryTest, FirstStartCreatesBothTablesAndWritesNothing)
{
    const ZeltoDemoRepository demo = ZeltoDemoRepository::inApplicationSupport();
    const ZeltoDemoRepository free = ZeltoDemoRepository::freeLocalInApplicationSupport();
    const QString root = ZeltoPaths::applicationSupport() + QStringLiteral("/Quembino Zelto/");
    EXPECT_EQ(demo.url(), root + QStringLiteral("Demo/register.sqlite3"));
    EXPECT_FALSE(demo.isFreeLocal());
    EXPECT_EQ(free.url(), root + QStringLiteral("Gratis Local/register.sqlite3"));
    EXPECT_TRUE(free.isFreeLocal());
    // Locating the repositories creates no database and no folder of theirs.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("Demo")));

    EXPECT_EQ(demo.load(), std::nullopt);
    // The exact list also shows that a load makes no demo_piece table; storing a document in
    // pieces is what brings that one in.
    EXPECT_EQ(tablesOf(demo.url()), (QStringList{QStringLiteral("demo_state"), QStringLiteral("mac_migration")}));
    // With no payload written by a first start, the empty result here stands for a missing row.
    EXPECT_EQ(storedPayload(demo.url()), QByteArray());
}

// The second argument of save is the revision the writer started from. The save goes through only
// while the file is still at that revision, and 0 means that no row exists yet.
TEST_F(ZeltoDemoRepositoryTest, RevisionGuardLetsOnlyTheFirstOfTwoWritersThrough)
{
    const ZeltoDemoRepository repository = demoRepository();
    ZeltoDemoState state = business();
    // Builds up the file one save at a time: revision 1 over 0, 2 over 1, and so on to 7 over 6.
    for (int64_t revision = 1; revision <= 7; ++revision) {
        state.revision = revision;
        repository.save(state, revision - 1);
    }

    // Both writers started from revision 7.
    ZeltoDemoState first = state;
    first.revision = 8;
    first.order.notes = QStringLiteral("primera");
    ZeltoDemoState second = state;
    second.revision = 8;
    second.order.notes = QStringLiteral("segunda");
    repository.save(first, 7);
    // Taken after the first writer's save, so that the refused second one can be shown to leave
    // the very same bytes behind.
    const QByteArray winner = storedPayload(repository.url());
    EXPECT_EQ(failureOf([&] { repository.save(second, 7); }), kRepositoryChanged);
    EXPECT_EQ(storedPayload(repository.url()), winner);
    EXPECT_EQ(repository.load(), first);

    // Two first saves: the second finds the row already there.
    const ZeltoDemoRepository fresh = demoRepository(QStringLiteral("fresh.sqlite3"));
    // Both documents are renumbered for an empty file, where the accepted save is the one that
    // expects revision 0.
    first.revision = 1;
    second.revision = 1;
    fresh.save(first, 0);
    EXPECT_EQ(failureOf([&] { fresh.save(second, 0); }), kRepositoryChanged);
    EXPECT_EQ(fresh.load(), first);
}

// The limit is inclusive: a document of exactly that many bytes is stored and read back, and one
// byte more is refused.
TEST_F(ZeltoDemoRepositoryTest, DemonstrationSizeLimitIsCheckedBeforeTheFileIsOpened)
{
    ZeltoDemoState state = business();
    state.revision = 1;
    // Measured after the revision is set, since its digits are part of the encoded size.
    const qsizetype base = state.encode().size();
    // Each x encodes as a single byte, so adding limit minus base of them brings the document to
    // the limit exactly. A character that takes two bytes or an escape would overshoot it.
    state.customers[1].name += QString(ZeltoDemoRepository::kDemoDocumentLimit - base, QLatin1Char('x'));
    ASSERT_EQ(state.encode().size(), ZeltoDemoRepository::kDemoDocumentLimit);

    const ZeltoDemoRepository fits = demoRepository(QStringLiteral("fits.sqlite3"));
    fits.save(state, 0);
    EXPECT_EQ(fits.load(), state);

    state.customers[1].name += QLatin1Char('x');
    // A file name of its own, so that the missing file afterwards proves the size was checked
    // before anything was opened or created.
    const ZeltoDemoRepository tooBig = demoRepository(QStringLiteral("big.sqlite3"));
    EXPECT_EQ(failureOf([&] { tooBig.save(state, 0); }),
              QStringLiteral("Los datos de Zelto superan el espacio de almacenamiento disponible."));
    EXPECT_FALSE(QFileInfo::exists(tooBig.url()));
}

// Each case starts from a sound document, changes one thing and writes it straight into the file,
// so the refusal comes from load() and not from save(). Each case has its own file, named after
// it.
TEST_F(ZeltoDemoRepositoryTest, MalformedStoredDocumentsAreRefusedWithTheirMessage)
{
    struct Case {
        const char* name;
        bool freeLocal;
        std::function<void(ZeltoDemoState&)> damage;
        // Revision for the row's own column. The document's revision is 1 unless the damage
        // changes it, so the second case has 2 in the document against 1 in the row.
        int64_t rowRevision;
        QString message;
    };
    // Gives each lambda the std::function type that the table's brace initialisation needs.
    const auto damaged = [](auto change) { return std::function<void(ZeltoDemoState&)>(change); };
    // Agreement between row and document is not enough: in the third case both say 0 and the load
    // is still refused, because a stored revision starts at 1.
    const std::vector<Case> cases = {
        {"version 2", false, damaged([](ZeltoDemoState& s) { s.version = 2; }), 1, kBadRevision},
        {"revision differs from its row", false, damaged([](ZeltoDemoState& s) { s.revision = 2; }), 1, kBadRevision},
        {"row written at revision 0", false, damaged([](ZeltoDemoState& s) { s.revision = 0; }), 0, kBadRevision},
        {"installation in the demonstration", false,
         damaged([](ZeltoDemoState& s) { s.freeInstallationID = kInstallation; }), 1, kOtherSpace},
        {"demonstration in the free local file", true,
         damaged([](ZeltoDemoState& s) { s.freeInstallationID.reset(); }), 1, kOtherSpace},
        {"preferences out of bounds", false,
         damaged([](ZeltoDemoState& s) {
             // Begins with default preferences and moves one field just outside its range of 1 to
             // 365, so that no other preference can cause the refusal.
             s.localOperationPreferences = ZeltoLocalOperationPreferences();
             s.localOperationPreferences->demoQuoteValidityDays = 0;
         }),
         1, QStringLiteral("La vigencia de cotizaciones debe estar entre 1 y 365 días.")},
        {"current order without number", false, damaged([](ZeltoDemoState& s) { s.order.number = 0; }), 1,
         QStringLiteral("La orden admite hasta 200 productos distintos.")},
        {"held order with zero units", false,
         damaged([](ZeltoDemoState& s) {
             // The held order gets its own id, so it cannot clash with the current order it was
             // copied from and the line of zero units is what the load meets.
             ZeltoOrder held = s.order;
             held.id = QUuid::createUuid();
             held.lines = {ZeltoOrderLine{s.catalog[0], 0, std::nullopt}};
             s.heldOrders = {held};
         }),
         1, QStringLiteral("Revisa el precio, la cantidad y los impuestos del producto.")},
        {"quote counter below 1", false, damaged([](ZeltoDemoState& s) { s.nextDemoQuoteNumber = 0; }), 1,
         QStringLiteral("El siguiente folio de cotización no es válido.")},
        {"free local catalog with a repeated id", true,
         damaged([](ZeltoDemoState& s) { s.catalog.push_back(s.catalog[0]); }), 1,
         QStringLiteral("El catálogo o los clientes del negocio local contienen datos duplicados.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
        // The same flag chooses the business and the repository, so before the damage the document
        // belongs to the workspace that reads it.
        ZeltoDemoState state = business(c.freeLocal);
        // Set before the damage runs, since two of the cases overwrite it.
        state.revision = 1;
        c.damage(state);
        writeRow(file, c.rowRevision, state.encode());
        EXPECT_EQ(failureOf([&] { ZeltoDemoRepository(file, c.freeLocal).load(); }), c.message);
    }

    // Bytes that are not a document at all: an empty payload, a truncated
    // one, and an unknown operator role, each refused without a crash.
    const QByteArray whole = [&] {
        ZeltoDemoState state = business();
        state.revision = 1;
        return state.encode();
    }();
    struct Bytes {
        const char* name;
        QByteArray payload;
    };
    // replace() edits a QByteArray in place, so the role is put into a copy and the whole document
    // stays as it was. The role "gerente" has valid JSON syntax, which leaves the refusal to the
    // decoding of the role itself.
    const std::vector<Bytes> raw = {
        {"empty", QByteArray()},
        {"truncated", whole.left(whole.size() / 2)},
        {"unknown role", QByteArray(whole).replace("\"revision\":1", "\"revision\":1,\"demoOperatorRole\":\"gerente\"")},
    };
    for (const Bytes& b : raw) {
        SCOPED_TRACE(b.name);
        const QString file = path(QString::fromUtf8(b.name) + QStringLiteral(".sqlite3"));
        writeRow(file, 1, b.payload);
        // For bytes that are not empty the expected message comes from decoding them directly, so
        // the test holds load() to passing that failure on unchanged. An empty payload has a
        // message of the repository's own.
        const QString expected = b.payload.isEmpty() ? QStringLiteral("No se pudo leer la demostración guardada.")
                                                     : failureOf([&] { ZeltoDemoState::decode(b.payload); });
        // If decode accepted the bytes, the expected value would be "no failure" and a load that
        // also accepted them would pass below. This stops that.
        ASSERT_NE(expected, kNoFailure);
        EXPECT_EQ(failureOf([&] { ZeltoDemoRepository(file, false).load(); }), expected);
    }
}

// One repository makes all four saves, so whatever it keeps from one save is at hand for the next.
// After each save the file must still match a fresh encoding of the whole state.
TEST_F(ZeltoDemoRepositoryTest, KeptRecordsNeverHideAChangeOfTheDocument)
{
    // Every optional member set, so a member the save left out would show.
    ZeltoDemoState state = business();
    state.localOperationPreferences = ZeltoLocalOperationPreferences();
    state.localOperationPreferences->receiptFooter = QStringLiteral("Gracias");
    state.demoOperatorRole = ZeltoDemoOperatorRole::supervisor;
    state.demoDiscountApprovals.emplace();
    state.localCategories = std::vector<ZeltoLocalCategory>{{QUuid::createUuid(), QStringLiteral("Bebidas"), {}, {}}};
    state.demoQuotes.emplace();
    state.nextDemoQuoteNumber = 1;
    state.inventoryMovements.emplace();
    state.closedShifts = {*state.activeShift};
    // The closed shift is a copy of the open one and needs another id, or two shifts would share
    // one.
    state.closedShifts[0].id = QUuid::createUuid();
    state.closedShifts[0].closure = ZeltoShift::Closure{ZeltoDate::now(clock), 50'000, 50'000, {}, std::nullopt};
    // Three sales, so that the middle one can change later while its neighbours on both sides stay
    // the same.
    for (int i = 0; i < 3; ++i) {
        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.order = state.order;
        sale.order.id = QUuid::createUuid();
        sale.order.lines = {ZeltoOrderLine{state.catalog[0], 1, std::nullopt}};
        // Lines come first, then the totals worked out from them, then a cash payment of exactly
        // that total. Another order would leave the sale's amounts disagreeing with its lines.
        sale.totals = ZeltoTotals(sale.order);
        sale.payment = cash(sale.totals.totalCents());
        sale.shiftID = state.activeShift->id;
        sale.createdAt = ZeltoDate::now(clock);
        state.sales.push_back(sale);
    }

    const ZeltoDemoRepository repository = demoRepository();
    state.revision = 1;
    repository.save(state, 0);
    // Compared as parsed JSON here; the catalog steps further down compare the bytes themselves,
    // which is stricter.
    EXPECT_EQ(parseJson(storedPayload(repository.url())), parseJson(state.encode()));

    // A kept sale that changed (its cancellation) is written anew.
    state.sales[1].cancellation = ZeltoSale::Cancellation{ZeltoDate::now(clock), QStringLiteral("Error de captura")};
    state.revision = 2;
    repository.save(state, 1);
    EXPECT_EQ(parseJson(storedPayload(repository.url())), parseJson(state.encode()));
    EXPECT_EQ(repository.load(), state);

    // So are a changed product, a new one and the order of the catalog.
    ASSERT_GE(state.catalog.size(), 2u);
    state.catalog[0].priceCents += 100;
    state.catalog.push_back(state.catalog[1]);
    state.catalog.back().id = QStringLiteral("nuevo");
    // One save now carries a new price, an added product and a swap of the first two, so records
    // matched by position alone would come out wrong.
    std::swap(state.catalog[0], state.catalog[1]);
    state.revision = 3;
    repository.save(state, 2);
    EXPECT_EQ(storedPayload(repository.url()), state.encode());

    // And a removed one.
    state.catalog.erase(state.catalog.begin());
    state.revision = 4;
    repository.save(state, 3);
    EXPECT_EQ(storedPayload(repository.url()), state.encode());
}

// Follows one migration from freeze to cancellation. While its record is prepared or uploading,
// saves are refused and the stored business stays at revision 1; once it is cancelled, the same
// save goes through.
TEST_F(ZeltoDemoRepositoryTest, MigrationFreezesTheBusinessUntilItIsCancelled)
{
    const ZeltoDemoRepository repository = freeRepository();
    ZeltoDemoState state = business(true);
    state.revision = 1;
    repository.save(state, 0);
    EXPECT_EQ(repository.loadMigration<TestJob>(), std::nullopt);

    TestJob job;
    // The business is stored at revision 1, so a record that names 2 as its source is refused, and
    // the check after it shows that no record was left behind.
    job.sourceRevision = 2;
    EXPECT_EQ(failureOf([&] { repository.freezeMigration(job); }),
              QStringLiteral("El origen cambió o ya existe una migración en curso."));
    EXPECT_EQ(repository.loadMigration<TestJob>(), std::nullopt);

    job.sourceRevision = 1;
    // Accepted because the source revision matches the stored one. A second freeze fails with the
    // same message, this time because a migration is already under way.
    repository.freezeMigration(job);
    EXPECT_EQ(failureOf([&] { repository.freezeMigration(job); }),
              QStringLiteral("El origen cambió o ya existe una migración en curso."));
    // Apart from the freeze this would be a valid save of revision 2 over 1, so the refusal can
    // only come from the migration record.
    state.revision = 2;
    EXPECT_EQ(failureOf([&] { repository.save(state, 1); }), kFrozen);
    EXPECT_EQ(repository.load()->revision, 1);

    TestJob progress = job;
    // Revision 1 is what the freeze stored. A checkpoint that repeats it is refused with a
    // different message from one that skips ahead, so the two refusals must stay apart.
    progress.localRevision = 1;
    EXPECT_EQ(failureOf([&] { repository.checkpointMigration(progress); }),
              QStringLiteral("El respaldo requiere un negocio de Zelto Ondravel."));
    progress.localRevision = 2;
    progress.phase = TestJob::Phase::uploading;
    repository.checkpointMigration(progress);
    // The stored record is at 2, so 5 skips revisions and is taken as progress saved from
    // somewhere else.
    progress.localRevision = 5;
    EXPECT_EQ(failureOf([&] { repository.checkpointMigration(progress); }),
              QStringLiteral("Cambió el avance guardado. Vuelve a consultar la migración."));
    EXPECT_EQ(failureOf([&] { repository.save(state, 1); }), kFrozen);

    // 3 follows the stored 2, since the refused checkpoint at 5 changed nothing.
    progress.localRevision = 3;
    progress.phase = TestJob::Phase::cancelled;
    repository.checkpointMigration(progress);
    EXPECT_EQ(repository.loadMigration<TestJob>()->localRevision, 3);
    // The same call that was refused twice above. It still expects revision 1, which holds because
    // the frozen business was left untouched.
    repository.save(state, 1);
    EXPECT_EQ(repository.load()->revision, 2);

    // A later migration replaces the cancelled record and starts again at 1.
    job.sourceRevision = 2;
    // The source is now 2, as the save after the cancellation moved the business on from 1.
    repository.freezeMigration(job);
    EXPECT_EQ(repository.loadMigration<TestJob>()->localRevision, 1);
}

TEST_F(ZeltoDemoRepositoryTest, MigrationRecordsAreCheckedAndBelongToTheFreeLocalBusiness)
{
    const QString wrongWorkspace = QStringLiteral("El respaldo requiere un negocio de Zelto Ondravel.");
    const ZeltoDemoRepository demo = demoRepository();
    // The demonstration refuses to read a migration record as well as to create one.
    EXPECT_EQ(failureOf([&] { demo.loadMigration<TestJob>(); }), wrongWorkspace);
    EXPECT_EQ(failureOf([&] { demo.freezeMigration(TestJob()); }), wrongWorkspace);

    const ZeltoDemoRepository repository = freeRepository();
    ZeltoDemoState state = business(true);
    state.revision = 1;
    repository.save(state, 0);

    TestJob huge;
    huge.sourceRevision = 1;
    // The note alone is as long as the limit, so the JSON around it takes the encoded record past
    // it.
    huge.note = QString(int(ZeltoDemoRepository::kMigrationJobLimit), QLatin1Char('a'));
    EXPECT_EQ(failureOf([&] { repository.freezeMigration(huge); }),
              QStringLiteral("El respaldo supera la capacidad de almacenamiento de Zelto."));

    // A record whose own revision disagrees with its row is not trusted.
    TestJob job;
    job.sourceRevision = 1;
    repository.freezeMigration(job);
    {
        // Only the payload is replaced: it claims revision 4 while the row's own column still
        // holds 1. The inner block closes this connection before the repository reads the file
        // again.
        TestJob lying = job;
        lying.localRevision = 4;
        ZeltoSqlite db = ZeltoSqlite::open(repository.url());
        db.prepare("UPDATE mac_migration SET payload = ? WHERE id = 1").bindBlob(1, lying.encode()).run();
    }
    EXPECT_EQ(failureOf([&] { repository.loadMigration<TestJob>(); }),
              QStringLiteral("Quembino devolvió una respuesta que Zelto no pudo verificar."));
}

// Cross-process ------------------------------------------------------------------

}  // namespace

// Opens the register, waits for "go" on stdin, makes one change and prints
// "ok" or the failure.
ZELTO_TEST_CHILD(changeRoleOnSignal)
{
    // The register is opened before "ready" is printed. Once the parent has seen that line from
    // both children, each of them holds the same starting revision, and only then can their
    // changes collide.
    ZeltoDemoRegister store(ZeltoDemoRepository(arguments.at(0), false));
    ::write(STDOUT_FILENO, "ready\n", 6);
    char buffer[8] = {};
    // Ends with 2 when stdin is closed or cannot be read, so a child whose parent has gone does
    // not change the file.
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
        return 2;
    // The argument must be a raw role value such as "supervisor" or "ventas"; an unknown one would
    // leave nothing to dereference.
    const auto role = *fromRaw<ZeltoDemoOperatorRole>(arguments.at(1).toStdString());
    const QString outcome = failureOf([&] { store.changeDemoOperator(role); });
    const QByteArray line = (outcome == kNoFailure ? QByteArray("ok") : outcome.toUtf8()) + '\n';
    ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
    return 0;
}

// Sells one unit, stopping at the file change named by the second argument
// (counted from the start of the sale): prints "stopped …" there and waits to
// be killed, or "sold <number of sales>" when the sale ended first.
ZELTO_TEST_CHILD(sellStoppingAtChange)
{
    ZeltoDemoRegister store(ZeltoDemoRepository(arguments.at(0), false));
    store.add(QStringLiteral("bolsa"), 1);
    const ZeltoOrder order = store.state().order;
    // The order is filled before counting starts, so change 1 is the first file change of the sale
    // itself and not one made by opening the register or adding the line.
    TestSqliteFiles::install();
    TestSqliteFiles::stopAtChange(arguments.at(1).toInt());
    store.complete(order, cash(ZeltoTotals(order).totalCents()));
    const QByteArray line = "sold " + QByteArray::number(qsizetype(store.state().sales.size())) + '\n';
    ::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
    return 0;
}

// Adds one line, stopping at the file change named by the second argument
// (counted from the start of the change): prints "stopped …" there and waits
// to be killed, or "added" when the change ended first.
ZELTO_TEST_CHILD(addStoppingAtChange)
{
    // Opened before the counting starts, so that changes made by opening the file do not shift the
    // numbers the parent asks for.
    ZeltoDemoRegister store(ZeltoDemoRepository(arguments.at(0), false));
    TestSqliteFiles::install();
    TestSqliteFiles::stopAtChange(arguments.at(1).toInt());
    store.add(QStringLiteral("bolsa"), 1);
    ::write(STDOUT_FILENO, "added\n", 6);
    return 0;
}

namespace {

// Both children start from revision 1 and try to store revision 2 with different roles. The
// revision guard must let one through and give the other the message for a changed register.
TEST_F(ZeltoDemoRepositoryTest, TwoProcessesRacingOnOneRevisionLeaveExactlyOneWinner)
{
    std::unique_ptr<ZeltoDemoRegister> setup = openDemo(business());
    const QString file = setup->repository().url();

    QProcess supervisor;
    QProcess sales;
    TestChild::start(supervisor, QStringLiteral("changeRoleOnSignal"), {file, QStringLiteral("supervisor")});
    TestChild::start(sales, QStringLiteral("changeRoleOnSignal"), {file, QStringLiteral("ventas")});
    // Both must have reported before either gets "go". Otherwise a slow child could open the file
    // after the other's save and succeed from revision 2.
    ASSERT_TRUE(supervisor.waitForReadyRead(30000));
    ASSERT_TRUE(sales.waitForReadyRead(30000));
    // Drops the "ready" lines, so that what is read after the children finish is their outcome
    // alone.
    supervisor.readAll();
    sales.readAll();
    supervisor.write("go\n");
    sales.write("go\n");
    ASSERT_TRUE(supervisor.waitForFinished(30000));
    ASSERT_TRUE(sales.waitForFinished(30000));

    const QString first = QString::fromUtf8(supervisor.readAll()).trimmed();
    const QString second = QString::fromUtf8(sales.readAll()).trimmed();
    const bool supervisorWon = first == QStringLiteral("ok");
    // The two sides are booleans, so unequal means that exactly one child printed "ok". Two
    // winners and two losers both fail here.
    EXPECT_NE(supervisorWon, second == QStringLiteral("ok")) << first.toStdString() << " / " << second.toStdString();
    EXPECT_EQ(supervisorWon ? second : first, kRepositoryChanged);

    const std::optional<ZeltoDemoState> stored = setup->repository().load();
    ASSERT_TRUE(stored);
    // Opening the demonstration stored revision 1 and a single change was accepted. The role
    // checked next must be the winner's.
    EXPECT_EQ(stored->revision, 2);
    EXPECT_EQ(stored->demoOperatorRole,
              supervisorWon ? ZeltoDemoOperatorRole::supervisor : ZeltoDemoOperatorRole::sales);
}

TEST_F(ZeltoDemoRepositoryTest, KillingAWriterAtAnyFileChangeOfASaveLeavesTheSaleWholeOrAbsent)
{
    std::unique_ptr<ZeltoDemoRegister> setup = openDemo(business());
    const ZeltoDemoRepository repository = setup->repository();
    // The parent's register served only to create the file; from here on the children are the ones
    // that write, and the parent just loads.
    setup.reset();

    // Each round kills a writer at the next file change of its sale, until a
    // round's sale ends before the chosen change.
    size_t sales = 0;
    int stops = 0;
    // 200 is only a ceiling. The loop is expected to leave through the break, in the round whose
    // sale makes fewer file changes than the chosen number.
    for (int change = 1; change <= 200; ++change) {
        QProcess writer;
        TestChild::start(writer, QStringLiteral("sellStoppingAtChange"), {repository.url(), QString::number(change)});
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << "change " << change;
        const QByteArray said = writer.readLine().trimmed();
        const bool stopped = said.startsWith("stopped ");
        if (stopped) {
            writer.kill();
            ++stops;
        }
        // The killed process must be gone before the file is read, so that it no longer holds any
        // lock. SQLite then rolls back an unfinished transaction from the journal when the file is
        // next read.
        ASSERT_TRUE(writer.waitForFinished(30000));

        // load() decodes the document and checks its revision against the row.
        std::optional<ZeltoDemoState> stored;
        const QString failure = failureOf([&] { stored = repository.load(); });
        ASSERT_EQ(failure, kNoFailure) << said.toStdString();
        ASSERT_TRUE(stored);
        if (!stopped) {
            // The child prints the number of sales in its own state, so this also checks that it
            // started from the same count the parent last read.
            ASSERT_EQ(said, "sold " + QByteArray::number(qsizetype(sales + 1)));
            EXPECT_EQ(stored->sales.size(), sales + 1);
            break;
        }
        EXPECT_TRUE(stored->sales.size() == sales || stored->sales.size() == sales + 1) << said.toStdString();
        // A writer may be killed after its commit took effect, so the count is read again from the
        // file. With 3 stored sales, the next round may then leave 3 or 4.
        sales = stored->sales.size();
    }
    // A save writes the journal, the database and syncs both: several points.
    EXPECT_GE(stops, 4);
}

TEST_F(ZeltoDemoRepositoryTest, ASaveSyncsTheFolderAfterRemovingItsJournal)
{
    TestSqliteFiles::install();
    std::unique_ptr<ZeltoDemoRegister> store = openDemo(business());
    store->add(QStringLiteral("bolsa"), 1);
    // Recording starts after the line is added, so the list holds only the file changes of the
    // sale.
    TestSqliteFiles::startRecording();
    const ZeltoOrder order = store->state().order;
    store->complete(order, cash(ZeltoTotals(order).totalCents()));

    // The commit's last step deletes the journal; only a folder sync after
    // it keeps a power cut from bringing the journal (and the old document)
    // back.
    const std::vector<TestSqliteFiles::Change> changes = TestSqliteFiles::stopRecording();
    // Finds the first removal of a file whose name ends in -journal. The flag read from it below
    // was recorded with that same removal.
    const auto removal = std::find_if(changes.begin(), changes.end(), [](const TestSqliteFiles::Change& change) {
        return change.kind == TestSqliteFiles::Change::Kind::remove && change.file.ends_with("-journal");
    });
    // Must stop the test here, as the end iterator cannot be dereferenced below.
    ASSERT_NE(removal, changes.end());
    EXPECT_TRUE(removal->syncFolder);
}

}  // namespace

namespace {

// The rows the stored list names, and whether the file holds a list at all.
std::optional<std::vector<ZeltoDemoPieces::Piece>> storedList(const QString& file)
{
    // Gives nullopt both when there is no row and when the row holds a whole document, so tests
    // use it to tell which of the two forms a file is in.
    ZeltoSqlite db = ZeltoSqlite::open(file);
    ZeltoSqliteStatement select = db.prepare("SELECT payload FROM demo_state WHERE id = 1");
    if (!select.step())
        return std::nullopt;
    const QByteArray stored = select.blob(0);
    return ZeltoDemoPieces::readList(std::string_view(stored.constData(), size_t(stored.size())));
}

// The stored pieces' bytes in the order the stored list names them.
std::vector<QByteArray> storedPiecesInOrder(const QString& file)
{
    // Row numbers are left out on purpose: two files may number the same pieces differently, and
    // what the tests compare is where the document was cut. A listed row that is missing leaves an
    // empty entry, which keeps the later pieces at their positions.
    const std::map<int64_t, QByteArray> rows = storedPieces(file);
    std::vector<QByteArray> pieces;
    // value_or returns the vector by value, and the loop keeps that copy alive. Looping over a
    // reference into the temporary optional would leave it dangling.
    for (const ZeltoDemoPieces::Piece& piece : storedList(file).value_or(std::vector<ZeltoDemoPieces::Piece>{}))
        pieces.push_back(rows.count(piece.row) ? rows.at(piece.row) : QByteArray());
    return pieces;
}

// A business of `products` products more than the small one, each with its
// own stock, and `sales` sales of one line.
ZeltoDemoState grown(ZeltoDemoState state, int products, int sales, const ZeltoClock& clock)
{
    // The state comes in by value, so the caller's business is untouched. Each added product is a
    // copy of the first with its own id, name and SKU, because repeated ids are refused in a free
    // local catalog.
    for (int i = 0; i < products; ++i) {
        ZeltoProduct added = state.catalog[0];
        added.id = QStringLiteral("articulo-%1").arg(i);
        added.name = QStringLiteral("Artículo %1").arg(i);
        added.sku = QStringLiteral("SKU-%1").arg(i);
        state.catalog.push_back(added);
    }
    for (int i = 0; i < sales; ++i) {
        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        // Numbers run from 1,000, so 200 sales take 1,000 to 1,199. A caller that goes on selling
        // has to move the next order number past them.
        sale.order = ZeltoOrder::started(1'000 + i, clock);
        // Sells the third product of the catalog, so the business passed in needs at least three
        // when sales are asked for.
        sale.order.lines = {ZeltoOrderLine{state.catalog[2], 1, std::nullopt}};
        sale.totals = ZeltoTotals(sale.order);
        sale.payment = cash(sale.totals.totalCents());
        sale.shiftID = state.activeShift->id;
        sale.createdAt = ZeltoDate::now(clock);
        state.sales.push_back(sale);
    }
    return state;
}

// Stores the same changes in businesses of very different sizes. Adding a line must write exactly
// as many bytes in each, so the cost of a change does not grow with the catalog or the history.
TEST_F(ZeltoDemoRepositoryTest, AChangeWritesTheSamePiecesWhateverTheSizeOfTheBusiness)
{
    struct Case {
        const char* name;
        int products;
        int sales;
    };
    const std::vector<Case> cases = {{"small", 0, 0}, {"grown", 1'000, 100}, {"ten times grown", 10'000, 1'000}};
    std::vector<qsizetype> lineBytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name) + QStringLiteral(".sqlite3");
        std::unique_ptr<ZeltoDemoRegister> store = openDemo(grown(business(), c.products, c.sales, clock), name);
        const QString file = store->repository().url();
        // The first change after opening, which knows the stored pieces by
        // their hashes only, writes no more than the others.
        std::map<int64_t, QByteArray> before = storedPieces(file);
        // Only an upper bound is checked for this first change; the exact comparison between sizes
        // uses the second one.
        store->add(QStringLiteral("bolsa"), 1);
        EXPECT_LT(StoredPieces::changedBytes(before, storedPieces(file)), 4'000);

        before = storedPieces(file);
        store->add(QStringLiteral("cafe"), 1);
        std::map<int64_t, QByteArray> after = storedPieces(file);
        lineBytes.push_back(StoredPieces::changedBytes(before, after));

        // A sale changes the order, one product's stock, the sales and the
        // shift: a few pieces, not the catalog or the history.
        const ZeltoOrder order = store->state().order;
        store->complete(order, cash(ZeltoTotals(order).totalCents()));
        // The rows as they stood after the second line become the starting point, so the bytes
        // counted next are those of the sale alone.
        before = std::move(after);
        after = storedPieces(file);
        EXPECT_LT(StoredPieces::changedBytes(before, after), 150'000);

        // Whatever was kept, the file holds the document and nothing else.
        EXPECT_EQ(storedPayload(file), store->state().encode());
        EXPECT_EQ(ZeltoDemoRepository(file, false).load(), store->state());
        ASSERT_TRUE(storedList(file));
        // As many rows as list entries means that pieces replaced by these changes were deleted
        // and did not stay behind in the file.
        EXPECT_EQ(storedList(file)->size(), after.size());
    }
    // Index 0 is the small business and 1 and 2 the grown ones, so each size is compared with the
    // small one.
    EXPECT_EQ(lineBytes[1], lineBytes[0]);
    EXPECT_EQ(lineBytes[2], lineBytes[0]);
    EXPECT_LT(lineBytes[0], 4'000);
}

TEST_F(ZeltoDemoRepositoryTest, SalesAndShiftsStoredChangeByChangeArePiecedAsAWholeSaveWouldPieceThem)
{
    // A free local business of 300 sales of one to eight lines (pieces then
    // end at a sale's key or at their size alike) in two closed shifts and
    // the open one.
    ZeltoDemoState state = business(true);
    // Eight products, priced from 1,000 to 1,700 cents in steps of 100.
    for (int i = 0; i < 8; ++i)
        state.catalog.push_back(product(QStringLiteral("articulo-%1").arg(i).toLatin1().constData(), "Artículo",
                                        1'000 + 100 * i, std::nullopt));
    ZeltoShift shift = *state.activeShift;
    for (int i = 0; i < 300; ++i) {
        // Sales 0 to 99 and 100 to 199 go to the two closed shifts, and 200 to 299 to the one
        // still open. The expected cash is worked out here because state.sales already holds all
        // the sales of the shift being closed.
        if (i == 100 || i == 200) {
            shift.closure = ZeltoShift::Closure{ZeltoDate::now(clock), shift.expectedCash(state.sales),
                                                shift.expectedCash(state.sales), {}, std::nullopt};
            // Put at the front, so the shift closed last comes first, the same order as the sales
            // below.
            state.closedShifts.insert(state.closedShifts.begin(), shift);
            shift = ZeltoShift{QUuid::createUuid(), ZeltoDate::now(clock), 50'000, {}, std::nullopt};
        }
        ZeltoSale sale;
        sale.id = QUuid::createUuid();
        sale.order = ZeltoOrder::started(state.nextOrderNumber++, clock);
        // Gives i % 8 + 1 lines: sale 7 has eight and sale 8 has one again. The catalog index runs
        // from 4 to 11, so business() must bring at least four products of its own.
        for (int line = 0; line <= i % 8; ++line)
            sale.order.lines.push_back(ZeltoOrderLine{state.catalog[4 + size_t(line)], 1 + i % 3, std::nullopt});
        sale.totals = ZeltoTotals(sale.order);
        sale.payment = cash(sale.totals.totalCents());
        sale.shiftID = shift.id;
        sale.createdAt = ZeltoDate::now(clock);
        // Newest first. The sales made through the register later are added to a history laid out
        // in this order.
        state.sales.push_front(sale);
    }
    // The loop worked on a copy, so the shift that the last hundred sales name has to be put back
    // as the open one.
    state.activeShift = shift;
    state.startOrder(clock);
    std::unique_ptr<ZeltoDemoRegister> store = openFree(state);
    const QString file = store->repository().url();

    // Counts the checks over all the cases and is not reset between them. The lambdas read it by
    // reference, so the four cases see steps 0 to 11, 12 to 23, 24 to 35 and 36 to 47.
    int step = 0;
    const auto expectPiecedAsAWhole = [&] {
        const QString whole = path(QStringLiteral("whole-%1.sqlite3").arg(++step));
        // A new file for each step, since saving over 0 needs a file without a row. The document
        // itself keeps the higher revision it has reached.
        ZeltoDemoRepository(whole, true).save(store->state(), 0);
        // Compares the pieces one by one. The joined bytes could be equal even with the cuts in
        // other places, so the check on the payload alone would miss a difference in the layout.
        EXPECT_EQ(storedPiecesInOrder(file), storedPiecesInOrder(whole));
        EXPECT_EQ(storedPayload(file), store->state().encode());
        EXPECT_EQ(ZeltoDemoRepository(file, true).load(), store->state());
    };
    // Adds the first products in turn, one line each, with 1 to 4 units depending on the step. At
    // step 6 that is three units of each.
    const auto sell = [&](int lines) {
        for (int line = 0; line < lines; ++line)
            store->add(QStringLiteral("articulo-%1").arg(line), 1 + step % 4);
        const ZeltoOrder order = store->state().order;
        store->complete(order, cash(ZeltoTotals(order).totalCents()));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Each step comes on top of the ones before.
    const std::vector<Case> cases = {
        {"sales", [&] { sell(1 + step % 8); }},
        {"a cash movement, then sales",
         [&] {
             // Within this case's steps 12 to 23 only 16 divides by 8, so one cash movement falls
             // in the middle of the sales.
             if (step % 8 == 0)
                 store->moveCash(ZeltoCashMovement::Kind::income, 1'000, QStringLiteral("Cambio"));
             sell(1 + step % 5);
         }},
        {"the shift closed and another opened, then sales",
         [&] {
             // Of steps 24 to 35 only 30 divides by 10, so there are sales on both sides of the
             // change of shift.
             if (store->state().activeShift && step % 10 == 0) {
                 const ZeltoShift& open = *store->state().activeShift;
                 store->closeShift(open.expectedCash(store->state().sales), {}, std::nullopt, open.id);
                 store->openShift(50'000);
             }
             sell(1 + step % 3);
         }},
        {"an older sale cancelled, then sales",
         [&] {
             if (step % 6 == 0)
                 store->cancelSale(store->state().sales[size_t(step) % 50 + 10].id, QStringLiteral("Error de captura"));
             sell(1 + step % 7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checked after each single change, so a layout that drifts is caught at the step that
        // caused it.
        for (int i = 0; i < 12; ++i) {
            c.change();
            expectPiecedAsAWhole();
        }
    }
}

// The register here knows the stored pieces only from reading them. Its changes must still cut the
// document where a whole save of the same state would, beginning with the very first one.
TEST_F(ZeltoDemoRepositoryTest, ARegisterStartedOnTheStoredBusinessPiecesEveryChangeAsAWholeSaveWouldFromItsFirst)
{
    struct Case {
        const char* name;
        std::function<void(ZeltoDemoState&)> stored;
    };
    // Records that name a photo are written again by the first change; the
    // others are laid out from the bytes they were read from.
    const std::vector<Case> cases = {
        {"records without photos", [](ZeltoDemoState&) {}},
        {"a product and a sale's line with a photo",
         [](ZeltoDemoState& state) {
             state.catalog[5].image = largeBusinessPhoto(1, 3'000);
             state.sales[40].order.lines[0].product.image = largeBusinessPhoto(2, 3'000);
         }},
    };
    // Must return the installation that business(true) carries; a register opened with another one
    // is refused.
    const auto installation = [] { return kInstallation; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name) + QStringLiteral(".sqlite3");
        ZeltoDemoState state = grown(business(true), 300, 200, clock);
        // grown() gave its 200 sales the numbers 1,000 to 1,199, so 1,200 is the next free one.
        state.nextOrderNumber = 1'200;
        state.startOrder(clock);
        c.stored(state);
        state.revision = 1;
        freeRepository(name).save(state, 0);
        const QString file = freeRepository(name).url();

        // A program started anew on it: a repository that stored nothing.
        ZeltoDemoRegister store(freeRepository(name), QStringLiteral("Papelería Robles"), std::nullopt, installation,
                                clock);
        int step = 0;
        const auto expectPiecedAsAWhole = [&] {
            // step starts again for each case, so the case's name is part of the file name and
            // keeps the second case from saving over the files of the first.
            const QString whole = path(QStringLiteral("whole-%1-%2").arg(++step).arg(name));
            ZeltoDemoRepository(whole, true).save(store.state(), 0);
            EXPECT_EQ(storedPiecesInOrder(file), storedPiecesInOrder(whole));
            EXPECT_EQ(ZeltoDemoRepository(file, true).load(), store.state());
            EXPECT_EQ(storedList(file)->size(), storedPieces(file).size());
        };
        // Its first change writes the piece it changed, not the business.
        const std::map<int64_t, QByteArray> before = storedPieces(file);
        store.add(QStringLiteral("bolsa"), 1);
        EXPECT_LT(StoredPieces::changedBytes(before, storedPieces(file)), 4'000);
        expectPiecedAsAWhole();

        store.add(QStringLiteral("articulo-7"), 2);
        const ZeltoOrder order = store.state().order;
        store.complete(order, cash(ZeltoTotals(order).totalCents()));
        expectPiecedAsAWhole();
        // Changes a sale in the middle of the history, where the pieces before and after it have
        // to stay cut as they were.
        store.cancelSale(store.state().sales[60].id, QStringLiteral("Error de captura"));
        expectPiecedAsAWhole();
        const ZeltoShift open = *store.state().activeShift;
        store.closeShift(store.expectedCash(open), {}, std::nullopt, open.id);
        store.openShift(10'000);
        store.add(QStringLiteral("articulo-3"), 1);
        const ZeltoOrder next = store.state().order;
        store.complete(next, cash(ZeltoTotals(next).totalCents()));
        expectPiecedAsAWhole();
    }
}

TEST_F(ZeltoDemoRepositoryTest, ARegisterOpenedOnTheBusinessARestoreStoredIsTheLoadedOneAndItsFirstChangeWritesLittle)
{
    const ZeltoDemoRepository repository = freeRepository();
    ZeltoDemoState replaced = business(true);
    replaced.revision = 1;
    repository.save(replaced, 0);
    // A restore stores a whole other business over it.
    ZeltoDemoState restored = grown(business(true), 1'000, 100, clock);
    restored.catalog[0].image = largeBusinessPhoto(1, 300'000);
    // Above the numbers 1,000 to 1,099 that grown() gave to the sales.
    restored.order.number = 2'000;
    restored.nextOrderNumber = 2'001;
    restored.revision = 2;
    // Like save, replace is told the revision it goes over: the restored document is revision 2
    // and the file holds 1.
    repository.replace(restored, 1);
    const QString file = repository.url();
    const auto installation = [] { return kInstallation; };

    // This register is handed the restored state, while the next one reads it from the file
    // through a new repository. Both must end up with the same state.
    ZeltoDemoRegister store(repository, restored, QStringLiteral("Papelería Robles"), std::nullopt, installation, clock);
    const ZeltoDemoRegister loaded(freeRepository(), QStringLiteral("Papelería Robles"), std::nullopt, installation,
                                   clock);
    EXPECT_EQ(store.state(), loaded.state());

    // Its first change finds the stored pieces it leaves alike, as after a
    // load, rather than writing the whole business again.
    const std::map<int64_t, QByteArray> before = storedPieces(file);
    store.add(QStringLiteral("bolsa"), 1);
    EXPECT_LT(StoredPieces::changedBytes(before, storedPieces(file)), 4'000);
    EXPECT_EQ(ZeltoDemoRepository(file, true).load(), store.state());

    // A business stored since by another program is read from the file.
    const ZeltoDemoRegister late(freeRepository(), restored, QStringLiteral("Papelería Robles"), std::nullopt,
                                 installation, clock);
    EXPECT_EQ(late.state(), store.state());
    // A state handed over directly gets the same check of its installation: "OTRA" is not the one
    // the business was stored with.
    EXPECT_EQ(failureOf([&] {
                  ZeltoDemoRegister(freeRepository(), store.state(), QStringLiteral("Papelería Robles"), std::nullopt,
                                    [] { return QStringLiteral("OTRA"); }, clock);
              }),
              QStringLiteral("El negocio pertenece a otra instalación. Utiliza un respaldo para recuperarlo."));
}

// A file whose row holds the whole document stays in that form through any number of reads. The
// first save moves it to pieces, and from then on a change writes only what it touched.
TEST_F(ZeltoDemoRepositoryTest, AWholeDocumentFileIsReadAsItIsAndStoredInPiecesByItsNextSave)
{
    const QString file = path(QStringLiteral("earlier.sqlite3"));
    ZeltoDemoState state = grown(business(), 500, 50, clock);
    state.revision = 1;
    writeRow(file, 1, state.encode());
    const ZeltoDemoRepository repository(file, false);

    // Reading writes nothing.
    EXPECT_EQ(repository.load(), state);
    QByteArray read;
    // readPayload hands the document over in parts, so they are appended and only the sum is
    // compared.
    const auto append = [&](std::string_view piece) { read.append(piece.data(), qsizetype(piece.size())); };
    EXPECT_TRUE(repository.readPayload(1, append));
    EXPECT_EQ(read, state.encode());
    EXPECT_EQ(tablesOf(file), (QStringList{QStringLiteral("demo_state"), QStringLiteral("mac_migration")}));
    EXPECT_FALSE(storedList(file));

    state.order.notes = QStringLiteral("primera");
    state.revision = 2;
    repository.save(state, 1);
    ASSERT_TRUE(storedList(file));
    EXPECT_EQ(storedPayload(file), state.encode());
    EXPECT_EQ(ZeltoDemoRepository(file, false).load(), state);

    // Stored once: the next change writes only what it changed.
    const std::map<int64_t, QByteArray> before = storedPieces(file);
    state.order.notes = QStringLiteral("segunda");
    state.revision = 3;
    repository.save(state, 2);
    EXPECT_LT(StoredPieces::changedBytes(before, storedPieces(file)), 4'000);
    EXPECT_EQ(storedPayload(file), state.encode());
    // Emptied before the call with revision 2. The file is at 3, so that call must return false
    // and append nothing; otherwise the bytes collected by the next call would not match.
    read.clear();
    EXPECT_FALSE(repository.readPayload(2, append));
    EXPECT_TRUE(repository.readPayload(3, append));
    EXPECT_EQ(read, state.encode());
}

// Each repository object remembers the pieces it last stored or read. This one remembers revision
// 1 while the file has moved to 2, and saving from that memory must not mix pieces of the two.
TEST_F(ZeltoDemoRepositoryTest, PiecesKeptFromAnotherRevisionAreNeverTakenForTheStoredOnes)
{
    const ZeltoDemoRepository first = demoRepository();
    const ZeltoDemoRepository second = demoRepository();
    ZeltoDemoState state = grown(business(), 300, 30, clock);
    state.revision = 1;
    first.save(state, 0);

    // The second program changes the catalog; the first still keeps the
    // pieces of revision 1 and saves over revision 2.
    ZeltoDemoState other = *second.load();
    // Removes 190 products, positions 10 to 199, so much of what the first repository remembers no
    // longer matches the file.
    other.catalog.erase(other.catalog.begin() + 10, other.catalog.begin() + 200);
    other.revision = 2;
    second.save(other, 1);
    other.order.notes = QStringLiteral("desde la primera");
    other.revision = 3;
    // The guard lets this through because the expected revision 2 is the stored one; what is out
    // of date is only the memory of the pieces.
    first.save(other, 2);

    EXPECT_EQ(storedPayload(first.url()), other.encode());
    EXPECT_EQ(demoRepository().load(), other);
    ASSERT_TRUE(storedList(first.url()));
    EXPECT_EQ(storedList(first.url())->size(), storedPieces(first.url()).size());

    // A save refused by the revision guard keeps the file as it was.
    const QByteArray stored = storedPayload(first.url());
    const std::map<int64_t, QByteArray> pieces = storedPieces(first.url());
    // Expects revision 1 while the file is at 3. The rows are compared as well as the document, so
    // pieces written before the refusal would show.
    state.revision = 2;
    EXPECT_EQ(failureOf([&] { second.save(state, 1); }), kRepositoryChanged);
    EXPECT_EQ(storedPayload(first.url()), stored);
    EXPECT_EQ(storedPieces(first.url()), pieces);
}

// Each case stores a sound business in pieces and damages it with one SQL statement. Both ways of
// reading must refuse it with the same message and must not change the rows.
TEST_F(ZeltoDemoRepositoryTest, DamagedPiecesAreRefusedAndLeftAsTheyAre)
{
    const QString kUnreadable = QStringLiteral("No se pudo leer la demostración guardada.");
    struct Case {
        const char* name;
        const char* damage;
    };
    // The byte x'20' is a space, which JSON allows between its parts, so a parser could let it
    // pass. The stored length has to be compared with the listed one to notice it.
    const std::vector<Case> cases = {
        {"a listed piece missing", "DELETE FROM demo_piece WHERE id = (SELECT min(id) FROM demo_piece)"},
        {"a piece shorter than listed",
         "UPDATE demo_piece SET payload = substr(payload, 1, length(payload) - 1) WHERE id = (SELECT max(id) FROM "
         "demo_piece)"},
        {"a piece longer than listed",
         "UPDATE demo_piece SET payload = payload || x'20' WHERE id = (SELECT max(id) FROM demo_piece)"},
        {"a list cut inside an entry", "UPDATE demo_state SET payload = substr(payload, 1, length(payload) - 3)"},
        {"a list naming row 0", "UPDATE demo_state SET payload = CAST(substr(payload, 1, 15) || zeroblob(16) AS BLOB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
        ZeltoDemoState state = grown(business(), 200, 10, clock);
        state.revision = 1;
        ZeltoDemoRepository(file, false).save(state, 0);
        ZeltoSqlite::open(file).exec(c.damage);
        // Read after the damage, so the comparison at the end shows that the refused reads neither
        // repaired nor removed any row.
        const std::map<int64_t, QByteArray> damaged = storedPieces(file);

        EXPECT_EQ(failureOf([&] { ZeltoDemoRepository(file, false).load(); }), kUnreadable);
        EXPECT_EQ(failureOf([&] { ZeltoDemoRepository(file, false).readPayload(1, [](std::string_view) {}); }),
                  kUnreadable);
        EXPECT_EQ(storedPieces(file), damaged);
    }
}

TEST_F(ZeltoDemoRepositoryTest, KillingAWriterWhileItStoresAWholeDocumentInPiecesLeavesOneOrTheOther)
{
    // The file as earlier versions wrote it, which the next change stores in
    // pieces. Large enough that its row runs over several pages, so that
    // the change journals and writes pages of the row, of the pieces and of
    // the free list, and syncs both files: some 25 changes before the
    // commit, each a process started, killed and read after. A larger
    // business only repeats the same kinds of change over more pages.
    const QString file = path(QStringLiteral("earlier.sqlite3"));
    ZeltoDemoState state = grown(business(), 40, 5, clock);
    state.revision = 1;
    writeRow(file, 1, state.encode());
    const ZeltoDemoRepository repository(file, false);

    // Counts the rounds that were killed, so that a run in which the child finished at once cannot
    // pass unnoticed.
    int stops = 0;
    // The kinds of change a writer was killed at, by file.
    std::set<QByteArray> kinds;
    for (int change = 1; change <= 400; ++change) {
        QProcess writer;
        TestChild::start(writer, QStringLiteral("addStoppingAtChange"), {file, QString::number(change)});
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << "change " << change;
        const QByteArray said = writer.readLine().trimmed();
        const bool stopped = said.startsWith("stopped ");
        if (stopped) {
            writer.kill();
            ++stops;
            kinds.insert(QByteArray(said).replace(QFile::encodeName(file), "<file>"));
        }
        ASSERT_TRUE(writer.waitForFinished(30000));

        std::optional<ZeltoDemoState> stored;
        const QString failure = failureOf([&] { stored = repository.load(); });
        ASSERT_EQ(failure, kNoFailure) << said.toStdString();
        ASSERT_TRUE(stored);
        // The stored business starts with an empty order, so a line in it means that the child's
        // change was committed.
        const bool added = !stored->order.lines.empty();
        // The whole document as it was, or the change stored in pieces:
        // never a part of the pieces.
        EXPECT_EQ(bool(storedList(file)), added) << said.toStdString();
        if (!added) {
            // Before the commit the file must still give the original business, not merely one
            // that can be read.
            EXPECT_EQ(*stored, state) << said.toStdString();
        }
        if (!stopped) {
            ASSERT_EQ(said, "added");
            EXPECT_TRUE(added);
            break;
        }
        // A writer killed after its commit has already moved the file to pieces. Another round
        // would no longer be storing a whole document in pieces, so the loop ends here.
        if (added)
            break;
    }
    EXPECT_GE(stops, 4);
    // Compared as a whole set: a kind of change that no round stopped at fails the test, and so
    // does a new one.
    EXPECT_EQ(kinds, (std::set<QByteArray>{"stopped write <file>-journal", "stopped sync <file>-journal",
                                            "stopped write <file>", "stopped sync <file>",
                                            "stopped remove <file>-journal"}));
}

}  // namespace

/*
 * Runs the on-disk journal of pending tax changes against a temporary folder, where a section
 * holds at most one intent. The tests reserve an intent, read it back through pending and end it
 * with finish or release, and they look at both the awaited results and the files left behind.
 * Refusals are told apart by their exact Spanish message. Two child routines run in another
 * process, one holding the lock and one killed after reserving, so that waiting and durability are
 * tested across processes.
 */
#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "admin/tax/TaxAdminSamples.h"
#include "admin/tax/ZeltoTaxAdminJournal.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"
#include "support/TestChild.h"
#include "support/WaitFor.h"

namespace {

using Intent = ZeltoTaxAdminIntent;

// Each call draws a fresh id, so two intents for one section are still strangers to each other. A
// DELETE names a document and has no body; any other method has a body and no document.
Intent intentOf(const char* section, const char* method = "POST")
{
    Intent intent;
    intent.id = QUuid::createUuid();
    intent.resource = QString::fromLatin1(section);
    intent.method = QString::fromLatin1(method);
    if (intent.method != QLatin1String("DELETE"))
        intent.body = QByteArray(R"({"code":"IVA16","name":"IVA"})");
    else
        intent.documentID = QStringLiteral("rate-1");
    intent.baseline = {QStringLiteral("rate-1"), QStringLiteral("rate-2")};
    return intent;
}

// The message of the failure the journal operation raises, "" on success.
QString journalRefusal(const std::function<QCoro::Task<>()>& operation)
{
    // The operation is both called and awaited inside the guarded callable, so a failure surfaces
    // there whichever of the two steps raises it.
    return taxRefusal([&] { awaited(operation()); });
}

class TaxAdminJournalTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Members are initialised in the order of declaration: this path reads root, and the journal
    // below reads this path. The subfolder does not exist yet, which leaves its creation to the
    // journal.
    QString folder = root.path() + QStringLiteral("/owner");
    ZeltoTaxAdminJournal journal{folder};

    // The temporary section string lives until the end of the full expression, after awaited has
    // returned, so the coroutine may refer to it while suspended.
    std::optional<Intent> pending(const char* section) { return awaited(journal.pending(QString::fromLatin1(section))); }
    void reserve(const Intent& intent) { awaited(journal.reserve(intent)); }
    QString file(const char* section) { return folder + QLatin1Char('/') + QLatin1String(section) + QStringLiteral(".json"); }
};

TEST(TaxAdminJournalOwnerTest, TheFolderBelongsToCompanyBranchAndOperator)
{
    const ZeltoConnectedScope scope{"tenant", "tdoc", "branch", QStringLiteral("register-1")};
    // Differs from scope in the register alone, which must not change the folder: registers of one
    // branch share a journal as long as the operator is the same.
    ZeltoConnectedScope otherRegister = scope;
    otherRegister.registerID = QStringLiteral("register-2");
    ZeltoConnectedScope otherBranch = scope;
    otherBranch.branchID = QStringLiteral("branch-2");
    // This test works on the application support path instead of the temporary folder, so building
    // a journal and asking for its directory must leave the disk alone.
    const ZeltoTaxAdminJournal journal(scope, QStringLiteral("user-1"));
    EXPECT_EQ(journal.directory(), ZeltoPaths::applicationSupport() + QStringLiteral("/Quembino Zelto/Configuration/") +
                                       ZeltoTaxAdminJournal::ownerKey(scope, QStringLiteral("user-1")));
    EXPECT_EQ(ZeltoTaxAdminJournal::ownerKey(scope, QStringLiteral("user-1")).size(), 64);
    EXPECT_EQ(ZeltoTaxAdminJournal(otherRegister, QStringLiteral("user-1")).directory(), journal.directory());
    EXPECT_NE(ZeltoTaxAdminJournal(otherBranch, QStringLiteral("user-1")).directory(), journal.directory());
    EXPECT_NE(ZeltoTaxAdminJournal(scope, QStringLiteral("user-2")).directory(), journal.directory());
    EXPECT_FALSE(QDir(journal.directory()).exists()) << "nothing is made before first use";
}

TEST_F(TaxAdminJournalTest, OneIntentPerSectionClearedOnlyByItself)
{
    // Even a plain read prepares the folder and its lock file, but it must not create a file for
    // the section.
    EXPECT_EQ(pending("rates"), std::nullopt);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/.lock")));
    EXPECT_FALSE(QFile::exists(file("rates")));
    EXPECT_EQ(QFile(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    const Intent rules = intentOf("rules");
    reserve(rules);
    const Intent rates = intentOf("rates", "DELETE");
    reserve(rates);
    EXPECT_EQ(pending("rates"), rates);
    QFile stored(file("rates"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The raw bytes are searched for the key, so a body stored as null or as an empty text would
    // fail as well.
    EXPECT_FALSE(stored.readAll().contains("\"body\"")) << "a removal is stored without body";

    struct Case {
        const char* name;
        std::function<QCoro::Task<>()> operation;
        const char* message;
    };
    // Same section as the held intent but another id: finish has to compare ids and not just find
    // the section occupied.
    Intent sameSectionOtherID = intentOf("rules");
    const Case cases[] = {
        {"second reservation", [&] { return journal.reserve(intentOf("rules")); },
         "Revisa el cambio pendiente antes de enviar otro."},
        {"finish with another id", [&] { return journal.finish(sameSectionOtherID); },
         "El cambio pendiente se actualizó. Vuelve a consultar."},
        {"finish of a free section", [&] { return journal.finish(intentOf("zones")); },
         "El cambio pendiente se actualizó. Vuelve a consultar."},
        {"section climbing out", [&] { return journal.reserve(intentOf("../x")); }, "La sección no es válida."},
        {"section with an extension", [&]() -> QCoro::Task<> {
             // The wrapper turns a task that yields a value into one that yields none. The string
             // and the task are locals of the coroutine frame, so they last across the suspension.
             const QString section = QStringLiteral("rates.json");
             auto reading = journal.pending(section);
             co_await reading;
         },
         "La sección no es válida."},
    };
    // After each refusal all three sections are read again, because a refused operation must leave
    // held intents intact and the free section free.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(journalRefusal(c.operation), QString::fromUtf8(c.message));
        EXPECT_EQ(pending("rules"), rules);
        EXPECT_EQ(pending("rates"), rates);
        EXPECT_EQ(pending("zones"), std::nullopt);
    }

    awaited(journal.finish(rules));
    EXPECT_EQ(pending("rules"), std::nullopt);
    EXPECT_EQ(journalRefusal([&] { return journal.finish(rules); }),
              QStringLiteral("El cambio pendiente se actualizó. Vuelve a consultar."));

    // The zones file now holds an intent that names rates. Reading it fails because name and
    // content disagree, while a reservation sees only that the section is taken.
    ASSERT_TRUE(QFile::rename(file("rates"), file("zones")));
    EXPECT_EQ(taxRefusal([&] { pending("zones"); }), QStringLiteral("No se pudo verificar el cambio pendiente."));
    EXPECT_EQ(journalRefusal([&] { return journal.reserve(intentOf("zones")); }),
              QStringLiteral("Revisa el cambio pendiente antes de enviar otro."));
    EXPECT_TRUE(QFile::exists(file("zones"))) << "a foreign file blocks its section and stays";
}

// The send time of an intent, and giving one up: only for the intent the
// section holds, kept with its reason, and cleared with it.
TEST_F(TaxAdminJournalTest, SendTimesAndReleasesBelongToTheHeldIntent)
{
    const Intent rates = intentOf("rates");
    reserve(rates);
    EXPECT_EQ(awaited(journal.lastSent(QStringLiteral("rates"))), std::nullopt) << "reserved, never sent";
    // The 250 ms show that the journal keeps times finer than a second, here and in the release
    // record.
    const QDateTime first(QDate(2026, 3, 14), QTime(18, 0, 0, 250), QTimeZone::utc());
    awaited(journal.noteSending(rates, first));
    EXPECT_EQ(awaited(journal.lastSent(QStringLiteral("rates"))), first);
    awaited(journal.noteSending(rates, first.addSecs(60)));
    EXPECT_EQ(awaited(journal.lastSent(QStringLiteral("rates"))), first.addSecs(60)) << "the last send counts";

    // Shares the section but not the id, so neither noting a send nor releasing may touch the
    // reservation.
    const Intent other = intentOf("rates");
    const QString moved = QStringLiteral("El cambio pendiente se actualizó. Vuelve a consultar.");
    EXPECT_EQ(journalRefusal([&] { return journal.noteSending(other, first); }), moved);
    EXPECT_EQ(journalRefusal([&] { return journal.release(other, QStringLiteral("x"), first); }), moved);
    EXPECT_EQ(pending("rates"), rates);

    // Releasing frees the section but keeps the intent in a file named after its id. 700 seconds
    // are 11 min 40 s, so 18:00:00.250 becomes 18:11:40.250 in the record.
    awaited(journal.release(rates, QStringLiteral("Quembino no lo muestra."), first.addSecs(700)));
    EXPECT_EQ(pending("rates"), std::nullopt);
    EXPECT_EQ(awaited(journal.lastSent(QStringLiteral("rates"))), std::nullopt);
    QFile kept(folder + QStringLiteral("/released/") + rates.id.toString(QUuid::WithoutBraces) + QStringLiteral(".json"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const JsonValue record = parseJson(kept.readAll());
    EXPECT_EQ(record.find("reason")->toQString(), "Quembino no lo muestra.");
    EXPECT_EQ(record.find("releasedAt")->toQString(), "2026-03-14T18:11:40.250Z");
    EXPECT_EQ(ZeltoTaxAdminIntent::decode(writeJsonBytes(*record.find("intent"))), rates);

    // A send time a crash left without its intent is dropped by the next
    // reservation.
    ASSERT_TRUE(QFile(folder + QStringLiteral("/rates.sent")).open(QIODevice::WriteOnly));
    reserve(intentOf("rates"));
    // If the new intent inherited the leftover time, it would look sent before it ever was.
    EXPECT_EQ(awaited(journal.lastSent(QStringLiteral("rates"))), std::nullopt);
}

TEST_F(TaxAdminJournalTest, ALinkedLockFileIsRefused)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    // The link's target does not exist. Opening the lock through the link would create it, so its
    // absence afterwards shows that the link was not followed.
    ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/elsewhere"), folder + QStringLiteral("/.lock")));
    EXPECT_EQ(taxRefusal([&] { pending("rates"); }), QStringLiteral("Zelto no pudo preparar el registro de cambios."));
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("/elsewhere")));
}

ZELTO_TEST_CHILD(holdTaxJournalLock)
{
    // The variable is not read again but owns the lock, so it has to stay in scope until the wait
    // is over.
    auto lock = ZeltoLockFile::acquireWaiting(arguments.at(0) + QStringLiteral("/.lock"));
    TestChild::sayThenWait("held");
    return 0;
}

TEST_F(TaxAdminJournalTest, AHeldLockIsAwaitedWhileTheWindowKeepsTurning)
{
    // Creates the folder first, so the child can open its lock file there.
    reserve(intentOf("rates"));
    QProcess child;
    TestChild::start(child, "holdTaxJournalLock", {folder});
    // The child speaks only once it has the lock; starting the read earlier could let this process
    // get it first.
    ASSERT_TRUE(child.waitForReadyRead(30000));

    bool done = false;
    // Named, so its captures outlive the coroutine.
    const auto read = [&]() -> QCoro::Task<> {
        const QString section = QStringLiteral("rates");
        auto reading = journal.pending(section);
        co_await reading;
        done = true;
    };
    // A QCoro task starts running when it is called, so the read is already waiting for the lock
    // before the timer starts.
    auto waiting = read();
    int turns = 0;
    QTimer paint;
    QObject::connect(&paint, &QTimer::timeout, [&] { ++turns; });
    // A zero interval fires on passes of the event loop, so 20 ticks show that the loop ran while
    // the read was waiting. A read that blocked the thread would not get this far.
    paint.start(0);
    ASSERT_TRUE(waitFor([&] { return turns >= 20; }));
    EXPECT_FALSE(done) << "the lock is still held";

    // Closing its input ends the child's wait and frees the lock, and the read must then finish
    // without being asked again.
    child.closeWriteChannel();
    ASSERT_TRUE(waitFor([&] { return done; }));
    child.waitForFinished();
}

ZELTO_TEST_CHILD(reserveTaxIntentThenHang)
{
    ZeltoTaxAdminJournal journal(arguments.at(0));
    Intent intent = intentOf("rates");
    // The parent chooses the id, so it can recognise this very intent after the child is gone.
    intent.id = QUuid::fromString(arguments.at(1));
    awaited(journal.reserve(intent));
    TestChild::sayThenWait("reserved");
    return 0;
}

TEST_F(TaxAdminJournalTest, AnIntentSurvivesItsWriterBeingKilled)
{
    const QUuid id = QUuid::createUuid();
    QProcess child;
    TestChild::start(child, "reserveTaxIntentThenHang", {folder, id.toString()});
    // The kill has to follow the child's word, or it would race the write. SIGKILL cannot be
    // caught, so no destructor or late flush helps: what is read below was handed to the system
    // before reserve finished.
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    const std::optional<Intent> survived = pending("rates");
    ASSERT_TRUE(survived.has_value());
    EXPECT_EQ(survived->id, id);
}

}  // namespace

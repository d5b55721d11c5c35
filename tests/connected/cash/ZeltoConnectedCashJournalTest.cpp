/*
 * Exercises the cash journal on SQLite files in temporary folders. A claim writes a pending row
 * for one register and holds that register's lock; confirm or reject ends the row, while
 * destroying the Claim frees the lock and leaves the row as it stands. The tests call the journal,
 * then open the same file through ZeltoSqlite to check or damage what was stored. Refusals are
 * thrown as Failure and compared by their text through failureJournal. How long a Claim object
 * lives therefore decides which refusal a later claim meets, within one process and across two.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <QProcess>
#include <QTemporaryDir>

#include "connected/cash/ZeltoConnectedCashJournal.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoSqlite.h"
#include "support/FakeClock.h"
#include "support/TestChild.h"

namespace {

using Journal = ZeltoConnectedCashJournal;
using Command = ZeltoConnectedCashJournalCommand;
using Failure = Journal::Failure;
using Movement = ZeltoConnectedCashMovement;

// Owners built here differ at most in user and device, so they all share the register reg-1 and
// block one another. The slash in the tenant document id is there for the lock name test, which
// expects it escaped in the hashed JSON.
ZeltoConnectedOwner ownerJournal(const QString& user = "user-1", const QString& device = "device-1")
{
    return {{user, "tenant-1", "tdoc/1", "branch-1", "reg-1"}, device};
}

// Gives an empty string when the body throws nothing, so comparing with a message also fails when
// the refusal never came. Exceptions other than Failure pass through and fail the test.
QString failureJournal(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Failure& error) {
        return error.description();
    }
    return {};
}

// Counts the rows of every owner and state through a connection of its own. ClaimRefusals calls it
// only once it knows that the file exists.
int rowsJournal(const QString& path)
{
    ZeltoSqlite db = ZeltoSqlite::open(path);
    ZeltoSqliteStatement count = db.prepare("SELECT COUNT(*) FROM cash_operations");
    count.step();
    return int(count.int64(0));
}

// The read-back test compares the stored JSON of this command byte for byte, so a change to the
// amount or the note must be made there too.
const Command kOpening = Command::open(50000, "Fondo inicial");

class CashJournalTest : public testing::Test {
protected:
    QTemporaryDir folder;
    // The 123 ms make a time cut to whole seconds show up when preparedAt is compared with the
    // clock.
    FakeClock clock{QDateTime(QDate(2026, 3, 14), QTime(18, 0, 0, 123), QTimeZone::utc())};
    // The fixture does not create the Conectado folder, so the journal has to cope with a path
    // whose parent is missing.
    QString path() const { return folder.path() + "/Conectado/turnos.sqlite3"; }
    Journal journal() const { return Journal(path(), clock); }
};

TEST_F(CashJournalTest, AClaimIsReadBackAsItWasMade)
{
    const Journal cash = journal();
    EXPECT_EQ(cash.pending(ownerJournal()), std::nullopt);
    const QUuid id = QUuid::createUuid();
    Journal::Claim claim = cash.claim(kOpening, ownerJournal(), id);
    EXPECT_EQ(claim.entry().state, Journal::State::pending);
    EXPECT_EQ(claim.entry().preparedAt, clock.now());
    EXPECT_EQ(cash.pending(ownerJournal()), claim.entry());
    EXPECT_EQ(cash.record(id, ownerJournal()), claim.entry());

    // A second connection reads the row while the claim is still alive, so holding a claim must
    // not shut other readers out of the database.
    ZeltoSqlite db = ZeltoSqlite::open(path());
    ZeltoSqliteStatement row = db.prepare("SELECT id, command, tenant_document_id FROM cash_operations");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(row.blob(1), R"({"open":{"openingCashCents":50000,"note":"Fondo inicial"}})");
    EXPECT_EQ(row.text(2), "tdoc/1");
    // The lock is named by the register alone, with "/" escaped.
    EXPECT_TRUE(cash.lockPath(ownerJournal()).endsWith(QString::fromStdString(
        ZeltoCrypto::sha256Hex(std::string(R"(["tdoc\/1","branch-1","reg-1"])")))));
    // User and device stay out of the lock name; if they entered it, two cashiers on one register
    // would take different locks and could both write.
    EXPECT_EQ(cash.lockPath(ownerJournal("user-2", "device-2")), cash.lockPath(ownerJournal()));
}

TEST_F(CashJournalTest, ClaimRefusals)
{
    ZeltoConnectedOwner blank = ownerJournal();
    blank.destination.registerId = "reg 1";
    ZeltoConnectedOwner noDevice = ownerJournal();
    noDevice.deviceID.clear();
    struct Case {
        const char* name;
        // Prepares the journal before the claim under test. A claim stored in the optional stays
        // alive, and with it the lock; one that is not stored is released at once.
        std::function<void(const Journal&, std::optional<Journal::Claim>&)> before;
        Command command;
        ZeltoConnectedOwner who;
        bool reuseID;
        QString message;
        int rowsAfter;
    };
    const auto nothing = [](const Journal&, std::optional<Journal::Claim>&) {};
    const auto held = [](const Journal& cash, std::optional<Journal::Claim>& kept) {
        kept.emplace(cash.claim(kOpening, ownerJournal(), QUuid::createUuid()));
    };
    const auto pendingOfAnotherUser = [](const Journal& cash, std::optional<Journal::Claim>&) {
        // The returned claim dies at the end of this statement, so the lock is free again and only
        // the pending row blocks. That is why this case expects the "pendiente" message and the
        // held one "en curso".
        cash.claim(kOpening, ownerJournal("user-2", "device-2"), QUuid::createUuid());
    };
    const auto settled = [](const Journal& cash, std::optional<Journal::Claim>&) {
        // A confirmed entry no longer blocks the register, so a second claim gets as far as the
        // repeated id. The same literal is used again in the loop below.
        const Journal::Claim claim = cash.claim(kOpening, ownerJournal(), QUuid(QStringLiteral("6f1c1f7a-0000-4000-8000-000000000001")));
        cash.confirm(claim, "session-1");
    };
    const Case cases[] = {
        {"an owner with a blank", nothing, kOpening, blank, false, "Verifica la cuenta, sucursal y caja antes de operar.", 0},
        {"an owner without device", nothing, kOpening, noDevice, false, "Verifica la cuenta, sucursal y caja antes de operar.", 0},
        {"an opening above the limit", nothing, Command::open(1'000'000'000'001, ""), ownerJournal(), false,
         "La solicitud de caja no es válida.", 0},
        {"a claim in flight", held, kOpening, ownerJournal(), false, "Hay una solicitud de caja en curso. Espera su resultado.", 1},
        {"another user's pending write", pendingOfAnotherUser, kOpening, ownerJournal(), false,
         "Hay una solicitud de caja pendiente. Revisa la auditoría antes de volver a operar.", 1},
        {"an id used before", settled, kOpening, ownerJournal(), true, "Esta solicitud de caja ya fue registrada.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        const Journal cash(own.path() + "/turnos.sqlite3", clock);
        // Declared after the folder and the journal so that it is destroyed before them, which
        // releases the lock before the folder is removed.
        std::optional<Journal::Claim> kept;
        c.before(cash, kept);
        const QUuid id = c.reuseID ? QUuid(QStringLiteral("6f1c1f7a-0000-4000-8000-000000000001")) : QUuid::createUuid();
        EXPECT_EQ(failureJournal([&] { cash.claim(c.command, c.who, id); }), c.message);
        // A refusal of the owner or the command can come before the file is made, so a missing
        // file counts as zero rows.
        if (QFileInfo::exists(cash.path()))
            EXPECT_EQ(rowsJournal(cash.path()), c.rowsAfter);
        else
            EXPECT_EQ(c.rowsAfter, 0);
    }
}

TEST_F(CashJournalTest, PendingIsOnlyTheOwnersOwnAndEndsOnce)
{
    const Journal cash = journal();
    {
        const Journal::Claim theirs = cash.claim(kOpening, ownerJournal("user-2"), QUuid::createUuid());
    }
    EXPECT_EQ(cash.pending(ownerJournal()), std::nullopt) << "another user's entry blocks but is not theirs to see";
    EXPECT_TRUE(cash.pending(ownerJournal("user-2")));
    // The same user on another device is a different owner and does not see the entry either.
    EXPECT_EQ(cash.pending(ownerJournal("user-2", "device-2")), std::nullopt);
}

TEST_F(CashJournalTest, ConfirmAndReject)
{
    const Journal cash = journal();
    // Kept in an optional so that reset() can free the lock halfway; otherwise the movement claim
    // below would be refused as in flight. The reference to it must not be used after that reset.
    std::optional<Journal::Claim> held = cash.claim(kOpening, ownerJournal(), QUuid::createUuid());
    const Journal::Claim& opening = *held;
    cash.confirm(opening, "session-9");
    const auto stored = cash.record(opening.entry().id, ownerJournal());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->state, Journal::State::confirmed);
    EXPECT_EQ(stored->serverSessionID, "session-9");
    EXPECT_EQ(cash.pending(ownerJournal()), std::nullopt);
    // Confirming is not repeatable: even the same session id is refused once the entry has left
    // the pending state.
    EXPECT_EQ(failureJournal([&] { cash.confirm(opening, "session-9"); }), "La solicitud de caja ya cambió. Actualiza su estado.");
    EXPECT_EQ(failureJournal([&] { cash.reject(opening); }), "La solicitud de caja ya cambió. Actualiza su estado.");
    held.reset();

    const Journal::Claim movement =
        cash.claim(Command::movementOn("session-9", {Movement::Kind::withdraw, 1000, "Pago a proveedor", ""}), ownerJournal(),
                   QUuid::createUuid());
    // The movement was claimed for session-9, so a reply about session-8 proves nothing about it.
    // The entry must stay pending after both refusals, or the reject below could not end it.
    EXPECT_EQ(failureJournal([&] { cash.confirm(movement, "session-8"); }), "El evento del servidor no confirma esta solicitud de caja.");
    EXPECT_EQ(failureJournal([&] { Journal(folder.path() + "/otro.sqlite3", clock).confirm(movement, "session-9"); }),
              "El evento del servidor no confirma esta solicitud de caja.");
    EXPECT_EQ(cash.pending(ownerJournal()), movement.entry());
    cash.reject(movement);
    EXPECT_EQ(cash.record(movement.entry().id, ownerJournal())->state, Journal::State::rejected);
}

TEST_F(CashJournalTest, ADamagedRowIsAStorageFailure)
{
    struct Case {
        const char* name;
        const char* update;
        QByteArray blob;
    };
    // The padding alone, 16,400 spaces, exceeds 16 KiB (16,384 bytes), and trailing spaces keep
    // the JSON valid, so size is what that row tests. In the last row the WHERE clause merely
    // gives the bound blob a parameter to fill.
    const Case cases[] = {
        {"empty command", "UPDATE cash_operations SET command = ?", QByteArray()},
        {"command over 16 KiB", "UPDATE cash_operations SET command = ?",
         QByteArray(R"({"open":{"openingCashCents":1,"note":""}})") + QByteArray(16'400, ' ')},
        {"command not JSON", "UPDATE cash_operations SET command = ?", "{open"},
        {"command outside its limits", "UPDATE cash_operations SET command = ?", R"({"open":{"openingCashCents":-1,"note":""}})"},
        {"two kinds", "UPDATE cash_operations SET command = ?",
         R"({"open":{"openingCashCents":1,"note":""},"close":{"sessionID":"s","countedCashCents":1,"note":""}})"},
        {"id not a UUID", "UPDATE cash_operations SET id = 'abc' WHERE ? IS NOT NULL", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir own;
        const Journal cash(own.path() + "/turnos.sqlite3", clock);
        const QUuid id = QUuid::createUuid();
        {
            const Journal::Claim claim = cash.claim(kOpening, ownerJournal(), id);
        }
        {
            ZeltoSqlite db = ZeltoSqlite::open(cash.path());
            ZeltoSqliteStatement update = db.prepare(c.update);
            update.bindBlob(1, c.blob);
            update.run();
        }
        // A row that cannot be read must raise a failure; reported as no pending entry, it would
        // let a new write through.
        EXPECT_EQ(failureJournal([&] { cash.pending(ownerJournal()); }), "No se pudo leer o guardar el registro de solicitudes de caja.");
        // After that update the row no longer carries this id, so looking it up by id would not
        // reach the damaged row.
        if (std::string_view(c.name) != "id not a UUID") {
            EXPECT_EQ(failureJournal([&] { cash.record(id, ownerJournal()); }), "No se pudo leer o guardar el registro de solicitudes de caja.");
        }
    }
}

ZELTO_TEST_CHILD(claimCashRegister)
{
    FakeClock clock;
    const Journal cash(arguments.value(0), clock);
    try {
        const Journal::Claim claim = cash.claim(kOpening, ownerJournal("user-2", "device-2"), QUuid::createUuid());
        // std::endl flushes the line, which the parent waits for before it tries its own claim.
        std::cout << "claimed" << std::endl;
        std::string line;
        // Blocks with the claim alive until the parent closes the write channel and the read ends.
        std::getline(std::cin, line);
        return 0;
    } catch (const Failure& error) {
        std::cout << error.what() << std::endl;
        return 1;
    }
}

TEST_F(CashJournalTest, TwoProcessesOneRegister)
{
    const Journal cash = journal();
    cash.pending(ownerJournal());
    QProcess child;
    TestChild::start(child, QStringLiteral("claimCashRegister"), {path()});
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ASSERT_EQ(child.readLine().trimmed(), "claimed");
    // A lock held by another process has to give the same answer as one held in this process, and
    // the refused claim must add no row to the child's.
    EXPECT_EQ(failureJournal([&] { cash.claim(kOpening, ownerJournal(), QUuid::createUuid()); }),
              "Hay una solicitud de caja en curso. Espera su resultado.");
    EXPECT_EQ(rowsJournal(path()), 1);
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
    // The lock went with the process; its pending entry still holds the register.
    EXPECT_EQ(failureJournal([&] { cash.claim(kOpening, ownerJournal(), QUuid::createUuid()); }),
              "Hay una solicitud de caja pendiente. Revisa la auditoría antes de volver a operar.");
}

}  // namespace

#pragma once

#include <memory>

#include <QDir>
#include <QFile>

#include "connected/session/AccountTestFixture.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "migration/ZeltoMacMigrationCoordinator.h"
#include "migration/wire/MigrationTestJob.h"
#include "platform/ZeltoSqlite.h"
#include "support/FakeClock.h"
#include "support/FakeServiceMigrationJobs.h"
#include "support/LargeBusiness.h"

namespace MigrationTest {

// The business the migrations carry: the large business of the tests made
// free local for "inst-1", with only its first sales, so its archive takes
// a handful of chunks.
inline const ZeltoDemoState& business()
{
    static const ZeltoDemoState state = [] {
        FakeClock clock;
        ZeltoDemoState made = largeFreeLocalBusiness(clock, QStringLiteral("inst-1"));
        made.sales.resize(60);
        for (ZeltoShift& shift : made.closedShifts) {
            const int64_t expected = shift.expectedCash(made.sales);
            shift.closure->expectedCents = expected;
            shift.closure->countedCents = expected;
        }
        made.revision = 1;
        return made;
    }();
    return state;
}

// A signed-in account on reg-1, the loopback migration service, and a free
// local database holding business() in a folder of its own.
class CoordinatorTest : public AccountTest {
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        ready();
        migration = std::make_unique<FakeServiceMigrationJobs>(service);
        freshDatabase();
    }

    // A new database (and a new migration service) for the next row of a
    // table, holding `kept`.
    void freshDatabase(const ZeltoDemoState& kept = business())
    {
        auto next = std::make_unique<FakeServiceMigrationJobs>(service);
        migration = std::move(next);
        const QString place = folder.path() + QStringLiteral("/business-%1").arg(++m_databases);
        QDir().mkpath(place);
        repository = std::make_unique<ZeltoDemoRepository>(place + QStringLiteral("/register.sqlite3"), true);
        repository->save(kept, 0);
        storedDocument = documentBytes();
    }

    std::unique_ptr<ZeltoMacMigrationCoordinator> coordinator()
    {
        auto made = std::make_unique<ZeltoMacMigrationCoordinator>(*repository, *account, device, clock);
        made->setReceiptKey({migration->kid(), migration->publicKey()});
        made->reload();
        return made;
    }

    // The stored business document's bytes, as the register keeps them.
    QByteArray documentBytes() const
    {
        ZeltoSqlite db = ZeltoSqlite::open(repository->url());
        ZeltoSqliteStatement select = db.prepare("SELECT payload FROM demo_state WHERE id = 1");
        return select.step() ? select.blob(0) : QByteArray();
    }

    // The job as a new coordinator finds it.
    ZeltoMacMigrationJob stored() { return *coordinator()->state().job; }

    // Runs the operations a person would until the job completes (or, when
    // `cancelling`, is cancelled); at most `rounds` of them.
    void finish(ZeltoMacMigrationCoordinator& c, bool cancelling = false, int rounds = 12)
    {
        using Phase = ZeltoMacMigrationPhase;
        for (int round = 0; round < rounds; ++round) {
            const Phase phase = c.state().job->phase;
            if (cancelling) {
                if (phase == Phase::cancelled)
                    return;
                ConnectedTest::await(c.cancel());
            } else if (phase == Phase::completed) {
                return;
            } else if (phase == Phase::ready || phase == Phase::importing) {
                ConnectedTest::await(c.confirmImport());
            } else {
                ConnectedTest::await(c.upload());
            }
        }
        FAIL() << "the migration did not end";
    }

    std::unique_ptr<FakeServiceMigrationJobs> migration;
    std::unique_ptr<ZeltoDemoRepository> repository;
    QByteArray storedDocument;
    FakeClock clock;
    MemoryDevice device;

private:
    int m_databases = 0;
};

}  // namespace MigrationTest

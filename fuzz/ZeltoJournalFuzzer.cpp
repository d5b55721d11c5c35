// Feeds the journals and stored files the connected register reads back from
// disk, which a person or another program may have changed meanwhile: the
// cash journal's command, the fiscal journal's row, an order's payment row,
// a customer payment's row, the quotes journal, kiosk claims, offline
// preparations with their fiscal snapshot, the organization and tax
// journals, the automatic print markers, the support writes with their
// drafts, and the migration's job row. The first byte picks the reader, the
// rest is the file or the row. Files are written where the program's own
// reader looks for them, in a temporary folder, and read through its public
// calls; rows are read by the decoder the journal reads them with. Each must
// take the bytes or refuse them with its described error (JsonError where
// its contract says so); a crash, a sanitizer report or any other exception
// stops the run.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ZeltoFuzzInput.h"
#include "ZeltoFuzzLoop.h"
#include "admin/organization/ZeltoOrganizationAdminJournal.h"
#include "admin/tax/ZeltoTaxAdminIntent.h"
#include "connected/cash/ZeltoConnectedCashJournalCommand.h"
#include "connected/credit/ZeltoConnectedCustomerCreditJournal.h"
#include "connected/invoicing/ZeltoConnectedInvoiceJournal.h"
#include "connected/orders/followup/ZeltoConnectedOrderJournal.h"
#include "connected/orders/kiosk/ZeltoConnectedKioskClaimJournal.h"
#include "connected/orders/offline/ZeltoOfflineFiscalSnapshot.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/quotes/ZeltoConnectedQuoteCreation.h"
#include "connected/quotes/ZeltoConnectedQuoteJournal.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedOwner.h"
#include "domain/ZeltoDescribedError.h"
#include "migration/wire/ZeltoMacMigrationJob.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoSqlite.h"
#include "printing/ZeltoPrintJournal.h"
#include "support/tickets/wire/ZeltoSupportPendingWrites.h"

namespace {

using Reader = void (*)(const QByteArray&);

const ZeltoConnectedOwner kOwner{{QStringLiteral("17"), QStringLiteral("tenant-1"), QStringLiteral("tenant-doc-1"),
                                  QStringLiteral("branch-1"), QStringLiteral("register-1")},
                                 QStringLiteral("9b2f6c1e-0000-4000-8000-000000000001")};

// The folder every file of the run lives in.
const QString& folder()
{
    // The quotes journal's lock waits on the event loop.
    zeltoFuzzCoreApplication("ZeltoJournalFuzzer");
    static QTemporaryDir temporary;
    static const QString path = temporary.path();
    return path;
}

// `bytes` as the whole file at `path`, its folder made first.
void place(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

void cashCommand(const QByteArray& bytes)
{
    ZeltoConnectedJson::fromJson<ZeltoConnectedCashJournalCommand>(parseJson(bytes));
}

// The fiscal journal's pending row, its payload replaced.
void fiscalRow(const QByteArray& bytes)
{
    const QString path = folder() + QStringLiteral("/fiscal.sqlite");
    const ZeltoConnectedInvoiceJournal journal(path);
    const ZeltoConnectedScope scope = kOwner.scope();
    // Made with the journal's own schema by its first read.
    journal.branchPending(scope);
    {
        ZeltoSqlite database = ZeltoSqlite::open(path);
        database.exec("DELETE FROM fiscal");
        auto insert = database.prepare("INSERT INTO fiscal (scope, token, folio, pending, payload) VALUES (?, ?, NULL, 1, ?)");
        insert.bind(1, ZeltoConnectedInvoiceJournal::scopeKey(scope)).bind(2, QStringLiteral("token-1"));
        insert.bindBlob(3, bytes);
        insert.run();
    }
    journal.branchPending(scope);
}

void orderPaymentRow(const QByteArray& bytes)
{
    ZeltoConnectedOrderJournal::entry(bytes);
}

void customerPaymentRow(const QByteArray& bytes)
{
    ZeltoConnectedCustomerCreditJournal::pending(bytes);
}

void quotesJournal(const QByteArray& bytes)
{
    const QString directory = folder() + QStringLiteral("/quotes");
    const ZeltoConnectedQuoteJournal journal(directory, ZeltoClock::system());
    place(directory + u'/' + ZeltoConnectedQuoteJournal::ownerKey(kOwner) + QStringLiteral(".json"), bytes);
    pendingQuote(journal, kOwner);
}

void quoteCreation(const QByteArray& bytes)
{
    ZeltoConnectedJson::fromJson<ZeltoConnectedQuoteCreation>(parseJson(bytes));
}

void kioskClaim(const QByteArray& bytes)
{
    const QString directory = folder() + QStringLiteral("/kiosk");
    const QString documentID = QStringLiteral("order-doc-1");
    place(directory + u'/' + ZeltoConnectedKioskClaimJournal::key(kOwner, documentID) + QStringLiteral(".json"), bytes);
    ZeltoConnectedKioskClaimJournal(directory).acquire(kOwner, documentID, std::nullopt);
}

void offlinePreparations(const QByteArray& bytes)
{
    const ZeltoOfflinePreparationStore store(folder() + QStringLiteral("/offline"), kOwner);
    place(store.dataPath(), bytes);
    store.all();
    store.savedRules();
}

void fiscalSnapshot(const QByteArray& bytes)
{
    ZeltoConnectedJson::fromJson<ZeltoOfflineFiscalSnapshot>(parseJson(bytes));
}

void organizationJournal(const QByteArray& bytes)
{
    const ZeltoOrganizationAdminJournal journal(folder(), QStringLiteral("organization"));
    const auto owner = ZeltoOrganizationAdminJournal::Owner::of(kOwner.scope(), QStringLiteral("17"));
    // The owner's pending change, where the journal keeps it.
    place(journal.directoryFor(owner) + QStringLiteral("/pending.json"), bytes);
    journal.pending(owner);
}

void taxIntent(const QByteArray& bytes)
{
    ZeltoTaxAdminIntent::decode(bytes);
}

void printMarker(const QByteArray& bytes)
{
    const ZeltoPrintJournal::ConnectedAttempt attempt(kOwner.scope(), QStringLiteral("order-1"),
                                                      folder() + QStringLiteral("/printed"));
    place(attempt.marker(), bytes);
    attempt.claim();
}

void supportWrites(const QByteArray& bytes)
{
    const ZeltoSupportPendingWrites writes(folder() + QStringLiteral("/support"), QStringLiteral("17"),
                                           QStringLiteral("tenant-1"), QStringLiteral("branch-1"));
    place(writes.path(), bytes);
    writes.creation();
    writes.reply(QStringLiteral("ticket-1"));
}

void migrationJob(const QByteArray& bytes)
{
    const ZeltoMacMigrationJob job = ZeltoMacMigrationJob::decode(bytes);
    if (!(ZeltoMacMigrationJob::decode(job.encode()) == job))
        std::abort();
}

const Reader kReaders[] = {cashCommand,   fiscalRow,           orderPaymentRow, customerPaymentRow,
                           quotesJournal, quoteCreation,       kioskClaim,      offlinePreparations,
                           fiscalSnapshot, organizationJournal, taxIntent,       printMarker,
                           supportWrites, migrationJob};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zeltoFuzzPicked<ZeltoDescribedError, JsonError>(kReaders, data, size);
}

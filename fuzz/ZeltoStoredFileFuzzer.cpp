// Feeds files the program stores and reads back, which a person or another
// program may have changed meanwhile, to their readers (among them the
// printer's last dispatch, the imported records' adoptions kept beside
// the working orders and the catalog's codes kept for the register's next
// opening); the first byte picks the file. Every reader must take the file or refuse it: a crash, a
// sanitizer report, any other exception, or a file taken and then written
// back into something it reads differently stops the run.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <QFile>
#include <QTemporaryDir>

#include "ZeltoFuzzInput.h"
#include "connected/catalog/ZeltoConnectedKeptScanIndex.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/ZeltoImportedDraftPending.h"
#include "connected/sale/wire/ZeltoConnectedSaleJournal.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedSavedSession.h"
#include "domain/ZeltoDescribedError.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/JsonStreamWriter.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoPrinterConfiguration.h"
#include "printing/ZeltoThermalDispatch.h"
#include "printing/ZeltoThermalProfile.h"

namespace {

const QString kQuickNumbersKey = QStringLiteral("zelto.quick-numbers.v1");

// The quick numbers setting: a store that reads it may change it, and what
// it writes must read back.
void quickNumbers(const QByteArray& bytes)
{
    ZeltoMemorySettingsStore settings;
    settings.setValue(kQuickNumbersKey, bytes);
    ZeltoQuickNumbers store(settings, kQuickNumbersKey);
    if (!store.isReadable())
        return;
    const ZeltoQuickNumberScope scope = ZeltoQuickNumberScope::demo();
    store.save(QStringLiteral("9999"), QStringLiteral("fuzz-article"), QStringLiteral("Artículo"), scope);
    ZeltoQuickNumbers reread(settings, kQuickNumbersKey);
    if (!reread.isReadable() || reread.number(QStringLiteral("fuzz-article"), scope) != 9999)
        std::abort();
}

void printerConfiguration(const QByteArray& bytes)
{
    const ZeltoPrinterConfiguration configuration = ZeltoPrinterConfiguration::decoded(bytes);
    if (!(ZeltoPrinterConfiguration::decoded(configuration.encoded()) == configuration))
        std::abort();
}

void thermalProfile(const QByteArray& bytes)
{
    const ZeltoThermalProfile profile = storedThermalProfile(parseJson(std::string_view(bytes.constData(), size_t(bytes.size()))));
    JsonStreamWriter json;
    writeJson(json, profile);
    if (!(storedThermalProfile(parseJson(json.take())) == profile))
        std::abort();
}

// The saved session as the keyring gives it back.
void savedSession(const QByteArray& bytes)
{
    ZeltoConnectedJson::decodedReply([&] {
        return ZeltoConnectedJson::fromJson<ZeltoConnectedSavedSession>(
            parseJson(std::string_view(bytes.constData(), size_t(bytes.size()))));
    });
}

void workingOrders(const QByteArray& bytes)
{
    static QTemporaryDir folder;
    const ZeltoConnectedOwner owner{{QStringLiteral("17"), QStringLiteral("tenant-1"), QStringLiteral("tenant-doc-1"),
                                     QStringLiteral("branch-1"), QStringLiteral("register-1")},
                                    QStringLiteral("9b2f6c1e-0000-4000-8000-000000000001")};
    const ZeltoConnectedOrderDraftStore store(folder.path(), owner, ZeltoClock::system());
    QFile file(store.documentPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    store.load();
}

void saleJournalPayload(const QByteArray& bytes)
{
    ZeltoConnectedSaleJournal::decode(bytes);
}

// The printer's last dispatch as the settings give it back; one taken is
// written back as it was read.
void thermalDispatch(const QByteArray& bytes)
{
    const std::optional<ZeltoThermalDispatch> dispatch = ZeltoThermalDispatch::decoded(bytes);
    if (dispatch && ZeltoThermalDispatch::decoded(dispatch->encoded()) != dispatch)
        std::abort();
}

// The adoptions kept beside the working orders: taking one rewrites the
// others, which must read back as they were.
void importedDraftAdoptions(const QByteArray& bytes)
{
    const std::vector<ZeltoImportedDraftPending::Entry> entries = ZeltoImportedDraftPending::decode(bytes);
    if (ZeltoImportedDraftPending::decode(ZeltoImportedDraftPending::encode(entries)) != entries)
        std::abort();
}

// The catalog's codes kept for the register's next opening: a file taken
// is written back into the same bytes' meaning.
void keptScanIndex(const QByteArray& bytes)
{
    const ZeltoConnectedScope scope{QStringLiteral("tenant-1"), QStringLiteral("tenant-doc-1"),
                                    QStringLiteral("branch-1"), QStringLiteral("register-1")};
    const auto keys = ZeltoConnectedKeptScanIndex::decode(bytes, scope);
    if (ZeltoConnectedKeptScanIndex::decode(ZeltoConnectedKeptScanIndex::encode(scope, keys), scope) != keys)
        std::abort();
}

using Reader = void (*)(const QByteArray&);
const Reader kReaders[] = {quickNumbers,       printerConfiguration, thermalProfile,  savedSession,
                           workingOrders,      saleJournalPayload,   thermalDispatch, importedDraftAdoptions,
                           keptScanIndex};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return zeltoFuzzPicked<ZeltoDescribedError, JsonError>(kReaders, data, size);
}

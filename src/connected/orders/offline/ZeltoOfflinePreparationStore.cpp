/*
 * Keeps one JSON file per owner with the last quoted total, the downloaded fiscal rules, one
 * pricing confirmed against a quote and the saved preparations. The operations on the file take
 * its lock, read and check the whole of it, change the contents in memory and, if something is to
 * be kept, replace the file in one step. A recorded quote and the saved rules are the two sources
 * of an amount: the quote wins while it is current, then the rules price the order. Preparing an
 * order stores it with that amount, and recovering it later makes it the active working order
 * again, after checking in the sale journal that it was not already charged.
 */
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <set>
#include <unordered_set>

#include <QDir>

#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"

using Store = ZeltoOfflinePreparationStore;
using Estimate = Store::Estimate;
using Preparation = Store::Preparation;
using Snapshot = ZeltoOfflineFiscalSnapshot;
using namespace ZeltoConnectedJson;

// The whole file in memory. An owner without a file starts from a default one, with no quote, no
// rules and no preparations.
struct ZeltoOfflinePreparationStore::Contents {
    std::optional<Estimate> lastQuote;
    std::optional<Snapshot> fiscalRules;
    // A quote whose amounts the downloaded rules reproduced from these sale items. The fingerprint
    // ties it to the content of those rules, so it outlives a new download that brings the same
    // ones.
    struct VerifiedPricing {
        Estimate estimate;
        std::string rulesFingerprint;
        std::vector<ZeltoConnectedSaleItem> items;
    };
    std::optional<VerifiedPricing> verifiedPricing;
    std::vector<Preparation> preparations;
};

namespace {

// Equal to the largest number of lines an order may have here, as there is one item per line.
constexpr size_t kMaxVerifiedItems = 200;
// The owner's file name as the other stores of the owner make theirs.
const JsonWriteOptions kNameOptions{false, true};
// Fingerprints are stored and later compared with newly computed ones. Changing these options
// would make read() refuse existing files that hold preparations.
const JsonWriteOptions kFingerprintOptions{true, false};

// The promise in the message holds because read() throws this before its caller gets to write
// anything.
ZeltoError unverifiable()
{
    return ZeltoError::storage(QStringLiteral("Zelto no pudo verificar las preparaciones. Conservó el archivo original."));
}

// Besides the file's own ids, this spelling is the key under which recover() looks up earlier
// recoveries, so it must stay the same.
QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QUuid uuid(const JsonValue& json, std::string_view key)
{
    const QString text = requiredString(json, key);
    const QUuid id = QUuid::fromString(text);
    // QUuid also parses lower-case text and text in braces. Comparing with the rewritten form
    // leaves a single accepted spelling for each id.
    if (id.isNull() || uuidText(id) != text)
        throw JsonError(std::string(key) + ": not an upper-case UUID");
    return id;
}

ZeltoDate date(const JsonValue& json, std::string_view key)
{
    const JsonValue& value = required(json, key);
    if (!value.isNumber())
        throw JsonError(std::string(key) + ": expected a number");
    return {value.toDouble()};
}

JsonValue date(const ZeltoDate& date)
{
    return JsonValue::fromDouble(date.secondsSinceReference);
}

// Checks only the presence and type of the values. Ranges and the sum are left to isValid(), which
// read() calls once everything is decoded.
Estimate estimateFromJson(const JsonValue& json)
{
    object(json, "estimate");
    return {requiredString(json, "fingerprint").toStdString(), date(json, "recordedAt"),
            requiredInteger(json, "subtotalCents"),            requiredInteger(json, "taxCents"),
            requiredInteger(json, "totalCents"),               requiredString(json, "currency"),
            optionalBool(json, "usesDownloadedRules")};
}

// Upper-case digits are refused, because fingerprints are compared as plain text.
bool isHex64(const std::string& text)
{
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The estimate is dated with the download of the rules, not with the moment of asking. Its age
// therefore counts from the download, and asking twice with the same rules gives equal estimates,
// which lets prepare() recognise an unchanged one.
Estimate downloaded(const std::string& fingerprint, const Snapshot& rules, const Snapshot::Totals& totals)
{
    Estimate estimate{fingerprint, rules.downloadedAt, totals.subtotalCents, totals.taxCents, totals.total(),
                      QStringLiteral("MXN"), true};
    if (!estimate.isValid())
        throw ZeltoConnectedError::invalidResponse();
    return estimate;
}

}  // namespace

// ---- Estimate

ZeltoDate ZeltoOfflinePreparationStore::Estimate::expiresAt() const
{
    return {recordedAt.secondsSinceReference + double(kEstimateSeconds)};
}

bool ZeltoOfflinePreparationStore::Estimate::isCurrent(const QDateTime& now) const
{
    const ZeltoDate moment = ZeltoDate::fromDateTime(now);
    // The start belongs to the period and the end does not. A clock set back to before the
    // recording makes the estimate not current instead of extending its life.
    return !(moment < recordedAt) && moment < expiresAt();
}

bool ZeltoOfflinePreparationStore::Estimate::isValid() const
{
    // The ranges are tested before the sum, so the addition stays at or below twice the largest
    // amount and cannot overflow. For example, 10000 + 1600 with a total of 11600 is valid, and a
    // total of 11601 is not.
    const auto inRange = [](int64_t cents) { return cents >= 0 && cents <= Snapshot::kLargestAmount; };
    return currency == QLatin1String("MXN") && fingerprint.size() == 64 && std::isfinite(recordedAt.secondsSinceReference) &&
           inRange(subtotalCents) && inRange(taxCents) && inRange(totalCents) && subtotalCents + taxCents == totalCents;
}

JsonValue toJson(const ZeltoOfflinePreparationStore::Estimate& estimate)
{
    JsonValue json(JsonValue::Object{{"fingerprint", estimate.fingerprint},
                                     {"recordedAt", date(estimate.recordedAt)},
                                     {"subtotalCents", JsonValue(estimate.subtotalCents)},
                                     {"taxCents", JsonValue(estimate.taxCents)},
                                     {"totalCents", JsonValue(estimate.totalCents)},
                                     {"currency", estimate.currency}});
    // Left out when unset, so an estimate from a quote reads back unset and stays equal to the one
    // that was written.
    if (estimate.usesDownloadedRules)
        json.append("usesDownloadedRules", *estimate.usesDownloadedRules);
    return json;
}

// The order is written whole, since read() computes its fingerprint again and recover() may have
// to rebuild the working order from it.
JsonValue toJson(const ZeltoOfflinePreparationStore::Preparation& preparation)
{
    return JsonValue(JsonValue::Object{{"id", uuidText(preparation.id)},
                                       {"savedAt", date(preparation.savedAt)},
                                       {"order", toJson(preparation.order)},
                                       {"estimate", toJson(preparation.estimate)}});
}

// ---- Store

ZeltoOfflinePreparationStore ZeltoOfflinePreparationStore::inApplicationSupport(const ZeltoConnectedOwner& owner)
{
    return Store(ZeltoPaths::applicationSupport() + QStringLiteral("/Quembino Zelto/Conectado/Preparaciones"), owner);
}

ZeltoOfflinePreparationStore::ZeltoOfflinePreparationStore(const QString& directory, const ZeltoConnectedOwner& owner)
    : m_directory(QDir::cleanPath(directory)), m_owner(owner)
{
    if (!owner.destination.isValid() || owner.deviceID.isEmpty())
        throw ZeltoConnectedError::invalidScope();
    const ZeltoConnectedDestination& d = owner.destination;
    // The file name is derived from the full destination and the device, so another user, register
    // or branch gets another file. Changing the parts or their order would look for a different
    // name and leave the existing preparations behind.
    m_fileName = QString::fromStdString(ZeltoCrypto::identityKey(
        {d.tenantDocumentId.toStdString(), d.tenantId.toStdString(), d.branchId.toStdString(), d.registerId.toStdString(),
         d.userId.toStdString(), owner.deviceID.toStdString()},
        kNameOptions));
}

QString ZeltoOfflinePreparationStore::dataPath() const
{
    return m_directory + QLatin1Char('/') + m_fileName + QStringLiteral(".json");
}

// The lock has a file of its own because write() replaces the data file, and a lock should not
// depend on a file that is swapped while it is held.
QString ZeltoOfflinePreparationStore::lockPath() const
{
    return m_directory + QLatin1Char('/') + m_fileName + QStringLiteral(".lock");
}

// Covers everything that toJson() writes for the order, so a change to one of those values gives
// another fingerprint and the earlier estimate no longer applies.
std::string ZeltoOfflinePreparationStore::fingerprint(const ZeltoConnectedOrderDraft& order)
{
    return ZeltoCrypto::sha256Hex(writeJson(toJson(order), kFingerprintOptions));
}

// Identifies the rules by content: two downloads that differ only in their time or in the order of
// their lists give the same fingerprint.
std::string ZeltoOfflinePreparationStore::rulesFingerprint(const ZeltoOfflineFiscalSnapshot& rules)
{
    Snapshot copy = rules;
    // A fixed instant takes the place of the download time, which would otherwise make each
    // download look like new rules.
    copy.downloadedAt = ZeltoDate::fromDateTime(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
    // Orders by the UTF-8 bytes, so the result does not depend on the language settings of the
    // device.
    const auto byBytes = [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); };
    std::sort(copy.categories.begin(), copy.categories.end(), byBytes);
    // Entries sharing an identifier keep their relative order, which makes the result repeatable
    // for the same input.
    std::stable_sort(copy.rules.begin(), copy.rules.end(),
                     [&](const auto& a, const auto& b) { return byBytes(a.documentId, b.documentId); });
    std::stable_sort(copy.rates.begin(), copy.rates.end(),
                     [&](const auto& a, const auto& b) { return byBytes(a.documentId, b.documentId); });
    return ZeltoCrypto::sha256Hex(writeJson(toJson(copy), kFingerprintOptions));
}

// Decides which orders this store accepts, for new ones and also for those already in the file.
// Narrowing these conditions would make read() refuse a whole file that holds an order accepted
// before.
bool ZeltoOfflinePreparationStore::usable(const ZeltoConnectedOrderDraft& order) const
{
    // The empty order has to be refused here, because all_of is true for an empty list.
    if (order.lines.empty() || order.lines.size() > 200 || order.quoteOnly)
        return false;
    return std::all_of(order.lines.begin(), order.lines.end(), [&](const ZeltoConnectedOrderDraft::Line& line) {
        return !line.quickID && line.quantity >= 1 && line.quantity <= 9'999 &&
               (line.product.isGlobal || line.product.branchID == m_owner.destination.branchId);
    });
}

// Gives the lock to the caller, who must keep it in a variable until the last read or write is
// done. When someone else holds it, this reports so at once and the user has to try again.
ZeltoLockFile ZeltoOfflinePreparationStore::lock() const
{
    // The lock file lies in this folder, so the folder must exist before the lock can be taken.
    ZeltoFiles::ensureFolder(m_directory);
    std::optional<ZeltoLockFile> held;
    try {
        held = ZeltoLockFile::tryAcquire(lockPath());
    } catch (const ZeltoFileError&) {
        throw ZeltoError::storage(QStringLiteral("No se pudo abrir el registro de preparaciones."));
    }
    if (!held)
        throw ZeltoError::storage(QStringLiteral("Hay otra consulta de preparaciones en curso. Vuelve a intentar."));
    return std::move(*held);
}

// Gives the contents only when all of them hold up; a single bad entry refuses the whole file. The
// caller must hold the lock, and keep holding it if it means to write the result back.
ZeltoOfflinePreparationStore::Contents ZeltoOfflinePreparationStore::read() const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(dataPath(), kLargestFile);
    } catch (const ZeltoFileError& error) {
        // A file beyond the limit counts as one that cannot be verified. Other file errors go on
        // unchanged, since they say nothing about the contents.
        if (error.errorNumber() == EFBIG)
            throw unverifiable();
        throw;
    }
    Contents contents;
    if (!bytes)
        return contents;
    try {
        const JsonValue json = parseJson(*bytes);
        object(json, "contents");
        if (const JsonValue* last = optional(json, "lastQuote"))
            contents.lastQuote = estimateFromJson(*last);
        if (const JsonValue* rules = optional(json, "fiscalRules"))
            contents.fiscalRules = fromJson<Snapshot>(*rules);
        if (const JsonValue* verified = optional(json, "verifiedPricing")) {
            object(*verified, "verifiedPricing");
            Contents::VerifiedPricing pricing{estimateFromJson(required(*verified, "estimate")),
                                              requiredString(*verified, "rulesFingerprint").toStdString(),
                                              {}};
            for (const JsonValue& item : requiredArray(*verified, "items"))
                pricing.items.push_back(fromJson<ZeltoConnectedSaleItem>(item));
            contents.verifiedPricing = std::move(pricing);
        }
        // Required even when empty, unlike the three values above: write() puts this list in every
        // file.
        for (const JsonValue& entry : requiredArray(json, "preparations")) {
            object(entry, "preparation");
            contents.preparations.push_back({uuid(entry, "id"), date(entry, "savedAt"),
                                             fromJson<ZeltoConnectedOrderDraft>(required(entry, "order")),
                                             estimateFromJson(required(entry, "estimate"))});
        }
    } catch (const std::exception&) {
        // Whatever fails while decoding ends as the same error, so callers need not know the kinds
        // of JSON failure.
        throw unverifiable();
    }
    if (contents.lastQuote && !contents.lastQuote->isValid())
        throw unverifiable();
    if (contents.fiscalRules && !contents.fiscalRules->isValid())
        throw unverifiable();
    // An empty item list is refused because the pricing exists only for orders that were priced
    // from their items.
    if (const auto& verified = contents.verifiedPricing;
        verified && (!verified->estimate.isValid() || !isHex64(verified->rulesFingerprint) || verified->items.empty() ||
                     verified->items.size() > kMaxVerifiedItems))
        throw unverifiable();
    if (contents.preparations.size() > kMaxPreparations)
        throw unverifiable();
    std::set<QUuid> ids;
    // Ids must be unique, as remove() and recover() find a preparation by its id alone.
    for (const Preparation& preparation : contents.preparations) {
        if (!ids.insert(preparation.id).second)
            throw unverifiable();
    }
    for (const Preparation& preparation : contents.preparations) {
        // Computing the fingerprint again proves that the stored order is still the one its
        // estimate was made for. An order altered in the file without its estimate is refused
        // here.
        if (!preparation.estimate.isValid() || !usable(preparation.order) ||
            fingerprint(preparation.order) != preparation.estimate.fingerprint)
            throw unverifiable();
    }
    return contents;
}

// Replaces everything with the given contents and merges nothing, so they must come from a read()
// made under the same lock. Otherwise a change saved in between would be lost.
void ZeltoOfflinePreparationStore::write(const Contents& contents) const
{
    JsonValue json = JsonValue::emptyObject();
    if (contents.lastQuote)
        json.append("lastQuote", toJson(*contents.lastQuote));
    if (contents.fiscalRules)
        json.append("fiscalRules", toJson(*contents.fiscalRules));
    if (const auto& verified = contents.verifiedPricing) {
        JsonValue::Array items;
        for (const ZeltoConnectedSaleItem& item : verified->items)
            items.push_back(toJson(item));
        json.append("verifiedPricing", JsonValue(JsonValue::Object{{"estimate", toJson(verified->estimate)},
                                                                   {"rulesFingerprint", verified->rulesFingerprint},
                                                                   {"items", std::move(items)}}));
    }
    JsonValue::Array preparations;
    for (const Preparation& preparation : contents.preparations)
        preparations.push_back(toJson(preparation));
    json.append("preparations", std::move(preparations));
    const QByteArray bytes = writeJsonBytes(json);
    // The same limit that read() applies, checked before replacing: a larger file could not be
    // opened again. The previous file stays as it was.
    if (bytes.size() > kLargestFile)
        throw ZeltoError::storage(QStringLiteral("Las preparaciones superan el espacio disponible para esta caja."));
    ZeltoFiles::replaceAtomically(dataPath(), bytes);
}

// Remembers a quote as the last one, and as verified pricing when the saved rules arrive at the
// same amounts. A quote that does not suit this store is passed over without an error.
void ZeltoOfflinePreparationStore::record(const ZeltoConnectedOrderDraft& order, const ZeltoConnectedSaleQuote& quote,
                                          const std::optional<std::vector<ZeltoConnectedSaleItem>>& items,
                                          const QDateTime& now) const
{
    // A quote with a tip is left out because estimates consist of subtotal and tax alone. The
    // number of lines must agree for the quote to belong to this order.
    if (!usable(order) || quote.tipCents != 0 || !quote.quoteHash || quote.lines.size() != order.lines.size())
        return;
    const Estimate estimate{fingerprint(order),   ZeltoDate::fromDateTime(now), quote.subtotalCents, quote.taxCents,
                            quote.totalCents,     QStringLiteral("MXN"),        std::nullopt};
    if (!estimate.isValid())
        return;
    const ZeltoLockFile held = lock();
    Contents contents = read();
    contents.lastQuote = estimate;
    // The earlier pricing goes even if it belonged to another order: there is room for one, and it
    // follows the last quote.
    contents.verifiedPricing.reset();
    if (needsOfflinePriceSnapshot(order) && contents.fiscalRules && items) {
        std::optional<Snapshot::Totals> offline;
        try {
            // The rules may have expired or be unable to decide this order. The quote itself is
            // still good and gets written below.
            offline = contents.fiscalRules->estimate(order, items, now);
        } catch (const std::exception&) {
            // Only the verified pricing depends on it.
        }
        // Both parts must agree to the cent. A quote of 10000 + 1600 against a local 10000 + 1599
        // leaves no verified pricing, so the rules will not price this order later on.
        if (offline && offline->subtotalCents == quote.subtotalCents && offline->taxCents == quote.taxCents)
            contents.verifiedPricing = Contents::VerifiedPricing{estimate, rulesFingerprint(*contents.fiscalRules), *items};
    }
    write(contents);
}

// Finds the amount for an order from contents already read under the lock. An empty result means
// there is neither a current quote nor usable rules; an error means the rules are current but
// cannot settle this order.
std::optional<Estimate> ZeltoOfflinePreparationStore::current(const Contents& contents,
                                                              const ZeltoConnectedOrderDraft& order,
                                                              const std::string& orderFingerprint,
                                                              const QDateTime& now) const
{
    if (contents.lastQuote && contents.lastQuote->fingerprint == orderFingerprint && contents.lastQuote->isCurrent(now))
        return contents.lastQuote;
    // Rules count from their download up to, but not including, 900 seconds later: downloaded at
    // second 1000, they serve at 1899 and no longer at 1900. A moment before the download is
    // refused too.
    const ZeltoDate moment = ZeltoDate::fromDateTime(now);
    if (!contents.fiscalRules || moment < contents.fiscalRules->downloadedAt ||
        !(moment < contents.fiscalRules->expiresAt()))
        return std::nullopt;
    const Snapshot& rules = *contents.fiscalRules;
    // Without discounts or special prices, the catalog prices in the order are enough and no quote
    // is needed.
    if (!needsOfflinePriceSnapshot(order))
        return downloaded(orderFingerprint, rules, rules.estimate(order, std::nullopt, now));
    const auto& verified = contents.verifiedPricing;
    // The catalog alone does not give this order's amounts, so an earlier quote must have
    // confirmed them for exactly this order and these rules.
    if (!verified || verified->estimate.fingerprint != orderFingerprint ||
        rulesFingerprint(rules) != verified->rulesFingerprint)
        throw ZeltoError::invalid(
            QStringLiteral("Verifica los descuentos o precios de esta orden en Quembino antes de prepararla."));
    // Calculated again for the present moment, because rules and rates have validity dates: the
    // same rules can give another tax today than when the quote was recorded.
    const Snapshot::Totals totals = rules.estimate(order, verified->items, now);
    if (totals.subtotalCents != verified->estimate.subtotalCents || totals.taxCents != verified->estimate.taxCents)
        throw ZeltoError::invalid(QStringLiteral("Cambió el cálculo fiscal de la orden. Revisa sus importes en Quembino."));
    return downloaded(orderFingerprint, rules, totals);
}

// An unsuitable order gives an empty result, whereas prepare() reports it as an error. Errors from
// the rules' calculation pass through here as well.
std::optional<Estimate> ZeltoOfflinePreparationStore::estimate(const ZeltoConnectedOrderDraft& order,
                                                               const QDateTime& now) const
{
    if (!usable(order))
        return std::nullopt;
    const std::string orderFingerprint = fingerprint(order);
    const ZeltoLockFile held = lock();
    return current(read(), order, orderFingerprint, now);
}

// Saves the order with its present amount, or renews the preparation that already holds the same
// order.
Preparation ZeltoOfflinePreparationStore::prepare(const ZeltoConnectedOrderDraft& order, const QDateTime& now) const
{
    if (!usable(order))
        throw ZeltoError::invalid(QStringLiteral("Selecciona una orden de mostrador con artículos."));
    const std::string orderFingerprint = fingerprint(order);
    const ZeltoLockFile held = lock();
    Contents contents = read();
    const std::optional<Estimate> estimate = current(contents, order, orderFingerprint, now);
    if (!estimate)
        throw ZeltoError::invalid(QStringLiteral(
            "Abre Vender y vuelve a consultar el total en Quembino antes de guardar la preparación."));
    const auto same = std::find_if(contents.preparations.begin(), contents.preparations.end(),
                                   [&](const Preparation& p) { return p.estimate.fingerprint == orderFingerprint; });
    // The same content is never stored twice. An equal estimate is returned without writing; a
    // different one replaces the old while the id, the saving date and the place in the list stay.
    // This comes before the limit, so renewing works with a full list.
    if (same != contents.preparations.end()) {
        if (same->estimate == *estimate)
            return *same;
        *same = Preparation{same->id, same->savedAt, order, *estimate};
        const Preparation updated = *same;
        write(contents);
        return updated;
    }
    // A full list is refused instead of dropping the oldest entry, so a preparation leaves only
    // through remove().
    if (contents.preparations.size() >= kMaxPreparations)
        throw ZeltoError::invalid(QStringLiteral("Elimina una de las preparaciones guardadas antes de crear otra."));
    const Preparation made{QUuid::createUuid(), ZeltoDate::fromDateTime(now), order, *estimate};
    // The newest goes first, which is also the order in which all() gives them.
    contents.preparations.insert(contents.preparations.begin(), made);
    write(contents);
    return made;
}

std::vector<Preparation> ZeltoOfflinePreparationStore::all() const
{
    const ZeltoLockFile held = lock();
    return read().preparations;
}

// Gives the rules whatever their age; whoever prices with them has to look at their expiry.
std::optional<ZeltoOfflineFiscalSnapshot> ZeltoOfflinePreparationStore::savedRules() const
{
    const ZeltoLockFile held = lock();
    return read().fiscalRules;
}

void ZeltoOfflinePreparationStore::saveRules(const ZeltoOfflineFiscalSnapshot& rules) const
{
    // Checked before saving, because read() refuses the entire file, preparations included, when
    // its rules are not valid.
    if (!rules.isValid())
        throw ZeltoConnectedError::invalidResponse();
    const ZeltoLockFile held = lock();
    Contents contents = read();
    // A slow download that finishes late must not replace newer rules. One with the same time does
    // replace them.
    if (contents.fiscalRules && rules.downloadedAt < contents.fiscalRules->downloadedAt)
        return;
    contents.fiscalRules = rules;
    write(contents);
}

// An id that is not there is no error; the file is then written with the same preparations.
void ZeltoOfflinePreparationStore::remove(const QUuid& id) const
{
    const ZeltoLockFile held = lock();
    Contents contents = read();
    std::erase_if(contents.preparations, [&](const Preparation& p) { return p.id == id; });
    write(contents);
}

// Makes the preparation the active working order and returns that order's id, which may differ
// from the saved one. The preparation itself stays in this store, and repeating the call leads
// back to the same working order. Changes are made on a loaded copy and saved at the end, so an
// error on the way leaves the working orders as they were.
QUuid ZeltoOfflinePreparationStore::recover(const QUuid& id, const ZeltoConnectedOrderDraftStore& orders,
                                            const ZeltoConnectedSaleJournal& journal, const ZeltoClock& clock) const
{
    // This store's lock first, then the working orders' and the journal's,
    // each on its own and never the other way round.
    const ZeltoLockFile held = lock();
    const Contents contents = read();
    const auto found = std::find_if(contents.preparations.begin(), contents.preparations.end(),
                                    [&](const Preparation& p) { return p.id == id; });
    if (found == contents.preparations.end())
        throw ZeltoError::invalid(QStringLiteral("La preparación ya no está en este equipo."));
    const Preparation& preparation = *found;

    ZeltoConnectedOrderDrafts drafts = orders.load();
    const QString key = uuidText(id);
    // The working order that an earlier recovery of this preparation produced, if there was one.
    std::optional<QUuid> previous;
    if (drafts.offlineRecoveries) {
        if (const auto link = drafts.offlineRecoveries->find(key); link != drafts.offlineRecoveries->end())
            previous = link->second;
    }

    if (journal.pending(m_owner))
        throw ZeltoConnectedSaleError::make(ZeltoConnectedSaleError::Case::pending);
    // A journal entry counts as a sale only once it has a receipt.
    const auto charged = [&](const QUuid& order) {
        const auto entry = journal.record(order, m_owner);
        return entry && entry->receipt().has_value();
    };
    // Both ids are checked, since an earlier recovery may have given the working order a new one
    // and the sale would be registered under that.
    if (charged(preparation.order.id) || (previous && charged(*previous)))
        throw ZeltoError::invalid(
            QStringLiteral("Quembino ya registró la venta de esa orden. Consulta el comprobante en Ventas."));

    // Already recovered and still being worked on: nothing is saved, so changes made to it since
    // then are kept.
    if (previous && *previous == drafts.active.id)
        return *previous;

    const std::string& wanted = preparation.estimate.fingerprint;
    ZeltoConnectedOrderDraft chosen;
    bool activeTaken = false;
    if (previous) {
        const auto heldOrder = std::find_if(drafts.held.begin(), drafts.held.end(),
                                            [&](const ZeltoConnectedOrderDraft& d) { return d.id == *previous; });
        // An order that was recovered before and is neither active nor held has been closed.
        // Building it again from the preparation would bring back a finished order.
        if (heldOrder == drafts.held.end())
            throw ZeltoError::invalid(QStringLiteral("Esa preparación ya se recuperó y la orden de trabajo está cerrada."));
        chosen = *heldOrder;
        drafts.held.erase(heldOrder);
    } else if (fingerprint(drafts.active) == wanted) {
        // The active order already has this content. It is taken out and an empty one put in its
        // place, and the flag keeps that empty one from being moved to the held orders.
        chosen = drafts.active;
        drafts.active = ZeltoConnectedOrderDraft::make(clock);
        activeTaken = true;
    } else if (const auto heldOrder = std::find_if(drafts.held.begin(), drafts.held.end(),
                                                   [&](const ZeltoConnectedOrderDraft& d) { return fingerprint(d) == wanted; });
               heldOrder != drafts.held.end()) {
        // Taken off the held list so that the same order does not end up both held and active.
        chosen = *heldOrder;
        drafts.held.erase(heldOrder);
    } else {
        chosen = preparation.order;
        // An order may still carry this id with other content, having been edited since the
        // preparation was saved. Both are kept, and the recovered one gets a new id.
        const bool taken = chosen.id == drafts.active.id ||
                           std::any_of(drafts.held.begin(), drafts.held.end(),
                                       [&](const ZeltoConnectedOrderDraft& d) { return d.id == chosen.id; });
        if (taken)
            chosen.id = QUuid::createUuid();
    }

    // An active order with lines is put on hold first; one without lines is simply replaced.
    if (!activeTaken && !drafts.active.lines.empty()) {
        // At most 100 orders are held. With 99 the active one still fits and with 100 it does not,
        // unless the recovered order has just left that list and freed its place.
        if (drafts.held.size() > 99)
            throw ZeltoError::invalid(QStringLiteral("Recupera una orden en espera antes de continuar."));
        drafts.held.insert(drafts.held.begin(), drafts.active);
    }
    // An approval or stock exception is not carried into the recovered order, so it has to be
    // obtained anew.
    chosen.approval.reset();
    chosen.stockException.reset();
    chosen.updatedAt = ZeltoDate::now(clock);
    drafts.active = chosen;
    if (!drafts.offlineRecoveries)
        drafts.offlineRecoveries.emplace();
    (*drafts.offlineRecoveries)[key] = chosen.id;
    // The order and its link to the preparation are saved together, so the next recovery finds the
    // one through the other.
    orders.save(std::move(drafts));
    return chosen.id;
}

/*
 * Keeps the list of pending adoptions as one JSON document that is read and replaced whole. put()
 * and drop() load every entry, change the list in memory and write it back, so a second writer
 * between the two steps would lose an entry; the store's lock prevents that. A missing file and an
 * empty list mean the same.
 */
#include "connected/orders/ZeltoImportedDraftPending.h"

#include <algorithm>
#include <cerrno>

#include "connected/session/ZeltoConnectedJson.h"
#include "platform/ZeltoFiles.h"

namespace {

using Failure = ZeltoConnectedOrderDraftStore::Failure;
using Entry = ZeltoImportedDraftPending::Entry;

// As the working-orders document writes its texts.
const JsonWriteOptions kImportedDraftPendingWriteOptions{false, true};

}  // namespace

ZeltoImportedDraftPending::ZeltoImportedDraftPending(const ZeltoConnectedOrderDraftStore& store)
    : m_path(store.directory() + QLatin1Char('/') + store.name() + QStringLiteral(".adopciones.json"))
{
}

std::vector<Entry> ZeltoImportedDraftPending::entries() const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(m_path, ZeltoConnectedOrderDraftStore::kLargestDocument);
    } catch (const ZeltoFileError& error) {
        // Too large to read is reported as corrupt, like content that does not decode; other file
        // errors keep their own type.
        if (error.errorNumber() == EFBIG)
            throw Failure(Failure::Case::corrupt);
        throw;
    }
    if (!bytes)
        return {};
    return decode(*bytes);
}

std::vector<Entry> ZeltoImportedDraftPending::decode(const QByteArray& bytes)
{
    std::vector<Entry> entries;
    try {
        using namespace ZeltoConnectedJson;
        const JsonValue json = parseJson(bytes);
        for (const JsonValue& item : requiredArray(object(json, "adoptions"), "entries")) {
            object(item, "entry");
            Entry entry;
            entry.attempt = QUuid::fromString(requiredString(item, "attempt"));
            // QUuid::fromString() answers unreadable text with a null UUID instead of failing, so
            // null is turned into an error here.
            if (entry.attempt.isNull())
                throw JsonError("attempt: not a UUID");
            entry.record = ZeltoImportedDraftRecord::fromJson(required(item, "record"));
            entry.order = fromJson<ZeltoConnectedOrderDraft>(required(item, "order"));
            entries.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        // The file stays for someone to look at: an order the service may
        // have handed to this register is in it.
        throw Failure(Failure::Case::corrupt);
    }
    return entries;
}

std::optional<Entry> ZeltoImportedDraftPending::find(const QString& recordID) const
{
    // The loop owns the vector entries() returned, so the match can be moved out of it.
    for (Entry& entry : entries()) {
        if (entry.record.id == recordID)
            return std::move(entry);
    }
    return std::nullopt;
}

void ZeltoImportedDraftPending::put(const Entry& entry) const
{
    // An unreadable file throws here, before anything is written over it.
    std::vector<Entry> kept = entries();
    std::erase_if(kept, [&](const Entry& other) { return other.record.id == entry.record.id; });
    // A replaced entry moves to the end: with A and B kept, putting a new A leaves B, A.
    kept.push_back(entry);
    write(kept);
}

void ZeltoImportedDraftPending::drop(const QString& recordID, const QUuid& attempt) const
{
    std::vector<Entry> kept = entries();
    // Both must match: once a later run has put its own entry for the record, an earlier run's
    // drop removes nothing.
    const size_t dropped =
        std::erase_if(kept, [&](const Entry& entry) { return entry.record.id == recordID && entry.attempt == attempt; });
    if (dropped > 0)
        write(kept);
}

void ZeltoImportedDraftPending::write(const std::vector<Entry>& entries) const
{
    // No entries is stored as no file, which entries() reads back as an empty list.
    if (entries.empty()) {
        ZeltoFiles::remove(m_path);
        return;
    }
    ZeltoFiles::replaceAtomically(m_path, encode(entries));
}

QByteArray ZeltoImportedDraftPending::encode(const std::vector<Entry>& entries)
{
    JsonValue list = JsonValue::emptyArray();
    for (const Entry& entry : entries)
        list.push(JsonValue::Object{{"attempt", entry.attempt.toString(QUuid::WithoutBraces)},
                                    {"record", entry.record.toJson()},
                                    {"order", toJson(entry.order)}});
    return writeJsonBytes(JsonValue::Object{{"entries", list}}, kImportedDraftPendingWriteOptions);
}

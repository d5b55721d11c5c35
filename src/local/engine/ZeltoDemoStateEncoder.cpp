#include "local/engine/ZeltoDemoStateEncoder.h"

#include <algorithm>
#include <stdexcept>

#include <QHashFunctions>

#include "domain/ZeltoDemoStateMembers.h"
#include "domain/ZeltoError.h"

namespace {

// The failure ZeltoDemoState::encode() reports for a value JSON cannot hold.
ZeltoError encodingFailure()
{
    return ZeltoError::storage(QStringLiteral("No se pudo preparar el documento de Zelto para guardarlo."));
}

size_t keyHash(const ZeltoProduct& product)
{
    return size_t(qHash(product.id, 0));
}

size_t keyHash(const ZeltoSale& sale)
{
    return size_t(qHash(sale.id, 0));
}

template <class Record>
std::string encodeRecord(const Record& record)
{
    try {
        JsonStreamWriter json;
        writeJson(json, record);
        return json.take();
    } catch (const JsonError&) {
        throw encodingFailure();
    }
}

// The kept entry of each record whose key and fields are unchanged, a new
// one for the others.
template <class Record, class Map, class KeyOf>
std::vector<std::shared_ptr<ZeltoDemoStateEncoder::Kept<Record>>> matched(const std::vector<Record>& records,
                                                                          const Map& kept, KeyOf keyOf)
{
    std::vector<std::shared_ptr<ZeltoDemoStateEncoder::Kept<Record>>> entries;
    entries.reserve(records.size());
    for (const Record& record : records) {
        const auto found = kept.find(keyOf(record));
        if (found != kept.end() && found->second->record == record)
            entries.push_back(found->second);
        else
            entries.push_back(std::make_shared<ZeltoDemoStateEncoder::Kept<Record>>(
                ZeltoDemoStateEncoder::Kept<Record>{record, {}, 0}));
    }
    return entries;
}

// Encodes the entries not encoded yet, noting their places in `fresh`;
// returns the bytes of all of them.
template <class Entry>
size_t encodeMissing(const std::vector<Entry>& entries, std::vector<size_t>& fresh)
{
    size_t bytes = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = entries[index];
        if (entry->json.empty()) {
            entry->json = encodeRecord(entry->record);
            entry->keyHash = keyHash(entry->record);
            fresh.push_back(index);
        }
        bytes += size_t(entry->json.size()) + 1;
    }
    return bytes;
}

// Keeps the fresh entries under their keys. The other entries are already
// kept; only when records left the document (or two share a key) do the
// kept ones outnumber them, and the map is made again from the document.
template <class Map, class Entry, class KeyOf>
void keep(Map& kept, const std::vector<Entry>& entries, const std::vector<size_t>& fresh, KeyOf keyOf)
{
    for (const size_t index : fresh)
        kept[keyOf(entries[index]->record)] = entries[index];
    if (kept.size() == entries.size())
        return;
    kept.clear();
    for (const Entry& entry : entries)
        kept[keyOf(entry->record)] = entry;
}

template <class Entry>
void writeKept(JsonStreamWriter& out, const Entry& entry)
{
    out.raw(entry->json);
}

}  // namespace

ZeltoDemoStateEncoder::Entries ZeltoDemoStateEncoder::match(const ZeltoDemoState& state)
{
    const std::lock_guard lock(m_mutex);
    return Entries{matched(state.catalog, m_products, [](const ZeltoProduct& product) { return product.id; }),
                   matched(state.sales, m_sales, [](const ZeltoSale& sale) { return sale.id; }), false};
}

ZeltoDemoStateEncoder::Entries ZeltoDemoStateEncoder::match(const ZeltoDemoState& state,
                                                           const ZeltoDemoRecordChanges& changes)
{
    std::optional<Entries> base;
    {
        const std::lock_guard lock(m_mutex);
        // Taken, not copied: the entries of the document being saved are
        // remembered again once it is stored.
        if (m_remembered && m_rememberedRevision == changes.baseRevision
            && m_remembered->products.size() == state.catalog.size()
            && m_remembered->sales.size() + changes.newSales == state.sales.size())
            base = std::move(m_remembered);
        m_remembered.reset();
    }
    if (!base)
        return match(state);
    for (const size_t index : changes.products)
        base->products.at(index) =
            std::make_shared<Kept<ZeltoProduct>>(Kept<ZeltoProduct>{state.catalog[index], {}, 0});
    std::vector<std::shared_ptr<Kept<ZeltoSale>>> added;
    added.reserve(changes.newSales);
    for (size_t index = 0; index < changes.newSales; ++index)
        added.push_back(std::make_shared<Kept<ZeltoSale>>(Kept<ZeltoSale>{state.sales[index], {}, 0}));
    base->sales.insert(base->sales.begin(), added.begin(), added.end());
    base->fromRemembered = true;
    return std::move(*base);
}

void ZeltoDemoStateEncoder::remember(Entries&& entries, int64_t revision)
{
    const std::lock_guard lock(m_mutex);
    m_remembered = std::move(entries);
    m_rememberedRevision = revision;
}

std::string ZeltoDemoStateEncoder::encode(const ZeltoDemoState& state, const Entries& entries,
                                          std::vector<size_t>* cuts, std::vector<ZeltoDemoPieces::Source>* sources)
{
    const std::lock_guard lock(m_mutex);
    if (entries.products.size() != state.catalog.size() || entries.sales.size() != state.sales.size())
        throw std::logic_error("encoder entries do not match the document");
    std::vector<size_t> freshProducts;
    std::vector<size_t> freshSales;
    const size_t keptBytes = encodeMissing(entries.products, freshProducts) + encodeMissing(entries.sales, freshSales);
    if (cuts)
        cuts->clear();
    if (sources)
        sources->assign(1, ZeltoDemoPieces::Source{});

    JsonStreamWriter json;
    json.reuse(std::move(m_buffer));
    // The rest of the document is about as large as last time: one buffer,
    // never moved while it grows.
    json.reserve(std::max(keptBytes + 65'536, m_lastBytes + m_lastBytes / 8));
    try {
        size_t lastCut = 0;
        // The piece begun by the latest cut before a member.
        size_t memberPiece = 0;
        const auto cutAt = [&](size_t offset) {
            if (!cuts || offset <= lastCut)
                return false;
            cuts->push_back(offset);
            lastCut = offset;
            if (sources)
                sources->push_back(ZeltoDemoPieces::Source{});
            return true;
        };
        // A cut before a record depends on the record's key, not on its
        // place, so that the pieces around an added sale stay as they were.
        const auto cutBefore = [&](const JsonStreamWriter& out, size_t index, size_t keyHash) {
            const size_t offset = out.text().size();
            return index > 0 && (keyHash % kRecordsPerPiece == 0 || offset - lastCut >= kPieceBytes) && cutAt(offset);
        };
        // A piece holds records of one array only when it begins with the
        // array or at a record and nothing but its records follow.
        const auto noteRecord = [&](int array, size_t index, bool cut) {
            if (!sources)
                return;
            ZeltoDemoPieces::Source& source = sources->back();
            if (cut || (index == 0 && sources->size() - 1 == memberPiece && source.array < 0 && source.count == 0))
                source = ZeltoDemoPieces::Source{array, index, 0};
            if (source.array == array && source.first + source.count == index)
                ++source.count;
            else
                source = ZeltoDemoPieces::Source{};
        };
        writeJsonMarkingMembers(
            json, state,
            [&](JsonStreamWriter& out, size_t index) {
                noteRecord(0, index, cutBefore(out, index, entries.products[index]->keyHash));
                writeKept(out, entries.products[index]);
            },
            [&](JsonStreamWriter& out, size_t index) {
                noteRecord(1, index, cutBefore(out, index, entries.sales[index]->keyHash));
                writeKept(out, entries.sales[index]);
            },
            [&] {
                if (cutAt(json.text().size()))
                    memberPiece = cuts->size();
            });
    } catch (const JsonError&) {
        throw encodingFailure();
    }
    std::string out = json.take();
    m_lastBytes = out.size();

    // Only the current products and sales are kept; a save that changed one
    // record updates one entry, not the maps of every record.
    keep(m_products, entries.products, freshProducts, [](const ZeltoProduct& product) { return product.id; });
    keep(m_sales, entries.sales, freshSales, [](const ZeltoSale& sale) { return sale.id; });
    return out;
}

void ZeltoDemoStateEncoder::recycle(std::string&& bytes)
{
    const std::lock_guard lock(m_mutex);
    if (bytes.capacity() > m_buffer.capacity())
        m_buffer = std::move(bytes);
}

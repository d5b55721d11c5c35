#include "local/engine/ZeltoDemoStateEncoder.h"

#include <algorithm>
#include <optional>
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

// Makes the text of `entry`'s record, noting the pictures it references.
template <class Kept>
void encodeRecord(Kept& entry)
{
    try {
        ZeltoDemoPictures::Collector pictures;
        JsonStreamWriter json;
        writeJson(json, entry.record);
        entry.json = json.take();
        entry.pictures = pictures.take();
    } catch (const JsonError&) {
        throw encodingFailure();
    }
}

// Adds (or takes away) the uses of the pictures of one record.
void countPictures(std::map<QString, ZeltoDemoStateEncoder::PictureUse>& uses, const ZeltoDemoPictures::Table& pictures,
                   bool add)
{
    for (const auto& [id, image] : pictures) {
        if (add) {
            ZeltoDemoStateEncoder::PictureUse& use = uses[id];
            use.image = image;
            ++use.records;
            continue;
        }
        const auto found = uses.find(id);
        if (found != uses.end() && --found->second.records == 0)
            uses.erase(found);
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
                ZeltoDemoStateEncoder::Kept<Record>{record, {}, 0, {}}));
    }
    return entries;
}

// Encodes the entries not encoded yet, noting their places in `fresh`, and
// notes the text of each in `shapes`. Shapes carried over from the
// remembered document are already noted: only the entries without one are
// visited then, so a change does not walk every record.
template <class Entry>
void encodeMissing(const std::vector<Entry>& entries, std::vector<ZeltoDemoStateEncoder::Shape>& shapes,
                   std::vector<size_t>& fresh)
{
    const bool carried = shapes.size() == entries.size();
    if (!carried)
        shapes.assign(entries.size(), ZeltoDemoStateEncoder::Shape{});
    for (size_t index = 0; index < entries.size(); ++index) {
        if (carried && shapes[index].size != 0)
            continue;
        const Entry& entry = entries[index];
        if (entry->json.empty()) {
            encodeRecord(*entry);
            entry->keyHash = ZeltoDemoStateEncoder::keyHash(entry->record);
            fresh.push_back(index);
        }
        shapes[index] = ZeltoDemoStateEncoder::Shape{entry->json.data(), entry->json.size(), entry->keyHash};
    }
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

}  // namespace

ZeltoDemoStateEncoder::Entries ZeltoDemoStateEncoder::match(const ZeltoDemoState& state)
{
    const std::lock_guard lock(m_mutex);
    Entries entries;
    entries.products = matched(state.catalog, m_products, [](const ZeltoProduct& product) { return product.id; });
    entries.sales = matched(state.sales, m_sales, [](const ZeltoSale& sale) { return sale.id; });
    return entries;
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
    const bool shaped = base->productShapes.size() == base->products.size()
                        && base->saleShapes.size() == base->sales.size();
    if (!shaped) {
        base->productShapes.clear();
        base->saleShapes.clear();
    }
    if (!shaped || !changes.products.empty())
        base->laidArrays[0].reset();
    if (!shaped || changes.newSales > 0)
        base->laidArrays[1].reset();
    for (const size_t index : changes.products) {
        // The product's new text is counted once it is made.
        if (base->picturesCounted)
            countPictures(base->recordPictures, base->products.at(index)->pictures, false);
        base->products.at(index) =
            std::make_shared<Kept<ZeltoProduct>>(Kept<ZeltoProduct>{state.catalog[index], {}, 0, {}});
        if (shaped)
            base->productShapes[index] = Shape{};
    }
    std::vector<std::shared_ptr<Kept<ZeltoSale>>> added;
    added.reserve(changes.newSales);
    for (size_t index = 0; index < changes.newSales; ++index)
        added.push_back(std::make_shared<Kept<ZeltoSale>>(Kept<ZeltoSale>{state.sales[index], {}, 0, {}}));
    base->sales.insert(base->sales.begin(), added.begin(), added.end());
    if (shaped)
        base->saleShapes.insert(base->saleShapes.begin(), changes.newSales, Shape{});
    base->fromRemembered = true;
    return std::move(*base);
}

void ZeltoDemoStateEncoder::remember(Entries&& entries, int64_t revision)
{
    const std::lock_guard lock(m_mutex);
    m_remembered = std::move(entries);
    m_rememberedRevision = revision;
}

ZeltoDemoStateEncoder::Laid ZeltoDemoStateEncoder::layOut(const ZeltoDemoState& state, Entries& entries)
{
    const std::lock_guard lock(m_mutex);
    if (entries.products.size() != state.catalog.size() || entries.sales.size() != state.sales.size())
        throw std::logic_error("encoder entries do not match the document");
    std::vector<size_t> freshProducts;
    std::vector<size_t> freshSales;
    // An array laid out before has every record encoded and noted.
    if (!entries.laidArrays[0])
        encodeMissing(entries.products, entries.productShapes, freshProducts);
    if (!entries.laidArrays[1])
        encodeMissing(entries.sales, entries.saleShapes, freshSales);
    if (entries.picturesCounted) {
        for (const size_t index : freshProducts)
            countPictures(entries.recordPictures, entries.products[index]->pictures, true);
        for (const size_t index : freshSales)
            countPictures(entries.recordPictures, entries.sales[index]->pictures, true);
    } else {
        entries.recordPictures.clear();
        for (const auto& entry : entries.products)
            countPictures(entries.recordPictures, entry->pictures, true);
        for (const auto& entry : entries.sales)
            countPictures(entries.recordPictures, entry->pictures, true);
        entries.picturesCounted = true;
    }

    Laid laid;
    laid.sources.assign(1, ZeltoDemoPieces::Source{});
    // The document is the skeleton (every member but the records) with the
    // kept texts of the records in their places, never joined: its offsets
    // are counted, its runs noted, and a piece is made only when asked for.
    // Skeleton runs note their offset in the skeleton until it is finished.
    JsonStreamWriter json;
    size_t offset = 0;
    size_t skeletonFrom = 0;
    // The block runs are added to, made when the first run comes.
    std::shared_ptr<std::vector<Laid::Run>> block;
    const auto runAt = [&](size_t at, const char* data, size_t size) {
        if (!block) {
            block = std::make_shared<std::vector<Laid::Run>>();
            laid.blocks.push_back(Laid::Block{at, block});
        }
        block->push_back(Laid::Run{at - laid.blocks.back().at, data, size});
    };
    // Each skeleton run's block and place there, and its place in the
    // skeleton.
    struct SkeletonRun {
        std::vector<Laid::Run>* runs;
        size_t run;
        size_t from;
    };
    std::vector<SkeletonRun> skeletonRuns;
    const auto flush = [&] {
        const size_t end = json.text().size();
        if (end <= skeletonFrom)
            return;
        runAt(offset, nullptr, end - skeletonFrom);
        skeletonRuns.push_back(SkeletonRun{block.get(), block->size() - 1, skeletonFrom});
        offset += end - skeletonFrom;
        skeletonFrom = end;
    };
    // The pictures of the members written here (the orders); the records'
    // are counted.
    ZeltoDemoPictures::Collector skeletonPictures;
    try {
        size_t lastCut = 0;
        // The piece begun by the latest cut before a member.
        size_t memberPiece = 0;
        const auto cutAt = [&](size_t at) {
            if (at <= lastCut)
                return false;
            laid.cuts.push_back(at);
            lastCut = at;
            laid.sources.push_back(ZeltoDemoPieces::Source{});
            return true;
        };
        // A piece holds records of one array only when it begins with the
        // array or at a record and nothing but its records follow.
        const auto noteRecord = [&](int array, size_t index, bool cut) {
            ZeltoDemoPieces::Source& source = laid.sources.back();
            if (cut || (index == 0 && laid.sources.size() - 1 == memberPiece && source.array < 0 && source.count == 0))
                source = ZeltoDemoPieces::Source{array, index, 0};
            if (source.array == array && source.first + source.count == index)
                ++source.count;
            else
                source = ZeltoDemoPieces::Source{};
        };
        // Each array is a block of its own, noted once it ends so that the
        // next layout of the same records moves it instead.
        struct Noting {
            LaidArray laid;
            size_t at = 0;
            size_t cuts = 0;
            size_t sources = 0;
        };
        std::optional<Noting> noting;
        std::array<size_t, 2> counts{state.catalog.size(), state.sales.size()};
        const auto beginArray = [&](int array) {
            flush();
            const bool beganMember = laid.sources.size() - 1 == memberPiece;
            const std::shared_ptr<const LaidArray>& before = entries.laidArrays[size_t(array)];
            if (before && before->records == counts[size_t(array)] && before->sinceCut == offset - lastCut
                && before->sourceBefore == laid.sources.back() && before->beganMember == beganMember) {
                // Moved as it is: its cuts and sources at their new places.
                laid.blocks.push_back(Laid::Block{offset, before->runs});
                for (const size_t cut : before->cuts)
                    laid.cuts.push_back(offset + cut);
                if (!before->cuts.empty())
                    lastCut = laid.cuts.back();
                laid.sources.back() = before->sources.front();
                laid.sources.insert(laid.sources.end(), before->sources.begin() + 1, before->sources.end());
                offset += before->size;
                block.reset();
                return true;
            }
            block.reset();
            noting.emplace();
            noting->laid.sinceCut = offset - lastCut;
            noting->laid.sourceBefore = laid.sources.back();
            noting->laid.beganMember = beganMember;
            noting->at = offset;
            noting->cuts = laid.cuts.size();
            noting->sources = laid.sources.size() - 1;
            return false;
        };
        const auto endArray = [&](int array) {
            noting->laid.runs = block;
            noting->laid.records = counts[size_t(array)];
            noting->laid.size = offset - noting->at;
            for (size_t cut = noting->cuts; cut < laid.cuts.size(); ++cut)
                noting->laid.cuts.push_back(laid.cuts[cut] - noting->at);
            noting->laid.sources.assign(laid.sources.begin() + std::ptrdiff_t(noting->sources), laid.sources.end());
            entries.laidArrays[size_t(array)] = std::make_shared<const LaidArray>(std::move(noting->laid));
            noting.reset();
            block.reset();
        };
        // Whether the array's records are already in place.
        std::array<bool, 2> moved{false, false};
        // A cut before a record depends on the record's key, not on its
        // place, so that the pieces around an added sale stay as they were.
        const auto record = [&](int array, size_t index, const Shape& shape) {
            if (index == 0)
                moved[size_t(array)] = beginArray(array);
            if (moved[size_t(array)])
                return;
            const bool cut = startsPiece(index, shape.keyHash, offset - lastCut) && cutAt(offset);
            noteRecord(array, index, cut);
            if (index > 0) {
                runAt(offset, ",", 1);
                ++offset;
            }
            runAt(offset, shape.data, shape.size);
            offset += shape.size;
            if (index + 1 == counts[size_t(array)])
                endArray(array);
        };
        // Once an array is moved, its other records are passed over.
        writeJsonMarkingMembers(
            json, state,
            [&](JsonStreamWriter&, size_t index) {
                if (index == 0 || !moved[0])
                    record(0, index, entries.productShapes[index]);
            },
            [&](JsonStreamWriter&, size_t index) {
                if (index == 0 || !moved[1])
                    record(1, index, entries.saleShapes[index]);
            },
            [&] {
                flush();
                if (cutAt(offset))
                    memberPiece = laid.cuts.size();
            });
        flush();
    } catch (const JsonError&) {
        throw encodingFailure();
    }
    laid.pictures = skeletonPictures.take();
    for (const auto& [id, use] : entries.recordPictures)
        laid.pictures.try_emplace(id, use.image);
    laid.skeleton = std::make_unique<const std::string>(json.take());
    for (const SkeletonRun& run : skeletonRuns)
        (*run.runs)[run.run].data = laid.skeleton->data() + run.from;
    laid.size = offset;

    // Only the current products and sales are kept; a save that changed one
    // record updates one entry, not the maps of every record.
    keep(m_products, entries.products, freshProducts, [](const ZeltoProduct& product) { return product.id; });
    keep(m_sales, entries.sales, freshSales, [](const ZeltoSale& sale) { return sale.id; });
    return laid;
}

std::vector<size_t> ZeltoDemoStateEncoder::Laid::sizes() const
{
    std::vector<size_t> out;
    out.reserve(cuts.size() + 1);
    size_t start = 0;
    for (const size_t cut : cuts) {
        out.push_back(cut - start);
        start = cut;
    }
    out.push_back(size - start);
    return out;
}

std::string ZeltoDemoStateEncoder::Laid::piece(size_t index) const
{
    const size_t start = index == 0 ? 0 : cuts.at(index - 1);
    const size_t end = index < cuts.size() ? cuts[index] : size;
    std::string out;
    out.reserve(end - start);
    auto first = std::upper_bound(blocks.begin(), blocks.end(), start,
                                  [](size_t at, const Block& block) { return at < block.at; });
    if (first != blocks.begin())
        --first;
    for (auto block = first; block != blocks.end() && block->at < end; ++block) {
        const std::vector<Run>& runs = *block->runs;
        const size_t from = start > block->at ? start - block->at : 0;
        auto run = std::upper_bound(runs.begin(), runs.end(), from, [](size_t at, const Run& r) { return at < r.at; });
        if (run != runs.begin())
            --run;
        for (; run != runs.end() && block->at + run->at < end; ++run) {
            const size_t runStart = block->at + run->at;
            const size_t copyFrom = std::max(start, runStart);
            const size_t copyTo = std::min(end, runStart + run->size);
            if (copyFrom < copyTo)
                out.append(run->data + (copyFrom - runStart), copyTo - copyFrom);
        }
    }
    return out;
}

bool ZeltoDemoStateEncoder::startsPiece(size_t index, size_t keyHash, size_t sinceCut)
{
    return index > 0 && (keyHash % kRecordsPerPiece == 0 || sinceCut >= kPieceBytes);
}

size_t ZeltoDemoStateEncoder::keyHash(const ZeltoProduct& product)
{
    return size_t(qHash(product.id, 0));
}

size_t ZeltoDemoStateEncoder::keyHash(const ZeltoSale& sale)
{
    return size_t(qHash(sale.id, 0));
}

#include "local/engine/ZeltoDemoStateEncoder.h"

#include <algorithm>
#include <cstring>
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
template <class Entries, class Records, class Map, class KeyOf>
Entries matched(const Records& records, const Map& kept, KeyOf keyOf)
{
    using Record = typename Records::value_type;
    Entries entries;
    if constexpr (requires { entries.reserve(records.size()); })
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
// visited then, which are among the first `unshaped`, so a change does not
// walk every record.
template <class Entries, class Shapes>
void encodeMissing(const Entries& entries, Shapes& shapes, std::vector<size_t>& fresh, size_t unshaped)
{
    const bool carried = shapes.size() == entries.size();
    if (!carried)
        shapes.assign(entries.size(), ZeltoDemoStateEncoder::Shape{});
    const size_t visited = carried ? std::min(unshaped, entries.size()) : entries.size();
    for (size_t index = 0; index < visited; ++index) {
        if (carried && shapes[index].size != 0)
            continue;
        const auto& entry = entries[index];
        if (entry->json.empty()) {
            encodeRecord(*entry);
            entry->keyHash = ZeltoDemoStateEncoder::keyHash(entry->record);
            fresh.push_back(index);
        }
        shapes[index] = ZeltoDemoStateEncoder::Shape{entry->json.data(), entry->json.size(), entry->keyHash};
    }
}

// Keeps the fresh entries under their keys. The other entries are already
// kept, but for the `adopted` ones (null), whose records stay where the
// document has them; only when records left the document (or two share a
// key) do the kept ones outnumber them, and the map is made again from the
// document.
template <class Map, class Entries, class KeyOf>
void keep(Map& kept, const Entries& entries, const std::vector<size_t>& fresh, size_t adopted, KeyOf keyOf)
{
    for (const size_t index : fresh)
        kept[keyOf(entries[index]->record)] = entries[index];
    if (kept.size() + adopted == entries.size())
        return;
    kept.clear();
    for (const auto& entry : entries)
        if (entry)
            kept[keyOf(entry->record)] = entry;
}

// The entries of an array of the document `adoption` was read from, as a
// change made from it finds its records in `records` (from `first` on): a
// record whose text is whole where it was read is null, its shape pointing
// there; the others are kept to be written again.
template <class Entries, class Shapes, class Records>
size_t adoptArray(Entries& entries, Shapes& shapes, const Records& records, size_t first,
                  const std::vector<ZeltoDemoState::RecordPlace>& places, const char* text)
{
    using Record = typename Records::value_type;
    size_t adopted = 0;
    for (size_t index = 0; index < places.size(); ++index) {
        const ZeltoDemoState::RecordPlace& place = places[index];
        if (!place.whole) {
            entries.push_back(std::make_shared<ZeltoDemoStateEncoder::Kept<Record>>(
                ZeltoDemoStateEncoder::Kept<Record>{records[first + index], {}, 0, {}}));
            shapes.push_back(ZeltoDemoStateEncoder::Shape{});
            continue;
        }
        entries.push_back(nullptr);
        // The id's hash, as keyHash() takes it.
        shapes.push_back(ZeltoDemoStateEncoder::Shape{text + place.start, place.length, place.idHash});
        ++adopted;
    }
    return adopted;
}

}  // namespace

ZeltoDemoStateEncoder::Entries ZeltoDemoStateEncoder::match(const ZeltoDemoState& state)
{
    const std::lock_guard lock(m_mutex);
    Entries entries;
    entries.products = matched<decltype(entries.products)>(state.catalog, m_products,
                                                           [](const ZeltoProduct& product) { return product.id; });
    entries.sales =
        matched<decltype(entries.sales)>(state.sales, m_sales, [](const ZeltoSale& sale) { return sale.id; });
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
    if (!base) {
        std::shared_ptr<const Adoption> adoption;
        {
            const std::lock_guard lock(m_mutex);
            adoption = m_adoption;
        }
        if (!adoption || adoption->revision != changes.baseRevision || changes.newSales > state.sales.size()
            || adoption->places.catalog.size() != state.catalog.size()
            || adoption->places.sales.size() != state.sales.size() - changes.newSales)
            return match(state);
        base.emplace();
        base->products.reserve(state.catalog.size());
        base->adoptedProducts = adoptArray(base->products, base->productShapes, state.catalog, 0,
                                           adoption->places.catalog, adoption->text.get());
        base->adoptedSales = adoptArray(base->sales, base->saleShapes, state.sales, changes.newSales,
                                        adoption->places.sales, adoption->text.get());
        base->adoptedText = adoption->text;
        base->adoption = adoption;
    }
    const bool shaped = base->productShapes.size() == base->products.size()
                        && base->saleShapes.size() == base->sales.size();
    if (!shaped) {
        base->productShapes.clear();
        base->saleShapes.clear();
    }
    if (!shaped || !changes.products.empty())
        base->laidArrays[0].reset();
    if (!shaped)
        base->laidArrays[1].reset();
    for (const size_t index : changes.products) {
        // The product's new text is counted once it is made.
        const std::shared_ptr<Kept<ZeltoProduct>>& before = base->products.at(index);
        if (!before)
            --base->adoptedProducts;
        else if (base->picturesCounted)
            countPictures(base->recordPictures, before->pictures, false);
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
    base->newSales = changes.newSales;
    base->shiftsKept = changes.shiftsKept;
    return std::move(*base);
}

void ZeltoDemoStateEncoder::remember(Entries&& entries, int64_t revision)
{
    const std::lock_guard lock(m_mutex);
    m_remembered = std::move(entries);
    m_rememberedRevision = revision;
    // The document stored now is not the one read.
    m_adoption.reset();
}

void ZeltoDemoStateEncoder::adopt(Adoption&& adoption)
{
    auto adopted = std::make_shared<const Adoption>(std::move(adoption));
    const std::lock_guard lock(m_mutex);
    m_adoption = std::move(adopted);
}

void ZeltoDemoStateEncoder::forgetAdoption()
{
    const std::lock_guard lock(m_mutex);
    m_adoption.reset();
}

namespace {

// For each piece of `laid`, the stored piece whose bytes it is made of where
// `adoption` read them: each of its runs either those bytes themselves or a
// few bytes equal to them (a comma, an array's bracket), the whole a stored
// piece's. The last stored piece is never one: the pictures' member took the
// place of its brace where it was read.
std::vector<std::optional<size_t>> storedPiecesOf(const ZeltoDemoStateEncoder::Laid& laid,
                                                  const ZeltoDemoStateEncoder::Adoption& adoption)
{
    using Laid = ZeltoDemoStateEncoder::Laid;
    constexpr size_t kComparedRun = 16;
    const char* const text = adoption.text.get();
    std::vector<std::optional<size_t>> out(laid.cuts.size() + 1);
    if (adoption.pieces.size() < 2)
        return out;
    const size_t comparable = adoption.pieces.size() - 1;
    // The piece's runs, each as its bytes and its offset in the piece.
    std::vector<std::pair<std::string_view, size_t>> runs;
    for (size_t index = 0; index < out.size(); ++index) {
        const size_t start = index == 0 ? 0 : laid.cuts[index - 1];
        const size_t end = index < laid.cuts.size() ? laid.cuts[index] : laid.size;
        // Where the piece would begin in the text, once a run there says.
        std::optional<size_t> at;
        runs.clear();
        bool inText = true;
        auto first = std::upper_bound(laid.blocks.begin(), laid.blocks.end(), start,
                                      [](size_t offset, const Laid::Block& block) { return offset < block.at; });
        if (first != laid.blocks.begin())
            --first;
        for (auto block = first; inText && block != laid.blocks.end() && block->at < end; ++block) {
            const std::vector<Laid::Run>& all = *block->runs;
            const auto begin = all.begin() + std::ptrdiff_t(block->first);
            const size_t base = begin->at;
            // From the run holding the piece's start.
            auto run = std::upper_bound(begin, all.end(), (start > block->at ? start - block->at : 0) + base,
                                        [](size_t at, const Laid::Run& kept) { return at < kept.at; });
            if (run != begin)
                --run;
            for (; run != all.end() && block->at + (run->at - base) < end; ++run) {
                const size_t runStart = block->at + (run->at - base);
                const size_t from = std::max(start, runStart);
                const size_t to = std::min(end, runStart + run->size);
                if (from >= to)
                    continue;
                const std::string_view bytes(run->data + (from - runStart), to - from);
                const size_t inPiece = from - start;
                if (bytes.data() >= text && bytes.data() + bytes.size() <= text + adoption.size) {
                    const size_t place = size_t(bytes.data() - text);
                    if (place < inPiece || (at && *at != place - inPiece)) {
                        inText = false;
                        break;
                    }
                    at = place - inPiece;
                }
                runs.emplace_back(bytes, inPiece);
            }
        }
        if (!inText || !at || *at + (end - start) > adoption.size)
            continue;
        bool same = true;
        for (const auto& [bytes, inPiece] : runs) {
            const char* const there = text + *at + inPiece;
            if (bytes.data() == there)
                continue;
            // Mostly a comma between two records.
            same = same && bytes.size() <= kComparedRun
                   && (bytes.size() == 1 ? bytes.front() == *there : std::equal(bytes.begin(), bytes.end(), there));
            if (!same)
                break;
        }
        if (!same)
            continue;
        const auto stored = std::lower_bound(
            adoption.pieces.begin(), adoption.pieces.begin() + std::ptrdiff_t(comparable), *at,
            [](const std::pair<size_t, size_t>& piece, size_t offset) { return piece.first < offset; });
        if (stored != adoption.pieces.begin() + std::ptrdiff_t(comparable) && stored->first == *at
            && stored->second == end - start)
            out[index] = size_t(stored - adoption.pieces.begin());
    }
    return out;
}

}  // namespace

ZeltoDemoStateEncoder::Laid ZeltoDemoStateEncoder::layOut(const ZeltoDemoState& state, Entries& entries)
{
    const std::lock_guard lock(m_mutex);
    if (entries.products.size() != state.catalog.size() || entries.sales.size() != state.sales.size())
        throw std::logic_error("encoder entries do not match the document");
    std::vector<size_t> freshProducts;
    std::vector<size_t> freshSales;
    // An array laid out before has every record encoded and noted, but for
    // the sales a change put in front.
    if (!entries.laidArrays[0])
        encodeMissing(entries.products, entries.productShapes, freshProducts, entries.products.size());
    if (!entries.laidArrays[1] || entries.newSales > 0)
        encodeMissing(entries.sales, entries.saleShapes, freshSales,
                      entries.laidArrays[1] ? entries.newSales : entries.sales.size());
    if (entries.picturesCounted) {
        for (const size_t index : freshProducts)
            countPictures(entries.recordPictures, entries.products[index]->pictures, true);
        for (const size_t index : freshSales)
            countPictures(entries.recordPictures, entries.sales[index]->pictures, true);
    } else {
        entries.recordPictures.clear();
        // An adopted record names no picture.
        for (const auto& entry : entries.products)
            if (entry)
                countPictures(entries.recordPictures, entry->pictures, true);
        for (const auto& entry : entries.sales)
            if (entry)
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
    // The runs the next block will hold, when known: an array's records
    // laid out anew take two each.
    size_t expectedRuns = 0;
    const auto runAt = [&](size_t at, const char* data, size_t size) {
        if (!block) {
            block = std::make_shared<std::vector<Laid::Run>>();
            block->reserve(std::exchange(expectedRuns, 0));
            laid.blocks.push_back(Laid::Block{at, block, 0});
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
        // Each array is noted once it ends, so that the next layout of the
        // same records moves it instead.
        struct Noting {
            LaidArray laid;
            size_t at = 0;
            size_t cuts = 0;
            size_t sources = 0;
            // Blocks of an earlier layout that end the array.
            std::vector<Laid::Block> tail;
        };
        std::optional<Noting> noting;
        std::array<size_t, 2> counts{state.catalog.size(), state.sales.size()};
        const auto shapeOf = [&](int array, size_t index) -> const Shape& {
            return array == 0 ? entries.productShapes[index] : entries.saleShapes[index];
        };
        // For an array whose earlier records are laid out as before, the
        // record where those laid out anew end and the earlier layout's go
        // on, from its first key cut.
        std::array<std::optional<size_t>, 2> splices;
        const auto beginArray = [&](int array) {
            flush();
            const bool beganMember = laid.sources.size() - 1 == memberPiece;
            const std::shared_ptr<const LaidArray>& before = entries.laidArrays[size_t(array)];
            if (before && before->records == counts[size_t(array)] && before->sinceCut == offset - lastCut
                && before->sourceBefore == laid.sources.back() && before->beganMember == beganMember) {
                // Moved as it is: its cuts and sources at their new places.
                for (const Laid::Block& moved : before->blocks)
                    laid.blocks.push_back(Laid::Block{offset + moved.at, moved.runs, moved.first});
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
            // Sales put in front of the earlier ones leave every piece from
            // the first earlier record whose key cuts a piece (wherever it is
            // past the first record) as it was: that cut and the ones after
            // it fall as before, each the same bytes from the last.
            const size_t added = array == 1 ? entries.newSales : 0;
            if (before && added > 0 && before->records + added == counts[size_t(array)] && before->keyCut)
                splices[size_t(array)] = before->keyCut->record + added;
            block.reset();
            expectedRuns = 2 * (splices[size_t(array)] ? *splices[size_t(array)] : counts[size_t(array)]);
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
            if (block)
                noting->laid.blocks.push_back(Laid::Block{laid.blocks.back().at - noting->at, block, 0});
            for (const Laid::Block& kept : noting->tail)
                noting->laid.blocks.push_back(Laid::Block{kept.at - noting->at, kept.runs, kept.first});
            noting->laid.records = counts[size_t(array)];
            noting->laid.size = offset - noting->at;
            for (size_t cut = noting->cuts; cut < laid.cuts.size(); ++cut)
                noting->laid.cuts.push_back(laid.cuts[cut] - noting->at);
            noting->laid.sources.assign(laid.sources.begin() + std::ptrdiff_t(noting->sources), laid.sources.end());
            entries.laidArrays[size_t(array)] = std::make_shared<const LaidArray>(std::move(noting->laid));
            noting.reset();
            block.reset();
        };
        // The earlier layout from its first key cut on, after the records
        // laid out anew up to `record`: its blocks, cuts and sources where
        // they fall now, its records `added` places further on.
        const auto placeSplicedTail = [&](int array, size_t record) {
            const LaidArray& before = *entries.laidArrays[size_t(array)];
            const size_t keyCut = before.keyCut->cut;
            const size_t added = record - before.keyCut->record;
            const size_t from = before.cuts[keyCut];
            if (!cutAt(offset))
                throw std::logic_error("a spliced layout lost its cut");
            if (!noting->laid.keyCut)
                noting->laid.keyCut = KeyCut{laid.cuts.size() - 1 - noting->cuts, record};
            const auto moved = [&](ZeltoDemoPieces::Source source) {
                if (source.array == array)
                    source.first += added;
                return source;
            };
            laid.sources.back() = moved(before.sources[keyCut + 1]);
            for (size_t cut = keyCut + 1; cut < before.cuts.size(); ++cut) {
                laid.cuts.push_back(offset + (before.cuts[cut] - from));
                laid.sources.push_back(moved(before.sources[cut + 1]));
            }
            lastCut = laid.cuts.back();
            // The block holding the cut, from the run that begins there.
            auto first = std::upper_bound(before.blocks.begin(), before.blocks.end(), from,
                                          [](size_t at, const Laid::Block& kept) { return at < kept.at; });
            if (first == before.blocks.begin())
                throw std::logic_error("a spliced layout lost its runs");
            --first;
            const std::vector<Laid::Run>& runs = *first->runs;
            const size_t base = runs[first->first].at;
            const auto run = std::lower_bound(runs.begin() + std::ptrdiff_t(first->first), runs.end(),
                                              from - first->at + base,
                                              [](const Laid::Run& kept, size_t at) { return kept.at < at; });
            if (run == runs.end() || first->at + run->at - base != from)
                throw std::logic_error("a spliced layout lost its runs");
            // The records laid out anew come first.
            noting->laid.blocks.push_back(Laid::Block{laid.blocks.back().at - noting->at, block, 0});
            block.reset();
            const auto keep = [&](const Laid::Block& kept) {
                laid.blocks.push_back(kept);
                noting->tail.push_back(kept);
            };
            keep(Laid::Block{offset, first->runs, size_t(run - runs.begin())});
            for (auto later = first + 1; later != before.blocks.end(); ++later)
                keep(Laid::Block{offset + (later->at - from), later->runs, later->first});
            offset += before.size - from;
            endArray(array);
        };
        // Whether the array's records are already in place.
        std::array<bool, 2> moved{false, false};
        // A cut before a record depends on the record's key, not on its
        // place, so that the pieces around an added sale stay as they were.
        // False once the array's other records are placed.
        const auto record = [&](int array, size_t index) {
            if (index == 0 && (moved[size_t(array)] = beginArray(array)))
                return false;
            if (index == splices[size_t(array)]) {
                placeSplicedTail(array, index);
                return false;
            }
            const Shape& shape = shapeOf(array, index);
            const bool cut = startsPiece(index, shape.keyHash, offset - lastCut) && cutAt(offset);
            if (cut && !noting->laid.keyCut && startsPiece(index, shape.keyHash, 0))
                noting->laid.keyCut = KeyCut{laid.cuts.size() - 1 - noting->cuts, index};
            noteRecord(array, index, cut);
            if (index > 0) {
                runAt(offset, ",", 1);
                ++offset;
            }
            runAt(offset, shape.data, shape.size);
            offset += shape.size;
            if (index + 1 == counts[size_t(array)])
                endArray(array);
            return true;
        };
        // The closed shifts' text: the one laid out last when the change
        // kept the shifts, else written and kept, where it begins noted until
        // the next member begins.
        const ZeltoDemoPieces::Source closedShifts{2, 0, state.closedShifts.size()};
        std::optional<size_t> shiftsFrom;
        const auto placeClosedShifts = [&](JsonStreamWriter& out) {
            if (!entries.shiftsKept || !entries.closedShifts) {
                shiftsFrom = out.text().size();
                return false;
            }
            flush();
            runAt(offset, entries.closedShifts->data(), entries.closedShifts->size());
            offset += entries.closedShifts->size();
            out.valuePlacedApart();
            laid.sources.back() = closedShifts;
            return true;
        };
        writeJsonPlacingRecords(
            json, state, [&](JsonStreamWriter&, size_t index) { return record(0, index); },
            [&](JsonStreamWriter&, size_t index) { return record(1, index); }, placeClosedShifts,
            [&] {
                if (shiftsFrom) {
                    entries.closedShifts = std::make_shared<const std::string>(json.text().substr(*shiftsFrom));
                    laid.sources.back() = closedShifts;
                    shiftsFrom.reset();
                }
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
    keep(m_products, entries.products, freshProducts, entries.adoptedProducts,
         [](const ZeltoProduct& product) { return product.id; });
    keep(m_sales, entries.sales, freshSales, entries.adoptedSales, [](const ZeltoSale& sale) { return sale.id; });
    if (entries.adoption) {
        laid.storedPieces = storedPiecesOf(laid, *entries.adoption);
        entries.adoption.reset();
    }
    // The arrays' layouts now hold every record, and the shifts' text is
    // this document's.
    entries.newSales = 0;
    entries.shiftsKept = false;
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
        const auto begin = runs.begin() + std::ptrdiff_t(block->first);
        // Where the block's first run is among its runs.
        const size_t base = begin->at;
        const size_t from = (start > block->at ? start - block->at : 0) + base;
        auto run = std::upper_bound(begin, runs.end(), from, [](size_t at, const Run& r) { return at < r.at; });
        if (run != begin)
            --run;
        for (; run != runs.end() && block->at + (run->at - base) < end; ++run) {
            const size_t runStart = block->at + (run->at - base);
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

// The qHash of the record's id with seed 0, as the document's reader notes
// it (ZeltoDemoState::RecordPlace::idHash) for the records it reads.
size_t ZeltoDemoStateEncoder::keyHash(const ZeltoProduct& product)
{
    return size_t(qHash(product.id, 0));
}

size_t ZeltoDemoStateEncoder::keyHash(const ZeltoSale& sale)
{
    return size_t(qHash(sale.id, 0));
}

#include "local/engine/ZeltoDemoPieces.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <QHashFunctions>
#include <QtEndian>

#include "platform/ZeltoCrypto.h"

namespace {

// No document begins with it: documents are JSON objects.
constexpr std::string_view kListMark = "ZELTO-PIECES-1\n";
constexpr size_t kEntryBytes = 16;
// Enough of a piece's start to tell most pieces apart before comparing them
// whole: a record's piece starts with its key.
constexpr size_t kSignatureBytes = 96;

size_t signature(std::string_view piece)
{
    return size_t(qHash(QByteArrayView(piece.data(), qsizetype(std::min(piece.size(), kSignatureBytes))), 0))
           ^ (piece.size() * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

namespace ZeltoDemoPieces {

Digest digestOf(std::string_view piece)
{
    const QByteArray sha = ZeltoCrypto::sha256(piece);
    Digest digest{};
    std::memcpy(digest.data(), sha.constData(), digest.size());
    return digest;
}

bool isList(std::string_view stored)
{
    return stored.starts_with(kListMark);
}

std::optional<std::vector<Piece>> readList(std::string_view stored)
{
    if (!isList(stored) || (stored.size() - kListMark.size()) % kEntryBytes != 0)
        return std::nullopt;
    std::vector<Piece> pieces;
    pieces.reserve((stored.size() - kListMark.size()) / kEntryBytes);
    for (size_t at = kListMark.size(); at < stored.size(); at += kEntryBytes) {
        const int64_t row = qFromLittleEndian<qint64>(stored.data() + at);
        const int64_t size = qFromLittleEndian<qint64>(stored.data() + at + 8);
        if (row <= 0 || size <= 0)
            return std::nullopt;
        pieces.push_back(Piece{row, size_t(size)});
    }
    return pieces;
}

QByteArray writeList(const std::vector<Piece>& pieces)
{
    QByteArray list(qsizetype(kListMark.size() + pieces.size() * kEntryBytes), Qt::Uninitialized);
    std::memcpy(list.data(), kListMark.data(), kListMark.size());
    char* at = list.data() + kListMark.size();
    for (const Piece& piece : pieces) {
        qToLittleEndian<qint64>(piece.row, at);
        qToLittleEndian<qint64>(qint64(piece.size), at + 8);
        at += kEntryBytes;
    }
    return list;
}

Plan plan(const Layout* kept, const std::vector<size_t>& sizes, const PieceBytes& bytesOf, const KnownPiece& knownAs)
{
    Plan out;
    const size_t count = sizes.size();
    out.pieces.reserve(count);
    for (const size_t size : sizes)
        out.pieces.push_back(Piece{0, size});
    out.write.assign(count, true);
    out.repeats.assign(count, Plan::kNone);
    if (!kept)
        return out;

    const bool hashed = kept->bytes.empty() && kept->digests.size() == kept->pieces.size();
    if (!hashed && kept->bytes.size() != kept->pieces.size())
        return out;
    std::vector<bool> used(kept->pieces.size(), false);
    const auto repeat = [&](size_t index, size_t old) {
        used[old] = true;
        out.pieces[index].row = kept->pieces[old].row;
        out.write[index] = false;
        out.repeats[index] = old;
    };
    // A piece known to repeat a kept one is neither made, looked up nor
    // compared: after a small change, that is nearly all of them.
    if (knownAs)
        for (size_t index = 0; index < count; ++index) {
            const std::optional<size_t> old = knownAs(index);
            if (old && *old < kept->pieces.size() && !used[*old] && kept->pieces[*old].size == sizes[index])
                repeat(index, *old);
        }

    // With the bytes, a piece is looked up by its start and compared in
    // memory; with digests only, by its digest, which is the comparison.
    const auto prefix = [](const Digest& digest) {
        size_t key = 0;
        std::memcpy(&key, digest.data(), sizeof(key));
        return key;
    };
    std::unordered_multimap<size_t, size_t> byKey;
    byKey.reserve(kept->pieces.size());
    for (size_t index = 0; index < kept->pieces.size(); ++index)
        if (!used[index])
            byKey.emplace(hashed ? prefix(kept->digests[index]) : signature(kept->bytes[index]), index);

    for (size_t index = 0; index < count; ++index) {
        if (!out.write[index])
            continue;
        const std::string_view piece = bytesOf(index);
        std::optional<Digest> digest;
        if (hashed)
            digest = digestOf(piece);
        const auto [first, last] = byKey.equal_range(hashed ? prefix(*digest) : signature(piece));
        for (auto candidate = first; candidate != last; ++candidate) {
            const size_t old = candidate->second;
            if (used[old] || kept->pieces[old].size != piece.size())
                continue;
            if (hashed ? kept->digests[old] != *digest
                       : std::memcmp(kept->bytes[old].data(), piece.data(), piece.size()) != 0)
                continue;
            repeat(index, old);
            break;
        }
    }

    // A changed piece takes over a row no longer needed, preferably the one
    // at its own place, so that the list keeps its rows and only its sizes
    // change.
    std::vector<size_t> spare;
    for (size_t old = kept->pieces.size(); old-- > 0;)
        if (!used[old])
            spare.push_back(old);
    for (size_t index = 0; index < count; ++index) {
        if (!out.write[index])
            continue;
        if (index < used.size() && !used[index]) {
            used[index] = true;
            out.pieces[index].row = kept->pieces[index].row;
            continue;
        }
        while (!spare.empty() && used[spare.back()])
            spare.pop_back();
        if (spare.empty())
            continue;
        used[spare.back()] = true;
        out.pieces[index].row = kept->pieces[spare.back()].row;
        spare.pop_back();
    }
    for (size_t old = 0; old < kept->pieces.size(); ++old)
        if (!used[old])
            out.removed.push_back(kept->pieces[old].row);
    return out;
}

}  // namespace ZeltoDemoPieces

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>

// A local business document stored as pieces: consecutive byte ranges of the
// one document, each a row of its own, listed in order by the document's
// row. A change then rewrites the pieces whose bytes changed and the list,
// not the whole business; whoever reads the file still gets one document,
// byte for byte the one that was written.
namespace ZeltoDemoPieces {

struct Piece {
    int64_t row = 0;
    size_t size = 0;

    bool operator==(const Piece&) const = default;
};

// Where the bytes of a piece came from: for a piece of catalog products or
// of sales (`array` 0 or 1), its first record and how many; for the closed
// shifts' member (2), which is a piece of its own, how many shifts; -1 for
// any other piece. A piece of records holds exactly their kept texts with
// their commas, the array's opening when `first` is 0 and its closing when
// it ends the array, so two such pieces of the same records hold the same
// bytes.
struct Source {
    int array = -1;
    size_t first = 0;
    size_t count = 0;

    bool operator==(const Source&) const = default;
};

// The SHA-256 of a piece's bytes.
using Digest = std::array<unsigned char, 32>;
Digest digestOf(std::string_view piece);

// What this program last read or wrote of a stored business: its revision,
// its list as stored, its pieces and either the bytes of each piece it
// wrote or, for one it read, only the digest of each piece (the bytes of a
// business just opened are not kept twice, nor read back to be compared: a
// piece whose digest is the stored one's is the stored piece).
struct Layout {
    int64_t revision = 0;
    QByteArray list;
    std::vector<std::string> bytes;
    std::vector<Piece> pieces;
    std::vector<Digest> digests;
    // For a layout this program wrote, where each piece came from.
    std::vector<Source> sources;
};

// How a save stores a new document cut into pieces: for each piece its row
// (0: a new row), whether its bytes must be written, the piece of the
// stored layout it repeats (kNone when it repeats none), and the rows of the
// stored layout that no piece keeps.
struct Plan {
    static constexpr size_t kNone = size_t(-1);
    std::vector<Piece> pieces;
    std::vector<bool> write;
    std::vector<size_t> repeats;
    std::vector<int64_t> removed;
};

// Whether stored bytes are a list of pieces rather than a whole document
// (which begins with "{").
bool isList(std::string_view stored);
// The list of pieces stored as `stored`; nothing when it is not one.
std::optional<std::vector<Piece>> readList(std::string_view stored);
QByteArray writeList(const std::vector<Piece>& pieces);

// The pieces of a document of pieces of `sizes`, whose bytes `bytesOf`
// gives when asked. A piece equal to one of `kept` (byte for byte, or by
// its digest when `kept` holds digests rather than bytes) keeps that row
// unwritten; a changed one overwrites a row `kept` no longer needs, the one
// at its own place when it can. Without `kept` every piece is new.
// `knownAs`, when given, names for a new piece the piece of `kept` it is
// known to repeat (the same unchanged records), which then keeps its row
// without its bytes being made or compared.
using PieceBytes = std::function<std::string_view(size_t piece)>;
using KnownPiece = std::function<std::optional<size_t>(size_t piece)>;
Plan plan(const Layout* kept, const std::vector<size_t>& sizes, const PieceBytes& bytesOf,
          const KnownPiece& knownAs = {});

}  // namespace ZeltoDemoPieces

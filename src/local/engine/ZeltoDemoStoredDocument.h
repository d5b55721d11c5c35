#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>

#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoPieces.h"
#include "local/engine/ZeltoDemoStateEncoder.h"

// How a local business is read back from the rows of its file, whatever
// holds them (ZeltoDemoRepository reads them from SQLite): a document stored
// in pieces is its list's pieces, joined, with the picture rows in its
// "pictures" member (ZeltoDemoPictures) in place of the pieces' closing
// brace; earlier versions stored the document whole in its row. Every size
// is checked before a byte is copied: the reader's buffer has room for the
// listed sizes and no more.
namespace ZeltoDemoStoredDocument {

// Hands `part` the bytes of row `row` a part at a time; throws when there is
// no such row.
using RowReader = std::function<void(int64_t row, const std::function<void(std::string_view part)>& part)>;
// The stored size of a row, nothing when there is no such row.
using RowSize = std::function<std::optional<size_t>(int64_t row)>;

// The rows of a document stored in pieces.
struct Rows {
    // As the document's list names them.
    std::vector<ZeltoDemoPieces::Piece> pieces;
    // In the order of the member, with their stored sizes.
    std::vector<ZeltoDemoPieces::Piece> pictures;
    RowReader piece;
    RowSize pieceSize;
    RowReader picture;
    // The most a document of the file may hold.
    size_t limit = 0;
};

// "No se pudo leer la demostración guardada.": a file whose rows do not
// make a document.
ZeltoError unreadable();

// The document's size, once each listed piece is known to be stored with
// its listed size and the whole within the limit: a list is believed no
// further than the rows it names. Throws unreadable() otherwise, or when
// the list names no piece.
size_t size(const Rows& rows);
// Hands `part` the document's bytes; throws unreadable() when a row is
// missing or of another size than listed.
void read(const Rows& rows, const std::function<void(std::string_view part)>& part);

// Reads the document straight into the reader's buffer and decodes it,
// after `prepare` has seen (and may change in place) its bytes. With
// `layout`, notes there what the next save compares with: the digest of each
// piece. Throws unreadable(), or the reader's ZeltoError.
ZeltoDemoState decode(const Rows& rows, const std::function<void(char* data, size_t size)>& prepare,
                      ZeltoDemoPieces::Layout* layout);
// What a document was read from, kept once it is decoded for the encoder,
// whose revision the caller sets.
using Read = ZeltoDemoStateEncoder::Adoption;
// decode(rows, {}, layout), the bytes read into a buffer of the caller's
// rather than the reader's, handed back in `read`.
ZeltoDemoState decodeKeeping(const Rows& rows, ZeltoDemoPieces::Layout& layout, Read& read);
// The same for a document an earlier version stored whole in its row.
ZeltoDemoState decodeWhole(QByteArray&& row, const std::function<void(char* data, size_t size)>& prepare);

// Turns every "image" member whose value is a string into null, padded with
// spaces to the string's length, in a document that is valid JSON: the same
// document to its readers, but for the pictures.
void leaveOutPictures(char* data, size_t size);
// The same document copied to `out` with each such string as null, without
// the padding; returns its size. Nothing is written without `out`, so that a
// first call gives the size to make room for.
size_t copyWithoutPictures(std::string_view text, char* out);
// The same document copied to `out` with each such string but a reference
// (ZeltoDemoPictures::kReferencePrefix, written without an escape) as a
// stand-in, ZeltoDemoPictures::standIn() of its number, counted from 0;
// where the string was in `text`, its quotes included, is noted in `places`
// at its number. References stay, so that the copy's reader resolves them
// to their entries' stand-ins. Nothing is written without `out`.
size_t copyWithStandIns(std::string_view text, char* out, std::vector<std::pair<size_t, size_t>>* places);

}  // namespace ZeltoDemoStoredDocument

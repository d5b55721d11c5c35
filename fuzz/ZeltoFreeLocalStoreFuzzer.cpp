// Opens a free local business from fuzzed rows, as the repository reads its
// file: the document's row (a list of pieces, or a whole document as
// earlier versions stored it), the piece rows it lists and the picture rows
// (ZeltoDemoStoredDocument). The rows are handed to the reader in parts of
// a size the input picks, as SQLite hands a long row; the address sanitizer
// watches every copy into the reader's buffer. A business read must write
// back and read again equal. Any failure but the reader's Spanish refusal
// stops the run.
//
// Input: a byte of options (bit 0: the pictures left out, as a backup's
// check reads the business; bit 1: the digests a save compares with taken;
// the rest, the size of the parts), a byte giving how many of the rows
// after the first are picture rows (the last ones), then rows, each a
// little-endian 16-bit length and its bytes. The first row is the
// document's; the others are rows 1, 2, … of the pieces' table, then the
// picture rows, listed with their sizes in that order.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string_view>

#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/engine/ZeltoDemoStoredDocument.h"

namespace {

struct Input {
    bool picturesLeftOut = false;
    bool digests = false;
    size_t partSize = 1;
    std::string_view document;
    std::vector<std::string_view> pieces;
    std::vector<std::string_view> pictures;
};

std::optional<Input> inputOf(const uint8_t* data, size_t size)
{
    if (size < 2)
        return std::nullopt;
    Input input;
    input.picturesLeftOut = data[0] & 1;
    input.digests = data[0] & 2;
    input.partSize = 1 + size_t(data[0] >> 2) * 61;
    const size_t pictureRows = data[1];
    std::vector<std::string_view> rows;
    for (size_t at = 2; at + 2 <= size;) {
        const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        const size_t taken = std::min(length, size - at);
        rows.emplace_back(reinterpret_cast<const char*>(data + at), taken);
        at += taken;
    }
    if (rows.empty())
        return std::nullopt;
    input.document = rows.front();
    const size_t others = rows.size() - 1;
    const size_t pictures = std::min(pictureRows, others);
    input.pieces.assign(rows.begin() + 1, rows.end() - std::ptrdiff_t(pictures));
    input.pictures.assign(rows.end() - std::ptrdiff_t(pictures), rows.end());
    return input;
}

// Hands the row numbered `row` (from 1) of `rows` in parts of `partSize`.
ZeltoDemoStoredDocument::RowReader readerOf(const std::vector<std::string_view>& rows, size_t partSize)
{
    return [&rows, partSize](int64_t row, const std::function<void(std::string_view)>& part) {
        if (row < 1 || size_t(row) > rows.size())
            throw ZeltoDemoStoredDocument::unreadable();
        const std::string_view bytes = rows[size_t(row) - 1];
        for (size_t at = 0; at < bytes.size(); at += partSize)
            part(bytes.substr(at, partSize));
    };
}

ZeltoDemoState opened(const Input& input)
{
    const auto prepare = [&input](char* text, size_t size) {
        if (input.picturesLeftOut)
            ZeltoDemoStoredDocument::leaveOutPictures(text, size);
    };
    if (!ZeltoDemoPieces::isList(input.document))
        return ZeltoDemoStoredDocument::decodeWhole(
            QByteArray(input.document.data(), qsizetype(input.document.size())), prepare);
    std::optional<std::vector<ZeltoDemoPieces::Piece>> list = ZeltoDemoPieces::readList(input.document);
    if (!list)
        throw ZeltoDemoStoredDocument::unreadable();
    ZeltoDemoStoredDocument::Rows rows;
    rows.pieces = std::move(*list);
    for (size_t index = 0; index < input.pictures.size(); ++index)
        rows.pictures.push_back(ZeltoDemoPieces::Piece{int64_t(index + 1), input.pictures[index].size()});
    rows.piece = readerOf(input.pieces, input.partSize);
    rows.pieceSize = [&input](int64_t row) -> std::optional<size_t> {
        if (row < 1 || size_t(row) > input.pieces.size())
            return std::nullopt;
        return input.pieces[size_t(row) - 1].size();
    };
    rows.picture = readerOf(input.pictures, input.partSize);
    rows.limit = size_t(ZeltoDemoRepository::kFreeLocalDocumentLimit);
    ZeltoDemoPieces::Layout layout;
    ZeltoDemoState state = ZeltoDemoStoredDocument::decode(rows, prepare, input.digests ? &layout : nullptr);
    if (input.digests && layout.digests.size() != rows.pieces.size())
        std::abort();
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Input> input = inputOf(data, size);
    if (!input)
        return 0;
    try {
        const ZeltoDemoState state = opened(*input);
        if (!(ZeltoDemoState::decode(state.encode()) == state))
            std::abort();
    } catch (const ZeltoError&) {
    }
    return 0;
}

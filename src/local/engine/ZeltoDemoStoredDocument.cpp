#include "local/engine/ZeltoDemoStoredDocument.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "domain/ZeltoDemoPictures.h"
#include "platform/JsonStreamReader.h"

namespace ZeltoDemoStoredDocument {

namespace {

// Reads the rows `list` names, in order, handing each to `part`; the sizes
// must be the listed ones, and no byte past a listed size is handed on.
void readRows(const RowReader& reader, const std::vector<ZeltoDemoPieces::Piece>& list,
              const std::function<void(std::string_view)>& part)
{
    for (const ZeltoDemoPieces::Piece& listed : list) {
        size_t read = 0;
        reader(listed.row, [&](std::string_view bytes) {
            read += bytes.size();
            if (read > listed.size)
                throw unreadable();
            part(bytes);
        });
        if (read != listed.size)
            throw unreadable();
    }
}

size_t totalSize(const std::vector<ZeltoDemoPieces::Piece>& list)
{
    size_t total = 0;
    for (const ZeltoDemoPieces::Piece& piece : list)
        total += piece.size;
    return total;
}

// `total` + `more`, which must stay within `limit`.
size_t added(size_t total, size_t more, size_t limit)
{
    if (more > limit || total > limit - more)
        throw unreadable();
    return total + more;
}

}  // namespace

ZeltoError unreadable()
{
    return ZeltoError::storage(QStringLiteral("No se pudo leer la demostración guardada."));
}

size_t size(const Rows& rows)
{
    size_t total = 0;
    for (const ZeltoDemoPieces::Piece& piece : rows.pieces) {
        if (rows.pieceSize(piece.row) != piece.size)
            throw unreadable();
        total = added(total, piece.size, rows.limit);
    }
    if (total == 0)
        throw unreadable();
    if (rows.pictures.empty())
        return total;
    // The member takes the place of the pieces' closing brace.
    total = added(total - 1, ZeltoDemoPictures::kMemberOpening.size() + ZeltoDemoPictures::kMemberClosing.size(),
                  rows.limit);
    for (size_t index = 0; index < rows.pictures.size(); ++index)
        total = added(total, rows.pictures[index].size + (index > 0 ? ZeltoDemoPictures::kEntrySeparator.size() : 0),
                      rows.limit);
    return total;
}

void read(const Rows& rows, const std::function<void(std::string_view part)>& part)
{
    if (rows.pictures.empty()) {
        readRows(rows.piece, rows.pieces, part);
        return;
    }
    // The pictures' member takes the place of the pieces' closing brace.
    const size_t end = totalSize(rows.pieces);
    if (end == 0)
        throw unreadable();
    size_t at = 0;
    char last = 0;
    readRows(rows.piece, rows.pieces, [&](std::string_view bytes) {
        const size_t kept = std::min(bytes.size(), end - 1 - std::min(end - 1, at));
        if (kept > 0)
            part(bytes.substr(0, kept));
        if (kept < bytes.size())
            last = bytes.back();
        at += bytes.size();
    });
    if (last != '}')
        throw unreadable();
    part(ZeltoDemoPictures::kMemberOpening);
    for (size_t index = 0; index < rows.pictures.size(); ++index) {
        if (index > 0)
            part(ZeltoDemoPictures::kEntrySeparator);
        readRows(rows.picture, {rows.pictures[index]}, part);
    }
    part(ZeltoDemoPictures::kMemberClosing);
}

namespace {

// Reads the document's bytes into `text`, noting in `layout`, when given,
// the digest of each piece.
void fill(const Rows& rows, char* text, ZeltoDemoPieces::Layout* layout)
{
    size_t at = 0;
    read(rows, [&](std::string_view part) {
        std::memcpy(text + at, part.data(), part.size());
        at += part.size();
    });
    if (!layout)
        return;
    // The last piece ends the document, where the pictures took the place of
    // its brace.
    layout->digests.clear();
    layout->digests.reserve(rows.pieces.size());
    const size_t piecesEnd = totalSize(rows.pieces);
    size_t from = 0;
    for (const ZeltoDemoPieces::Piece& piece : rows.pieces) {
        std::string_view bytes(text + from, piece.size);
        std::string closed;
        if (from + piece.size == piecesEnd && !rows.pictures.empty()) {
            closed.assign(bytes.substr(0, bytes.size() - 1));
            closed.push_back('}');
            bytes = closed;
        }
        layout->digests.push_back(ZeltoDemoPieces::digestOf(bytes));
        from += piece.size;
    }
}

}  // namespace

ZeltoDemoState decode(const Rows& rows, const std::function<void(char* data, size_t size)>& prepare,
                      ZeltoDemoPieces::Layout* layout)
{
    const size_t total = size(rows);
    // The rows are read a part at a time straight into the reader's copy of
    // the text: no joined buffer holds the document's bytes besides it.
    return ZeltoDemoState::decode(total, [&](char* text) {
        fill(rows, text, layout);
        if (prepare)
            prepare(text, total);
    });
}

ZeltoDemoState decodeKeeping(const Rows& rows, ZeltoDemoPieces::Layout& layout, Read& read)
{
    const size_t total = size(rows);
    // The reader reads the text where it is, in a buffer that outlives it
    // instead of its own copy.
    const size_t room = total + JsonStreamReader::kPadding;
    std::shared_ptr<char[]> text(new char[room]);
    fill(rows, text.get(), &layout);
    ZeltoDemoState state = ZeltoDemoState::decode(text.get(), total, room, read.places);
    // The places count from the text after a byte order mark, which no
    // document this program stores begins with: such a text is not kept.
    if (total >= 3 && std::string_view(text.get(), 3) == "\xEF\xBB\xBF")
        read.places = ZeltoDemoState::RecordPlaces{};
    read.pieces.clear();
    read.pieces.reserve(rows.pieces.size());
    size_t from = 0;
    for (const ZeltoDemoPieces::Piece& piece : rows.pieces) {
        read.pieces.emplace_back(from, piece.size);
        from += piece.size;
    }
    read.text = std::move(text);
    read.size = total;
    return state;
}

ZeltoDemoState decodeWhole(QByteArray&& row, const std::function<void(char* data, size_t size)>& prepare)
{
    if (row.isEmpty())
        throw unreadable();
    if (prepare)
        prepare(row.data(), size_t(row.size()));
    return ZeltoDemoState::decode(std::move(row));
}

namespace {

// Calls `picture` with where each "image" member's string value begins (its
// opening quote) and ends (its closing quote) in `text`, in order. In valid
// JSON the bytes `"image":"` after `{` or `,` are always such a member,
// since a quote inside a string is escaped. The text is searched a block at
// a time rather than a byte at a time: the pictures are most of a
// business's bytes.
void forEachPictureString(std::string_view text, const std::function<void(size_t value, size_t end)>& picture)
{
    constexpr std::string_view kKey = "\"image\":\"";
    constexpr size_t kNone = std::string_view::npos;
    const char* const data = text.data();
    const size_t size = text.size();
    const auto find = [&](size_t from) {
        const void* hit = from < size ? memmem(data + from, size - from, kKey.data(), kKey.size()) : nullptr;
        return hit ? size_t(static_cast<const char*>(hit) - data) : kNone;
    };
    for (size_t at = find(0); at != kNone; at = find(at + 1)) {
        if (at == 0 || (data[at - 1] != '{' && data[at - 1] != ','))
            continue;
        const size_t value = at + kKey.size() - 1;
        // The string ends at the first quote after an even run of
        // backslashes; the run stops at the opening quote at the latest.
        size_t end = value + 1;
        for (;;) {
            const void* quote = end < size ? std::memchr(data + end, '"', size - end) : nullptr;
            if (!quote)
                return;
            end = size_t(static_cast<const char*>(quote) - data);
            size_t slashes = 0;
            while (data[end - 1 - slashes] == '\\')
                ++slashes;
            if (slashes % 2 == 0)
                break;
            ++end;
        }
        // A string shorter than "null" is kept: there is no room, and nothing
        // to save.
        if (end + 1 - value >= 4)
            picture(value, end);
        at = end;
    }
}

// `text` copied to `out` (when given) with each picture string for which
// `replacement` gives a text replaced by that text; the copy's size.
size_t copyReplacing(std::string_view text, char* out,
                     const std::function<std::optional<std::string>(size_t value, size_t end)>& replacement)
{
    size_t copied = 0;
    size_t from = 0;
    const auto copy = [&](std::string_view part) {
        if (out)
            std::memcpy(out + copied, part.data(), part.size());
        copied += part.size();
    };
    forEachPictureString(text, [&](size_t value, size_t end) {
        const std::optional<std::string> replaced = replacement(value, end);
        if (!replaced)
            return;
        copy(text.substr(from, value - from));
        copy(*replaced);
        from = end + 1;
    });
    copy(text.substr(from));
    return copied;
}

}  // namespace

void leaveOutPictures(char* data, size_t size)
{
    forEachPictureString(std::string_view(data, size), [&](size_t value, size_t end) {
        std::memcpy(data + value, "null", 4);
        std::memset(data + value + 4, ' ', end + 1 - (value + 4));
    });
}

size_t copyWithoutPictures(std::string_view text, char* out)
{
    return copyReplacing(text, out, [](size_t, size_t) { return std::string("null"); });
}

size_t copyWithStandIns(std::string_view text, char* out, std::vector<std::pair<size_t, size_t>>* places)
{
    size_t number = 0;
    return copyReplacing(text, out, [&](size_t value, size_t end) -> std::optional<std::string> {
        const std::string_view string = text.substr(value + 1, end - value - 1);
        if (string.starts_with(ZeltoDemoPictures::kReferencePrefix) && string.find('\\') == std::string_view::npos)
            return std::nullopt;
        if (places)
            places->emplace_back(value, end + 1);
        return "\"" + ZeltoDemoPictures::standIn(number++).toStdString() + "\"";
    });
}

}  // namespace ZeltoDemoStoredDocument

/*
 * Turns the piece and picture tables of a local business's SQLite file into the row lists and
 * callbacks from which a document is assembled, and writes its pictures back. read() fetches the
 * picture sizes at once but leaves the piece sizes and the payloads to callbacks that query the
 * connection when called. withoutPictures() takes the rows read() made and swaps the picture
 * callback for one that answers from memory. storePictures() brings the picture table in line with
 * a document, and picturesSize() works out the bytes the pictures add.
 */
#include "local/engine/ZeltoDemoStoredRows.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/ZeltoSqlite.h"

namespace {

constexpr const char* kSelectPieceSizes = "SELECT id, length(payload) FROM demo_piece";
// Each picture the document references (ZeltoDemoPictures), once: its id and
// the text of its entry in the document's "pictures" member, which the
// stored pieces leave out. Made by the first save that has one.
constexpr const char* kPictureSchema =
    "CREATE TABLE IF NOT EXISTS demo_picture (id TEXT PRIMARY KEY, payload BLOB NOT NULL)";
constexpr const char* kHasPictures = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'demo_picture'";
// In the order the document lists them.
constexpr const char* kSelectPictures = "SELECT rowid, length(payload) FROM demo_picture ORDER BY id";
constexpr const char* kSelectPictureIds = "SELECT id FROM demo_picture";
constexpr const char* kSelectPictureRowIds = "SELECT rowid, id FROM demo_picture";
constexpr const char* kInsertPicture = "INSERT INTO demo_picture (id, payload) VALUES (?, ?)";
constexpr const char* kDeletePicture = "DELETE FROM demo_picture WHERE id = ?";

using ZeltoDemoStoredDocument::unreadable;

// Reads the rows of `table` through the connection: a listed row that is
// missing is a damaged file, not a failure of the disk.
ZeltoDemoStoredDocument::RowReader rowsIn(ZeltoSqlite& db, const char* table)
{
    // Both captures are borrowed: the connection must outlive the reader, and `table` must be a
    // string that lasts, as the literals passed by read() do.
    return [&db, table](int64_t row, const std::function<void(std::string_view)>& part) {
        try {
            db.readBlob(table, "payload", row, part);
        } catch (const ZeltoSqliteError&) {
            throw unreadable();
        }
    };
}

// The stored pictures' rows, as pieces of the "pictures" member.
std::vector<ZeltoDemoPieces::Piece> storedPictures(ZeltoSqlite& db)
{
    std::vector<ZeltoDemoPieces::Piece> pictures;
    // Selecting from a table that does not exist is an SQL error, so a file without one gives an
    // empty list here.
    if (!db.prepareKept(kHasPictures).step())
        return pictures;
    ZeltoSqliteStatement select = db.prepareKept(kSelectPictures);
    while (select.step()) {
        if (select.int64(1) <= 0)
            throw unreadable();
        pictures.push_back(ZeltoDemoPieces::Piece{select.int64(0), size_t(select.int64(1))});
    }
    return pictures;
}

}  // namespace

namespace ZeltoDemoStoredRows {

ZeltoDemoStoredDocument::Rows read(ZeltoSqlite& db, std::vector<ZeltoDemoPieces::Piece> list, size_t limit)
{
    ZeltoDemoStoredDocument::Rows rows;
    rows.pieces = std::move(list);
    rows.pictures = storedPictures(db);
    rows.piece = rowsIn(db, "demo_piece");
    rows.picture = rowsIn(db, "demo_picture");
    // Copies of the callback share one map through this pointer. The optional tells a map not read
    // yet from one read and found empty. The sizes stay those of the first call, even if rows are
    // written later.
    auto sizes = std::make_shared<std::optional<std::unordered_map<int64_t, size_t>>>();
    rows.pieceSize = [&db, sizes](int64_t row) -> std::optional<size_t> {
        if (!*sizes) {
            sizes->emplace();
            ZeltoSqliteStatement select = db.prepareKept(kSelectPieceSizes);
            while (select.step())
                (**sizes)[select.int64(0)] = size_t(select.int64(1));
        }
        const auto found = (*sizes)->find(row);
        return found == (*sizes)->end() ? std::nullopt : std::optional<size_t>(found->second);
    };
    rows.limit = limit;
    return rows;
}

ZeltoDemoStoredDocument::Rows withoutPictures(ZeltoSqlite& db, ZeltoDemoStoredDocument::Rows rows)
{
    if (rows.pictures.empty())
        return rows;
    auto entries = std::make_shared<std::unordered_map<int64_t, std::string>>();
    {
        ZeltoSqliteStatement select = db.prepareKept(kSelectPictureRowIds);
        while (select.step())
            (*entries)[select.int64(0)] = ZeltoDemoPictures::leftOutEntryText(select.text(1));
    }
    for (ZeltoDemoPieces::Piece& picture : rows.pictures) {
        const auto found = entries->find(picture.row);
        if (found == entries->end())
            throw unreadable();
        // Must be the size of the text handed out below, since reading throws when a row has
        // another size than listed.
        picture.size = found->second.size();
    }
    rows.picture = [entries](int64_t row, const std::function<void(std::string_view)>& part) {
        const auto found = entries->find(row);
        if (found == entries->end())
            throw unreadable();
        part(found->second);
    };
    return rows;
}

void storePictures(ZeltoSqlite& db, const ZeltoDemoPictures::Table& pictures)
{
    if (!db.prepareKept(kHasPictures).step()) {
        if (pictures.empty())
            return;
        db.exec(kPictureSchema);
    }
    // The ids are gathered first, and the select ends with its block, so that no deletion below
    // runs while the table is being read.
    std::vector<QString> stored;
    {
        ZeltoSqliteStatement select = db.prepareKept(kSelectPictureIds);
        while (select.step())
            stored.push_back(select.text(0));
    }
    for (const QString& id : stored)
        if (!pictures.contains(id))
            db.prepareKept(kDeletePicture).bind(1, id).run();
    // A stored id keeps its row untouched, its text not compared, so an id must go on standing for
    // the same picture.
    for (const auto& [id, image] : pictures) {
        if (std::find(stored.begin(), stored.end(), id) != stored.end())
            continue;
        const std::string entry = ZeltoDemoPictures::entryText(id, image);
        db.prepareKept(kInsertPicture).bind(1, id).bindBlobInPlace(2, entry).run();
    }
}

size_t picturesSize(const ZeltoDemoPictures::Table& pictures)
{
    if (pictures.empty())
        return 0;
    // The member takes the place of the pieces' closing brace, hence the 1 taken off. The loop
    // counts a comma after each entry and the return drops the last: entries of 100 and 200 bytes
    // add 302, then lose 1, for 301.
    size_t size = ZeltoDemoPictures::kMemberOpening.size() + ZeltoDemoPictures::kMemberClosing.size() - 1;
    for (const auto& [id, image] : pictures)
        size += ZeltoDemoPictures::entryText(id, QString()).size() + size_t(image.size()) + 1;
    return size - 1;
}

}  // namespace ZeltoDemoStoredRows

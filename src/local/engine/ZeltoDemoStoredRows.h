#pragma once

#include <cstddef>
#include <vector>

#include "domain/ZeltoDemoPictures.h"
#include "local/engine/ZeltoDemoPieces.h"
#include "local/engine/ZeltoDemoStoredDocument.h"

class ZeltoSqlite;

// The rows of a local register's SQLite file that hold its document in
// pieces (ZeltoDemoRepository): `demo_piece`, the pieces its list names, and
// `demo_picture`, each picture of its "pictures" member once, handed to
// ZeltoDemoStoredDocument to read, and the pictures written beside the
// pieces of a document being stored. Each works inside the caller's
// transaction on the connection it is given; a row a list names that the
// file lacks is a damaged document (ZeltoDemoStoredDocument::unreadable()),
// not a failure of the disk.
namespace ZeltoDemoStoredRows {

// The rows of the document whose list is `list`, at most `limit` bytes. The
// pieces' sizes are read, in one pass, only when asked for; the readers
// read through `db`, which must outlive them.
ZeltoDemoStoredDocument::Rows read(ZeltoSqlite& db, std::vector<ZeltoDemoPieces::Piece> list, size_t limit);
// `rows` with each picture's entry its id alone, the picture left out: the
// pictures' rows, most of the bytes of a business with photos, are not read.
ZeltoDemoStoredDocument::Rows withoutPictures(ZeltoSqlite& db, ZeltoDemoStoredDocument::Rows rows);

// Stores the pictures of the document just written: each of `pictures` not
// stored yet, and none that it no longer references.
void storePictures(ZeltoSqlite& db, const ZeltoDemoPictures::Table& pictures);
// What the pictures add to the document's size, their texts counted by
// their length (data URLs are ASCII).
size_t picturesSize(const ZeltoDemoPictures::Table& pictures);

}  // namespace ZeltoDemoStoredRows

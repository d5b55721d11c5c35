#pragma once

#include <QString>

#include "platform/JsonValue.h"

// The free local business as the program left it on disk, read without the
// program's repository: the one row of the file's document table, and when
// that row is a list of pieces ("ZELTO-PIECES-1", then each piece's row and
// size), the piece rows joined back in the list's order; the bytes read as
// JSON. A day's check trusts this reading, not the program's own.
namespace FreeLocalFile {

// Throws std::runtime_error naming what could not be read.
JsonValue document(const QString& path);

}  // namespace FreeLocalFile

#pragma once

#include <QByteArray>

#include "platform/JsonValue.h"

// JSON for a person to read: every member and element on a line of its own,
// two spaces deeper per level, ": " after each key, keys sorted by
// character code at every level when asked. Strings and numbers are written
// by JsonStreamWriter, so numbers keep their text ("12.50" stays 12.50),
// which a QJsonDocument would read as doubles.
namespace JsonIndentedWriter {

QByteArray write(const JsonValue& value, bool sortedKeys);

}  // namespace JsonIndentedWriter

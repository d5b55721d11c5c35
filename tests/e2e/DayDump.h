#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"

// Reading the whole-shop fake's dump, as every day's check does: its rows
// and texts, absent read as empty, and the doubles it counted by content.
namespace DayDump {

// The rows of `object`'s array `key`; none when absent or not an array.
const JsonValue::Array& rows(const JsonValue& object, std::string_view key);
// The text of `object`'s `key`; empty when absent or not a text.
QString text(const JsonValue& object, std::string_view key);
// The whole number of `object`'s `key`; 0 when absent or not one.
int64_t whole(const JsonValue& object, std::string_view key);
// An amount as a screen prints it ("$1,234.50"), in cents.
std::optional<int64_t> printedCents(QString printed);
// "double KIND: COUNT" for every kind of write the service counted more
// than once.
QStringList doubles(const JsonValue& dump);
// The doubles, then "unanswered: REQUEST" for every request the service had
// no answer for (a route it lacks, or a generic answer).
QStringList serviceFaults(const JsonValue& dump);

}  // namespace DayDump

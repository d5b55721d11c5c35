#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include <QString>
#include <QStringList>

#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonValue.h"

// Reading the web service's JSON the way a strict decoder does: a required
// key that is missing or null, or a value of the wrong type, throws
// JsonError; optional keys read a missing key and null alike.
namespace ZeltoConnectedJson {

// Every record that crosses the trust boundary decodes through one of these
// specialisations, which return a fully valid record or throw.
template <typename T>
T fromJson(const JsonValue& json);

const JsonValue& object(const JsonValue& value, std::string_view what);
const JsonValue& required(const JsonValue& object, std::string_view key);
// Nothing for a missing key or null.
const JsonValue* optional(const JsonValue& object, std::string_view key);

QString string(const JsonValue& value, std::string_view key);
bool boolean(const JsonValue& value, std::string_view key);
// A JSON number that is a whole number fitting in 64 bits.
int64_t integer(const JsonValue& value, std::string_view key);

QString requiredString(const JsonValue& object, std::string_view key);
std::optional<QString> optionalString(const JsonValue& object, std::string_view key);
bool requiredBool(const JsonValue& object, std::string_view key);
std::optional<bool> optionalBool(const JsonValue& object, std::string_view key);
int64_t requiredInteger(const JsonValue& object, std::string_view key);
std::optional<int64_t> optionalInteger(const JsonValue& object, std::string_view key);
const JsonValue::Array& requiredArray(const JsonValue& object, std::string_view key);
QStringList requiredStrings(const JsonValue& object, std::string_view key);

// Throws JsonError when an object names a key twice.
void requireUniqueKeys(const JsonValue& object);

JsonValue optionalText(const std::optional<QString>& text);

// Runs `decode` over a reply of the service. A reply it cannot read (a
// JsonError, or any other failure without a sentence of its own) is the
// service's fault and is told as invalidResponse; the program's own
// refusals pass unchanged.
template <typename Decode>
auto decodedReply(Decode&& decode) -> decltype(decode())
{
    try {
        return decode();
    } catch (const ZeltoDescribedError&) {
        throw;
    } catch (const std::exception&) {
        throw ZeltoConnectedError::invalidResponse();
    }
}

}  // namespace ZeltoConnectedJson

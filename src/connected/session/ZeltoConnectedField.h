#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// The rules every identifier and token of the connected session must meet.
namespace ZeltoConnectedField {

constexpr int64_t kIdentifierBytes = 200;
constexpr int64_t kRefreshTokenBytes = 4096;
constexpr int64_t kAccessTokenBytes = 16384;

// Not empty, at most `maximumBytes` in UTF-8, and no control, format,
// separator, white-space or line-break character.
bool secret(const QString& text, int64_t maximumBytes);
// secret() with 200 bytes.
bool identifier(const QString& text);
// The absolute text of an https address with a host and no user or
// password; nothing for anything else.
std::optional<QString> httpsURL(const QString& text);

}  // namespace ZeltoConnectedField

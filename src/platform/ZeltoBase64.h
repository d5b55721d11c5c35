#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace ZeltoBase64 {

// Standard Base64 with its padding and nothing else (no line breaks, no
// spaces, no missing "="): the bytes, or nothing for anything else and for
// an empty text.
std::optional<QByteArray> strictDecoded(const QByteArray& text);

// Base64url without padding: "-" and "_" in place of "+" and "/", no "=".
// 32 bytes give 43 characters, 64 bytes 86.
QByteArray urlEncoded(const QByteArray& bytes);
inline QString urlEncodedText(const QByteArray& bytes) { return QString::fromLatin1(urlEncoded(bytes)); }
// Unpadded base64url read strictly: nothing for an empty text, any
// character outside A-Z a-z 0-9 "-" "_" (so no "=", "+", "/" or white
// space), a length no encoding gives, or trailing bits that are not zero
// (the bytes must encode back to exactly the text).
std::optional<QByteArray> strictUrlDecoded(const QByteArray& text);

}  // namespace ZeltoBase64

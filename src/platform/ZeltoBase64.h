#pragma once

#include <optional>

#include <QByteArray>

namespace ZeltoBase64 {

// Standard Base64 with its padding and nothing else (no line breaks, no
// spaces, no missing "="): the bytes, or nothing for anything else and for
// an empty text.
std::optional<QByteArray> strictDecoded(const QByteArray& text);

}  // namespace ZeltoBase64

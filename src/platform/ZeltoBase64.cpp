/*
 * Decodes standard and URL-safe Base64 strictly and encodes the URL-safe form. URL-safe text is
 * translated to the standard alphabet, padded, sent through the standard decoder and then checked
 * by encoding it back.
 */
#include "platform/ZeltoBase64.h"

namespace ZeltoBase64 {

namespace {

bool isBase64Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::optional<QByteArray> strictDecoded(const QByteArray& text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    // At most two trailing "=" count as padding; a third fails the letter check below: "A===" has
    // padding 2 and is refused at its second character.
    qsizetype padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    for (qsizetype i = 0; i < text.size() - padding; ++i)
        if (!isBase64Letter(text[i]))
            return std::nullopt;
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

QByteArray urlEncoded(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> strictUrlDecoded(const QByteArray& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return std::nullopt;
    QByteArray padded = text;
    padded.replace('-', '+').replace('_', '/');
    // Two characters past a group gain "==", three gain "=". A single one would need "===", which
    // strictDecoded refuses.
    while (padded.size() % 4 != 0)
        padded.append('=');
    std::optional<QByteArray> decoded = strictDecoded(padded);
    // Re-encoding refuses a length of one character past a group and bits
    // beyond the last byte that carry nothing: one token, one spelling.
    if (!decoded || urlEncoded(*decoded) != text)
        return std::nullopt;
    return decoded;
}

}  // namespace ZeltoBase64

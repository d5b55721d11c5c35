/*
 * Checks colours and logo bytes, and converts between them and the texts that travel. payload
 * gates all of its input before it builds the body; storedLogo goes the other way, from a stored
 * text to PNG bytes. Both use validatePNG, so a sent logo and a shown one meet the same limits.
 */
#include "admin/branding/ZeltoBrandingAdminWire.h"

#include <algorithm>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "platform/JsonStreamWriter.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoBase64.h"

namespace ZeltoBrandingAdminWire {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

bool hex(const QString& text)
{
    // The length is tested first, so an empty text never reaches front().
    if ((text.size() != 4 && text.size() != 7) || text.front() != u'#')
        return false;
    return std::all_of(text.begin() + 1, text.end(), isHexDigit);
}

bool validatePNG(const QByteArray& data)
{
    return ZeltoLocalRaster::raster(data, ZeltoLocalRaster::Format::png, kLogoLimits).has_value();
}

QByteArray payload(const QString& primary, const QString& secondary,
                   const std::map<ZeltoBrandingAdminVariant, QByteArray>& images)
{
    bool valid = hex(primary) && hex(secondary);
    for (auto it = images.begin(); valid && it != images.end(); ++it)
        valid = validatePNG(it->second);
    if (!valid)
        throw ZeltoTaxAdminFailure(QString::fromUtf8(kRefused));
    JsonValue body = JsonValue::emptyObject();
    body.append("primary_color", JsonValue(primary));
    body.append("secondary_color", JsonValue(secondary));
    const std::string_view prefix(kDataURIPrefix);
    for (const auto& [variant, bytes] : images) {
        const QByteArray encoded = bytes.toBase64();
        std::string text;
        text.reserve(prefix.size() + size_t(encoded.size()));
        text.append(prefix);
        text.append(encoded.constData(), size_t(encoded.size()));
        body.append(std::string(ZeltoBrandingAdminVariants::rawValue(variant)), JsonValue(std::move(text)));
    }
    JsonWriteOptions options;
    // Sorting ignores the order of the appends: darkDataUri is written before primary_color
    // although it was appended after it.
    options.sortedKeys = true;
    JsonStreamWriter writer(options);
    // Room for the whole body at once: three logos make it about 8 MB,
    // which growing step by step would copy again and again.
    size_t room = 96 + size_t(primary.size() + secondary.size());
    // Base64 writes 4 characters for each started group of 3 bytes: 4 bytes give (4 + 2) / 3 * 4 =
    // 8. The 32 covers the key and its punctuation.
    for (const auto& [variant, bytes] : images)
        room += 32 + prefix.size() + size_t((bytes.size() + 2) / 3 * 4);
    writer.reserve(room);
    writer.value(body);
    return writer.takeBytes();
}

std::optional<QByteArray> storedLogo(const QString& text)
{
    // UTF-8 never takes fewer bytes than UTF-16 code units, so a text this
    // long is refused before anything is converted.
    if (text.size() > kMaxStoredBytes)
        return std::nullopt;
    QByteArray utf8 = text.toUtf8();
    // A text that fits in UTF-16 units can still be too long here, since one unit may take three
    // bytes in UTF-8.
    if (utf8.size() > kMaxStoredBytes)
        return std::nullopt;
    if (utf8.startsWith(kDataURIPrefix))
        utf8.remove(0, qsizetype(std::string_view(kDataURIPrefix).size()));
    std::optional<QByteArray> bytes = ZeltoBase64::strictDecoded(utf8);
    if (!bytes || !validatePNG(*bytes))
        return std::nullopt;
    return bytes;
}

}  // namespace ZeltoBrandingAdminWire

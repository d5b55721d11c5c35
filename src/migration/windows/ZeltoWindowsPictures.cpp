/*
 * Checks the embedded pictures of a file and resolves the picture references of products against
 * them. raster() turns one asset into a data URL, and photo() looks such URLs up by path in the
 * table it is given, so assets have to be processed before products and order lines. Pictures that
 * fail raise a Failure, while an unusable name merely becomes absent.
 */
#include "migration/windows/ZeltoWindowsPictures.h"

#include "domain/ZeltoJsonRecord.h"
#include "domain/ZeltoLocalRaster.h"
#include "local/engine/ZeltoLocalText.h"
#include "migration/windows/ZeltoWindowsBackupFailure.h"
#include "platform/ZeltoCrypto.h"

namespace ZeltoWindowsPictures {

namespace {

[[noreturn]] void damaged()
{
    throw ZeltoWindowsBackup::Failure::incompatible(
        QStringLiteral("Una imagen del archivo portable está dañada o no se puede validar."));
}

constexpr qsizetype kMaxPathBytes = 512;
constexpr qsizetype kMaxNameLength = 160;

}  // namespace

QString raster(const ZeltoWindowsBackup::Asset& asset)
{
    const QString& path = asset.path;
    // The path has to start with exactly one slash; its limit counts UTF-8 bytes, not characters.
    if (!path.startsWith(u'/') || path.startsWith(QLatin1String("//")) || path.toUtf8().size() > kMaxPathBytes)
        damaged();
    const QString prefix = QStringLiteral("image/");
    if (!asset.mime.startsWith(prefix))
        damaged();
    // For "image/png" the part "png" selects the format. The whole type then has to equal that
    // format's own MIME text.
    const std::optional<ZeltoLocalRaster::Format> format =
        fromRaw<ZeltoLocalRaster::Format>(asset.mime.mid(prefix.size()).toStdString());
    if (!format || ZeltoLocalRaster::mime(*format) != asset.mime)
        damaged();
    const std::optional<ZeltoLocalRaster::File> file =
        ZeltoLocalRaster::decode(*format, QString::fromLatin1(asset.base64));
    if (!file)
        damaged();
    // The digest covers the decoded bytes, not the Base64 text. It is compared in URL-safe Base64
    // without padding, 43 characters for 32 bytes, and letter case counts.
    const QByteArray digest = ZeltoCrypto::sha256(file->data).toBase64(QByteArray::Base64UrlEncoding
                                                                       | QByteArray::OmitTrailingEquals);
    if (asset.sha256 != QLatin1String(digest))
        damaged();
    return file->inlineText();
}

// The order of the tests decides: placeholders come before the table, and the table before the
// samples, so an asset stored under a sample's path wins over the packaged picture.
std::optional<QString> photo(const std::optional<QString>& value, const AssetTable& assets, bool quick)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    if (*value == QLatin1String("/images/product-placeholder.svg") || *value == QLatin1String("/brand/quembino-light.svg"))
        return std::nullopt;
    // Only quick lines may use this picture as a placeholder; on another product it has to be an
    // asset in the table.
    if (quick && *value == QLatin1String("/brand/zelto-isotype.svg"))
        return std::nullopt;
    const auto asset = assets.constFind(*value);
    if (asset != assets.constEnd())
        return *asset;
    if (const std::optional<ZeltoLocalRaster::File> inlined = ZeltoLocalRaster::dataURL(*value))
        return inlined->inlineText();
    // The Windows edition's own sample pictures, by the packaged name of the
    // same picture here.
    if (*value == QLatin1String("/images/agua.webp"))
        return QStringLiteral("agua");
    if (*value == QLatin1String("/images/americano.webp"))
        return QStringLiteral("americano");
    if (*value == QLatin1String("/images/capuchino.webp"))
        return QStringLiteral("capuchino");
    throw ZeltoWindowsBackup::Failure::incompatible(
        QStringLiteral("Una foto no está incluida o no tiene un formato JPG, PNG o WebP válido."));
}

// An unusable name is no failure here: the sale converter falls back to another name or leaves the
// field absent.
std::optional<QString> printableName(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString name = ZeltoLocalText::trimmed(*text);
    // The length is taken after trimming, so outer spaces do not count towards the limit.
    if (name.isEmpty() || name.size() > kMaxNameLength || ZeltoLocalText::hasControlCharacter(name))
        return std::nullopt;
    return name;
}

}  // namespace ZeltoWindowsPictures

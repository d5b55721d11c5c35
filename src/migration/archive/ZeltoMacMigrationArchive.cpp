/*
 * Turns the free local business into the single JSON archive that the migration uploads, or
 * refuses with a message for the person when something could not be carried unchanged. build()
 * checks the state and a cheap size estimate, then snapshotText() maps each record through one
 * Builder, which gathers picture assets and negative stock as a side effect of the mapping. The
 * assets, the backup and the snapshot are then joined in a wrapper whose exact size is computed
 * before it is written. Order matters: the backup inside the wrapper and the asset list are right
 * only once every record has been mapped. Money sums go through add() and multiply(), which throw
 * on overflow.
 */
#include "migration/archive/ZeltoMacMigrationArchive.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QStringList>
#include <QTimeZone>

#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoDemoPictures.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoLocalRaster.h"
#include "domain/ZeltoMoney.h"
#include "domain/ZeltoSamplePictures.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/engine/ZeltoLocalClassification.h"
#include "local/freelocal/ZeltoFreeBackup.h"
#include "migration/archive/ZeltoMacMigrationEstimate.h"
#include "migration/archive/ZeltoMacMigrationPhoto.h"
#include "platform/JsonNumber.h"
#include "platform/JsonStreamWriter.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"

namespace {

// Every text of the archive is written with these options. quotedSize() counts a slash as one
// byte, so turning escapeSlashes on would make the size computed in build() too small.
const JsonWriteOptions kSorted{.sortedKeys = true, .escapeSlashes = false};

// The service keeps measures and commissions as decimals of this range and
// precision; anything else would be changed on the way.
constexpr int64_t kMaxMeasure = 99'999'999;
// Decimal places allowed for lengths, weights and volumes, for example 0.000000001; exactDecimal()
// refuses a tenth.
constexpr int kMeasureDecimals = 9;
constexpr int kCommissionDecimals = 6;
// The largest signed 32-bit integer, used in product() as the upper bound for units per package
// and for service minutes.
constexpr int64_t kMaxServiceInteger = 2'147'483'647;

// Returns only the text, unlike the refusals below; build() wraps it in the error, and uses it for
// each of its three entry conditions.
QString shiftRefusal()
{
    return QStringLiteral("Cierra el turno de Zelto Ondravel antes de preparar la migración.");
}

// Thrown by Builder::product() when a quick product stands in the catalog instead of an order
// line, or when what follows its prefix is not a UUID.
ZeltoError quickRefusal()
{
    return ZeltoError::invalid(QStringLiteral("El producto rápido perdió su identidad original."));
}

// Thrown by Builder::image() when a picture is neither a readable data URL nor a packaged sample.
// The whole build stops, so no archive leaves with a picture silently dropped.
ZeltoError pictureRefusal()
{
    return ZeltoError::invalid(
        QStringLiteral("No se pudo preservar una foto del catálogo. Revisa la imagen antes de migrar."));
}

// Thrown by Builder::sale() for a sale with no payment part or with several, since its JSON has
// room for exactly one method.
ZeltoError paymentRefusal()
{
    return ZeltoError::invalid(QStringLiteral("Hay un pago local fuera del formato compatible con la migración."));
}

// The local engine keeps one totals line per order line and amounts far
// inside 64 bits; a sale that breaks either is refused rather than carried
// with figures that no longer add up.
ZeltoError amountsRefusal()
{
    return ZeltoError::invalid(
        QStringLiteral("Los importes de una venta no corresponden a sus partidas. El negocio local se conserva."));
}

// What the photos of the business take of the archive (Base64 characters),
// and what of it Inventario could give up: the photos no order line
// carries. The sales keep the photo each product had.
struct Photos {
    // How many of the heaviest a refusal names.
    static constexpr size_t kNamed = 3;

    // Counts distinct photo assets, not products: two products with the same photo add one.
    int64_t count = 0;
    int64_t bytes = 0;
    // Base64 characters of photos found in the catalog and on no order line. This is the most that
    // editing Inventario can free.
    int64_t catalogOnlyBytes = 0;
    // What of it the sales keep: held orders and the order under way can
    // go, the sales cannot.
    int64_t salesBytes = 0;
    // The heaviest, heaviest first, each by the name of the first product
    // met with it and its Base64 characters.
    std::vector<std::pair<QString, int64_t>> heaviest;

    // Covers sales, held orders and the order under way together. With 10 MB of photos of which 4
    // MB are catalog only, it gives 6 MB.
    int64_t soldBytes() const { return bytes - catalogOnlyBytes; }
};

// Shares the rounding and format of the estimate, so its messages and those of this archive show a
// size the same way.
QString megabytes(int64_t bytes,
                  ZeltoMacMigrationEstimate::Rounding rounding = ZeltoMacMigrationEstimate::Rounding::nearest)
{
    return ZeltoMacMigrationEstimate::megabytes(bytes, rounding);
}

// "«Pastel» (0.2 MB)", "«Pastel» (0.2 MB) y «Flan» (0.1 MB)", "«A» (…), «B» (…) y «C» (…)".
QString heaviestText(const Photos& photos)
{
    // Needs at least one photo: with an empty list the takeLast() below would have nothing to
    // take. Its caller asks for it only when the photo count is above zero, and Builder::photos()
    // then names at least one.
    QStringList named;
    for (const auto& [name, bytes] : photos.heaviest)
        named.append(QStringLiteral("«%1» (%2 MB)").arg(name, megabytes(bytes)));
    if (named.size() == 1)
        return QStringLiteral(" La foto más pesada es la de %1.").arg(named.front());
    // The last name is taken out so that it can follow "y" while the others are joined by commas.
    // Both go into one arg() call, which replaces in a single pass, so a product name containing
    // "%2" is left as it is.
    const QString last = named.takeLast();
    return QStringLiteral(" Las fotos más pesadas son las de %1 y %2.").arg(named.join(QStringLiteral(", ")), last);
}

// A wrapper over the limit is refused, with what takes its room: the
// records and the photos, the heaviest photos by product; then that
// nothing will make it fit when the sales and closures and the photos the
// sales keep pass the limit by themselves, or the least that photos no sale or
// order keeps must add up to for it to fit once they leave Inventario, or
// that the photos the sales and orders keep are already too many for that.
ZeltoError sizeRefusal(size_t wrapper, const Photos& photos, const ZeltoMacMigrationEstimate& estimate)
{
    // The branches below run from the hopeless case to the one the person can solve, and the first
    // that matches decides the advice.
    constexpr int64_t kLimit = ZeltoMacMigrationArchive::kMaxBytes;
    QString refused = QString::fromUtf16(ZeltoMacMigrationEstimate::kTooLarge);
    // All that is not photo characters counts as records, including the backup, the quoting and
    // any packaged pictures. The subtraction is right because each photo travels once, in the
    // assets, while the backup inside only names its path.
    const QString records = megabytes(int64_t(wrapper) - photos.bytes);
    if (photos.count == 0) {
        refused += QStringLiteral(" Las ventas, los cierres de caja y los demás registros ocupan %1 MB del respaldo, que "
                                  "admite hasta 25 MB.")
                       .arg(records);
    } else {
        refused += QStringLiteral(" Las ventas, los cierres de caja y los demás registros ocupan %1 MB del respaldo y "
                                  "sus %2 fotos de productos %3 MB, y el respaldo admite hasta 25 MB.")
                       .arg(records, ZeltoMoney::locale().toString(qlonglong(photos.count)), megabytes(photos.bytes))
                   + heaviestText(photos);
    }
    // What must go for the archive to fit. If the wrapper is 3 MB over and catalog-only photos
    // take 4 MB, the advice is to remove at least 3 MB of them; if they take only 2 MB, that
    // advice would not help and is skipped.
    const int64_t over = int64_t(wrapper) - kLimit;
    if (estimate.historyBytes + photos.salesBytes > kLimit)
        return ZeltoError::invalid(refused + ZeltoMacMigrationEstimate::nothingFits(photos.salesBytes > 0));
    // The needed amount is rounded up, because rounding to nearest could tell the person to remove
    // slightly less than the excess. arg() applies to the new literal alone, so product names
    // already in the refusal are never scanned for markers.
    if (photos.count > 0 && photos.catalogOnlyBytes >= over)
        return ZeltoError::invalid(refused
                                   + QStringLiteral(" Quita de Inventario fotos que no tenga ninguna venta ni orden y "
                                                    "que sumen al menos %1 MB, y vuelve a preparar la migración.")
                                         .arg(megabytes(over, ZeltoMacMigrationEstimate::Rounding::up)));
    // Reached when removing every catalog-only photo would still leave the archive over the limit.
    if (photos.soldBytes() > 0)
        return ZeltoError::invalid(refused
                                   + QStringLiteral(" Las ventas y órdenes registradas conservan la foto que tenía cada "
                                                    "producto (%1 MB), así que quitar fotos de Inventario no basta "
                                                    "para que quepa.")
                                         .arg(megabytes(photos.soldBytes())));
    // What remains is a business without photos, or one whose photos are all catalog only and
    // weigh less than the excess. The sizes are given without further advice.
    return ZeltoError::invalid(refused);
}

// The label is the field's name as the person reads it, so the message leads to the field to
// correct. Label and product name are replaced in one arg() call, which keeps a percent sign in
// the label from being taken for a marker.
ZeltoError catalogLimit(const QString& label, const QString& productName)
{
    return ZeltoError::invalid(QStringLiteral("Revisa el campo «%1» de «%2». El valor excede el rango o la precisión "
                                              "de Quembino. El negocio local se conserva.")
                                   .arg(label, productName));
}

// Sums two amounts in cents. The builtin returns true on overflow, where a plain signed addition
// would be undefined behaviour, and the sale is then refused.
int64_t add(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw amountsRefusal();
    return sum;
}

// The counterpart of add() for unit price times quantity: 1250 cents by 3 gives 3750, and a
// product beyond 64 bits is refused.
int64_t multiply(int64_t a, int64_t b)
{
    int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        throw amountsRefusal();
    return product;
}

// An object whose members are moved in: braced lists copy every value they
// hold, which for a sale would copy its order, lines and products again at
// each level.
class Members {
public:
    // The count only reserves room; appending more members than announced still works.
    explicit Members(size_t count) { m_json.object().reserve(count); }
    // Returns the object itself so that calls can be chained. Members keep the order of the calls
    // here, and the sorted writer orders them later.
    Members& operator()(const char* key, JsonValue value)
    {
        m_json.append(key, std::move(value));
        return *this;
    }
    // Empties the object, so it has to be the last call of a chain.
    JsonValue take() { return std::move(m_json); }

private:
    // Starts as an empty object because the constructor asks for its member list at once.
    JsonValue m_json{JsonValue::Object{}};
};

// The one spelling of identifiers in the archive, lowercase and without braces. cashControls()
// uses the same text for its keys and for shiftId, so the two always match.
JsonValue uuid(const QUuid& id)
{
    return JsonValue(id.toString(QUuid::WithoutBraces).toLower());
}

// Converted to UTC first, so the text carries milliseconds and ends in Z whatever time zone this
// computer has.
JsonValue date(const ZeltoDate& value)
{
    return JsonValue(value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
}

// The free business has a single place and register, so each order and closed shift carries these
// same fixed identifiers.
JsonValue scope()
{
    return JsonValue(JsonValue::Object{{"branchId", "zelto-local"},
                                       {"branchName", "Local"},
                                       {"registerId", "zelto-local-register"},
                                       {"registerName", "Caja local"}});
}

// Compares with ASCII ranges on purpose: QChar's own digit test would also accept digits of other
// scripts.
bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// 8-4-4-4-12 hexadecimal digits, either case.
bool isUuidText(const QString& text)
{
    // The length is checked first, which also makes the fixed dash positions below safe to read.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23, and the last
        // twelve digits end the text at 36.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHex(text[i]))
            return false;
    }
    return true;
}

// A decimal the service keeps exactly: within [0, max], at most `decimals`
// places, and the same after a trip through the shortest double text.
std::optional<JsonValue> exactDecimal(const ZeltoDecimal& value, int64_t max, int decimals)
{
    // Zero and the maximum itself are accepted.
    if (value.isNegative() || value > *ZeltoDecimal::parse(std::to_string(max)))
        return std::nullopt;
    // Moving the point by the allowed places must leave a whole number. With 9 places, 2.5 becomes
    // 2500000000 and passes, while 1.0000000001 becomes 1000000000.1 and is refused.
    const std::optional<ZeltoDecimal> scaled = value.shifted(decimals);
    if (!scaled || !scaled->isInteger())
        return std::nullopt;
    // The value can fit the range and the places and still be lost by a reader that parses numbers
    // as doubles. Near 99999999 neighbouring doubles are about 0.000000015 apart, so
    // 99999999.123456789 comes back as a shorter number and is refused.
    const std::string text = value.toString();
    const double asDouble = JsonNumber::toDouble(text);
    const std::optional<ZeltoDecimal> back = ZeltoDecimal::parse(JsonValue::fromDouble(asDouble).numberText());
    if (!back || *back != value)
        return std::nullopt;
    // Writes the decimal's own text, not the double, which served only for the test.
    return JsonValue::number(text);
}

// One build: the pictures met so far by path, and the catalog's negative
// stock by product id.
class Builder {
public:
    // A null line means a catalog product; otherwise the product is the copy kept by that order
    // line, priced as it was sold.
    JsonValue product(const ZeltoProduct& product, const ZeltoOrderLine* line);
    JsonValue order(const ZeltoOrder& order);
    JsonValue sale(const ZeltoSale& sale);
    JsonValue closedShift(const ZeltoShift& shift);
    // Expects every sale to have passed through sale() first, which guarantees one payment part
    // each.
    JsonValue cashControls(const ZeltoDemoState& state);
    // The asset path of `product`'s picture; `sold`: the product of an
    // order line.
    QString image(const ZeltoProduct& product, bool sold);
    // What the photos take of the archive, once every record is mapped.
    Photos photos() const;

    // Keyed by asset path, which holds the digest of the content, so identical pictures collapse
    // into one asset. Being an ordered map, it also fixes the order of the assets in the archive.
    std::map<QString, JsonValue> assets;
    // Filled only from catalog products with stock below zero; snapshotText() writes it as
    // inventoryAdjustments.
    std::map<QString, int64_t> adjustments;
    // The asset path of each picture met, by its id (ZeltoDemoPictures) or
    // its packaged name: a photo carried by many lines is read and brought
    // down once.
    std::unordered_map<QString, QString> paths;
    // The asset path of each photo, by id: the backup inside names a photo
    // by the asset that carries it, which a restore of the archive takes
    // back as the asset holds it.
    std::unordered_map<QString, QString> restorable;
    // The Base64 characters of each photo's asset by its path, and the paths
    // an order line carries.
    std::map<QString, int64_t> photoBytes;
    // Holds paths from sales, held orders and the current order alike; salePaths is the part of it
    // that comes from sales.
    std::set<QString> soldPaths;
    // Those a sale's line carries, and whether the lines mapped now are a
    // sale's.
    std::set<QString> salePaths;
    // image() cannot tell a sale from a held order by its arguments, so snapshotText() raises this
    // flag just while it maps the sales.
    bool mappingSales = false;
    // The name of the first product met with each photo, by its path.
    std::map<QString, QString> photoNames;
    // Told of each photo made ready, of photoCount.
    const ZeltoMacMigrationArchive::Watch* watch = nullptr;
    // The total comes from the estimate and is set only when someone watches the photos;
    // photosReady counts up towards it.
    int64_t photoCount = 0;
    int64_t photosReady = 0;
};

// Returns an empty text for a product without picture. The first time a picture is met it is read,
// converted and stored as an asset; later calls find its path in the cache. The watch pointer must
// be set before the first call.
QString Builder::image(const ZeltoProduct& product, bool sold)
{
    const std::optional<QString>& picture = product.image;
    if (!picture || picture->isEmpty())
        return {};
    const bool photo = ZeltoDemoPictures::isInline(*picture);
    // The slash sets packaged names apart from photo ids, since both are keys of the same map.
    const QString key = photo ? ZeltoDemoPictures::idOf(*picture) : u'/' + *picture;
    auto known = paths.find(key);
    if (known == paths.end()) {
        // Asked before the costly work on a photo not met before, so a stop takes effect between
        // photos. The exception leaves build() with nothing returned.
        if (photo && watch->stopped && watch->stopped())
            throw ZeltoCancelled();
        std::optional<ZeltoLocalRaster::File> file = ZeltoLocalRaster::dataURL(*picture);
        if (file)
            file = ZeltoMacMigrationPhoto::carried(*file);
        // Any other text is looked up among the pictures packaged with the
        // program, never opened as a path: a name read from a restored
        // document must not reach the file system.
        if (!file && ZeltoSamplePictures::isSample(*picture))
            file = ZeltoLocalRaster::raster(ZeltoSamplePictures::bytes(*picture), ZeltoLocalRaster::Format::png);
        if (!file)
            throw pictureRefusal();
        // The extension follows the format of the file actually carried, which the conversion
        // above may have replaced.
        const QString ext = QString::fromLatin1(rawValue(file->format));
        const QString digest = ZeltoMacMigrationArchive::digest(file->data);
        const QString path = QStringLiteral("/macos-assets/") + digest + u'.' + ext;
        std::string base64 = file->data.toBase64().toStdString();
        // Packaged pictures stay out of these maps, so they are not counted as photos and the
        // backup keeps their names. try_emplace keeps the first entry: when two photo ids end in
        // the same bytes, the size is counted once and the first product names it.
        if (photo) {
            photoBytes.try_emplace(path, int64_t(base64.size()));
            photoNames.try_emplace(path, product.name);
            restorable.try_emplace(key, path);
        }
        // Two different keys can reach the same path, and writing it again changes nothing because
        // the path is derived from the content.
        assets.insert_or_assign(path, JsonValue(JsonValue::Object{{"path", path},
                                                                  {"mime", ZeltoLocalRaster::mime(file->format)},
                                                                  {"sha256", digest},
                                                                  {"base64", std::move(base64)}}));
        known = paths.try_emplace(key, path).first;
        if (photo && watch->photos)
            watch->photos(++photosReady, photoCount);
    }
    // Marked on every call, outside the first-time block: the catalog is mapped before the orders,
    // so a sold photo is usually in the cache already and would otherwise pass for catalog only.
    if (sold)
        soldPaths.insert(known->second);
    if (sold && mappingSales)
        salePaths.insert(known->second);
    return known->second;
}

// Meaningful only after all orders are mapped, because a photo counts as catalog only until an
// order line is seen with it. It reads the sizes and paths, not the assets, so it still works
// after build() has moved those out.
Photos Builder::photos() const
{
    Photos photos;
    std::vector<std::pair<int64_t, QString>> byWeight;
    for (const auto& [path, bytes] : photoBytes) {
        ++photos.count;
        photos.bytes += bytes;
        if (!soldPaths.contains(path))
            photos.catalogOnlyBytes += bytes;
        if (salePaths.contains(path))
            photos.salesBytes += bytes;
        // The weight goes first in the pair because the sort below compares it first.
        byWeight.emplace_back(bytes, path);
    }
    // Heaviest first; of two as heavy, the first path.
    std::sort(byWeight.begin(), byWeight.end(),
              [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    // Fewer photos than kNamed simply give a shorter list. Each path has a name because image()
    // fills both maps together.
    for (size_t i = 0; i < byWeight.size() && i < Photos::kNamed; ++i)
        photos.heaviest.emplace_back(photoNames.at(byWeight[i].second), byWeight[i].first);
    return photos;
}

// Maps a product of the catalog or of an order line. The same code serves both, so a limit that
// refuses a catalog product also refuses the copy kept in an old sale.
JsonValue Builder::product(const ZeltoProduct& product, const ZeltoOrderLine* line)
{
    JsonValue json(JsonValue::Object{});
    json.object().reserve(24);
    // A quick product exists only on an order line and has no catalog entry behind it. The prefix
    // has six characters, so mid(6) leaves the UUID.
    if (product.id.startsWith(QLatin1String("quick-"))) {
        const QString id = product.id.mid(6);
        if (!line || !isUuidText(id))
            throw quickRefusal();
        // Lowercased first, so the same UUID gives the same number however its letters were
        // written.
        const QByteArray digest = ZeltoCrypto::sha256(id.toLower().toUtf8());
        int64_t n = 0;
        // Builds a 48-bit number from the first six bytes, highest byte first: bytes 0, 0, 0, 0,
        // 1, 2 give 258 and so the identifier -258. The sign is always negative, and a result of
        // zero is raised to 1 before it is negated.
        for (int i = 0; i < 6; ++i)
            n = (n << 8) | int64_t(uint8_t(digest[i]));
        json.append("quickLineId", JsonValue(-std::max<int64_t>(n, 1)));
    }
    const int64_t stored = product.storedStock();
    // A catalog stock of -3 is written as stock 0 and kept here as -3, so the shortage is not
    // lost. Order lines are left out: theirs is an old copy, which must not replace the current
    // figure.
    if (!line && stored < 0)
        adjustments[product.id] = stored;
    const ZeltoProductInventoryDetails* details = product.inventoryDetails ? &*product.inventoryDetails : nullptr;
    const bool service = product.kind() == ZeltoInventoryProductKind::service;
    json.append("id", product.id);
    json.append("name", product.name);
    json.append("sku", product.sku);
    json.append("barcode", product.barcode);
    json.append("category", product.category);
    json.append("kind", service ? "service" : "product");
    json.append("stock", JsonValue(std::max<int64_t>(stored, 0)));
    // A service never tracks stock, and a product does only if it has a stock value at all; a
    // stock of zero still counts as tracked.
    json.append("trackInventory", !service && product.stock.has_value());
    // On a line this is the price charged, while order() writes the product's own price beside it
    // as basePriceCents.
    json.append("priceCents", JsonValue(line ? line->unitCents() : product.priceCents));
    json.append("costCents", JsonValue(details ? details->costCents : int64_t(0)));
    json.append("description", details ? details->description : QString());
    json.append("subcategory", details ? details->subcategory : QString());
    // Exempt is not the same as a zero rate: the first carries no rate at all, the second is
    // written as included with 0 basis points. totals() keeps the same distinction.
    if (details && details->taxExempt)
        json.append("tax", JsonValue(JsonValue::Object{{"kind", "exempt"}}));
    else
        json.append("tax", JsonValue(JsonValue::Object{{"kind", "included"}, {"basisPoints", JsonValue(product.taxBasisPoints)}}));
    json.append("image", image(product, line != nullptr));
    // Optional figures are left out when unset, not written as zero, which would read as a real
    // threshold.
    if (details && details->minimumStock)
        json.append("minStock", JsonValue(*details->minimumStock));
    if (details && details->reorderPoint)
        json.append("reorderPoint", JsonValue(*details->reorderPoint));
    if (details && details->measurements) {
        const ZeltoLocalProductMeasurements& measures = *details->measurements;
        for (const auto field : ZeltoLocalProductMeasurements::kFields) {
            const std::optional<ZeltoDecimal>& value = measures.value(field);
            if (!value)
                continue;
            std::optional<JsonValue> written = exactDecimal(*value, kMaxMeasure, kMeasureDecimals);
            if (!written)
                throw catalogLimit(ZeltoLocalProductMeasurements::label(field), product.name);
            // Indexed by the numeric value of the field, so the names must keep the order of that
            // enumeration; a field added or moved there has to be added or moved here too.
            static constexpr std::array<const char*, 9> kKeys{
                "unitLengthCm", "unitWidthCm",  "unitHeightCm", "unitWeightKg", "unitVolumeM3",
                "packLengthCm", "packWidthCm", "packHeightCm", "packWeightKg"};
            json.append(kKeys[size_t(field)], std::move(*written));
        }
        if (measures.packUnits) {
            // At least one unit per package; zero is refused and not taken as unset.
            if (*measures.packUnits < 1 || *measures.packUnits > kMaxServiceInteger)
                throw catalogLimit(QStringLiteral("Unidades por paquete"), product.name);
            json.append("packUnits", JsonValue(*measures.packUnits));
        }
    }
    if (details && details->serviceMeta) {
        const ZeltoLocalProductServiceMetadata& meta = *details->serviceMeta;
        JsonValue serviceJson(
            JsonValue::Object{{"requiresStaff", meta.requiresStaff}, {"notesTemplate", meta.notesTemplate}});
        if (meta.durationMinutes) {
            if (*meta.durationMinutes < 1 || *meta.durationMinutes > kMaxServiceInteger)
                throw catalogLimit(QStringLiteral("Duración del servicio"), product.name);
            serviceJson.set("durationMinutes", JsonValue(*meta.durationMinutes));
        }
        if (meta.commissionPercent) {
            // A percentage from 0 to 100 with up to six places: 12.5 passes, 100.01 does not.
            std::optional<JsonValue> written = exactDecimal(*meta.commissionPercent, 100, kCommissionDecimals);
            if (!written)
                throw catalogLimit(QStringLiteral("Comisión del servicio"), product.name);
            serviceJson.set("commissionPercent", std::move(*written));
        }
        json.append("serviceMeta", std::move(serviceJson));
    }
    return json;
}

// Missing contact fields become empty texts. Credit is written as disabled with zero limit and
// balance, whatever the customer.
JsonValue customer(const ZeltoCustomer& customer)
{
    const auto text = [](const std::optional<QString>& value) { return JsonValue(value.value_or(QString())); };
    return JsonValue(JsonValue::Object{{"id", customer.id},
                                       {"name", customer.name},
                                       {"email", text(customer.email)},
                                       {"phone", text(customer.phone)},
                                       {"whatsapp", text(customer.whatsapp)},
                                       {"address", text(customer.address)},
                                       {"creditEnabled", false},
                                       {"creditLimitCents", JsonValue(int64_t(0))},
                                       {"creditBalanceCents", JsonValue(int64_t(0))}});
}

// The unit of the value depends on the kind: cents for a fixed discount, basis points for a
// percentage, so 1000 is 10.00 pesos in one and 10 % in the other. Without a discount the value is
// not written.
JsonValue discount(const ZeltoDiscount& discount)
{
    switch (discount.kind) {
    case ZeltoDiscount::Kind::fixed:
        return JsonValue(JsonValue::Object{{"kind", "fixed"}, {"amountCents", JsonValue(discount.value)}});
    case ZeltoDiscount::Kind::percentage:
        return JsonValue(JsonValue::Object{{"kind", "percent"}, {"basisPoints", JsonValue(discount.value)}});
    case ZeltoDiscount::Kind::none:
        break;
    }
    return JsonValue(JsonValue::Object{{"kind", "none"}});
}

// Serves sales, held orders and the order under way. Mapping the lines also registers their
// pictures as sold, so it must run for each order before photos() is asked.
JsonValue Builder::order(const ZeltoOrder& order)
{
    JsonValue::Array lines;
    lines.reserve(order.lines.size());
    for (const ZeltoOrderLine& line : order.lines)
        lines.push_back(Members(3)("product", product(line.product, &line))
                            ("quantity", JsonValue(line.quantity))
                            ("basePriceCents", JsonValue(line.product.priceCents))
                            .take());
    // An order without creation date gets null, but one without sale date gets an empty text; the
    // two fields differ on purpose of their type and should not be unified.
    return Members(12)("id", uuid(order.id))
        ("number", JsonValue(order.number))
        ("scope", scope())
        ("createdAt", order.createdAt ? date(*order.createdAt) : JsonValue())
        ("customer", customer(order.customer))
        ("discount", discount(order.discount))
        ("note", order.notes)
        ("saleDate", order.saleDate ? date(*order.saleDate) : JsonValue(""))
        ("discountReason", order.discountReason.value_or(QString()))
        ("printReceipt", true)
        ("quoteMode", false)
        ("lines", JsonValue(std::move(lines)))
        .take();
}

// Basis points as the plain fraction they stand for: 1600 -> 0.16, 0 -> 0.
JsonValue rateFraction(int64_t basisPoints)
{
    // The point moves four places because 10000 basis points are the whole.
    const std::optional<ZeltoDecimal> rate = ZeltoDecimal::parse(std::to_string(basisPoints))->shifted(-4);
    return JsonValue::number(rate->toString());
}

bool isExempt(const ZeltoProduct& product)
{
    return product.inventoryDetails && product.inventoryDetails->taxExempt;
}

// Rebuilds the totals from the local engine's line results without computing tax again. Net, tax
// and discount are taken as stored; gross is unit price by quantity, and total is net plus tax.
JsonValue totals(const ZeltoSale& sale)
{
    const std::vector<ZeltoOrderLine>& orderLines = sale.order.lines;
    const std::vector<ZeltoTotals::Line>& totalsLines = sale.totals.lines;
    // Lines are paired by position below, so a different count would read past the end or join a
    // line to another's amounts.
    if (orderLines.size() != totalsLines.size())
        throw amountsRefusal();
    JsonValue::Array lines;
    JsonValue::Array summary;
    // Keeps positions, not pointers, because the summary array may move its entries as it grows.
    std::map<std::string, size_t> summaryIndex;
    int64_t gross = 0, discountSum = 0, net = 0, tax = 0;
    for (size_t i = 0; i < orderLines.size(); ++i) {
        const ZeltoOrderLine& line = orderLines[i];
        const ZeltoTotals::Line& t = totalsLines[i];
        const int64_t lineGross = multiply(line.unitCents(), line.quantity);
        gross = add(gross, lineGross);
        discountSum = add(discountSum, t.discountCents);
        net = add(net, t.netCents);
        tax = add(tax, t.taxCents);
        JsonValue::Array taxLines;
        // An exempt line gets an empty taxLines list and no place in the summary, though its
        // amounts still enter the totals.
        if (!isExempt(line.product)) {
            const int64_t rate = line.product.taxBasisPoints;
            // The rate alone decides the group, so all lines at 16 % share "included:1600" and
            // zero-rated ones share "included:0".
            const std::string code = "included:" + std::to_string(rate);
            JsonValue taxLine = Members(8)("code", code)
                                    ("name", rate != 0 ? "Impuesto incluido" : "Tasa cero")
                                    ("rate", rateFraction(rate))
                                    ("amount", JsonValue(t.taxCents))
                                    ("base", JsonValue(t.netCents))
                                    ("inclusive", true)
                                    ("compound", false)
                                    ("zoneCode", "")
                                    .take();
            const auto [at, fresh] = summaryIndex.try_emplace(code, summary.size());
            if (fresh) {
                // The first line of a rate is copied in as the starting entry; the original is
                // still needed for the line's own list.
                summary.push_back(taxLine);
            } else {
                // Later lines of the same rate are added to the entry. Lines with base 10000 and
                // tax 1600, then base 5000 and tax 800, leave one entry with base 15000 and amount
                // 2400.
                JsonValue& entry = summary[at->second];
                entry.set("amount", JsonValue(add(entry.find("amount")->exactInteger().value(), t.taxCents)));
                entry.set("base", JsonValue(add(entry.find("base")->exactInteger().value(), t.netCents)));
            }
            taxLines.push_back(std::move(taxLine));
        }
        lines.push_back(Members(7)("productId", line.product.id)
                            ("grossCents", JsonValue(lineGross))
                            ("discountCents", JsonValue(t.discountCents))
                            ("subtotalCents", JsonValue(t.netCents))
                            ("taxCents", JsonValue(t.taxCents))
                            ("totalCents", JsonValue(add(t.netCents, t.taxCents)))
                            ("taxLines", JsonValue(std::move(taxLines)))
                            .take());
    }
    // The sum of quantities, not of lines: 2 of one product and 3 of another are 5 units.
    int64_t units = 0;
    for (const ZeltoOrderLine& line : orderLines)
        units = add(units, line.quantity);
    JsonValue fiscal = Members(4)("version", JsonValue(2))
                           ("pricingMode", "taxInclusive")
                           ("roundingMode", "perLine")
                           ("taxSummary", JsonValue(std::move(summary)))
                           .take();
    return Members(8)("grossCents", JsonValue(gross))
        ("discountCents", JsonValue(discountSum))
        ("subtotalCents", JsonValue(net))
        ("taxCents", JsonValue(tax))
        ("totalCents", JsonValue(add(net, tax)))
        ("units", JsonValue(units))
        ("lines", JsonValue(std::move(lines)))
        ("fiscal", std::move(fiscal))
        .take();
}

// Needs mappingSales raised by the caller for its photos to count as kept by sales.
JsonValue Builder::sale(const ZeltoSale& sale)
{
    if (sale.payment.parts.size() != 1)
        throw paymentRefusal();
    const ZeltoPaymentPart& part = sale.payment.parts.front();
    // Cash records what was handed over; other methods record the operator's confirmation, and a
    // reference only when there is one.
    JsonValue payment(JsonValue::Object{{"method", JsonValue(rawValue(part.tender))}});
    if (part.tender == ZeltoTender::cash) {
        payment.set("receivedCents", JsonValue(part.receivedCents));
    } else {
        payment.set("operatorConfirmed", true);
        if (!part.reference.isEmpty())
            payment.set("reference", part.reference);
    }
    // Paying 18500 with 20000 leaves a change of 1500.
    int64_t change = 0;
    if (__builtin_sub_overflow(part.receivedCents, part.amountCents, &change))
        throw amountsRefusal();
    // The idempotency key comes from the order's identifier, so building the archive again gives
    // the same sale the same key.
    JsonValue json = Members(12)("id", uuid(sale.id))
                         ("order", order(sale.order))
                         ("mode", "local")
                         ("idempotencyKey", JsonValue("local:" + uuid(sale.order.id).string()))
                         ("createdAt", date(sale.createdAt))
                         ("shiftId", uuid(sale.shiftID))
                         ("payment", std::move(payment))
                         ("changeCents", JsonValue(change))
                         ("totals", totals(sale))
                         ("status", sale.isCanceled() ? "cancelled" : "paid")
                         .take();
    if (sale.cancellation) {
        json.append("cancelledAt", date(sale.cancellation->date));
        json.append("cancellationReason", sale.cancellation->reason);
    }
    return json;
}

// Carries the cash counted and the movements of the shift; its sales figures are derived apart, in
// cashControls().
JsonValue Builder::closedShift(const ZeltoShift& shift)
{
    // A shift listed as closed must have its closure, since the closing date and counted cash
    // below are read from it.
    if (!shift.closure)
        throw ZeltoConnectedError::invalidResponse();
    JsonValue::Array movements;
    for (const ZeltoCashMovement& movement : shift.movements)
        movements.emplace_back(JsonValue::Object{
            {"id", uuid(movement.id)},
            {"kind", movement.kind == ZeltoCashMovement::Kind::income ? "in" : "out"},
            {"amountCents", JsonValue(movement.amountCents)},
            {"reason", movement.reason},
            {"createdAt", date(movement.date)},
        });
    return JsonValue(JsonValue::Object{
        {"id", uuid(shift.id)},
        {"scope", scope()},
        {"openedAt", date(shift.openedAt)},
        {"closedAt", date(shift.closure->date)},
        {"openingCents", JsonValue(shift.openingCents)},
        {"countedCents", JsonValue(shift.closure->countedCents)},
        {"movements", JsonValue(std::move(movements))},
    });
}

// The standard unordered containers need a hash object, and this one hands the identifier to Qt's
// own hash.
struct UuidHash {
    size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
};

// Writes one closing summary per closed shift, keyed by shift id, with figures added up again from
// the sales of that shift. Expected and counted cash are taken from the stored closure.
JsonValue Builder::cashControls(const ZeltoDemoState& state)
{
    // Grouped once: one pass over the sales, not one per shift.
    std::unordered_map<QUuid, std::vector<const ZeltoSale*>, UuidHash> byShift;
    // Holds pointers into the state's own list, which stays unchanged while this runs.
    for (const ZeltoSale& sale : state.sales)
        byShift[sale.shiftID].push_back(&sale);
    JsonValue controls(JsonValue::Object{});
    for (const ZeltoShift& shift : state.closedShifts) {
        if (!shift.closure)
            throw ZeltoConnectedError::invalidResponse();
        int64_t salesCents = 0, taxCents = 0, discountCents = 0, cashCents = 0, cardCents = 0, transferCents = 0;
        int64_t orders = 0;
        const auto found = byShift.find(shift.id);
        // A shift without sales goes through the loop with an empty list and gets zeros. Only
        // pointers are copied here, never sales.
        for (const ZeltoSale* sale : found == byShift.end() ? std::vector<const ZeltoSale*>{} : found->second) {
            int64_t total = 0, tax = 0, discountSum = 0, cash = 0;
            for (const ZeltoTotals::Line& line : sale->totals.lines) {
                total = add(total, add(line.netCents, line.taxCents));
                tax = add(tax, line.taxCents);
                discountSum = add(discountSum, line.discountCents);
            }
            // Adds the amount applied to the sale, not the cash received, so change given back
            // does not inflate the figure.
            for (const ZeltoPaymentPart& part : sale->payment.parts)
                if (part.tender == ZeltoTender::cash)
                    cash = add(cash, part.amountCents);
            cashCents = add(cashCents, cash);
            // The whole total can go to one method because split payments were refused when the
            // sales were mapped.
            if (sale->payment.method == ZeltoPayment::Method::card)
                cardCents = add(cardCents, total);
            if (sale->payment.method == ZeltoPayment::Method::transfer)
                transferCents = add(transferCents, total);
            // The cash, card and transfer figures above are added before this test and so include
            // cancelled sales. Sales, tax, discounts and the order count take only the rest, and
            // moving a line across the test changes its meaning.
            if (!sale->isCanceled()) {
                salesCents = add(salesCents, total);
                taxCents = add(taxCents, tax);
                discountCents = add(discountCents, discountSum);
                ++orders;
            }
        }
        const ZeltoShift::Closure& closure = *shift.closure;
        // Counted less expected, so a shortage is negative: 9950 counted against 10000 expected
        // gives -50.
        int64_t difference = 0;
        if (__builtin_sub_overflow(closure.countedCents, closure.expectedCents, &difference))
            throw amountsRefusal();
        // The local business has one kind of card payment, written whole as debit. The figures
        // fixed at zero are not derived from any local record.
        const JsonValue summary(JsonValue::Object{
            {"expectedCents", JsonValue(closure.expectedCents)},
            {"salesCents", JsonValue(salesCents)},
            {"refundsCents", JsonValue(int64_t(0))},
            {"taxCents", JsonValue(taxCents)},
            {"discountCents", JsonValue(discountCents)},
            {"cashCents", JsonValue(cashCents)},
            {"debitCardCents", JsonValue(cardCents)},
            {"creditCardCents", JsonValue(int64_t(0))},
            {"transferCents", JsonValue(transferCents)},
            {"storeCreditCents", JsonValue(int64_t(0))},
            {"onAccountCents", JsonValue(int64_t(0))},
            {"ordersCount", JsonValue(orders)},
            {"mixedOrdersCount", JsonValue(int64_t(0))},
        });
        const std::string id = uuid(shift.id).string();
        controls.append(id, JsonValue(JsonValue::Object{
                                {"shiftId", id},
                                {"status", "closed"},
                                {"events", JsonValue::emptyArray()},
                                {"closed", JsonValue(JsonValue::Object{
                                               {"summary", summary},
                                               {"note", closure.notes},
                                               {"countedCents", JsonValue(closure.countedCents)},
                                               {"expectedCents", JsonValue(closure.expectedCents)},
                                               {"differenceCents", JsonValue(difference)},
                                           })},
                            }));
    }
    return controls;
}

// Uses the standard preferences when the business never saved its own, so the document always
// carries a full set.
JsonValue settings(const ZeltoDemoState& state)
{
    const ZeltoLocalOperationPreferences& p =
        state.localOperationPreferences ? *state.localOperationPreferences : ZeltoLocalOperationPreferences::standard();
    return JsonValue(JsonValue::Object{
        {"currency", "MXN"},
        {"locale", "es-MX"},
        {"allowOutOfStock", p.allowOutOfStock},
        {"payments", JsonValue(JsonValue::Object{{"credit", false},
                                                 {"cod", false},
                                                 {"cardProvider", "manual"},
                                                 {"cash", p.cashEnabled},
                                                 {"card", p.cardEnabled},
                                                 {"transfer", p.transferEnabled},
                                                 {"transferInstructions", p.transferInstructions}})},
        {"discounts", JsonValue(JsonValue::Object{{"enabled", false}})},
        {"receipt", JsonValue(JsonValue::Object{{"businessName", p.receiptBusinessName}, {"footer", p.receiptFooter}})},
    });
}

// Flattens the tree into two lists joined by categoryId: a category with two subcategories gives
// one entry in the first list and two in the second.
JsonValue classifications(const ZeltoDemoState& state)
{
    JsonValue::Array categories;
    JsonValue::Array subcategories;
    for (const ZeltoLocalCategory& category : ZeltoLocalClassification::visible(state)) {
        categories.emplace_back(JsonValue::Object{
            {"id", uuid(category.id)}, {"name", category.name}, {"description", category.description}});
        for (const ZeltoLocalCategory::Subcategory& sub : category.subcategories)
            subcategories.emplace_back(JsonValue::Object{{"id", uuid(sub.id)},
                                                         {"categoryId", uuid(category.id)},
                                                         {"name", sub.name},
                                                         {"description", sub.description}});
    }
    return JsonValue(JsonValue::Object{{"categories", JsonValue(std::move(categories))},
                                       {"subcategories", JsonValue(std::move(subcategories))}});
}

// Each record is sorted as it is written; the arrays of records are kept as
// text until the document is put together.
std::string sortedText(const JsonValue& value)
{
    return writeJson(value, kSorted);
}

// Maps and writes one item at a time, so only one record's JSON tree exists at once, however many
// sales there are. An empty list gives "[]".
template <class Items, class Map>
std::string arrayText(const Items& items, Map&& map)
{
    JsonStreamWriter json(kSorted);
    json.beginArray();
    for (const auto& item : items)
        json.value(map(item));
    json.endArray();
    return json.take();
}

// The bytes `text` takes as a JSON string, quotes included, written as
// JsonStreamWriter writes it with "/" bare.
size_t quotedSize(std::string_view text)
{
    // The two extra bytes are the quotes. Text of three bytes with one quotation mark inside takes
    // 3 + 2 + 1 = 6.
    size_t size = text.size() + 2;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' || byte == '\t')
            size += 1;
        else if (byte < 0x20)
            size += 5;
    }
    return size;
}

// The business document in the order of its steps (catalog, sales, held
// orders, closed shifts, then the backup file), its members in byte order
// of their keys as a sorted writer puts them. The texts of its parts are
// dropped when it returns.
std::string snapshotText(const ZeltoDemoState& state, const QString& ownerName, Builder& builder,
                         QByteArray& nativeBackup, const ZeltoClock& clock)
{
    // Comes first because it fills the stock adjustments and gives each catalog photo its name
    // before any order is seen.
    const std::string catalog =
        arrayText(state.catalog, [&](const ZeltoProduct& product) { return builder.product(product, nullptr); });
    builder.mappingSales = true;
    const std::string sales = arrayText(state.sales, [&](const ZeltoSale& sale) { return builder.sale(sale); });
    builder.mappingSales = false;
    const std::string held = arrayText(state.heldOrders, [&](const ZeltoOrder& order) { return builder.order(order); });
    const std::string closed =
        arrayText(state.closedShifts, [&](const ZeltoShift& shift) { return builder.closedShift(shift); });
    // Handed out through the parameter so that build() can keep this copy, with its photos inside,
    // beside the archive.
    nativeBackup = ZeltoFreeBackup::encode(state, clock);
    // The order under way is mapped with the flag already lowered, so its photos count as sold but
    // not as kept by a sale.
    const std::string currentOrder = sortedText(builder.order(state.order));
    const std::string customers = arrayText(state.customers, customer);
    const std::string controls = sortedText(builder.cashControls(state));
    JsonValue adjustments(JsonValue::Object{});
    // Read only now, after the catalog has been mapped; earlier the map would be empty.
    for (const auto& [id, stock] : builder.adjustments)
        adjustments.append(id.toStdString(), JsonValue(stock));

    // The parts are inserted as finished text, so the order of the keys rests on the calls below.
    // A new member has to be placed where its key sorts.
    JsonStreamWriter snapshot(kSorted);
    snapshot.reserve(catalog.size() + sales.size() + held.size() + closed.size() + currentOrder.size()
                     + customers.size() + controls.size() + 4096);
    snapshot.beginObject();
    snapshot.key("actor");
    snapshot.value(JsonValue(JsonValue::Object{{"id", "zelto-local-owner"}, {"name", ownerName}, {"role", "admin"}}));
    snapshot.key("audit");
    snapshot.raw("[]");
    snapshot.key("cashControls");
    snapshot.raw(controls);
    // Left out completely when the business has no categories of its own, which is different from
    // writing empty lists.
    if (state.localCategories) {
        snapshot.key("catalogClassifications");
        snapshot.value(classifications(state));
    }
    snapshot.key("catalogOverrides");
    snapshot.raw(catalog);
    snapshot.key("closedShifts");
    snapshot.raw(closed);
    snapshot.key("currentOrder");
    snapshot.raw(currentOrder);
    snapshot.key("currentShift");
    // Always null, because build() refuses a business with an open shift.
    snapshot.null();
    snapshot.key("customers");
    snapshot.raw(customers);
    snapshot.key("discountApprovals");
    snapshot.raw("[]");
    snapshot.key("heldOrders");
    snapshot.raw(held);
    snapshot.key("inventoryAdjustments");
    snapshot.value(adjustments);
    snapshot.key("mode");
    snapshot.string(std::string_view("local"));
    snapshot.key("nextOrderNumber");
    snapshot.integer(state.nextOrderNumber);
    snapshot.key("nextQuoteNumber");
    snapshot.integer(1);
    snapshot.key("quotes");
    snapshot.raw("[]");
    snapshot.key("revision");
    snapshot.integer(state.revision);
    snapshot.key("sales");
    snapshot.raw(sales);
    snapshot.key("settings");
    snapshot.value(settings(state));
    snapshot.key("version");
    snapshot.integer(1);
    snapshot.endObject();
    return snapshot.take();
}

}  // namespace

// The URL-safe alphabet has no slash or plus sign, so the digest can stand as a file name in an
// asset path.
QString ZeltoMacMigrationArchive::digest(const QByteArray& bytes)
{
    return ZeltoBase64::urlEncodedText(ZeltoCrypto::sha256(bytes));
}

ZeltoMacMigrationArchive ZeltoMacMigrationArchive::build(const ZeltoDemoState& state, const QString& ownerName,
                                                         const ZeltoClock& clock, const Watch& watch)
{
    // A state without installation identity or still at revision zero is turned away here as well,
    // before any work is done.
    if (!state.freeInstallationID || state.revision < 1 || state.activeShift)
        throw ZeltoError::invalid(shiftRefusal());
    ZeltoFreeWorkspace::validate(state);
    // A business whose records alone pass the limit is refused before its
    // photos are brought down, which would take tens of seconds for nothing.
    const ZeltoMacMigrationEstimate estimate = ZeltoMacMigrationEstimate::of(state);
    if (const std::optional<QString> refused = estimate.refusal())
        throw ZeltoError::invalid(*refused);

    Builder builder;
    builder.watch = &watch;
    // The first call reports zero of the total, so a progress display knows its range before the
    // first photo is ready. Without photos nothing is reported.
    if (watch.photos) {
        builder.photoCount = estimate.photoCount;
        if (builder.photoCount > 0)
            watch.photos(0, builder.photoCount);
    }
    QByteArray nativeBackup;
    std::string snapshot = snapshotText(state, ownerName, builder, nativeBackup, clock);
    // The backup inside the archive names the photos the assets carry by
    // their paths, so each travels once, as the asset holds it; the backup
    // copy kept on this computer holds them themselves, as they are.
    const QByteArray embedded =
        builder.restorable.empty()
            ? nativeBackup
            : ZeltoFreeBackup::encode(state, clock, [&builder](const QString& id, const QString& image) {
                  const auto found = builder.restorable.find(id);
                  return found == builder.restorable.end() ? image : found->second;
              });
    // Only a view: the embedded backup must outlive the call that writes it into the wrapper.
    const std::string_view native(embedded.constData(), size_t(embedded.size()));

    JsonValue::Array assets;
    assets.reserve(builder.assets.size());
    // The map's order is the paths' order.
    for (auto& [path, asset] : builder.assets)
        assets.push_back(std::move(asset));
    // Taken before the list is moved into its text on the next line.
    const int64_t assetCount = int64_t(assets.size());
    // The assets go into the wrapper as JSON, whereas backup and snapshot go in as quoted strings;
    // that is why only those two need quotedSize() below.
    const std::string assetsText = sortedText(JsonValue(std::move(assets)));

    // Known before a byte of the wrapper is written: a business too large
    // for the service is refused without holding its archive as well.
    const size_t size = std::string_view(R"({"assets":,"format":"quembino-zelto-migration","nativeBackup":,)"
                                         R"("originPlatform":"macos","originalSnapshot":,"version":1})")
                            .size()
                        + assetsText.size() + quotedSize(native) + quotedSize(snapshot);
    // The literal above is the wrapper with its three values left out, so any member added or
    // renamed below must change there too, or this check measures another document.
    if (size > size_t(kMaxBytes))
        throw sizeRefusal(size, builder.photos(), estimate);

    JsonStreamWriter wrapper(kSorted);
    wrapper.reserve(size);
    wrapper.beginObject();
    wrapper.key("assets");
    wrapper.raw(assetsText);
    wrapper.key("format");
    wrapper.string(std::string_view("quembino-zelto-migration"));
    wrapper.key("nativeBackup");
    wrapper.string(native);
    wrapper.key("originPlatform");
    wrapper.string(std::string_view("macos"));
    wrapper.key("originalSnapshot");
    wrapper.string(snapshot);
    wrapper.key("version");
    wrapper.integer(1);
    wrapper.endObject();
    // Swapping with an empty string gives the buffer back, which clear() would not; the wrapper
    // already holds a copy of the text.
    std::string().swap(snapshot);
    // Checks the limit again on the text really written, so the result does not rest on the
    // computed size alone.
    if (wrapper.text().empty() || int64_t(wrapper.text().size()) > kMaxBytes)
        throw sizeRefusal(wrapper.text().size(), builder.photos(), estimate);

    ZeltoMacMigrationArchive archive;
    archive.bytes = wrapper.takeBytes();
    archive.nativeBackup = std::move(nativeBackup);
    // Filled by position, in the order toJson() lists them. The last figure counts distinct
    // assets, packaged pictures included.
    archive.counts = {1,
                      int64_t(state.catalog.size()),
                      int64_t(state.customers.size()),
                      int64_t(state.sales.size()),
                      int64_t(state.closedShifts.size()),
                      int64_t(state.heldOrders.size()),
                      assetCount};
    return archive;
}

JsonValue toJson(const ZeltoMacMigrationArchive::Counts& counts)
{
    return JsonValue(JsonValue::Object{
        {"version", JsonValue(counts.version)},
        {"productCount", JsonValue(counts.productCount)},
        {"customerCount", JsonValue(counts.customerCount)},
        {"saleCount", JsonValue(counts.saleCount)},
        {"closedShiftCount", JsonValue(counts.closedShiftCount)},
        {"heldOrderCount", JsonValue(counts.heldOrderCount)},
        {"assetCount", JsonValue(counts.assetCount)},
    });
}

// Reads back what toJson() writes. The values are placed by position, so a new count must be added
// in the same place in the structure, here and in build().
ZeltoMacMigrationArchive::Counts migrationCountsFromJson(const JsonValue& value)
{
    using namespace ZeltoConnectedJson;
    const JsonValue& json = object(value, "counts");
    return {requiredInteger(json, "version"),          requiredInteger(json, "productCount"),
            requiredInteger(json, "customerCount"),    requiredInteger(json, "saleCount"),
            requiredInteger(json, "closedShiftCount"), requiredInteger(json, "heldOrderCount"),
            requiredInteger(json, "assetCount")};
}

#pragma once

#include <cstdint>
#include <optional>

#include <QImage>
#include <QString>

// Where the picture of a catalog article comes from.
struct ZeltoCatalogImageSource {
    enum class Kind { asset, localRaster, remote };

    Kind kind = Kind::asset;
    // The asset's name, the data URL or the remote photo's address.
    QString value;
    // The service's media record of a remote photo, when it names one.
    std::optional<int64_t> mediaID;

    // A text beginning "data:image/" is a local raster; any other text names
    // a picture packaged with the program.
    static ZeltoCatalogImageSource local(const QString& text);
    static ZeltoCatalogImageSource remote(const QString& url, std::optional<int64_t> mediaID);

    // The picture of a local raster, through the photo gate and at the size
    // tiles draw it; a null image for anything the gate refuses, and for
    // assets and remote pictures, which this program does not package or
    // fetch here.
    QImage image() const;

    bool operator==(const ZeltoCatalogImageSource&) const = default;
};

// One tile of the catalog, as the tile grid shows it. Both register modes
// build it; the grid only presents it.
struct ZeltoCatalogItem {
    // More units than this in the order refuse another one.
    static constexpr int64_t kMaxUnitsInOrder = 9'999;

    QString id;
    QString name;
    QString sku;
    // Already formatted by whoever builds the item; shown unchanged.
    QString price;
    bool isService = false;
    // None when stock is not followed (and for services).
    std::optional<int64_t> stock;
    int64_t quantityInOrder = 0;
    std::optional<ZeltoCatalogImageSource> image;
    // A new value has the photo looked up again.
    int64_t photoRefreshRevision = 0;
    bool allowsOutOfStock = false;
    std::optional<QString> availabilityDetail;

    // Whether one more unit may be added from the tile.
    bool allowsAddition() const;
    // "Servicio", "Sin control de stock", "Agotado", "1 disponible",
    // "N disponibles" or "Sin más unidades".
    QString availability() const;
    // The symbol beside the availability: "wrench.and.screwdriver",
    // "shippingbox", "checkmark.circle" or "minus.circle".
    QString availabilityIcon() const;
    // "N en orden"; tiles show it from one unit on.
    QString quantityLabel() const;
    // The add button's help: why it is disabled, or "Agregar a la orden".
    QString addHelp(bool canAdd) const;

    bool operator==(const ZeltoCatalogItem&) const = default;
};

/*
 * Decides what a tile says about an article and whether it may take one more unit. The answers are
 * worked out anew from stock, units in the order and the two exemptions (services and articles
 * sold without stock), so they hold no state. A change to one rule has to keep button, help and
 * label in agreement.
 */
#include "ui/ZeltoCatalogItem.h"

#include <QLocale>

#include "ui/ZeltoLocalRasterImage.h"

ZeltoCatalogImageSource ZeltoCatalogImageSource::local(const QString& text)
{
    if (text.startsWith(QLatin1String("data:image/")))
        return {Kind::localRaster, text, std::nullopt};
    return {Kind::asset, text, std::nullopt};
}

ZeltoCatalogImageSource ZeltoCatalogImageSource::remote(const QString& url, std::optional<int64_t> mediaID)
{
    return {Kind::remote, url, mediaID};
}

QImage ZeltoCatalogImageSource::image() const
{
    if (kind != Kind::localRaster)
        return {};
    // Decoded at twice the largest artwork a tile or order line draws.
    return ZeltoLocalRaster::image(value, QSize(256, 256));
}

bool ZeltoCatalogItem::allowsAddition() const
{
    // The cap comes before the exemptions, so it binds services too: 9,998 units still accept one,
    // 9,999 do not.
    if (quantityInOrder >= kMaxUnitsInOrder)
        return false;
    if (isService || allowsOutOfStock || !stock)
        return true;
    return quantityInOrder < *stock;
}

QString ZeltoCatalogItem::availability() const
{
    if (isService)
        return QStringLiteral("Servicio");
    if (!stock)
        return QStringLiteral("Sin control de stock");
    if (*stock < 1)
        return QStringLiteral("Agotado");
    // With a stock of 5, four units in the order leave "1 disponible". Five leave 0, and more than
    // five a negative number, which both fall through to the last text.
    const int64_t left = *stock - quantityInOrder;
    if (left == 1)
        return QStringLiteral("1 disponible");
    if (left > 1)
        return QLocale().toString(qlonglong(left)) + QStringLiteral(" disponibles");
    return QStringLiteral("Sin más unidades");
}

QString ZeltoCatalogItem::availabilityIcon() const
{
    if (isService)
        return QStringLiteral("wrench.and.screwdriver");
    if (!stock)
        return QStringLiteral("shippingbox");
    return quantityInOrder < *stock ? QStringLiteral("checkmark.circle") : QStringLiteral("minus.circle");
}

QString ZeltoCatalogItem::quantityLabel() const
{
    return QLocale().toString(qlonglong(quantityInOrder)) + QStringLiteral(" en orden");
}

QString ZeltoCatalogItem::addHelp(bool canAdd) const
{
    if (!canAdd)
        return QStringLiteral("La orden está bloqueada");
    if (quantityInOrder >= kMaxUnitsInOrder)
        return QStringLiteral("Cantidad máxima por artículo");
    if (allowsAddition())
        return QStringLiteral("Agregar a la orden");
    // Reached only when followed stock stops the addition: a stock of 0 explains itself as
    // "Agotado", 3 of 3 in the order as "Sin más unidades".
    return availability();
}

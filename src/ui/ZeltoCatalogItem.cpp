#include "ui/ZeltoCatalogItem.h"

#include <QLocale>

#include "ui/ZeltoLocalRaster.h"

ZeltoCatalogImageSource ZeltoCatalogImageSource::local(const QString& text)
{
    if (text.startsWith(QLatin1String("data:image/")))
        return {Kind::localRaster, text};
    return {Kind::asset, text};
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
    const int64_t left = *stock - quantityInOrder;
    if (left == 1)
        return QStringLiteral("1 disponible");
    if (left > 1)
        return QLocale().toString(qlonglong(left)) + QStringLiteral(" disponibles");
    return QStringLiteral("Sin más unidades");
}

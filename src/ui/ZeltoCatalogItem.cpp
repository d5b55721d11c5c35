#include "ui/ZeltoCatalogItem.h"

#include <QLocale>
#include <QRegularExpression>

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
    static const QRegularExpression dataURL(
        QStringLiteral("^data:image/(png|jpeg|jpg|webp);base64,([A-Za-z0-9+/=\\s]*)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = dataURL.match(value);
    if (!match.hasMatch())
        return {};
    const QByteArray bytes = QByteArray::fromBase64(match.captured(2).toLatin1());
    QImage picture;
    if (bytes.isEmpty() || !picture.loadFromData(bytes))
        return {};
    return picture;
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

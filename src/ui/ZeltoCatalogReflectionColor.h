#pragma once

#include <optional>

#include <QColor>
#include <QList>

class QImage;

// The dominant colour of a catalog picture, in sRGB (not premultiplied),
// each component from 0 to 1. The register tints its surface with the
// colours of the articles on screen.
struct ZeltoCatalogReflectionColor {
    // At most this many colours reach the register surface.
    static constexpr int kMaxPublished = 4;

    double red = 0;
    double green = 0;
    double blue = 0;

    // The picture's dominant colour, from a 20 × 20 rendering: none for a
    // null, transparent, grey or colour-balanced picture.
    static std::optional<ZeltoCatalogReflectionColor> sample(const QImage& picture);

    // The opaque tint of the register surface: the colour lightened towards
    // white, more in the dark look.
    QColor light(bool dark) const;

    bool operator==(const ZeltoCatalogReflectionColor&) const = default;
};

using ZeltoCatalogReflectionColors = QList<ZeltoCatalogReflectionColor>;

#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "domain/ZeltoLocalRaster.h"

// The one decoder of the local modes' photos, behind the gate of
// domain/ZeltoLocalRaster.h.
namespace ZeltoLocalRaster {

// The picture of a data URL for display, decoded only by the reader of its
// format and only at the size shown: it fits in `bound` (never enlarged),
// and decoding may not allocate more than the largest accepted picture
// needs. A null image when the text is refused or does not decode.
QImage image(const QString& text, const QSize& bound);

// The same for bytes that pass raster() under `limits`, checked again here.
// A PNG is brought down by ZeltoPngReduction, never decoded whole, and may
// be on any thread: receipt logos, whose 8 192 × 2 048 RGBA is 64 MiB
// decoded, come this way. Other formats are decoded by the reader of
// `file.format` alone, within the allocation the largest picture `limits`
// admits needs, on any thread too: the allocation limit is the process's,
// so such decodes take turns.
QImage image(const File& file, const QSize& bound, const Limits& limits);

}  // namespace ZeltoLocalRaster

#pragma once

#include <QtGlobal>

#include "domain/ZeltoLocalRaster.h"

// A product photo as the migration carries it: the way the connected
// catalog shows it, its longest side at most 1,024 pixels, and light. A
// local photo may hold 2 MiB and 8,192 pixels a side, so a dozen of them
// would pass the 25 MiB the service takes of an archive, and no change in
// Inventario would help: the sales keep the photo each product had.
// Stateless; any thread.
namespace ZeltoMacMigrationPhoto {

// The longest side the connected catalog shows.
constexpr int kLongestSide = 1024;
// The most a photo weighs as it travels. An archive carries its photos in
// Base64, a third more, so sixty photos take at most half of the 25 MiB an
// archive may hold, and the rest is left to the records.
constexpr qsizetype kLightBytes = 160 * 1024;
static_assert(60 * kLightBytes / 3 * 4 <= 26'214'400 / 2);
// The quality of a photo made again, and the lower one tried before its
// side is made smaller.
constexpr int kQuality = 85;
constexpr int kLowerQuality = 70;

// `photo` itself when it is no larger than kLongestSide and at most
// kLightBytes, or when it is no picture the decoders read. Any other photo,
// whatever its size in pixels, is brought down to kLongestSide and made
// again as a JPEG, or where some of it is transparent as a PNG, or as a
// WebP (which keeps the transparency) when that PNG is heavier than
// kLightBytes; one still heavier is made again at a lower quality, then
// with a smaller side, until it weighs at most kLightBytes. The result
// always passes ZeltoLocalRaster::raster().
ZeltoLocalRaster::File carried(const ZeltoLocalRaster::File& photo);

}  // namespace ZeltoMacMigrationPhoto

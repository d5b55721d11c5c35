#pragma once

#include <QtGlobal>

#include "domain/ZeltoLocalRaster.h"

// A product photo as the migration carries it: the way the connected
// catalog shows it, its longest side at most 1,024 pixels. A local photo
// may hold 2 MiB and 8,192 pixels a side, so twenty of them would pass the
// 25 MiB the service takes of an archive, and no change in Inventario
// would help: the sales keep the photo each product had. Stateless; any
// thread.
namespace ZeltoMacMigrationPhoto {

// The longest side the connected catalog shows.
constexpr int kLongestSide = 1024;
// A photo no larger than the catalog shows and at most this heavy travels
// as it is: making it again would only lose detail.
constexpr qsizetype kKeptBytes = 512 * 1024;
// The quality of a photo made again as a JPEG.
constexpr int kJpegQuality = 85;

// `photo` itself when it is within both bounds above, when it is no
// picture the decoders read, or when it is no larger than kLongestSide and
// lighter than it would be made again; otherwise the photo brought down to
// kLongestSide: a JPEG, or a PNG where some of it is transparent (a JPEG on
// white when that PNG would pass the service's 2 MiB). The result always
// passes ZeltoLocalRaster::raster().
ZeltoLocalRaster::File carried(const ZeltoLocalRaster::File& photo);

}  // namespace ZeltoMacMigrationPhoto

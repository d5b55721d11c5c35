// Feeds photos from the service, pictures kept in the local business and
// receipt logos to their decoders, with the image reader's allocation limit
// on as in the program: the first byte picks a product photo, a picture's
// data URL or a logo's PNG, whose reduction by rows is fed the bytes
// unchecked. A
// photo larger than the largest side, a decoder that throws what it does not
// promise, a crash or a sanitizer report stops the run; libFuzzer's memory
// limits stop one that allocates without bound. The service's PDFs have a
// target of their own (ZeltoServiceDocumentFuzzer), since the program reads
// them in a helper program.

#include <cstdint>
#include <cstdlib>

#include "ZeltoFuzzInput.h"
#include "connected/catalog/ZeltoProductPhotoCache.h"
#include "domain/ZeltoLocalRaster.h"
#include "ui/ZeltoLocalRasterImage.h"
#include "ui/ZeltoPngReduction.h"

namespace {

void photo(const QByteArray& bytes)
{
    const ZeltoProductPhoto decoded = ZeltoProductPhotoCache::decode(bytes);
    if (decoded && std::max(decoded->raster.width(), decoded->raster.height()) > ZeltoProductPhotoCache::kLargestSide)
        std::abort();
}

// A picture kept in the local business as a data URL: one accepted is
// written back as the same text, and never shown larger than its bound.
void localPicture(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    if (const std::optional<ZeltoLocalRaster::File> file = ZeltoLocalRaster::dataURL(text); file && file->inlineText() != text)
        std::abort();
    const QImage image = ZeltoLocalRaster::image(text, QSize(256, 256));
    if (image.width() > 256 || image.height() > 256)
        std::abort();
}

// A receipt logo brought down to a thumbnail, never larger than asked.
void logo(const QByteArray& bytes)
{
    const QImage image = ZeltoPngReduction::reduced(bytes, QSize(116, 64));
    if (image.width() > 116 || image.height() > 64)
        std::abort();
}

using Decoder = void (*)(const QByteArray&);
const Decoder kDecoders[] = {photo, localPicture, logo};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Image plugins need an application object.
    zeltoFuzzGuiApplication("ZeltoServicePictureFuzzer");
    return zeltoFuzzPicked(kDecoders, data, size);
}

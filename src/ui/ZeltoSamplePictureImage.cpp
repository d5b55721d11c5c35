/*
 * Hands out the packaged pictures by name, decoding through one static store that prepare fills
 * ahead by asking for each name in kAll.
 */
#include "ui/ZeltoSamplePictureImage.h"

#include "domain/ZeltoSamplePictures.h"
#include "ui/ZeltoPackedPng.h"

namespace ZeltoSamplePictures {

QImage image(const QString& name)
{
    if (!isSample(name))
        return {};
    static ZeltoPackedPng::Kept kept;
    return kept.picture(name, [&name] { return ZeltoPackedPng::fromData(bytes(name)); });
}

void prepare()
{
    for (const Sample& sample : kAll)
        (void)image(QLatin1String(sample.name));
}

}  // namespace ZeltoSamplePictures

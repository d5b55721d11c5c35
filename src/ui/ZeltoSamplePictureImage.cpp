#include "ui/ZeltoSamplePictureImage.h"

#include <QHash>

#include "domain/ZeltoSamplePictures.h"

namespace ZeltoSamplePictures {

QImage image(const QString& name)
{
    if (!isSample(name))
        return {};
    static QHash<QString, QImage> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end())
        found = loaded.insert(name, QImage::fromData(bytes(name), "PNG"));
    return *found;
}

}  // namespace ZeltoSamplePictures

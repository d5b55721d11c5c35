#include "ui/ZeltoSamplePictureImage.h"

#include <QHash>

#include "domain/ZeltoSamplePictures.h"
#include "ui/ZeltoPackedPng.h"

namespace ZeltoSamplePictures {

QImage image(const QString& name)
{
    if (!isSample(name))
        return {};
    static QHash<QString, QImage> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end())
        found = loaded.insert(name, ZeltoPackedPng::fromData(bytes(name)));
    return *found;
}

}  // namespace ZeltoSamplePictures

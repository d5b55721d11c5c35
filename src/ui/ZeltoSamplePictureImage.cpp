#include "ui/ZeltoSamplePictureImage.h"

#include <QHash>
#include <QMutex>

#include "domain/ZeltoSamplePictures.h"
#include "ui/ZeltoPackedPng.h"

namespace ZeltoSamplePictures {

QImage image(const QString& name)
{
    if (!isSample(name))
        return {};
    static QMutex guard;
    static QHash<QString, QImage> loaded;
    {
        const QMutexLocker lock(&guard);
        if (const auto found = loaded.constFind(name); found != loaded.cend())
            return *found;
    }
    // Decoded outside the lock: a thread asking while another decodes a
    // picture decodes its own rather than wait.
    const QImage picture = ZeltoPackedPng::fromData(bytes(name));
    const QMutexLocker lock(&guard);
    return *loaded.insert(name, picture);
}

void prepare()
{
    for (const Sample& sample : kAll)
        (void)image(QLatin1String(sample.name));
}

}  // namespace ZeltoSamplePictures

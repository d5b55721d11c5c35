#include "ui/ZeltoSamplePictures.h"

#include <QHash>

// The resources of a static library are registered by hand, once. Outside
// any namespace: the registration names a function of the global one.
static void registerResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(ZeltoSamplePictures);
        return true;
    }();
    (void)registered;
}

namespace ZeltoSamplePictures {

bool isSample(const QString& name)
{
    for (const Sample& sample : kAll)
        if (name == QLatin1String(sample.name))
            return true;
    return false;
}

QImage image(const QString& name)
{
    if (!isSample(name))
        return {};
    registerResources();
    static QHash<QString, QImage> loaded;
    auto found = loaded.find(name);
    if (found == loaded.end())
        found = loaded.insert(name, QImage(QStringLiteral(":/samples/") + name + QStringLiteral(".png")));
    return *found;
}

}  // namespace ZeltoSamplePictures

#include "domain/ZeltoSamplePictures.h"

#include <QFile>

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

QByteArray bytes(const QString& name)
{
    if (!isSample(name))
        return {};
    registerResources();
    QFile file(QStringLiteral(":/samples/") + name + QStringLiteral(".png"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace ZeltoSamplePictures

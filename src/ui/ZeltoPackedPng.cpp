#include "ui/ZeltoPackedPng.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace ZeltoPackedPng {

namespace {

QImage read(QIODevice& device)
{
    QImageReader reader(&device, QByteArrayLiteral("png"));
    // The reader of the format named, and no plugin asked.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace

QImage fromData(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    return read(buffer);
}

QImage fromFile(const QString& path)
{
    QFile file(path);
    return read(file);
}

}  // namespace ZeltoPackedPng

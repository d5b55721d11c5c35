/*
 * Decodes PNGs from memory or a file through one helper, and keeps pictures by name in a hash
 * guarded by a mutex.
 */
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
    // The file need not be opened here: QImageReader opens a closed device itself.
    return read(file);
}

QImage Kept::picture(const QString& name, const std::function<QImage()>& read)
{
    {
        const QMutexLocker lock(&m_guard);
        if (const auto found = m_read.constFind(name); found != m_read.cend())
            return *found;
    }
    const QImage picture = read();
    const QMutexLocker lock(&m_guard);
    // When two threads read the same name, the later insert replaces the earlier picture. A null
    // result is kept too, so a failed read is not repeated.
    return *m_read.insert(name, picture);
}

}  // namespace ZeltoPackedPng

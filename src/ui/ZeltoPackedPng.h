#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

// A PNG that comes with the program (a sample picture, a style's icon), read
// by Qt's own PNG reader alone. Asked for a picture without a reader named,
// even with its format given, Qt first loads every image format plugin with
// its libraries (WebP, TIFF, JPEG, MNG, SVG…) to ask each whether it reads
// PNG: over 10 ms on the thread that asks, the first time. Any thread.
namespace ZeltoPackedPng {

// The picture of `png`; null when the bytes are not a PNG.
QImage fromData(const QByteArray& png);

// The picture of the PNG file at `path` (a resource path too); null when
// there is none.
QImage fromFile(const QString& path);

// Pictures kept under a name once read, each read once by whichever thread
// asks first; a thread asking while another reads one reads its own rather
// than wait. Any thread.
class Kept {
public:
    QImage picture(const QString& name, const std::function<QImage()>& read);

private:
    QMutex m_guard;
    QHash<QString, QImage> m_read;
};

}  // namespace ZeltoPackedPng

#pragma once

#include <QByteArray>
#include <QImage>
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

}  // namespace ZeltoPackedPng

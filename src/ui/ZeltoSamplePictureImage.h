#pragma once

#include <QImage>
#include <QString>

namespace ZeltoSamplePictures {

// The picture of a packaged sample's name, decoded once; null for any other
// text.
QImage image(const QString& name);

}  // namespace ZeltoSamplePictures

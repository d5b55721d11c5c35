#pragma once

#include <QImage>
#include <QString>

namespace ZeltoSamplePictures {

// The picture of a packaged sample's name, decoded once; null for any other
// text. Any thread.
QImage image(const QString& name);

// Decodes every sample picture, so that the catalog's first frame takes them
// decoded. Any thread.
void prepare();

}  // namespace ZeltoSamplePictures

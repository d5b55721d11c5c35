#pragma once

#include <memory>

#include <QImage>
#include <QString>

// A product photo ready to draw: the file decoded at once, its longer side at
// most 1,024 pixels and its orientation applied. Shared by reference between
// the photo cache and the views; never changed after it is made.
struct ZeltoCachedProductPhoto {
    QImage raster;
    // SHA-256 of the downloaded file's bytes (not of the raster), 64
    // lowercase hexadecimal digits: equal fingerprints, identical files.
    QString fingerprint;
};

using ZeltoProductPhoto = std::shared_ptr<const ZeltoCachedProductPhoto>;

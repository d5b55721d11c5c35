#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

// A local file made ready for "/api/mobile/pos/upload": one multipart part
// named "files" holding the file as "comprobante.<ext>".
struct ZeltoConnectedTransferAttachment {
    static constexpr qsizetype kLargestFile = 8'388'608;

    // Reads the file through one descriptor, without following a link;
    // throws invalidResponse for a URL that is not a local file, ZeltoError
    // with the size message for anything that is not a regular file of 1
    // byte to 8 MB, and with the type message for data that is not a PDF,
    // JPEG, PNG, GIF, WebP or AVIF.
    explicit ZeltoConnectedTransferAttachment(const QUrl& url);
    // The upload of bytes already read; throws ZeltoError with the type
    // message for data that is not one of those six types.
    static ZeltoConnectedTransferAttachment fromData(const QByteArray& data);

    QByteArray body;
    // "multipart/form-data; boundary=" and the body's boundary.
    QByteArray contentType;

private:
    ZeltoConnectedTransferAttachment() = default;
};

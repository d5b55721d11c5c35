/*
 * Turns a picked receipt file, or bytes already in memory, into a multipart/form-data body and its
 * content type. The URL constructor reads the file and passes the bytes to fromData(), which tells
 * the type from the leading bytes and not from the file name. The body and contentType share one
 * boundary, so they must be sent together.
 */
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"

#include <optional>
#include <utility>

#include <QUuid>

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

namespace {

const QString kSizeMessage = QStringLiteral("El comprobante debe pesar entre 1 byte y 8 MB.");
const QString kTypeMessage =
    QStringLiteral("Selecciona un comprobante PDF, JPEG, PNG, WebP, GIF o AVIF válido de hasta 8 MB.");

// The content type and extension the first bytes reveal.
std::optional<std::pair<QByteArray, QByteArray>> format(const QByteArray& data)
{
    if (data.startsWith("%PDF-"))
        return std::pair<QByteArray, QByteArray>{"application/pdf", "pdf"};
    if (data.startsWith("\xFF\xD8\xFF"))
        return std::pair<QByteArray, QByteArray>{"image/jpeg", "jpg"};
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return std::pair<QByteArray, QByteArray>{"image/png", "png"};
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return std::pair<QByteArray, QByteArray>{"image/gif", "gif"};
    // RIFF also wraps other formats such as WAV, so the tag after the four size bytes has to be
    // read too.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return std::pair<QByteArray, QByteArray>{"image/webp", "webp"};
    // The first four bytes are a box size, so "ftyp" starts at offset 4 and the major brand at 8.
    if (data.size() >= 12 && data.mid(4, 4) == "ftyp" && (data.mid(8, 4) == "avif" || data.mid(8, 4) == "avis"))
        return std::pair<QByteArray, QByteArray>{"image/avif", "avif"};
    return std::nullopt;
}

}  // namespace

ZeltoConnectedTransferAttachment::ZeltoConnectedTransferAttachment(const QUrl& url)
{
    if (!url.isLocalFile())
        throw ZeltoConnectedError::invalidResponse();
    const auto data = ZeltoFiles::readPicked(url.toLocalFile(), kLargestFile);
    if (!data)
        throw ZeltoError::invalid(kSizeMessage);
    *this = fromData(*data);
}

ZeltoConnectedTransferAttachment ZeltoConnectedTransferAttachment::fromData(const QByteArray& data)
{
    const auto detected = format(data);
    // The size is tested again because bytes can arrive here without passing through the file
    // constructor.
    if (data.isEmpty() || data.size() > kLargestFile || !detected)
        throw ZeltoError::invalid(kTypeMessage);

    ZeltoConnectedTransferAttachment attachment;
    // The data is not searched for the boundary; a fresh random UUID makes a collision practically
    // impossible.
    const QByteArray boundary = "Zelto-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    attachment.body.reserve(data.size() + 256);
    attachment.body += "--" + boundary + "\r\n";
    // The file name sent is built from the detected extension, so the user's own file name stays
    // out of the request.
    attachment.body += "Content-Disposition: form-data; name=\"files\"; filename=\"comprobante." + detected->second
        + "\"\r\n";
    attachment.body += "Content-Type: " + detected->first + "\r\n\r\n";
    attachment.body += data;
    // The leading line break belongs to the delimiter, not to the file, and the final "--" marks
    // the end of the body.
    attachment.body += "\r\n--" + boundary + "--\r\n";
    attachment.contentType = "multipart/form-data; boundary=" + boundary;
    return attachment;
}

#pragma once

#include <QString>

#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"

// A transfer proof the cashier chose, read once: what is uploaded is
// exactly the bytes whose size and type were checked, whatever happens to
// the file afterwards.
struct ZeltoConnectedProof {
    static constexpr const char* kSizeMessage = "Elige un comprobante de hasta 8 MB.";

    // Throws ZeltoError with kSizeMessage unless `path` is a regular file of
    // 1 to 8,388,608 bytes (a link, a folder or a pipe is refused at once,
    // without waiting), and the attachment's type message when its content
    // is not a PDF, JPEG, PNG, GIF, WebP or AVIF.
    static ZeltoConnectedProof read(const QString& path);

    ZeltoConnectedTransferAttachment attachment;
    // The chosen file's own name, shown next to the proof.
    QString fileName;
};

#pragma once

#include <QByteArray>
#include <QString>

// A document as a service reply carries it, its Base64 decoded: the bytes,
// the file name the service gives and its title ("Comprobante" when none).
struct ZeltoConnectedReplyDocument {
    QByteArray bytes;
    QString fileName;
    QString title;

    bool operator==(const ZeltoConnectedReplyDocument&) const = default;
};

#include "connected/sale/checkout/ZeltoConnectedProof.h"

#include <QFileInfo>

#include "domain/ZeltoError.h"

ZeltoConnectedProof ZeltoConnectedProof::read(const QString& path)
{
    const auto data = ZeltoConnectedTransferAttachment::readFile(path);
    if (!data)
        throw ZeltoError::invalid(QString::fromUtf8(kSizeMessage));
    return {ZeltoConnectedTransferAttachment::fromData(*data), QFileInfo(path).fileName()};
}

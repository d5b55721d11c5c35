/*
 * Reads the picked file once under the size limit, refuses it when that yields nothing, and pairs
 * the checked content with the file's bare name.
 */
#include "connected/sale/checkout/ZeltoConnectedProof.h"

#include <QFileInfo>

#include "domain/ZeltoError.h"
#include "platform/ZeltoFiles.h"

ZeltoConnectedProof ZeltoConnectedProof::read(const QString& path)
{
    const auto data = ZeltoFiles::readPicked(path, ZeltoConnectedTransferAttachment::kLargestFile);
    if (!data)
        throw ZeltoError::invalid(QString::fromUtf8(kSizeMessage));
    return {ZeltoConnectedTransferAttachment::fromData(*data), QFileInfo(path).fileName()};
}

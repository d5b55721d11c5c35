/*
 * Stateless helpers that build refusals for callers to throw, make and print identifiers, and stop
 * a waiting operation by throwing once its model is gone.
 */
#include "connected/sale/ZeltoConnectedSaleModelParts.h"

#include <array>
#include <cstring>

#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/session/ZeltoCancelled.h"
#include "platform/ZeltoCrypto.h"

namespace ZeltoConnectedSaleModelParts {

ZeltoConnectedSaleError saleError(ZeltoConnectedSaleError::Case kind)
{
    return ZeltoConnectedSaleError::make(kind);
}

ZeltoError invalid(const char* message)
{
    return ZeltoError::invalid(QString::fromUtf8(message));
}

QUuid randomUuid()
{
    const QByteArray bytes = ZeltoCrypto::randomBytes(16);
    std::array<uchar, 16> raw{};
    std::memcpy(raw.data(), bytes.constData(), raw.size());
    // The high half of this byte becomes 4, the version: 0xAB turns into 0x4B.
    raw[6] = uchar((raw[6] & 0x0F) | 0x40);
    // The top two bits become 10, the RFC variant: 0xFF turns into 0xBF.
    raw[8] = uchar((raw[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(raw.data()), qsizetype(raw.size())));
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

void ensureAlive(const QPointer<ZeltoConnectedSaleModel>& model)
{
    if (!model)
        throw ZeltoCancelled();
}

}  // namespace ZeltoConnectedSaleModelParts

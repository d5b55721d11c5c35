#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedRegister.h"

// The account's replies that are more than one record.
namespace ZeltoConnectedAccountWire {

// The active registers of `branch` in the registers reply {"data": [...]},
// in the service's order; ZeltoConnectedError::invalidResponse for a reply
// that does not read, a register that does not decode, or one id twice.
std::vector<ZeltoConnectedRegister> activeRegisters(const QByteArray& reply, const QString& branch);

}  // namespace ZeltoConnectedAccountWire

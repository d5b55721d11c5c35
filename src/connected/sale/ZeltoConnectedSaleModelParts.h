#pragma once

#include <QPointer>
#include <QString>
#include <QUuid>

#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "domain/ZeltoError.h"

class ZeltoConnectedSaleModel;

// What the sale model's files share: its refusals, the identifiers it makes
// and the check that ends an operation whose model closed while it waited.
namespace ZeltoConnectedSaleModelParts {

ZeltoConnectedSaleError saleError(ZeltoConnectedSaleError::Case kind);
ZeltoError invalid(const char* message);

// A version 4 UUID from the system's random source.
QUuid randomUuid();
QString uuidText(const QUuid& id);

// A model closed while one of its operations waited: the operation ends
// there and touches nothing more.
void ensureAlive(const QPointer<ZeltoConnectedSaleModel>& model);

}  // namespace ZeltoConnectedSaleModelParts

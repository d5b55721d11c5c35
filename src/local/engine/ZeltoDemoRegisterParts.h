#pragma once

#include <vector>

#include <QString>

#include "domain/ZeltoDemoState.h"

// What the register's files share: the refusal every rule ends in and the
// lookups each duty makes in the document it works on.
namespace ZeltoDemoRegisterParts {

[[noreturn]] void fail(const QString& message);
[[noreturn]] void fail(const char16_t* message);

ZeltoProduct* findProduct(std::vector<ZeltoProduct>& catalog, const QString& id);
const ZeltoProduct* findProduct(const std::vector<ZeltoProduct>& catalog, const QString& id);
ZeltoOrderLine* findLine(ZeltoOrder& order, const QString& productID);
const ZeltoLocalOperationPreferences& settingsOf(const ZeltoDemoState& state);
bool isQuoting(const ZeltoOrder& order);
ZeltoDate later(ZeltoDate a, ZeltoDate b);
const std::vector<ZeltoDemoQuote>& quotesOf(const ZeltoDemoState& state);

}  // namespace ZeltoDemoRegisterParts

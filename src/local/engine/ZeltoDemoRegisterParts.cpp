/*
 * Holds the small helpers the register's methods lean on: fail turns a message into a thrown
 * ZeltoError, the find functions search by id and give null when nothing matches, and the rest
 * supply a fallback for optional parts of the state.
 */
#include "local/engine/ZeltoDemoRegisterParts.h"

#include <algorithm>

#include "domain/ZeltoError.h"

namespace ZeltoDemoRegisterParts {

[[noreturn]] void fail(const QString& message)
{
    throw ZeltoError::invalid(message);
}

[[noreturn]] void fail(const char16_t* message)
{
    throw ZeltoError::invalid(QString::fromUtf16(message));
}

// The pointer leads into the vector itself, so writes through it change the catalog. Adding or
// erasing articles can invalidate it.
ZeltoProduct* findProduct(std::vector<ZeltoProduct>& catalog, const QString& id)
{
    const auto found = std::find_if(catalog.begin(), catalog.end(), [&](const ZeltoProduct& p) { return p.id == id; });
    return found == catalog.end() ? nullptr : &*found;
}

const ZeltoProduct* findProduct(const std::vector<ZeltoProduct>& catalog, const QString& id)
{
    const auto found = std::find_if(catalog.begin(), catalog.end(), [&](const ZeltoProduct& p) { return p.id == id; });
    return found == catalog.end() ? nullptr : &*found;
}

ZeltoOrderLine* findLine(ZeltoOrder& order, const QString& productID)
{
    const auto found = std::find_if(order.lines.begin(), order.lines.end(),
                                    [&](const ZeltoOrderLine& line) { return line.id() == productID; });
    return found == order.lines.end() ? nullptr : &*found;
}

const ZeltoLocalOperationPreferences& settingsOf(const ZeltoDemoState& state)
{
    return state.localOperationPreferences ? *state.localOperationPreferences
                                           : ZeltoLocalOperationPreferences::standard();
}

bool isQuoting(const ZeltoOrder& order)
{
    return order.demoQuoteMode.value_or(false);
}

// On a tie the first date is returned.
ZeltoDate later(ZeltoDate a, ZeltoDate b)
{
    return a < b ? b : a;
}

// The shared empty list lives as long as the program, so the reference stays valid when the state
// has no quotes.
const std::vector<ZeltoDemoQuote>& quotesOf(const ZeltoDemoState& state)
{
    static const std::vector<ZeltoDemoQuote> none;
    return state.demoQuotes ? *state.demoQuotes : none;
}

}  // namespace ZeltoDemoRegisterParts

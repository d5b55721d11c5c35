/*
 * Converts the payment method to and from its wire text and gives its Spanish title for the
 * screen.
 */
#include "connected/credit/ZeltoConnectedCustomerCreditMethod.h"

using Method = ZeltoConnectedCustomerCreditMethod;

namespace ZeltoConnectedCustomerCreditMethods {

QString rawValue(Method method)
{
    return method == Method::cash ? QStringLiteral("cash") : QStringLiteral("transfer");
}

std::optional<Method> fromRaw(const QString& raw)
{
    if (raw == u"cash")
        return Method::cash;
    if (raw == u"transfer")
        return Method::transfer;
    // Unknown text, including another letter case such as "Cash", gives no method; the intent's
    // decoder turns that into an error.
    return std::nullopt;
}

QString title(Method method)
{
    return method == Method::cash ? QStringLiteral("Efectivo") : QStringLiteral("Transferencia");
}

}  // namespace ZeltoConnectedCustomerCreditMethods

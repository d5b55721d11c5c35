/*
 * Reads an amount typed by the cashier into whole cents, using integers throughout so that no
 * rounding occurs.
 */
#include "connected/orders/wire/ZeltoConnectedTypedAmount.h"

#include <QRegularExpression>

#include "connected/orders/wire/ZeltoConnectedOrderWire.h"

namespace ZeltoConnectedTypedAmount {

std::optional<int64_t> cents(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,11})(\\.([0-9]{0,2}))?$"));
    const QString plain = text.trimmed().replace(u',', u'.');
    const QRegularExpressionMatch match = pattern.match(plain);
    if (!match.hasMatch())
        return std::nullopt;
    const int64_t whole = match.captured(1).toLongLong();
    // Pads on the right so that one decimal counts as tens of cents: "12,5" gives "50" and 1250
    // cents, "12." gives "00" and 1200.
    const QString decimals = match.captured(3).leftJustified(2, u'0');
    const int64_t cents = whole * 100 + decimals.toLongLong();
    if (cents > ZeltoConnectedOrderWire::Cents::kLargest)
        return std::nullopt;
    return cents;
}

}  // namespace ZeltoConnectedTypedAmount

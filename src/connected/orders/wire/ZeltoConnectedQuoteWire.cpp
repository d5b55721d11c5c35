#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"

QTimeZone ZeltoConnectedQuoteWire::zone(const std::optional<QString>& identifier)
{
    if (identifier) {
        const QTimeZone named(identifier->toUtf8());
        if (named.isValid())
            return named;
    }
    const QTimeZone mexico("America/Mexico_City");
    return mexico.isValid() ? mexico : QTimeZone::utc();
}

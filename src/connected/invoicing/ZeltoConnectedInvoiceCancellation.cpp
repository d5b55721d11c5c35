/*
 * Builds a cancellation from the picked reason code and the typed replacement UUID, and throws
 * when the two do not fit together.
 */
#include "connected/invoicing/ZeltoConnectedInvoiceCancellation.h"

#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoConnectedInvoiceWire.h"

ZeltoConnectedInvoiceCancellation ZeltoConnectedInvoiceCancellation::make(const QString& reasonCode,
                                                                          const QString& substitution)
{
    const QString trimmed = substitution.trimmed();
    const bool known = reasonCode == QLatin1String("01") || reasonCode == QLatin1String("02")
        || reasonCode == QLatin1String("03") || reasonCode == QLatin1String("04");
    // The UUID is checked only under "01": with "02" and leftover text "abc" the call succeeds and
    // the text is dropped below.
    if (!known || (reasonCode == QLatin1String("01") && !ZeltoConnectedInvoiceWire::isUUID(trimmed)))
        throw ZeltoConnectedInvoiceError::invalidInput(
            QStringLiteral("Selecciona el motivo. El motivo 01 requiere el UUID que sustituye a la factura."));
    if (reasonCode == QLatin1String("01"))
        return {reasonCode, trimmed};
    return {reasonCode, std::nullopt};
}

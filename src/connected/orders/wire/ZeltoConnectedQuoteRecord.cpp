/*
 * Derives what is shown of a quote and whether it may become an order. The texts fall back to
 * fixed wording when the service sent nothing usable. The conversion rule borrows its day handling
 * from ZeltoConnectedQuoteWire.
 */
#include "connected/orders/wire/ZeltoConnectedQuoteRecord.h"

#include <algorithm>

#include "connected/orders/wire/ZeltoConnectedQuoteWire.h"

QString ZeltoConnectedQuoteCustomer::name() const
{
    QStringList parts;
    for (const std::optional<QString>& part : {firstName, lastName})
        if (part)
            parts << part->trimmed();
    // The outer trim removes the joining space when one of the two names is blank.
    const QString joined = parts.join(u' ').trimmed();
    return joined.isEmpty() ? QStringLiteral("Público general") : joined;
}

QString ZeltoConnectedQuoteRecord::displayFolio() const
{
    if (folio && !folio->trimmed().isEmpty())
        return *folio;
    return QStringLiteral("Sin folio");
}

QString ZeltoConnectedQuoteRecord::statusLabel() const
{
    if (status == QLatin1String("draft"))
        return QStringLiteral("Borrador");
    if (status == QLatin1String("sent"))
        return QStringLiteral("Enviada");
    if (status == QLatin1String("accepted"))
        return QStringLiteral("Aceptada");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("Rechazada");
    if (status == QLatin1String("expired"))
        return QStringLiteral("Vencida");
    return QStringLiteral("Estado sin confirmar");
}

bool ZeltoConnectedQuoteRecord::allowsConversion(const std::optional<QString>& timeZone, const QDateTime& now) const
{
    if (linkedOrder)
        return false;
    if (status != QLatin1String("draft") && status != QLatin1String("sent") && status != QLatin1String("accepted"))
        return false;
    if (!validity)
        return true;
    const std::optional<QString> until = ZeltoConnectedQuoteWire::canonicalDay(*validity);
    // Both sides are "yyyy-MM-dd", so text order is date order, and the last valid day itself
    // still allows conversion. A validity that cannot be read refuses it, unlike an absent one.
    return until && *until >= ZeltoConnectedQuoteWire::day(now, timeZone);
}

int64_t ZeltoConnectedQuotePage::pages() const
{
    return std::max<int64_t>(1, pageCount.value_or(1));
}

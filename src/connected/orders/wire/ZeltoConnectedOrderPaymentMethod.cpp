/*
 * Converts payment methods between the enumeration, the raw text exchanged with the service and
 * the Spanish title. Sending and restoring use one exact name per method, while comparing and
 * titling also accept the other card names through isCard().
 */
#include "connected/orders/wire/ZeltoConnectedOrderPaymentMethod.h"

#include <QStringList>

namespace {

bool isCard(const QString& raw)
{
    return raw == u"card" || raw == u"debit" || raw == u"debit_card" || raw == u"credit_card";
}

}  // namespace

namespace ZeltoConnectedOrderPaymentMethods {

QString rawValue(ZeltoConnectedOrderPaymentMethod method)
{
    switch (method) {
    case ZeltoConnectedOrderPaymentMethod::cash:
        return QStringLiteral("cash");
    case ZeltoConnectedOrderPaymentMethod::card:
        return QStringLiteral("card");
    case ZeltoConnectedOrderPaymentMethod::transfer:
        return QStringLiteral("transfer");
    }
    return {};
}

std::optional<ZeltoConnectedOrderPaymentMethod> fromRaw(const QString& raw)
{
    // Searches through rawValue(), so the two directions cannot disagree. "debit" finds nothing
    // here, although matches() takes it for the card.
    for (const ZeltoConnectedOrderPaymentMethod method : kAll) {
        if (rawValue(method) == raw)
            return method;
    }
    return std::nullopt;
}

bool matches(ZeltoConnectedOrderPaymentMethod method, const QString& raw)
{
    return method == ZeltoConnectedOrderPaymentMethod::card ? isCard(raw) : raw == rawValue(method);
}

QString title(ZeltoConnectedOrderPaymentMethod method)
{
    return title(rawValue(method));
}

QString title(const QString& raw)
{
    if (raw == u"cash")
        return QStringLiteral("Efectivo");
    if (isCard(raw))
        return QStringLiteral("Tarjeta");
    if (raw == u"transfer")
        return QStringLiteral("Transferencia");
    if (raw == u"store_credit" || raw == u"credit")
        return QStringLiteral("Crédito de cliente");
    // The fallback for other methods: "gift_CARD" splits into "gift" and "CARD" and reads "Gift
    // Card".
    QStringList words = QString(raw).replace(u'_', u' ').split(u' ');
    for (QString& word : words) {
        // A doubled "_" yields an empty word, which is left alone, so the join keeps both spaces.
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

}  // namespace ZeltoConnectedOrderPaymentMethods

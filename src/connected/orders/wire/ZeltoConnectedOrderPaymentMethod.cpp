#include "connected/orders/wire/ZeltoConnectedOrderPaymentMethod.h"

#include <QStringList>

namespace ZeltoConnectedOrderPaymentMethod {

QString title(const QString& method)
{
    if (method == u"cash")
        return QStringLiteral("Efectivo");
    if (method == u"card" || method == u"debit" || method == u"debit_card" || method == u"credit_card")
        return QStringLiteral("Tarjeta");
    if (method == u"transfer")
        return QStringLiteral("Transferencia");
    if (method == u"store_credit" || method == u"credit")
        return QStringLiteral("Crédito de cliente");
    QStringList words = QString(method).replace(u'_', u' ').split(u' ');
    for (QString& word : words) {
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(u' ');
}

}  // namespace ZeltoConnectedOrderPaymentMethod

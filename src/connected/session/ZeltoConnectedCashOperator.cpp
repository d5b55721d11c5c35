#include "connected/session/ZeltoConnectedCashOperator.h"

#include <QLocale>

namespace {

// The role trimmed, without accents and lower-cased as Spanish does it, so
// "  Gerente" and "propietário" read as the roles they name.
QString roleKey(const QString& role)
{
    const QString decomposed = role.trimmed().normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    return QLocale(QLocale::Spanish, QLocale::Mexico).toLower(folded);
}

}  // namespace

bool ZeltoConnectedCashOperator::isAdmin() const
{
    static const QStringList admins{"admin", "administrador", "owner", "propietario"};
    return admins.contains(roleKey(role));
}

bool ZeltoConnectedCashOperator::canAuthorize() const
{
    static const QStringList supervisors{"supervisor", "encargado", "gerente", "manager", "jefe", "jefe_caja"};
    return isAdmin() || supervisors.contains(roleKey(role));
}

bool ZeltoConnectedCashOperator::mayRegisterOrderPayment() const
{
    static const QStringList payers{"contador", "contabilidad", "accountant", "ventas", "sales", "vendedor",
                                    "vendedora", "seller", "salesperson", "cajero", "cajera", "counter"};
    return canAuthorize() || payers.contains(QLocale(QLocale::Spanish, QLocale::Mexico).toLower(role.trimmed()));
}

/*
 * Reduces a role string to a plain key and answers each question about it by comparing that key
 * with fixed lists. key() does the folding and isOneOf() the comparison; the permission checks
 * build on these two, while title() looks the same key up in its own table. A role that matches no
 * entry, the empty one included, gets false from the checks and "Usuario" as its title.
 */
#include "connected/session/ZeltoConnectedRole.h"

#include <QLocale>

namespace ZeltoConnectedRole {

QString key(const QString& role)
{
    // Form D splits a letter from its accent, so "á" becomes "a" plus a combining mark that the
    // loop drops; "ñ" likewise ends as "n".
    const QString decomposed = role.trimmed().normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    return QLocale(QLocale::Spanish, QLocale::Mexico).toLower(folded);
}

bool isOneOf(const QString& role, std::initializer_list<const char*> keys)
{
    // Only the role is folded, not the list entries: an entry written with a capital or an accent
    // would never match.
    const QString folded = key(role);
    for (const char* each : keys)
        if (folded == QLatin1StringView(each))
            return true;
    return false;
}

bool isAdministrator(const QString& role)
{
    return isOneOf(role, {"admin", "administrador", "owner", "propietario"});
}

bool canAuthorize(const QString& role)
{
    return isAdministrator(role) || isOneOf(role, {"supervisor", "encargado", "gerente", "manager", "jefe", "jefe_caja"});
}

bool sells(const QString& role)
{
    return isOneOf(role, {"ventas", "vendedor", "vendedora", "sales", "seller", "salesperson", "cajero", "cajera",
                          "counter"});
}

bool mayInvoice(const QString& role)
{
    return isAdministrator(role) || isOneOf(role, {"supervisor", "contador", "ventas"});
}

QString title(const QString& role)
{
    struct Word {
        std::initializer_list<const char*> keys;
        const char* title;
    };
    static const Word words[] = {
        {{"admin", "administrador", "administrator"}, "Administrador"},
        {{"owner", "propietario"}, "Propietario"},
        {{"supervisor"}, "Supervisor"},
        {{"encargado"}, "Encargado"},
        {{"gerente", "manager"}, "Gerente"},
        {{"jefe"}, "Jefe"},
        {{"jefe_caja"}, "Jefe de caja"},
        {{"contador", "contabilidad", "accountant", "accounting"}, "Contador"},
        {{"ventas", "sales", "salesperson", "seller"}, "Ventas"},
        {{"vendedor"}, "Vendedor"},
        {{"vendedora"}, "Vendedora"},
        {{"cajero", "cashier", "counter"}, "Cajero"},
        {{"cajera"}, "Cajera"},
        {{"mesero", "waiter"}, "Mesero"},
        {{"mesera", "waitress"}, "Mesera"},
        {{"staff", "personal"}, "Personal"},
    };
    const QString folded = key(role);
    // No key stands in two rows, so the order of the table does not affect the result.
    for (const Word& word : words)
        for (const char* each : word.keys)
            if (folded == QLatin1StringView(each))
                return QString::fromUtf8(word.title);
    return QStringLiteral("Usuario");
}

}  // namespace ZeltoConnectedRole

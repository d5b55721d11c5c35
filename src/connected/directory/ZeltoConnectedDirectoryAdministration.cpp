#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool among(const QString& role, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return role == QLatin1String(word); });
}

}  // namespace

QString ZeltoConnectedDirectoryAdministration::normalizedRole() const
{
    return role.trimmed().toLower();
}

bool ZeltoConnectedDirectoryAdministration::isAdministrator() const
{
    return among(normalizedRole(), {"admin", "administrador", "owner", "propietario"});
}

bool ZeltoConnectedDirectoryAdministration::canManageInventory() const
{
    return isAdministrator()
        || among(normalizedRole(), {"supervisor", "encargado", "gerente", "manager", "jefe", "jefe_caja"});
}

bool ZeltoConnectedDirectoryAdministration::canManageCustomers() const
{
    return canManageInventory()
        || among(normalizedRole(), {"ventas", "vendedor", "vendedora", "sales", "seller", "salesperson", "cajero",
                                    "cajera", "counter"});
}

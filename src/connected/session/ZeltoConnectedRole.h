#pragma once

#include <initializer_list>

#include <QString>

// The one reading of the role the service gives a user: who administers,
// who may authorise, and the Spanish word a screen shows for it. Every
// rule about roles goes through here, so that "owner" means the same
// everywhere: an administrator.
namespace ZeltoConnectedRole {

// The role trimmed, without accents and lower-cased as Spanish does it:
// "  Propietário " reads "propietario".
QString key(const QString& role);
// Whether the role's key is one of `keys` (each written as a key).
bool isOneOf(const QString& role, std::initializer_list<const char*> keys);

// "admin", "administrador", "owner" or "propietario".
bool isAdministrator(const QString& role);
// The administrators and the supervisors ("supervisor", "encargado",
// "gerente", "manager", "jefe", "jefe_caja"): who may approve a close,
// revise a closed shift, cancel an order.
bool canAuthorize(const QString& role);
// Those who sell at the register: "ventas", "vendedor", "vendedora",
// "sales", "seller", "salesperson", "cajero", "cajera", "counter".
bool sells(const QString& role);
// Who reaches electronic invoicing: the administrators, "supervisor",
// "contador" and "ventas".
bool mayInvoice(const QString& role);

// The word a person reads for the role: "Administrador", "Propietario",
// "Supervisor", "Cajero", … and "Usuario" for a role this program does
// not know, never the service's own (often English) word.
QString title(const QString& role);

}  // namespace ZeltoConnectedRole

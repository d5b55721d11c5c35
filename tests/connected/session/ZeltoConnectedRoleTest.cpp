#include <gtest/gtest.h>

#include "connected/session/ZeltoConnectedRole.h"

// One reading of a role everywhere: which family it is in, and the word a
// person reads for it, never the service's own English word.
TEST(ZeltoConnectedRole, FamiliesAndTheWordShown)
{
    struct Case {
        const char* role;
        bool administers;
        bool authorizes;
        bool invoices;
        const char* title;
    };
    const Case cases[] = {
        {"admin", true, true, true, "Administrador"},
        {" Administrador\n", true, true, true, "Administrador"},
        {"Owner", true, true, true, "Propietario"},
        {"PROPIETÁRIO", true, true, true, "Propietario"},
        {"propietario", true, true, true, "Propietario"},
        {"administradora", false, false, false, "Usuario"},
        {"supervisor", false, true, true, "Supervisor"},
        {"Gerente", false, true, false, "Gerente"},
        {"manager", false, true, false, "Gerente"},
        {"jefe_caja", false, true, false, "Jefe de caja"},
        {"contador", false, false, true, "Contador"},
        {"ventas", false, false, true, "Ventas"},
        {"cashier", false, false, false, "Cajero"},
        {"Cajera", false, false, false, "Cajera"},
        {"mesero", false, false, false, "Mesero"},
        {"kitchen_staff", false, false, false, "Usuario"},
        {"", false, false, false, "Usuario"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const QString role = QString::fromUtf8(c.role);
        EXPECT_EQ(ZeltoConnectedRole::isAdministrator(role), c.administers);
        EXPECT_EQ(ZeltoConnectedRole::canAuthorize(role), c.authorizes);
        EXPECT_EQ(ZeltoConnectedRole::mayInvoice(role), c.invoices);
        EXPECT_EQ(ZeltoConnectedRole::title(role), QString::fromUtf8(c.title));
    }
}

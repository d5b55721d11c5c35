/*
 * Checks how the text of a role becomes two permissions, managing inventory and managing
 * customers. Each row sets the role on a fresh object, with no account or service behind it.
 */
#include <gtest/gtest.h>

#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"

namespace {

TEST(DirectoryAdministration, TheRoleDecidesWhoManagesInventoryAndCustomers)
{
    struct Case {
        const char* role;
        bool inventory;
        bool customers;
    };
    // Outer spaces and letter case do not matter, but inner characters do: jefe_caja gets both
    // permissions, jefe caja neither.
    const Case cases[] = {
        {"owner", true, true},          {" Administrador\n", true, true}, {"PROPIETARIO", true, true},
        {"gerente", true, true},        {"jefe_caja", true, true},        {"cajera", false, true},
        {"Vendedor ", false, true},     {"counter", false, true},         {"mesero", false, false},
        {"jefe caja", false, false},    {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        ZeltoConnectedDirectoryAdministration administration;
        administration.role = QString::fromUtf8(c.role);
        EXPECT_EQ(administration.canManageInventory(), c.inventory);
        EXPECT_EQ(administration.canManageCustomers(), c.customers);
    }
}

}  // namespace

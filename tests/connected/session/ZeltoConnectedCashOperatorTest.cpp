/*
 * Checks which role texts let a cash operator register an order payment and which also let them
 * authorize.
 */
#include <gtest/gtest.h>

#include "connected/session/ZeltoConnectedCashOperator.h"

TEST(ZeltoConnectedCashOperator, RolesThatMayPayOnAccountAndCancel)
{
    struct Case {
        const char* role;
        bool pays;
        bool authorizes;
    };
    // Case and surrounding white space do not count: "  CONTADOR\n" answers like "Contador". Each
    // role here that authorizes also pays, and an empty role does neither.
    const Case cases[] = {
        {"Contador", true, false},
        {"  CONTADOR\n", true, false},
        {"contabilidad", true, false},
        {"ventas", true, false},
        {"Cajera", true, false},
        {"counter", true, false},
        {"Supervisor", true, true},
        {"gerente", true, true},
        {"administrador", true, true},
        {"almacén", false, false},
        {"cocina", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const ZeltoConnectedCashOperator actor{{}, c.role};
        EXPECT_EQ(actor.mayRegisterOrderPayment(), c.pays);
        EXPECT_EQ(actor.canAuthorize(), c.authorizes);
    }
}

#pragma once

#include <QString>

#include "connected/session/ZeltoConnectedOwner.h"

// Who operates a register now, as the account knows it: the owner under
// which connected writes are recorded and sent, and the user's role exactly
// as the service gave it. Its role rules are ZeltoConnectedRole's, the one
// reading of roles in the program.
struct ZeltoConnectedCashOperator {
    ZeltoConnectedOwner owner;
    QString role;

    // The administrator family: admin, administrador, owner, propietario.
    bool isAdmin() const;
    // The administrator and supervisor families (supervisor, encargado,
    // gerente, manager, jefe, jefe_caja): who may approve a close, revise a
    // closed shift, cancel an order.
    bool canAuthorize() const;
    // Who may record payments on account on orders: those who may authorise,
    // accounting, sales and cashiers, as ZeltoConnectedRole reads roles.
    bool mayRegisterOrderPayment() const;

    bool operator==(const ZeltoConnectedCashOperator&) const = default;
};

/*
 * Answers what a register operator may do from the role text alone; role families are read by
 * ZeltoConnectedRole, and only the accounting names are listed here.
 */
#include "connected/session/ZeltoConnectedCashOperator.h"

#include "connected/session/ZeltoConnectedRole.h"

bool ZeltoConnectedCashOperator::isAdmin() const
{
    return ZeltoConnectedRole::isAdministrator(role);
}

bool ZeltoConnectedCashOperator::canAuthorize() const
{
    return ZeltoConnectedRole::canAuthorize(role);
}

bool ZeltoConnectedCashOperator::mayRegisterOrderPayment() const
{
    return canAuthorize() || ZeltoConnectedRole::sells(role)
        || ZeltoConnectedRole::isOneOf(role, {"contador", "contabilidad", "accountant"});
}

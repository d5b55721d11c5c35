#pragma once

#include <optional>

#include <QPointer>
#include <QString>

#include "connected/session/ZeltoConnectedScope.h"

class ZeltoConnectedAccount;

// The branch back office as one operator of one register may use it: the
// account its requests go through, the scope they belong to, and what the
// operator's role lets them change.
struct ZeltoConnectedDirectoryAdministration {
    QPointer<ZeltoConnectedAccount> account;
    ZeltoConnectedScope scope;
    // The role as the session context reports it.
    QString role;
    // Where the stock-movement journal lives; none for its default folder.
    std::optional<QString> movementJournalDirectory;

    // The role without surrounding white space, lower-cased.
    QString normalizedRole() const;
    bool isAdministrator() const;
    bool canManageInventory() const;
    bool canManageCustomers() const;
};

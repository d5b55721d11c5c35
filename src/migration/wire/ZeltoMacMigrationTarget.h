#pragma once

#include <QString>

#include "platform/JsonValue.h"

// Where a local business moves to: company, branch and register.
struct ZeltoMacMigrationTarget {
    QString tenantDocumentId;
    QString branchDocumentId;
    QString registerDocumentId;

    bool operator==(const ZeltoMacMigrationTarget&) const = default;
};

// Exactly the three keys, in field order.
JsonValue toJson(const ZeltoMacMigrationTarget& target);

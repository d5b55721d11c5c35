#pragma once

#include <optional>

#include <QHashFunctions>
#include <QString>

// The company, branch and register one connected operation belongs to.
// Compared by value everywhere to notice that the workspace changed.
struct ZeltoConnectedScope {
    QString tenantID;
    QString tenantDocumentID;
    QString branchID;
    // Absent while no register is chosen; differs from every present one.
    std::optional<QString> registerID;

    bool operator==(const ZeltoConnectedScope&) const = default;
};

inline size_t qHash(const ZeltoConnectedScope& scope, size_t seed = 0)
{
    seed = qHashMulti(seed, scope.tenantID, scope.tenantDocumentID, scope.branchID, scope.registerID.has_value());
    return scope.registerID ? qHash(*scope.registerID, seed) : seed;
}

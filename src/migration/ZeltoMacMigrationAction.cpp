/*
 * Gives each migration action its text form and, for status and cancel alone, a request path
 * ending in that text.
 */
#include "migration/ZeltoMacMigrationAction.h"

QString rawValue(ZeltoMacMigrationAction action)
{
    switch (action) {
    case ZeltoMacMigrationAction::create:
        return QStringLiteral("create");
    case ZeltoMacMigrationAction::upload:
        return QStringLiteral("upload");
    case ZeltoMacMigrationAction::preflight:
        return QStringLiteral("preflight");
    case ZeltoMacMigrationAction::status:
        return QStringLiteral("status");
    case ZeltoMacMigrationAction::cancel:
        return QStringLiteral("cancel");
    case ZeltoMacMigrationAction::apply:
        // apply is the one action whose text differs from its enumerator's name.
        return QStringLiteral("import");
    }
    return {};
}

std::optional<QString> publicPath(ZeltoMacMigrationAction action)
{
    // exchange treats an action without a path here as one that needs the destination account.
    if (action != ZeltoMacMigrationAction::status && action != ZeltoMacMigrationAction::cancel)
        return std::nullopt;
    return QStringLiteral("/api/zelto/migration/") + rawValue(action);
}

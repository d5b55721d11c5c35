/*
 * Turns migration steps into their wire texts and back, and builds the public path from the same
 * texts. The switch and the array each spell out the six texts, so a change to one must be made in
 * the other.
 */
#include "migration/wire/ZeltoMacMigrationAction.h"

#include <array>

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
        return QStringLiteral("import");
    }
    // Reached only by a value outside the enum, which gives a null text.
    return {};
}

std::optional<QString> publicPath(ZeltoMacMigrationAction action)
{
    if (action != ZeltoMacMigrationAction::status && action != ZeltoMacMigrationAction::cancel)
        return std::nullopt;
    return QStringLiteral("/api/zelto/migration/") + rawValue(action);
}

template <> std::optional<ZeltoMacMigrationAction> fromRaw<ZeltoMacMigrationAction>(std::string_view raw)
{
    // A text's position selects the enumerator: "import" at index 5 gives apply, so the array must
    // keep the enum's order.
    return rawLookup<ZeltoMacMigrationAction>(
        std::array<std::string_view, 6>{"create", "upload", "preflight", "status", "cancel", "import"}, raw);
}

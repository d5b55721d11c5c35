#pragma once

#include <optional>

#include <QString>

#include "domain/ZeltoJsonRecord.h"

// The steps of a migration into a connected account.
enum class ZeltoMacMigrationAction { create, upload, preflight, status, cancel, apply };

// "create", "upload", "preflight", "status", "cancel", and "import" for apply.
QString rawValue(ZeltoMacMigrationAction action);

// The path of the two steps sent outside the account (status and cancel):
// "/api/zelto/migration/" and the raw value. Nothing for the others.
std::optional<QString> publicPath(ZeltoMacMigrationAction action);
// Exactly one raw value: "import" is apply, and "apply" is nothing.
template <> std::optional<ZeltoMacMigrationAction> fromRaw<ZeltoMacMigrationAction>(std::string_view raw);

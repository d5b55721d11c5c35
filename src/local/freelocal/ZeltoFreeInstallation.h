#pragma once

#include <QString>

// The identifier of this computer's free local installation, to which the
// free local business is bound: a UUID kept in a file beside the database.
namespace ZeltoFreeInstallation {

constexpr const char* kFileName = "installation-id";
constexpr int64_t kFileLimit = 4'096;

// The identifier kept in `folder`. The first call writes a new one, whole
// and synced, so that two programs starting together keep the same (the
// one that came second reads the first one's). An existing file is never
// rewritten: one that holds no identifier is refused.
QString identifier(const QString& folder);

}  // namespace ZeltoFreeInstallation

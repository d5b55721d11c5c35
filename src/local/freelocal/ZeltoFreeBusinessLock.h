#pragma once

#include <optional>

#include <QString>

#include "platform/ZeltoLockFile.h"

// Which window of this computer works on the free local business: the one
// that holds the lock file beside its database. Another window (a second
// start of the program) reads nothing stale and writes nothing: it says
// where the business is open instead.
namespace ZeltoFreeBusinessLock {

constexpr const char* kFileName = "register.lock";

// The lock of the business whose database lies in `folder`; nothing while
// another window holds it. Throws ZeltoFileError when the lock file cannot
// be opened.
std::optional<ZeltoLockFile> tryHold(const QString& folder);

}  // namespace ZeltoFreeBusinessLock

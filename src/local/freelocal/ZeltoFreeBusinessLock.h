#pragma once

#include <memory>

#include <QString>

#include "platform/ZeltoLockFile.h"

// Which program of this computer works on the free local business: the one
// that holds the lock file beside its database. Another one (a second start
// of the program) reads nothing stale and writes nothing: it says where the
// business is open instead. Within one program the lock is shared, so a view
// that takes over from one still being let go finds it held by its own side.
namespace ZeltoFreeBusinessLock {

constexpr const char* kFileName = "register.lock";

// The lock of the business whose database lies in `folder`; nothing while
// another program holds it. Throws ZeltoFileError when the lock file cannot
// be opened.
std::shared_ptr<const ZeltoLockFile> tryHold(const QString& folder);

}  // namespace ZeltoFreeBusinessLock

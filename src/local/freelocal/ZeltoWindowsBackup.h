#pragma once

#include <functional>

#include <QByteArray>

#include "domain/ZeltoDemoState.h"

// The import of the backup and migration files of the Windows edition: the
// business document they hold, which passes the free local rules, or a
// Spanish refusal.
namespace ZeltoWindowsBackup {

using Converter = std::function<ZeltoDemoState(const QByteArray& bytes)>;

// This build reads no Windows edition file yet: it refuses every one with a
// message that says so.
ZeltoDemoState convert(const QByteArray& bytes);

}  // namespace ZeltoWindowsBackup

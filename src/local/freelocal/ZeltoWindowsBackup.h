#pragma once

#include <functional>

#include <QByteArray>

#include "domain/ZeltoDemoState.h"

// The import of the backup and migration files of the Windows edition, as
// the backup reader sees it: a function from the file's bytes to the business
// document they hold, which passes the free local rules, or a Spanish
// refusal. The program hands the reader the real import; a reader given none
// refuses such a file as no backup it can read.
namespace ZeltoWindowsBackup {

using Converter = std::function<ZeltoDemoState(const QByteArray& bytes)>;

}  // namespace ZeltoWindowsBackup

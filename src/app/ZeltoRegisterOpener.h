#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

class ZeltoDemoRegister;

// The demonstration register as the application root keeps it: the local
// register engine's store, alive as long as the root view.
using ZeltoOpenedRegister = std::shared_ptr<ZeltoDemoRegister>;

// Opens the demonstration register: the business document stored in the
// database file, or the sample business when none is stored yet (written only
// by the first change). `databasePath` is the file to use; nothing means the
// engine's own file under the user's data folder. Runs on the main thread and
// throws on failure: ZeltoError with the text the start-up card shows, or any
// other std::exception.
using ZeltoRegisterOpener = std::function<ZeltoOpenedRegister(const std::optional<QString>& databasePath)>;

// The program's opener: the local register engine's demonstration, on
// "Quembino Zelto/Demo/register.sqlite3" under the data folder or on the
// given file, without a business name. Waits for a preparation under way.
ZeltoOpenedRegister zeltoOpenDemoRegister(const std::optional<QString>& databasePath);

// Starts, on a worker, what opening the demonstration on `databasePath`
// first waits for, so that the window is built and drawn meanwhile: the
// program's folders made and synced, the database file created with its
// tables (on a first start), the stored file's first pages read. Writes no
// business: the sample is still stored only by the first change. The next
// opening waits for it; a call while one is under way does nothing.
void zeltoPrepareDemoRegister(const std::optional<QString>& databasePath);

// Whether a preparation on `databasePath` has ended, waiting for it at most
// `wait`: an opening then takes its register (or meets its failure) at once.
bool zeltoDemoRegisterPrepared(const std::optional<QString>& databasePath, std::chrono::milliseconds wait);

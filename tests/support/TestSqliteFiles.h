#pragma once

#include <string>
#include <vector>

// Watches the file calls SQLite makes in this process, through a thin layer
// over the default VFS that becomes the default itself. Used to see how a
// database is written (which files are synced, whether the folder is synced
// after the journal goes) and to stop a writer at an exact point of a save.
namespace TestSqliteFiles {

// One call that changes something on disk.
struct Change {
    enum class Kind { write, truncate, sync, remove };
    Kind kind = Kind::write;
    // The file's name as SQLite gave it ("…/register.sqlite3-journal").
    std::string file;
    // Only for `remove`: whether SQLite asked for the folder to be synced.
    bool syncFolder = false;
};

// Puts the layer in place; later calls do nothing.
void install();

// The changes made between the two calls.
void startRecording();
std::vector<Change> stopRecording();

// From now on, the `count`-th change (counting from 1) does not happen:
// instead the process writes "stopped <kind> <file>\n" to its standard output
// and waits to be killed. Meant for a child process of a test.
void stopAtChange(int count);
// The same at the `count`-th change of `kind` to a file whose name ends
// with `suffix` ("-wal").
void stopAtChange(Change::Kind kind, const std::string& suffix, int count);

const char* name(Change::Kind kind);

}  // namespace TestSqliteFiles

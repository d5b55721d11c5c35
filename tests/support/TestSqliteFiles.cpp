/*
 * Sits between SQLite and the VFS that was the default before install() ran, handing calls on to
 * it and counting those that change a file. Writes, truncations, syncs and deletions pass through
 * change() before they reach the real VFS, so a process stopped there has not yet made that
 * change. The counters, the recording and both stop conditions are shared by the whole process
 * under one mutex. install() has to run before a database is opened for that database to be seen.
 */
#include "support/TestSqliteFiles.h"

#include <unistd.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include <sqlite3.h>

namespace TestSqliteFiles {

namespace {

// The VFS calls are handed on to. Null until install() has run, which is also how a second
// install() knows there is nothing to do.
sqlite3_vfs* g_real = nullptr;
// SQLite keeps the pointer it is registered with, so this lives as long as the process.
sqlite3_vfs g_layer;
std::mutex g_mutex;
bool g_recording = false;
std::vector<Change> g_changes;
int g_stopAt = 0;
// Runs on whether or not a recording is active; only stopAtChange(int) sets it back to 0.
int g_counted = 0;
struct StopAtFile {
    Change::Kind kind;
    std::string suffix;
    // Of that kind to that file, still to come before the stop.
    int left = 0;
};
std::optional<StopAtFile> g_stopAtFile;

// What SQLite holds as its open file. `base` has to come first, because SQLite's sqlite3_file
// pointer is cast to this type; the real VFS's own file structure follows directly after it in the
// same block of memory. `name` is not copied: SQLite keeps the string given to xOpen unchanged
// until xClose. It is null for a temporary file without a name.
struct LayerFile {
    sqlite3_file base;
    sqlite3_file* real;
    const char* name;
};

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<LayerFile*>(file)->real;
}

// Counts one change; records it; stops the process when it is the chosen one.
void change(Change::Kind kind, const char* file, bool syncFolder = false)
{
    // Still held while the process waits below, so a change from another thread blocks here and
    // cannot reach the disk after the stop.
    std::lock_guard lock(g_mutex);
    ++g_counted;
    const std::string_view changed(file ? file : "");
    // With a count of 2 the first match leaves 1 and goes on, the second leaves 0 and stops. A
    // file without a name is compared as an empty string.
    if (g_stopAtFile && g_stopAtFile->kind == kind && changed.ends_with(g_stopAtFile->suffix))
        --g_stopAtFile->left;
    if ((g_stopAt > 0 && g_counted == g_stopAt) || (g_stopAtFile && g_stopAtFile->left == 0)) {
        // Written with the system call, not a buffered stream: the process never gets to flush
        // one, and its parent waits for this line.
        const std::string line = std::string("stopped ") + name(kind) + ' ' + (file ? file : "?") + '\n';
        (void)::write(STDOUT_FILENO, line.data(), line.size());
        // pause() returns after a handled signal, so it is called again.
        for (;;)
            ::pause();
    }
    // Recorded before the real call is made, so a change that then fails is in the list too.
    if (g_recording)
        g_changes.push_back(Change{kind, file ? file : "", syncFolder});
}

int layerClose(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    // The real open may have left no methods, and then there is nothing to close.
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int layerRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}
int layerWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    change(Change::Kind::write, reinterpret_cast<LayerFile*>(file)->name);
    return realOf(file)->pMethods->xWrite(realOf(file), buffer, amount, offset);
}
int layerTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    change(Change::Kind::truncate, reinterpret_cast<LayerFile*>(file)->name);
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
int layerSync(sqlite3_file* file, int flags)
{
    change(Change::Kind::sync, reinterpret_cast<LayerFile*>(file)->name);
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}
int layerFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}
int layerLock(sqlite3_file* file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}
int layerUnlock(sqlite3_file* file, int level)
{
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}
int layerCheckReservedLock(sqlite3_file* file, int* out)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
}
int layerFileControl(sqlite3_file* file, int op, void* argument)
{
    return realOf(file)->pMethods->xFileControl(realOf(file), op, argument);
}
int layerSectorSize(sqlite3_file* file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}
int layerDeviceCharacteristics(sqlite3_file* file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

// The shared memory of a write-ahead log and memory-mapped reads are the real
// file's: a file in that mode is read and written through this layer as
// through the default one (its log's writes and syncs are counted like any
// file's), so a test that put the layer in place leaves the later tests of
// its process the same files.
int layerShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, out);
}
int layerShmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
}
void layerShmBarrier(sqlite3_file* file)
{
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}
int layerShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}
int layerFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out)
{
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, out);
}
int layerUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
}

// The real file's methods are of the unix layer, version 3.
const sqlite3_io_methods kMethods = {
    3,
    layerClose,
    layerRead,
    layerWrite,
    layerTruncate,
    layerSync,
    layerFileSize,
    layerLock,
    layerUnlock,
    layerCheckReservedLock,
    layerFileControl,
    layerSectorSize,
    layerDeviceCharacteristics,
    layerShmMap,
    layerShmLock,
    layerShmBarrier,
    layerShmUnmap,
    layerFetch,
    layerUnfetch,
};

int layerOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* layer = reinterpret_cast<LayerFile*>(file);
    // SQLite calls xClose after a failed open if the methods are set, so they stay null until the
    // real open has set its own.
    layer->base.pMethods = nullptr;
    // The space behind LayerFile is there because install() adds the real VFS's szOsFile to the
    // layer's.
    layer->real = reinterpret_cast<sqlite3_file*>(layer + 1);
    layer->name = name;
    const int result = g_real->xOpen(g_real, name, layer->real, flags, outFlags);
    // Follows the real file's methods and not `result`: a real open that failed but set them still
    // expects its xClose, which reaches it through layerClose().
    if (layer->real->pMethods)
        layer->base.pMethods = &kMethods;
    return result;
}
int layerDelete(sqlite3_vfs*, const char* name, int syncFolder)
{
    // Counted even when the real deletion then fails, for instance because the file does not
    // exist.
    change(Change::Kind::remove, name, syncFolder != 0);
    return g_real->xDelete(g_real, name, syncFolder);
}
int layerAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int layerFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}
int layerRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}
int layerSleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}
int layerCurrentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}
int layerGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}
int layerCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

}  // namespace

const char* name(Change::Kind kind)
{
    switch (kind) {
    case Change::Kind::write:
        return "write";
    case Change::Kind::truncate:
        return "truncate";
    case Change::Kind::sync:
        return "sync";
    case Change::Kind::remove:
        return "remove";
    }
    return "?";
}

void install()
{
    std::lock_guard lock(g_mutex);
    // A second pass would find this layer as the default VFS and make it forward to itself without
    // end.
    if (g_real)
        return;
    // Registers SQLite's built-in VFSes; before that there may be no default to find.
    sqlite3_initialize();
    g_real = sqlite3_vfs_find(nullptr);
    g_layer = sqlite3_vfs{};
    // Version 2 is the first with xCurrentTimeInt64; version 3 would promise the system call
    // methods, which are not set here.
    g_layer.iVersion = 2;
    // SQLite allocates this many bytes for each open file, so it has to cover both structures.
    // With 8-byte pointers LayerFile takes 24 bytes and the real file starts at byte 24.
    g_layer.szOsFile = int(sizeof(LayerFile)) + g_real->szOsFile;
    g_layer.mxPathname = g_real->mxPathname;
    g_layer.zName = "zelto-test-files";
    g_layer.xOpen = layerOpen;
    g_layer.xDelete = layerDelete;
    g_layer.xAccess = layerAccess;
    g_layer.xFullPathname = layerFullPathname;
    g_layer.xRandomness = layerRandomness;
    g_layer.xSleep = layerSleep;
    g_layer.xCurrentTime = layerCurrentTime;
    g_layer.xGetLastError = layerGetLastError;
    g_layer.xCurrentTimeInt64 = layerCurrentTimeInt64;
    // The 1 makes it the default. A connection opened earlier keeps the VFS it was opened with.
    sqlite3_vfs_register(&g_layer, 1);
}

void startRecording()
{
    std::lock_guard lock(g_mutex);
    g_changes.clear();
    g_recording = true;
}

std::vector<Change> stopRecording()
{
    std::lock_guard lock(g_mutex);
    g_recording = false;
    return std::exchange(g_changes, {});
}

// Counting starts afresh here: stopAtChange(3) lets two changes through and stops at the third. A
// count of 0 turns this stop off.
void stopAtChange(int count)
{
    std::lock_guard lock(g_mutex);
    g_counted = 0;
    g_stopAt = count;
}

// Leaves the overall count and its stop as they are; with both set, whichever is reached first
// stops the process. A second call replaces the kind, suffix and count of the first.
void stopAtChange(Change::Kind kind, const std::string& suffix, int count)
{
    std::lock_guard lock(g_mutex);
    g_stopAtFile = StopAtFile{kind, suffix, count};
}

}  // namespace TestSqliteFiles

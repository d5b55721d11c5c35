// Loaded with LD_PRELOAD into a child process, this library writes one line
// per file call that touches the folder named by ZELTO_FILE_CALLS_UNDER to
// the file named by ZELTO_FILE_CALLS_LOG: the call ("write", "fsync",
// "rename", "link", "unlink") and its paths, separated by tabs, or for a
// write at an offset ("pwrite") and a cut ("truncate") the path and the
// offset or length; then it makes the real call. Tests read the lines to see
// the order in which the durable-file layer and SQLite reach the disk, which
// a killed process cannot show.
//
// It also plays a failing disk: the child calls zelto_file_calls_fail()
// (found with dlsym, see FileCalls::failSyncs and failWrites) to have the
// next syncs, or writes, of a file fail with an error number instead of
// reaching the disk; each such call is recorded as "failed-fsync" or
// "failed-write".

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTrackedDescriptors = 4096;

std::mutex& guard()
{
    static std::mutex mutex;
    return mutex;
}

// The path each open descriptor under the folder was opened with.
std::string* paths()
{
    static std::string* table = new std::string[kTrackedDescriptors];
    return table;
}

template <class F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

const char* folder()
{
    static const char* under = std::getenv("ZELTO_FILE_CALLS_UNDER");
    return under;
}

bool recorded(const char* path)
{
    return folder() && path && std::strncmp(path, folder(), std::strlen(folder())) == 0;
}

void log(const std::string& line)
{
    static const auto realOpen = real<int (*)(const char*, int, ...)>("open");
    static const auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    static const int out = [] {
        const char* file = std::getenv("ZELTO_FILE_CALLS_LOG");
        return file ? realOpen(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    if (out < 0)
        return;
    const std::string text = line + "\n";
    const int saved = errno;
    realWrite(out, text.data(), text.size());
    errno = saved;
}

void opened(int fd, const char* path)
{
    if (fd >= 0 && fd < kTrackedDescriptors && recorded(path)) {
        const std::lock_guard<std::mutex> lock(guard());
        paths()[fd] = path;
    }
}

void onDescriptor(const char* call, int fd)
{
    if (fd < 0 || fd >= kTrackedDescriptors)
        return;
    const std::lock_guard<std::mutex> lock(guard());
    if (!paths()[fd].empty())
        log(std::string(call) + "\t" + paths()[fd]);
}

// A call on a descriptor with a number of its own (an offset, a length).
void onDescriptorAt(const char* call, int fd, long long number)
{
    if (fd < 0 || fd >= kTrackedDescriptors)
        return;
    const std::lock_guard<std::mutex> lock(guard());
    if (!paths()[fd].empty())
        log(std::string(call) + "\t" + paths()[fd] + "\t" + std::to_string(number));
}

// A file whose syncs or writes fail, with what, and how many more.
struct Fault {
    std::string call;
    std::string path;
    int error = 0;
    int left = 0;
};

std::vector<Fault>& faults()
{
    static std::vector<Fault> armed;
    return armed;
}

// Whether this `call` ("fsync", "write") on `fd` is one that fails; then
// errno is set and the failure recorded.
bool fails(const char* call, int fd)
{
    if (fd < 0 || fd >= kTrackedDescriptors)
        return false;
    const std::lock_guard<std::mutex> lock(guard());
    for (Fault& fault : faults()) {
        if (fault.left <= 0 || fault.call != call || paths()[fd].empty() || paths()[fd] != fault.path)
            continue;
        --fault.left;
        log("failed-" + fault.call + "\t" + paths()[fd]);
        errno = fault.error;
        return true;
    }
    return false;
}

void onPaths(const char* call, const char* from, const char* to)
{
    if (recorded(from) || recorded(to)) {
        const std::lock_guard<std::mutex> lock(guard());
        log(std::string(call) + "\t" + from + (to ? "\t" + std::string(to) : std::string()));
    }
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto next = real<int (*)(const char*, int, ...)>("open");
    const int fd = next(path, flags, mode);
    opened(fd, path);
    return fd;
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto next = real<int (*)(const char*, int, ...)>("open64");
    const int fd = next(path, flags, mode);
    opened(fd, path);
    return fd;
}

int close(int fd)
{
    static const auto next = real<int (*)(int)>("close");
    if (fd >= 0 && fd < kTrackedDescriptors) {
        const std::lock_guard<std::mutex> lock(guard());
        paths()[fd].clear();
    }
    return next(fd);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (fails("write", fd))
        return -1;
    onDescriptor("write", fd);
    return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (fails("write", fd))
        return -1;
    onDescriptorAt("pwrite", fd, static_cast<long long>(offset));
    return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (fails("write", fd))
        return -1;
    onDescriptorAt("pwrite", fd, static_cast<long long>(offset));
    return next(fd, data, size, offset);
}

int ftruncate(int fd, off_t length)
{
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    onDescriptorAt("truncate", fd, static_cast<long long>(length));
    return next(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    static const auto next = real<int (*)(int, off64_t)>("ftruncate64");
    onDescriptorAt("truncate", fd, static_cast<long long>(length));
    return next(fd, length);
}

// The next `count` calls `call` ("fsync" or "write", which counts every
// kind of write) of `path` (a file under the recorded folder) fail with
// `error`; a count of 0 ends a failure still under way.
void zelto_file_calls_fail(const char* call, const char* path, int error, int count)
{
    const std::lock_guard<std::mutex> lock(guard());
    std::vector<Fault>& armed = faults();
    for (Fault& fault : armed)
        if (fault.call == call && fault.path == path) {
            fault = Fault{call, path, error, count};
            return;
        }
    armed.push_back(Fault{call, path, error, count});
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    if (fails("fsync", fd))
        return -1;
    onDescriptor("fsync", fd);
    return next(fd);
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    if (fails("fsync", fd))
        return -1;
    onDescriptor("fsync", fd);
    return next(fd);
}

int rename(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    onPaths("rename", from, to);
    return next(from, to);
}

int link(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("link");
    onPaths("link", from, to);
    return next(from, to);
}

int unlink(const char* path)
{
    static const auto next = real<int (*)(const char*)>("unlink");
    onPaths("unlink", path, nullptr);
    return next(path);
}

}  // extern "C"

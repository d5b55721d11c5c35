#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/JsonStreamReader.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoMemory.h"

namespace {

// A photo's text as a document holds it: a data URL of megabytes, every
// base64 character in it.
std::string photoText(size_t size)
{
    static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text = "data:image/png;base64,";
    for (size_t at = 0; text.size() < size; ++at)
        text.push_back(kBase64[(at * 7 + at / 64) % 64]);
    return text;
}

// Whether the system marks the memory at `address` for large pages, as
// /proc/self/smaps lists it (flag "hg"); nothing when it cannot tell.
std::optional<bool> markedForLargePages(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto at = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && line.at(0) != 'V') {
            bool fromOk = false;
            bool toOk = false;
            const uintptr_t from = line.left(dash).toULongLong(&fromOk, 16);
            const uintptr_t to = line.mid(dash + 1, space - dash - 1).toULongLong(&toOk, 16);
            if (fromOk && toOk)
                inside = from <= at && at < to;
            continue;
        }
        if (inside && line.startsWith("VmFlags:"))
            return line.split(' ').contains("hg");
    }
    return std::nullopt;
}

// The first whole large page inside a block at `data`.
const void* firstLargePageIn(const void* data)
{
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    return reinterpret_cast<const void*>((reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1));
}

// Whether the system hands out large pages to memory that asks for them.
bool largePagesOnRequest()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(setting, line);
    return line.find("[always]") != std::string::npos || line.find("[madvise]") != std::string::npos;
}

// How much of this process's heap is marked for large pages, in kB.
long heapInLargePagesKb()
{
    std::ifstream maps("/proc/self/smaps");
    bool inHeap = false;
    long size = 0;
    long marked = 0;
    for (std::string line; std::getline(maps, line);) {
        // A mapping's first line starts with its range, "start-end".
        const size_t space = line.find(' ');
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < space)
            inHeap = line.ends_with("[heap]");
        else if (inHeap && line.rfind("Size:", 0) == 0)
            size = std::stol(line.substr(5));
        else if (inHeap && line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos)
            marked += size;
    }
    return marked;
}

}  // namespace

TEST(ZeltoMemoryTest, ATextIsMadeAsFromUtf8MakesItWhateverItsLength)
{
    const std::string photo = photoText(3 * 1024 * 1024);
    struct Case {
        const char* name;
        std::string utf8;
    };
    const std::vector<Case> cases = {
        {"a short text", "Café de olla"},
        {"a photo's data URL", photo},
        {"a long text with accents and a character outside the basic plane", photo + "ñandú 🌮" + photo},
        {"a long text after a byte order mark", "\xEF\xBB\xBF" + photo},
        {"a long text with a byte that is not UTF-8", photo + "\xFF" + photo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoMemory::textFromUtf8(c.utf8), QString::fromUtf8(c.utf8.data(), qsizetype(c.utf8.size())));
    }
}

TEST(ZeltoMemoryTest, APhotosTextAFilesBytesAndTheJsonReadersCopyAreMadeInLargePages)
{
    if (!largePagesOnRequest())
        GTEST_SKIP() << "this system gives no large pages on request";
    // Each is tens of MB written once: made of small pages, every page's
    // first touch is a fault of its own.
    const std::string photo = photoText(5 * 1024 * 1024);
    const QString text = ZeltoMemory::textFromUtf8(photo);
    EXPECT_EQ(markedForLargePages(firstLargePageIn(text.constData())), true);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("respaldo.json"));
    const std::string document = "{\"image\":\"" + photo + "\"}";
    ZeltoFiles::replaceAtomically(path, QByteArray::fromStdString(document));
    const std::optional<QByteArray> bytes = ZeltoFiles::read(path, 64 * 1024 * 1024);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(markedForLargePages(firstLargePageIn(bytes->constData())), true);

    // The reader's copy is made afresh when none left by an earlier reader
    // of this thread is large enough.
    JsonStreamReader::releaseSpareWorkspace();
    JsonStreamReader reader(document);
    EXPECT_EQ(markedForLargePages(firstLargePageIn(reader.text().data())), true);
    reader.finish();
}

// A start touches some thousands of fresh heap pages; in large pages they
// fault once per 2 MiB. Checked in a child process: the settings hold for
// the whole process, and the suite's other tests run with the defaults.
TEST(ZeltoMemoryTest, KeepingFreedMemoryLaysTheHeapInLargePages)
{
    if (!largePagesOnRequest())
        GTEST_SKIP() << "this system gives no large pages on request";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The suite's earlier cases may have advised stretches of their own.
        const long before = heapInLargePagesKb();
        ZeltoMemory::keepFreedMemoryForReuse();
        _exit(heapInLargePagesKb() - before >= 16 * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}


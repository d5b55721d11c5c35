#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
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

bool systemHasLargePages()
{
    return QFileInfo::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
}

// The first whole large page inside a block at `data`.
const void* firstLargePageIn(const void* data)
{
    constexpr uintptr_t kLargePage = 2 * 1024 * 1024;
    return reinterpret_cast<const void*>((reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1));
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
    if (!systemHasLargePages())
        GTEST_SKIP() << "this system has no large pages";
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

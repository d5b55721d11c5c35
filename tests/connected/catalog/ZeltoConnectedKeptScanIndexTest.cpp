/*
 * Exercises the on-disk copy of the scan index with real files in a temporary folder. The first
 * test takes an index built from a decoded catalog through write and read, then looks at the
 * file's mode and raw bytes. The second puts one unreadable entry after another at the same path
 * and expects a read to return nothing and to move the entry aside. Both tests bind the copy to
 * kScope.
 */
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ScanCases.h"
#include "connected/catalog/ZeltoConnectedKeptScanIndex.h"
#include "platform/ZeltoFiles.h"

namespace {

using Kept = ZeltoConnectedKeptScanIndex;

// The handmade files in the second test repeat this tenant and branch in their text, so the values
// have to change together.
const ZeltoConnectedScope kScope{QStringLiteral("tenant-1"), QStringLiteral("tdoc-1"), QStringLiteral("branch-1"),
                                 QStringLiteral("reg-1")};

// What the register keeps of a full read: every article's codes and document
// id, privately, and nothing of its price or name.
TEST(ZeltoConnectedKeptScanIndex, KeepsEachArticlesCodesPrivatelyAndReadsThemBack)
{
    QTemporaryDir folder;
    const Kept kept(folder.filePath(QStringLiteral("indice.json")), kScope);
    EXPECT_FALSE(kept.read()) << "nothing kept yet";
    const ZeltoConnectedScanIndex index(ScanCases::decoded(ScanCases::catalog()));
    kept.write(index);
    EXPECT_EQ(kept.read(), index.keys());

    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(kept.path()).constData(), &status), 0);
    // st_mode also carries the file type, so the mask leaves the permission bits alone: 0600 is
    // read and write for the owner, nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const QByteArray bytes = *ZeltoFiles::read(kept.path(), Kept::kLargestFileBytes);
    EXPECT_TRUE(bytes.contains("7501234567890"));
    // The literal is split after \xad because a hex escape takes in every hex digit that follows,
    // and the c of "culo" is one.
    EXPECT_FALSE(bytes.contains("Art\xc3\xad""culo")) << "no name is kept";
    EXPECT_FALSE(bytes.contains("price"));
}

// A file the register cannot read back whole is set aside beside it, kept
// as it was, and read as none: the register goes on as if nothing was kept.
TEST(ZeltoConnectedKeptScanIndex, AFileThatCannotBeReadBackIsSetAsideAndReadAsNone)
{
    // Builds a whole file around the given articles. The defaults match kScope and format 1, so a
    // case departs from a readable file in one respect only.
    const auto file = [](const QByteArray& articles, const char* branch = "branch-1", int format = 1) -> QByteArray {
        return QByteArray(R"({"format":)") + QByteArray::number(format) + R"(,"tenant":"tenant-1","branch":")" + branch
               + R"(","articles":[)" + articles + "]}";
    };
    QByteArray tooMany;
    // The <= makes one article more than kLargestCount. The ids a-0, a-1 and so on all differ, so
    // the refusal cannot come from a repeated article.
    for (size_t i = 0; i <= Kept::kLargestCount; ++i)
        tooMany += (i ? "," : "") + QByteArray(R"(["a-)") + QByteArray::number(qulonglong(i)) + R"(",null,"",null,null])";
    struct Case {
        const char* name;
        QByteArray bytes;
        // A folder in the file's place.
        bool folder = false;
    };
    const Case cases[] = {
        {"not JSON", "{\"format\":1,"},
        {"another format", file(R"(["milk","750100","LECHE",null,null])", "branch-1", 2)},
        {"another branch's", file(R"(["milk","750100","LECHE",null,null])", "branch-2")},
        {"an id that cannot be asked for", file(R"(["milk 1","750100","LECHE",null,null])")},
        {"an article of four fields", file(R"(["milk","750100","LECHE",null])")},
        {"an article without its SKU", file(R"(["milk","750100",null,null,null])")},
        {"the same article twice", file(R"(["milk","750100","LECHE",null,null],["milk",null,"PAN",null,null])")},
        {"more articles than a full read holds", file(tooMany)},
        {"no articles", R"({"format":1,"tenant":"tenant-1","branch":"branch-1"})"},
        {"a folder in its place", {}, true},
    };
    QTemporaryDir folder;
    const Kept kept(folder.filePath(QStringLiteral("indice.json")), kScope);
    ZeltoFiles::replaceAtomically(kept.path(), file(R"(["milk","750100","LECHE",null,null])"));
    // Without this, a mistake in the file template would make the refusals below pass for the
    // wrong reason.
    ASSERT_TRUE(kept.read()) << "the least file read whole";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On the first pass this takes away the readable file, which would otherwise still be
        // there when a case expects its own entry.
        ZeltoFiles::remove(kept.path());
        if (c.folder)
            ASSERT_TRUE(QDir().mkdir(kept.path()));
        else
            ZeltoFiles::replaceAtomically(kept.path(), c.bytes);
        EXPECT_FALSE(kept.read());
        EXPECT_FALSE(ZeltoFiles::exists(kept.path()));
        // Dirs is listed as well as Files because the last case sets a folder aside. Each pass
        // deletes what it finds, so the count is one every time.
        const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("indice.json.ilegible-*")},
                                                                 QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1);
        const QString setAside = folder.filePath(aside.front());
        if (c.folder) {
            EXPECT_TRUE(QDir(setAside).removeRecursively());
        } else {
            EXPECT_EQ(ZeltoFiles::read(setAside, Kept::kLargestFileBytes), c.bytes) << "kept as it was";
            ZeltoFiles::remove(setAside);
        }
    }
}

}  // namespace

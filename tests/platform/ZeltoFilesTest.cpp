/*
 * Tries the file operations on a real file system, since links, pipes, permissions and interrupted
 * writes are what they have to handle. Tests of the fixture work in a temporary folder of their
 * own and look at the outcome through ZeltoFiles::read, lstat or Qt. One of them runs
 * rewriteForever in a child process and kills it in mid-work, to see that a replaced file holds
 * one content or the other. Many refusals are compared by errno name, so the cause must be right
 * too.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "platform/ZeltoFiles.h"
#include "support/TestChild.h"

namespace {

// The two contents differ in letter and in length, so a mixed or shortened file equals neither.
// Their size gives a kill more time to land during a write.
const QByteArray kFirst(300000, 'a');
const QByteArray kSecond(200000, 'b');

uint32_t modeOf(const QString& path)
{
    struct stat info {};
    // lstat looks at a link itself, not at its target. A missing path gives 0, which matches none
    // of the modes the tests expect.
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

}  // namespace

// Rewrites the file forever, alternating two contents, until killed.
ZELTO_TEST_CHILD(rewriteForever)
{
    // Written before the signal below, so the file already exists whenever the parent kills this
    // process.
    ZeltoFiles::replaceAtomically(arguments.at(0), kFirst);
    ::write(STDOUT_FILENO, "go\n", 3);
    // Round 0 writes kSecond, so the content changes from the very first pass.
    for (int i = 0;; ++i)
        ZeltoFiles::replaceAtomically(arguments.at(0), i % 2 ? kFirst : kSecond);
}

namespace {

class ZeltoFilesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no test sees another's files; the folder
    // is deleted with it.
    QTemporaryDir folder;
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
};

TEST_F(ZeltoFilesTest, ReplaceWritesPrivateBytesAndLeavesNoTemporary)
{
    const QString file = path("state.json");
    ZeltoFiles::replaceAtomically(file, "first");
    ZeltoFiles::replaceAtomically(file, "second");
    EXPECT_EQ(ZeltoFiles::read(file, 100), QByteArray("second"));
    EXPECT_EQ(modeOf(file), 0600u);
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
    // also be noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("state.json")});
}

TEST_F(ZeltoFilesTest, ReplaceNeverLeavesATornFileWhenKilled)
{
    const QString file = path("journal.json");
    // The fixed seed repeats the same series of delays on each run, though where the kill lands
    // still depends on timing.
    std::mt19937 random(12345);
    for (int round = 0; round < 15; ++round) {
        QProcess writer;
        TestChild::start(writer, QStringLiteral("rewriteForever"), {file});
        // Waits for the child's signal; killing it earlier could leave no file to read at all.
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        // A delay of up to 20 ms spreads the kills over different points of the writes.
        QThread::usleep(random() % 20000);
        writer.kill();
        writer.waitForFinished();

        // The limit of 1,048,576 bytes is above both contents, so the size check cannot get in the
        // way.
        const auto bytes = ZeltoFiles::read(file, 1 << 20);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(*bytes == kFirst || *bytes == kSecond) << "round " << round << ": " << bytes->size() << " bytes";
    }
}

TEST_F(ZeltoFilesTest, CreateExclusivelyNeverOverwrites)
{
    const QString file = path("claim");
    EXPECT_TRUE(ZeltoFiles::createExclusively(file, "one"));
    // A name already taken is an ordinary answer, false, and the first content stays.
    EXPECT_FALSE(ZeltoFiles::createExclusively(file, "two"));
    EXPECT_EQ(ZeltoFiles::read(file, 100), QByteArray("one"));
    EXPECT_EQ(modeOf(file), 0600u);

    // A dangling link counts as taken and its target is not created.
    const QString link = path("dangling");
    ASSERT_EQ(::symlink(path("nowhere").toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    EXPECT_FALSE(ZeltoFiles::createExclusively(link, "x"));
    EXPECT_FALSE(ZeltoFiles::exists(path("nowhere")));
}

TEST_F(ZeltoFilesTest, ReadRefusesLinksFoldersAndOversizedFiles)
{
    // A missing file gives nullopt, while the refusals below throw, so callers can tell absent
    // from unreadable.
    EXPECT_EQ(ZeltoFiles::read(path("missing"), 10), std::nullopt);

    ZeltoFiles::replaceAtomically(path("big"), QByteArray(11, 'x'));
    // The limit is inclusive: 11 bytes pass with a limit of 11 and fail with 10.
    EXPECT_EQ(ZeltoFiles::read(path("big"), 11)->size(), 11);
    try {
        ZeltoFiles::read(path("big"), 10);
        FAIL() << "oversized file read";
    } catch (const ZeltoFileError& error) {
        EXPECT_EQ(error.errnoName(), "EFBIG");
    }

    ASSERT_EQ(::symlink(path("big").toLocal8Bit().constData(), path("link").toLocal8Bit().constData()), 0);
    try {
        ZeltoFiles::read(path("link"), 100);
        FAIL() << "followed a link";
    } catch (const ZeltoFileError& error) {
        EXPECT_EQ(error.errnoName(), "ELOOP");
    }
    EXPECT_THROW(ZeltoFiles::read(folder.path(), 100), ZeltoFileError);

    // A pipe without a writer is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo(path("pipe").toLocal8Bit().constData(), 0600), 0);
    try {
        ZeltoFiles::read(path("pipe"), 100);
        FAIL() << "read a pipe";
    } catch (const ZeltoFileError& error) {
        EXPECT_EQ(error.errnoName(), "EINVAL");
    }
}

TEST_F(ZeltoFilesTest, APickedFileIsReadOnlyAsTheRegularFileOfTheSizeChecked)
{
    constexpr int64_t kLargest = 8'388'608;
    ZeltoFiles::replaceAtomically(path("empty"), QByteArray());
    ZeltoFiles::replaceAtomically(path("largest"), QByteArray(kLargest, 'x'));
    ZeltoFiles::replaceAtomically(path("over"), QByteArray(kLargest + 1, 'x'));
    ZeltoFiles::replaceAtomically(path("grows"), QByteArray(10, 'g'));
    ZeltoFiles::replaceAtomically(path("shrinks"), QByteArray(10, 's'));
    ASSERT_EQ(::symlink(path("grows").toLocal8Bit().constData(), path("link").toLocal8Bit().constData()), 0);
    // No writer ever opens it: a blocking open would hang the test.
    ASSERT_EQ(::mkfifo(path("pipe").toLocal8Bit().constData(), 0600), 0);
    // Makes a callback that changes the file's size when called. name is captured as a pointer,
    // which is fine for the string literals passed here.
    auto resize = [this](const char* name, qsizetype size) {
        return [this, name, size] { ASSERT_EQ(::truncate(path(name).toLocal8Bit().constData(), size), 0); };
    };
    struct Case {
        const char* name;
        QString path;
        // Passed to readPicked to run between its check and its read, standing for another program
        // that touches the file; empty for no change.
        std::function<void()> afterCheck;
        qsizetype read;  // -1: nothing
    };
    // The size found by the check decides: a file grown from 10 to 20 bytes still gives 10, and
    // one cut to 5 gives nothing rather than a partial content.
    const Case cases[] = {
        {"missing", path("missing"), {}, -1},
        {"empty", path("empty"), {}, -1},
        {"a folder", folder.path(), {}, -1},
        {"a pipe", path("pipe"), {}, -1},
        {"a final link", path("link"), {}, -1},
        {"8,388,608 bytes", path("largest"), {}, kLargest},
        {"8,388,609 bytes", path("over"), {}, -1},
        {"grown after the check", path("grows"), resize("grows", 20), 10},
        {"cut short after the check", path("shrinks"), resize("shrinks", 5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = ZeltoFiles::readPicked(c.path, kLargest, c.afterCheck);
        EXPECT_EQ(data ? data->size() : -1, c.read);
    }
    // Relies on the row above having grown the file. A new pick checks the new size and reads all
    // 20 bytes: ten letters, then the ten zeros truncate filled in.
    EXPECT_EQ(*ZeltoFiles::readPicked(path("grows"), kLargest), QByteArray(20, 'g').replace(10, 10, QByteArray(10, '\0')));
}

TEST_F(ZeltoFilesTest, EnsureFolderCreatesPrivateFoldersAndKeepsExistingOnes)
{
    // Set to a mode that ensureFolder would not choose, so the check below notices if an existing
    // folder is altered.
    ASSERT_EQ(::chmod(folder.path().toLocal8Bit().constData(), 0755), 0);
    const QString nested = path("Quembino Zelto/Conectado/deep");
    ZeltoFiles::ensureFolder(nested);
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_EQ(modeOf(path("Quembino Zelto")), 0700u);
    EXPECT_EQ(modeOf(folder.path()), 0755u);  // existing folder untouched

    ZeltoFiles::replaceAtomically(path("file"), "x");
    EXPECT_THROW(ZeltoFiles::ensureFolder(path("file")), ZeltoFileError);
}

TEST_F(ZeltoFilesTest, LinksAreFollowedInTheUsersFoldersAndRefusedInTheProgramsOwn)
{
    // A home reached through a link, as on machines that keep homes elsewhere.
    ASSERT_TRUE(QDir().mkpath(path("disk/ana")));
    // Both names are relative to the temporary folder; the link is made at name and points to
    // target.
    const auto link = [&](const char* target, const char* name) {
        ASSERT_EQ(::symlink(path(target).toLocal8Bit().constData(), path(name).toLocal8Bit().constData()), 0);
    };
    link("disk/ana", "home");
    // Turns the outcome into text that can be compared: the errno name, or an empty string if the
    // call succeeds.
    const auto errnoOf = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const ZeltoFileError& error) {
            return error.errnoName();
        }
        return "";
    };
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* errnoName;  // "": succeeds
        const char* made;       // the folder made, seen through the real path
    };
    // The rows share one tree and depend on their order: the first makes home/.local/share, where
    // later ones put their links. With two arguments, links are followed in the first and refused
    // in the second, the program's own part. With a single path, the link at home is followed, but
    // a link as the last folder gives ELOOP.
    const Case cases[] = {
        {"data folder under a linked home, made with its parents",
         [&] { ZeltoFiles::ensureFolder(path("home/.local/share"), "Quembino Zelto/Demo"); }, "",
         "disk/ana/.local/share/Quembino Zelto/Demo"},
        {"one path under a linked home", [&] { ZeltoFiles::ensureFolder(path("home/.local/share/Quembino Zelto/Local")); }, "",
         "disk/ana/.local/share/Quembino Zelto/Local"},
        {"an own folder that is a link",
         [&] {
             // This link stands in the middle of the program's part, with Sesion still to be made
             // below it. The row that asks for Conectado itself uses it again.
             link("disk/ana", "home/.local/share/Conectado");
             ZeltoFiles::ensureFolder(path("home/.local/share"), "Conectado/Sesion");
         },
         "ELOOP", nullptr},
        {"an own folder further down that is a link",
         [&] {
             // Here the link is the last folder, below a real one made by the first row.
             link("disk/ana", "home/.local/share/Quembino Zelto/Fotos");
             ZeltoFiles::ensureFolder(path("home/.local/share"), "Quembino Zelto/Fotos");
         },
         "ELOOP", nullptr},
        {"the folder asked for is a link", [&] { ZeltoFiles::ensureFolder(path("home/.local/share/Conectado")); }, "ELOOP",
         nullptr},
        {"a file where an own folder goes",
         [&] {
             ZeltoFiles::replaceAtomically(path("disk/ana/.local/share/Quembino Zelto/nota"), "x");
             ZeltoFiles::ensureFolder(path("home/.local/share"), "Quembino Zelto/nota");
         },
         "ENOTDIR", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errnoOf(c.call), c.errnoName);
        if (c.made) {
            EXPECT_EQ(modeOf(path(c.made)), 0700u);
        }
    }
    EXPECT_EQ(modeOf(path("disk/ana/.local")), 0700u) << "missing folders of the user's are made private too";

    // Syncing refuses a link where a folder of the program's should be.
    EXPECT_NO_THROW(ZeltoFiles::syncFolder(path("disk/ana")));
    EXPECT_THROW(ZeltoFiles::syncFolder(path("home")), ZeltoFileError);
}

// What is set aside is moved whole, a link as the link itself, and keeps
// what it held; nothing already beside it is replaced.
TEST_F(ZeltoFilesTest, SetAsideMovesAFileAFolderOrALinkBesideAndKeepsIt)
{
    // All link rows point here; the last read of it shows that moving a link left its target
    // alone.
    const QString target = path("elsewhere");
    ZeltoFiles::replaceAtomically(target, "ajeno");
    struct Case {
        const char* name;
        // Called twice per row with the same path, because the first setAside has freed the name.
        std::function<void(const QString&)> make;
        std::function<bool(const QString&)> kept;
    };
    const Case cases[] = {
        {"a file", [](const QString& at) { ZeltoFiles::replaceAtomically(at, "12"); },
         [](const QString& at) { return ZeltoFiles::read(at, 100) == QByteArray("12"); }},
        {"a folder with a file in it",
         [](const QString& at) {
             ASSERT_TRUE(QDir().mkpath(at));
             ZeltoFiles::replaceAtomically(at + QStringLiteral("/dentro"), "x");
         },
         [](const QString& at) { return QFileInfo(at + QStringLiteral("/dentro")).isFile(); }},
        {"a link", [&](const QString& at) { ASSERT_TRUE(QFile::link(target, at)); },
         [&](const QString& at) { return QFileInfo(at).symLinkTarget() == target; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString record = path(c.name);
        c.make(record);
        // The new name is the old one, the mark and an ending that setAside adds; the caller
        // learns it only from the return value.
        const QString aside = ZeltoFiles::setAside(record, QStringLiteral(".ilegible-"));
        EXPECT_FALSE(ZeltoFiles::exists(record));
        EXPECT_TRUE(aside.startsWith(record + QStringLiteral(".ilegible-"))) << aside.toStdString();
        EXPECT_TRUE(c.kept(aside));
        // Set aside again under the same mark: a name of its own.
        c.make(record);
        const QString again = ZeltoFiles::setAside(record, QStringLiteral(".ilegible-"));
        EXPECT_NE(again, aside);
        // Checked again after the second move, to show that it did not replace the first.
        EXPECT_TRUE(c.kept(aside));
        EXPECT_TRUE(c.kept(again));
    }
    EXPECT_EQ(ZeltoFiles::read(target, 100), QByteArray("ajeno"));
    // Setting aside something that does not exist is an error, unlike remove, which accepts it.
    EXPECT_THROW(ZeltoFiles::setAside(path("nada"), QStringLiteral(".ilegible-")), ZeltoFileError);
}

// Only the temporary files of writes to the names given are removed: a stop
// in the middle of a write leaves one; anything else stays.
TEST_F(ZeltoFilesTest, RemoveUnfinishedTakesOnlyTheTemporaryFilesOfTheNamesGiven)
{
    struct Case {
        const char* name;
        bool removed;
    };
    // To be removed, a name needs a given beginning, then .tmp- and exactly sixteen lowercase
    // hexadecimal digits at its end. The rows with fifteen digits, seventeen digits or capitals
    // stay, as do those with another beginning or none.
    const Case cases[] = {
        {"copia-1.json.tmp-0123456789abcdef", true},
        {"copia-2.json.tmp-fedcba9876543210", true},
        {"copia-1.json", false},
        {"copia-1.json.tmp-0123456789abcde", false},
        {"copia-1.json.tmp-0123456789ABCDEF", false},
        {"copia-1.json.tmp-0123456789abcdef0", false},
        {"notas.txt.tmp-0123456789abcdef", false},
        {".tmp-0123456789abcdef", false},
    };
    for (const Case& c : cases)
        ZeltoFiles::replaceAtomically(path(c.name), "x");
    // The list holds beginnings of names, so copia- covers both copia-1.json and copia-2.json.
    ZeltoFiles::removeUnfinished(folder.path(), {QStringLiteral("copia-")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoFiles::exists(path(c.name)), !c.removed);
    }
    // A folder that was never made counts as having nothing to remove.
    EXPECT_NO_THROW(ZeltoFiles::removeUnfinished(path("sin-carpeta"), {QStringLiteral("copia-")}));
}

TEST_F(ZeltoFilesTest, RemoveToleratesMissingFiles)
{
    ZeltoFiles::replaceAtomically(path("marker"), "");
    // An empty file counts as existing, so a marker needs no content.
    EXPECT_TRUE(ZeltoFiles::exists(path("marker")));
    ZeltoFiles::remove(path("marker"));
    EXPECT_FALSE(ZeltoFiles::exists(path("marker")));
    // Removing it a second time does nothing, so cleanup can be repeated.
    EXPECT_NO_THROW(ZeltoFiles::remove(path("marker")));
}

}  // namespace

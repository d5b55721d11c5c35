/*
 * Feeds ZeltoWindowsBackup::convert files at the edges of what it takes: nearly as large as
 * allowed, with extreme numbers, depth, keys and types, and with photo paths that name real files.
 * The fixture turns the business from source() into a JSON document for each test, and the cases
 * edit a copy of it or its written text before wrapping it as a file again. Edge values are
 * converted in the test's own process. Memory and file access are observed in child processes,
 * tied to their tests by name and argument order, which answer with an exit code and, for memory,
 * a two-line result file.
 */
#include <cstring>
#include <sys/stat.h>

#include <random>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "migration/windows/WindowsTestSupport.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "support/FileCalls.h"
#include "support/TestChild.h"
#include "support/TestPictures.h"

using namespace WindowsTest;

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
int64_t statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel writes a line such as "VmRSS:     1234 kB". The colon is part of the match so
    // that a longer field name cannot pass, and the number is multiplied by 1,024 to give bytes. A
    // field that is not there gives -1, like a status file that does not open.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(field).append(':')))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').first().toLongLong() * 1'024;
    return -1;
}

// The peak of this process's resident memory, counted from now. The peak
// getrusage() gives is kept across exec, so a child started from a test that
// holds the file it wrote would report the parent's size: the kernel's own
// mark is reset instead.
int64_t startPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    // QFile buffers the write, so the mark is reset only when close() flushes it; the reading
    // below has to come after that. From then on VmHWM counts up from the current VmRSS.
    clear.close();
    return statusBytes("VmRSS");
}

// Imports the file at arguments[0] and writes to arguments[1] what came of
// it and how far the peak of resident memory rose from before the file was
// read.
ZELTO_TEST_CHILD(importWindowsFile)
{
    // Taken before the file is read, so the file's own bytes count in the rise: of the five times
    // its size that the test allows, holding the file once already uses one.
    const int64_t before = startPeak();
    if (before < 0)
        return 5;
    // Stays "leído" when convert() throws nothing. The exit codes 3, 4 and 5 tell a broken run
    // apart from a refusal, which is a normal outcome and ends in 0.
    QString outcome = QStringLiteral("leído");
    {
        // The limit is 2 GiB. The cast comes before the shift because 1 << 31 does not fit in a
        // positive int.
        const std::optional<QByteArray> bytes = ZeltoFiles::read(arguments.at(0), int64_t(1) << 31);
        if (!bytes)
            return 3;
        try {
            ZeltoWindowsBackup::convert(*bytes);
        } catch (const ZeltoDescribedError& error) {
            outcome = error.description();
        }
    }
    QFile out(arguments.at(1));
    if (!out.open(QIODevice::WriteOnly))
        return 4;
    // VmHWM is a high mark, so it still holds the peak of the import although the bytes were freed
    // at the end of the block above. The parent splits this text at the line break and expects
    // exactly two parts.
    out.write(outcome.toUtf8() + '\n' + QByteArray::number(statusBytes("VmHWM") - before));
    return 0;
}

// Imports the file at arguments[0], whose photos name files in the folder
// the recorder watches.
ZELTO_TEST_CHILD(importWithoutOpening)
{
    const std::optional<QByteArray> bytes = ZeltoFiles::read(arguments.at(0), 1 << 24);
    if (!bytes)
        return 3;
    try {
        ZeltoWindowsBackup::convert(*bytes);
    } catch (const ZeltoWindowsBackup::Failure& failure) {
        // Only this refusal gives 0. Another Failure gives 1, an accepted file 2 and a file that
        // could not be read 3, so the parent's exit code tells which of them happened.
        return failure.detail()
                       == QStringLiteral("Una foto no está incluida o no tiene un formato JPG, PNG o WebP válido.")
                   ? 0
                   : 1;
    }
    return 2;
}

// Gives a reference into the array, so assigning to it edits the document in place. The index is
// not checked: the array must be longer than it.
JsonValue& item(JsonValue& array, size_t index)
{
    return array.array()[index];
}

class ZeltoWindowsBackupHostileTest : public Fixture {
protected:
    // Writes the business as a backup, parses it back and keeps only the snapshot under "data",
    // which backupOf() or a migration file wraps again after editing.
    void SetUp() override { document = *parseJson(WindowsBackupWriter::file(source())).find("data"); }

    // Cases edit copies of it, since at() hands out references and adds a null member when the key
    // is absent.
    JsonValue document;
    QTemporaryDir scratch;

    // Joins the envelope as text instead of building it as a JsonValue, so a snapshot reaches the
    // import byte for byte, including spellings put in by hand such as 1.0 or a number too large
    // for an integer.
    static QByteArray backupOf(const QByteArray& snapshot)
    {
        return QByteArrayLiteral("{\"format\":\"quembino-zelto-free-backup\",\"version\":1,\"data\":") + snapshot + '}';
    }
    // The document with `key` holding `item` repeated until the file is
    // nearly 80 MiB, written straight as text.
    QByteArray filled(JsonValue snapshot, std::string_view key, const QByteArray& item) const
    {
        // A placeholder marks where the items go. They are put in as text, which spares building a
        // tree of JsonValue for the whole file; with its quotes the placeholder is the 4 bytes
        // replaced at the end.
        snapshot.set(key, JsonValue(JsonValue::Array{JsonValue("@@")}));
        QByteArray text = writeJsonBytes(snapshot);
        const qsizetype at = text.indexOf("\"@@\"");
        // The 4,096 bytes kept back cover the envelope that backupOf() adds, so the finished file
        // stays within kMaxFileBytes.
        const qsizetype room = ZeltoWindowsBackup::kMaxFileBytes - text.size() - 4'096;
        QByteArray items;
        items.reserve(room);
        // The extra 1 is the comma. Filling stops less than one item short of the room, so even
        // items of a little over 1 MiB leave the file above the 75 MiB the test asks for.
        while (items.size() + item.size() + 1 < room) {
            if (!items.isEmpty())
                items.append(',');
            items.append(item);
        }
        return backupOf(text.replace(at, 4, items));
    }
    // What importing `bytes` in a child of its own came to, and the rise of
    // its peak memory over the file's size.
    std::pair<QString, double> importedInChild(const QByteArray& bytes)
    {
        const QString file = scratch.filePath(QStringLiteral("respaldo.json"));
        const QString result = scratch.filePath(QStringLiteral("resultado.txt"));
        {
            // The block closes the file, and so flushes it, before the child starts reading.
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        EXPECT_EQ(TestChild::run(QStringLiteral("importWindowsFile"), {file, result}, 120'000), 0);
        QFile in(result);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = in.readAll().split('\n');
        QFile::remove(file);
        // A child that failed or wrote something else gives an empty outcome and a huge ratio, so
        // both checks in the test fail instead of passing on missing figures.
        if (lines.size() != 2)
            return {QString(), 1e9};
        return {QString::fromUtf8(lines[0]), double(lines[1].toLongLong()) / double(bytes.size())};
    }
};

TEST_F(ZeltoWindowsBackupHostileTest, FilesOfEightyMegabytesTakeAtMostFiveTimesTheirSizeInMemory)
{
    // source() completes four sales, so index 3 needs every one of them to be in the file.
    const JsonValue sale = item(at(document, "sales"), 3);
    JsonValue event = JsonValue::emptyObject();
    event.set("action", JsonValue("sale_created"));
    event.set("entityId", JsonValue(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    event.set("actor", parseJson(R"({"id":"zelto-local-owner","role":"admin","name":"Ana"})"));
    JsonValue longProduct = item(at(document, "catalogOverrides"), 0);
    longProduct.set("description", JsonValue(std::string(1 << 20, 'd')));

    // A fixed seed gives the same bytes on each run. They are noise and no PNG, although the entry
    // below calls them one.
    std::mt19937 random(7);
    QByteArray noise(2 * 1'024 * 1'024, '\0');
    for (char& byte : noise)
        byte = char(random());
    JsonValue picture = JsonValue::emptyObject();
    picture.set("path", JsonValue("/fotos/ruido.png"));
    picture.set("mime", JsonValue("image/png"));
    // The digest is base64url without padding, 43 characters for 32 bytes, while the picture
    // itself is plain base64 with padding. It matches the noise, so the digest is no reason to
    // refuse the entry.
    picture.set("sha256", JsonValue(ZeltoCrypto::sha256(noise).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString()));
    picture.set("base64", JsonValue(noise.toBase64().toStdString()));

    struct Case {
        const char* name;
        // A function and not the bytes, so that each file is built in its turn and only one of
        // them is held at a time.
        std::function<QByteArray()> file;
    };
    const std::vector<Case> cases = {
        {"one-line sales", [&] { return filled(document, "sales", writeJsonBytes(sale)); }},
        {"probes", [&] { return filled(document, "quotes", QByteArrayLiteral(R"({"folio":[1,2,3],"notas":"cotizacion"})")); }},
        {"audit events", [&] { return filled(document, "audit", writeJsonBytes(event)); }},
        {"strings of a megabyte", [&] { return filled(document, "catalogOverrides", writeJsonBytes(longProduct)); }},
        {"pictures of 2 MiB",
         [&] {
             // As many as a file of 80 MiB holds; each named apart.
             QByteArray assets;
             // A picture of 2 MiB takes 2,796,204 characters in base64, plus its other members, so
             // 3 MiB of room is enough for one more. With a limit of 80 MiB the loop ends after 29
             // pictures, about 81.1 million bytes. The 200,000 bytes kept back are for the wrapper
             // and the snapshot.
             for (int i = 0; assets.size() + 3 * 1'024 * 1'024 < ZeltoWindowsBackup::kMaxFileBytes - 200'000; ++i) {
                 JsonValue named = picture;
                 named.set("path", JsonValue(QStringLiteral("/fotos/%1.png").arg(i)));
                 if (!assets.isEmpty())
                     assets.append(',');
                 assets.append(writeJsonBytes(named));
             }
             JsonValue wrapper = JsonValue::emptyObject();
             wrapper.set("format", JsonValue("quembino-zelto-migration"));
             wrapper.set("version", JsonValue(1));
             wrapper.set("originalSnapshot", JsonValue(writeJsonBytes(document).toStdString()));
             wrapper.set("assets", JsonValue(JsonValue::Array{JsonValue("@@")}));
             QByteArray text = writeJsonBytes(wrapper);
             // The snapshot is a string inside this JSON, so its own quotes are escaped and the
             // search cannot stop at a place within it.
             return text.replace(text.indexOf("\"@@\""), 4, assets);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = c.file();
        // Guards the measurement: a file that came out small would meet the memory limit without
        // proving anything.
        EXPECT_GT(bytes.size(), 75 * 1'024 * 1'024);
        EXPECT_LE(bytes.size(), ZeltoWindowsBackup::kMaxFileBytes);
        const auto [outcome, ratio] = importedInChild(bytes);
        // Whether the file is accepted or refused does not matter here, only that the child
        // reported an outcome; the limit on memory holds for both.
        EXPECT_FALSE(outcome.isEmpty());
        EXPECT_LE(ratio, 5.0) << outcome.toStdString();
        std::cout << c.name << ": " << outcome.toStdString() << ", peak " << ratio << "x the file\n";
    }
}

TEST_F(ZeltoWindowsBackupHostileTest, ValuesAtTheEdgesOfTheIntegersAndDepthAreRefusedOrKept)
{
    const QString unreadable = windows(ZeltoWindowsBackup::Failure::kUnreadable);
    const auto line = [](JsonValue& d) -> JsonValue& { return item(at(at(d, "currentOrder"), "lines"), 0); };
    const auto product = [](JsonValue& d) -> JsonValue& { return item(at(d, "catalogOverrides"), 0); };
    struct Case {
        const char* name;
        std::function<QByteArray(JsonValue&)> file;
        QString outcome;
    };
    // The returned function outlives this call, so it keeps its own copy of `edit`. Changes made
    // here go through JsonValue and are then written out.
    const auto edited = [](std::function<void(JsonValue&)> edit) {
        return [edit](JsonValue& d) {
            edit(d);
            return backupOf(writeJsonBytes(d));
        };
    };
    // Edits the written JSON instead, for spellings such as 1.0 or 1e0. QByteArray::replace()
    // changes every match, and the patterns rely on the writer putting no space after the colon.
    const auto texted = [](std::function<QByteArray(QByteArray)> edit) {
        return [edit](JsonValue& d) { return backupOf(edit(writeJsonBytes(d))); };
    };
    const std::vector<Case> cases = {
        {"a probe nested 600 deep",
         texted([](QByteArray text) {
             // The brackets are balanced, so depth is the only thing unusual about the value. The
             // member "quotes" is put back after it, as it served as the place to insert.
             const QByteArray deep = QByteArray("\"sinUso\":") + QByteArray(600, '[') + QByteArray(600, ']') + ",\"quotes\":[]";
             return text.replace("\"quotes\":[]", deep);
         }),
         unreadable},
        {"a quantity at the largest integer",
         edited([&](JsonValue& d) { at(line(d), "quantity") = JsonValue(std::numeric_limits<int64_t>::max()); }),
         QStringLiteral("Revisa el precio, la cantidad y los impuestos del producto.")},
        {"a quantity past the largest integer",
         texted([](QByteArray text) {
             // The largest 64-bit signed integer is 9223372036854775807; this is one more.
             return text.replace("\"quantity\":1", "\"quantity\":9223372036854775808");
         }),
         unreadable},
        {"the next order number at the largest integer",
         edited([](JsonValue& d) { at(d, "nextOrderNumber") = JsonValue(std::numeric_limits<int64_t>::max()); }),
         QStringLiteral("Revisa la versión y los folios del negocio local.")},
        {"units per pack at the largest integer",
         edited([&](JsonValue& d) { at(product(d), "packUnits") = JsonValue(std::numeric_limits<int64_t>::max()); }),
         QStringLiteral("leído")},
        {"a number of 400 digits",
         texted([](QByteArray text) {
             // The long number becomes the value of "revision", and the value that stood there
             // moves to the added key "r", which keeps the text well formed.
             const QByteArray digits = QByteArray("\"revision\":") + QByteArray(400, '7') + ",\"r\":";
             return text.replace("\"revision\":", digits);
         }),
         unreadable},
        {"an integer written with a fraction",
         texted([](QByteArray text) { return text.replace("\"quantity\":1", "\"quantity\":1.0"); }), unreadable},
        {"an integer written with an exponent",
         texted([](QByteArray text) { return text.replace("\"quantity\":1", "\"quantity\":1e0"); }), unreadable},
        {"a measure with an exponent",
         edited([&](JsonValue& d) { at(product(d), "unitLengthCm") = JsonValue::number("1.25e1"); }), QStringLiteral("leído")},
        {"a key twice in the document",
         edited([](JsonValue& d) { d.append("revision", JsonValue(0)); }), unreadable},
        {"a key twice in an object the import ignores",
         edited([](JsonValue& d) { d.set("sinUso", parseJson(R"({"a":[{"b":1,"b":1}]})")); }), unreadable},
        {"an unknown key once, anywhere", edited([&](JsonValue& d) { at(line(d), "sinUso") = parseJson(R"({"a":{"b":1}})"); }),
         QStringLiteral("leído")},
        {"a kind in capitals", edited([&](JsonValue& d) { at(product(d), "kind") = JsonValue("Product"); }), unreadable},
        {"a tender in capitals",
         edited([](JsonValue& d) { at(at(item(at(d, "sales"), 0), "payment"), "method") = JsonValue("Transfer"); }), unreadable},
        {"a boolean written as 0", edited([&](JsonValue& d) { at(product(d), "trackInventory") = JsonValue(0); }), unreadable},
        {"a required key null", edited([](JsonValue& d) { at(item(at(d, "sales"), 0), "mode") = JsonValue(); }), unreadable},
        {"an optional key null", edited([](JsonValue& d) { d.set("kioskSession", JsonValue()); }), QStringLiteral("leído")},
        {"a UUID without hyphens",
         edited([](JsonValue& d) { at(at(d, "currentOrder"), "id") = JsonValue("6f1c2d3e4a5b4c6d8e7f9a0b1c2d3e4f"); }),
         unreadable},
        {"an empty quote list", edited([](JsonValue& d) { d.set("quotes", JsonValue::emptyArray()); }), QStringLiteral("leído")},
        {"a quote", edited([](JsonValue& d) { d.set("quotes", parseJson("[1]")); }),
         windows("El archivo corresponde a una sesión conectada, demostración o negocio incompatible.")},
        {"a kiosk session", edited([](JsonValue& d) { d.set("kioskSession", JsonValue::emptyObject()); }),
         windows("El archivo corresponde a una sesión conectada, demostración o negocio incompatible.")},
        {"revision 0", edited([](JsonValue& d) { d.set("revision", JsonValue(0)); }), QStringLiteral("leído")},
        {"revision -1", edited([](JsonValue& d) { d.set("revision", JsonValue(-1)); }),
         windows("El archivo corresponde a una sesión conectada, demostración o negocio incompatible.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue copy = document;
        const QByteArray bytes = c.file(copy);
        QString outcome = QStringLiteral("leído");
        try {
            ZeltoWindowsBackup::convert(bytes);
        } catch (const ZeltoDescribedError& error) {
            // Caught by the base type because the expected texts differ: some carry the prefix
            // that windows() adds, others are the bare sentence.
            outcome = error.description();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
    // A measure written with an exponent is read exactly.
    JsonValue exponent = document;
    // The table only shows that such a measure is accepted; this checks its value, 1.25 × 10 =
    // 12.5.
    at(product(exponent), "unitLengthCm") = JsonValue::number("1.25e1");
    const ZeltoDemoState state = ZeltoWindowsBackup::convert(backupOf(writeJsonBytes(exponent)));
    EXPECT_EQ(state.catalog[0].inventoryDetails->measurements->unitLengthCm, ZeltoDecimal::parse("12.5"));
}

TEST_F(ZeltoWindowsBackupHostileTest, AssetPathsAreNamesInTheFileAndNeverReachTheFileSystem)
{
    const QByteArray png = TestPictures::encoded(TestPictures::picture(2, 2), "png");
    // The digest and the bytes are right for whatever path is given, so a refusal can only come
    // from the path.
    const auto asset = [&](const QString& path) {
        JsonValue entry = JsonValue::emptyObject();
        entry.set("path", JsonValue(path));
        entry.set("mime", JsonValue("image/png"));
        entry.set("sha256", JsonValue(ZeltoCrypto::sha256(png).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString()));
        entry.set("base64", JsonValue(png.toBase64().toStdString()));
        return entry;
    };
    // Gives the first product the image path and stores the edited snapshot as a string, as a
    // migration file holds it. Passing no assets leaves that path without a picture in the file.
    const auto migration = [&](const QString& image, JsonValue::Array assets) {
        JsonValue copy = document;
        at(item(at(copy, "catalogOverrides"), 0), "image") = JsonValue(image);
        JsonValue file = JsonValue::emptyObject();
        file.set("format", JsonValue("quembino-zelto-migration"));
        file.set("version", JsonValue(1));
        file.set("originalSnapshot", JsonValue(writeJsonBytes(copy).toStdString()));
        file.set("assets", JsonValue(std::move(assets)));
        return writeJsonBytes(file);
    };
    const QString damaged = windows("Una imagen del archivo portable está dañada o no se puede validar.");
    struct Case {
        const char* name;
        QString path;
        QString outcome;
    };
    // An empty outcome means the file is accepted. The slash counts toward the length: 1 + 511 =
    // 512 bytes pass and 1 + 512 = 513 are refused.
    const std::vector<Case> cases = {
        {"climbing out of the root", QStringLiteral("/../../etc/passwd"), QString()},
        {"two slashes", QStringLiteral("//x"), damaged},
        {"512 bytes", QStringLiteral("/") + QString(511, u'x'), QString()},
        {"513 bytes", QStringLiteral("/") + QString(512, u'x'), damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = migration(c.path, {asset(c.path)});
        if (c.outcome.isEmpty()) {
            const ZeltoDemoState state = ZeltoWindowsBackup::convert(bytes);
            // The product ends up with the bytes carried in the file as a data URL, even for a
            // path that would lead to /etc/passwd on disk.
            EXPECT_EQ(state.catalog[0].image, TestPictures::dataURL("png", png));
        } else {
            EXPECT_EQ(shown([&] { ZeltoWindowsBackup::convert(bytes); }), c.outcome);
        }
    }

    // Photos named by paths of real files, one of them a FIFO that would
    // block whoever opened it: refused, and nothing under the folder opened.
    QTemporaryDir folder;
    // A real, readable picture, so an import that followed the path would find a valid photo
    // instead of refusing it.
    const QString picture = folder.filePath(QStringLiteral("foto.png"));
    QFile out(picture);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(png);
    out.close();
    const QString fifo = folder.filePath(QStringLiteral("tuberia.png"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& image : {QStringLiteral("/etc/hostname"), picture, fifo, QStringLiteral("americano")}) {
        SCOPED_TRACE(image.toStdString());
        // Kept in `scratch`, outside the watched folder, so that the child's own reading of the
        // backup is not among the recorded calls.
        const QString file = scratch.filePath(QStringLiteral("respaldo.json"));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(migration(image, {}));
        written.close();
        QStringList calls;
        EXPECT_EQ(FileCalls::run(QStringLiteral("importWithoutOpening"), {file}, folder.path(), calls), 0);
        // The exit code shows the refusal and this shows how it was reached: a path looked up on
        // disk and then refused would still leave a call here.
        EXPECT_EQ(calls, QStringList());
    }
}

}  // namespace

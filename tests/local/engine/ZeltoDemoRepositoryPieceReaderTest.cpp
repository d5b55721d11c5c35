// Also built alone under the address sanitizer (tests/CMakeLists.txt): the
// pieces of a stored document are copied straight into the reader's buffer,
// which has room for the listed sizes and no more.

#include <cstring>
#include <optional>
#include <thread>

#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoDemoPieces.h"
#include "local/engine/ZeltoDemoStoredDocument.h"
#include "platform/ZeltoSqlite.h"

using namespace LocalTest;

namespace {

class ZeltoDemoRepositoryPieceReaderTest : public Fixture {};

TEST_F(ZeltoDemoRepositoryPieceReaderTest, LeavingOutPicturesTurnsEveryPictureStringToNullAndNothingElse)
{
    struct Case {
        const char* name;
        const char* text;
        // Left out in place, and copied without them.
        const char* left;
        const char* copied;
    };
    const std::vector<Case> cases = {
        {"a picture", R"({"image":"data:abc"})", R"({"image":null      })", R"({"image":null})"},
        {"escaped quotes and backslashes inside", R"([{"image":"a\"b\\"},{"id":"p","image":"q\\\\\"r"}])",
         R"([{"image":null    },{"id":"p","image":null      }])", R"([{"image":null},{"id":"p","image":null}])"},
        {"the key's name inside another string", R"({"name":"x\"image\":\"yyyy"})", R"({"name":"x\"image\":\"yyyy"})",
         R"({"name":"x\"image\":\"yyyy"})"},
        {"too short for null", R"({"image":"","b":{"image":"ab"}})", R"({"image":"","b":{"image":null}})",
         R"({"image":"","b":{"image":null}})"},
        {"no picture", R"({"image":null})", R"({"image":null})", R"({"image":null})"},
        {"a string left open", R"({"image":"abc\")", R"({"image":"abc\")", R"({"image":"abc\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the text's size, so that a read past it stops the
        // sanitized build.
        std::vector<char> bytes(c.text, c.text + std::strlen(c.text));
        const std::string_view text(bytes.data(), bytes.size());
        std::vector<char> copy(ZeltoDemoStoredDocument::copyWithoutPictures(text, nullptr));
        EXPECT_EQ(ZeltoDemoStoredDocument::copyWithoutPictures(text, copy.data()), copy.size());
        EXPECT_EQ(std::string(copy.begin(), copy.end()), std::string(c.copied));
        ZeltoDemoStoredDocument::leaveOutPictures(bytes.data(), bytes.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string(c.left));
    }
}

TEST_F(ZeltoDemoRepositoryPieceReaderTest, ReadWithoutPicturesTheRowsOfThePicturesAreNotRead)
{
    // A check of the stored business (a restore's confirmation) needs none of
    // its photos, most of its bytes: they are not read, yet the size of the
    // stored document is known, for a copy cut from its bytes.
    const QString photo = QStringLiteral("data:image/png;base64,") + QString(64'000, QLatin1Char('F'));
    ZeltoDemoState state = business(true);
    state.catalog[0].image = photo;
    state.catalog[1].image = photo;
    state.revision = 1;
    const QString file = path(QStringLiteral("photos.sqlite3"));
    const ZeltoDemoRepository repository(file, true);
    repository.save(state, 0);
    QByteArray stored;
    ASSERT_TRUE(repository.readPayload(
        1, [&](std::string_view part) { stored.append(part.data(), qsizetype(part.size())); }));
    ASSERT_TRUE(stored.contains(photo.toUtf8()));

    std::string seen;
    size_t seenSize = 0;
    const std::optional<ZeltoDemoState> loaded =
        repository.loadWithoutPictures([&](std::string_view payload, size_t storedSize) {
            seen.assign(payload);
            seenSize = storedSize;
        });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(seen.find("base64,FFFF"), std::string::npos);
    EXPECT_EQ(seenSize, size_t(stored.size()));
    // Up to the pictures' member, the bytes as stored.
    const qsizetype member = stored.indexOf(",\"pictures\":[");
    ASSERT_GT(member, 0);
    EXPECT_EQ(seen.substr(0, size_t(member)), stored.left(member).toStdString());
    ZeltoDemoState expected = state;
    expected.catalog[0].image.reset();
    expected.catalog[1].image.reset();
    EXPECT_EQ(*loaded, expected);

    // The rows are not read: a damaged picture row does not stop it, while
    // a load with the pictures finds the damage.
    {
        ZeltoSqlite db = ZeltoSqlite::open(file);
        db.exec("UPDATE demo_picture SET payload = zeroblob(length(payload))");
    }
    EXPECT_EQ(failureOf([&] { EXPECT_EQ(repository.loadWithoutPictures({}), expected); }), kNoFailure);
    EXPECT_NE(failureOf([&] { repository.load(); }), kNoFailure);
}

TEST_F(ZeltoDemoRepositoryPieceReaderTest, APieceOfAnotherSizeThanListedIsRefusedBeforeItPassesTheList)
{
    // A free local business, which is never called a demonstration.
    const QString kUnreadable = QStringLiteral("No se pudo leer el negocio local guardado.");
    struct Case {
        const char* name;
        // Bytes added to the first stored piece (negative: taken away).
        int change;
        // What the list says of the first piece's size instead of its own.
        std::optional<int64_t> listed = std::nullopt;
    };
    // Longer by more than the few bytes of padding after the reader's copy
    // of the text: a copy past the list would write past the buffer.
    const std::vector<Case> cases = {
        {"as listed", 0},
        {"one byte longer", 1},
        {"64 KiB longer", 65'536},
        {"one byte shorter", -1},
        // Nothing is made of that size before the rows are seen.
        {"listed a terabyte long", 0, int64_t(1) << 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
        ZeltoDemoState state = business(true);
        for (int i = 0; i < 100; ++i) {
            ZeltoProduct added = state.catalog[0];
            added.id = QStringLiteral("articulo-%1").arg(i);
            state.catalog.push_back(added);
        }
        state.revision = 1;
        ZeltoDemoRepository(file, true).save(state, 0);
        const QByteArray document = state.encode();
        {
            ZeltoSqlite db = ZeltoSqlite::open(file);
            ZeltoSqliteStatement list = db.prepare("SELECT payload FROM demo_state WHERE id = 1");
            ASSERT_TRUE(list.step());
            const QByteArray stored = list.blob(0);
            const std::optional<std::vector<ZeltoDemoPieces::Piece>> pieces =
                ZeltoDemoPieces::readList(std::string_view(stored.constData(), size_t(stored.size())));
            ASSERT_TRUE(pieces && pieces->size() > 1);
            if (c.listed) {
                std::vector<ZeltoDemoPieces::Piece> relisted = *pieces;
                relisted.front().size = size_t(*c.listed);
                db.prepare("UPDATE demo_state SET payload = ? WHERE id = 1")
                    .bindBlob(1, ZeltoDemoPieces::writeList(relisted))
                    .run();
            }
            if (c.change > 0)
                db.prepare("UPDATE demo_piece SET payload = payload || zeroblob(?) WHERE id = ?")
                    .bind(1, c.change)
                    .bind(2, pieces->front().row)
                    .run();
            else if (c.change < 0)
                db.prepare("UPDATE demo_piece SET payload = substr(payload, 1, length(payload) + ?) WHERE id = ?")
                    .bind(1, c.change)
                    .bind(2, pieces->front().row)
                    .run();
        }

        // Read on a thread of its own, whose reader starts with a buffer of
        // the listed size rather than one a larger document left.
        const ZeltoDemoRepository repository(file, true);
        QString failure;
        std::optional<ZeltoDemoState> loaded;
        std::thread([&] { failure = failureOf([&] { loaded = repository.load(); }); }).join();
        const bool damaged = c.change != 0 || c.listed;
        EXPECT_EQ(failure, damaged ? kUnreadable : kNoFailure);
        if (!damaged) {
            EXPECT_EQ(loaded, state);
        }

        // A reader handed the stored bytes a part at a time never gets more
        // than the list holds.
        size_t handed = 0;
        EXPECT_EQ(failureOf([&] { repository.readPayload(1, [&](std::string_view part) { handed += part.size(); }); }),
                  damaged ? kUnreadable : kNoFailure);
        EXPECT_LE(handed, size_t(document.size()));
    }
}

}  // namespace

/*
 * Sells and edits a small business whose products carry photos, then opens its SQLite file
 * directly to see where the photos went: once each into demo_picture, and not into the pieces of
 * the document. The fixture builds the business and sells through a register, while the helpers
 * read the raw rows or write the layout with photos inline. What the rows show is then checked
 * against a load through a repository, so both the stored form and the state read back must hold.
 * The last test deletes a picture row and expects the load to fail, not to leave the photo out.
 */
#include <QFile>

#include "domain/ZeltoDemoPictures.h"
#include "domain/ZeltoDemoStateMembers.h"
#include "local/engine/LocalTestSupport.h"
#include "local/engine/ZeltoDemoPieces.h"
#include "platform/ZeltoSqlite.h"
#include "support/LargeBusiness.h"
#include "support/StoredPieces.h"

using namespace LocalTest;

namespace {

// Far above the 2,048 and 65,536 bytes a sale may cost below, so a photo written again with a sale
// breaks those bounds.
constexpr qsizetype kPhotoBytes = 300'000;

// The document as versions before pictures were held once wrote it: every
// product and line with its picture inline.
QByteArray earlierDocument(const ZeltoDemoState& state)
{
    JsonStreamWriter json;
    // The two callbacks write each product and sale whole, which puts its photo text inside it and
    // repeats a photo for every line that carries it.
    writeJsonMarkingMembers(
        json, state, [&](JsonStreamWriter& out, size_t index) { writeJson(out, state.catalog[index]); },
        [&](JsonStreamWriter& out, size_t index) { writeJson(out, state.sales[index]); }, {});
    return json.takeBytes();
}

// The picture rows of a file, by id.
std::map<QString, QByteArray> pictureRows(const QString& file)
{
    ZeltoSqlite db = ZeltoSqlite::open(file);
    std::map<QString, QByteArray> rows;
    // SQLite refuses to prepare a SELECT on a table that does not exist, so a file without
    // demo_picture gives an empty map here, not an error.
    if (!db.prepare("SELECT 1 FROM sqlite_master WHERE name = 'demo_picture'").step())
        return rows;
    ZeltoSqliteStatement select = db.prepare("SELECT id, payload FROM demo_picture");
    while (select.step())
        rows[select.text(0)] = select.blob(1);
    return rows;
}

// Every stored piece of the document joined, pictures left apart.
QByteArray joinedPieces(const QString& file)
{
    QByteArray joined;
    // Joined in the order of the row numbers, which need not be the document's order. A text that
    // runs over two pieces is found only if their rows follow each other here, so search for short
    // texts.
    for (const auto& [row, payload] : StoredPieces::rows(file))
        if (row != 0)
            joined += payload;
    return joined;
}

class ZeltoDemoRepositoryPicturesTest : public Fixture {
protected:
    // The small business with a photo on the coffee and on the bread.
    ZeltoDemoState withPhotos()
    {
        ZeltoDemoState state = business(true);
        // Different first arguments give the coffee and the bread different photos; the tests
        // count on two picture rows. The third product has a picture name, not a photo, and adds
        // no row.
        state.catalog[0].image = largeBusinessPhoto(1, kPhotoBytes);
        state.catalog[1].image = largeBusinessPhoto(2, kPhotoBytes);
        state.catalog[2].image = QStringLiteral("americano");
        state.catalog[0].stock = 1'000;
        state.catalog[1].stock = 1'000;
        return state;
    }
    static void sell(ZeltoDemoRegister& store, const QString& productID)
    {
        store.add(productID, 1);
        // A copy, so the order handed over stays as it was while complete changes the register.
        // The payment is exactly the order's total.
        const ZeltoOrder order = store.state().order;
        store.complete(order, cash(ZeltoTotals(order).totalCents()));
    }
};

TEST_F(ZeltoDemoRepositoryPicturesTest, APhotoIsStoredOnceHoweverManySalesCarryIt)
{
    const ZeltoDemoState start = withPhotos();
    std::unique_ptr<ZeltoDemoRegister> store = openFree(start);
    const QString file = store->repository().url();
    const QString coffee = *start.catalog[0].image;
    const QString bread = *start.catalog[1].image;

    // Each sale adds its own record to the store and rewrites the pieces
    // it falls in, whatever the size of its products' photos.
    const auto storedBytes = [](const std::map<int64_t, QByteArray>& rows) {
        // Signed, so that the difference of two sums taken below may also be negative.
        qsizetype bytes = 0;
        for (const auto& [row, payload] : rows)
            bytes += payload.size();
        return bytes;
    };
    for (int sale = 0; sale < 20; ++sale) {
        const std::map<int64_t, QByteArray> before = StoredPieces::rows(file);
        sell(*store, sale % 2 ? QStringLiteral("cafe") : QStringLiteral("pan"));
        const std::map<int64_t, QByteArray> after = StoredPieces::rows(file);
        // Growth and rewriting are bounded apart: a sale may rewrite up to 64 KiB of pieces it
        // falls in, but may leave the store less than 2 KiB larger.
        EXPECT_LT(storedBytes(after) - storedBytes(before), 2'048) << "sale " << sale;
        EXPECT_LT(StoredPieces::changedBytes(before, after), 65'536) << "sale " << sale;
    }
    const std::map<QString, QByteArray> pictures = pictureRows(file);
    EXPECT_EQ(pictures.size(), 2u);
    // The id is worked out from the photo's text, so the test can find the row without knowing how
    // the save numbered it. The row holds the whole entry for id and photo, not the bare photo.
    EXPECT_EQ(pictures.at(ZeltoDemoPictures::idOf(coffee)),
              QByteArray::fromStdString(ZeltoDemoPictures::entryText(ZeltoDemoPictures::idOf(coffee), coffee)));
    EXPECT_FALSE(joinedPieces(file).contains("data:"));
    // A picture name stays where it is.
    EXPECT_TRUE(joinedPieces(file).contains("\"image\":\"americano\""));

    // Read again, every line has its product's photo, one text shared with
    // the catalog's.
    const std::optional<ZeltoDemoState> stored = freeRepository().load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, store->state());
    ASSERT_EQ(stored->sales.size(), 20u);
    for (const ZeltoSale& sale : stored->sales) {
        const ZeltoProduct& product = sale.order.lines.at(0).product;
        const ZeltoProduct& listed = stored->catalog[product.id == QLatin1String("cafe") ? 0 : 1];
        EXPECT_EQ(product.image, product.id == QLatin1String("cafe") ? coffee : bread);
        // The same address means one QString buffer in common. Two copies decoded apart would pass
        // the comparison of texts above and fail here, and would cost a photo's memory for every
        // sale.
        EXPECT_EQ(product.image->constData(), listed.image->constData());
    }
    // The document read whole names each photo once.
    QByteArray document;
    ASSERT_TRUE(freeRepository().readPayload(stored->revision, [&](std::string_view part) {
        document.append(part.data(), qsizetype(part.size()));
    }));
    EXPECT_EQ(document, stored->encode());
    // The catalog and ten of the twenty sales carry this photo, yet its text appears once.
    EXPECT_EQ(document.count(coffee.toLatin1()), 1);
    EXPECT_EQ(document.count(bread.toLatin1()), 1);
}

TEST_F(ZeltoDemoRepositoryPicturesTest, APhotoNoLongerCarriedIsLetGoAndOneStillSoldKeepsItsPhoto)
{
    std::unique_ptr<ZeltoDemoRegister> store = openFree(withPhotos());
    const QString file = store->repository().url();
    const QString coffee = *store->state().catalog[0].image;
    sell(*store, QStringLiteral("cafe"));

    // The coffee gets a new photo, and the bread loses its own, which no
    // sale carried: the sold coffee keeps the photo it was sold with.
    const QString newCoffee = largeBusinessPhoto(3, kPhotoBytes);
    ZeltoDemoState edited = store->state();
    edited.catalog[0].image = newCoffee;
    edited.catalog[1].image.reset();
    edited.revision += 1;
    // Saved through the repository, not the register. The second argument is the revision the file
    // must still hold, one below the new one; another value there would have the save refused.
    store->repository().save(edited, edited.revision - 1);
    store.reset();
    const std::optional<ZeltoDemoState> reopened = freeRepository().load();
    ASSERT_TRUE(reopened);
    const std::map<QString, QByteArray> pictures = pictureRows(file);
    // Two at the start, plus the new coffee, less the bread. The count is the same as before the
    // edit, so only the two checks of ids below show that the right row went.
    EXPECT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(pictures.contains(ZeltoDemoPictures::idOf(coffee)));
    EXPECT_TRUE(pictures.contains(ZeltoDemoPictures::idOf(newCoffee)));
    EXPECT_EQ(*reopened, edited);
    EXPECT_EQ(reopened->sales.at(0).order.lines.at(0).product.image, coffee);
}

TEST_F(ZeltoDemoRepositoryPicturesTest, FilesOfEarlierVersionsWithPhotosInsideTheirLinesOpenAndAreStoredOnceByTheNextSave)
{
    // Sales carrying the photos, kept as an earlier version kept them.
    std::unique_ptr<ZeltoDemoRegister> store = openFree(withPhotos(), QStringLiteral("seller.sqlite3"));
    for (int sale = 0; sale < 3; ++sale)
        sell(*store, sale % 2 ? QStringLiteral("cafe") : QStringLiteral("pan"));
    const ZeltoDemoState state = store->state();
    store.reset();
    const QByteArray earlier = earlierDocument(state);
    // One in the catalog and two in sales: sales 0 and 2 are bread, sale 1 is coffee.
    ASSERT_EQ(earlier.count(state.catalog[1].image->toLatin1()), 3);

    struct Case {
        const char* name;
        // How many pieces the earlier version cut the document in; 0: one
        // whole row.
        int pieces;
    };
    for (const Case& c : {Case{"one whole row", 0}, Case{"in pieces", 3}}) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name) + QStringLiteral(".sqlite3"));
        {
            // The block closes this connection before the repository opens the file.
            ZeltoSqlite db = ZeltoSqlite::open(file);
            // No demo_picture table is made, so the first load has only the photos inside the
            // document to go by.
            db.exec("CREATE TABLE demo_state (id INTEGER PRIMARY KEY CHECK (id = 1), revision INTEGER NOT NULL, "
                    "payload BLOB NOT NULL); CREATE TABLE demo_piece (id INTEGER PRIMARY KEY, payload BLOB NOT NULL);");
            QByteArray row = earlier;
            if (c.pieces > 0) {
                std::vector<ZeltoDemoPieces::Piece> list;
                // Rounded up so that no fourth piece is left over: 10 bytes in 3 pieces gives a
                // cut of 4, and pieces of 4, 4 and 2. The cuts fall wherever they land, even
                // inside a photo.
                const qsizetype cut = earlier.size() / c.pieces + 1;
                for (qsizetype at = 0; at < earlier.size(); at += cut) {
                    const QByteArray piece = earlier.mid(at, cut);
                    db.prepare("INSERT INTO demo_piece (payload) VALUES (?)").bindBlob(1, piece).run();
                    // The row number must be read right after its insert, before the next one
                    // replaces it. The order of this list is what puts the pieces back together.
                    list.push_back(ZeltoDemoPieces::Piece{db.lastInsertRowId(), size_t(piece.size())});
                }
                row = ZeltoDemoPieces::writeList(list);
            }
            db.prepare("INSERT INTO demo_state (id, revision, payload) VALUES (1, ?, ?)")
                .bind(1, state.revision)
                .bindBlob(2, row)
                .run();
        }

        const ZeltoDemoRepository repository(file, true);
        ASSERT_EQ(repository.load(), state);
        ZeltoDemoState next = state;
        // Only the notes change, yet this save must also move the photos out of products and sales
        // it did not touch.
        next.order.notes = QStringLiteral("guardado de nuevo");
        next.revision = state.revision + 1;
        repository.save(next, state.revision);
        EXPECT_EQ(pictureRows(file).size(), 2u);
        EXPECT_FALSE(joinedPieces(file).contains("data:"));
        EXPECT_EQ(ZeltoDemoRepository(file, true).load(), next);
    }
}

TEST_F(ZeltoDemoRepositoryPicturesTest, AReferenceToAPictureNotStoredIsRefused)
{
    std::unique_ptr<ZeltoDemoRegister> store = openFree(withPhotos());
    sell(*store, QStringLiteral("cafe"));
    const QString file = store->repository().url();
    const ZeltoDemoState stored = store->state();
    store.reset();

    const QString coffeeID = ZeltoDemoPictures::idOf(*stored.catalog[0].image);
    // The connection is a temporary that closes at the end of this statement, before the load
    // below.
    ZeltoSqlite::open(file).prepare("DELETE FROM demo_picture WHERE id = ?").bind(1, coffeeID).run();
    // The sold line refers to the missing photo too, but the error names the catalog's product.
    EXPECT_EQ(failureOf([&] { freeRepository().load(); }),
              QStringLiteral("No se pudo leer el documento de Zelto: el dato «catalog[0].image» no es válido."));
}

}  // namespace

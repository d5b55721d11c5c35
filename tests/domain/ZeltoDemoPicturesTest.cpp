/*
 * Checks how product photos are stored in the encoded document. Encoding moves each photo into a
 * closing list of pictures, under an id computed from its text, and leaves a reference in the
 * products that carry it; decoding puts the photos back and shares one text among the products.
 * The tests build a state whose photo sits in five places, encode it, inspect the bytes and decode
 * them again. The last test edits those bytes so that a reference or an entry no longer fits, and
 * expects a refusal that names the place.
 */
#include <gtest/gtest.h>

#include "support/StringPrinter.h"

#include "domain/ZeltoDemoPictures.h"
#include "domain/ZeltoDemoState.h"
#include "domain/ZeltoDemoStateMembers.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"
#include "support/FakeClock.h"

namespace {

const QString kPhoto = QStringLiteral("data:image/png;base64,") + QString(3'000, QLatin1Char('A'));

// A document whose first product carries a photo in the catalog, the
// current order, a held order, a sale and a quote.
ZeltoDemoState carryingAPhoto()
{
    FakeClock clock;
    ZeltoDemoState state = ZeltoDemoState::seed(clock);
    state.catalog[0].image = kPhoto;
    // An order line holds its own copy of the product, so the photo set in the catalog has to be
    // copied in as well. The held order, the sale and the quote below then get it by copying this
    // order, which is why this step comes first.
    for (ZeltoOrderLine& line : state.order.lines)
        if (line.id() == state.catalog[0].id)
            line.product = state.catalog[0];
    state.heldOrders.push_back(state.order);
    state.heldOrders.back().id = QUuid::createUuid();
    ZeltoSale sale;
    sale.id = QUuid::createUuid();
    sale.order = state.order;
    sale.order.id = QUuid::createUuid();
    sale.totals = ZeltoTotals(sale.order);
    sale.payment = ZeltoPayment{ZeltoPayment::Method::card,
                                {ZeltoPaymentPart{ZeltoTender::card, sale.totals.totalCents(),
                                                  sale.totals.totalCents(), QString()}}};
    sale.shiftID = state.activeShift->id;
    state.sales.push_back(sale);
    ZeltoDemoQuote quote;
    quote.id = QUuid::createUuid();
    quote.number = 1;
    quote.order = state.order;
    quote.totals = ZeltoTotals(quote.order);
    quote.validUntil = QStringLiteral("2026-03-29");
    state.demoQuotes = std::vector<ZeltoDemoQuote>{quote};
    return state;
}

QString unresolvedPicture(const char* where)
{
    return QStringLiteral("No se pudo leer el documento de Zelto: el dato «") + QString::fromUtf8(where)
           + QStringLiteral("» no es válido.");
}

QString decodeFailure(const QByteArray& bytes)
{
    // Only ZeltoError is caught; another exception fails the test by itself. If decoding succeeds,
    // the text returned at the end matches no expected message.
    try {
        ZeltoDemoState::decode(bytes);
    } catch (const ZeltoError& error) {
        return error.message();
    }
    return QStringLiteral("(sin error)");
}

TEST(ZeltoDemoPictures, AnIdTakenFromAPhotosBytesIsTheOneItsTextHashesTo)
{
    // A photo made into text from a file's bytes, as a restore makes it, its
    // id taken from those bytes; another copy of the text hashes its own.
    const QByteArray bytes = QByteArray("data:image/png;base64,") + QByteArray(5'000, 'B');
    const QString made = QString::fromLatin1(bytes);
    // The id is noted for this QString, while the other side of the comparison builds a separate
    // QString from the same bytes. If the two ids differed, one photo would be stored twice.
    ZeltoDemoPictures::noteId(made, std::string_view(bytes.constData(), size_t(bytes.size())));
    EXPECT_EQ(ZeltoDemoPictures::idOf(made), ZeltoDemoPictures::idOf(QString::fromLatin1(bytes)));
}

TEST(ZeltoDemoPictures, APhotoIsWrittenOnceAndEveryProductThatCarriesItNamesIt)
{
    const ZeltoDemoState state = carryingAPhoto();
    const QByteArray bytes = state.encode();
    const QString id = ZeltoDemoPictures::idOf(kPhoto);
    EXPECT_EQ(id.size(), 43);
    // Five records carry the photo, yet its text may occur only once in the whole document.
    EXPECT_EQ(bytes.count(kPhoto.toLatin1()), 1);
    // The catalog, the order, the held order, the sale and the quote.
    const QByteArray reference = QByteArray("\"image\":\"zelto-picture:") + id.toLatin1() + '"';
    EXPECT_EQ(bytes.count(reference), 5);
    // The member closes the document, so a reader going from front to back meets the references
    // before the photos they name and can fill them in only afterwards.
    const QByteArray member =
        QByteArray(",\"pictures\":[{\"id\":\"") + id.toLatin1() + "\",\"image\":\"" + kPhoto.toLatin1() + "\"}]}";
    EXPECT_TRUE(bytes.endsWith(member));
    // Picture names stay in place.
    EXPECT_TRUE(bytes.contains("\"image\":\"capuchino\""));

    const ZeltoDemoState read = ZeltoDemoState::decode(bytes);
    EXPECT_EQ(read, state);
    // One text for all of them.
    EXPECT_EQ(read.sales[0].order.lines[0].product.image->constData(), read.catalog[0].image->constData());
    // Comparing buffer addresses shows that the text is shared, which comparing the contents would
    // not.
    EXPECT_EQ((*read.demoQuotes)[0].order.lines[0].product.image->constData(), read.catalog[0].image->constData());

    // Without photos, no member.
    EXPECT_FALSE(ZeltoDemoState::seed(FakeClock()).encode().contains("\"pictures\""));
}

TEST(ZeltoDemoPictures, ADocumentWithItsPhotosInsideItsRecordsReadsAsItIs)
{
    const ZeltoDemoState state = carryingAPhoto();
    // Each catalog product and sale is written whole with writeJson, so the photos stay inside the
    // records. The count of five below confirms that form before decoding is tried.
    JsonStreamWriter json;
    writeJsonMarkingMembers(
        json, state, [&](JsonStreamWriter& out, size_t index) { writeJson(out, state.catalog[index]); },
        [&](JsonStreamWriter& out, size_t index) { writeJson(out, state.sales[index]); }, {});
    const QByteArray earlier = json.takeBytes();
    ASSERT_EQ(earlier.count(kPhoto.toLatin1()), 5);
    EXPECT_EQ(ZeltoDemoState::decode(earlier), state);
}

TEST(ZeltoDemoPictures, PhotosOfAQuarterMegabyteAndMoreComeBackEachInItsPlace)
{
    // Long photos are made into text on several threads once the member is
    // read: more of them than threads, each distinct, one with characters
    // the writer escapes (read back from the reader's unescaped copy), one
    // not ASCII, beside a short one and a product without a photo.
    const auto photo = [](int seed, const QString& inside) {
        static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        QString text = QStringLiteral("data:image/jpeg;base64,") + inside;
        // Characters are added one by one until the text has 307200 + seed of them, so photos of
        // different seeds differ in length whatever their pattern. The seed also changes the step
        // through the alphabet.
        for (int at = 0; text.size() < 300 * 1024 + seed; ++at)
            text.append(QLatin1Char(kBase64[(at * (seed + 3) + at / 64) % 64]));
        return text;
    };
    ZeltoDemoState state = carryingAPhoto();
    // The lines below write to indexes up to 10.
    ASSERT_GE(state.catalog.size(), size_t(11));
    for (int i = 0; i < 8; ++i)
        state.catalog[size_t(i + 1)].image = photo(i, QString());
    state.catalog[9].image = photo(8, QStringLiteral("\"comillas\" y \\ "));
    state.catalog[10].image = photo(9, QStringLiteral("año"));
    // Product 1 loses the photo the loop gave it. That leaves nine long photos at 2 to 10, the
    // short one at 0 and a gap between them, so a photo put back one place off would show.
    state.catalog[1].image.reset();
    const QByteArray bytes = state.encode();

    // Each stored once, as the writer writes a text.
    const QByteArray escaped = QByteArray("\\\"comillas\\\" y \\\\ ");
    for (size_t i = 2; i <= 10; ++i) {
        SCOPED_TRACE(i);
        const QString& image = *state.catalog[i].image;
        // The writer leaves ñ as plain UTF-8; only the quotes and the backslash of product 9 need
        // escaping in the expected entry.
        QByteArray text = image.toUtf8();
        if (i == 9)
            text.replace(QByteArray("\"comillas\" y \\ "), escaped);
        const QByteArray entry = QByteArray("{\"id\":\"") + ZeltoDemoPictures::idOf(image).toLatin1()
                                 + "\",\"image\":\"" + text + "\"}";
        EXPECT_EQ(bytes.count(entry), 1);
    }

    const ZeltoDemoState read = ZeltoDemoState::decode(bytes);
    EXPECT_EQ(read, state);
    // Repeats the comparison product by product, so that a failure names the index.
    for (size_t i = 0; i < state.catalog.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.catalog[i].image, state.catalog[i].image);
    }
    EXPECT_EQ(read.sales[0].order.lines[0].product.image->constData(), read.catalog[0].image->constData());
}

TEST(ZeltoDemoPictures, AReferenceNoEntryHoldsIsRefusedNamingItsPlace)
{
    const ZeltoDemoState state = carryingAPhoto();
    const QByteArray bytes = state.encode();
    const QByteArray id = ZeltoDemoPictures::idOf(kPhoto).toLatin1();
    const QByteArray entry =
        QByteArray(",\"pictures\":[{\"id\":\"") + id + "\",\"image\":\"" + kPhoto.toLatin1() + "\"}]";
    // This matches the entry alone: in a reference the id follows zelto-picture: and not an id
    // key.
    const QByteArray idKey = QByteArray("{\"id\":\"") + id;
    ASSERT_TRUE(bytes.contains(entry));
    QByteArray withoutEntries = bytes;
    // The comma goes together with the member, so the rest is still valid JSON and the refusal
    // comes from the reference.
    withoutEntries.replace(entry, "");
    // Only the sale carries it.
    ZeltoDemoState soldOnly = state;
    // In the full document catalog[0] is the first unresolved place and the one named. With the
    // catalog photo, order lines, held orders and quotes gone, the sale is the place left to name.
    soldOnly.catalog[0].image.reset();
    soldOnly.order.lines.clear();
    soldOnly.heldOrders.clear();
    soldOnly.demoQuotes.reset();
    QByteArray saleAlone = soldOnly.encode();
    ASSERT_TRUE(saleAlone.contains(entry));
    saleAlone.replace(entry, "");
    QByteArray otherEntry = bytes;
    // The photo stays in the document, but under an id that differs in its first character from
    // the one the products name.
    otherEntry.replace(idKey, QByteArray(QByteArray("{\"id\":\"X") + id.mid(1)));
    QByteArray entryReference = bytes;
    // The photo's text occurs only in its entry, so this makes the entry refer to its own id
    // instead of holding a picture.
    entryReference.replace(QByteArray(QByteArray("\"image\":\"") + kPhoto.toLatin1()),
                           QByteArray(QByteArray("\"image\":\"zelto-picture:") + id));
    QByteArray withoutId = bytes;
    withoutId.replace(QByteArray(idKey + "\","), QByteArray("{"));

    struct Case {
        const char* name;
        QByteArray bytes;
        QString failure;
    };
    const std::vector<Case> cases = {
        {"no pictures member", withoutEntries, unresolvedPicture("catalog[0].image")},
        {"an entry of another picture", otherEntry, unresolvedPicture("catalog[0].image")},
        {"a sale's reference alone", saleAlone, unresolvedPicture("sales[0].order.lines[0].product.image")},
        {"an entry holding a reference", entryReference, unresolvedPicture("pictures[0].image")},
        {"an entry without its id", withoutId,
         QStringLiteral("No se pudo leer el documento de Zelto: falta el dato «pictures[0].id».")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeFailure(c.bytes), c.failure);
    }
}

}  // namespace

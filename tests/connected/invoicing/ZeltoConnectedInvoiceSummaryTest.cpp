/*
 * Checks how an invoice row in the service's JSON is read and presented: the identifier it goes
 * by, its status, folio, date and required members, then whole lists, settings and categories.
 * Rows are written as bare member lists that read() wraps in braces and parses, turning a refused
 * row into an empty optional that a test can compare with std::nullopt. The list test then holds
 * listFromStream to the same results as reading each row by itself.
 */
#include <gtest/gtest.h>

#include "connected/invoicing/ZeltoConnectedInvoiceCategory.h"
#include "connected/invoicing/ZeltoConnectedInvoiceError.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSettings.h"
#include "connected/invoicing/ZeltoConnectedInvoiceSummary.h"
#include "connected/session/ConnectedTestSupport.h"
#include "platform/JsonValue.h"

namespace {

using Summary = ZeltoConnectedInvoiceSummary;

// Takes the inside of a JSON object, so callers place the commas between members themselves. Only
// ZeltoConnectedInvoiceError counts as a refusal; an exception of another type leaves the function
// and fails the test.
std::optional<Summary> read(const QString& members)
{
    try {
        return Summary::fromJson(parseJson((u'{' + members + u'}').toUtf8()));
    } catch (const ZeltoConnectedInvoiceError&) {
        return std::nullopt;
    }
}

// Enough members for a row to be accepted. It has no comma at either end, so tests put it last,
// after their own members and a comma.
const QString kMoney = QStringLiteral(R"("totalCents":1500,"currency":"MXN","status":"issued")");
const QString kUUID = QStringLiteral("6F1C2D3E-4A5B-4C6D-8E7F-0A1B2C3D4E5F");

TEST(InvoiceSummaryTest, DocumentIdentifier)
{
    struct Case {
        const char* name;
        QString members;
        std::optional<QString> id;
    };
    // The order tried is Id, then uuid, then nothing. Letters, digits, a dash, an underscore and a
    // dot inside an id are accepted, while "a/b", "a b", a lone dot or two dots make the row go by
    // its UUID, or by nothing if that is unusable too.
    const Case cases[] = {
        {"provider id", R"("Id":"ABC-123_x.y","uuid":")" + kUUID + '"', "ABC-123_x.y"},
        {"id with a slash falls back", R"("Id":"a/b","uuid":")" + kUUID + '"', kUUID},
        {"id of a dot falls back", R"("Id":".","uuid":")" + kUUID + '"', kUUID},
        {"id of two dots falls back", R"("Id":"..","uuid":")" + kUUID + '"', kUUID},
        {"empty id falls back", R"("Id":"","uuid":")" + kUUID + '"', kUUID},
        {"id of 201 bytes falls back", R"("Id":")" + QString(201, u'a') + R"(","uuid":")" + kUUID + '"', kUUID},
        {"no usable id nor UUID", R"("Id":"a b","uuid":"not-a-uuid")", std::nullopt},
        {"a member named id is not Id", R"("id":"inv-1")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto summary = read(c.members + u',' + kMoney);
        // A row without a usable identifier is still read; only its documentID() is empty. The
        // assertion also keeps the next line from dereferencing an empty optional.
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->documentID(), c.id);
    }
}

TEST(InvoiceSummaryTest, StatusFolioDateAndMatching)
{
    struct StatusCase {
        const char* raw;
        Summary::Status status;
        const char* title;
        bool cancellable;
    };
    // Statuses match by exact spelling: "ISSUED" and the one-l "canceled" both become other. An
    // unknown status does not refuse the row, but it does not allow cancellation either.
    const StatusCase statuses[] = {
        {"issued", Summary::Status::issued, "Emitida", true},   {"stamped", Summary::Status::stamped, "Timbrada", true},
        {"ISSUED", Summary::Status::other, "Por confirmar", false}, {"canceled", Summary::Status::other, "Por confirmar", false},
        {"emitida", Summary::Status::other, "Por confirmar", false}, {"cancelled", Summary::Status::cancelled, "Cancelada", false},
        {"draft", Summary::Status::draft, "Borrador", false},     {"error", Summary::Status::error, "Con error", false},
    };
    for (const StatusCase& c : statuses) {
        SCOPED_TRACE(c.raw);
        const auto summary = read(QStringLiteral(R"("totalCents":1,"currency":"MXN","status":"%1")").arg(QLatin1String(c.raw)));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->status, c.status);
        EXPECT_EQ(Summary::title(summary->status), QString::fromUtf8(c.title));
        EXPECT_EQ(Summary::allowsCancellation(summary->status), c.cancellable);
    }

    struct FolioCase {
        const char* name;
        QString members;
        QString shown;
    };
    // The number stands in for the folio only when the folio is absent; an empty folio still
    // counts as given. A folio of "ZL-" and a full UUID is shortened to its first eight digits in
    // capitals, so "ZL-374962ba-1c2d-…" shows as "ZL-374962BA", while the short "ZL-374962ba" is
    // left as it is.
    const FolioCase folios[] = {
        {"serie and folio", R"("serie":"A","folio":"123")", "A 123"},
        {"empty serie", R"("serie":"","folio":"77")", "77"},
        {"serie and number", R"("serie":"B","number":"9")", "B 9"},
        {"nothing", "", "Sin folio"},
        {"empty folio hides the number", R"("folio":"","number":"9")", "Sin folio"},
        {"serie alone", R"("serie":"C")", "C"},
        {"the folio this program made", R"("serie":"A","folio":"ZL-374962ba-1c2d-4e5f-8a9b-0c1d2e3f4a5b")", "A ZL-374962BA"},
        {"a folio that only looks like one", R"("folio":"ZL-374962ba")", "ZL-374962ba"},
    };
    for (const FolioCase& c : folios) {
        SCOPED_TRACE(c.name);
        // The comma is added only when there are members before it, since an object starting with
        // a comma is not JSON.
        const auto summary = read(c.members + (c.members.isEmpty() ? QString() : QStringLiteral(",")) + kMoney);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->displayFolio(), c.shown);
    }

    EXPECT_EQ(read(R"("issuedAt":"2025-03-01T10:15:00Z",)" + kMoney)->dateLabel(), QStringLiteral("2025-03-01"));
    // A date cut to nine characters gives no label, yet the row itself is still accepted.
    EXPECT_EQ(read(R"("issuedAt":"2025-03-0",)" + kMoney)->dateLabel(), std::nullopt);
    // The row carries both identifiers and answers to either. Its UUID is in lower case and is
    // looked up in capitals, so the match must ignore case.
    const auto row = read(R"("Id":"prov-9","uuid":")" + kUUID.toLower() + R"(",)" + kMoney);
    EXPECT_TRUE(row->matchesDocument("prov-9"));
    EXPECT_TRUE(row->matchesDocument(kUUID));
    EXPECT_FALSE(row->matchesDocument("prov-8"));
}

TEST(InvoiceSummaryTest, RequiredMembersAndMoney)
{
    // An amount written as the text "1500" gives the same row as the number 1500, but a fraction
    // of a cent is refused.
    EXPECT_EQ(read(R"("totalCents":"1500","currency":"MXN","status":"issued")"), read(kMoney));
    EXPECT_EQ(read(R"("totalCents":15.5,"currency":"MXN","status":"issued")"), std::nullopt);
    EXPECT_EQ(read(R"("totalCents":1500,"status":"issued")"), std::nullopt);
    EXPECT_EQ(read(R"("totalCents":1500,"currency":null,"status":"issued")"), std::nullopt);
    EXPECT_EQ(read(R"("totalCents":1500,"currency":"MXN","status":1)"), std::nullopt);
    // An optional member may be null but not of the wrong type: folio 12 refuses the whole row,
    // folio null does not.
    EXPECT_EQ(read(R"("folio":12,)" + kMoney), std::nullopt);
    EXPECT_TRUE(read(R"("folio":null,)" + kMoney));
}

// A list shares the texts its rows repeat; each row must still read as it
// does alone: escaped and plain spellings of one name, members out of order
// or twice, nulls, empty texts, and enough unique ids that they stop being
// looked for among the earlier ones.
TEST(InvoiceSummaryTest, ListRowsReadAsAlone)
{
    // The first two shapes spell é as an escape and as the character itself. In the third a second
    // Id follows the first, and the last two give a status or currency that kMoney repeats at the
    // end.
    const QString shapes[] = {
        QStringLiteral(R"("Id":"inv-%1","serie":"A","customerName":"Caf\u00e9 %2",)") + kMoney,
        QStringLiteral(R"("serie":"A","Id":"inv-%1","customerName":"Café %2","customerRfc":"",)") + kMoney,
        QStringLiteral(R"("Id":"inv-%1","uuid":null,"customerName":"Café %2","Id":"otro-%1","status":"cancelled",)") + kMoney,
        QStringLiteral(R"("currency":"USD","customerRfc":"XAXX010101000","folio":"ZL-%1","Id":"inv-%1",)") + kMoney,
    };
    QStringList rows;
    std::vector<Summary> alone;
    for (int i = 0; i < 120; ++i) {
        // Four shapes and three names cycle at different rates, so a name recurs under different
        // shapes. Row 2 takes the third shape and becomes "otro-2", since the later Id wins.
        const QString members = shapes[i % 4].arg(QString::number(i), QString::number(i % 3));
        rows.append(u'{' + members + u'}');
        alone.push_back(*read(members));
    }
    const QByteArray list = (u'[' + rows.join(u',') + u']').toUtf8();
    // The view does not own the bytes, so the list is kept in a variable that outlives the reader.
    JsonStreamReader reader(std::string_view(list.constData(), size_t(list.size())));
    EXPECT_EQ(Summary::listFromStream(reader.root(), size_t(list.size())), alone);
    reader.finish();
    EXPECT_EQ(alone[2].providerID, QStringLiteral("otro-2"));
    EXPECT_EQ(alone[0].customerName, QStringLiteral("Café 0"));
}

TEST(InvoiceSummaryTest, SettingsAndCategories)
{
    using Provider = ZeltoConnectedInvoiceProvider;
    const auto settings = [](const char* connections) {
        return ZeltoConnectedInvoiceSettings::fromJson(
            parseJson(QStringLiteral(R"({"config":{"activeProvider":"facturama","connections":%1}})").arg(QLatin1String(connections)).toUtf8()));
    };
    // Sandbox is off when the provider has no connection, when only another provider has one, or
    // when the member is missing. The text "true" is an error and is not taken as either value.
    EXPECT_FALSE(settings("{}").sandbox(Provider::facturama));
    EXPECT_FALSE(settings(R"({"ecofactura":{"sandbox":true}})").sandbox(Provider::facturama));
    EXPECT_FALSE(settings(R"({"facturama":{"status":"ok"}})").sandbox(Provider::facturama));
    EXPECT_TRUE(settings(R"({"facturama":{"sandbox":true}})").sandbox(Provider::facturama));
    EXPECT_THROW(settings(R"({"facturama":{"sandbox":"true"}})"), ZeltoConnectedInvoiceError);
    EXPECT_THROW(ZeltoConnectedInvoiceSettings::fromJson(parseJson(R"({"config":{"activeProvider":"sat","connections":{}}})")),
                 ZeltoConnectedInvoiceError);

    // The code replaces a missing name only; an empty name stays an empty title.
    const auto unnamed = ZeltoConnectedInvoiceCategory::fromJson(parseJson(R"({"documentId":"c1","code":"IVA0"})"));
    EXPECT_EQ(unnamed.title(), QStringLiteral("IVA0"));
    EXPECT_EQ(ZeltoConnectedInvoiceCategory::fromJson(parseJson(R"({"documentId":"c1","name":"","code":"IVA0"})")).title(),
              QString(""));
}

}  // namespace

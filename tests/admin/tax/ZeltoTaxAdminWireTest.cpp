/*
 * Checks the conversions between typed text, JSON and the values of the tax administration, along
 * with resource paths and failures built from replies. Bad input throws a ZeltoTaxAdminFailure
 * with a Spanish message, while text that is no JSON or lacks a required key throws JsonError. A
 * snapshot passes through two steps: decode reads its shape, and validate then refuses values and
 * ids that break the rules. Table-driven cases place accepted values beside refused ones to pin
 * down the limits.
 */
#include <functional>

#include <gtest/gtest.h>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminResource.h"
#include "admin/tax/ZeltoTaxAdminRow.h"
#include "admin/tax/ZeltoTaxAdminSnapshot.h"
#include "admin/tax/ZeltoTaxAdminWire.h"

namespace {

using namespace ZeltoTaxAdminWire;
using Resource = ZeltoTaxAdminResource;

// The message of the ZeltoTaxAdminFailure `action` throws, or "" when it
// succeeds.
QString refusal(const std::function<void()>& action)
{
    try {
        action();
        return {};
    } catch (const ZeltoTaxAdminFailure& failure) {
        // A refusal made locally has neither an HTTP status nor a service code. Exceptions of
        // another type are not caught here and fail the test.
        EXPECT_FALSE(failure.status().has_value());
        EXPECT_FALSE(failure.code().has_value());
        return failure.message();
    }
}

const QString kRate = QStringLiteral("Escribe una tasa de 0% a 100% con hasta seis decimales.");
const QString kCodes = QStringLiteral("Usa códigos de país como MX y de estado como MX-NLE.");
const QString kBroken = QStringLiteral("No se pudo verificar la configuración fiscal.");

TEST(TaxAdminWireTest, PercentagesAreReadAsExactFractions)
{
    struct Case {
        const char* typed;
        const char* fraction;  // nullptr: refused
    };
    // The typed percentage is divided by 100 without rounding, so 99.999999 with its six decimals
    // becomes 0.99999999 with eight. Comma and point both serve as the decimal mark. Signs,
    // exponents, percent signs and thousands separators are refused, not interpreted.
    const Case cases[] = {
        {"0", "0"},          {"100", "1"},        {"16", "0.16"},      {" 16,5 ", "0.165"},
        {"8,5", "0.085"},    {"99.999999", "0.99999999"},               {"0.000001", "0.00000001"},
        {"", nullptr},       {"-1", nullptr},     {"100.5", nullptr},  {"1000", nullptr},
        {"16.1234567", nullptr}, {"1e2", nullptr}, {"16 %", nullptr},  {"1.000,5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.fraction) {
            // The text form is compared, so the fraction also has to be in its shortest form: 100
            // gives 1 and not 1.00.
            EXPECT_EQ(fraction(QString::fromUtf8(c.typed)).toString(), c.fraction);
        } else {
            EXPECT_EQ(refusal([&] { fraction(QString::fromUtf8(c.typed)); }), kRate);
        }
    }
    // The way back multiplies by 100 and writes a point, even where a comma would have been typed:
    // 0.085 shows as 8.5.
    EXPECT_EQ(percentText(*ZeltoDecimal::parse("0.085")), "8.5");
    EXPECT_EQ(percentText(*ZeltoDecimal::parse("0")), "0");
    EXPECT_EQ(percentText(*ZeltoDecimal::parse("0.16")), "16");
}

TEST(TaxAdminWireTest, CodeListsAreUpperCasedDeduplicatedAndSorted)
{
    // The pattern is applied after upper-casing, which is why mx passes although only capitals are
    // allowed.
    const QString country = QStringLiteral("^[A-Z]{2}$");
    const QString state = QStringLiteral("^[A-Z]{2}-[A-Z0-9]{1,3}$");
    // Empty entries between commas are dropped, and mx and MX count as one code. A blank field is
    // therefore an empty list and not an error.
    EXPECT_EQ(codes(QStringLiteral(" mx, co ,MX,,"), country), (QStringList{"CO", "MX"}));
    EXPECT_EQ(codes(QStringLiteral("mx-nle, MX-CMX"), state), (QStringList{"MX-CMX", "MX-NLE"}));
    EXPECT_EQ(codes(QStringLiteral("  "), country), QStringList());
    EXPECT_EQ(refusal([&] { codes(QStringLiteral("MEX"), country); }), kCodes);
    QStringList many;
    // MX-0 to MX-250 are 251 different codes that all fit the state pattern, so only their number
    // can be the reason for a refusal: 250 pass and 251 do not.
    for (int i = 0; i < 251; ++i)
        many.append(QStringLiteral("MX-%1").arg(i));
    EXPECT_EQ(codes(many.mid(0, 250).join(','), state).size(), 250);
    EXPECT_EQ(refusal([&] { codes(many.join(','), state); }), kCodes);
}

TEST(TaxAdminWireTest, IdentifiersAndBoundedTexts)
{
    EXPECT_TRUE(validID(QStringLiteral("rate_01-X")));
    EXPECT_TRUE(validID(QString(200, 'a')));
    // Slashes, dots, spaces and accented letters are all refused, so an accepted id forms a single
    // path segment and needs no escaping. 201 characters is one more than the longest id allowed.
    for (const QString& bad : {QString(), QStringLiteral(" "), QStringLiteral("tasa-é"), QStringLiteral("a/b"),
                               QString(201, 'a'), QStringLiteral("rates.json")})
        EXPECT_FALSE(validID(bad)) << bad.toStdString();

    // Outer spaces are removed before the length is measured, so a text of nothing but white space
    // counts as empty. Both ends of the range share one message, which is put together from the
    // field's name and the limit.
    EXPECT_EQ(requireText(QStringLiteral("  Zona norte  "), QStringLiteral("el nombre"), 200), "Zona norte");
    EXPECT_EQ(requireText(QString(200, 'n'), QStringLiteral("el nombre"), 200).size(), 200);
    const QString tooLong = QStringLiteral("Revisa el nombre. El máximo es 200 caracteres.");
    EXPECT_EQ(refusal([] { requireText(QString(201, 'n'), QStringLiteral("el nombre"), 200); }), tooLong);
    EXPECT_EQ(refusal([] { requireText(QStringLiteral(" \n "), QStringLiteral("el nombre"), 200); }), tooLong);
    // An emoji is two UTF-16 units.
    EXPECT_FALSE(refusal([] { requireText(QString(198, 'n') + QStringLiteral("😀"), QStringLiteral("x"), 200); })
                     .size());
    // 199 letters and the emoji make 201 units, although a reader sees 200 characters; with 198
    // letters above, the sum is exactly 200 and passes.
    EXPECT_TRUE(refusal([] { requireText(QString(199, 'n') + QStringLiteral("😀"), QStringLiteral("x"), 200); })
                    .size());
}

TEST(TaxAdminWireTest, TimestampsBodiesAndObjects)
{
    // Text that cannot be read as a timestamp gives no date and does not throw, so the caller has
    // to handle the absence.
    EXPECT_FALSE(date(QString()).has_value());
    EXPECT_FALSE(date(QStringLiteral("31/01/2025")).has_value());
    EXPECT_EQ(date(QStringLiteral("2025-01-31T06:00:00.000Z")), date(QStringLiteral("2025-01-31T06:00:00Z")));
    EXPECT_TRUE(dateValue(std::nullopt).isNull());
    // Output is in UTC with three decimals, whatever the offset of the input: midnight at -0600 is
    // written as 06:00:00.000Z.
    EXPECT_EQ(dateValue(date(QStringLiteral("2025-01-31T00:00:00-0600"))).string(), "2025-01-31T06:00:00.000Z");

    // The same members appended in opposite order must give the same bytes, because encoding sorts
    // the keys. The number keeps its written form 0.160, which a detour through a double would
    // shorten.
    JsonValue first = JsonValue::emptyObject();
    first.append("b", JsonValue(1));
    first.append("a", JsonValue::number("0.160"));
    JsonValue second = JsonValue::emptyObject();
    second.append("a", JsonValue::number("0.160"));
    second.append("b", JsonValue(1));
    EXPECT_EQ(encode(first), encode(second));
    EXPECT_EQ(encode(first), R"({"a":0.160,"b":1})");

    // Valid JSON of the wrong kind gets a message fit for display; text that does not parse at all
    // surfaces as the parser's own exception.
    EXPECT_EQ(refusal([] { object("[1,2]"); }), QStringLiteral("El formato recibido de Quembino no es válido."));
    EXPECT_THROW(object("nope"), JsonError);
}

TEST(TaxAdminWireTest, RepliesBecomeFailuresThatTellWhetherAWriteApplied)
{
    // Status 204 hands the body back as it came, even empty. The statuses in the table below must
    // all throw.
    EXPECT_EQ(ZeltoTaxAdminFailure::validated(QByteArray(), 204), QByteArray());
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString message;
        std::optional<QString> code;
        // True when the reply rules out that the write was applied; false leaves the outcome open.
        bool definitive;
    };
    const QString generic = QStringLiteral("Quembino no confirmó la operación.");
    // Sent with both 422 and 500: the first shows the trimmed text, the second replaces it with
    // the generic message but still reports the code.
    const QByteArray duplicate = R"({"error":"  Código duplicado  ","code":"DUPLICATE"})";
    const QString longText(300, 'x');
    // 400, 404, 409 and 422 settle the matter, while 302, 408, 425, 429, 500 and 502 leave it
    // open. The codes SCOPE_CHANGED and CATALOG_WRITE_UNCERTAIN override the status and make even
    // a 409 open. A code that is not a text spoils the whole body, so its message x is dropped
    // too.
    const Case cases[] = {
        {"422 with text and code", 422, duplicate, QStringLiteral("Código duplicado"), "DUPLICATE", true},
        {"500 keeps the code", 500, duplicate, generic, "DUPLICATE", false},
        {"404 HTML page", 404, "<html>no</html>", generic, std::nullopt, true},
        {"text cut to 250", 400, R"({"error":")" + longText.toUtf8() + R"("})", QString(250, 'x'), std::nullopt, true},
        {"code of the wrong type", 409, R"({"error":"x","code":7})", generic, std::nullopt, true},
        {"400", 400, "{}", generic, std::nullopt, true},
        {"409", 409, "{}", generic, std::nullopt, true},
        {"408", 408, "{}", generic, std::nullopt, false},
        {"425", 425, "{}", generic, std::nullopt, false},
        {"429", 429, "{}", generic, std::nullopt, false},
        {"502", 502, "{}", generic, std::nullopt, false},
        {"302", 302, "{}", generic, std::nullopt, false},
        {"409 scope changed", 409, R"({"code":"SCOPE_CHANGED"})", generic, "SCOPE_CHANGED", false},
        {"409 uncertain", 409, R"({"code":"CATALOG_WRITE_UNCERTAIN"})", generic, "CATALOG_WRITE_UNCERTAIN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ZeltoTaxAdminFailure::validated(c.body, c.status);
            // Reached only when validated returns instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const ZeltoTaxAdminFailure& failure) {
            EXPECT_EQ(failure.message(), c.message);
            EXPECT_EQ(failure.status(), c.status);
            EXPECT_EQ(failure.code(), c.code);
            EXPECT_EQ(failure.isDefinitiveRejection(), c.definitive);
        }
    }
    // Without a status there was no answer from the service, so nothing proves that it turned the
    // write down.
    EXPECT_FALSE(ZeltoTaxAdminFailure(QStringLiteral("local")).isDefinitiveRejection());
}

TEST(TaxAdminWireTest, ResourcesPathsAndTitles)
{
    using namespace ZeltoTaxAdminResources;
    EXPECT_EQ(path(Resource::settings), "/api/mobile/tax/management/settings");
    EXPECT_EQ(path(Resource::rates, QStringLiteral("rate_01-X")), "/api/mobile/tax/management/rates/rate_01-X");
    const QString invalid = QStringLiteral("El registro fiscal no es válido.");
    // Settings exist once and take no id, so even a well-formed one is refused. For rates the id
    // is checked before it is joined to the path, which keeps a/b from adding a segment.
    EXPECT_EQ(refusal([] { path(Resource::settings, QStringLiteral("x")); }), invalid);
    EXPECT_EQ(refusal([] { path(Resource::rates, QStringLiteral("a/b")); }), invalid);
    EXPECT_EQ(refusal([] { path(Resource::rates, QString(201, 'a')); }), invalid);
    EXPECT_EQ(fromRaw(QStringLiteral("rates")), Resource::rates);
    // An unknown name gives no value and does not throw.
    EXPECT_FALSE(fromRaw(QStringLiteral("treatments")).has_value());

    // The document id is enough for a row; comparing with a default row shows that the other
    // fields stay unset.
    const ZeltoTaxAdminRow bare = ZeltoTaxAdminRow::decode(R"({"documentId":"r1"})");
    ZeltoTaxAdminRow expected;
    expected.documentId = QStringLiteral("r1");
    EXPECT_EQ(bare, expected);
    // With neither name nor code the title falls back to the document id. A rule is titled by its
    // three references, and missing ones are replaced by general words.
    EXPECT_EQ(bare.title(Resource::rates), "r1");
    EXPECT_EQ(bare.title(Resource::rules), "Tratamiento · Zona · Impuesto");
    // An empty name is passed over in favour of the code, and an explicit null reads like a
    // missing key.
    const ZeltoTaxAdminRow coded =
        ZeltoTaxAdminRow::decode(R"({"documentId":"r1","name":"","code":"IVA16","priority":null})");
    EXPECT_EQ(coded.title(Resource::rates), "IVA16");
    EXPECT_FALSE(coded.priority.has_value());
    EXPECT_THROW(ZeltoTaxAdminRow::decode(R"({"code":"x"})"), JsonError);
    // The nested reference has an id and a code but no name. An incomplete reference fails the
    // whole row and is not dropped silently.
    EXPECT_THROW(ZeltoTaxAdminRow::decode(R"({"documentId":"r","rate":{"documentId":"t","code":"x"}})"),
                 JsonError);
}

// The lists are inserted as bare members without braces, so a caller can leave one out entirely.
QByteArray snapshotJson(const char* settings, const char* lists)
{
    return QByteArray(R"({"settings":)") + settings + "," + lists + "}";
}

TEST(TaxAdminWireTest, SnapshotValidation)
{
    const char* good = R"({"pricingMode":"taxExclusive","roundingMode":"perLine","precision":2,"provider":"internal",)"
                       R"("appliesToShippingDefault":false})";
    const char* lists = R"("categories":[{"documentId":"same"}],"zones":[{"documentId":"same"}],"rates":[],"rules":[])";
    struct Case {
        const char* name;
        QByteArray body;
        bool valid;
    };
    // Ids have to be unique within one list, not across lists, so a treatment and a zone may both
    // be called "same". Mode names are compared with their exact case. If a replacement found
    // nothing to change, the body would stay valid and its case would fail.
    const Case cases[] = {
        {"a treatment and a zone share an id", snapshotJson(good, lists), true},
        {"precision 7", snapshotJson(good, lists).replace("\"precision\":2", "\"precision\":7"), false},
        {"precision -1", snapshotJson(good, lists).replace("\"precision\":2", "\"precision\":-1"), false},
        {"capital T", snapshotJson(good, lists).replace("taxExclusive", "TaxInclusive"), false},
        {"rounding", snapshotJson(good, lists).replace("perLine", "perItem"), false},
        {"two zones share an id",
         snapshotJson(good, lists).replace(R"("zones":[{"documentId":"same"}])",
                                           R"("zones":[{"documentId":"z"},{"documentId":"z"}])"),
         false},
        {"invalid id", snapshotJson(good, lists).replace(R"("rates":[])", R"("rates":[{"documentId":"a b"}])"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding stays outside the guarded call: these bodies have to decode, so that it is
        // validate that refuses them.
        const ZeltoTaxAdminSnapshot snapshot = ZeltoTaxAdminSnapshot::decode(c.body);
        EXPECT_EQ(refusal([&] { snapshot.validate(); }), c.valid ? QString() : kBroken);
    }
    // A missing rules list already fails in decode, whereas an empty list is accepted.
    EXPECT_THROW(ZeltoTaxAdminSnapshot::decode(snapshotJson(good, R"("categories":[],"zones":[],"rates":[])")),
                 JsonError);
}

TEST(ZeltoTaxAdminWireTest, ServiceTimestampsReadWithOrWithoutFraction)
{
    struct Case {
        const char* text;
        // Milliseconds since 1970, or -1 for no date.
        qint64 expected;
    };
    // The accepted rows name one instant apart from the 250 ms: 00:00 at -0600 and 12:30 at +0630
    // are both 06:00 UTC. A zone is required, a point must be followed by digits, and February 30
    // or hour 24 is refused instead of rolling over. Text before or after the timestamp is refused
    // as well.
    const Case cases[] = {
        {"2025-01-31T06:00:00Z", 1738303200000},
        {"2025-01-31T06:00:00.250Z", 1738303200250},
        {"2025-01-31T00:00:00-0600", 1738303200000},
        {"2025-01-31T12:30:00+0630", 1738303200000},
        {"", -1},
        {"2025-01-31", -1},
        {"2025-01-31 06:00:00Z", -1},
        {"2025-01-31T06:00:00", -1},
        {"2025-01-31T06:00:00.Z", -1},
        {"2025-02-30T06:00:00Z", -1},
        {"2025-01-31T24:00:00Z", -1},
        {" 2025-01-31T06:00:00Z", -1},
        {"2025-01-31T06:00:00Zjunk", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = ZeltoTaxAdminWire::date(QString::fromLatin1(c.text));
        // Milliseconds since the epoch compare instants, so the offset a date was written with has
        // no influence.
        EXPECT_EQ(date ? date->toMSecsSinceEpoch() : -1, c.expected);
    }
}

}  // namespace

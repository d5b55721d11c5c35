/*
 * Checks how the session records are decoded from JSON, validated, written back and printed.
 * Helpers parse literal text and catch one of two error types: JsonError for a value of the wrong
 * JSON type or a missing required field, SessionError for well-formed data that breaks a rule of
 * the record. Saved sessions are read strictly, while a context tolerates unknown keys and drops
 * certain bad optional parts. Context and register then combine into a destination, which is
 * refused when the two do not fit together.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "ConnectedTestSupport.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedDestination.h"
#include "connected/session/ZeltoConnectedField.h"
#include "connected/session/ZeltoConnectedRegister.h"
#include "connected/session/ZeltoConnectedSavedSession.h"
#include "connected/session/ZeltoConnectedSessionError.h"
#include "connected/session/ZeltoConnectedTokens.h"

using namespace ConnectedTest;
using ZeltoConnectedJson::fromJson;
using SessionError = ZeltoConnectedSessionError;

namespace {

JsonValue json(const char* text)
{
    return parseJson(std::string_view(text));
}

// Returns the session error raised while decoding T, or an empty optional when decoding succeeds,
// so a comparison with an expected error also fails on unexpected success.
template <typename T>
std::optional<SessionError> sessionError(const char* text)
{
    return thrown<SessionError>([&] { fromJson<T>(json(text)); });
}

// Reports whether decoding T raises a JsonError, the kind used when the shape or type of the JSON
// is wrong and not the content of a field.
template <typename T>
bool jsonError(const char* text)
{
    return thrown<JsonError>([&] { fromJson<T>(json(text)); }).has_value();
}

TEST(ZeltoConnectedField, IdentifierAndSecretLimitsCountBytes)
{
    struct Case {
        const char* name;
        QString text;
        bool accepted;
    };
    // Limits are in UTF-8 bytes, not characters: U+00F1 takes two bytes, so 100 of them make
    // exactly 200 and pass, while 101 make 202 and fail. The rows with U+00A0, U+200B, U+0085 and
    // U+2028 show that refusing the ASCII blank, tab and line feed is not enough.
    const Case cases[] = {
        {"200 bytes", QString(200, 'a'), true},
        {"201 bytes", QString(201, 'a'), false},
        {"100 two-byte characters", QString(100, QChar(0x00F1)), true},
        {"101 two-byte characters", QString(101, QChar(0x00F1)), false},
        {"empty", "", false},
        {"space", "a b", false},
        {"tab", "a\tb", false},
        {"line break", "a\nb", false},
        {"no-break space", QString("a") + QChar(0x00A0) + "b", false},
        {"zero-width format character", QString("a") + QChar(0x200B) + "b", false},
        {"next line", QString("a") + QChar(0x0085) + "b", false},
        {"line separator", QString("a") + QChar(0x2028) + "b", false},
        {"ordinary id", "tenant_01-ABC", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoConnectedField::identifier(c.text), c.accepted);
    }
    // Each pair sits on the edge of its limit: refresh tokens pass at 4096 bytes and fail at 4097,
    // access tokens pass at 16384 and fail at 16385.
    EXPECT_TRUE(ZeltoConnectedField::secret(QString(4096, 'r'), ZeltoConnectedField::kRefreshTokenBytes));
    EXPECT_FALSE(ZeltoConnectedField::secret(QString(4097, 'r'), ZeltoConnectedField::kRefreshTokenBytes));
    EXPECT_TRUE(ZeltoConnectedField::secret(QString(16384, 'a'), ZeltoConnectedField::kAccessTokenBytes));
    EXPECT_FALSE(ZeltoConnectedField::secret(QString(16385, 'a'), ZeltoConnectedField::kAccessTokenBytes));
}

TEST(ZeltoConnectedField, HttpsAddresses)
{
    // An accepted address comes back unchanged. The refusals below cover the scheme, user
    // information with or without a password, a relative path and an absent host.
    EXPECT_EQ(ZeltoConnectedField::httpsURL("https://cdn.example/u/1.png"), QString("https://cdn.example/u/1.png"));
    EXPECT_FALSE(ZeltoConnectedField::httpsURL("http://cdn.example/u/1.png"));
    EXPECT_FALSE(ZeltoConnectedField::httpsURL("https://user:pw@cdn.example/1.png"));
    EXPECT_FALSE(ZeltoConnectedField::httpsURL("https://user@cdn.example/1.png"));
    EXPECT_FALSE(ZeltoConnectedField::httpsURL("/u/1.png"));
    EXPECT_FALSE(ZeltoConnectedField::httpsURL("https:///nohost"));
}

// Kept compact and in the encoder's key order, because the round-trip test compares the written
// text with this literal character by character.
constexpr const char* kSession =
    R"({"version":1,"refreshToken":"r-1","deviceId":"dev-1","destination":{"userId":"u","tenantId":"t","tenantDocumentId":"td","branchId":"b","registerId":"r"}})";

TEST(ZeltoConnectedSavedSession, DecodesStrictly)
{
    const auto session = fromJson<ZeltoConnectedSavedSession>(json(kSession));
    EXPECT_EQ(session.refreshToken, "r-1");
    EXPECT_EQ(session.destination->registerId, "r");

    // An explicit null is the valid way to say that no destination is saved; the first refused row
    // shows that leaving out the key is not equivalent.
    const auto none = fromJson<ZeltoConnectedSavedSession>(json(R"({"version":1,"refreshToken":"r","deviceId":"d","destination":null})"));
    EXPECT_FALSE(none.destination);

    struct Case {
        const char* name;
        const char* text;
    };
    // Each of these is readable JSON with suitable types, yet a missing or extra key, another
    // version or an invalid id makes the whole record corrupt. Extra keys are refused inside the
    // destination as well as at the top.
    const Case refused[] = {
        {"destination key missing", R"({"version":1,"refreshToken":"r","deviceId":"d"})"},
        {"version 2", R"({"version":2,"refreshToken":"r","deviceId":"d","destination":null})"},
        {"extra key at the top", R"({"version":1,"refreshToken":"r","deviceId":"d","destination":null,"x":1})"},
        {"extra key in the destination",
         R"({"version":1,"refreshToken":"r","deviceId":"d","destination":{"userId":"u","tenantId":"t","tenantDocumentId":"td","branchId":"b","registerId":"r","x":1}})"},
        {"invalid device id", R"({"version":1,"refreshToken":"r","deviceId":"d d","destination":null})"},
        {"invalid destination id",
         R"({"version":1,"refreshToken":"r","deviceId":"d","destination":{"userId":"","tenantId":"t","tenantDocumentId":"td","branchId":"b","registerId":"r"}})"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sessionError<ZeltoConnectedSavedSession>(c.text), SessionError::corruptSession());
    }
    // A number in place of the token text fails earlier, as a type error, and so is not reported
    // as a corrupt session.
    EXPECT_TRUE(jsonError<ZeltoConnectedSavedSession>(R"({"version":1,"refreshToken":5,"deviceId":"d","destination":null})"));
}

TEST(ZeltoConnectedSavedSession, EncodesEveryKeyAndRoundTrips)
{
    const auto session = ZeltoConnectedSavedSession::make("r-1", "dev-1");
    // The empty destination must be written as null, since the strict decoder would refuse a
    // record without that key.
    EXPECT_EQ(writeJson(toJson(session)), R"({"version":1,"refreshToken":"r-1","deviceId":"dev-1","destination":null})");
    EXPECT_EQ(fromJson<ZeltoConnectedSavedSession>(toJson(session)), session);
    const auto full = fromJson<ZeltoConnectedSavedSession>(json(kSession));
    EXPECT_EQ(writeJson(toJson(full)), kSession);
    // An empty refresh token cannot be turned into JSON, so a record the decoder would refuse is
    // not produced in the first place.
    EXPECT_TRUE(thrown<SessionError>([] { toJson(ZeltoConnectedSavedSession::make("", "d")); }));
}

// Covers both output routes, standard streams and QDebug, since either could carry a token into a
// log. The expected text is fixed and holds neither the token nor the device id.
TEST(ZeltoConnectedSavedSession, NeverPrintsItsToken)
{
    const auto session = ZeltoConnectedSavedSession::make("secret-token", "dev-1");
    std::ostringstream stream;
    stream << session;
    EXPECT_EQ(stream.str(), "ZeltoConnectedSavedSession(redacted)");
    QString text;
    // The temporary QDebug writes into the string and is destroyed at the end of the statement;
    // trimming removes the space it appends after an item.
    QDebug(&text) << session;
    EXPECT_EQ(text.trimmed().toStdString(), "ZeltoConnectedSavedSession(redacted)");
    std::ostringstream tokens;
    tokens << fromJson<ZeltoConnectedTokens>(json(R"({"accessToken":"secret-token"})"));
    EXPECT_EQ(tokens.str(), "ZeltoConnectedTokens(redacted)");
}

TEST(ZeltoConnectedTokens, DecodingRules)
{
    // The defaults describe a reply without refresh token or user, so a row spells out just the
    // fields it is about.
    struct Case {
        const char* name;
        const char* text;
        const char* access;  // nullptr: invalidResponse
        std::optional<QString> refresh = std::nullopt;
        bool hasRefreshField = false;
        std::optional<QString> user = std::nullopt;
    };
    // The access token is taken from accessToken when that holds a value and otherwise from jwt.
    // Null counts as having no value, so {"accessToken":null,"jwt":"j"} gives "j"; "a b" counts as
    // a value, fails validation and is not replaced by the jwt. A numeric user id must be positive
    // and is kept as text, so 42 becomes "42" while 0 and -3 are refused.
    const Case cases[] = {
        {"mfa required refuses even with tokens", R"({"mfaRequired":true,"accessToken":"a","refreshToken":"r"})", nullptr},
        {"mfa false accepted", R"({"mfaRequired":false,"accessToken":"a"})", "a"},
        {"only jwt", R"({"jwt":"j"})", "j"},
        {"null accessToken falls back to jwt", R"({"accessToken":null,"jwt":"j"})", "j"},
        {"present accessToken wins", R"({"accessToken":"a","jwt":"j"})", "a"},
        {"unacceptable accessToken does not fall back", R"({"accessToken":"a b","jwt":"j"})", nullptr},
        {"no token at all", R"({"refreshToken":"r"})", nullptr},
        {"refresh key absent", R"({"accessToken":"a"})", "a", std::nullopt, false},
        {"refresh key null", R"({"accessToken":"a","refreshToken":null})", "a", std::nullopt, true},
        {"refresh present", R"({"accessToken":"a","refreshToken":"r"})", "a", QString("r"), true},
        {"integer user", R"({"accessToken":"a","userId":42})", "a", std::nullopt, false, QString("42")},
        {"text user", R"({"accessToken":"a","userId":"abc"})", "a", std::nullopt, false, QString("abc")},
        {"zero user", R"({"accessToken":"a","userId":0})", nullptr},
        {"negative user", R"({"accessToken":"a","userId":-3})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows without an expected token end here, as there is no decoded record to compare.
        if (!c.access) {
            EXPECT_EQ(sessionError<ZeltoConnectedTokens>(c.text), SessionError::invalidResponse());
            continue;
        }
        const auto tokens = fromJson<ZeltoConnectedTokens>(json(c.text));
        EXPECT_EQ(tokens.accessToken, c.access);
        EXPECT_EQ(tokens.refreshToken, c.refresh);
        // The flag separates an absent refresh key from one that is present but null; refreshToken
        // is empty in both cases, so it cannot tell them apart.
        EXPECT_EQ(tokens.hasRefreshTokenField, c.hasRefreshField);
        EXPECT_EQ(tokens.userID, c.user);
    }
    // A fraction or a text flag is a type error, unlike 0 or -3, which are integers that break a
    // rule and give invalidResponse.
    EXPECT_TRUE(jsonError<ZeltoConnectedTokens>(R"({"accessToken":"a","userId":4.5})"));
    EXPECT_TRUE(jsonError<ZeltoConnectedTokens>(R"({"accessToken":"a","mfaRequired":"yes"})"));
}

// A valid baseline that the tests below alter one piece at a time. The branch repeats both tenant
// ids, tdoc-1 and tenant-1, and these must agree with the tenant object. The unknown key "ignored"
// and the empty primary branch of the workspace are there to show that decoding accepts them.
constexpr const char* kContext = R"({
  "user": {"id": "user-1", "role": "owner", "image": "https://cdn.example/me.png"},
  "tenant": {"documentId": "tdoc-1", "tenantId": "tenant-1", "name": "Cafe", "currencyCode": "MXN"},
  "branch": {"documentId": "branch-1", "name": "Centro", "tenantDocumentId": "tdoc-1", "tenantId": "tenant-1"},
  "activeModules": ["pos"],
  "hasPOSAccess": true,
  "workspaces": [{"tenantId": "tenant-2", "tenantDocumentId": "tdoc-2", "tenantName": "Otra", "role": "admin",
                  "primaryBranchDocumentId": "", "primaryBranchName": "", "isActive": true}],
  "businessProfile": {"status": "ready", "revision": 3, "firstTask": "first_sale"},
  "ignored": true
})";

// Parses the baseline anew on each call, so a change made for one row cannot leak into the next.
JsonValue contextWith(const std::function<void(JsonValue&)>& change)
{
    JsonValue value = json(kContext);
    change(value);
    return value;
}

TEST(ZeltoConnectedContext, DecodesWithItsCrossChecks)
{
    const auto context = fromJson<ZeltoConnectedContext>(json(kContext));
    EXPECT_EQ(context.user.id, "user-1");
    EXPECT_EQ(context.user.imageURL(), QUrl("https://cdn.example/me.png"));
    EXPECT_EQ(context.workspaces->size(), 1u);
    ASSERT_TRUE(context.businessProfile);
    EXPECT_EQ(context.businessProfile->firstTask, ZeltoConnectedBusinessProfile::Task::firstSale);
    // The scope takes its ids from the tenant and branch objects; the register is supplied by the
    // caller because the context holds none.
    EXPECT_EQ(context.scope(QString("reg-1")), (ZeltoConnectedScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")}));

    struct Lenient {
        const char* name;
        std::function<void(JsonValue&)> change;
        std::function<bool(const ZeltoConnectedContext&)> holds;
    };
    // A bad image or business profile costs just that part: the context still decodes and the
    // field is empty. In the unknown task row, "dance" discards the whole profile even though its
    // status and revision are fine. The const_cast lets a row edit a nested object in place, which
    // is allowed because contextWith passes a value that is not const.
    const Lenient lenient[] = {
        {"http image dropped", [](JsonValue& v) { const_cast<JsonValue*>(v.find("user"))->set("image", "http://x.example/a.png"); },
         [](const auto& c) { return !c.user.image; }},
        {"image with credentials dropped",
         [](JsonValue& v) { const_cast<JsonValue*>(v.find("user"))->set("image", "https://u:p@x.example/a.png"); },
         [](const auto& c) { return !c.user.image; }},
        {"relative image dropped", [](JsonValue& v) { const_cast<JsonValue*>(v.find("user"))->set("image", "me.png"); },
         [](const auto& c) { return !c.user.image; }},
        {"image not text dropped", [](JsonValue& v) { const_cast<JsonValue*>(v.find("user"))->set("image", 7); },
         [](const auto& c) { return !c.user.image; }},
        {"malformed business profile dropped", [](JsonValue& v) { v.set("businessProfile", JsonValue(JsonValue::Object{{"status", 1}})); },
         [](const auto& c) { return !c.businessProfile; }},
        {"unknown task dropped",
         [](JsonValue& v) { v.set("businessProfile", json(R"({"status":"s","revision":1,"firstTask":"dance"})")); },
         [](const auto& c) { return !c.businessProfile; }},
    };
    for (const auto& c : lenient) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.holds(fromJson<ZeltoConnectedContext>(contextWith(c.change))));
    }

    struct Refused {
        const char* name;
        std::function<void(JsonValue&)> change;
    };
    // Unlike the image or profile, these ids decide which company, branch or user the session
    // works for, so a mismatch or an invalid id refuses the whole context. The last row adds a
    // branchOptions list, which the baseline lacks, to show that its entries are validated too.
    const Refused refused[] = {
        {"branch of another company document", [](JsonValue& v) { const_cast<JsonValue*>(v.find("branch"))->set("tenantDocumentId", "tdoc-9"); }},
        {"branch of another tenant", [](JsonValue& v) { const_cast<JsonValue*>(v.find("branch"))->set("tenantId", "tenant-9"); }},
        {"user id with a space", [](JsonValue& v) { const_cast<JsonValue*>(v.find("user"))->set("id", "user 1"); }},
        {"workspace tenant id empty",
         [](JsonValue& v) { const_cast<JsonValue&>(v.find("workspaces")->array()[0]).set("tenantId", ""); }},
        {"branch option with bad id", [](JsonValue& v) { v.set("branchOptions", json(R"([{"documentId":"a b","name":"x"}])")); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrown<SessionError>([&] { fromJson<ZeltoConnectedContext>(contextWith(c.change)); }),
                  SessionError::invalidResponse());
    }
    // A required field of the wrong type is a JsonError even inside the user object, where a badly
    // typed image is merely dropped.
    EXPECT_TRUE(thrown<JsonError>([] {
        fromJson<ZeltoConnectedContext>(contextWith([](JsonValue& v) { const_cast<JsonValue*>(v.find("user"))->set("id", 5); }));
    }));
    EXPECT_TRUE(thrown<JsonError>([] {
        fromJson<ZeltoConnectedContext>(contextWith([](JsonValue& v) { v.set("hasPOSAccess", JsonValue()); }));
    }));
}

// A destination joins the user, tenant and branch ids of the context with the id of the register.
// It is made when the register is active, belongs to the context's branch and the context grants
// point-of-sale access.
TEST(ZeltoConnectedDestination, DerivedOnlyForAnActiveRegisterOfTheBranch)
{
    auto context = fromJson<ZeltoConnectedContext>(json(kContext));
    const ZeltoConnectedRegister reg{"reg-1", "Caja 1", "C1", true, "branch-1"};
    EXPECT_EQ(ZeltoConnectedDestination::make(context, reg),
              (ZeltoConnectedDestination{"user-1", "tenant-1", "tdoc-1", "branch-1", "reg-1"}));

    // Each copy departs from the accepted pair in one respect, so a refusal can be traced to that
    // condition alone.
    auto inactive = reg;
    inactive.active = false;
    auto foreign = reg;
    foreign.branchDocumentId = "branch-2";
    auto noAccess = context;
    noAccess.hasPOSAccess = false;
    const auto refused = [](const ZeltoConnectedContext& c, const ZeltoConnectedRegister& r) {
        return thrown<SessionError>([&] { ZeltoConnectedDestination::make(c, r); });
    };
    EXPECT_EQ(refused(context, inactive), SessionError::invalidDestination());
    EXPECT_EQ(refused(context, foreign), SessionError::invalidDestination());
    EXPECT_EQ(refused(noAccess, reg), SessionError::invalidDestination());
}

TEST(ZeltoConnectedRegister, RequiresValidIds)
{
    const auto reg = fromJson<ZeltoConnectedRegister>(
        json(R"({"documentId":"r1","name":"Caja","code":"C","active":true,"branchDocumentId":"b1","extra":0})"));
    // id() is the document id; decoding also got past the unknown key "extra", which a saved
    // session would have refused.
    EXPECT_EQ(reg.id(), "r1");
    EXPECT_EQ(sessionError<ZeltoConnectedRegister>(R"({"documentId":"r 1","name":"C","code":"C","active":true,"branchDocumentId":"b1"})"),
              SessionError::invalidResponse());
    // The active flag has no default: leaving it out is a decoding error, so a register is never
    // silently taken as active or inactive.
    EXPECT_TRUE(jsonError<ZeltoConnectedRegister>(R"({"documentId":"r1","name":"C","code":"C","branchDocumentId":"b1"})"));
}

TEST(ZeltoConnectedScope, AbsentRegisterDiffersFromPresent)
{
    // An empty register text is still a present value. If comparison or hashing treated it like an
    // absent one, two different scopes could be mistaken for each other, for instance as keys of a
    // hash.
    const ZeltoConnectedScope without{"t", "td", "b", std::nullopt};
    const ZeltoConnectedScope with{"t", "td", "b", QString("")};
    EXPECT_NE(without, with);
    // Hashes of unequal values may collide in general, so this pins that the hash reflects the
    // presence of the register for this pair, beyond what equality requires.
    EXPECT_NE(qHash(without), qHash(with));
}

TEST(ZeltoConnectedSessionError, Descriptions)
{
    // These Spanish sentences are compared in full, accents and punctuation included, so any
    // rewording has to be made here as well.
    EXPECT_EQ(SessionError::invalidResponse().description(), "Quembino no devolvió una sesión o un contexto válido.");
    EXPECT_EQ(SessionError::corruptSession().description(), "La sesión guardada no es válida. Inicia sesión de nuevo.");
    EXPECT_EQ(SessionError::secureStore().description(), "No se pudo acceder a la sesión en el almacén seguro. Vuelve a intentar.");
    EXPECT_EQ(SessionError::staleSession().description(), "La sesión cambió en otra instancia de Zelto. Vuelve a abrir la cuenta.");
    EXPECT_EQ(SessionError::signOutMarker().description(), "No se pudo confirmar el cierre de sesión en este equipo.");
    EXPECT_EQ(SessionError::invalidDestination().description(), "La empresa, sucursal o caja seleccionada ya no está autorizada.");
}

}  // namespace

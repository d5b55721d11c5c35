/*
 * Checks the reading of a staff list and the choice of which members a given user may pick.
 * Replies are assembled as JSON text, so that wrong types and odd ids can be written freely, and
 * then decoded. Decoding judges each member by itself; asking for the available members afterwards
 * judges the list as a whole and narrows it to the user when others may not be assigned.
 */
#include <gtest/gtest.h>

#include "connected/sale/wire/ZeltoConnectedServiceStaffOptions.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

using Staff = std::vector<ZeltoConnectedServiceStaff>;

// The extra key is in every reply built here, so each successful decode also shows that unknown
// keys are tolerated.
ZeltoConnectedServiceStaffOptions decoded(const std::string& users, const char* canAssignOthers = "true")
{
    return ZeltoConnectedJson::fromJson<ZeltoConnectedServiceStaffOptions>(
        parseJson("{\"users\":" + users + ",\"canAssignOthers\":" + canAssignOthers + ",\"extra\":1}"));
}

// Both arguments are raw JSON, quotes included, which lets a case pass 42 as a number or as text.
std::string member(const std::string& idJson, const std::string& nameJson)
{
    return "{\"id\":" + idJson + ",\"name\":" + nameJson + "}";
}

// Ids run from u0 upwards, and repeatedID, also raw JSON, replaces the last one: 3 with u0 gives
// u0, u1, u0.
std::string users(int count, const std::string& repeatedID = {})
{
    std::string list = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            list += ",";
        list += member(i == count - 1 && !repeatedID.empty() ? repeatedID : "\"u" + std::to_string(i) + "\"",
                       "\"Persona\"");
    }
    return list + "]";
}

// A missing key or a wrong JSON type gives a JsonError, while a value of the right type that
// breaks a rule gives a ZeltoConnectedError.
enum class Outcome { decoded, decodingError, invalidResponse };

TEST(ZeltoConnectedServiceStaffOptions, DecodesEachMemberStrictly)
{
    const std::string name128(128, 'a');
    const std::string name160(160, 'n');
    // A character outside the Basic Multilingual Plane counts as two.
    std::string astral159 = std::string(158, 'n') + "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        std::string item;
        Outcome outcome;
        ZeltoConnectedServiceStaff expected = {};
    };
    // Names are trimmed at the ends before they are checked, but keep their inner spaces. Ids are
    // not trimmed, so a leading space is refused. Integer ids become text, and a fractional one is
    // not rounded.
    const Case cases[] = {
        {"text id, trimmed name", member("\"42\"", "\"  Ana López \\n\""), Outcome::decoded,
         {QStringLiteral("42"), QStringLiteral("Ana López")}},
        {"integer id", member("42", "\"Ana\""), Outcome::decoded, {QStringLiteral("42"), QStringLiteral("Ana")}},
        {"negative integer id", member("-7", "\"Ana\""), Outcome::decoded, {QStringLiteral("-7"), QStringLiteral("Ana")}},
        {"fractional id", member("4.5", "\"Ana\""), Outcome::decodingError},
        {"boolean id", member("true", "\"Ana\""), Outcome::decodingError},
        {"null id", member("null", "\"Ana\""), Outcome::decodingError},
        {"missing name", "{\"id\":\"1\"}", Outcome::decodingError},
        {"numeric name", member("\"1\"", "5"), Outcome::decodingError},
        {"id of 128 bytes", member("\"" + name128 + "\"", "\"Ana\""), Outcome::decoded,
         {QString::fromStdString(name128), QStringLiteral("Ana")}},
        {"id of 129 bytes", member("\"" + name128 + "b\"", "\"Ana\""), Outcome::invalidResponse},
        {"empty id", member("\"\"", "\"Ana\""), Outcome::invalidResponse},
        {"id with a leading space", member("\" 42\"", "\"Ana\""), Outcome::invalidResponse},
        {"id with a no-break space", member("\"4\\u00a02\"", "\"Ana\""), Outcome::invalidResponse},
        {"name of 160 units", member("\"1\"", "\"" + name160 + "\""), Outcome::decoded,
         {QStringLiteral("1"), QString::fromStdString(name160)}},
        {"name of 161 units", member("\"1\"", "\"" + name160 + "n\""), Outcome::invalidResponse},
        {"astral character counts twice", member("\"1\"", "\"" + astral159 + "n\""), Outcome::invalidResponse},
        {"name of spaces only", member("\"1\"", "\"   \""), Outcome::invalidResponse},
        {"name with a line break", member("\"1\"", "\"Ana\\nLópez\""), Outcome::invalidResponse},
        {"name with a line separator", member("\"1\"", "\"Ana\\u2028López\""), Outcome::invalidResponse},
        {"name with inner spaces", member("\"1\"", "\"Ana  María\""), Outcome::decoded,
         {QStringLiteral("1"), QStringLiteral("Ana  María")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.outcome) {
        case Outcome::decoded:
            EXPECT_EQ(decoded("[" + c.item + "]").users, Staff{c.expected});
            break;
        case Outcome::decodingError:
            EXPECT_THROW(decoded("[" + c.item + "]"), JsonError);
            break;
        case Outcome::invalidResponse:
            EXPECT_THROW(decoded("[" + c.item + "]"), ZeltoConnectedError);
            break;
        }
    }
    EXPECT_THROW(ZeltoConnectedJson::fromJson<ZeltoConnectedServiceStaffOptions>(parseJson("{\"users\":[]}")),
                 JsonError);
    EXPECT_THROW(
        ZeltoConnectedJson::fromJson<ZeltoConnectedServiceStaffOptions>(parseJson("{\"canAssignOthers\":true}")),
        JsonError);
}

TEST(ZeltoConnectedServiceStaffOptions, OffersTheListOrOnlyTheUserThemself)
{
    const QString me = QStringLiteral("u1");
    struct Case {
        const char* name;
        std::string users;
        const char* canAssignOthers;
        std::optional<Staff> offered;  // nothing: invalidResponse
    };
    const Staff everyone{{QStringLiteral("u0"), QStringLiteral("Persona")},
                         {QStringLiteral("u1"), QStringLiteral("Persona")}};
    // Ids are compared after decoding, so the integer 7 and the text 7 are a repeat, while A and a
    // remain two people. The 1,001 users are refused although only one would be offered, so the
    // limit applies to the list received, not to the result.
    const Case cases[] = {
        {"others may be named", users(2), "true", everyone},
        {"only oneself", users(2), "false", Staff{{me, QStringLiteral("Persona")}}},
        {"oneself missing", users(1), "false", Staff{}},
        {"empty list", "[]", "true", Staff{}},
        {"ids differing in case", "[" + member("\"A\"", "\"Uno\"") + "," + member("\"a\"", "\"Dos\"") + "]", "true",
         Staff{{QStringLiteral("A"), QStringLiteral("Uno")}, {QStringLiteral("a"), QStringLiteral("Dos")}}},
        {"repeated id", users(3, "\"u0\""), "true", std::nullopt},
        {"repeated integer and text id", "[" + member("7", "\"Uno\"") + "," + member("\"7\"", "\"Dos\"") + "]", "true",
         std::nullopt},
        {"1,000 users", users(1000), "false", Staff{{me, QStringLiteral("Persona")}}},
        {"1,001 users", users(1001), "false", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding stands outside the EXPECT_THROW because it must succeed even for repeated ids
        // or too many users; it is available() that refuses them.
        const ZeltoConnectedServiceStaffOptions options = decoded(c.users, c.canAssignOthers);
        if (c.offered) {
            EXPECT_EQ(options.available(me).size(), c.offered->size());
            if (c.offered->size() <= 2) {
                EXPECT_EQ(options.available(me), *c.offered);
            }
        } else {
            EXPECT_THROW(options.available(me), ZeltoConnectedError);
        }
    }
}

}  // namespace

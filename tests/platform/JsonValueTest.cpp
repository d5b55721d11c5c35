/*
 * Holds the JSON reader and writer to each other: text goes through parseJson into a JsonValue and
 * out again through writeJson, and the bytes are compared. Numbers are expected to keep their
 * literal text, so digits, exponents and the sign of zero survive the trip. Malformed text,
 * invalid UTF-8 and reads of the wrong type must surface as JsonError. The larger tests walk a
 * table of cases, and SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/JsonValue.h"

namespace {

// Input and expected are separate because the trip normalises whitespace and escapes; where a row
// repeats the same text in both, not one byte may change.
struct RoundTripCase {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(JsonValue, WritesWhatItReadsByteForByte)
{
    const RoundTripCase cases[] = {
        {"decimal keeps its digits", "12.345", "12.345"},
        {"exponent stays an exponent", "1e2", "1e2"},
        {"negative zero keeps its sign", "-0", "-0"},
        {"negative zero inside an array", "[-0,0]", "[-0,0]"},
        {"negative zero followed by a member", "{\"a\":-0,\"b\":1}", "{\"a\":-0,\"b\":1}"},
        {"beyond double precision", "1000000000001", "1000000000001"},
        {"beyond 64 bits", "123456789012345678901234567890", "123456789012345678901234567890"},
        {"capital exponent with sign", "[2.50E+10]", "[2.50E+10]"},
        {"tiny exponent", "1e-400", "1e-400"},
        {"trailing zeros kept", "10.10", "10.10"},
        {"number at end of document after space", "7 ", "7"},
        {"whitespace dropped", " { \"a\" : [ 1 , true , null ] } ", "{\"a\":[1,true,null]}"},
        {"members kept in order", "{\"b\":1,\"a\":2}", "{\"b\":1,\"a\":2}"},
        {"non-ASCII as UTF-8", "\"Caf\\u00e9 \xc3\xb1\"", "\"Caf\xc3\xa9 \xc3\xb1\""},
        {"astral plane from surrogates", "\"\\ud83d\\ude00\"", "\"\xf0\x9f\x98\x80\""},
        {"escapes", "\"a\\\"b\\\\c\\n\\t\\u0001\"", "\"a\\\"b\\\\c\\n\\t\\u0001\""},
        {"escaped slash read back plain", "\"a\\/b\"", "\"a/b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeJson(parseJson(c.input)), c.expected);
    }
}

TEST(JsonValue, RefusesMalformedInputWithAnError)
{
    struct Case {
        const char* name;
        std::string input;
    };
    // The UTF-8 rows break different rules: ff starts no sequence, c3 lacks its second byte, c0 af
    // spells a slash in two bytes, and ed a0 80 encodes a surrogate. 1e400 is well formed but lies
    // beyond the largest double. The last row nests one array past the limit.
    const Case cases[] = {
        {"empty", ""},
        {"trailing data", "{} x"},
        {"two documents", "1 2"},
        {"leading zero", "01"},
        {"lone minus", "-"},
        {"bare fraction", ".5"},
        {"unterminated string", "\"abc"},
        {"invalid UTF-8 byte", "\"\xff\""},
        {"truncated UTF-8 sequence", "\"\xc3\""},
        {"overlong UTF-8", "\"\xc0\xaf\""},
        {"encoded surrogate", "\"\xed\xa0\x80\""},
        {"lone surrogate escape", "\"\\ud800\""},
        {"raw control character", "\"a\nb\""},
        {"number too large for a double", "1e400"},
        {"single quotes", "{'a':1}"},
        {"missing comma", "[1 2]"},
        {"deep nesting", std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(parseJson(c.input), JsonError);
    }
}

TEST(JsonValue, NestingUpToTheLimitIsAccepted)
{
    // Exactly at the limit, one level less than the nesting refused above, so the two tests
    // together fix the boundary. With a limit of 3 the text would be [[[]]].
    const std::string deep = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_EQ(writeJson(parseJson(deep)), deep);
}

TEST(JsonValue, ReadsNumbersExactly)
{
    struct Case {
        const char* text;
        int decimals;
        // The value times ten to the power of decimals, or nullopt when that is not a whole number
        // within int64_t. With two decimals 12.3 gives 1230 and 12.340 gives 1234, but 12.345
        // would need 1234.5.
        std::optional<int64_t> expected;
    };
    // The rows with twelve-digit exponents need an answer without writing the number out, which
    // would take about a trillion digits. Zero stays 0 under any exponent. The int64_t limits
    // themselves fit; one above the largest does not.
    const Case cases[] = {
        {"12.34", 2, 1234},
        {"12.3", 2, 1230},
        {"12", 2, 1200},
        {"12.345", 2, std::nullopt},
        {"12.340", 2, 1234},
        {"1e2", 0, 100},
        {"1.5e1", 0, 15},
        {"1.5", 0, std::nullopt},
        {"-0", 0, 0},
        {"-0.00", 2, 0},
        {"9223372036854775807", 0, INT64_MAX},
        {"-9223372036854775808", 0, INT64_MIN},
        {"9223372036854775808", 0, std::nullopt},
        {"1e19", 0, std::nullopt},
        {"1e999999999999", 0, std::nullopt},
        {"1e-999999999999", 0, std::nullopt},
        {"0e999999999999", 0, 0},
        {"1000000000001", 0, 1000000000001},
        {"0.01", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // JsonValue::number has to accept 1e999999999999 here, although parseJson refuses 1e400;
        // the overflow shows only as nullopt.
        EXPECT_EQ(JsonValue::number(c.text).scaledInteger(c.decimals), c.expected);
    }
    // The spelling decides, not the value: 12.0 and 1e2 are whole numbers but not integer
    // literals.
    EXPECT_TRUE(parseJson("12").isIntegerLiteral());
    EXPECT_FALSE(parseJson("12.0").isIntegerLiteral());
    EXPECT_FALSE(parseJson("1e2").isIntegerLiteral());
}

TEST(JsonValue, TellsNumbersFromStrings)
{
    const JsonValue value = parseJson(R"({"n":12.5,"s":"12.5"})");
    EXPECT_TRUE(value.find("n")->isNumber());
    EXPECT_TRUE(value.find("s")->isString());
    // Neither accessor converts: numeric text in a string is still a string, and asking for the
    // other type throws.
    EXPECT_THROW(value.find("s")->numberText(), JsonError);
    EXPECT_THROW(value.find("n")->string(), JsonError);
    // An absent member is a null pointer rather than an error, so callers must test the result
    // before using it.
    EXPECT_EQ(value.find("missing"), nullptr);
}

TEST(JsonValue, KeepsDuplicateKeysSoTheyCanBeRefused)
{
    EXPECT_TRUE(parseJson(R"({"a":1,"b":2,"a":3})").hasDuplicateKeys());
    // Only members of the same object clash; the inner a belongs to another object.
    EXPECT_FALSE(parseJson(R"({"a":1,"b":{"a":2}})").hasDuplicateKeys());
    // Both members are kept and written in their order, so refusing duplicates is a decision left
    // to the caller.
    EXPECT_EQ(writeJson(parseJson(R"({"a":1,"a":3})")), R"({"a":1,"a":3})");
}

TEST(JsonValue, WriterOptions)
{
    JsonValue value = JsonValue::emptyObject();
    value.append("b", JsonValue("x/y"));
    value.append("a", JsonValue(int64_t(1)));
    value.append("B", JsonValue(JsonValue::Object{{"z", 1}, {"y", 2}}));
    value.append("\xc3\xa9", JsonValue(true));

    EXPECT_EQ(writeJson(value), "{\"b\":\"x/y\",\"a\":1,\"B\":{\"z\":1,\"y\":2},\"\xc3\xa9\":true}");
    // Sorting goes by byte value and reaches nested objects: B (42 hex) comes before a (61), the
    // name starting with c3 comes last, and y moves ahead of z.
    EXPECT_EQ(writeJson(value, {.sortedKeys = true, .escapeSlashes = true}),
              "{\"B\":{\"y\":2,\"z\":1},\"a\":1,\"b\":\"x\\/y\",\"\xc3\xa9\":true}");
}

TEST(JsonValue, WriterRefusesInvalidUtf8)
{
    // Values built in code never passed the checks of parseJson, so bad bytes must be caught here
    // too, in member names as well as in strings.
    EXPECT_THROW(writeJson(JsonValue(std::string("\xff"))), JsonError);
    EXPECT_THROW(writeJson(JsonValue(JsonValue::Object{{"\xc3", 1}})), JsonError);
    EXPECT_THROW(writeJson(JsonValue(std::string("\xed\xa0\x80"))), JsonError);
}

TEST(JsonValue, BuildsNumbersFromExactValues)
{
    struct Case {
        const char* name;
        JsonValue value;
        const char* expected;
    };
    // decimal places the point by digits, so 5 with two decimals needs zeros filled in to become
    // 0.05. The smallest integer is a row of its own because its magnitude does not fit in
    // int64_t. Whole doubles are written without a fraction or exponent.
    const Case cases[] = {
        {"integer", JsonValue(int64_t(1000000000001)), "1000000000001"},
        {"smallest integer", JsonValue(INT64_MIN), "-9223372036854775808"},
        {"cents as pesos", JsonValue::decimal(1234, 2), "12.34"},
        {"cents below a peso", JsonValue::decimal(5, 2), "0.05"},
        {"negative cents", JsonValue::decimal(-5, 2), "-0.05"},
        {"no decimals", JsonValue::decimal(7, 0), "7"},
        {"date with fraction", JsonValue::fromDouble(788918400.123), "788918400.123"},
        {"whole double", JsonValue::fromDouble(788918400.0), "788918400"},
        {"negative double", JsonValue::fromDouble(-0.5), "-0.5"},
        {"validated text", JsonValue::number("1E+5"), "1E+5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeJson(c.value), c.expected);
    }
    // number takes only the JSON grammar: a digit must follow the point, and a leading plus is not
    // allowed.
    EXPECT_THROW(JsonValue::number("1."), JsonError);
    EXPECT_THROW(JsonValue::number("+1"), JsonError);
    // JSON has no way to write infinity, so the conversion itself must fail.
    EXPECT_THROW(JsonValue::fromDouble(1.0 / 0.0), JsonError);
    EXPECT_EQ(parseJson("788918400.123").toDouble(), 788918400.123);
}

TEST(JsonValue, QStringConversions)
{
    const JsonValue value(QStringLiteral("Café"));
    // A QString holds UTF-16, so the accented letter must leave as the two UTF-8 bytes c3 a9.
    EXPECT_EQ(writeJson(value), "\"Caf\xc3\xa9\"");
    EXPECT_EQ(parseJson(writeJsonBytes(value)).toQString(), QStringLiteral("Café"));
}

}  // namespace

#include <malloc.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/JsonStreamReader.h"
#include "platform/ZeltoMemory.h"

namespace {

std::optional<JsonValue> streamed(const std::string& text)
{
    try {
        return JsonStreamReader::tree(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::optional<JsonValue> parsed(const std::string& text)
{
    try {
        return parseJson(text);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// Keys and strings of every length across two words, each also with an
// escape at every place, so that each end falls at every offset of a word.
std::string stringsOfEveryLength()
{
    std::string text = "{";
    for (size_t length = 0; length < 18; ++length) {
        const std::string plain(length, 'k');
        text += "\"" + plain + "\":\"" + plain + "\",";
        for (size_t at = 0; at <= length; ++at) {
            const std::string escaped = plain.substr(0, at) + "\\\"" + plain.substr(at);
            text += "\"" + escaped + "\":[\"" + escaped + "\"],";
        }
    }
    text += "\"end\":0}";
    return text;
}

// Texts a reader is made of, and the first string it reads in each;
// nothing when it refuses the text.
struct TextCase {
    const char* name;
    std::string input;
    std::optional<std::string> firstString;
};

const std::vector<TextCase>& textCases()
{
    static const std::vector<TextCase> cases = {
        {"object", R"({"a":"caf\u00e9","b":[1,2]})", "café"},
        {"a string ending at the last word", R"({"a":"abcdefghijklmn"})", "abcdefghijklmn"},
        {"byte order mark skipped", "\xEF\xBB\xBF{\"a\":\"x\"}", "x"},
        {"only a byte order mark", "\xEF\xBB\xBF", std::nullopt},
        {"unterminated", R"({"a":"x)", std::nullopt},
    };
    return cases;
}

std::string firstString(JsonStreamReader& reader)
{
    std::string found;
    reader.root().members([&](std::string_view, JsonStreamReader::Value& value) {
        if (found.empty() && value.type() == JsonValue::Type::String)
            found = value.string();
        else
            value.skip();
    });
    reader.finish();
    return found;
}

std::string nested(int depth)
{
    return "{\"a\":" + std::string(size_t(depth - 1), '[') + std::string(size_t(depth - 1), ']') + "}";
}

}  // namespace

// The reader and parseJson() accept the same texts and read them into the
// same values: number text as written, keys unescaped and repeated keys kept.
TEST(JsonStreamReader, AcceptsAndReadsWhatTheParserDoes)
{
    struct Case {
        const char* name;
        std::string input;
        bool wellFormed;
    };
    const Case cases[] = {
        {"object with every kind of value",
         R"( { "a" : [ 1 , true , false , null , "x" , {} , [] ] , "b" : -12.50e+3 } )", true},
        {"repeated key kept twice", R"({"a":1,"b":2,"a":3})", true},
        {"escaped key", R"({"a\u0062":1})", true},
        {"escapes and surrogate pair", R"(["a\"b\\c\/d\n\t\u0001\u0000", "\ud83d\ude00", "Caf\u00e9 ñ"])", true},
        {"negative zero", "[-0]", true},
        {"capital exponent", "[1E2]", true},
        {"tiny exponent underflows to zero", "[1e-400]", true},
        {"beyond 64 bits", "[123456789012345678901234567890]", true},
        {"largest finite double", "[1.7976931348623157e308]", true},
        {"many digits below the double limit", "[" + std::string(300, '9') + "e-10]", true},
        {"number as the whole document", "7 ", true},
        {"string as the whole document", R"("abc")", true},
        {"null as the whole document", "null", true},
        {"null and a line end as the whole document", "null\r\n", true},
        {"true and white space as the whole document", "true\r\t", true},
        {"false and white space as the whole document", "\rfalse  ", true},
        {"byte order mark skipped", "\xEF\xBB\xBF{}", true},
        {"nesting at the limit", nested(kMaxJsonDepth), true},
        {"strings and keys of every length", stringsOfEveryLength(), true},
        {"integers of 19 and 20 digits", "[-1234567890123456789,12345678901234567890,-0,0,7]", true},

        {"empty", "", false},
        {"only spaces", "  ", false},
        {"only a byte order mark", "\xEF\xBB\xBF", false},
        {"broken byte order mark", "\xEF\xBB{}", false},
        {"data after the object", "{} x", false},
        {"second closing brace", "{}}", false},
        {"two numbers", "1 2", false},
        {"data after a string", R"("a" "b")", false},
        {"trailing comma in object", R"({"a":1,})", false},
        {"trailing comma in array", "[1,]", false},
        {"leading comma", "[,1]", false},
        {"missing colon", R"({"a" 1})", false},
        {"missing value", R"({"a":})", false},
        {"missing comma", "[1 2]", false},
        {"letters after a string", R"(["abc"x])", false},
        {"letters after a number", "[12abc]", false},
        {"leading zero", "[01]", false},
        {"negative leading zero", "[-00]", false},
        {"lone minus", "[-]", false},
        {"bare fraction", "[.5]", false},
        {"plus sign", "[+1]", false},
        {"exponent without digits", "[1.5e]", false},
        {"number too large for a double", "[1e400]", false},
        {"negative number too large for a double", "[-1e400]", false},
        {"integer of 400 digits", "[" + std::string(400, '9') + "]", false},
        {"digits pushed past the double limit", "[" + std::string(400, '9') + "e-50]", false},
        {"huge exponent", "[1e999999999999]", false},
        {"short null", "[nul]", false},
        {"long null", "[nulll]", false},
        {"long true", "[truex]", false},
        {"short true", "[tru]", false},
        {"digit after false", "[false9]", false},
        {"digit after null", "[null0]", false},
        {"false with a digit as the whole document", "false9", false},
        {"true with a letter as the whole document", "truex", false},
        {"null with a digit as the whole document", "null0", false},
        {"single quotes", "{'a':1}", false},
        {"unterminated string", R"(["abc)", false},
        {"unknown escape", R"(["\x"])", false},
        {"lone high surrogate", R"(["\ud800"])", false},
        {"lone low surrogate", R"(["\udc00"])", false},
        {"high surrogate before a letter", R"(["\ud800\u0041"])", false},
        {"invalid UTF-8 byte", "[\"\xff\"]", false},
        {"truncated UTF-8 sequence", "[\"\xc3\"]", false},
        {"overlong UTF-8", "[\"\xc0\xaf\"]", false},
        {"encoded surrogate", "[\"\xed\xa0\x80\"]", false},
        {"invalid UTF-8 outside strings", "\xff\xfe{}", false},
        {"raw control character", "[\"a\nb\"]", false},
        {"unclosed object", R"({"a":1)", false},
        {"unclosed array", "[1,2", false},
        {"array closed by a brace", "[1,2}", false},
        {"nesting past the limit", nested(kMaxJsonDepth + 1), false},
        {"nesting far past the limit", std::string(2'000, '[') + std::string(2'000, ']'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.input).has_value(), c.wellFormed);
        EXPECT_EQ(streamed(c.input), parsed(c.input));
        EXPECT_EQ(JsonStreamReader::isWellFormed(c.input), c.wellFormed);
    }
}

TEST(JsonStreamReader, ChecksValuesLeftUnread)
{
    for (const char* text : {R"({"a":1,"b":[1,2 3],"c":2})", R"({"a":1,"b":{"c":1e400}})", R"({"a":[tru]})",
                             R"({"a":"\x"})"}) {
        SCOPED_TRACE(text);
        JsonStreamReader reader(text);
        EXPECT_THROW(reader.root().members([](std::string_view, JsonStreamReader::Value&) {}), JsonError);
    }
    JsonStreamReader reader(R"({"a":{"b":[1,2]}} x)");
    EXPECT_THROW(
        {
            reader.root().members([](std::string_view, JsonStreamReader::Value&) {});
            reader.finish();
        },
        JsonError);
}

TEST(JsonStreamReader, CutAnywhereIsAnErrorNeverACrash)
{
    const std::string text = R"({"a":[1,-2.5e3,"x\u00e9",true,false,null,{"b":{}}],"c":"d"})";
    ASSERT_TRUE(JsonStreamReader::isWellFormed(text));
    for (size_t length = 0; length < text.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string cut = text.substr(0, length);
        EXPECT_FALSE(parsed(cut));
        EXPECT_FALSE(streamed(cut));
    }
}

// Text written straight into the reader's buffer reads as the same text
// handed over whole: a byte order mark skipped, a fault found, and what the
// writer throws passes on without spoiling the next reader of the thread.
TEST(JsonStreamReader, ReadsTextWrittenIntoItsOwnBuffer)
{
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        std::optional<std::string> read;
        try {
            JsonStreamReader reader(c.input.size(), [&](char* text) { c.input.copy(text, c.input.size()); });
            read = firstString(reader);
        } catch (const JsonError&) {
        }
        EXPECT_EQ(read, c.firstString);
    }

    struct Refused : std::exception {};
    EXPECT_THROW(JsonStreamReader(4, [](char*) { throw Refused(); }), Refused);
    // The writer may change the bytes before they are read.
    JsonStreamReader changed(9, [](char* text) {
        std::string(R"({"a":"x"})").copy(text, 9);
        text[6] = 'y';
    });
    EXPECT_EQ(firstString(changed), "y");
}

// Given room past the text, the reader reads the bytes where they are, and
// what the room held before is never read as text; with less room, it
// copies them.
TEST(JsonStreamReader, ReadsTextWhereItIsGivenRoomPastIt)
{
    for (const TextCase& c : textCases()) {
        for (const size_t padding : {JsonStreamReader::kPadding, JsonStreamReader::kPadding - 1}) {
            SCOPED_TRACE(std::string(c.name) + (padding < JsonStreamReader::kPadding ? ", copied" : ""));
            // The room holds what would close a string and the document.
            std::string buffer = c.input;
            while (buffer.size() < c.input.size() + padding)
                buffer += "\"}";
            buffer.resize(c.input.size() + padding);
            std::optional<std::string> read;
            bool inPlace = false;
            try {
                JsonStreamReader reader(buffer.data(), c.input.size(), buffer.size());
                inPlace = reader.text().data() >= buffer.data() && reader.text().data() < buffer.data() + buffer.size();
                read = firstString(reader);
            } catch (const JsonError&) {
            }
            EXPECT_EQ(read, c.firstString);
            if (c.firstString) {
                EXPECT_EQ(inPlace, padding == JsonStreamReader::kPadding);
            }
        }
    }
}

// A reader leaves its copy of the text to the next one on its thread; a
// restore that hands its freed memory back before its next step must not
// keep the last document's size in use through it.
TEST(JsonStreamReader, SpareCopyGoesWhenFreedMemoryIsHandedBack)
{
    const auto inUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return int64_t(info.uordblks + info.hblkhd);
    };
    constexpr size_t kSize = 64 * 1024 * 1024;
    std::string text = "{\"a\":\"";
    text.append(kSize, 'x');
    text += "\"}";
    {
        JsonStreamReader reader(text);
        reader.root().skip();
        reader.finish();
    }
    text = std::string();
    const int64_t kept = inUse();
    ZeltoMemory::handBackFreedMemory();
    EXPECT_GE(kept - inUse(), int64_t(kSize));

    // A reader afterwards reads as before.
    JsonStreamReader again(R"({"b":"y"})");
    std::string found;
    again.root().members([&](std::string_view, JsonStreamReader::Value& value) { found = value.string(); });
    again.finish();
    EXPECT_EQ(found, "y");
}

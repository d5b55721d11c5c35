/*
 * Checks the JSON writer that appends to its text as calls arrive, without building a tree first.
 * Its output is compared with the tree writer's, with literal bytes, and with what parseJson()
 * reads back. Text may come in as UTF-16 or UTF-8, and both must give the same bytes under the
 * same options. What JSON cannot hold, such as a lone surrogate, a stray UTF-8 byte or a NaN, must
 * throw JsonError.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/JsonStreamWriter.h"

namespace {

TEST(JsonStreamWriter, WritesTheSameBytesAsTheTreeWriter)
{
    JsonStreamWriter stream;
    stream.beginObject();
    stream.key("id");
    stream.string(QStringLiteral("A/b \"c\"\n"));
    stream.key("lines");
    stream.beginArray();
    stream.integer(-12);
    stream.number(0.5);
    stream.null();
    stream.boolean(false);
    stream.beginObject();
    stream.endObject();
    stream.beginArray();
    stream.endArray();
    stream.endArray();
    stream.key("raw");
    // Goes out as given, so it has to be compact already to match the tree writer below.
    stream.raw(R"({"x":1})");
    stream.key("tree");
    stream.value(parseJson(R"({"k":[1,"2"]})"));
    stream.endObject();

    // Members are appended in the order the stream wrote them, since the comparison is byte for
    // byte.
    JsonValue tree = JsonValue::emptyObject();
    tree.append("id", JsonValue("A/b \"c\"\n"));
    tree.append("lines", JsonValue(JsonValue::Array{JsonValue(int64_t(-12)), JsonValue::fromDouble(0.5), JsonValue(),
                                                    JsonValue(false), JsonValue::emptyObject(), JsonValue::emptyArray()}));
    tree.append("raw", parseJson(R"({"x":1})"));
    tree.append("tree", parseJson(R"({"k":[1,"2"]})"));

    EXPECT_EQ(stream.text(), writeJson(tree));
    // The literal pins the format itself; comparing the two writers alone would miss a change made
    // to both.
    EXPECT_EQ(stream.text(), R"({"id":"A/b \"c\"\n","lines":[-12,0.5,null,false,{},[]],"raw":{"x":1},"tree":{"k":[1,"2"]}})");
}

TEST(JsonStreamWriter, EncodesUtf16TextAsUtf8)
{
    struct Case {
        const char* name;
        QString text;
        const char* expected;
    };
    // The first literal is split before "ejo" because a hex escape takes in every hex digit that
    // follows, and e is one. The last case shows that 1f is escaped while 7f and the slash stay as
    // they are.
    const Case cases[] = {
        {"two-byte", QStringLiteral("Añejo"), "\"A\xc3\xb1" "ejo\""},
        {"three-byte", QStringLiteral("€"), "\"\xe2\x82\xac\""},
        {"surrogate pair", QString::fromUtf8("\xf0\x9f\x98\x80"), "\"\xf0\x9f\x98\x80\""},
        {"control and escapes", QStringLiteral("\t\u0001\\"), "\"\\t\\u0001\\\\\""},
        {"every escape", QStringLiteral("\b\f\n\r\t\"\\/\u001f\u007f"), "\"\\b\\f\\n\\r\\t\\\"\\\\/\\u001f\x7f\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonStreamWriter writer;
        writer.string(c.text);
        EXPECT_EQ(writer.text(), c.expected);
        EXPECT_EQ(parseJson(writer.text()).toQString(), c.text);
    }

    JsonStreamWriter writer;
    // A high surrogate with nothing after it, then a low one with nothing before it: neither has a
    // UTF-8 form.
    EXPECT_THROW(writer.string(QString(QChar(0xD800))), JsonError);
    EXPECT_THROW(writer.string(QString(QChar(0xDC00)) + QStringLiteral("a")), JsonError);
}

TEST(JsonStreamWriter, WritesLongUtf16TextAsItsUtf8Form)
{
    // Long text (a photo's data URL) is converted in chunks: every kind of
    // character, at every offset against a chunk's end, must come out as
    // the UTF-8 overload writes the same text.
    const QString pieces[] = {QStringLiteral("/"),  QStringLiteral("\""), QStringLiteral("\\"),
                              QStringLiteral("\n"), QStringLiteral("\u001f"), QStringLiteral("ñ"),
                              QStringLiteral("€"),  QString::fromUtf8("\xf0\x9f\x98\x80")};
    QString text;
    // Run lengths cycle through 0 to 96 and the pieces through 8. As 97 and 8 share no factor, 776
    // runs pair every piece with every length; they take about 38,000 UTF-16 units, so 60,000 are
    // enough.
    for (int run = 0; text.size() < 60'000; ++run) {
        text += QString(run % 97, QLatin1Char('A' + run % 26));
        text += pieces[run % std::size(pieces)];
    }
    const QByteArray utf8 = text.toUtf8();
    for (const bool escapeSlashes : {false, true}) {
        SCOPED_TRACE(escapeSlashes);
        JsonStreamWriter fromUtf16({.escapeSlashes = escapeSlashes});
        fromUtf16.string(text);
        JsonStreamWriter fromUtf8({.escapeSlashes = escapeSlashes});
        fromUtf8.string(std::string_view(utf8.constData(), size_t(utf8.size())));
        EXPECT_EQ(fromUtf16.text(), fromUtf8.text());
        // Matching outputs could share a mistake, so the text is also read back.
        EXPECT_EQ(parseJson(fromUtf16.text()).toQString(), text);
    }
}

TEST(JsonStreamWriter, WritesDoublesShortestAndPlainForEverydayMagnitudes)
{
    struct Case {
        double value;
        const char* expected;
    };
    // Shortest alone would not do: 794000000 has nine characters and 7.94e+08 eight, yet the plain
    // form is expected. From 1e20 up, and for 1e-7, the exponent form is.
    const Case cases[] = {
        {788918400.0, "788918400"},
        {794000000.0, "794000000"},
        {788918400.123, "788918400.123"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {0.0, "0"},
        {1e-7, "1e-07"},
        {1e21, "1e+21"},
        {1e20, "1e+20"},
        {123456789012345.5, "123456789012345.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        JsonStreamWriter writer;
        writer.number(c.value);
        EXPECT_EQ(writer.text(), c.expected);
        // Exact equality is meant: the digits written must lead back to the very same double.
        EXPECT_EQ(parseJson(writer.text()).toDouble(), c.value);
    }
    JsonStreamWriter writer;
    EXPECT_THROW(writer.number(std::nan("")), JsonError);
}

TEST(JsonStreamWriter, EscapesSlashesOnlyWhenAsked)
{
    JsonStreamWriter plain;
    plain.string(std::string_view("a/b"));
    EXPECT_EQ(plain.text(), "\"a/b\"");
    // This half goes through the UTF-16 overload and the one above through UTF-8.
    JsonStreamWriter escaped({.escapeSlashes = true});
    escaped.string(QStringLiteral("a/b"));
    EXPECT_EQ(escaped.text(), "\"a\\/b\"");
}

TEST(JsonStreamWriter, FindsWhatNeedsEscapingAtEveryPlaceOfALongText)
{
    // Long plain runs are passed over eight bytes at a time: a byte that
    // needs a look must be found wherever it falls in or after such a run.
    struct Case {
        const char* name;
        std::string inserted;
        std::string written;
        bool escapeSlashes;
    };
    const Case cases[] = {
        {"quote", "\"", "\\\"", false},
        {"backslash", "\\", "\\\\", false},
        {"line feed", "\n", "\\n", false},
        {"control character", std::string(1, '\x01'), "\\u0001", false},
        {"delete stays", "\x7f", "\x7f", false},
        {"two-byte UTF-8", "\xc3\xa9", "\xc3\xa9", false},
        {"slash kept", "/", "/", false},
        {"slash escaped", "/", "\\/", true},
    };
    // 34 characters, none of which needs escaping even with slashes escaped. Places 0 to 20 reach
    // every offset within an eight-byte step, in the first two steps and into the third: place 9
    // is the second byte of the second step. At least 14 plain characters always follow.
    const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZ+abcdefg";
    for (const Case& c : cases) {
        for (size_t at = 0; at <= 20; ++at) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
            JsonWriteOptions options;
            options.escapeSlashes = c.escapeSlashes;
            JsonStreamWriter writer(options);
            // The view points into a temporary string, which lives until the end of this
            // statement, so the writer must be given it here and not through a stored view.
            writer.string(std::string_view(plain.substr(0, at) + c.inserted + plain.substr(at)));
            EXPECT_EQ(writer.text(), "\"" + plain.substr(0, at) + c.written + plain.substr(at) + "\"");
        }
    }
    // A stray byte of UTF-8 after a plain run is still refused.
    JsonStreamWriter writer;
    // The byte ff occurs nowhere in valid UTF-8. It stands at offset 34, after four full steps of
    // eight and two more bytes.
    EXPECT_THROW(writer.string(std::string_view(plain + "\xff" + plain)), JsonError);
}

}  // namespace

/*
 * A value method first calls separate(), which adds a comma when m_needComma says a value was just
 * completed, then appends its text to m_out and sets the flag again once its own value is
 * complete. The open containers are not recorded, so the caller must pair each begin with its end
 * and call key() before a member's value. Both string() overloads escape while they copy and throw
 * on text with no valid UTF-8 form, whereas numberText() and raw() append what they get unchecked.
 * value() walks a tree through these same methods.
 */
#include "platform/JsonStreamWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is not
// one (overlong forms, surrogates and code points past U+10FFFF included).
size_t utf8SequenceLength(std::string_view text, size_t i)
{
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t codePoint = 0;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII, so
    // two-byte sequences need no minimum check further down.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        // A continuation byte without a lead (0x80 to 0xBF) ends here too.
        return 0;
    }
    // A sequence cut off by the end of the text is refused before the loop would read past the
    // view.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char continuation = byte(i + k);
        if ((continuation & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    // These can only be told from the finished code point: E0 80 80 gives 0 (overlong), ED A0 80
    // gives 0xD800 (a surrogate), F4 90 80 80 gives 0x110000 (too large).
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) || codePoint > 0x10FFFF
        || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// Writes one ASCII character at `out`, escaped where JSON needs it (six
// bytes at most, a control character's escape); returns the end of what it
// wrote.
inline char* writeAscii(char* out, char16_t c, bool escapeSlashes)
{
    const auto pair = [&out](char escaped) {
        *out++ = '\\';
        *out++ = escaped;
        return out;
    };
    switch (c) {
    case '"':
        return pair('"');
    case '\\':
        return pair('\\');
    case '/':
        // Without the option the slash leaves the switch and is written as it is.
        if (escapeSlashes)
            return pair('/');
        break;
    case '\b':
        return pair('b');
    case '\f':
        return pair('f');
    case '\n':
        return pair('n');
    case '\r':
        return pair('r');
    case '\t':
        return pair('t');
    default:
        if (c < 0x20) {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 0xF];
            return out;
        }
    }
    *out++ = char(c);
    return out;
}

// The same rule is spelled out in writeAscii() and plainWord(); a character that starts to need an
// escape must be added to all three, or one path will let it through bare.
inline bool needsEscape(unsigned char c, bool escapeSlashes)
{
    return c < 0x20 || c == '"' || c == '\\' || (c == '/' && escapeSlashes);
}

// Whether eight bytes are all plain ASCII that needs no escape, tested at
// once: long texts such as Base64 pictures are mostly such runs. A false
// answer only sends the bytes through the one-by-one path.
inline bool plainWord(uint64_t word, bool escapeSlashes)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    // Some byte of `v` is zero.
    const auto hasZero = [](uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    // Bytes from 0x80 up must go to the slow path, which checks them as UTF-8; the range test
    // below also counts on their absence.
    if ((word & highs) != 0)
        return false;
    // With every byte below 0x80, some byte is below 0x20.
    if (((word - ones * 0x20) & ~word & highs) != 0)
        return false;
    // XOR with a word of repeated quotes turns each matching byte into zero. The subtraction may
    // borrow into a neighbouring byte, but only once a lower byte has really matched, so the
    // answer for the whole word stays right.
    if (hasZero(word ^ (ones * uint8_t('"'))) || hasZero(word ^ (ones * uint8_t('\\'))))
        return false;
    return !(escapeSlashes && hasZero(word ^ (ones * uint8_t('/'))));
}

}  // namespace

JsonStreamWriter::JsonStreamWriter(const JsonWriteOptions& options) : m_options(options) {}

// separate() leaves m_needComma false, so the first member gets no comma.
void JsonStreamWriter::beginObject()
{
    separate();
    m_out.push_back('{');
}

void JsonStreamWriter::endObject()
{
    m_out.push_back('}');
    m_needComma = true;
}

void JsonStreamWriter::beginArray()
{
    separate();
    m_out.push_back('[');
}

void JsonStreamWriter::endArray()
{
    m_out.push_back(']');
    m_needComma = true;
}

// A key is a string after which no comma may come, so the flag string() has set is cleared again:
// key a, integer 1, key b gives "a":1,"b": in the text.
void JsonStreamWriter::key(std::string_view utf8)
{
    string(utf8);
    m_out.push_back(':');
    m_needComma = false;
}

void JsonStreamWriter::null()
{
    separate();
    m_out += "null";
    m_needComma = true;
}

void JsonStreamWriter::boolean(bool value)
{
    separate();
    m_out += value ? "true" : "false";
    m_needComma = true;
}

void JsonStreamWriter::integer(int64_t value)
{
    separate();
    // The longest int64_t takes 20 characters, sign included.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr);
    m_needComma = true;
}

void JsonStreamWriter::number(double value)
{
    // Checked before separate(), so a refused number leaves the text and the comma state
    // untouched.
    if (!std::isfinite(value))
        throw JsonError("JSON cannot hold an infinite or NaN number");
    separate();
    char buffer[400];
    const double magnitude = std::fabs(value);
    // Plain digits for everyday magnitudes, as people and peers expect
    // ("788918400", not "7.889184e+08"); exponents only at the extremes.
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e16);
    // Given no precision, to_chars picks the fewest digits that read back the same: 0.1 stays 0.1,
    // while 1e16 is past the plain range and becomes 1e+16.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    m_out.append(buffer, result.ptr);
    m_needComma = true;
}

void JsonStreamWriter::numberText(std::string_view text)
{
    separate();
    m_out.append(text);
    m_needComma = true;
}

// Bytes from plainFrom up to i are checked but not yet appended; they go out in one piece when an
// escape interrupts them or the text ends. A throw comes after the opening quote was written, so
// the text is incomplete then.
void JsonStreamWriter::string(std::string_view utf8)
{
    separate();
    m_out.push_back('"');
    size_t plainFrom = 0;
    for (size_t i = 0; i < utf8.size();) {
        if (utf8.size() - i >= 8) {
            uint64_t word;
            // memcpy because the position may have any alignment.
            std::memcpy(&word, utf8.data() + i, 8);
            if (plainWord(word, m_options.escapeSlashes)) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            if (needsEscape(c, m_options.escapeSlashes)) {
                // For a"b this appends a, then the escaped quote, and restarts the run at b.
                m_out.append(utf8.substr(plainFrom, i - plainFrom));
                char escaped[6];
                m_out.append(escaped, writeAscii(escaped, c, m_options.escapeSlashes));
                plainFrom = i + 1;
            }
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(utf8, i);
        if (length == 0)
            throw JsonError("string is not valid UTF-8");
        // A valid sequence needs no change and simply stays in the pending run.
        i += length;
    }
    m_out.append(utf8.substr(plainFrom));
    m_out.push_back('"');
    m_needComma = true;
}

void JsonStreamWriter::string(const QString& text)
{
    separate();
    m_out.push_back('"');
    // Photos travel as data URLs of megabytes: the text is converted into a
    // small buffer, runs of characters that need no escape copied in one
    // go, and the buffer appended whole.
    constexpr size_t kLongestUnit = 6;
    char buffer[8192];
    char* out = buffer;
    // While out is no further than this, the longest output of one step, a six-byte control
    // escape, still fits.
    char* const full = buffer + sizeof buffer - kLongestUnit;
    const bool escapeSlashes = m_options.escapeSlashes;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (out > full) {
            m_out.append(buffer, out);
            out = buffer;
        }
        const char16_t unit = units[i];
        if (unit < 0x80 && !needsEscape(static_cast<unsigned char>(unit), escapeSlashes)) {
            // A run may end at most one byte past full, which makes the next round flush the
            // buffer; at full itself there is still room for one character.
            const qsizetype room = std::min<qsizetype>(size - i, full - out + 1);
            qsizetype run = 1;
            while (run < room && units[i + run] < 0x80
                   && !needsEscape(static_cast<unsigned char>(units[i + run]), escapeSlashes))
                ++run;
            for (qsizetype k = 0; k < run; ++k)
                out[k] = char(units[i + k]);
            out += run;
            // The loop's own ++i accounts for the last character of the run.
            i += run - 1;
        } else if (unit < 0x80) {
            out = writeAscii(out, unit, escapeSlashes);
        } else if (unit < 0x800) {
            *out++ = char(0xC0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3F));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Only a high surrogate followed by a low one is a character.
            if (unit > 0xDBFF || i + 1 >= size || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                throw JsonError("string holds an unpaired surrogate");
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const char32_t codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            // The low surrogate is used up with the high one.
            ++i;
            *out++ = char(0xF0 | (codePoint >> 18));
            *out++ = char(0x80 | ((codePoint >> 12) & 0x3F));
            *out++ = char(0x80 | ((codePoint >> 6) & 0x3F));
            *out++ = char(0x80 | (codePoint & 0x3F));
        } else {
            *out++ = char(0xE0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3F));
            *out++ = char(0x80 | (unit & 0x3F));
        }
    }
    m_out.append(buffer, out);
    m_out.push_back('"');
    m_needComma = true;
}

// Recurses once per nesting level. The parameter hides the method's name, hence this->value() for
// the children.
void JsonStreamWriter::value(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Null:
        null();
        return;
    case JsonValue::Type::Bool:
        boolean(value.toBool());
        return;
    case JsonValue::Type::Number:
        numberText(value.numberText());
        return;
    case JsonValue::Type::String:
        string(std::string_view(value.string()));
        return;
    case JsonValue::Type::Array:
        beginArray();
        for (const JsonValue& item : value.array())
            this->value(item);
        endArray();
        return;
    case JsonValue::Type::Object: {
        const JsonValue::Object& members = value.object();
        beginObject();
        if (m_options.sortedKeys) {
            // Sorts pointers, so neither keys nor subtrees are copied and the caller's tree keeps
            // its order.
            std::vector<const JsonValue::Member*> order;
            order.reserve(members.size());
            for (const auto& member : members)
                order.push_back(&member);
            // Keys compare byte by byte, B before a. The sort must be stable so that members with
            // the same key keep their document order.
            std::stable_sort(order.begin(), order.end(),
                             [](const auto* a, const auto* b) { return a->first < b->first; });
            for (const auto* member : order) {
                key(member->first);
                this->value(member->second);
            }
        } else {
            for (const auto& member : members) {
                key(member.first);
                this->value(member.second);
            }
        }
        endObject();
        return;
    }
    }
}

// Only the comma is taken care of: text that is not exactly one value would break the document
// around it.
void JsonStreamWriter::raw(std::string_view json)
{
    separate();
    m_out.append(json);
    m_needComma = true;
}

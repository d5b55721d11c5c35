#include <algorithm>

#include <QByteArray>

#include "platform/JsonValue.h"

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is not
// one (overlong forms, surrogates and code points past U+10FFFF included).
size_t utf8SequenceLength(const std::string& text, size_t i)
{
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t codePoint = 0;
    if (lead < 0x80)
        return 1;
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
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char continuation = byte(i + k);
        if ((continuation & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (continuation & 0x3F);
    }
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) || codePoint > 0x10FFFF
        || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

class Writer {
public:
    explicit Writer(const JsonWriteOptions& options) : m_options(options) {}

    void write(const JsonValue& value)
    {
        switch (value.type()) {
        case JsonValue::Type::Null:
            m_out += "null";
            break;
        case JsonValue::Type::Bool:
            m_out += value.toBool() ? "true" : "false";
            break;
        case JsonValue::Type::Number:
            m_out += value.numberText();
            break;
        case JsonValue::Type::String:
            writeString(value.string());
            break;
        case JsonValue::Type::Array: {
            m_out += '[';
            bool first = true;
            for (const JsonValue& item : value.array()) {
                if (!first)
                    m_out += ',';
                first = false;
                write(item);
            }
            m_out += ']';
            break;
        }
        case JsonValue::Type::Object:
            writeObject(value.object());
            break;
        }
    }

    std::string take() { return std::move(m_out); }

private:
    void writeObject(const JsonValue::Object& members)
    {
        std::vector<const JsonValue::Member*> order;
        order.reserve(members.size());
        for (const auto& member : members)
            order.push_back(&member);
        if (m_options.sortedKeys)
            std::stable_sort(order.begin(), order.end(),
                             [](const auto* a, const auto* b) { return a->first < b->first; });
        m_out += '{';
        bool first = true;
        for (const auto* member : order) {
            if (!first)
                m_out += ',';
            first = false;
            writeString(member->first);
            m_out += ':';
            write(member->second);
        }
        m_out += '}';
    }

    void writeString(const std::string& text)
    {
        static const char kHex[] = "0123456789abcdef";
        m_out += '"';
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                const size_t length = utf8SequenceLength(text, i);
                if (length == 0)
                    throw JsonError("string is not valid UTF-8");
                m_out.append(text, i, length);
                i += length;
                continue;
            }
            switch (c) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '/':
                m_out += m_options.escapeSlashes ? "\\/" : "/";
                break;
            case '\b':
                m_out += "\\b";
                break;
            case '\f':
                m_out += "\\f";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    m_out += "\\u00";
                    m_out += kHex[c >> 4];
                    m_out += kHex[c & 0xF];
                } else {
                    m_out += char(c);
                }
            }
            ++i;
        }
        m_out += '"';
    }

    const JsonWriteOptions& m_options;
    std::string m_out;
};

}  // namespace

std::string writeJson(const JsonValue& value, const JsonWriteOptions& options)
{
    Writer writer(options);
    writer.write(value);
    return writer.take();
}

QByteArray writeJsonBytes(const JsonValue& value, const JsonWriteOptions& options)
{
    const std::string text = writeJson(value, options);
    return QByteArray(text.data(), qsizetype(text.size()));
}

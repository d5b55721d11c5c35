#include "domain/ZeltoJsonRecord.h"

#include <charconv>
#include <cmath>

#include "domain/ZeltoError.h"

namespace {

const QString kPrefix = QStringLiteral("No se pudo leer el documento de Zelto: ");

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `count` hex digits at `text[at]`; nothing when one is not hex.
std::optional<uint32_t> hexNumber(const std::string& text, size_t at, size_t count)
{
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        const int digit = hexValue(text[at + i]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + uint32_t(digit);
    }
    return value;
}

void appendHex(std::string& out, uint64_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

QString ZeltoJsonPath::text() const
{
    std::vector<const ZeltoJsonPath*> levels;
    for (const ZeltoJsonPath* level = this; level; level = level->parent)
        levels.push_back(level);
    QString result;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        const ZeltoJsonPath& level = **it;
        if (level.isElement) {
            result += u'[' + QString::number(level.index) + u']';
        } else if (!level.key.empty()) {
            if (!result.isEmpty())
                result += u'.';
            result += QString::fromUtf8(level.key.data(), qsizetype(level.key.size()));
        }
    }
    return result;
}

namespace ZeltoJsonRead {

void failMissing(const ZeltoJsonPath& path)
{
    throw ZeltoError::storage(kPrefix + QStringLiteral("falta el dato «") + path.text() + QStringLiteral("»."));
}

void failType(const ZeltoJsonPath& path)
{
    const QString where = path.text();
    if (where.isEmpty())
        throw ZeltoError::storage(kPrefix + QStringLiteral("no tiene la forma esperada."));
    throw ZeltoError::storage(kPrefix + QStringLiteral("el dato «") + where + QStringLiteral("» no tiene el tipo esperado."));
}

void failValue(const ZeltoJsonPath& path)
{
    throw ZeltoError::storage(kPrefix + QStringLiteral("el dato «") + path.text() + QStringLiteral("» no es válido."));
}

void failRepeated(const ZeltoJsonPath& path)
{
    throw ZeltoError::storage(kPrefix + QStringLiteral("el dato «") + path.text() + QStringLiteral("» está repetido."));
}

void fail(const QString& message)
{
    throw ZeltoError::storage(message);
}

}  // namespace ZeltoJsonRead

ZeltoJsonObjectReader::ZeltoJsonObjectReader(const JsonValue& json, const ZeltoJsonPath& path,
                                             std::span<const std::string_view> keys)
    : m_path(path), m_keys(keys)
{
    if (keys.size() > kMaxKeys)
        throw std::logic_error("record with more keys than the reader holds");
    if (!json.isObject())
        ZeltoJsonRead::failType(path);
    // Members usually come in field order with some optional ones left out,
    // so the search starts after the last key found and wraps around.
    size_t expected = 0;
    for (const auto& [name, value] : json.object()) {
        size_t at = keys.size();
        for (size_t step = 0; step < keys.size(); ++step) {
            const size_t candidate = (expected + step) % keys.size();
            if (keys[candidate] == name) {
                at = candidate;
                break;
            }
        }
        if (at == keys.size())
            continue;
        if (m_values[at])
            ZeltoJsonRead::failRepeated(path.member(keys[at]));
        m_values[at] = &value;
        expected = at + 1;
    }
}

size_t ZeltoJsonObjectReader::slot(std::string_view key) const
{
    if (m_next < m_keys.size() && m_keys[m_next] == key)
        return m_next++;
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key) {
            m_next = i + 1;
            return i;
        }
    throw std::logic_error("key not declared by its record: " + std::string(key));
}

template <>
int64_t fromJson<int64_t>(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isNumber())
        ZeltoJsonRead::failType(path);
    // Integers only: a fraction, or a number outside the signed 64-bit range,
    // is a wrong type rather than something to round. Plain integer text,
    // by far the most common, is read directly.
    const std::string& text = json.numberText();
    if (json.isIntegerLiteral()) {
        int64_t direct = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), direct);
        if (error != std::errc() || end != text.data() + text.size())
            ZeltoJsonRead::failType(path);
        return direct;
    }
    const std::optional<int64_t> value = json.exactInteger();
    if (!value)
        ZeltoJsonRead::failType(path);
    return *value;
}

template <>
bool fromJson<bool>(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isBool())
        ZeltoJsonRead::failType(path);
    return json.toBool();
}

template <>
QString fromJson<QString>(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isString())
        ZeltoJsonRead::failType(path);
    const std::string& text = json.string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

template <>
ZeltoDate fromJson<ZeltoDate>(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isNumber())
        ZeltoJsonRead::failType(path);
    const double seconds = json.toDouble();
    if (!std::isfinite(seconds))
        ZeltoJsonRead::failType(path);
    return ZeltoDate{seconds};
}

template <>
QUuid fromJson<QUuid>(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isString())
        ZeltoJsonRead::failType(path);
    // Only the canonical 8-4-4-4-12 form, hex digits of either case.
    const std::string& text = json.string();
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        ZeltoJsonRead::failValue(path);
    const auto part1 = hexNumber(text, 0, 8);
    const auto part2 = hexNumber(text, 9, 4);
    const auto part3 = hexNumber(text, 14, 4);
    const auto part4 = hexNumber(text, 19, 4);
    std::array<uchar, 6> node{};
    bool nodeValid = true;
    for (size_t i = 0; i < node.size(); ++i) {
        const auto byte = hexNumber(text, 24 + 2 * i, 2);
        nodeValid = nodeValid && byte.has_value();
        node[i] = uchar(byte.value_or(0));
    }
    if (!part1 || !part2 || !part3 || !part4 || !nodeValid)
        ZeltoJsonRead::failValue(path);
    return QUuid(*part1, ushort(*part2), ushort(*part3), uchar(*part4 >> 8), uchar(*part4 & 0xFF), node[0], node[1],
                 node[2], node[3], node[4], node[5]);
}

template <>
ZeltoDecimal fromJson<ZeltoDecimal>(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isNumber())
        ZeltoJsonRead::failType(path);
    const std::optional<ZeltoDecimal> value = ZeltoDecimal::parse(json.numberText());
    if (!value)
        ZeltoJsonRead::failValue(path);
    return *value;
}

template <>
std::map<QString, int64_t> fromJson<std::map<QString, int64_t>>(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isObject())
        ZeltoJsonRead::failType(path);
    std::map<QString, int64_t> values;
    for (const auto& [name, value] : json.object()) {
        const ZeltoJsonPath at = path.member(name);
        const auto inserted = values.emplace(QString::fromUtf8(name.data(), qsizetype(name.size())), 0);
        if (!inserted.second)
            ZeltoJsonRead::failRepeated(at);
        inserted.first->second = fromJson<int64_t>(value, at);
    }
    return values;
}

void writeJson(JsonStreamWriter& json, int64_t value)
{
    json.integer(value);
}

void writeJson(JsonStreamWriter& json, bool value)
{
    json.boolean(value);
}

void writeJson(JsonStreamWriter& json, const QString& value)
{
    json.string(value);
}

void writeJson(JsonStreamWriter& json, ZeltoDate value)
{
    json.number(value.secondsSinceReference);
}

void writeJson(JsonStreamWriter& json, const QUuid& value)
{
    std::string text;
    text.reserve(36);
    appendHex(text, value.data1, 8);
    text.push_back('-');
    appendHex(text, value.data2, 4);
    text.push_back('-');
    appendHex(text, value.data3, 4);
    text.push_back('-');
    appendHex(text, value.data4[0], 2);
    appendHex(text, value.data4[1], 2);
    text.push_back('-');
    for (int i = 2; i < 8; ++i)
        appendHex(text, value.data4[i], 2);
    json.string(std::string_view(text));
}

void writeJson(JsonStreamWriter& json, const ZeltoDecimal& value)
{
    json.numberText(value.toString());
}

void writeJson(JsonStreamWriter& json, const std::map<QString, int64_t>& value)
{
    json.beginObject();
    for (const auto& [name, number] : value) {
        json.key(name.toStdString());
        json.integer(number);
    }
    json.endObject();
}

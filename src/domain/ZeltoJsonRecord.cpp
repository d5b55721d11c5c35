#include "domain/ZeltoJsonRecord.h"

#include <charconv>
#include <cmath>
#include <exception>

#include "domain/ZeltoError.h"
#include "platform/JsonNumber.h"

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
std::optional<uint32_t> hexNumber(std::string_view text, size_t at, size_t count)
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

void object(JsonStreamReader::Value& json, const ZeltoJsonPath& path, std::initializer_list<ZeltoJsonField> fields)
{
    const ZeltoJsonField* const field = fields.begin();
    const size_t count = fields.size();
    if (count > 64)
        throw std::logic_error("record with more keys than the reader holds");
    if (json.type() != JsonValue::Type::Object)
        failType(path);

    // Members are read as they come; what went wrong is kept and decided
    // once the object ends, so that a document gives the same failure
    // whatever the order of its members.
    uint64_t seen = 0;
    uint64_t null = 0;
    size_t repeated = count;
    size_t failed = count;
    std::exception_ptr failure;
    // Members usually come in field order with some optional ones left out,
    // so the search starts after the last key found and wraps around.
    size_t expected = 0;
    json.members([&](std::string_view key, JsonStreamReader::Value& value) {
        size_t at = count;
        for (size_t step = 0; step < count; ++step) {
            const size_t candidate = expected + step < count ? expected + step : expected + step - count;
            if (field[candidate].key() == key) {
                at = candidate;
                break;
            }
        }
        if (at == count)
            return;
        const uint64_t bit = uint64_t(1) << at;
        if (seen & bit) {
            if (repeated == count)
                repeated = at;
            return;
        }
        seen |= bit;
        expected = at + 1;
        // Past a repeated key or a failed field, a later field in field
        // order cannot change the outcome.
        if (repeated != count || at > failed)
            return;
        if (value.isNull()) {
            null |= bit;
            return;
        }
        try {
            field[at].read(value, path.member(field[at].key()));
        } catch (const ZeltoError&) {
            failed = at;
            failure = std::current_exception();
        }
    });

    if (repeated != count)
        failRepeated(path.member(field[repeated].key()));
    for (size_t at = 0; at < count; ++at) {
        if (at == failed)
            std::rethrow_exception(failure);
        const uint64_t bit = uint64_t(1) << at;
        if (field[at].isRequired() && (!(seen & bit) || (null & bit)))
            failMissing(path.member(field[at].key()));
    }
}

}  // namespace ZeltoJsonRead

template <>
int64_t fromJson<int64_t>(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    if (json.type() != JsonValue::Type::Number)
        ZeltoJsonRead::failType(path);
    // Integers only: a fraction, or a number outside the signed 64-bit range,
    // is a wrong type rather than something to round. Plain integer text,
    // by far the most common, is read directly.
    const std::string_view text = json.numberText();
    if (JsonNumber::isIntegerLiteral(text)) {
        int64_t direct = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), direct);
        if (error != std::errc() || end != text.data() + text.size())
            ZeltoJsonRead::failType(path);
        return direct;
    }
    const std::optional<int64_t> value = JsonNumber::scaledInteger(text, 0);
    if (!value)
        ZeltoJsonRead::failType(path);
    return *value;
}

template <>
bool fromJson<bool>(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    if (json.type() != JsonValue::Type::Bool)
        ZeltoJsonRead::failType(path);
    return json.boolean();
}

template <>
QString fromJson<QString>(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    if (json.type() != JsonValue::Type::String)
        ZeltoJsonRead::failType(path);
    const std::string_view text = json.string();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

template <>
ZeltoDate fromJson<ZeltoDate>(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    if (json.type() != JsonValue::Type::Number)
        ZeltoJsonRead::failType(path);
    const double seconds = JsonNumber::toDouble(json.numberText());
    if (!std::isfinite(seconds))
        ZeltoJsonRead::failType(path);
    return ZeltoDate{seconds};
}

template <>
QUuid fromJson<QUuid>(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    if (json.type() != JsonValue::Type::String)
        ZeltoJsonRead::failType(path);
    // Only the canonical 8-4-4-4-12 form, hex digits of either case.
    const std::string_view text = json.string();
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
ZeltoDecimal fromJson<ZeltoDecimal>(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    if (json.type() != JsonValue::Type::Number)
        ZeltoJsonRead::failType(path);
    const std::optional<ZeltoDecimal> value = ZeltoDecimal::parse(json.numberText());
    if (!value)
        ZeltoJsonRead::failValue(path);
    return *value;
}

template <>
std::map<QString, int64_t> fromJson<std::map<QString, int64_t>>(JsonStreamReader::Value& json,
                                                                const ZeltoJsonPath& path)
{
    if (json.type() != JsonValue::Type::Object)
        ZeltoJsonRead::failType(path);
    std::map<QString, int64_t> values;
    json.members([&](std::string_view name, JsonStreamReader::Value& value) {
        const ZeltoJsonPath at = path.member(name);
        const auto inserted = values.emplace(QString::fromUtf8(name.data(), qsizetype(name.size())), 0);
        if (!inserted.second)
            ZeltoJsonRead::failRepeated(at);
        inserted.first->second = fromJson<int64_t>(value, at);
    });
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

#include "domain/ZeltoJsonRecord.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

#include "domain/ZeltoError.h"
#include "platform/JsonNumber.h"
#include "platform/ZeltoMemory.h"

namespace {

const QString kPrefix = QStringLiteral("No se pudo leer el documento de Zelto: ");

// The value of each hex digit, -1 for any other byte.
constexpr std::array<signed char, 256> kHexValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        values[size_t(c)] = static_cast<signed char>(c - 'A' + 10);
    return values;
}();

void appendHex(std::string& out, uint64_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kDigits[(value >> shift) & 0xF]);
}

// Keys are a few words long: comparing them in place, eight bytes at a time,
// beats a call to memcmp for each member of a large document.
bool sameKey(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    size_t i = 0;
    const size_t size = a.size();
    auto same = [&](size_t at, auto word) {
        decltype(word) left = 0;
        decltype(word) right = 0;
        std::memcpy(&left, a.data() + at, sizeof(word));
        std::memcpy(&right, b.data() + at, sizeof(word));
        return left == right;
    };
    if (size >= 8) {
        // The last word may overlap the one before it.
        for (; i + 8 < size; i += 8)
            if (!same(i, uint64_t()))
                return false;
        return same(size - 8, uint64_t());
    }
    if (size >= 4)
        return same(0, uint32_t()) && same(size - 4, uint32_t());
    for (; i < size; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The shared texts of the document being read on this thread, if any.
thread_local ZeltoJsonSharedTexts* t_sharedTexts = nullptr;

// Longer texts seldom repeat (photos, notes, descriptions): they are made
// anew, without growing the table.
constexpr size_t kSharedTextBytes = 64;

// A hash of a short text, eight bytes at a time.
uint64_t hashOf(std::string_view text)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15;
    uint64_t hash = text.size() * kMultiplier;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof(word));
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (at < text.size()) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + at, text.size() - at);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    return hash;
}

QString textOf(std::string_view utf8)
{
    if (t_sharedTexts)
        return t_sharedTexts->text(utf8);
    return ZeltoMemory::textFromUtf8(utf8);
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

// Open addressing over a power-of-two array of small slots, kept at most half
// full; the texts' bytes are copied one after another. A look-up then reads
// a few compact arrays instead of places spread over the whole document.
struct ZeltoJsonSharedTexts::Table {
    struct Entry {
        uint32_t offset = 0;
        uint32_t size = 0;
        QString text;
    };

    static constexpr size_t kFirstSlots = 4'096;

    // The upper half of a text's hash and one past its entry's index; 0 for
    // an empty slot.
    std::vector<uint64_t> slots = std::vector<uint64_t>(kFirstSlots);
    std::vector<Entry> entries;
    std::string bytes;

    static uint64_t slotOf(uint64_t hash, size_t entry) { return (hash & ~uint64_t(0xFFFFFFFF)) | (entry + 1); }

    // The slot of `utf8`, or the empty slot where it goes.
    uint64_t& find(uint64_t hash, std::string_view utf8)
    {
        const size_t mask = slots.size() - 1;
        const uint64_t upper = hash & ~uint64_t(0xFFFFFFFF);
        for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
            uint64_t& slot = slots[at];
            if (!slot)
                return slot;
            if ((slot & ~uint64_t(0xFFFFFFFF)) != upper)
                continue;
            const Entry& entry = entries[(slot & 0xFFFFFFFF) - 1];
            if (sameKey(std::string_view(bytes.data() + entry.offset, entry.size), utf8))
                return slot;
        }
    }

    void grow()
    {
        std::vector<uint64_t> larger(slots.size() * 2);
        const size_t mask = larger.size() - 1;
        for (size_t index = 0; index < entries.size(); ++index) {
            const Entry& entry = entries[index];
            const uint64_t hash = hashOf(std::string_view(bytes.data() + entry.offset, entry.size));
            size_t at = size_t(hash) & mask;
            while (larger[at])
                at = (at + 1) & mask;
            larger[at] = slotOf(hash, index);
        }
        slots = std::move(larger);
    }
};

ZeltoJsonSharedTexts::ZeltoJsonSharedTexts() : m_table(std::make_unique<Table>()), m_outer(t_sharedTexts)
{
    t_sharedTexts = this;
}

ZeltoJsonSharedTexts::~ZeltoJsonSharedTexts()
{
    t_sharedTexts = m_outer;
}

QString ZeltoJsonSharedTexts::text(std::string_view utf8)
{
    // The empty text is never allocated anyway.
    if (utf8.empty() || utf8.size() > kSharedTextBytes)
        return ZeltoMemory::textFromUtf8(utf8);
    const uint64_t hash = hashOf(utf8);
    uint64_t& slot = m_table->find(hash, utf8);
    if (slot)
        return m_table->entries[(slot & 0xFFFFFFFF) - 1].text;
    const QString made = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    slot = Table::slotOf(hash, m_table->entries.size());
    m_table->entries.push_back(Table::Entry{uint32_t(m_table->bytes.size()), uint32_t(utf8.size()), made});
    m_table->bytes.append(utf8);
    if (m_table->entries.size() * 2 > m_table->slots.size())
        m_table->grow();
    return made;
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
            if (sameKey(field[candidate].key(), key)) {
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
        if (seen & bit && !(null & bit))
            continue;
        if (field[at].isRequired())
            failMissing(path.member(field[at].key()));
        field[at].readAbsent();
    }
}

}  // namespace ZeltoJsonRead

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, int64_t& value)
{
    if (json.type() != JsonValue::Type::Number)
        ZeltoJsonRead::failType(path);
    // Integers only: a fraction, or a number outside the signed 64-bit range,
    // is a wrong type rather than something to round. Plain integer text,
    // by far the most common, is read directly; anything else (a fraction,
    // an exponent, too many digits) stops it short.
    const std::string_view text = json.numberText();
    int64_t plain = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), plain);
    if (error == std::errc() && end == text.data() + text.size()) {
        value = plain;
        return;
    }
    const std::optional<int64_t> exact = JsonNumber::scaledInteger(text, 0);
    if (!exact)
        ZeltoJsonRead::failType(path);
    value = *exact;
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, bool& value)
{
    if (json.type() != JsonValue::Type::Bool)
        ZeltoJsonRead::failType(path);
    value = json.boolean();
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, QString& value)
{
    if (json.type() != JsonValue::Type::String)
        ZeltoJsonRead::failType(path);
    value = textOf(json.string());
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDate& value)
{
    if (json.type() != JsonValue::Type::Number)
        ZeltoJsonRead::failType(path);
    const double seconds = JsonNumber::toDouble(json.numberText());
    if (!std::isfinite(seconds))
        ZeltoJsonRead::failType(path);
    value = ZeltoDate{seconds};
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, QUuid& value)
{
    if (json.type() != JsonValue::Type::String)
        ZeltoJsonRead::failType(path);
    // Only the canonical 8-4-4-4-12 form, hex digits of either case.
    const std::string_view text = json.string();
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        ZeltoJsonRead::failValue(path);
    std::array<char, 16> bytes{};
    size_t at = 0;
    for (char& byte : bytes) {
        if (at == 8 || at == 13 || at == 18 || at == 23)
            ++at;
        const int high = kHexValues[uchar(text[at])];
        const int low = kHexValues[uchar(text[at + 1])];
        if (high < 0 || low < 0)
            ZeltoJsonRead::failValue(path);
        byte = char(high << 4 | low);
        at += 2;
    }
    value = QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDecimal& value)
{
    if (json.type() != JsonValue::Type::Number)
        ZeltoJsonRead::failType(path);
    std::optional<ZeltoDecimal> exact = ZeltoDecimal::parse(json.numberText());
    if (!exact)
        ZeltoJsonRead::failValue(path);
    value = std::move(*exact);
}

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, std::map<QString, int64_t>& value)
{
    if (json.type() != JsonValue::Type::Object)
        ZeltoJsonRead::failType(path);
    value.clear();
    json.members([&](std::string_view name, JsonStreamReader::Value& member) {
        const ZeltoJsonPath at = path.member(name);
        // Written in key order, so each key usually goes last.
        const size_t before = value.size();
        const auto inserted = value.emplace_hint(value.end(), textOf(name), 0);
        if (value.size() == before)
            ZeltoJsonRead::failRepeated(at);
        readJson(member, at, inserted->second);
    });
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

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QUuid>

#include "domain/ZeltoDecimal.h"
#include "platform/JsonStreamWriter.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoClock.h"

// The JSON form shared by every record of the local business document: keys
// are the field names, optional fields are left out when absent and read as
// absent when missing or null, every other key is required, unknown keys are
// ignored, dates are seconds since 1 January 2001 UTC and UUIDs upper-case
// text. Reading either returns a complete value or throws ZeltoError::storage
// naming the offending place.

// Where a value sits in a document ("sales[3].order.id"), for messages. Each
// level lives on the reader's stack, so building a path costs nothing unless
// a message needs its text.
struct ZeltoJsonPath {
    const ZeltoJsonPath* parent = nullptr;
    std::string_view key;
    size_t index = 0;
    bool isElement = false;

    ZeltoJsonPath member(std::string_view name) const { return ZeltoJsonPath{this, name, 0, false}; }
    ZeltoJsonPath element(size_t at) const { return ZeltoJsonPath{this, {}, at, true}; }
    QString text() const;
};

// Reads one value of type T (a record, an enumeration, or one of the scalar
// types below) or throws ZeltoError::storage. Each record header declares its
// specialisation.
template <class T>
T fromJson(const JsonValue& json, const ZeltoJsonPath& path = ZeltoJsonPath());

// The case of an enumeration with this raw value, or nothing.
template <class E>
std::optional<E> fromRaw(std::string_view raw);

// fromRaw for an enumeration whose cases are numbered in the order of `raws`.
template <class E, size_t N>
std::optional<E> rawLookup(const std::array<std::string_view, N>& raws, std::string_view raw)
{
    for (size_t i = 0; i < N; ++i)
        if (raws[i] == raw)
            return E(i);
    return std::nullopt;
}

template <> int64_t fromJson<int64_t>(const JsonValue& json, const ZeltoJsonPath& path);
template <> bool fromJson<bool>(const JsonValue& json, const ZeltoJsonPath& path);
template <> QString fromJson<QString>(const JsonValue& json, const ZeltoJsonPath& path);
template <> ZeltoDate fromJson<ZeltoDate>(const JsonValue& json, const ZeltoJsonPath& path);
template <> QUuid fromJson<QUuid>(const JsonValue& json, const ZeltoJsonPath& path);
template <> ZeltoDecimal fromJson<ZeltoDecimal>(const JsonValue& json, const ZeltoJsonPath& path);
// A JSON object of integers by text key, such as stock debits by product id.
template <>
std::map<QString, int64_t> fromJson<std::map<QString, int64_t>>(const JsonValue& json, const ZeltoJsonPath& path);

void writeJson(JsonStreamWriter& json, int64_t value);
void writeJson(JsonStreamWriter& json, bool value);
void writeJson(JsonStreamWriter& json, const QString& value);
// Shortest text that reads back as the same double.
void writeJson(JsonStreamWriter& json, ZeltoDate value);
// Canonical upper-case form, 8-4-4-4-12.
void writeJson(JsonStreamWriter& json, const QUuid& value);
void writeJson(JsonStreamWriter& json, const ZeltoDecimal& value);
void writeJson(JsonStreamWriter& json, const std::map<QString, int64_t>& value);

// Records are written straight into the document's text by writeJson(); this
// gives one record as a JsonValue where a tree is wanted (tests, small files).
template <class T>
JsonValue toJson(const T& value)
{
    JsonStreamWriter json;
    writeJson(json, value);
    return parseJson(json.text());
}

namespace ZeltoJsonRead {

[[noreturn]] void failMissing(const ZeltoJsonPath& path);
[[noreturn]] void failType(const ZeltoJsonPath& path);
[[noreturn]] void failValue(const ZeltoJsonPath& path);
[[noreturn]] void failRepeated(const ZeltoJsonPath& path);
// A failure whose text is fixed by the format itself.
[[noreturn]] void fail(const QString& message);

// Reads a raw-value enumeration.
template <class E>
E rawValue(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isString())
        failType(path);
    const std::optional<E> value = fromRaw<E>(json.string());
    if (!value)
        failValue(path);
    return *value;
}

template <class T>
std::vector<T> list(const JsonValue& json, const ZeltoJsonPath& path)
{
    if (!json.isArray())
        failType(path);
    const JsonValue::Array& items = json.array();
    std::vector<T> values;
    values.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const ZeltoJsonPath at = path.element(i);
        if (items[i].isNull())
            failMissing(at);
        values.push_back(fromJson<T>(items[i], at));
    }
    return values;
}

}  // namespace ZeltoJsonRead

// Reads the members of one record. Members are matched to the record's keys
// once; a known key given twice is refused, since one of the two values
// would otherwise be dropped unseen.
class ZeltoJsonObjectReader {
public:
    static constexpr size_t kMaxKeys = 24;

    // `keys` must outlive the reader (a static array of the record).
    ZeltoJsonObjectReader(const JsonValue& json, const ZeltoJsonPath& path, std::span<const std::string_view> keys);

    template <class T>
    T get(std::string_view key) const
    {
        const size_t at = slot(key);
        const ZeltoJsonPath path = m_path.member(m_keys[at]);
        const JsonValue* value = m_values[at];
        if (!value || value->isNull())
            ZeltoJsonRead::failMissing(path);
        return fromJson<T>(*value, path);
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const
    {
        const size_t at = slot(key);
        const JsonValue* value = m_values[at];
        if (!value || value->isNull())
            return std::nullopt;
        return fromJson<T>(*value, m_path.member(m_keys[at]));
    }

    template <class T>
    std::vector<T> list(std::string_view key) const
    {
        const size_t at = slot(key);
        const ZeltoJsonPath path = m_path.member(m_keys[at]);
        const JsonValue* value = m_values[at];
        if (!value || value->isNull())
            ZeltoJsonRead::failMissing(path);
        return ZeltoJsonRead::list<T>(*value, path);
    }

    template <class T>
    std::optional<std::vector<T>> optionalList(std::string_view key) const
    {
        const size_t at = slot(key);
        const JsonValue* value = m_values[at];
        if (!value || value->isNull())
            return std::nullopt;
        return ZeltoJsonRead::list<T>(*value, m_path.member(m_keys[at]));
    }

    const ZeltoJsonPath& path() const { return m_path; }

private:
    size_t slot(std::string_view key) const;

    const ZeltoJsonPath& m_path;
    std::span<const std::string_view> m_keys;
    std::array<const JsonValue*, kMaxKeys> m_values{};
    mutable size_t m_next = 0;
};

// Writes the object of one record, members in field order: the object opens
// with the writer and closes when it goes out of scope.
class ZeltoJsonObjectWriter {
public:
    explicit ZeltoJsonObjectWriter(JsonStreamWriter& json) : m_json(json) { m_json.beginObject(); }
    ~ZeltoJsonObjectWriter() { m_json.endObject(); }
    ZeltoJsonObjectWriter(const ZeltoJsonObjectWriter&) = delete;
    ZeltoJsonObjectWriter& operator=(const ZeltoJsonObjectWriter&) = delete;

    template <class T>
    void add(std::string_view key, const T& value)
    {
        m_json.key(key);
        writeJson(m_json, value);
    }

    // Optional fields are left out when absent.
    template <class T>
    void add(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            add(key, *value);
    }

    template <class T>
    void add(std::string_view key, const std::vector<T>& values)
    {
        m_json.key(key);
        m_json.beginArray();
        for (const T& value : values)
            writeJson(m_json, value);
        m_json.endArray();
    }

private:
    JsonStreamWriter& m_json;
};

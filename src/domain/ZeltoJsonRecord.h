#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <QString>
#include <QUuid>

#include "domain/ZeltoDecimal.h"
#include "platform/JsonStreamReader.h"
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

// While one lives on a thread, each short text read there by readJson() is
// made once and shared by every value that holds it. A large document says
// the same texts again and again (a sale's lines copy the catalog's articles,
// its stock debits name them once more, every sale names its operator): a
// shared text costs no allocation when read and no release when the document
// goes. The values read are equal either way.
class ZeltoJsonSharedTexts {
public:
    ZeltoJsonSharedTexts();
    ~ZeltoJsonSharedTexts();
    ZeltoJsonSharedTexts(const ZeltoJsonSharedTexts&) = delete;
    ZeltoJsonSharedTexts& operator=(const ZeltoJsonSharedTexts&) = delete;

    // The text of `utf8`, the one already made when there is one.
    QString text(std::string_view utf8);

private:
    struct Table;
    std::unique_ptr<Table> m_table;
    ZeltoJsonSharedTexts* m_outer;
};

// readJson(json, path, value) reads one value (a record, an enumeration, or
// one of the scalar types below) into `value`, freshly made, or throws
// ZeltoError::storage; malformed JSON throws JsonError. Each record header
// declares its overload beside its writeJson().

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

void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, int64_t& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, bool& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, QString& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDate& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, QUuid& value);
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, ZeltoDecimal& value);
// A JSON object of integers by text key, such as stock debits by product id.
void readJson(JsonStreamReader::Value& json, const ZeltoJsonPath& path, std::map<QString, int64_t>& value);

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

class ZeltoJsonField;

namespace ZeltoJsonRead {

[[noreturn]] void failMissing(const ZeltoJsonPath& path);
[[noreturn]] void failType(const ZeltoJsonPath& path);
[[noreturn]] void failValue(const ZeltoJsonPath& path);
[[noreturn]] void failRepeated(const ZeltoJsonPath& path);
// A failure whose text is fixed by the format itself.
[[noreturn]] void fail(const QString& message);

// Reads a raw-value enumeration.
template <class E>
E rawValue(JsonStreamReader::Value& json, const ZeltoJsonPath& path)
{
    if (json.type() != JsonValue::Type::String)
        failType(path);
    const std::optional<E> value = fromRaw<E>(json.string());
    if (!value)
        failValue(path);
    return *value;
}

// Reads the value of one field into its place: a list for a vector, the
// value itself for an optional (the caller has ruled out absent and null).
// Each value is read where it stays, never moved.
template <class T>
void into(JsonStreamReader::Value& json, const ZeltoJsonPath& path, T& target)
{
    readJson(json, path, target);
}

template <class List>
void intoList(JsonStreamReader::Value& json, const ZeltoJsonPath& path, List& target)
{
    if (json.type() != JsonValue::Type::Array)
        failType(path);
    target.clear();
    json.elements(
        [&](size_t count) {
            if constexpr (requires { target.reserve(count); })
                target.reserve(count);
        },
        [&](JsonStreamReader::Value& item) {
            const ZeltoJsonPath at = path.element(target.size());
            if (item.isNull())
                failMissing(at);
            readJson(item, at, target.emplace_back());
        });
}

template <class T>
void into(JsonStreamReader::Value& json, const ZeltoJsonPath& path, std::vector<T>& target)
{
    intoList(json, path, target);
}

template <class T>
void into(JsonStreamReader::Value& json, const ZeltoJsonPath& path, std::deque<T>& target)
{
    intoList(json, path, target);
}

template <class T>
void into(JsonStreamReader::Value& json, const ZeltoJsonPath& path, std::optional<T>& target)
{
    // Assigned rather than emplaced: Clang cannot tell a nested record is
    // default-constructible while its enclosing record is being defined.
    target = T();
    into(json, path, *target);
}

// Reads the object of one record into its fields, listed in field order.
// A known key given twice is refused, since one of the two values would
// otherwise be dropped unseen; unknown keys are skipped. Whatever the order
// of the members, the failure reported is the first in field order, after
// a repeated key.
void object(JsonStreamReader::Value& json, const ZeltoJsonPath& path, std::initializer_list<ZeltoJsonField> fields);

}  // namespace ZeltoJsonRead

// One field of a record being read: its key and where its value goes. A
// std::optional field may be missing or null; every other one is required.
class ZeltoJsonField {
public:
    template <class T>
    ZeltoJsonField(std::string_view key, T& target)
        : m_key(key), m_target(&target), m_read(&readInto<T>), m_required(!IsOptional<T>::value)
    {
    }
    // A required field read by `read` into `target`, for a record that reads
    // one of its fields its own way.
    using Reader = void (*)(JsonStreamReader::Value* json, const ZeltoJsonPath& path, void* target);
    ZeltoJsonField(std::string_view key, void* target, Reader read)
        : m_key(key), m_target(target), m_read(read), m_required(true)
    {
    }

    std::string_view key() const { return m_key; }
    bool isRequired() const { return m_required; }
    void read(JsonStreamReader::Value& json, const ZeltoJsonPath& path) const { m_read(&json, path, m_target); }
    // An optional field missing or null reads as absent.
    void readAbsent() const { m_read(nullptr, ZeltoJsonPath(), m_target); }

private:
    template <class T>
    struct IsOptional : std::false_type {};
    template <class T>
    struct IsOptional<std::optional<T>> : std::true_type {};

    template <class T>
    static void readInto(JsonStreamReader::Value* json, const ZeltoJsonPath& path, void* target)
    {
        if constexpr (IsOptional<T>::value) {
            if (!json) {
                static_cast<T*>(target)->reset();
                return;
            }
        }
        ZeltoJsonRead::into(*json, path, *static_cast<T*>(target));
    }

    std::string_view m_key;
    void* m_target;
    void (*m_read)(JsonStreamReader::Value* json, const ZeltoJsonPath& path, void* target);
    bool m_required;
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

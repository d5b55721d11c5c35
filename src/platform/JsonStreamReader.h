#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>

#include "platform/JsonValue.h"

// Reads one JSON document straight from its bytes, value by value, without
// building a tree first: for documents too large to go through a JsonValue.
// It accepts exactly what parseJson() accepts: RFC 8259 text in UTF-8 (a
// leading byte order mark skipped), nesting at most kMaxJsonDepth deep, no
// number too large for a double, nothing after the value.
//
// Malformed text throws JsonError once reading reaches it. A value the
// caller leaves unread is still checked when its container moves on, so a
// document read through finish() was well formed all the way.
class JsonStreamReader {
public:
    class Value;

    // Throws JsonError for empty input, invalid UTF-8, unescaped control
    // characters and unterminated strings, which are found before reading.
    explicit JsonStreamReader(std::string_view utf8);
    ~JsonStreamReader();
    JsonStreamReader(const JsonStreamReader&) = delete;
    JsonStreamReader& operator=(const JsonStreamReader&) = delete;

    // The document's value; read it once.
    Value& root();
    // Checks the rest of the root value and that nothing follows it.
    void finish();

    // True when parseJson() would read `utf8` without an error.
    static bool isWellFormed(std::string_view utf8);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// One value of the document, read once: the accessors consume it. Strings
// and keys stay valid as long as the reader. Accessors of another type than
// the value's throw JsonError, so callers check type() first.
class JsonStreamReader::Value {
public:
    using Type = JsonValue::Type;

    Type type();
    // Consumes the value when it is null.
    bool isNull();
    bool boolean();
    // The number exactly as written.
    std::string_view numberText();
    // Unescaped UTF-8.
    std::string_view string();
    // Calls visit(std::string_view key, Value& value) for each member in
    // document order, duplicates included.
    template <class Visit>
    void members(Visit&& visit)
    {
        forEachMember(&visit, [](void* context, std::string_view key, Value& value) {
            (*static_cast<std::remove_reference_t<Visit>*>(context))(key, value);
        });
    }
    // Calls visit(Value& element) for each element in order.
    template <class Visit>
    void elements(Visit&& visit)
    {
        forEachElement(&visit, [](void* context, Value& value) {
            (*static_cast<std::remove_reference_t<Visit>*>(context))(value);
        });
    }
    // Checks the whole value without keeping anything.
    void skip();

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

private:
    friend class JsonStreamReader;
    friend struct Impl;
    using MemberCall = void (*)(void* context, std::string_view key, Value& value);
    using ElementCall = void (*)(void* context, Value& value);

    Value(Impl& reader, int depth) : m_reader(reader), m_depth(depth) {}

    void forEachMember(void* context, MemberCall call);
    void forEachElement(void* context, ElementCall call);
    void enterContainer();
    void checkOnlyToken();

    Impl& m_reader;
    // Containers around this value; the root has none.
    int m_depth = 0;
    bool m_consumed = false;
    // The parser's handle of a value inside a container; the root is read
    // through the document instead.
    bool m_isRoot = false;
    alignas(8) unsigned char m_handle[24];
};

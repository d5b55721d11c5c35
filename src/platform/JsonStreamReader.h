#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/JsonValue.h"

// Reads one JSON document straight from its bytes, value by value, without
// building a tree first: for documents too large to go through a JsonValue.
// It accepts what parseJson() accepts: RFC 8259 text in UTF-8 (a leading
// byte order mark skipped), nesting at most kMaxJsonDepth deep, no number
// too large for a double, nothing after the value, not even after a NUL byte
// (where parseJson() stops reading).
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
    // The same for text that arrives in parts: `fill` writes its `size`
    // bytes straight into the reader's own copy at `text` (and may change
    // them there before they are read), so they need no buffer of their own.
    // What `fill` throws passes on.
    JsonStreamReader(size_t size, const std::function<void(char* text)>& fill);
    // The same for `size` bytes at `text` read where they are, without a
    // copy, when `room` (at least size + kPadding) bytes there may be
    // written: the reader zeroes those past the text. The caller keeps them,
    // unchanged, as long as the reader. With less room they are copied.
    JsonStreamReader(char* text, size_t size, size_t room);
    static constexpr size_t kPadding = 64;
    ~JsonStreamReader();
    JsonStreamReader(const JsonStreamReader&) = delete;
    JsonStreamReader& operator=(const JsonStreamReader&) = delete;

    // The document's value; read it once.
    Value& root();
    // Checks the rest of the root value and that nothing follows it.
    void finish();
    // The reader's own copy of the text (without a byte order mark): the
    // caller's bytes are no longer needed once the reader is made.
    std::string_view text() const;

    // True when parseJson() would read `utf8` without an error.
    static bool isWellFormed(std::string_view utf8);
    // The whole document as parseJson() reads it, lexed several times
    // faster: for large replies decoded through a tree. Unlike parseJson(),
    // nothing may follow the value, not even after a NUL byte.
    static JsonValue tree(std::string_view utf8);
    // Lets go of what this thread's last reader left for the next one (the
    // copy of the text and the parser, several times the last document's
    // size), which otherwise lasts as long as the thread.
    static void releaseSpareWorkspace();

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
    // The same after telling size(size_t count) how many elements follow,
    // counting no further than 64.
    template <class Size, class Visit>
    void elements(Size&& size, Visit&& visit)
    {
        forEachElement(
            &visit,
            [](void* context, Value& value) { (*static_cast<std::remove_reference_t<Visit>*>(context))(value); },
            &size, [](void* context, size_t count) { (*static_cast<std::remove_reference_t<Size>*>(context))(count); });
    }
    // Checks the whole value without keeping anything.
    void skip();
    // Where the value begins in the reader's text(): its first byte. Asked
    // before the value is read.
    size_t offset();
    // The whole value as a tree, as parseJson() would have read it: for
    // replies decoded through a JsonValue, read with this faster lexer.
    JsonValue tree();

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

private:
    friend class JsonStreamReader;
    friend struct Impl;
    using MemberCall = void (*)(void* context, std::string_view key, Value& value);
    using ElementCall = void (*)(void* context, Value& value);
    using SizeCall = void (*)(void* context, size_t count);

    Value(Impl& reader, int depth, void* handle) : m_reader(reader), m_handle(handle), m_depth(depth) {}

    void forEachMember(void* context, MemberCall call);
    void forEachElement(void* context, ElementCall call, void* sizeContext = nullptr, SizeCall size = nullptr);
    void enterContainer();
    std::string_view rootToken();

    Impl& m_reader;
    // The parser's handle of a value inside a container, owned by the loop
    // over the container; the root has none and is read through the document.
    void* m_handle;
    // Containers around this value; the root has none.
    int m_depth = 0;
    bool m_consumed = false;
    // Asked for again by most readers: the first answer is kept.
    std::optional<Type> m_type;
};

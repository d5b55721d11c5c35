// The only file that includes simdjson: its header is large and stays out of
// the rest of the build.
#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/JsonNumber.h"
#include "platform/JsonStreamReader.h"
#include "platform/ZeltoMemory.h"

namespace od = simdjson::ondemand;

namespace {

[[noreturn]] void malformed(const char* why)
{
    throw JsonError(std::string("malformed JSON: ") + why);
}

[[noreturn]] void malformed(simdjson::error_code error)
{
    malformed(simdjson::error_message(error));
}

template <class T>
T take(simdjson::simdjson_result<T>&& result)
{
    T value;
    if (const simdjson::error_code error = std::move(result).get(value))
        malformed(error);
    return value;
}

std::string_view withoutByteOrderMark(std::string_view utf8)
{
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    return utf8;
}

std::string_view withoutTrailingSpace(std::string_view token)
{
    while (!token.empty()
           && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    return token;
}

// The bytes of `word` equal to `byte`, each marked by its high bit; a mark
// may also fall on a byte after a true match, never before the first one.
constexpr uint64_t matching(uint64_t word, char byte)
{
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighs = 0x8080808080808080;
    const uint64_t diff = word ^ (kOnes * uint8_t(byte));
    return (diff - kOnes) & ~diff & kHighs;
}

// The text of a string without escapes, straight from the document (whose
// UTF-8 and control characters the parser has checked), or nothing when it
// holds an escape and must be unescaped. `raw` starts after the opening quote.
// Every string is read this way, so it looks at eight bytes at once: the
// document's copy is padded well past its last quote.
std::optional<std::string_view> withoutEscapes(const char* raw)
{
    static_assert(std::endian::native == std::endian::little);
    static_assert(simdjson::SIMDJSON_PADDING >= sizeof(uint64_t));
    for (const char* at = raw;; at += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, at, sizeof(word));
        const uint64_t marks = matching(word, '"') | matching(word, '\\');
        if (!marks)
            continue;
        const char* end = at + std::countr_zero(marks) / 8;
        if (*end == '\\')
            return std::nullopt;
        return std::string_view(raw, size_t(end - raw));
    }
}

// Whether `text`, inside the padded copy of the document, holds a
// backslash; read eight bytes at a time, as the padding allows.
bool hasBackslash(std::string_view text)
{
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); at < end; at += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, at, sizeof(word));
        if (const uint64_t marks = matching(word, '\\'))
            return at + std::countr_zero(marks) / 8 < end;
    }
    return false;
}

// A well-formed integer of at most 19 digits, which any double holds.
bool isShortInteger(std::string_view text)
{
    const size_t sign = text.starts_with('-') ? 1 : 0;
    if (text.size() == sign || text.size() > sign + 19)
        return false;
    if (text[sign] == '0')
        return text.size() == sign + 1;
    return std::all_of(text.begin() + sign, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

JsonValue::Type typeOf(od::json_type type)
{
    switch (type) {
    case od::json_type::array:
        return JsonValue::Type::Array;
    case od::json_type::object:
        return JsonValue::Type::Object;
    case od::json_type::number:
        return JsonValue::Type::Number;
    case od::json_type::string:
        return JsonValue::Type::String;
    case od::json_type::boolean:
        return JsonValue::Type::Bool;
    case od::json_type::null:
        return JsonValue::Type::Null;
    }
    malformed("unknown value");
}

// The parser and the copy of the text need several times the document's
// size, and fresh memory is slow to touch: the last reader of a thread leaves
// them to the next one, as the program keeps its freed memory for reuse.
struct Workspace {
    od::parser parser;
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
};

thread_local std::unique_ptr<Workspace> t_spareWorkspace;

class BorrowedWorkspace {
public:
    BorrowedWorkspace() : m_workspace(t_spareWorkspace ? std::move(t_spareWorkspace) : std::make_unique<Workspace>()) {}
    ~BorrowedWorkspace()
    {
        if (!t_spareWorkspace)
            t_spareWorkspace = std::move(m_workspace);
    }
    BorrowedWorkspace(const BorrowedWorkspace&) = delete;
    BorrowedWorkspace& operator=(const BorrowedWorkspace&) = delete;

    Workspace* operator->() const { return m_workspace.get(); }

private:
    std::unique_ptr<Workspace> m_workspace;
};

}  // namespace

struct JsonStreamReader::Impl {
    explicit Impl(std::string_view utf8) { copy(utf8); }

    Impl(size_t size, const std::function<void(char*)>& fill)
    {
        char* const at = reserve(size);
        fill(at);
        const std::string_view written = withoutByteOrderMark(std::string_view(at, size));
        if (written.size() != size)
            std::memmove(at, written.data(), written.size());
        start(written.size());
    }

    Impl(char* at, size_t size, size_t room)
    {
        if (room < size + simdjson::SIMDJSON_PADDING) {
            copy(std::string_view(at, size));
            return;
        }
        text = withoutByteOrderMark(std::string_view(at, size));
        std::fill_n(at + size, simdjson::SIMDJSON_PADDING, '\0');
        document = take(workspace->parser.iterate(text.data(), text.size(), room - size_t(text.data() - at)));
    }

    void copy(std::string_view utf8)
    {
        utf8 = withoutByteOrderMark(utf8);
        std::copy(utf8.begin(), utf8.end(), reserve(utf8.size()));
        start(utf8.size());
    }

    // Room for `size` bytes of text and the padding after them.
    char* reserve(size_t size)
    {
        // The parser reads up to a block past the end of the text.
        const size_t needed = size + simdjson::SIMDJSON_PADDING;
        if (workspace->capacity < needed) {
            workspace->text.reset();
            workspace->text = std::make_unique_for_overwrite<char[]>(needed);
            ZeltoMemory::preferLargePages(workspace->text.get(), needed);
            workspace->capacity = needed;
        }
        return workspace->text.get();
    }

    void start(size_t size)
    {
        std::fill_n(workspace->text.get() + size, simdjson::SIMDJSON_PADDING, '\0');
        text = std::string_view(workspace->text.get(), size);
        document = take(workspace->parser.iterate(text.data(), text.size(), workspace->capacity));
    }

    BorrowedWorkspace workspace;
    std::string_view text;
    od::document document;
    Value root{*this, 0, nullptr};
    bool rootIsContainer = false;
};

JsonStreamReader::JsonStreamReader(std::string_view utf8) : m_impl(std::make_unique<Impl>(utf8)) {}

JsonStreamReader::JsonStreamReader(size_t size, const std::function<void(char*)>& fill)
    : m_impl(std::make_unique<Impl>(size, fill))
{
}

JsonStreamReader::JsonStreamReader(char* text, size_t size, size_t room)
    : m_impl(std::make_unique<Impl>(text, size, room))
{
    static_assert(kPadding >= simdjson::SIMDJSON_PADDING);
}

JsonStreamReader::~JsonStreamReader() = default;

std::string_view JsonStreamReader::text() const
{
    return m_impl->text;
}

JsonStreamReader::Value& JsonStreamReader::root()
{
    return m_impl->root;
}

void JsonStreamReader::finish()
{
    if (!m_impl->root.m_consumed)
        m_impl->root.skip();
    // A scalar root was checked to be the only token when it was read.
    if (m_impl->rootIsContainer && m_impl->document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        malformed("data after the document");
}

JsonValue JsonStreamReader::tree(std::string_view utf8)
{
    JsonStreamReader reader(utf8);
    JsonValue value = reader.root().tree();
    reader.finish();
    return value;
}

void JsonStreamReader::releaseSpareWorkspace()
{
    t_spareWorkspace.reset();
}

bool JsonStreamReader::isWellFormed(std::string_view utf8)
{
    try {
        JsonStreamReader reader(utf8);
        reader.finish();
        return true;
    } catch (const JsonError&) {
        return false;
    }
}

namespace {

// The root is read through the document, any other value through the
// parser's handle of it.
template <class Read>
auto readValue(void* handle, od::document& document, Read read)
{
    return handle ? read(*static_cast<od::value*>(handle)) : read(document);
}

}  // namespace

JsonValue::Type JsonStreamReader::Value::type()
{
    if (!m_type)
        m_type = typeOf(readValue(m_handle, m_reader.document, [](auto& value) { return take(value.type()); }));
    return *m_type;
}

// The parser checks that nothing follows a root scalar for some types only,
// and lets "false" run into a digit.
std::string_view JsonStreamReader::Value::rootToken()
{
    if (m_handle)
        return {};
    const std::string_view root = take(m_reader.document.raw_json_token());
    if (root.data() + root.size() != m_reader.text.data() + m_reader.text.size())
        malformed("data after the document");
    return withoutTrailingSpace(root);
}

bool JsonStreamReader::Value::isNull()
{
    if (type() != Type::Null)
        return false;
    // A root null is its token alone (the parser's own check of a root null
    // refuses the white space after it); inside a document, "n" followed by
    // anything but "ull" is an error here, not false.
    if (!m_handle) {
        if (rootToken() != "null")
            malformed("not null");
    } else if (!take(static_cast<od::value*>(m_handle)->is_null())) {
        malformed("not null");
    }
    m_consumed = true;
    return true;
}

bool JsonStreamReader::Value::boolean()
{
    m_consumed = true;
    // A root boolean is its token alone, as for null.
    if (!m_handle) {
        const std::string_view token = rootToken();
        if (token != "true" && token != "false")
            malformed("not a boolean");
        return token == "true";
    }
    return take(static_cast<od::value*>(m_handle)->get_bool());
}

std::string_view JsonStreamReader::Value::numberText()
{
    m_consumed = true;
    // The parser leaves a number read as text where it is; its container
    // steps over it.
    const std::string_view text =
        m_handle ? withoutTrailingSpace(static_cast<od::value*>(m_handle)->raw_json_token()) : rootToken();
    // Numbers too large for a double are refused as parseJson() does; short
    // plain integers, most numbers of a document, are checked on the spot.
    if (!isShortInteger(text) && !JsonNumber::isReadable(text))
        malformed("not a number a double can hold");
    return text;
}

std::string_view JsonStreamReader::Value::string()
{
    m_consumed = true;
    if (!m_handle) {
        rootToken();
        return take(m_reader.document.get_string());
    }
    od::value& value = *static_cast<od::value*>(m_handle);
    // Most strings hold no escape: they are handed over in place instead of
    // being copied out unescaped. The token runs from the opening quote to
    // the next structural character, so its last quote closes the string
    // without the text being read for it.
    const std::string_view quoted = withoutTrailingSpace(value.raw_json_token());
    if (quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"') {
        const std::string_view plain = quoted.substr(1, quoted.size() - 2);
        if (!hasBackslash(plain)) {
            take(value.get_raw_json_string());
            return plain;
        }
    }
    return take(value.get_string());
}

void JsonStreamReader::Value::enterContainer()
{
    if (m_depth >= kMaxJsonDepth)
        malformed("nesting too deep");
    m_consumed = true;
    if (!m_handle)
        m_reader.rootIsContainer = true;
}

void JsonStreamReader::Value::forEachMember(void* context, MemberCall call)
{
    enterContainer();
    od::object object = readValue(m_handle, m_reader.document, [](auto& value) { return take(value.get_object()); });
    for (auto member : object) {
        if (member.error())
            malformed(member.error());
        od::field& field = member.value_unsafe();
        const std::optional<std::string_view> plainKey = withoutEscapes(field.key().raw());
        const std::string_view key = plainKey ? *plainKey : take(field.unescaped_key());
        Value child(m_reader, m_depth + 1, &field.value());
        call(context, key, child);
        if (!child.m_consumed)
            child.skip();
    }
}

void JsonStreamReader::Value::forEachElement(void* context, ElementCall call, void* sizeContext, SizeCall size)
{
    enterContainer();
    od::array array = readValue(m_handle, m_reader.document, [](auto& value) { return take(value.get_array()); });
    if (size) {
        // A short look ahead: enough for the lists of one record, and no
        // second pass over a long list.
        constexpr size_t kCountedElements = 64;
        size_t count = 0;
        for (auto element : array) {
            if (element.error())
                malformed(element.error());
            if (++count == kCountedElements)
                break;
        }
        take(array.reset());
        size(sizeContext, count);
    }
    for (auto element : array) {
        if (element.error())
            malformed(element.error());
        Value child(m_reader, m_depth + 1, &element.value_unsafe());
        call(context, child);
        if (!child.m_consumed)
            child.skip();
    }
}

JsonValue JsonStreamReader::Value::tree()
{
    switch (type()) {
    case Type::Object: {
        JsonValue::Object members;
        this->members([&](std::string_view key, Value& value) { members.emplace_back(std::string(key), value.tree()); });
        return JsonValue(std::move(members));
    }
    case Type::Array: {
        JsonValue::Array items;
        elements([&](Value& value) { items.push_back(value.tree()); });
        return JsonValue(std::move(items));
    }
    case Type::Number:
        return JsonValue::number(std::string(numberText()));
    case Type::String:
        return JsonValue(string());
    case Type::Bool:
        return JsonValue(boolean());
    case Type::Null:
        isNull();
        return JsonValue();
    }
    return JsonValue();
}

size_t JsonStreamReader::Value::offset()
{
    const std::string_view token = m_handle ? static_cast<od::value*>(m_handle)->raw_json_token()
                                            : take(m_reader.document.raw_json_token());
    return size_t(token.data() - m_reader.text.data());
}

void JsonStreamReader::Value::skip()
{
    switch (type()) {
    case Type::Object:
        forEachMember(nullptr, [](void*, std::string_view, Value&) {});
        break;
    case Type::Array:
        forEachElement(nullptr, [](void*, Value&) {});
        break;
    case Type::Number:
        numberText();
        break;
    case Type::String:
        string();
        break;
    case Type::Bool:
        boolean();
        break;
    case Type::Null:
        isNull();
        break;
    }
}

// The only file that includes simdjson: its header is large and stays out of
// the rest of the build.
#include <simdjson.h>

#include <algorithm>
#include <new>
#include <optional>

#include "platform/JsonNumber.h"
#include "platform/JsonStreamReader.h"

namespace od = simdjson::ondemand;

namespace {

static_assert(sizeof(od::value) <= 24 && alignof(od::value) <= 8, "the handle must hold a parser value");
static_assert(std::is_trivially_copyable_v<od::value> && std::is_trivially_destructible_v<od::value>);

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

// The text of a string without escapes, straight from the document (whose
// UTF-8 and control characters the parser has checked), or nothing when it
// holds an escape and must be unescaped. `raw` starts after the opening quote.
std::optional<std::string_view> withoutEscapes(const char* raw)
{
    for (const char* end = raw;; ++end) {
        if (*end == '"')
            return std::string_view(raw, size_t(end - raw));
        if (*end == '\\')
            return std::nullopt;
    }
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

}  // namespace

// The parser and the copy of the text need several times the document's
// size, and fresh memory is slow to touch: the last reader of a thread leaves
// them to the next one, as the program keeps its freed memory for reuse.
struct Workspace {
    od::parser parser;
    std::unique_ptr<char[]> text;
    size_t capacity = 0;
};

thread_local std::unique_ptr<Workspace> t_spareWorkspace;

struct JsonStreamReader::Impl {
    explicit Impl(std::string_view utf8)
        : workspace(t_spareWorkspace ? std::move(t_spareWorkspace) : std::make_unique<Workspace>())
    {
        // The parser reads up to a block past the end of the text.
        utf8 = withoutByteOrderMark(utf8);
        const size_t needed = utf8.size() + simdjson::SIMDJSON_PADDING;
        if (workspace->capacity < needed) {
            workspace->text.reset();
            workspace->text = std::make_unique_for_overwrite<char[]>(needed);
            workspace->capacity = needed;
        }
        std::copy(utf8.begin(), utf8.end(), workspace->text.get());
        std::fill_n(workspace->text.get() + utf8.size(), simdjson::SIMDJSON_PADDING, '\0');
        text = std::string_view(workspace->text.get(), utf8.size());
        document = take(workspace->parser.iterate(text.data(), text.size(), workspace->capacity));
        root.m_isRoot = true;
    }

    ~Impl()
    {
        if (!t_spareWorkspace)
            t_spareWorkspace = std::move(workspace);
    }

    std::unique_ptr<Workspace> workspace;
    std::string_view text;
    od::document document;
    Value root{*this, 0};
    bool rootIsContainer = false;
};

JsonStreamReader::JsonStreamReader(std::string_view utf8) : m_impl(std::make_unique<Impl>(utf8)) {}

JsonStreamReader::~JsonStreamReader() = default;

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

od::value& handleOf(unsigned char* storage)
{
    return *std::launder(reinterpret_cast<od::value*>(storage));
}

}  // namespace

JsonValue::Type JsonStreamReader::Value::type()
{
    return typeOf(m_isRoot ? take(m_reader.document.type()) : take(handleOf(m_handle).type()));
}

// The parser checks that nothing follows a root scalar for some types only.
void JsonStreamReader::Value::checkOnlyToken()
{
    if (!m_isRoot)
        return;
    const std::string_view token = take(m_reader.document.raw_json_token());
    if (token.data() + token.size() != m_reader.text.data() + m_reader.text.size())
        malformed("data after the document");
}

bool JsonStreamReader::Value::isNull()
{
    if (type() != Type::Null)
        return false;
    checkOnlyToken();
    // "n" followed by anything but "ull" is an error here, not false.
    if (!(m_isRoot ? take(m_reader.document.is_null()) : take(handleOf(m_handle).is_null())))
        malformed("not null");
    m_consumed = true;
    return true;
}

bool JsonStreamReader::Value::boolean()
{
    checkOnlyToken();
    m_consumed = true;
    return m_isRoot ? take(m_reader.document.get_bool()) : take(handleOf(m_handle).get_bool());
}

std::string_view JsonStreamReader::Value::numberText()
{
    checkOnlyToken();
    m_consumed = true;
    const std::string_view token = withoutTrailingSpace(
        m_isRoot ? take(m_reader.document.raw_json_token()) : handleOf(m_handle).raw_json_token());
    if (!JsonNumber::isValid(token))
        malformed("not a number");
    if (JsonNumber::overflowsDouble(token))
        malformed("number too large");
    return token;
}

std::string_view JsonStreamReader::Value::string()
{
    checkOnlyToken();
    m_consumed = true;
    if (m_isRoot)
        return take(m_reader.document.get_string());
    od::value& value = handleOf(m_handle);
    // Most strings hold no escape: they are handed over in place instead of
    // being copied out unescaped.
    const std::string_view token = value.raw_json_token();
    if (token.starts_with('"'))
        if (const std::optional<std::string_view> plain = withoutEscapes(token.data() + 1)) {
            take(value.get_raw_json_string());
            return *plain;
        }
    return take(value.get_string());
}

void JsonStreamReader::Value::enterContainer()
{
    if (m_depth >= kMaxJsonDepth)
        malformed("nesting too deep");
    m_consumed = true;
    if (m_isRoot)
        m_reader.rootIsContainer = true;
}

void JsonStreamReader::Value::forEachMember(void* context, MemberCall call)
{
    enterContainer();
    od::object object = m_isRoot ? take(m_reader.document.get_object()) : take(handleOf(m_handle).get_object());
    for (auto member : object) {
        od::field field = take(std::move(member));
        const std::optional<std::string_view> plainKey = withoutEscapes(field.key().raw());
        const std::string_view key = plainKey ? *plainKey : take(field.unescaped_key());
        Value child(m_reader, m_depth + 1);
        new (child.m_handle) od::value(field.value());
        call(context, key, child);
        if (!child.m_consumed)
            child.skip();
    }
}

void JsonStreamReader::Value::forEachElement(void* context, ElementCall call)
{
    enterContainer();
    od::array array = m_isRoot ? take(m_reader.document.get_array()) : take(handleOf(m_handle).get_array());
    for (auto element : array) {
        Value child(m_reader, m_depth + 1);
        new (child.m_handle) od::value(take(std::move(element)));
        call(context, child);
        if (!child.m_consumed)
            child.skip();
    }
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

// The only file that includes nlohmann/json: its header is large and stays
// out of the rest of the build.
#include <nlohmann/json.hpp>

#include <QByteArray>

#include "platform/JsonValue.h"

namespace {

// nlohmann hands integers over as values, losing "-0", and floats as text
// rewritten with the C library's decimal point. The number's own bytes are
// read back from the input instead: this iterator records how far the lexer
// has read, which is one character past a number when its callback runs.
struct TrackingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* position = nullptr;
    const char** furthest = nullptr;

    reference operator*() const { return *position; }
    TrackingIterator& operator++()
    {
        ++position;
        if (position > *furthest)
            *furthest = position;
        return *this;
    }
    TrackingIterator operator++(int)
    {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return position == other.position; }
    bool operator!=(const TrackingIterator& other) const { return position != other.position; }
};

bool isNumberCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

class Builder {
public:
    using json = nlohmann::json;

    Builder(std::string_view input, const char* const* furthest) : m_input(input), m_furthest(furthest) {}

    bool null() { return add(JsonValue()); }
    bool boolean(bool value) { return add(JsonValue(value)); }
    bool number_integer(json::number_integer_t) { return addNumber(); }
    bool number_unsigned(json::number_unsigned_t) { return addNumber(); }
    bool number_float(json::number_float_t, const json::string_t&) { return addNumber(); }
    bool string(json::string_t& value) { return add(JsonValue(std::move(value))); }
    bool binary(json::binary_t&) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(true); }
    bool key(json::string_t& key)
    {
        m_keys.push_back(std::move(key));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        return fail(error.what());
    }

    JsonValue take() { return std::move(m_result); }
    const std::string& error() const { return m_error; }

private:
    bool fail(std::string message)
    {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    bool addNumber()
    {
        const size_t consumed = size_t(*m_furthest - m_input.data());
        if (consumed == 0)
            return fail("number without text");
        // At the end of input the last digit was the last character read;
        // otherwise the lexer has read one terminator past the number.
        size_t end = consumed - 1;
        if (!(m_input[end] >= '0' && m_input[end] <= '9')) {
            if (end == 0)
                return fail("number without text");
            --end;
        }
        size_t begin = end;
        while (begin > 0 && isNumberCharacter(m_input[begin - 1]))
            --begin;
        try {
            return add(JsonValue::number(std::string(m_input.substr(begin, end - begin + 1))));
        } catch (const JsonError& error) {
            return fail(error.what());
        }
    }

    // Children wait on one shared stack and move into a container of exactly
    // their number when it closes: no vector grows member by member.
    bool open(bool isObject)
    {
        if (int(m_frames.size()) >= kMaxJsonDepth)
            return fail("JSON nesting is deeper than " + std::to_string(kMaxJsonDepth));
        m_frames.push_back(Frame{m_values.size(), m_keys.size(), isObject});
        return true;
    }

    bool close()
    {
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        const auto first = m_values.begin() + std::ptrdiff_t(frame.values);
        if (frame.isObject) {
            JsonValue::Object members;
            members.reserve(m_values.size() - frame.values);
            auto key = m_keys.begin() + std::ptrdiff_t(frame.keys);
            for (auto value = first; value != m_values.end(); ++value, ++key)
                members.emplace_back(std::move(*key), std::move(*value));
            m_keys.resize(frame.keys);
            m_values.erase(first, m_values.end());
            return add(JsonValue(std::move(members)));
        }
        JsonValue::Array items(std::make_move_iterator(first), std::make_move_iterator(m_values.end()));
        m_values.erase(first, m_values.end());
        return add(JsonValue(std::move(items)));
    }

    bool add(JsonValue value)
    {
        if (m_frames.empty())
            m_result = std::move(value);
        else
            m_values.push_back(std::move(value));
        return true;
    }

    struct Frame {
        size_t values;
        size_t keys;
        bool isObject;
    };

    std::string_view m_input;
    const char* const* m_furthest;
    std::vector<Frame> m_frames;
    std::vector<JsonValue> m_values;
    std::vector<std::string> m_keys;
    JsonValue m_result;
    std::string m_error;
};

}  // namespace

JsonValue parseJson(std::string_view utf8)
{
    const char* furthest = utf8.data();
    Builder builder(utf8, &furthest);
    TrackingIterator first{utf8.data(), &furthest};
    TrackingIterator last{utf8.data() + utf8.size(), &furthest};
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& error) {
        throw JsonError(error.what());
    }
    if (!parsed)
        throw JsonError(builder.error().empty() ? std::string("malformed JSON") : builder.error());
    return builder.take();
}

JsonValue parseJson(const QByteArray& utf8)
{
    return parseJson(std::string_view(utf8.constData(), size_t(utf8.size())));
}

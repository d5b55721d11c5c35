#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"

// Writes compact JSON text straight into one buffer, for documents too large
// to build as a JsonValue tree first. writeJson() goes through it too, so a
// value has the same bytes whichever way it is written. Members are written in
// the order given (sorted keys need a tree: use value() with the option).
// Throws JsonError for text that is not valid UTF-8 and for non-finite numbers.
class JsonStreamWriter {
public:
    explicit JsonStreamWriter(const JsonWriteOptions& options = {});

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view utf8);

    void null();
    void boolean(bool value);
    void integer(int64_t value);
    // Shortest text that reads back as the same double, without an exponent
    // for everyday magnitudes (dates: 788918400.5).
    void number(double value);
    // Number text that is already known to be valid JSON (a JsonValue's).
    void numberText(std::string_view text);
    void string(std::string_view utf8);
    void string(const QString& text);
    // A whole value, members sorted when the options ask for it.
    void value(const JsonValue& value);
    // Text that is already one complete JSON value, written unchanged.
    void raw(std::string_view json);
    // One complete value that the caller puts in the document after this
    // writer's text (a document laid out from several texts): what is
    // written next is separated from it.
    void valuePlacedApart()
    {
        separate();
        m_needComma = true;
    }

    // Writes from the start of `buffer`, keeping its capacity: a document of
    // megabytes written again and again then fills memory already in use.
    // Before the first value, or after take() to write a document in parts
    // (the writer's place in the document is kept; only its text restarts).
    void reuse(std::string&& buffer)
    {
        m_out = std::move(buffer);
        m_out.clear();
    }
    void reserve(size_t bytes) { m_out.reserve(bytes); }
    const std::string& text() const { return m_out; }
    std::string take() { return std::move(m_out); }
    QByteArray takeBytes() const { return QByteArray(m_out.data(), qsizetype(m_out.size())); }

private:
    void separate()
    {
        if (m_needComma)
            m_out.push_back(',');
        m_needComma = false;
    }

    JsonWriteOptions m_options;
    std::string m_out;
    bool m_needComma = false;
};

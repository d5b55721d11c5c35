/*
 * Writes a JsonValue tree as indented text. writeValue() recurses through the containers and adds
 * brackets, commas and line breaks to one shared string, one depth further per level, while
 * scalar() has JsonStreamWriter write everything that needs no layout.
 */
#include "platform/JsonIndentedWriter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/JsonStreamWriter.h"

namespace {

void line(std::string& out, int depth)
{
    out.push_back('\n');
    out.append(size_t(2 * depth), ' ');
}

// Serves keys and empty containers too, so an empty array or object stays on one line.
void scalar(std::string& out, const JsonValue& value)
{
    JsonStreamWriter writer;
    writer.value(value);
    out += writer.text();
}

void writeValue(std::string& out, const JsonValue& value, bool sortedKeys, int depth)
{
    if (value.isArray() && !value.array().empty()) {
        out.push_back('[');
        bool first = true;
        for (const JsonValue& item : value.array()) {
            if (!std::exchange(first, false))
                out.push_back(',');
            line(out, depth + 1);
            writeValue(out, item, sortedKeys, depth + 1);
        }
        // The closing bracket goes back to the container's own depth, two spaces left of its
        // items.
        line(out, depth);
        out.push_back(']');
    } else if (value.isObject() && !value.object().empty()) {
        std::vector<const JsonValue::Member*> order;
        for (const auto& member : value.object())
            order.push_back(&member);
        // Sorts pointers, so the value itself keeps its order; being stable, it leaves repeated
        // keys in the order they were stored.
        if (sortedKeys)
            std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
        out.push_back('{');
        bool first = true;
        for (const auto* member : order) {
            if (!std::exchange(first, false))
                out.push_back(',');
            line(out, depth + 1);
            scalar(out, JsonValue(std::string_view(member->first)));
            out += ": ";
            writeValue(out, member->second, sortedKeys, depth + 1);
        }
        line(out, depth);
        out.push_back('}');
    } else {
        scalar(out, value);
    }
}

}  // namespace

namespace JsonIndentedWriter {

QByteArray write(const JsonValue& value, bool sortedKeys)
{
    std::string out;
    writeValue(out, value, sortedKeys, 0);
    return QByteArray(out.data(), qsizetype(out.size()));
}

}  // namespace JsonIndentedWriter

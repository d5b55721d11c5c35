/*
 * Holds a JSON value as one case with its payload, and converts it recursively from and to the
 * platform's JSON type. Each factory fills only the payload of its own case and leaves the others
 * at their defaults, so the case decides which payload counts in output and comparison. Numbers
 * are read from their text and written back as text, so an amount does not pass through a double
 * on the way.
 */
#include "admin/operations/ZeltoOperationSettingsValue.h"

using Value = ZeltoOperationSettingsValue;

Value Value::boolean(bool value)
{
    Value made;
    made.m_case = Case::boolean;
    made.m_flag = value;
    return made;
}

Value Value::number(ZeltoDecimal value)
{
    Value made;
    made.m_case = Case::number;
    made.m_number = std::move(value);
    return made;
}

Value Value::string(QString value)
{
    Value made;
    made.m_case = Case::string;
    made.m_text = std::move(value);
    return made;
}

Value Value::object(Object members)
{
    Value made;
    made.m_case = Case::object;
    made.m_members = std::move(members);
    return made;
}

Value Value::array(Array items)
{
    Value made;
    made.m_case = Case::array;
    made.m_items = std::move(items);
    return made;
}

Value Value::fromJson(const JsonValue& json)
{
    switch (json.type()) {
    case JsonValue::Type::Null:
        return Value();
    case JsonValue::Type::Bool:
        return boolean(json.toBool());
    case JsonValue::Type::Number: {
        auto decimal = ZeltoDecimal::parse(json.numberText());
        if (!decimal)
            throw JsonError("a number needs more than 38 digits");
        return number(std::move(*decimal));
    }
    case JsonValue::Type::String:
        return string(json.toQString());
    case JsonValue::Type::Object: {
        Object members;
        // emplace() refuses a key that is already there, where an assignment would let the later
        // of two equal keys win unnoticed.
        for (const auto& [key, member] : json.object())
            if (!members.emplace(QString::fromStdString(key), fromJson(member)).second)
                throw JsonError("an object names a key twice");
        return object(std::move(members));
    }
    case JsonValue::Type::Array: {
        Array items;
        items.reserve(json.array().size());
        for (const JsonValue& item : json.array())
            items.push_back(fromJson(item));
        return array(std::move(items));
    }
    }
    return Value();
}

JsonValue Value::toJson() const
{
    switch (m_case) {
    case Case::null:
        return JsonValue();
    case Case::boolean:
        return JsonValue(m_flag);
    case Case::number:
        // Written from the decimal's own text, so 0.1 leaves as 0.1 and not as a nearby binary
        // fraction.
        return JsonValue::number(m_number.toString());
    case Case::string:
        return JsonValue(m_text);
    case Case::object: {
        JsonValue::Object members;
        members.reserve(m_members.size());
        // Members leave in the map's key order, whatever order they were read in.
        for (const auto& [key, member] : m_members)
            members.emplace_back(key.toStdString(), member.toJson());
        return JsonValue(std::move(members));
    }
    case Case::array: {
        JsonValue::Array items;
        items.reserve(m_items.size());
        for (const Value& item : m_items)
            items.push_back(item.toJson());
        return JsonValue(std::move(items));
    }
    }
    return JsonValue();
}

bool Value::operator==(const Value& other) const
{
    // Needed before any payload is compared: a null value also carries the default zero number,
    // and would otherwise pass for a stored 0.
    if (m_case != other.m_case)
        return false;
    switch (m_case) {
    case Case::null:
        return true;
    case Case::boolean:
        return m_flag == other.m_flag;
    case Case::number:
        return m_number == other.m_number;
    case Case::string:
        return m_text == other.m_text;
    case Case::object:
        return m_members == other.m_members;
    case Case::array:
        return m_items == other.m_items;
    }
    return false;
}

#pragma once

#include <map>
#include <vector>

#include <QString>

#include "domain/ZeltoDecimal.h"
#include "platform/JsonValue.h"

// One JSON value of a configuration section, with its numbers exact (up to
// 38 significant digits, never a double). Equal values are the same case
// with equal payloads: numbers by value (1.0 equals 1), objects as maps.
class ZeltoOperationSettingsValue {
public:
    enum class Case { boolean, number, string, object, array, null };
    using Object = std::map<QString, ZeltoOperationSettingsValue>;
    using Array = std::vector<ZeltoOperationSettingsValue>;

    ZeltoOperationSettingsValue() = default;
    static ZeltoOperationSettingsValue boolean(bool value);
    static ZeltoOperationSettingsValue number(ZeltoDecimal value);
    static ZeltoOperationSettingsValue string(QString value);
    static ZeltoOperationSettingsValue object(Object members);
    static ZeltoOperationSettingsValue array(Array items);

    // Every JSON value has its case; throws JsonError for a number of more
    // than 38 significant digits or an object that names a key twice.
    static ZeltoOperationSettingsValue fromJson(const JsonValue& json);
    // Numbers in plain decimal notation.
    JsonValue toJson() const;

    Case kind() const { return m_case; }
    bool isBool(bool value) const { return m_case == Case::boolean && m_flag == value; }
    // The payload of its case; the empty or zero value for another case.
    bool flag() const { return m_flag; }
    const ZeltoDecimal& decimal() const { return m_number; }
    const QString& text() const { return m_text; }
    const Object& members() const { return m_members; }
    const Array& items() const { return m_items; }

    bool operator==(const ZeltoOperationSettingsValue& other) const;

private:
    Case m_case = Case::null;
    bool m_flag = false;
    ZeltoDecimal m_number;
    QString m_text;
    Object m_members;
    Array m_items;
};

#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "admin/operations/ZeltoOperationSettingsSection.h"
#include "admin/operations/ZeltoOperationSettingsValue.h"
#include "domain/ZeltoDecimal.h"
#include "platform/JsonValue.h"

// One editable field of a configuration section as the service describes
// it: where its value lives, how it is edited and within which bounds.
struct ZeltoOperationSettingsField {
    using Kind = ZeltoOperationSettingsKind;

    // One choice of a select field: what is stored and what is shown.
    struct Option {
        QString value;
        QString label;
        bool operator==(const Option&) const = default;
    };

    // A name, or parent and child joined by one dot.
    QString key;
    QString title;
    Kind kind = Kind::text;
    std::optional<QString> hint;
    // In edited units (pesos, percent); absent means 0.
    std::optional<ZeltoDecimal> minimum;
    // In edited units; absent means 100000000.
    std::optional<ZeltoDecimal> maximum;
    std::optional<std::vector<Option>> options;

    bool operator==(const ZeltoOperationSettingsField&) const = default;

    // Decodes one member of "fields"; throws JsonError for a missing or
    // mistyped key, or a kind outside the seven.
    static ZeltoOperationSettingsField fromJson(const JsonValue& json);

    ZeltoDecimal lowerBound() const;
    ZeltoDecimal upperBound() const;

    // The stored value of the field's draft entry (none when the draft has
    // no entry): a flag for toggles; cents, basis points or the integer for
    // numbers; the trimmed text for the rest. Throws
    // ZeltoOperationSettingsError with the field's Spanish reason.
    ZeltoOperationSettingsValue dataValue(const ZeltoOperationSettingsValue* entry) const;
};

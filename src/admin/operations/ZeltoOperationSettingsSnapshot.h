#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "admin/operations/ZeltoOperationSettingsField.h"
#include "admin/operations/ZeltoOperationSettingsSection.h"
#include "admin/operations/ZeltoOperationSettingsValue.h"
#include "connected/session/ZeltoConnectedScope.h"

// What the operation settings pane edits: the control's value by full field
// key (dotted keys unsplit), a flag for toggles and the typed text for the rest.
using ZeltoOperationSettingsDraft = std::map<QString, ZeltoOperationSettingsValue>;

// One configuration section as the service describes it, the reply to both
// the read and the save of a section.
struct ZeltoOperationSettingsSnapshot {
    QString title;
    QString description;
    // "branch", "tenant" or "global".
    QString scope;
    std::optional<QString> branchDocumentId;
    std::vector<ZeltoOperationSettingsField> fields;
    // The section's whole value tree, members no field edits included.
    ZeltoOperationSettingsValue::Object values;

    bool operator==(const ZeltoOperationSettingsSnapshot&) const = default;

    // Decodes a reply and checks it belongs to the section, company level and
    // branch that were asked, with exactly the register's fields. Throws
    // JsonError for what does not decode, invalidResponse for the rest.
    static ZeltoOperationSettingsSnapshot read(const QByteArray& bytes, ZeltoOperationSettingsSection section,
                                               bool global, const ZeltoConnectedScope& target);

    // The value under a field key; none when a member is missing or the
    // parent of a dotted key is not an object.
    const ZeltoOperationSettingsValue* currentValue(const QString& key) const;

    // The edit values of the current values, one entry per field. `locale`
    // is the company's: its decimal separator, when ",", is written for ".".
    // The same values always give the same texts.
    ZeltoOperationSettingsDraft draft(const std::optional<QString>& locale) const;

    // The whole tree to send: the values as read with every field replaced
    // by its converted draft entry, then the section's rules. Throws the
    // first field's or rule's ZeltoOperationSettingsError.
    ZeltoOperationSettingsValue::Object savedValues(const ZeltoOperationSettingsDraft& draft,
                                                    ZeltoOperationSettingsSection section) const;

    // The rules across fields of a section (transfer details, cash thresholds).
    static void validate(const ZeltoOperationSettingsValue::Object& values, ZeltoOperationSettingsSection section);
};

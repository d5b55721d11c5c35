#pragma once

#include <map>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"

// One additional Mercado Pago Point terminal of a branch, as typed.
struct ZeltoTerminalAdminPointDevice {
    QString terminalId;
    QString label;
    bool enabled = true;

    bool operator==(const ZeltoTerminalAdminPointDevice&) const = default;

    // "mercado_pago_point:" and the Terminal ID without surrounding blanks.
    QString key() const;
};

// Whether a text names a terminal: "clip:" or "mercado_pago_point:" (case
// as written) and at least one character more, 500 at most in all.
bool isTerminalKey(const QString& text);

// The editable terminal assignments of a branch: which terminals everyone
// shares, who charges on a terminal of their own, and the additional Point
// terminals.
struct ZeltoTerminalAdminAssignmentsDraft {
    QStringList sharedTerminalKeys;
    // User id to terminal key.
    std::map<QString, QString> userAssignments;
    std::vector<ZeltoTerminalAdminPointDevice> pointTerminals;

    bool operator==(const ZeltoTerminalAdminAssignmentsDraft&) const = default;

    // The "settings" object of the document; throws JsonError.
    static ZeltoTerminalAdminAssignmentsDraft fromJson(const JsonValue& json);

    // The save body with the document's revision, Terminal IDs trimmed.
    // Throws invalidValue with the Spanish reason of the first broken rule.
    QByteArray encoded(const QString& revision) const;

    // A new Terminal ID (stored as typed) drops every share and assignment
    // of the old one. An index outside the list changes nothing.
    void changePointID(qsizetype index, const QString& text);
    // Removes the device and every share and assignment of its key.
    void removePoint(qsizetype index);
    void clearAssignments(const QString& key);
};

#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "admin/operations/ZeltoTerminalAdminAssignmentsDraft.h"
#include "connected/sale/wire/ZeltoConnectedTerminalProvider.h"
#include "connected/session/ZeltoConnectedScope.h"

// The card terminals, users and saved assignments of one branch, as the
// service sends them.
struct ZeltoTerminalAdminAssignments {
    struct Terminal {
        // The provider's raw value, ":" and `reference`.
        QString key;
        ZeltoConnectedTerminalProvider provider = ZeltoConnectedTerminalProvider::clip;
        QString reference;
        QString label;
        bool enabled = false;
        bool configured = false;

        bool operator==(const Terminal&) const = default;
        const QString& id() const { return key; }
        // "Clip · Mostrador".
        QString title() const;
        bool ready() const { return enabled && configured; }
        // "Deshabilitada", "Lista para cobro" or "Sin configurar".
        QString status() const;
    };
    struct Member {
        QString userId;
        QString name;
        QString role;
        // The service lets this user operate card terminals.
        bool eligible = false;

        bool operator==(const Member&) const = default;
        const QString& id() const { return userId; }
    };

    QString branchDocumentId;
    QString branchName;
    // Opaque; a save sends it back.
    QString revision;
    bool migratedFromBranchDefaults = false;
    std::vector<Terminal> terminals;
    std::vector<Member> members;
    ZeltoTerminalAdminAssignmentsDraft settings;

    bool operator==(const ZeltoTerminalAdminAssignments&) const = default;

    // Decodes the document and checks it is the scope's branch with a
    // revision, well-formed distinct terminal keys and distinct members.
    // Throws JsonError for what does not decode, invalidResponse for the rest.
    static ZeltoTerminalAdminAssignments read(const QByteArray& bytes, const ZeltoConnectedScope& scope);

    // What the pickers offer: the service's terminals, with the saved Point
    // devices replaced by the draft's (blank and repeated IDs left out).
    std::vector<Terminal> inventory(const ZeltoTerminalAdminAssignmentsDraft& draft) const;
};

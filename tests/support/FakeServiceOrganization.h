#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"

class FakeServiceAccount;

// The company's branches, the branch's registers (the account's register
// list, so a created register can be chosen) and its operators with their
// invitations, behind the organization routes. Stateful: a read after a
// write shows it. What applied is counted by content ("branch <name>",
// "register <name>", "invitation <e-mail> <branch>", "member <id> ..."),
// never by request, so a change applied twice shows.
class FakeServiceOrganization {
public:
    // What the next write meets, once.
    struct Fault {
        enum class Kind {
            none,
            dropBefore,         // the connection closes, nothing applied
            dropAfter,          // applied, then the connection closes
            refuse,             // `status` with `code` (or no body), nothing applied
            unapplied,          // 200 without applying
            hold,               // applied, the reply never comes
            malformedReadBack,  // applied and answered; the next read is cut short
        };
        Kind kind = Kind::none;
        int status = 0;
        std::optional<QString> code;
    };

    FakeServiceOrganization(FakeService& service, FakeServiceAccount& account);

    JsonValue::Array branches;
    JsonValue::Array members;
    JsonValue::Array invitations;
    // The team read's role and tenant, as the service states them.
    QString role = QStringLiteral("admin");
    // Told the user id and the new role of a member whose role a change
    // applied.
    std::function<void(const QString& userID, const QString& role)> roleChanged;

    void failNextWrite(Fault fault) { m_fault = fault; }
    // Changes applied, by content, oldest first.
    const QStringList& applied() const { return m_applied; }
    int writes() const { return m_writes; }

    static JsonValue branch(const QString& id, const QString& name);
    static JsonValue member(const QString& id, const QString& userID, const QString& name, const QString& role,
                            const QStringList& branches, bool suspended = false);

private:
    FakeService::Reply write(const FakeService::Request& request,
                             const std::function<FakeService::Reply(const JsonValue&)>& apply);
    FakeService::Reply read(const FakeService::Request& request, const std::function<JsonValue()>& body);
    JsonValue* memberByID(const QString& id);

    FakeService& m_service;
    FakeServiceAccount& m_account;
    Fault m_fault;
    bool m_cutNextRead = false;
    QStringList m_applied;
    int m_writes = 0;
    int m_serial = 0;
};

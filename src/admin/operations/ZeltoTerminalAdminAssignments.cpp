/*
 * Decodes one branch's card terminals, users and saved assignments, and builds the list of
 * terminals to choose from while a draft is edited. read() decodes the whole document before it
 * checks that the parts agree. The terminal key ties these parts together: read() insists on the
 * provider's raw value, ":" and the reference, the form a Point device's key() also builds, and
 * inventory() relies on that match to swap saved devices for drafted ones.
 */
#include "admin/operations/ZeltoTerminalAdminAssignments.h"

#include <QSet>

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "connected/session/ZeltoConnectedJson.h"

using Assignments = ZeltoTerminalAdminAssignments;
using Provider = ZeltoConnectedTerminalProvider;
using namespace ZeltoConnectedJson;

QString Assignments::Terminal::title() const
{
    return ::title(provider) + QStringLiteral(" · ") + label;
}

QString Assignments::Terminal::status() const
{
    // Disabled comes first: a terminal that is also unconfigured shows only "Deshabilitada".
    if (!enabled)
        return QStringLiteral("Deshabilitada");
    return configured ? QStringLiteral("Lista para cobro") : QStringLiteral("Sin configurar");
}

Assignments Assignments::read(const QByteArray& bytes, const ZeltoConnectedScope& scope)
{
    const JsonValue json = parseJson(bytes);
    object(json, "assignments");
    Assignments document;
    document.branchDocumentId = requiredString(json, "branchDocumentId");
    document.branchName = requiredString(json, "branchName");
    document.revision = requiredString(json, "revision");
    document.migratedFromBranchDefaults = requiredBool(json, "migratedFromBranchDefaults");
    const auto& terminals = requiredArray(json, "terminals");
    document.terminals.reserve(terminals.size());
    for (const JsonValue& item : terminals) {
        object(item, "terminal");
        Terminal terminal;
        terminal.key = requiredString(item, "key");
        const auto provider = terminalProvider(requiredString(item, "provider"));
        if (!provider)
            throw JsonError("unknown terminal provider");
        terminal.provider = *provider;
        terminal.reference = requiredString(item, "reference");
        terminal.label = requiredString(item, "label");
        terminal.enabled = requiredBool(item, "enabled");
        terminal.configured = requiredBool(item, "configured");
        document.terminals.push_back(std::move(terminal));
    }
    for (const JsonValue& item : requiredArray(json, "members")) {
        object(item, "member");
        document.members.push_back({requiredString(item, "userId"), requiredString(item, "name"),
                                    requiredString(item, "role"), requiredBool(item, "eligible")});
    }
    document.settings = ZeltoTerminalAdminAssignmentsDraft::fromJson(required(json, "settings"));

    // The branch must be the scope's, so that another branch's assignments are not taken for this
    // one's.
    bool valid = document.branchDocumentId == scope.branchID && !document.revision.isEmpty();
    QSet<QString> keys;
    keys.reserve(qsizetype(document.terminals.size()));
    for (const Terminal& terminal : document.terminals) {
        // The key is rebuilt from its parts, so a reference "A1" is accepted only with a key that
        // ends in ":A1" after its own provider.
        valid = valid && !terminal.reference.isEmpty()
                && terminal.key == rawValue(terminal.provider) + QLatin1Char(':') + terminal.reference
                && !keys.contains(terminal.key);
        keys.insert(terminal.key);
    }
    QSet<QString> users;
    for (const Member& member : document.members) {
        valid = valid && !users.contains(member.userId);
        users.insert(member.userId);
    }
    if (!valid)
        throw ZeltoOperationSettingsError::invalidResponse();
    return document;
}

std::vector<Assignments::Terminal> Assignments::inventory(const ZeltoTerminalAdminAssignmentsDraft& draft) const
{
    // `settings` keeps the devices as saved; their keys mark the service's terminals that the
    // draft now speaks for.
    QSet<QString> saved;
    for (const auto& device : settings.pointTerminals)
        saved.insert(device.key());
    std::vector<Terminal> listed;
    listed.reserve(terminals.size() + draft.pointTerminals.size());
    QSet<QString> keys;
    bool pointConfigured = false;
    for (const Terminal& terminal : terminals) {
        // Read before saved devices are skipped, since one of those may be the terminal that shows
        // the provider as configured. The drafted devices below all take this one flag.
        pointConfigured = pointConfigured || (terminal.provider == Provider::mercadoPago && terminal.configured);
        // A saved device returns only through the draft, so one removed there is not listed again
        // from the service's copy.
        if (saved.contains(terminal.key))
            continue;
        keys.insert(terminal.key);
        listed.push_back(terminal);
    }
    for (const auto& device : draft.pointTerminals) {
        const QString id = device.terminalId.trimmed();
        if (id.isEmpty())
            continue;
        const QString key = device.key();
        // Catches an ID repeated in the draft as well as one already listed above; the first entry
        // stays.
        if (keys.contains(key))
            continue;
        keys.insert(key);
        listed.push_back({key, Provider::mercadoPago, id, device.label.isEmpty() ? id : device.label, device.enabled,
                          pointConfigured});
    }
    return listed;
}

/*
 * Keeps a branch's editable terminal assignments: decodes them, applies edits to Point devices and
 * encodes the result for a save. The shared list and the per-user map refer to a device by the key
 * made from its terminal ID, so changing or removing a device first clears what was assigned under
 * its old key. encoded() checks everything before it builds the document and trims a copy of the
 * devices, which leaves the draft as the user typed it.
 */
#include "admin/operations/ZeltoTerminalAdminAssignmentsDraft.h"

#include <QSet>

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "connected/sale/wire/ZeltoConnectedTerminalProvider.h"
#include "connected/session/ZeltoConnectedJson.h"

using TerminalAdminAssignmentsDraft = ZeltoTerminalAdminAssignmentsDraft;
using Error = ZeltoOperationSettingsError;
using namespace ZeltoConnectedJson;

// Trimmed as in encoded(), so that spaces typed around an ID do not make a different key.
QString ZeltoTerminalAdminPointDevice::key() const
{
    return rawValue(ZeltoConnectedTerminalProvider::mercadoPago) + QLatin1Char(':') + terminalId.trimmed();
}

bool isTerminalKey(const QString& text)
{
    if (text.isEmpty() || text.size() > 500)
        return false;
    for (const auto provider : {ZeltoConnectedTerminalProvider::clip, ZeltoConnectedTerminalProvider::mercadoPago}) {
        const QString prefix = rawValue(provider) + QLatin1Char(':');
        // The size test asks for something after the colon: a provider's raw value and ":" alone
        // are no key.
        if (text.size() > prefix.size() && text.startsWith(prefix))
            return true;
    }
    return false;
}

TerminalAdminAssignmentsDraft TerminalAdminAssignmentsDraft::fromJson(const JsonValue& json)
{
    object(json, "settings");
    TerminalAdminAssignmentsDraft draft;
    draft.sharedTerminalKeys = requiredStrings(json, "sharedTerminalKeys");
    const JsonValue& assignments = object(required(json, "userAssignments"), "userAssignments");
    // The map filled below holds one key per user, so a user named twice would lose an assignment.
    requireUniqueKeys(assignments);
    for (const auto& [user, key] : assignments.object())
        draft.userAssignments[QString::fromStdString(user)] = string(key, user);
    for (const JsonValue& device : requiredArray(json, "pointTerminals")) {
        object(device, "pointTerminal");
        draft.pointTerminals.push_back(
            {requiredString(device, "terminalId"), requiredString(device, "label"), requiredBool(device, "enabled")});
    }
    return draft;
}

QByteArray TerminalAdminAssignmentsDraft::encoded(const QString& revision) const
{
    std::vector<ZeltoTerminalAdminPointDevice> devices = pointTerminals;
    QSet<QString> ids;
    // The revision shares this flag, and so the message, with the devices. Its limit counts UTF-8
    // bytes, while the limits on IDs and labels count QString units: "é" is two of the former and
    // one of the latter.
    bool devicesValid = !revision.isEmpty() && revision.toUtf8().size() <= 4096 && devices.size() <= 250;
    for (auto& device : devices) {
        device.terminalId = device.terminalId.trimmed();
        devicesValid = devicesValid && !device.terminalId.isEmpty() && device.terminalId.size() <= 200
                       && device.label.size() <= 200;
        // Compared after trimming, so "A1" and " A1 " count as a repeat.
        if (devicesValid && ids.contains(device.terminalId))
            devicesValid = false;
        ids.insert(device.terminalId);
    }
    if (!devicesValid)
        throw Error::invalidValue(
            QStringLiteral("Revisa los nombres y Terminal IDs de Point. Los identificadores no pueden repetirse."));
    // An empty list and an empty map are valid: a branch may have nothing assigned.
    bool assignmentsValid = sharedTerminalKeys.size() <= 500;
    for (const QString& key : sharedTerminalKeys)
        assignmentsValid = assignmentsValid && isTerminalKey(key);
    for (const auto& [user, key] : userAssignments)
        assignmentsValid = assignmentsValid && !user.isEmpty() && user.size() <= 200 && isTerminalKey(key);
    if (!assignmentsValid)
        throw Error::invalidValue(QStringLiteral("Revisa las asignaciones de terminales."));

    JsonValue::Array shared;
    for (const QString& key : sharedTerminalKeys)
        shared.emplace_back(key);
    JsonValue::Object assigned;
    for (const auto& [user, key] : userAssignments)
        assigned.emplace_back(user.toStdString(), JsonValue(key));
    JsonValue::Array points;
    // Takes the trimmed copies, so the IDs sent agree with the keys that key() builds for the
    // assignments.
    for (const auto& device : devices)
        points.emplace_back(JsonValue::Object{
            {"terminalId", JsonValue(device.terminalId)}, {"label", JsonValue(device.label)}, {"enabled", device.enabled}});
    return writeJsonBytes(JsonValue(JsonValue::Object{{"revision", JsonValue(revision)},
                                                      {"sharedTerminalKeys", JsonValue(std::move(shared))},
                                                      {"userAssignments", JsonValue(std::move(assigned))},
                                                      {"pointTerminals", JsonValue(std::move(points))}}));
}

void TerminalAdminAssignmentsDraft::changePointID(qsizetype index, const QString& text)
{
    // An index outside the list changes nothing.
    if (index < 0 || size_t(index) >= pointTerminals.size())
        return;
    // Has to come before the new ID is set: key() follows the current ID, so afterwards the old
    // assignments could not be found.
    clearAssignments(pointTerminals[size_t(index)].key());
    pointTerminals[size_t(index)].terminalId = text;
}

void TerminalAdminAssignmentsDraft::removePoint(qsizetype index)
{
    if (index < 0 || size_t(index) >= pointTerminals.size())
        return;
    // Has to come before the erase, after which this index names the next device or none at all.
    clearAssignments(pointTerminals[size_t(index)].key());
    pointTerminals.erase(pointTerminals.begin() + index);
}

void TerminalAdminAssignmentsDraft::clearAssignments(const QString& key)
{
    sharedTerminalKeys.removeAll(key);
    // erase() invalidates the iterator it is given, so the loop goes on from the one it returns.
    for (auto it = userAssignments.begin(); it != userAssignments.end();)
        it = it->second == key ? userAssignments.erase(it) : std::next(it);
}

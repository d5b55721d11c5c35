/*
 * Decodes the service's replies about kiosk devices and checks them against what was asked: the
 * scope for a list, the intent for a pairing, the earlier device for a revocation. Each function
 * parses the body, steps into its "data" member, reads the values and returns only after the last
 * check has passed.
 */
#include "connected/orders/wire/ZeltoConnectedKioskDeviceWire.h"

#include <QSet>

#include "connected/orders/wire/ZeltoConnectedKioskWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"

namespace ZeltoConnectedKioskDeviceWire {

namespace {

// Returns a reference into `json`, so callers hold the parsed tree in a local for as long as they
// read from it.
const JsonValue& data(const JsonValue& json)
{
    ZeltoConnectedJson::object(json, "reply");
    return ZeltoConnectedJson::object(ZeltoConnectedJson::required(json, "data"), "data");
}

}  // namespace

std::optional<QDateTime> date(const QString& text)
{
    return ZeltoConnectedKioskWire::date(text);
}

ZeltoConnectedKioskDeviceSnapshot snapshot(const QByteArray& body, const ZeltoConnectedScope& scope)
{
    using namespace ZeltoConnectedJson;
    const JsonValue json = parseJson(body);
    const JsonValue& content = data(json);
    const JsonValue& capacity = object(required(content, "capacity"), "capacity");
    ZeltoConnectedKioskDeviceSnapshot result;
    result.capacity = {requiredInteger(capacity, "baseSlots"), requiredInteger(capacity, "additionalSlots"),
                       requiredInteger(capacity, "limit"), requiredInteger(capacity, "used"),
                       requiredInteger(capacity, "available")};
    for (const JsonValue& item : requiredArray(content, "devices"))
        result.devices.push_back(fromJson<ZeltoConnectedKioskDevice>(item));
    // Checked once the whole list is decoded; exactly kLargestList devices still pass.
    if (!result.capacity.isValid() || static_cast<qsizetype>(result.devices.size()) > kLargestList)
        throw ZeltoConnectedError::invalidResponse();
    QSet<QString> ids;
    for (const auto& device : result.devices) {
        // One repeated id or one device of another branch refuses the entire list rather than
        // dropping that entry.
        if (ids.contains(device.documentId) || device.branchDocumentId != scope.branchID)
            throw ZeltoConnectedError::invalidResponse();
        ids.insert(device.documentId);
    }
    return result;
}

ZeltoConnectedKioskPairing pairing(const QByteArray& body, const ZeltoConnectedKioskPairingIntent& intent)
{
    const JsonValue json = parseJson(body);
    const JsonValue& receipt = data(json);
    const QString pairingId = ZeltoConnectedJson::requiredString(receipt, "pairingId");
    const QString expiresAt = ZeltoConnectedJson::requiredString(receipt, "expiresAt");
    const auto expiry = date(expiresAt);
    // "pairingId" must be present and valid, yet it is not handed on.
    if (!ZeltoConnectedKioskWire::validDocumentID(pairingId) || !expiry)
        throw ZeltoConnectedError::invalidResponse();
    // The code comes from the intent, since the reply is not read for one.
    return {intent.code, *expiry};
}

ZeltoConnectedKioskDevice revoked(const QByteArray& body, const ZeltoConnectedKioskDevice& original)
{
    const JsonValue json = parseJson(body);
    ZeltoConnectedJson::object(json, "reply");
    const auto device = ZeltoConnectedJson::fromJson<ZeltoConnectedKioskDevice>(ZeltoConnectedJson::required(json, "data"));
    // Must be there as a boolean, but its value changes nothing: a repeated revocation is accepted
    // like the first.
    ZeltoConnectedJson::requiredBool(json, "deduplicated");
    // Everything that identifies the device and its pairing must be unchanged, so a reply about
    // another device cannot replace this one.
    if (device.documentId != original.documentId || device.branchDocumentId != original.branchDocumentId
        || device.registerDocumentId != original.registerDocumentId || device.installationId != original.installationId
        || device.authorizedByActorId != original.authorizedByActorId
        || device.status != ZeltoConnectedKioskDevice::Status::revoked)
        throw ZeltoConnectedError::invalidResponse();
    return device;
}

}  // namespace ZeltoConnectedKioskDeviceWire

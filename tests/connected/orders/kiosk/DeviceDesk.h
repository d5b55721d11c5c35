/*
 * Answers kiosk device commands from memory, so a devices model can run against a desk whose state
 * the test sets and reads. A request enters through send, which records its body, runs a pending
 * hook, throws a pending failure, and then lists, pairs or revokes depending on how the path ends.
 * The three one-shot settings are used up by the command that meets them, so a test arms them
 * again for each command. Device rows are kept as ready JSON text and joined into the status
 * reply.
 */
#pragma once

#include <map>
#include <vector>

#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedKioskDeviceAction.h"
#include "connected/session/ZeltoConnectedContext.h"
#include "connected/session/ZeltoConnectedError.h"
#include "platform/JsonValue.h"

// The service's kiosk devices in memory, for the devices model and pane.
namespace DeviceDesk {

using Action = ZeltoConnectedKioskDeviceAction;

inline const ZeltoConnectedScope kScope{"tenant-1", "tdoc-1", "branch-1", QString("reg-1")};

// The tenant, document and branch ids repeat those of kScope, so the default context and scope
// belong together; a test that wants a mismatch changes one side.
inline ZeltoConnectedContext context(const QString& role = "ventas")
{
    ZeltoConnectedContext c;
    c.user.id = "42";
    c.user.role = role;
    c.tenant.tenantId = "tenant-1";
    c.tenant.documentId = "tdoc-1";
    c.branch.documentId = "branch-1";
    c.branch.name = "Centro";
    c.activeModules = {"pos"};
    c.hasPOSAccess = true;
    return c;
}

// The revocation time follows from the status: "revoked" fills revokedAt with 18:30, while another
// status leaves it null, so the two fields agree.
inline QString deviceJson(const QString& id, const QString& actor, const QString& status = "active")
{
    return QStringLiteral(R"({"documentId":"%1","installationId":"0f8e2a54-3c1b-4d6e-9a77-1b2c3d4e5f60","name":"Caja %1",)"
                          R"("branchDocumentId":"branch-1","registerDocumentId":"reg-1","authorizedByActorId":"%2",)"
                          R"("createdAt":"2026-03-14T18:00:00Z","lastSeenAt":null,"revokedAt":%3,"status":"%4"})")
        .arg(id, actor, status == "revoked" ? QStringLiteral("\"2026-03-14T18:30:00Z\"") : QStringLiteral("null"), status);
}

// The service's kiosk devices in memory: pairings kept by command id (the
// same command again is the same pairing), faults for the next command.
struct Desk {
    std::map<QString, QString> devices{{"dev-1", deviceJson("dev-1", "42")}, {"dev-2", deviceJson("dev-2", "7")}};
    int64_t used = 2;
    int64_t additional = 0;
    std::map<QUuid, QString> pairings;
    std::vector<QByteArray> bodies;
    std::optional<int64_t> failStatus;
    bool dropAfterApplying = false;
    std::function<void()> beforeReply;

    QByteArray status() const
    {
        QStringList rows;
        for (const auto& [id, json] : devices)
            rows.append(json);
        // Three base slots plus the additional ones: with the starting values the limit is 3, 2
        // are used and 1 is available. With used at 3, none is available, and the clamp keeps a
        // higher count from going negative.
        const int64_t limit = additional + 3;
        return QStringLiteral(R"({"data":{"capacity":{"baseSlots":3,"additionalSlots":%1,"limit":%2,"used":%3,"available":%4},"devices":[%5]}})")
            .arg(additional).arg(limit).arg(used).arg(std::max<int64_t>(limit - used, 0)).arg(rows.join(','))
            .toUtf8();
    }

    QCoro::Task<QByteArray> send(Action action, ZeltoConnectedScope scope)
    {
        const auto [path, body] = action.request(scope);
        // Recorded before a fault can throw, so failed commands are counted in bodies too.
        bodies.push_back(body);
        // The hook is emptied before it is called, so it runs for one command even if it sets a
        // new one.
        if (beforeReply)
            std::exchange(beforeReply, {})();
        if (const auto code = std::exchange(failStatus, std::nullopt))
            throw ZeltoConnectedError::status(*code);
        const JsonValue json = parseJson(body);
        QByteArray reply;
        if (path.endsWith("status")) {
            reply = status();
        } else if (path.endsWith("pairing")) {
            // emplace keeps the first code stored under a command id, so a repeated command leaves
            // the map as it was.
            pairings.emplace(QUuid::fromString(json.find("commandId")->toQString()), json.find("code")->toQString());
            reply = R"({"data":{"pairingId":"pair-1","expiresAt":"2026-03-14T18:10:00Z"}})";
        } else {
            const QString id = json.find("deviceDocumentId")->toQString();
            devices[id] = deviceJson(id, id == "dev-1" ? "42" : "7", "revoked");
            --used;
            reply = QStringLiteral(R"({"data":%1,"deduplicated":false})").arg(devices[id]).toUtf8();
        }
        // Checked after the change is made: the caller sees an unavailable service although the
        // pairing or revocation took effect.
        if (std::exchange(dropAfterApplying, false))
            throw ZeltoConnectedError::unavailable();
        co_return reply;
    }
};


}  // namespace DeviceDesk

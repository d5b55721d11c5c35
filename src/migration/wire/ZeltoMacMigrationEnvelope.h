#pragma once

#include <cstdint>

#include <QString>

#include "migration/wire/ZeltoMacMigrationAction.h"
#include "platform/JsonValue.h"

class ZeltoMacMigrationDevice;
struct ZeltoMacMigrationJob;

// One signed migration request: the body travels as text in `payload`, and
// the signature covers its digest together with who, where and when.
struct ZeltoMacMigrationEnvelope {
    QString installationId;
    QString devicePublicKey;
    QString requestId;
    int64_t issuedAt = 0;
    ZeltoMacMigrationAction action = ZeltoMacMigrationAction::create;
    QString jobId;
    QString tenantDocumentId;
    QString branchDocumentId;
    QString registerDocumentId;
    QString payload;
    QString signature;

    // Every signing input begins with it.
    static constexpr const char* kContext = "quembino-zelto-migration-v1";
    // A stored request older than this is never sent again: the service
    // takes a request id for four minutes, and the last second is left for
    // the request to arrive.
    static constexpr int64_t kReuseSeconds = 239;

    // A new request of `job` for `action` with `payload` as its body,
    // signed at `now` (seconds since 1970) with a fresh request id. Throws
    // ZeltoConnectedError::invalidScope when the device is not the one that
    // prepared the job, or a step after create has no service job yet; the
    // device's own failure passes on.
    static ZeltoMacMigrationEnvelope sign(const ZeltoMacMigrationJob& job, ZeltoMacMigrationDevice& device,
                                          ZeltoMacMigrationAction action, const QString& payload, int64_t now);
    // The compact JSON array of eleven elements the signature covers: the
    // context, who, which key, request id, time, action, job, the three
    // destination ids and the body's digest, "/" and non-ASCII as they are.
    QByteArray signingInput() const;
    // Whether this stored request is the one to send again for `action`
    // with `payload` at `now`: the same step and body, signed at most
    // kReuseSeconds ago (never in the future), and neither preflight nor
    // status, which always get a fresh request.
    bool reusableFor(ZeltoMacMigrationAction action, const QString& payload, int64_t now) const;

    bool operator==(const ZeltoMacMigrationEnvelope&) const = default;
};

// The eleven keys in field order, the action as its raw value.
JsonValue toJson(const ZeltoMacMigrationEnvelope& envelope);
// Throws JsonError for a missing or null key, a wrong type or an unknown
// action.
ZeltoMacMigrationEnvelope migrationEnvelopeFromJson(const JsonValue& json);

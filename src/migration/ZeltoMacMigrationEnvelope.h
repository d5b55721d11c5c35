#pragma once

#include <cstdint>

#include <QString>

#include "migration/ZeltoMacMigrationAction.h"
#include "platform/JsonValue.h"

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

    bool operator==(const ZeltoMacMigrationEnvelope&) const = default;
};

// The eleven keys in field order, the action as its raw value.
JsonValue toJson(const ZeltoMacMigrationEnvelope& envelope);

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceMigration.h"

// The migration service on the fake: eligibility, the account's signed
// steps (create, upload, preflight, import) and the public status and
// cancel. Each envelope's signature, body digest, installation key and
// destination are checked as a service would; chunks are kept by index and
// hash; there is one job per installation, snapshot and destination, and a
// request id seen before gets its first answer again with no second
// effect. The preflight checks the whole archive's pictures against the
// portable format's asset rules and blocks the import on the first that
// breaks one, as the service does. Faults are set per request.
class FakeServiceMigrationJobs {
public:
    enum class FaultKind {
        dropBefore,          // connection closed, nothing applied
        dropAfter,           // applied, then the connection closed
        refuse,              // answered with `status`, nothing applied
        malformed,           // applied, answered 200 with a body that is no status
        hold,                // applied, and no answer until the test releases it
        otherHash,           // applied, the answer names another snapshot hash
        otherChunkCount,     // ... another chunk count
        otherJobId,          // ... another job id
        repeatedIndex,       // ... a chunk index twice
        badReceiptSignature, // ... a receipt signed with another key
        wrongReceiptStatus,  // ... a receipt for the other outcome
    };
    struct Fault {
        FaultKind kind = FaultKind::dropBefore;
        int status = 500;
    };

    // One job of the fake, as the service keeps it.
    struct Job {
        QString id;
        QString installationId;
        QString snapshotHash;
        int64_t sourceRevision = 0;
        int64_t totalBytes = 0;
        int64_t chunkCount = 0;
        QString tenant;
        QString branch;
        QString registerId;
        QString state = QStringLiteral("uploading");
        std::map<int64_t, QByteArray> chunks;
        // Parts received again, byte for byte, after they were held.
        int64_t chunkResends = 0;
        int64_t processedItems = 0;
        int64_t totalItems = 0;
        bool blocked = false;
        // What its validation found: the SKU conflict setBlocking() asks
        // for, and the path of the first picture that breaks the format's
        // asset rules.
        bool skuTaken = false;
        std::optional<QString> brokenAsset;
        std::optional<QString> receiptId;
        std::optional<QByteArray> receipt;
    };

    FakeServiceMigrationJobs(FakeService& service, QString tenant = QStringLiteral("tdoc-1"),
                             QString branch = QStringLiteral("branch-1"), QString registerId = QStringLiteral("reg-1"));

    // The key a test pins so the fake's receipts pass.
    QString kid() const { return m_signer.kid(); }
    QString publicKey() const { return m_signer.publicKey(); }

    // The next request for `action` ("create", "upload", "preflight",
    // "import", "status", "cancel"), and for upload the chunk `chunk`
    // (any chunk when none), meets `fault`; once.
    void failNext(const QString& action, Fault fault, std::optional<int64_t> chunk = std::nullopt);
    bool hasPendingFaults() const { return !m_faults.empty(); }
    void clearFaults() { m_faults.clear(); }
    // Preflight answers blocked with a conflict and a SKU proposal.
    void setBlocking(bool blocking) { m_blocking = blocking; }
    // How many items one import request processes.
    void setImportStep(int64_t step) { m_importStep = step; }
    // The service forgets every job (as after losing its records).
    void forgetJobs() { m_jobs.clear(); }

    // Accepted requests by action, repeats of a request id not counted.
    int applied(const QString& action) const;
    // Requests that reached a route, by action, repeats included.
    int received(const QString& action) const;
    // Chunks received again after they were held.
    int chunkResends() const { return m_chunkResends; }
    // Imports that completed, by snapshot hash: a business imported twice
    // shows 2.
    const std::map<QString, int>& imports() const { return m_imports; }
    // The path of the first picture of `archive` that breaks the portable
    // format's asset rules ("assets" when the list itself does); nothing
    // when every picture passes. What preflight blocks the import on.
    static std::optional<QString> brokenAsset(const QByteArray& archive);
    // Told each import as it completes, with the archive its parts make.
    std::function<void(const Job& job, const QByteArray& archive)> imported;
    const std::vector<Job>& jobs() const { return m_jobs; }

private:
    struct Pending {
        QString action;
        std::optional<int64_t> chunk;
        Fault fault;
    };
    struct Outcome {
        FakeService::Reply reply;
        bool applied = false;
    };

    FakeService::Reply handle(const FakeService::Request& request, bool publicRoute);
    // Checks and applies one envelope; the reply body, or an HTTP refusal.
    Outcome apply(const JsonValue& envelope, const QString& action, const JsonValue& payload);
    JsonValue statusOf(const Job& job) const;
    QByteArray receiptFor(const Job& job, const QString& status, bool otherKey) const;
    Job* find(const QString& id);

    FakeService& m_service;
    QString m_tenant;
    QString m_branch;
    QString m_register;
    FakeServiceMigration m_signer;
    FakeServiceMigration m_stranger;
    std::vector<Job> m_jobs;
    // The first answer to each request id, and the content it was for.
    std::map<QString, std::pair<QByteArray, FakeService::Reply>> m_answers;
    std::map<QString, QString> m_installationKeys;
    std::vector<Pending> m_faults;
    std::map<QString, int> m_applied;
    std::map<QString, int> m_received;
    std::map<QString, int> m_imports;
    int m_chunkResends = 0;
    bool m_blocking = false;
    int64_t m_importStep = 2;
    int m_receipts = 0;
};

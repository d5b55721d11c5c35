#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/JsonValue.h"
#include "support/FakeService.h"
#include "support/FakeServiceWriteFault.h"

class FakeServiceOperations;

// The register configuration, configuration guide, terminal assignments
// and card-terminal providers of branch "branch-1" as the service keeps
// them, behind the routes of FakeServiceOperations. Each section is kept
// per level (the branch, the company, or the company-wide copy of cash and
// discounts) with the register's exact fields; the assignments carry a
// revision that a save must send back (409 otherwise); the providers answer
// whether they hold each credential, never the credential. Writes are
// counted by what they changed, so that a second application of the same
// change shows however it was sent.
class FakeServiceOperationSettings {
public:
    // Faults of FakeServiceWriteFault, and one of this fake's own: the
    // write applies and the reply names another branch.
    enum class Fault { none, dropBefore, dropAfter, conflict, serverError, malformed, hold, anotherBranch };

    explicit FakeServiceOperationSettings(FakeServiceOperations& operations);

    // The values of a section ("cash") at a level ("branch", "tenant" or
    // "global"). Money is kept as the service has it: integers, and the
    // approval threshold as a digit string.
    JsonValue& values(const QString& section, const QString& level);
    JsonValue steps = parseJson(R"({"business":"pending","payments":"pending","operations":"pending"})");
    bool onboardingManager = true;
    // The assignment document's parts; `revision` moves with every save.
    JsonValue terminals;
    JsonValue members;
    JsonValue assignments = parseJson(R"({"sharedTerminalKeys":[],"userAssignments":{},"pointTerminals":[]})");
    int revision = 1;
    // Stored provider settings by provider path suffix ("clip", "point").
    std::map<QString, JsonValue> providers;

    // What the next write (PUT or PATCH) meets, once.
    void failNextWrite(Fault fault) { m_fault = fault; }

    // Writes received (whatever became of them) and changes applied.
    int writeRequests() const { return m_writeRequests; }
    int appliedChanges() const { return m_applied; }
    // Every body of a provider write, as received.
    const QList<QByteArray>& providerBodies() const { return m_providerBodies; }
    // Any request not in the form the routes take (a branch query that
    // names another branch, a body that is not an object …).
    QStringList refusals;

private:
    FakeService::Reply configuration(const FakeService::Request& request);
    FakeService::Reply onboarding(const FakeService::Request& request);
    FakeService::Reply terminalAssignments(const FakeService::Request& request);
    FakeService::Reply provider(const FakeService::Request& request, const QString& which);
    // The fault's reply before a write applies, if it is one.
    std::optional<FakeService::Reply> before();
    FakeService::Reply after(const JsonValue& reply);
    JsonValue snapshot(const QString& section, const QString& level) const;
    JsonValue document() const;
    JsonValue onboardingRecord() const;
    JsonValue providerSummary(const QString& which) const;

    FakeServiceOperations& m_operations;
    std::map<std::pair<QString, QString>, JsonValue> m_values;
    Fault m_fault = Fault::none;
    Fault m_current = Fault::none;
    int m_writeRequests = 0;
    int m_applied = 0;
    QList<QByteArray> m_providerBodies;
};

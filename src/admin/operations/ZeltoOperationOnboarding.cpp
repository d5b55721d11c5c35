/*
 * Turns the service's reply about a branch's guide into a record and answers how far each step has
 * come. read() fills the record first and then runs the record's own status() and isReviewed()
 * over it, so a reply is returned only once it agrees with the scope and with itself. Steps are
 * looked up by the words rawValue() gives, so those words must stay equal to the keys of the
 * reply's "steps".
 */
#include "admin/operations/ZeltoOperationOnboarding.h"

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "connected/session/ZeltoConnectedJson.h"

using Onboarding = ZeltoOperationOnboarding;
using Step = ZeltoOperationOnboardingStep;
using namespace ZeltoConnectedJson;

QString rawValue(ZeltoOperationOnboardingStep step)
{
    switch (step) {
    case Step::business:
        return QStringLiteral("business");
    case Step::payments:
        return QStringLiteral("payments");
    case Step::operations:
        return QStringLiteral("operations");
    }
    return {};
}

QString title(ZeltoOperationOnboardingStep step)
{
    switch (step) {
    case Step::business:
        return QStringLiteral("Tu negocio");
    case Step::payments:
        return QStringLiteral("Formas de cobro");
    case Step::operations:
        return QStringLiteral("Reglas de operación");
    }
    return {};
}

std::optional<Onboarding::Status> Onboarding::status(Step step) const
{
    const auto found = steps.find(rawValue(step));
    if (found == steps.end())
        return std::nullopt;
    return found->second;
}

bool Onboarding::isReviewed(Step step) const
{
    // An absent step gives an empty optional, which never equals a status, so it counts as not
    // reviewed.
    return status(step) == Status::reviewed;
}

Onboarding Onboarding::read(const QByteArray& bytes, const ZeltoConnectedScope& scope)
{
    const JsonValue json = parseJson(bytes);
    object(json, "onboarding");
    requireUniqueKeys(json);
    Onboarding record;
    record.version = requiredInteger(json, "version");
    record.tenantDocumentId = requiredString(json, "tenantDocumentId");
    record.branchDocumentId = requiredString(json, "branchDocumentId");
    record.canManage = requiredBool(json, "canManage");
    record.completed = requiredBool(json, "completed");
    const JsonValue& steps = object(required(json, "steps"), "steps");
    requireUniqueKeys(steps);
    // Any key is stored here, even one that names no step; the count of entries below is what
    // refuses it.
    for (const auto& [key, value] : steps.object()) {
        const QString status = string(value, key);
        if (status == QLatin1String("pending"))
            record.steps[QString::fromStdString(key)] = Status::pending;
        else if (status == QLatin1String("reviewed"))
            record.steps[QString::fromStdString(key)] = Status::reviewed;
        else
            throw JsonError("unknown step status");
    }

    bool allReviewed = true;
    for (const Step step : kSteps)
        allReviewed = allReviewed && record.isReviewed(step);
    // The count and the lookups are both needed: business, payments and an unknown key also make
    // three entries, but leave operations without a status.
    const bool threeSteps = record.steps.size() == kSteps.size() && record.status(Step::business)
                            && record.status(Step::payments) && record.status(Step::operations);
    // `completed` must match the steps in both directions: true with one step pending is refused,
    // and so is false with all three reviewed.
    if (record.version != 1 || record.tenantDocumentId != scope.tenantDocumentID
        || record.branchDocumentId != scope.branchID || !threeSteps || record.completed != allReviewed)
        throw ZeltoOperationSettingsError::invalidResponse();
    return record;
}

#pragma once

#include <array>
#include <map>
#include <optional>

#include <QByteArray>
#include <QString>

#include "connected/session/ZeltoConnectedScope.h"

// The three steps of a branch's configuration guide.
enum class ZeltoOperationOnboardingStep { business, payments, operations };

QString rawValue(ZeltoOperationOnboardingStep step);
// "Tu negocio", "Formas de cobro", "Reglas de operación".
QString title(ZeltoOperationOnboardingStep step);

// A branch's progress through the guide, the reply to its read and to the
// review of a step.
struct ZeltoOperationOnboarding {
    enum class Status { pending, reviewed };

    static constexpr std::array<ZeltoOperationOnboardingStep, 3> kSteps{
        ZeltoOperationOnboardingStep::business, ZeltoOperationOnboardingStep::payments,
        ZeltoOperationOnboardingStep::operations};

    int64_t version = 1;
    QString tenantDocumentId;
    QString branchDocumentId;
    // Whether this user may mark steps reviewed.
    bool canManage = false;
    bool completed = false;
    // By the step's raw value.
    std::map<QString, Status> steps;

    bool operator==(const ZeltoOperationOnboarding&) const = default;

    bool isReviewed(ZeltoOperationOnboardingStep step) const;
    std::optional<Status> status(ZeltoOperationOnboardingStep step) const;

    // Decodes the reply and checks it is version 1 of the scope's company
    // and branch with exactly the three steps and a `completed` that agrees
    // with them. Throws JsonError for what does not decode (a status other
    // than "pending" and "reviewed" included), invalidResponse for the rest.
    static ZeltoOperationOnboarding read(const QByteArray& bytes, const ZeltoConnectedScope& scope);
};

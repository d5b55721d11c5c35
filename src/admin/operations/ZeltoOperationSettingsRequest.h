#pragma once

#include <functional>
#include <variant>

#include <qcoro/qcorotask.h>

#include "admin/ZeltoSettingsRequest.h"
#include "admin/operations/ZeltoOperationOnboarding.h"
#include "admin/operations/ZeltoOperationSettingsSection.h"
#include "admin/operations/ZeltoOperationSettingsValue.h"
#include "admin/operations/ZeltoTerminalAdminAssignmentsDraft.h"
#include "admin/operations/ZeltoTerminalAdminProviderDraft.h"
#include "connected/sale/wire/ZeltoConnectedTerminalProvider.h"
#include "connected/session/ZeltoConnectedScope.h"

// Every administration request of the operation settings and card-terminal
// panes, as a value; parameters() makes it the settings request the
// account checks against its allow-list and sends.
struct ZeltoOperationSettingsRequest {
    struct Configuration {
        ZeltoOperationSettingsSection section;
        bool global = false;
    };
    struct SaveConfiguration {
        ZeltoOperationSettingsSection section;
        bool global = false;
        ZeltoOperationSettingsValue::Object values;
    };
    struct ReviewOnboarding {
        ZeltoOperationOnboardingStep step;
    };
    struct SaveAssignments {
        QString revision;
        ZeltoTerminalAdminAssignmentsDraft draft;
    };
    struct Provider {
        ZeltoConnectedTerminalProvider provider;
    };
    struct SaveProvider {
        ZeltoConnectedTerminalProvider provider;
        ZeltoTerminalAdminProviderDraft draft;
    };
    struct Onboarding {};
    struct Assignments {};

    std::variant<Configuration, SaveConfiguration, ReviewOnboarding, SaveAssignments, Provider, SaveProvider,
                 Onboarding, Assignments>
        payload;

    // Method, path, query and body for the scope's branch. Throws
    // invalidResponse for a company-wide request of a section that has no
    // such level, and the draft encoders' refusals unchanged.
    ZeltoSettingsRequest parameters(const ZeltoConnectedScope& scope) const;

    // The two configuration requests: "PUT" with a body, "GET" without;
    // "branch" = "all" only for the company-wide level.
    static ZeltoSettingsRequest configurationRequest(ZeltoOperationSettingsSection section, bool global,
                                                     std::optional<QByteArray> body);
};

// Sends one administration request; the body of a 2xx reply, otherwise throws.
using ZeltoOperationSettingsTransport = std::function<QCoro::Task<QByteArray>(ZeltoOperationSettingsRequest)>;
// Reads the register's data again after a confirmed write; throws when it could not.
using ZeltoOperationSettingsDidSave = std::function<QCoro::Task<>()>;

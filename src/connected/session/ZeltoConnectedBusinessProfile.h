#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QUrl>

#include "connected/session/ZeltoConnectedJson.h"

// The onboarding profile the session context carries: whether the business
// is configured, at which level, in which revision, and the first task the
// service suggests to it.
struct ZeltoConnectedBusinessProfile {
    enum class Task { firstSale, prepareMenu, addService, createQuote, addCustomer, manageInventory };
    static QString rawValue(Task task);
    static std::optional<Task> fromRaw(const QString& raw);
    // The banner's sentence for the task.
    static QString title(Task task);
    // The banner's button; `hasItems` tells whether the order holds lines.
    static QString action(Task task, bool hasItems);
    // The tasks only an operator who may change the catalog is offered.
    static bool needsCatalogPermissions(Task task);

    QString status;
    std::optional<QString> scope;
    int64_t revision = 0;
    std::optional<Task> firstTask;

    // The task to offer an operator with these rights, or none.
    std::optional<Task> eligibleTask(bool canManageCatalog, bool canSell) const;

    // The web page the menu task opens: the company's stock page when its
    // subdomain is one valid host label, otherwise the web session page.
    static QUrl catalogURL(const std::optional<QString>& subdomain);
    // The deployment's web hosts, set when the program is built.
    static QString tenantDomain();
    static QString webApplicationHost();

    bool operator==(const ZeltoConnectedBusinessProfile&) const = default;
};

// A missing required key, a wrong type or an unknown task throws JsonError.
// Texts are kept in canonical composition, so that two spellings of one text
// compare equal.
template <>
ZeltoConnectedBusinessProfile ZeltoConnectedJson::fromJson<ZeltoConnectedBusinessProfile>(const JsonValue& json);

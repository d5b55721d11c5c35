#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// The onboarding profile the session context carries.
struct ZeltoConnectedBusinessProfile {
    enum class Task { firstSale, prepareMenu, addService, createQuote, addCustomer, manageInventory };
    static QString rawValue(Task task);
    static std::optional<Task> fromRaw(const QString& raw);

    QString status;
    std::optional<QString> scope;
    int64_t revision = 0;
    std::optional<Task> firstTask;

    bool operator==(const ZeltoConnectedBusinessProfile&) const = default;
};

// A missing required key, a wrong type or an unknown task throws JsonError.
template <>
ZeltoConnectedBusinessProfile ZeltoConnectedJson::fromJson<ZeltoConnectedBusinessProfile>(const JsonValue& json);

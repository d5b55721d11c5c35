#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "connected/session/ZeltoConnectedJson.h"

// The register's cash shift as the catalog reads it. `isOpen` is the one rule
// by which every connected area decides that the register's shift is open.
struct ZeltoConnectedShift {
    static constexpr int64_t kLargestAmount = 1'000'000'000'000;

    QString documentID;
    QString sessionStatus;
    std::optional<QString> closureStatus;
    std::optional<QString> approvalStatus;
    bool hasPendingClose = false;
    // Exactly as sent; not parsed.
    std::optional<QString> openedAt;
    std::optional<int64_t> openingCashCents;
    std::optional<int64_t> sequenceNumber;
    std::optional<QString> branchID;
    std::optional<QString> registerID;
    std::optional<QString> registerBranchID;

    const QString& id() const { return documentID; }
    // Status "open", not closing, no close awaiting approval and none pending.
    bool isOpen() const;

    // An amount the service may send as a number or as a text of digits:
    // nothing for a missing key or null; a number in 0…10^12 as it is; else a
    // text of digits up to 10^12 (ZeltoConnectedCatalogError::invalidResponse
    // otherwise); a value that is neither fails the read (JsonError).
    static std::optional<int64_t> integer(const JsonValue& object, std::string_view key);

    bool operator==(const ZeltoConnectedShift&) const = default;
};

// Throws ZeltoConnectedCatalogError (invalidResponse) for an empty document id
// or status and a broken amount text, JsonError for a missing or mistyped key.
// "branch" and "register" may come flat or wrapped in "data"/"attributes".
template <>
ZeltoConnectedShift ZeltoConnectedJson::fromJson<ZeltoConnectedShift>(const JsonValue& json);

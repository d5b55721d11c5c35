#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// The result of a cash close as the screens hold it; a plain value a screen
// may also build (the local register's report builds one from its shift).
struct ZeltoConnectedCashClosure {
    int64_t expectedCents = 0;
    int64_t countedCents = 0;
    int64_t differenceCents = 0;
    QString note;
    // ISO 8601 text, as the service gave it.
    std::optional<QString> closedAt;
    // "approved" for a close a supervisor authorised.
    std::optional<QString> approvalStatus;
    std::optional<QString> sessionID;
    // The shift's opening float and cash sales where they are known: the
    // report then leads from them to the expected cash, whatever moved the
    // drawer besides the sales shown as the rest.
    std::optional<int64_t> openingCents;
    std::optional<int64_t> cashSalesCents;

    bool operator==(const ZeltoConnectedCashClosure&) const = default;
};

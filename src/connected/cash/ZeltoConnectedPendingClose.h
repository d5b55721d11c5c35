#pragma once

#include <cstdint>
#include <optional>

#include <QString>

// A close request waiting for authorisation, as the decision panel shows it.
struct ZeltoConnectedPendingClose {
    int64_t expectedCents = 0;
    int64_t countedCents = 0;
    int64_t differenceCents = 0;
    QString note;
    std::optional<QString> requestedAt;
    // The cashier who asked.
    std::optional<QString> requestedBy;

    bool operator==(const ZeltoConnectedPendingClose&) const = default;
};

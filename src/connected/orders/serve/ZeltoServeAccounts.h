#pragma once

#include <optional>
#include <vector>

#include <QByteArray>

#include "connected/orders/serve/ZeltoServeAccount.h"

// The branch's open table accounts as the accounts read answers them (the
// reply's top-level object, no envelope).
struct ZeltoServeAccounts {
    bool enabled = false;
    std::optional<int64_t> amountSplitVersion;
    std::vector<ZeltoServeAccount> accounts;

    // The service splits by a typed amount only under contract version 1.
    bool supportsAmount() const { return amountSplitVersion == 1; }

    // Straight from the reply's bytes into the records. Unlisted keys are
    // passed over, optional ones may be null; a missing or null required
    // key, a value of another JSON type (a number written as a string
    // included), an unknown round status or one bad element anywhere throws
    // JsonError: nothing is skipped.
    static ZeltoServeAccounts decode(const QByteArray& reply);

    bool operator==(const ZeltoServeAccounts&) const = default;
};

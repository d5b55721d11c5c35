#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "connected/directory/ZeltoDirectoryStockInput.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "connected/session/ZeltoConnectedOwner.h"

// The service's record of an applied stock movement.
struct ZeltoDirectoryStockReceipt {
    QString requestId;
    QString productDocumentId;
    QString tenantDocumentId;
    QString branchDocumentId;
    QString actorId;
    QString source;
    // Signed: negative for an exit.
    int64_t delta = 0;
    int64_t quantityBefore = 0;
    int64_t quantityAfter = 0;
    QString reason;
    std::optional<int64_t> unitCostCents;

    // Throws ZeltoDirectoryError::uncertain unless this is the receipt of
    // `input` made by `owner`, its arithmetic exact.
    void validate(const ZeltoDirectoryStockInput& input, const ZeltoConnectedOwner& owner) const;

    bool operator==(const ZeltoDirectoryStockReceipt&) const = default;
};

template <>
ZeltoDirectoryStockReceipt ZeltoConnectedJson::fromJson<ZeltoDirectoryStockReceipt>(const JsonValue& json);
// The same keys, for the fake service and its tests.
JsonValue toJson(const ZeltoDirectoryStockReceipt& receipt);

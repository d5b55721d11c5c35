#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QUuid>

#include "connected/catalog/ZeltoConnectedProduct.h"
#include "connected/sale/wire/ZeltoConnectedCheckoutCustomer.h"
#include "connected/orders/ZeltoConnectedOrderDiscount.h"
#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"
#include "platform/ZeltoClock.h"

// One working order of a connected register.
struct ZeltoConnectedOrderDraft {
    struct Line {
        // The catalog article as it was when the line was added.
        ZeltoConnectedProduct product;
        int64_t quantity = 0;
        std::optional<int64_t> quickID;
        std::optional<int64_t> costCents;
        std::optional<int64_t> unitPriceOverride;
        std::optional<QString> serviceStaffID;
        std::optional<ZeltoDate> serviceAppointment;
        std::optional<int64_t> importedBasePriceCents;

        bool operator==(const Line&) const = default;
    };

    QUuid id;
    ZeltoDate updatedAt;
    std::vector<Line> lines;
    std::optional<ZeltoConnectedCheckoutCustomer> customer;
    QString note;
    bool quoteOnly = false;
    std::optional<bool> stockException;
    std::optional<ZeltoConnectedOrderDiscount> discount;
    std::optional<QString> discountReason;
    std::optional<ZeltoConnectedServeDiscountApproval> approval;

    // An empty order with a new random id, updated now.
    static ZeltoConnectedOrderDraft make(const ZeltoClock& clock);
    // The total quantity of its lines.
    int64_t units() const;

    bool operator==(const ZeltoConnectedOrderDraft&) const = default;
};

// A table-service account or a kiosk order put on hold at the register.
struct ZeltoConnectedHeldCounterOrder {
    enum class Kind { serve, kiosk };

    Kind kind = Kind::serve;
    QString reference;
    QString label;
    ZeltoDate heldAt;
    std::optional<ZeltoConnectedCheckoutCustomer> customer;

    // "serve:" or "kiosk:" followed by the reference.
    QString id() const;
    static QString rawValue(Kind kind);

    bool operator==(const ZeltoConnectedHeldCounterOrder&) const = default;
};

// The stored working orders of one operator at one register.
struct ZeltoConnectedOrderDrafts {
    int64_t revision = 0;
    ZeltoConnectedOrderDraft active;
    std::vector<ZeltoConnectedOrderDraft> held;
    std::optional<std::vector<ZeltoConnectedHeldCounterOrder>> heldCounters;
    // Record identifier of the free local mode → working order created from it.
    std::optional<std::map<QString, QUuid>> importedOrders;
    // Upper-case UUID text of an offline preparation → working order restored from it.
    std::optional<std::map<QString, QUuid>> offlineRecoveries;

    // Revision 0, a new empty active order and nothing else.
    static ZeltoConnectedOrderDrafts make(const ZeltoClock& clock);
    // The store's limits: held counters, held orders, lines, quantities,
    // notes, identifiers and the branch of every non-global article.
    bool isValid(const QString& branchID) const;
    // 1 to 200 UTF-8 bytes, no blanks at either end, no control or format
    // character anywhere: the test of references, customer and device ids.
    static bool validIdentifier(const QString& text);

    bool operator==(const ZeltoConnectedOrderDrafts&) const = default;
};

// The product snapshot of a working order's line: every article field under
// the key the catalog reader takes back.
JsonValue productSnapshot(const ZeltoConnectedProduct& product);

JsonValue toJson(const ZeltoConnectedOrderDraft& draft);
JsonValue toJson(const ZeltoConnectedHeldCounterOrder& order);
JsonValue toJson(const ZeltoConnectedOrderDrafts& drafts);

// Strict about the keys each record lists, deaf to the others; `null` is an
// absent optional. Throws JsonError or the catalog's error for a product.
template <>
ZeltoConnectedOrderDrafts ZeltoConnectedJson::fromJson<ZeltoConnectedOrderDrafts>(const JsonValue& json);

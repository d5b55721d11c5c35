#pragma once

#include <optional>

#include <QString>
#include <QUuid>

#include "connected/orders/ZeltoConnectedOrderDrafts.h"

// The sheet over the register's counter: one at a time, told apart by its
// identity, so that a sheet with another identity replaces the one shown.
struct ZeltoConnectedCounterSheet {
    enum class Case { serveAccount, quickNumber, linkedOrder, heldCounter, serve, kiosk, quickProduct };

    // The panel a sheet shows, with what it reopens.
    enum class Panel { serve, kiosk, linkedOrder, quickNumber, quickProduct };
    struct Route {
        Panel panel = Panel::serve;
        // The table account, kiosk folio or order the panel opens on.
        std::optional<QString> resume;
        bool operator==(const Route&) const = default;
    };

    Case kind = Case::serve;
    // The table account (serveAccount) or the order document id (linkedOrder).
    QString id;
    // The working order the quick-number bar was opened for.
    QUuid orderID;
    bool readOnly = false;
    std::optional<ZeltoConnectedHeldCounterOrder> held;

    static ZeltoConnectedCounterSheet serveAccount(const QString& accountID)
    {
        return {Case::serveAccount, accountID, {}, false, std::nullopt};
    }
    static ZeltoConnectedCounterSheet quickNumber(const QUuid& orderID)
    {
        return {Case::quickNumber, {}, orderID, false, std::nullopt};
    }
    static ZeltoConnectedCounterSheet linkedOrder(const QString& orderID, bool readOnly)
    {
        return {Case::linkedOrder, orderID, {}, readOnly, std::nullopt};
    }
    static ZeltoConnectedCounterSheet heldCounter(const ZeltoConnectedHeldCounterOrder& order)
    {
        return {Case::heldCounter, {}, {}, false, order};
    }
    static ZeltoConnectedCounterSheet of(Case kind) { return {kind, {}, {}, false, std::nullopt}; }

    // "serve-account-<id>", "quick-number", "counter-order-<id>-<true|false>",
    // "held-<serve|kiosk>:<reference>", "serve", "kiosk", "quick-product".
    QString identity() const;
    Route route() const;

    bool operator==(const ZeltoConnectedCounterSheet&) const = default;
};

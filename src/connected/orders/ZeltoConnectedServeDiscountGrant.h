#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"
#include "connected/orders/ZeltoConnectedServeDiscountQuote.h"
#include "connected/session/ZeltoConnectedOwner.h"

class ZeltoConnectedServeDiscountClient;

// An approved approval bound to one priced quote, one operator and this
// installation. Only the approval client issues one.
class ZeltoConnectedServeDiscountGrant {
public:
    const ZeltoConnectedServeDiscountApproval& approval() const { return m_approval; }
    const ZeltoConnectedServeDiscountQuote& quote() const { return m_quote; }
    const ZeltoConnectedDestination& destination() const { return m_owner.destination; }
    const QString& deviceID() const { return m_owner.deviceID; }

    // Whether the grant still covers the pre-check about to be charged: the
    // same operator on the same installation, an approval still approved
    // and unconsumed at `now`, and a quote rebuilt from the reply and the
    // hand-off equal to the granted one in every field.
    bool applies(const QByteArray& quoteResponse, const ZeltoConnectedServeHandoff& handoff,
                 const std::optional<ZeltoConnectedOwner>& owner, const QDateTime& now) const;

    bool operator==(const ZeltoConnectedServeDiscountGrant&) const = default;

private:
    friend class ZeltoConnectedServeDiscountClient;
    ZeltoConnectedServeDiscountGrant(ZeltoConnectedServeDiscountApproval approval, ZeltoConnectedServeDiscountQuote quote,
                                     ZeltoConnectedOwner owner)
        : m_approval(std::move(approval)), m_quote(std::move(quote)), m_owner(std::move(owner))
    {
    }

    ZeltoConnectedServeDiscountApproval m_approval;
    ZeltoConnectedServeDiscountQuote m_quote;
    ZeltoConnectedOwner m_owner;
};

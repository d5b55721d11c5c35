#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/ZeltoConnectedServeDiscountApproval.h"
#include "connected/orders/ZeltoConnectedServeDiscountGrant.h"
#include "connected/orders/ZeltoConnectedServeDiscountList.h"
#include "connected/orders/ZeltoConnectedServeDiscountMutation.h"
#include "connected/orders/ZeltoConnectedServeDiscountQuote.h"
#include "connected/session/ZeltoConnectedOwner.h"

class ZeltoClock;

// The register's one way to discount approvals, for one operator: asks for
// them, reads and verifies the lists, decides and cancels, remembers which
// approval answers which table pre-check and turns an approved one into a
// grant. Nothing read from the service is trusted before it passed the
// acceptance test and matched what was asked. Main thread only.
class ZeltoConnectedServeDiscountClient {
public:
    // Reads one list; performs one write (its destination's refusals
    // surface before anything is sent). Both return the 2xx reply body and
    // are bound to `owner` by whoever makes the client.
    using Read = std::function<QCoro::Task<QByteArray>(ZeltoConnectedServeDiscountList)>;
    using Write = std::function<QCoro::Task<QByteArray>(ZeltoConnectedServeDiscountMutation)>;

    struct Inbox {
        struct Policy {
            bool enabled = false;
            int64_t maxDiscountBasisPoints = 0;
            std::map<QString, int64_t> roleAutoApprovalBasisPoints;
            bool operator==(const Policy&) const = default;
        };
        struct Metadata {
            ZeltoConnectedServeDiscountList scope = ZeltoConnectedServeDiscountList::mine;
            QString branchDocumentId;
            bool canApprove = false;
            std::optional<Policy> policy;
            std::optional<QString> userRole;
            bool operator==(const Metadata&) const = default;
        };
        std::vector<ZeltoConnectedServeDiscountApproval> data;
        Metadata meta;
        bool operator==(const Inbox&) const = default;
    };

    // What the organisation's rules say of an order's discount for the
    // operator they were read for.
    struct Standing {
        enum class Need { none, approval, refused };
        Need need = Need::none;
        // The discount against the lines' gross, rounded half up.
        int64_t basisPoints = 0;
        // What the operator's role may give alone, and the most anyone may.
        int64_t ownLimitBasisPoints = 0;
        int64_t maximumBasisPoints = 0;
        bool operator==(const Standing&) const = default;
    };

    ZeltoConnectedServeDiscountClient(ZeltoConnectedOwner owner, Read read, Write write, const ZeltoClock& clock);

    // The standing of `lines` under the rules `meta` states; nothing when no
    // line is discounted or the rules are off. invalidResponse for rules
    // without a policy or a role, or lines the service could not take.
    static std::optional<Standing> standing(const Inbox::Metadata& meta, const std::vector<ZeltoConnectedSaleItem>& lines);
    // The refusal of a discount above the organisation's maximum, naming it.
    static QString overMaximum(int64_t maximumBasisPoints);

    const ZeltoConnectedOwner& owner() const { return m_owner; }

    // Asks for an approval of a table pre-check's quote and remembers it.
    QCoro::Task<ZeltoConnectedServeDiscountApproval> request(ZeltoConnectedServeDiscountQuote quote, QString reason);
    // Asks for an approval of an order discount; nothing when the service
    // needs none. Nothing is remembered.
    QCoro::Task<std::optional<ZeltoConnectedServeDiscountApproval>> requestForSale(
        std::vector<ZeltoConnectedSaleItem> lines, QString reason);
    // At charge time: the approval id to send with the sale, or nothing when
    // the sale needs none. The policy and the approval's status are read
    // fresh every time.
    QCoro::Task<std::optional<QString>> validateForSale(std::vector<ZeltoConnectedSaleItem> lines,
                                                        std::optional<ZeltoConnectedServeDiscountApproval> approval);
    QCoro::Task<Inbox> inbox(ZeltoConnectedServeDiscountList list);
    std::optional<ZeltoConnectedServeDiscountApproval> tracked(const ZeltoConnectedServeDiscountQuote& quote) const;
    QCoro::Task<ZeltoConnectedServeDiscountApproval> refresh(ZeltoConnectedServeDiscountApproval approval,
                                                             ZeltoConnectedServeDiscountQuote quote);
    std::optional<ZeltoConnectedServeDiscountGrant> grant(const ZeltoConnectedServeDiscountQuote& quote,
                                                          const ZeltoConnectedServeDiscountApproval& approval) const;
    QCoro::Task<> decide(ZeltoConnectedServeDiscountApproval approval, Inbox inbox,
                         ZeltoConnectedServeDiscountDecision decision, QString comment);
    QCoro::Task<> cancel(ZeltoConnectedServeDiscountApproval approval);
    bool isRequester(const ZeltoConnectedServeDiscountApproval& approval) const;

private:
    struct Ticket {
        ZeltoConnectedServeDiscountQuote quote;
        ZeltoConnectedServeDiscountApproval approval;
    };
    static constexpr size_t kTicketLimit = 24;

    void check(const ZeltoConnectedServeDiscountApproval& approval, const ZeltoConnectedServeDiscountQuote& quote) const;
    void remember(const ZeltoConnectedServeDiscountApproval& approval, const ZeltoConnectedServeDiscountQuote& quote);

    ZeltoConnectedOwner m_owner;
    Read m_read;
    Write m_write;
    const ZeltoClock& m_clock;
    std::vector<Ticket> m_tickets;
};

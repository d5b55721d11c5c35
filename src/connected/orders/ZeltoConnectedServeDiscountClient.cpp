/*
 * Asks for discount approvals, reads their lists, decides and cancels them through two injected
 * callables, one for reading and one for writing. Replies are decoded, then compared with the
 * owner's branch and with what was asked; a mismatch ends in invalidResponse. Approvals obtained
 * for a table quote are kept as tickets: request() and refresh() store them, cancel() updates
 * them, and grant() needs the ticket to equal the approval it is handed. Approvals for a sale
 * leave no ticket, so validateForSale() looks them up in a freshly read list.
 */
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"

#include <algorithm>
#include <set>

#include <QRegularExpression>

#include "connected/orders/ZeltoConnectedServeDiscountError.h"
#include "connected/orders/ZeltoConnectedServeDiscountWire.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"

namespace {

using Approval = ZeltoConnectedServeDiscountApproval;
using Client = ZeltoConnectedServeDiscountClient;
using Error = ZeltoConnectedServeDiscountError;
using List = ZeltoConnectedServeDiscountList;
using namespace ZeltoConnectedJson;
namespace Wire = ZeltoConnectedServeDiscountWire;

// Marked noreturn so that callers can use a value straight after the test that rejects its
// absence.
[[noreturn]] void fail(Error::Case kind)
{
    throw Error(kind);
}

const QString kNeedsApproval = QStringLiteral("Este descuento requiere autorización. Consulta Funciones de venta.");

}  // namespace

ZeltoConnectedServeDiscountClient::ZeltoConnectedServeDiscountClient(ZeltoConnectedOwner owner, Read read, Write write,
                                                                     const ZeltoClock& clock)
    : m_owner(std::move(owner)), m_read(std::move(read)), m_write(std::move(write)), m_clock(clock)
{
}

// The owner's user id is text and the approval's is an integer, so they are compared as numbers:
// "+42" and "042" both match 42. Text that is no decimal number, or one beyond 64 bits, matches no
// requester.
bool ZeltoConnectedServeDiscountClient::isRequester(const Approval& approval) const
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    QString text = m_owner.destination.userId;
    if (!decimal.match(text).hasMatch())
        return false;
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok, 10);
    return ok && id == approval.requester.id;
}

// An approval carries no register, so the register is checked on the quote's side. All three
// amounts must agree: an equal percentage on a different gross is still another request.
void ZeltoConnectedServeDiscountClient::check(const Approval& approval, const ZeltoConnectedServeDiscountQuote& quote) const
{
    approval.validate(m_owner.destination.branchId);
    if (!isRequester(approval) || quote.registerID != m_owner.destination.registerId
        || approval.grossCents != quote.grossCents || approval.discountCents != quote.discountCents
        || approval.discountBasisPoints != quote.discountBasisPoints)
        fail(Error::Case::invalidResponse);
}

// Keeps one ticket per quote, the newest at the back. Fullness is measured after the quote's old
// ticket is gone: with 24 tickets a known quote is replaced and nothing else is lost, while a new
// quote makes 25 and pushes out the oldest.
void ZeltoConnectedServeDiscountClient::remember(const Approval& approval, const ZeltoConnectedServeDiscountQuote& quote)
{
    std::erase_if(m_tickets, [&](const Ticket& ticket) { return ticket.quote == quote; });
    const bool full = m_tickets.size() >= kTicketLimit;
    m_tickets.push_back({quote, approval});
    if (full)
        m_tickets.erase(m_tickets.begin());
}

// The approval is remembered last, so a reply that fails any of the tests leaves no ticket behind.
QCoro::Task<Approval> ZeltoConnectedServeDiscountClient::request(ZeltoConnectedServeDiscountQuote quote, QString reason)
{
    // A quote priced for another register is refused before anything is sent.
    if (quote.registerID != m_owner.destination.registerId)
        throw ZeltoConnectedError::invalidScope();
    auto writing = m_write(ZeltoConnectedServeDiscountMutation::request(quote.lines, reason));
    const QByteArray body = co_await writing;
    // A reply without an approval means that none is needed. As the quote was brought here because
    // it needed one, that is reported as a change of policy or discount.
    const std::optional<Approval> approval = decodedReply([&] { return Wire::created(body); });
    if (!approval)
        fail(Error::Case::changed);
    check(*approval, quote);
    const auto status = approval->effectiveStatus(m_clock.now());
    // An approval may come back already approved. The consumption time is tested apart from the
    // status, so a used approval is refused even while its status still reads approved.
    if ((status != Approval::Status::pending && status != Approval::Status::approved) || approval->consumedAt)
        fail(Error::Case::approvalUnavailable);
    remember(*approval, quote);
    co_return *approval;
}

// There is no quote here, so check() cannot be used: only branch, requester, gross and discount
// are compared. The status is not judged, and the caller may receive an approval in any state.
QCoro::Task<std::optional<Approval>> ZeltoConnectedServeDiscountClient::requestForSale(
    std::vector<ZeltoConnectedSaleItem> lines, QString reason)
{
    // Taken from the same lines that are sent, to compare the reply's amounts with them.
    const auto [gross, discount] = ZeltoConnectedServeDiscountMutation::metrics(lines);
    auto writing = m_write(ZeltoConnectedServeDiscountMutation::request(lines, reason));
    const QByteArray body = co_await writing;
    std::optional<Approval> approval = decodedReply([&] { return Wire::created(body); });
    if (!approval)
        co_return std::nullopt;
    approval->validate(m_owner.destination.branchId);
    if (!isRequester(*approval) || approval->grossCents != gross || approval->discountCents != discount)
        fail(Error::Case::invalidResponse);
    co_return approval;
}

std::optional<Client::Standing> ZeltoConnectedServeDiscountClient::standing(const Inbox::Metadata& meta,
                                                                             const std::vector<ZeltoConnectedSaleItem>& lines)
{
    // Undiscounted lines return before the rules are looked at, so a missing policy or role does
    // not fail them.
    if (std::none_of(lines.begin(), lines.end(), [](const auto& line) { return line.discountCents.value_or(0) > 0; }))
        return std::nullopt;
    const auto [gross, discount] = ZeltoConnectedServeDiscountMutation::metrics(lines);
    if (!meta.policy || !meta.userRole)
        fail(Error::Case::invalidResponse);
    const Inbox::Policy& policy = *meta.policy;
    // Besides switched-off rules this keeps a zero gross away from the division below.
    if (!policy.enabled || gross <= 0)
        return std::nullopt;
    Standing judged;
    // Adding half the gross before the division rounds half up: 500 off 3000 gives (5000000 +
    // 1500) / 3000 = 1667. The product is formed in 128 bits because cents times 10000 could
    // overflow 64.
    judged.basisPoints = static_cast<int64_t>((static_cast<__int128>(discount) * 10'000 + gross / 2) / gross);
    judged.maximumBasisPoints = policy.maxDiscountBasisPoints;
    // A role the rules do not list gives nothing alone.
    const auto role = policy.roleAutoApprovalBasisPoints.find(*meta.userRole);
    judged.ownLimitBasisPoints = role != policy.roleAutoApprovalBasisPoints.end() ? role->second : 0;
    // The maximum is tested first, so a role limit above it gives no extra room. Reaching a limit
    // exactly is allowed: with an own limit of 1000 and a maximum of 2000, 1000 needs nothing,
    // 1500 needs approval and 2001 is refused.
    if (judged.basisPoints > judged.maximumBasisPoints)
        judged.need = Standing::Need::refused;
    else if (judged.basisPoints > judged.ownLimitBasisPoints)
        judged.need = Standing::Need::approval;
    return judged;
}

QString ZeltoConnectedServeDiscountClient::overMaximum(int64_t maximumBasisPoints)
{
    return QStringLiteral("El descuento supera el máximo permitido por la organización (%1).")
        .arg(ZeltoMoney::percentText(maximumBasisPoints));
}

// The approval passed in only says which request is meant; its status and consumption are taken
// from the list read here.
QCoro::Task<std::optional<QString>> ZeltoConnectedServeDiscountClient::validateForSale(
    std::vector<ZeltoConnectedSaleItem> lines, std::optional<Approval> approval)
{
    if (std::none_of(lines.begin(), lines.end(), [](const auto& line) { return line.discountCents.value_or(0) > 0; }))
        co_return std::nullopt;
    const auto [gross, discount] = ZeltoConnectedServeDiscountMutation::metrics(lines);
    auto reading = inbox(List::mine);
    const Inbox mine = co_await reading;
    const std::optional<Standing> judged = standing(mine.meta, lines);
    if (!judged || judged->need == Standing::Need::none)
        co_return std::nullopt;
    if (judged->need == Standing::Need::refused)
        throw ZeltoError::invalid(overMaximum(judged->maximumBasisPoints));
    if (!approval)
        throw ZeltoError::invalid(kNeedsApproval);
    // Matched on the whole request and not just the id, so a listed approval with other amounts or
    // another expiry does not count.
    const auto found = std::find_if(mine.data.begin(), mine.data.end(),
                                    [&](const Approval& listed) { return listed.matchesRequest(*approval); });
    // The end test must come first, as the later ones dereference the result. Comparing the
    // amounts with the current lines stops an approval from covering an order edited since.
    if (found == mine.data.end() || approval->grossCents != gross || approval->discountCents != discount
        || found->effectiveStatus(m_clock.now()) != Approval::Status::approved || found->consumedAt)
        throw ZeltoError::invalid(kNeedsApproval);
    co_return found->documentId;
}

// The list is accepted or refused as a whole: one bad entry fails the read.
QCoro::Task<Client::Inbox> ZeltoConnectedServeDiscountClient::inbox(List list)
{
    auto reading = m_read(list);
    const QByteArray body = co_await reading;
    Inbox result = decodedReply([&] { return Wire::inbox(body); });
    const QString& branchID = m_owner.destination.branchId;
    std::set<QString> ids;
    for (const Approval& approval : result.data)
        ids.insert(approval.documentId);
    // Duplicates show as a smaller set: ids A, B, A give two set entries for three approvals.
    if (result.meta.scope != list || result.meta.branchDocumentId != branchID || result.data.size() > 100
        || ids.size() != result.data.size())
        fail(Error::Case::invalidResponse);
    // An operator without the right to approve still gets the metadata back, so the caller can see
    // that the right is gone; entries in such a list contradict it.
    if (list == List::pending && !result.meta.canApprove) {
        if (!result.data.empty())
            fail(Error::Case::invalidResponse);
        co_return result;
    }
    for (const Approval& approval : result.data) {
        approval.validate(branchID);
        if (list == List::mine && !isRequester(approval))
            fail(Error::Case::invalidResponse);
    }
    co_return result;
}

// Answers from memory without asking the service, so the status is the one last stored.
std::optional<Approval> ZeltoConnectedServeDiscountClient::tracked(const ZeltoConnectedServeDiscountQuote& quote) const
{
    const auto found = std::find_if(m_tickets.rbegin(), m_tickets.rend(),
                                    [&](const Ticket& ticket) { return ticket.quote == quote; });
    if (found == m_tickets.rend())
        return std::nullopt;
    return found->approval;
}

QCoro::Task<Approval> ZeltoConnectedServeDiscountClient::refresh(Approval approval, ZeltoConnectedServeDiscountQuote quote)
{
    auto reading = inbox(List::mine);
    const Inbox mine = co_await reading;
    const auto found = std::find_if(mine.data.begin(), mine.data.end(),
                                    [&](const Approval& listed) { return listed.documentId == approval.documentId; });
    if (found == mine.data.end()) {
        // Both quote and id must match, so a newer approval remembered for the same quote keeps
        // its ticket.
        std::erase_if(m_tickets, [&](const Ticket& ticket) {
            return ticket.quote == quote && ticket.approval.documentId == approval.documentId;
        });
        fail(Error::Case::approvalUnavailable);
    }
    check(*found, quote);
    if (!found->matchesRequest(approval))
        fail(Error::Case::invalidResponse);
    // Replaces the ticket with the status just read; from then on grant() accepts this copy and no
    // older one that differs.
    remember(*found, quote);
    co_return *found;
}

// The approval must equal its ticket in every field: a copy still pending after refresh() stored
// it as approved gets no grant. Expiry is judged again by the clock, as the ticket may have aged.
std::optional<ZeltoConnectedServeDiscountGrant> ZeltoConnectedServeDiscountClient::grant(
    const ZeltoConnectedServeDiscountQuote& quote, const Approval& approval) const
{
    const std::optional<Approval> remembered = tracked(quote);
    if (!remembered || *remembered != approval || approval.effectiveStatus(m_clock.now()) != Approval::Status::approved
        || approval.consumedAt)
        return std::nullopt;
    return ZeltoConnectedServeDiscountGrant(approval, quote, m_owner);
}

QCoro::Task<> ZeltoConnectedServeDiscountClient::decide(Approval approval, Inbox inbox,
                                                        ZeltoConnectedServeDiscountDecision decision, QString comment)
{
    // Compared in full, so an approval that differs from its entry in the list it was offered from
    // cannot be decided.
    const bool listed = std::find(inbox.data.begin(), inbox.data.end(), approval) != inbox.data.end();
    if (!inbox.meta.canApprove || inbox.meta.scope != List::pending
        || inbox.meta.branchDocumentId != m_owner.destination.branchId || !listed || isRequester(approval)
        || approval.effectiveStatus(m_clock.now()) != Approval::Status::pending)
        fail(Error::Case::forbidden);
    auto writing = m_write(ZeltoConnectedServeDiscountMutation::decision(approval.documentId, decision, comment));
    const QByteArray body = co_await writing;
    const Approval updated = decodedReply([&] { return Wire::updated(body); });
    updated.validate(m_owner.destination.branchId);
    const auto expected = decision == ZeltoConnectedServeDiscountDecision::approved ? Approval::Status::approved
                                                                                     : Approval::Status::rejected;
    // These tests run after the write, so an invalidResponse here does not mean that the service
    // left the approval undecided.
    if (!updated.matchesRequest(approval) || updated.status != expected)
        fail(Error::Case::invalidResponse);
}

// Only the requester may cancel, and only while the approval is pending and unexpired; decide()
// demands the opposite, someone other than the requester.
QCoro::Task<> ZeltoConnectedServeDiscountClient::cancel(Approval approval)
{
    approval.validate(m_owner.destination.branchId);
    if (!isRequester(approval) || approval.effectiveStatus(m_clock.now()) != Approval::Status::pending)
        fail(Error::Case::forbidden);
    auto writing = m_write(ZeltoConnectedServeDiscountMutation::cancel(approval.documentId));
    const QByteArray body = co_await writing;
    const Approval updated = decodedReply([&] { return Wire::updated(body); });
    updated.validate(m_owner.destination.branchId);
    if (!updated.matchesRequest(approval) || updated.status != Approval::Status::cancelled)
        fail(Error::Case::invalidResponse);
    // Every ticket holding this approval takes the cancelled copy, so tracked() shows the
    // cancellation and grant() refuses.
    for (Ticket& ticket : m_tickets)
        if (ticket.approval.documentId == approval.documentId)
            ticket.approval = updated;
}

/*
 * Follows the cash shift of one register on a remote service and carries out its openings,
 * movements, counts, closes, decisions and revisions. Reads end in reload(), which turns them into
 * one observable state. Writes to the service run inside operation(), one at a time and followed
 * by a reload, and go out through sendOnce(), which claims a journal entry first and settles it by
 * the reply. An unclear reply leaves the entry pending, and further writes stay blocked until
 * reconcile() finds its event or releaseUnapplied() drops it. Suspended work watches m_life, which
 * the destructor cancels.
 */
#include "connected/cash/ZeltoConnectedCashModel.h"

#include <algorithm>
#include <set>

#include "connected/cash/ZeltoCashDay.h"
#include "connected/cash/ZeltoConnectedCashPayload.h"
#include "connected/cash/ZeltoConnectedCashReconciliation.h"
#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/session/ZeltoConnectedCashError.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedJson.h"
#include "domain/ZeltoCashDenominationRules.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoText.h"

namespace {

using Command = ZeltoConnectedCashJournalCommand;
using CashError = ZeltoConnectedCashError;
using Payload = ZeltoConnectedCashPayload::RevisionReason;
namespace Body = ZeltoConnectedCashPayload;

// The inclusive limit for amounts typed in, equal to the one the journal command checks. It also
// bounds expected cash and net movements, there in both directions, as those may be negative.
constexpr int64_t kModelLargest = 1'000'000'000'000;
const char* const kOwnPending = "Hay una operación pendiente de comprobar en la auditoría de Quembino.";
const char* const kOthersPending =
    "Hay una operación de caja de otro operador pendiente de comprobar en la auditoría de Quembino.";
// Starts with a space because closeNotice() appends it to a finished sentence.
const char* const kDepositCheck = " Verifica el registro del depósito bancario en Quembino.";

// Marked noreturn so that code after a guard may rely on it: once `if (!session) failModel(...)`
// is passed, `*session` holds a value.
[[noreturn]] void failModel(CashError::Case kind)
{
    throw CashError::make(kind);
}

// Called before operation(), so a bad amount fails without a request, without touching the busy
// flag and with the last notice still in place.
void validateAmount(int64_t cents)
{
    if (cents < 0 || cents > kModelLargest)
        throw ZeltoError::invalid(QStringLiteral("Revisa el importe de efectivo."));
}

// Trims before measuring, so 498 letters between ten spaces pass. The cleaned text is what callers
// go on to send and journal, which also meets the command's demand for a trimmed revision reason.
QString cleanNote(const QString& note)
{
    const QString cleaned = note.trimmed();
    if (cleaned.size() > 500)
        throw ZeltoError::invalid(QStringLiteral("La nota admite hasta 500 caracteres."));
    return cleaned;
}

void validateDeposit(const std::optional<ZeltoConnectedCashBankDeposit>& deposit)
{
    if (deposit && !deposit->valid())
        throw ZeltoError::invalid(QStringLiteral("Revisa los datos del depósito bancario."));
}

// The checks after a close compare the shift and its counted cash, not the deposit, so a close
// that carried one asks the operator to look it up.
QString closeNotice(const QString& base, const std::optional<ZeltoConnectedCashBankDeposit>& deposit)
{
    return deposit ? base + QString::fromUtf8(kDepositCheck) : base;
}

// The rows sorted largest face value first, once they add up to `total`.
std::optional<std::vector<ZeltoCashDenomination>> checkedCount(std::optional<std::vector<ZeltoCashDenomination>> rows,
                                                               int64_t total)
{
    // No rows means a close without a count by denomination. That differs from an empty list,
    // which still has its total compared.
    if (!rows)
        return std::nullopt;
    if (ZeltoCashDenominationRules::total(*rows) != total)
        throw ZeltoError::invalid(QStringLiteral("El conteo por denominaciones no coincide con el total."));
    // Largest first here, while the command's sameFigures() sorts smallest first for itself;
    // neither comparison of counts depends on the order given.
    std::stable_sort(rows->begin(), rows->end(),
                     [](const auto& a, const auto& b) { return a.denominationCents > b.denominationCents; });
    return rows;
}

// The same counted pieces, whatever the order and the empty rows.
bool sameCount(const std::vector<ZeltoCashDenomination>& a, const std::vector<ZeltoCashDenomination>& b)
{
    // Turns rows into texts such as "50000:3" and compares them as sets: 50000 x 3 with 10000 x 0
    // equals 50000 x 3 alone. Quantities of a repeated face value are not added up, so "500:1"
    // with "500:2" differs from "500:3".
    const auto keys = [](const std::vector<ZeltoCashDenomination>& rows) {
        std::set<QString> kept;
        for (const ZeltoCashDenomination& row : rows)
            if (row.quantity > 0)
                kept.insert(QStringLiteral("%1:%2").arg(row.denominationCents).arg(row.quantity));
        return kept;
    };
    return keys(a) == keys(b);
}

ZeltoConnectedPendingClose pendingView(const ZeltoConnectedCashSettlement& settlement)
{
    return {settlement.expectedCents, settlement.countedCents, settlement.differenceCents,
            settlement.note,          settlement.requestedAt,  settlement.requestedBy};
}

// A reply the engine reads itself that does not decode is the service's
// fault, told in the service's words.
template <typename Decode>
auto decoded(Decode decode) -> decltype(decode())
{
    return ZeltoConnectedJson::decodedReply(std::move(decode));
}

// The size of the difference without its sign: 98500 counted against 100000 expected gives 1500.
// Nothing is returned when it cannot be expressed, and close() treats that as a difference beyond
// its limits.
std::optional<int64_t> distance(int64_t counted, int64_t expected)
{
    int64_t difference = 0;
    // INT64_MIN has no positive counterpart in 64 bits, so negating it below would overflow; it is
    // refused along with a subtraction that overflows.
    if (__builtin_sub_overflow(counted, expected, &difference) || difference == INT64_MIN)
        return std::nullopt;
    return difference < 0 ? -difference : difference;
}

}  // namespace

// Holds what one settlement works with, so that its steps share one reading of the operator and
// one journal. The actor is who settles now and may differ from the owner of the entry; the entry
// is empty when the register has nothing pending.
struct ZeltoConnectedCashModel::PendingWrite {
    ZeltoConnectedCashOperator actor;
    Journal journal;
    std::optional<Journal::Entry> entry;
};

// Turns the figures of a preview into what the screen shows. The authority comes in as an argument
// because it belongs to the operator and not to the shift.
ZeltoConnectedCashSummary ZeltoConnectedCashModel::Preview::summary(bool canAuthorize) const
{
    ZeltoConnectedCashSummary made;
    made.openingCents = opening;
    made.cashSalesCents = sales.cashCents;
    made.netMovementsCents = sales.netMovementsCents;
    made.expectedCents = expected;
    made.noteRequiredDifferenceCents = thresholds.noteRequiredDifferenceCents;
    made.approvalRequiredDifferenceCents = thresholds.approvalRequiredDifferenceCents;
    made.canAuthorize = canAuthorize;
    made.extraordinaryWithdrawCents = thresholds.extraordinaryWithdrawCents;
    made.salesCents = sales.salesCents;
    made.taxCents = sales.taxCents;
    made.salesCount = sales.orders;
    // The summary's cash is the drawer's: the sales' own and what was paid
    // on account in cash besides. Each sale counts once, in a tender, on a
    // customer's credit or in what it still owes, so what its total leaves
    // beyond the other rows is the sales' cash; the rest of the drawer's
    // cash was taken on account, as the close's ticket tells it.
    const int64_t otherwise = sales.debitCardCents + sales.creditCardCents + sales.transferCents
                              + sales.storeCreditCents + sales.onAccountCents;
    // Built for the sake of its rows() alone, so the screen lists the figures through the same
    // type as the printed close.
    ZeltoThermalCashClose close;
    close.identity.live = true;
    // The values are positional and must keep the order of the figures. Sales of 100000 with 30000
    // by card and 20000 on account leave 50000 as the sales' cash; if the drawer took 65000, the
    // other 15000 was paid on account. The clamp keeps the share between zero and the drawer's
    // cash.
    close.figures = {opening,
                     sales.salesCents,
                     std::clamp<int64_t>(sales.salesCents - otherwise, 0, sales.cashCents),
                     sales.debitCardCents,
                     sales.creditCardCents,
                     sales.transferCents,
                     sales.storeCreditCents,
                     sales.onAccountCents,
                     sales.discountCents,
                     sales.taxCents,
                     expected,
                     0,
                     sales.orders,
                     0};
    close.netMovementsCents = sales.netMovementsCents;
    made.rows = close.rows();
    return made;
}

// Reads nothing from the service: the state stays at its default until a refresh or the first
// operation. The journal comes as a function, which is called anew wherever one is needed.
ZeltoConnectedCashModel::ZeltoConnectedCashModel(ZeltoConnectedCashTransport& transport, ZeltoConnectedScope scope,
                                                 OpenJournal journal, const ZeltoClock& clock, QObject* parent)
    : QObject(parent), m_transport(transport), m_scope(std::move(scope)), m_journal(std::move(journal)), m_clock(clock)
{
}

ZeltoConnectedCashModel::~ZeltoConnectedCashModel()
{
    // Suspended coroutines hold their own copy of the token and test it after an await, which is
    // how they learn that the members are gone.
    m_life.cancel();
}

// ---- observed state -------------------------------------------------------

void ZeltoConnectedCashModel::setState(ZeltoConnectedCashState state)
{
    // Emits even when the new state equals the old, unlike the setters further down that compare
    // first.
    m_state = std::move(state);
    Q_EMIT changed();
}

void ZeltoConnectedCashModel::setLatestClosure(std::optional<ZeltoConnectedCashClosure> closure,
                                               std::optional<QString> sessionID)
{
    // The closure and the shift it belongs to change together under one signal. reload() uses the
    // pair to recognise a shift already closed here, so one without the other would mislead it.
    m_latestClosure = std::move(closure);
    m_closedSessionID = std::move(sessionID);
    Q_EMIT changed();
}

void ZeltoConnectedCashModel::setNotice(std::optional<QString> notice)
{
    if (notice == m_notice)
        return;
    m_notice = std::move(notice);
    Q_EMIT changed();
}

void ZeltoConnectedCashModel::setRecovery(std::optional<QString> message, bool canSettle)
{
    // Text and permission are compared together: the same message with a changed right to settle
    // still has to reach the view.
    if (message == m_recoveryMessage && canSettle == m_canSettle)
        return;
    m_recoveryMessage = std::move(message);
    m_canSettle = canSettle;
    Q_EMIT changed();
}

void ZeltoConnectedCashModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void ZeltoConnectedCashModel::setPreview(std::optional<Preview> preview)
{
    if (preview == m_preview)
        return;
    m_preview = std::move(preview);
    Q_EMIT changed();
}

// ---- loading ----------------------------------------------------------------

QCoro::Task<> ZeltoConnectedCashModel::refresh(ZeltoCancelToken cancel)
{
    // Gives way quietly instead of throwing as operation() does: whoever holds the flag, a refresh
    // or an operation, reloads by itself.
    if (m_busy)
        co_return;
    // Copied before the first await, since the model, and m_life with it, may be destroyed while
    // this waits.
    const ZeltoCancelToken life = m_life;
    setBusy(true);
    auto reloading = reload(cancel);
    co_await reloading;
    // Asks about the model's life and not about `cancel`: a caller that gives up still leaves a
    // living model that must stop being busy.
    if (!life.isCancelled())
        setBusy(false);
}

// Reads operator, journal and current shift, in that order, and sets one state from them. The
// tests below depend on their order: a closure known here comes before a review, and a review
// before an open shift. Failures become the unavailable state instead of being thrown, so
// operation() can reload without losing the error of its action. A cancelled run leaves the shown
// state as it was.
QCoro::Task<> ZeltoConnectedCashModel::reload(ZeltoCancelToken cancel)
{
    const ZeltoCancelToken life = m_life;
    // Dropped before reading, so that a decision rests on the settlement this reload shows; if the
    // reload fails, decide() finds no target and refuses.
    m_decisionTarget.reset();
    try {
        const ZeltoConnectedCashOperator actor = m_transport.cashOperator(m_scope);
        const ZeltoConnectedOwner& owner = actor.owner;
        const Journal journal = m_journal();
        // The register's pending write, whoever left it: another
        // operator's blocks this one's writes as much as an own one.
        const std::optional<Journal::Entry> pending = journal.registerPending(owner);
        // The operator who left the write may settle it, others just with authority;
        // pendingWrite() enforces the same rule when it comes to settling.
        if (!pending)
            setRecovery(std::nullopt, false);
        else if (pending->owner == owner)
            setRecovery(QString::fromUtf8(kOwnPending), true);
        else
            setRecovery(QString::fromUtf8(kOthersPending), actor.canAuthorize());
        // Opening, closing and deciding are offered below just when the register has no pending
        // write.
        const bool free = !pending;

        auto reading = current(owner);
        const std::optional<ZeltoConnectedCashSession> session = co_await reading;
        // The first token says the model is gone, the second that the caller no longer wants the
        // answer; neither case may change the state.
        if (life.isCancelled() || cancel.isCancelled())
            co_return;
        ZeltoConnectedCashState state;
        // With no current shift, a closure remembered from this model is shown as closed,
        // otherwise there is no shift. A new one may be opened in both cases, and a remembered
        // close request has lost its shift.
        if (!session) {
            setPreview(std::nullopt);
            m_requestedClose.reset();
            if (m_latestClosure) {
                state.kind = ZeltoConnectedCashState::Kind::closed;
                state.closure = m_latestClosure;
            } else {
                state.kind = ZeltoConnectedCashState::Kind::noShift;
            }
            state.canOpen = free;
            setState(state);
            co_return;
        }
        const ZeltoConnectedShift& shift = session->shift;
        // The service may still name as current the shift this model has just seen closed. Its
        // closure is then kept on screen and no permission is set, so the shift does not appear
        // open again.
        if (m_closedSessionID == shift.documentID && m_latestClosure) {
            setPreview(std::nullopt);
            state.kind = ZeltoConnectedCashState::Kind::closed;
            state.closure = m_latestClosure;
            setState(state);
            co_return;
        }
        // A different shift is current now, so the remembered closure is out of date.
        if (m_latestClosure || m_closedSessionID)
            setLatestClosure(std::nullopt, std::nullopt);
        if (session->isPendingReview()) {
            setPreview(std::nullopt);
            m_requestedClose.reset();
            // The figures under review are in the settlement; without it there would be nothing to
            // show or decide on.
            if (!session->settlement)
                failModel(CashError::Case::invalidResponse);
            // Kept whole, since decide() compares it with a fresh read to make sure the decision
            // concerns the figures shown here.
            m_decisionTarget = session->settlement;
            state.kind = ZeltoConnectedCashState::Kind::pendingReview;
            state.shift = shift;
            state.pending = pendingView(*session->settlement);
            state.canDecide = free && canDecide(actor, *session->settlement);
            setState(state);
            co_return;
        }
        // A close request was accepted but this read does not show it under review yet, so the
        // remembered one is shown. A rejected status ends that, as the shift is truly open again.
        // No permission to decide is set on this path, and m_decisionTarget stays empty.
        if (m_requestedClose && m_requestedClose->shift.documentID == shift.documentID
            && shift.approvalStatus != QLatin1String("rejected") && m_requestedClose->settlement) {
            setPreview(std::nullopt);
            state.kind = ZeltoConnectedCashState::Kind::pendingReview;
            state.shift = m_requestedClose->shift;
            state.pending = pendingView(*m_requestedClose->settlement);
            setState(state);
            co_return;
        }
        // Not under review and not open fits none of the states, although current() has already
        // checked the status text.
        if (!shift.isOpen())
            failModel(CashError::Case::invalidResponse);
        m_requestedClose.reset();
        auto previewing = fetchPreview(*session, owner);
        const Preview preview = co_await previewing;
        if (life.isCancelled() || cancel.isCancelled())
            co_return;
        // Set before the state, so that whoever reacts to the open state finds the preview that
        // close() will ask for.
        setPreview(preview);
        state.kind = ZeltoConnectedCashState::Kind::open;
        state.shift = shift;
        state.summary = preview.summary(actor.canAuthorize());
        state.canClose = free;
        setState(state);
    } catch (const std::exception& error) {
        if (life.isCancelled() || cancel.isCancelled())
            co_return;
        // Without a preview close() refuses, so no shift can be closed on figures from before the
        // failure.
        setPreview(std::nullopt);
        ZeltoConnectedCashState state;
        state.kind = ZeltoConnectedCashState::Kind::unavailable;
        state.message = ZeltoDescribedError::shown(error);
        setState(state);
    }
}

// Gives nullopt when there is no shift, and throws when the reply names one that is not this
// register's or not of status "open". A shift under review still has that status; reload() tells
// it apart afterwards.
QCoro::Task<std::optional<ZeltoConnectedCashSession>> ZeltoConnectedCashModel::current(ZeltoConnectedOwner owner)
{
    auto reading = m_transport.cashRead(ZeltoConnectedCashRead::currentSession(), owner, m_life);
    const QByteArray body = co_await reading;
    const std::optional<ZeltoConnectedCashSession> session = ZeltoConnectedCashWire::session(body);
    if (!session)
        co_return std::nullopt;
    // The strict form: a current shift has to name a branch and its register, or it is not
    // accepted as this one's.
    if (!scopeCompatible(*session, true) || session->shift.sessionStatus != QLatin1String("open"))
        failModel(CashError::Case::invalidResponse);
    co_return session;
}

// Both branches a shift may carry, its own and its register's, must equal the scope's: "A" with
// "B" fails in scope "A". When not strict, absent fields pass but contradicting ones still fail.
bool ZeltoConnectedCashModel::scopeCompatible(const ZeltoConnectedCashSession& session, bool strict) const
{
    const ZeltoConnectedShift& shift = session.shift;
    std::vector<QString> branches;
    for (const auto& branch : {shift.branchID, shift.registerBranchID})
        if (branch)
            branches.push_back(*branch);
    if (strict && (branches.empty() || !shift.registerID))
        return false;
    for (const QString& branch : branches)
        if (branch != m_scope.branchID)
            return false;
    // A shift that names a register cannot match a scope without one.
    return !shift.registerID || (m_scope.registerID && *m_scope.registerID == *shift.registerID);
}

bool ZeltoConnectedCashModel::canDecide(const ZeltoConnectedCashOperator& actor,
                                        const ZeltoConnectedCashSettlement& settlement) const
{
    // Admins may decide whatever was requested. Others need authority and must not be the
    // requester, and a request that does not say who made it counts against them.
    if (actor.isAdmin())
        return true;
    return actor.canAuthorize() && settlement.requestedBy && *settlement.requestedBy != actor.owner.destination.userId;
}

bool ZeltoConnectedCashModel::canRevise(const ZeltoConnectedCashSession& session,
                                        const ZeltoConnectedCashOperator& actor) const
{
    // Imported shifts are closed to revision even for admins, so this test comes first.
    if (session.imported)
        return false;
    if (actor.isAdmin())
        return true;
    // An unknown closer does not stand in the way here, whereas canDecide() refuses when the
    // requester is unknown.
    return actor.canAuthorize() && (!session.closedBy || *session.closedBy != actor.owner.destination.userId);
}

// Gives a closure just for a closed shift in scope that has its settlement. The write checks take
// nullopt as "not proven closed". The scope test is the lenient one, so a reply that leaves out
// branch or register can still count.
std::optional<ZeltoConnectedCashClosure> ZeltoConnectedCashModel::closure(const ZeltoConnectedCashSession& session) const
{
    if (session.shift.sessionStatus != QLatin1String("closed") || !scopeCompatible(session, false) || !session.settlement)
        return std::nullopt;
    const ZeltoConnectedCashSettlement& figures = *session.settlement;
    // No breakdown by method and a breakdown without cash both come out as nullopt, not as zero.
    const std::optional<int64_t> cash = figures.revenueByMethod ? figures.revenueByMethod->cashCents : std::nullopt;
    return ZeltoConnectedCashClosure{figures.expectedCents,     figures.countedCents,          figures.differenceCents,
                                     figures.note,              session.closedAt,              session.shift.approvalStatus,
                                     session.shift.documentID,  session.shift.openingCashCents, cash};
}

// Reads the sales, then the thresholds for the branch, and works out the expected cash. The
// session comes by value, so it lives in the coroutine across both reads.
QCoro::Task<ZeltoConnectedCashModel::Preview> ZeltoConnectedCashModel::fetchPreview(ZeltoConnectedCashSession session,
                                                                                   ZeltoConnectedOwner owner)
{
    const QString id = session.shift.documentID;
    auto salesRead = m_transport.cashRead(ZeltoConnectedCashRead::sales(id), owner, m_life);
    const QByteArray salesBody = co_await salesRead;
    const ZeltoConnectedCashSales sales = ZeltoConnectedCashWire::summary(salesBody);
    auto settingsRead = m_transport.cashRead(ZeltoConnectedCashRead::cashControlSettings(), owner, m_life);
    const QByteArray settingsBody = co_await settingsRead;
    const ZeltoConnectedCashThresholds thresholds = ZeltoConnectedCashWire::thresholds(settingsBody, m_scope.branchID);
    // Expected cash starts from the opening amount; taking an absent one as zero would show a
    // false difference.
    if (!session.shift.openingCashCents)
        failModel(CashError::Case::invalidResponse);
    Preview preview{id, *session.shift.openingCashCents, sales, thresholds, 0};
    int64_t withSales = 0;
    // Opening plus cash sales plus net movements: 50000 + 120000 - 20000 gives 150000. The checks
    // run left to right, so the second sum is formed after the first has held. A negative result
    // is accepted down to the limit, since movements can take out more than came in.
    if (__builtin_add_overflow(preview.opening, sales.cashCents, &withSales)
        || __builtin_add_overflow(withSales, sales.netMovementsCents, &preview.expected) || preview.expected < -kModelLargest
        || preview.expected > kModelLargest)
        failModel(CashError::Case::invalidResponse);
    co_return preview;
}

// Reads the shift again before its figures, so close() cannot prepare against a shift that was
// replaced or is no longer open.
QCoro::Task<ZeltoConnectedCashModel::Preview> ZeltoConnectedCashModel::loadPreview(QString sessionID,
                                                                                  ZeltoConnectedOwner owner)
{
    auto reading = current(owner);
    const std::optional<ZeltoConnectedCashSession> session = co_await reading;
    if (!session || session->shift.documentID != sessionID || !session->shift.isOpen())
        failModel(CashError::Case::shiftChanged);
    auto previewing = fetchPreview(*session, owner);
    co_return co_await previewing;
}

// Makes two reads and changes nothing in the model, so it runs outside operation() and may overlap
// one.
QCoro::Task<ZeltoThermalCashClose> ZeltoConnectedCashModel::thermalReport(QString sessionID,
                                                                        ZeltoThermalCashClose::Identity identity)
{
    const ZeltoConnectedOwner owner = m_transport.cashOperator(m_scope).owner;
    auto reading = m_transport.cashRead(ZeltoConnectedCashRead::cashReport(sessionID), owner, m_life);
    const QByteArray reply = co_await reading;
    // Repeated after both reads: if another operator has come in meanwhile, an answer fetched for
    // the first must not be handed to the second.
    if (m_transport.cashOperator(m_scope).owner != owner)
        throw ZeltoConnectedError::scopeChanged();
    ZeltoThermalCashClose close = ZeltoThermalCashClose::connected(reply, sessionID, m_scope, identity);
    // The report's expected cash holds what was taken on account beside the
    // sales and the movements; the shift's movements part them on paper.
    auto salesRead = m_transport.cashRead(ZeltoConnectedCashRead::sales(sessionID), owner, m_life);
    const QByteArray salesBody = co_await salesRead;
    if (m_transport.cashOperator(m_scope).owner != owner)
        throw ZeltoConnectedError::scopeChanged();
    const int64_t net = ZeltoConnectedCashWire::summary(salesBody).netMovementsCents;
    // Signed, as withdrawals may outweigh deposits, so it is bounded on both sides.
    if (net < -kModelLargest || net > kModelLargest)
        failModel(CashError::Case::invalidResponse);
    close.netMovementsCents = net;
    co_return close;
}

// ---- one action at a time, each write once ---------------------------------

QCoro::Task<> ZeltoConnectedCashModel::operation(std::function<QCoro::Task<>()> action)
{
    // Tested and set with no await in between, so two actions cannot both get past. Unlike
    // refresh() it throws, because a requested action would otherwise vanish unnoticed.
    if (m_busy)
        throw ZeltoError::invalid(QStringLiteral("Hay otra consulta de caja en curso."));
    const ZeltoCancelToken life = m_life;
    setBusy(true);
    setNotice(std::nullopt);
    // The error is put aside because C++ does not allow co_await inside a handler, and the reload
    // has to follow a failure as well as a success.
    std::exception_ptr failure;
    try {
        // A lambda coroutine reads its captures from the lambda object and not from its own frame.
        // `action` is held by value here and outlives the await, which keeps those captures valid.
        auto acting = action();
        co_await acting;
    } catch (...) {
        failure = std::current_exception();
    }
    // The reload runs with the busy flag still set, so no other action starts on the state before
    // the write. It gets the model's token, so the caller has no means to cut it short.
    if (!life.isCancelled()) {
        auto reloading = reload(life);
        co_await reloading;
        if (!life.isCancelled())
            setBusy(false);
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Ends in one of three ways. A confirmed write or a definite refusal settles the claim; anything
// unclear throws `uncertain` and leaves the entry pending, so the same write is not sent twice by
// mistake. `verify` says whether the reply proves the write and returns the shift's id for the
// journal.
QCoro::Task<> ZeltoConnectedCashModel::sendOnce(Command command, ZeltoConnectedCashWrite write, QByteArray body,
                                                ZeltoConnectedOwner owner, Verify verify)
{
    const Journal journal = m_journal();
    // Durable, and the register locked, before a byte leaves.
    const Journal::Claim claim = journal.claim(command, owner, QUuid::createUuid());
    ZeltoConnectedResponse reply;
    std::exception_ptr notSent;
    try {
        auto sending = m_transport.cashWrite(write, body, owner);
        reply = co_await sending;
    } catch (const CashError& error) {
        // notSent is the one failure that proves the service got nothing. After others the write
        // may have arrived, so the claim has to stay.
        if (error.kind() != CashError::Case::notSent)
            failModel(CashError::Case::uncertain);
        notSent = std::current_exception();
    } catch (...) {
        failModel(CashError::Case::uncertain);
    }
    // Nothing left: the register is free for the next attempt.
    if (notSent) {
        journal.reject(claim);
        std::rethrow_exception(notSent);
    }
    const std::optional<Body::RemoteError> remote = Body::remoteError(reply.body);
    const std::optional<QString> code = remote ? remote->code : std::nullopt;
    // A 409 has two meanings. CLOSE_REQUIRES_APPROVAL says a close was taken as a request, so it
    // goes on to `verify`. Another 409 is a refusal if its body carries an error; without one it
    // proves nothing.
    if (reply.status == 409) {
        if (code != QLatin1String("CLOSE_REQUIRES_APPROVAL")) {
            if (!remote || !remote->error)
                failModel(CashError::Case::uncertain);
            journal.reject(claim);
            throw CashError::rejected(409, code);
        }
    } else if (reply.status == 400 || reply.status == 401 || reply.status == 403 || reply.status == 404
               || reply.status == 422) {
        // These statuses are taken as the service declining the write, so the register is freed
        // and the operator may try again.
        journal.reject(claim);
        throw CashError::rejected(reply.status, code);
    } else if (reply.status < 200 || reply.status > 299) {
        // What is left outside 200 to 299, such as 500, does not tell whether the write was
        // applied.
        failModel(CashError::Case::uncertain);
    }
    QString confirmed;
    try {
        auto checking = verify(reply);
        confirmed = co_await checking;
    } catch (...) {
        // The service has answered favourably by now, so a failed check or a failed follow-up read
        // must not free the register: the write may well be in place.
        failModel(CashError::Case::uncertain);
    }
    try {
        journal.confirm(claim, confirmed);
    } catch (...) {
        // If the journal cannot record the result, the entry may still be pending, and the caller
        // hears the same as for an unclear reply.
        failModel(CashError::Case::uncertain);
    }
}

// ---- opening, movements, counts -------------------------------------------

QCoro::Task<> ZeltoConnectedCashModel::open(int64_t openingCashCents, QString note)
{
    // Amount and note are checked before operation(), the state of the service inside it, where
    // the busy flag keeps other actions out.
    validateAmount(openingCashCents);
    const QString cleaned = cleanNote(note);
    auto guarded = operation([this, openingCashCents, cleaned]() -> QCoro::Task<> {
        const ZeltoConnectedOwner owner = m_transport.cashOperator(m_scope).owner;
        if (!m_scope.registerID)
            throw ZeltoConnectedError::registerRequired();
        auto listing = m_transport.cashRead(ZeltoConnectedCashRead::registers(), owner, m_life);
        const QByteArray list = co_await listing;
        const auto registers = decoded([&] { return Body::registerList(list); });
        // Counts instead of searching: exactly one active entry with this id in this branch will
        // do. None means the register is not usable here, and two would leave it open which one is
        // meant.
        const auto listed = std::count_if(registers.begin(), registers.end(), [&](const ZeltoConnectedRegister& r) {
            return r.documentId == *m_scope.registerID && r.active && r.branchDocumentId == m_scope.branchID;
        });
        if (listed != 1)
            throw ZeltoConnectedError::registerRequired();
        auto reading = current(owner);
        const auto already = co_await reading;
        // Asked before the journal is claimed, so an existing shift is reported plainly and leaves
        // nothing pending.
        if (already)
            failModel(CashError::Case::alreadyOpen);
        const QByteArray body =
            Body::encoded(Body::Opening{*m_scope.registerID, m_scope.branchID, openingCashCents, cleaned});
        auto sending = sendOnce(
            Command::open(openingCashCents, cleaned), ZeltoConnectedCashWrite::open(), body, owner,
            [this, owner, openingCashCents](const ZeltoConnectedResponse& reply) -> QCoro::Task<QString> {
                // Two proofs are wanted: the reply must show an open shift with the amount sent,
                // and a fresh read of the current shift must give the same id and amount. If
                // either fails, sendOnce() reports the write as uncertain.
                const auto session = ZeltoConnectedCashWire::session(reply.body);
                if (!session || !session->shift.isOpen() || session->shift.openingCashCents != openingCashCents
                    || !scopeCompatible(*session, false))
                    failModel(CashError::Case::invalidResponse);
                auto reading = current(owner);
                const auto now = co_await reading;
                if (!now || now->shift.documentID != session->shift.documentID || !now->shift.isOpen()
                    || now->shift.openingCashCents != openingCashCents)
                    failModel(CashError::Case::invalidResponse);
                co_return session->shift.documentID;
            });
        co_await sending;
        // The remembered closure belongs to an earlier shift and goes once the opening is
        // confirmed; a failed opening leaves it on screen.
        setLatestClosure(std::nullopt, std::nullopt);
        setNotice(QStringLiteral("Turno abierto."));
    });
    co_await guarded;
}

namespace {

// The reply of a movement or a count: the new record's id.
QString createdRecord(const QByteArray& body)
{
    // The id is tested for being there and then dropped; the result is an empty string, and the
    // callers confirm with the shift's id.
    if (decoded([&] { return Body::idResponse(body); }).isEmpty())
        throw CashError::invalidResponse();
    return {};
}

}  // namespace

QCoro::Task<> ZeltoConnectedCashModel::recordMovement(QString sessionID, ZeltoConnectedCashMovement movement)
{
    if (!movement.valid())
        throw ZeltoError::invalid(QStringLiteral("Revisa el importe, el motivo y la referencia."));
    auto guarded = operation([this, sessionID, movement]() -> QCoro::Task<> {
        const ZeltoConnectedCashOperator actor = m_transport.cashOperator(m_scope);
        auto reading = current(actor.owner);
        const auto session = co_await reading;
        // The movement was entered for the shift on screen; if another is current by now, it must
        // not land there.
        if (!session || session->shift.documentID != sessionID || !session->shift.isOpen())
            failModel(CashError::Case::shiftChanged);
        // Checked here to turn down a large withdrawal before it is claimed or sent. The limit
        // itself is refused: with 200000 set, 200000 fails and 199999 passes. Operators with
        // authority and other kinds of movement skip the extra read.
        if (movement.kind == ZeltoConnectedCashMovement::Kind::withdraw && !actor.canAuthorize()) {
            auto settings = m_transport.cashRead(ZeltoConnectedCashRead::cashControlSettings(), actor.owner, m_life);
            const QByteArray settingsBody = co_await settings;
            const auto thresholds = ZeltoConnectedCashWire::thresholds(settingsBody, m_scope.branchID);
            if (movement.cents >= thresholds.extraordinaryWithdrawCents)
                throw CashError::rejected(403, QStringLiteral("MOVEMENT_REQUIRES_AUTHORIZATION"));
        }
        // The journal gets the command and the service the encoded body, both made from the same
        // movement. A reply with a record id is proof enough, and the shift's id is what gets
        // confirmed.
        auto sending = sendOnce(Command::movementOn(sessionID, movement), ZeltoConnectedCashWrite::movement(sessionID),
                                Body::encoded(Body::Movement(movement)), actor.owner,
                                [sessionID](const ZeltoConnectedResponse& reply) -> QCoro::Task<QString> {
                                    createdRecord(reply.body);
                                    co_return sessionID;
                                });
        co_await sending;
        setNotice(QStringLiteral("Movimiento registrado."));
    });
    co_await guarded;
}

QCoro::Task<std::vector<ZeltoCashDenomination>> ZeltoConnectedCashModel::savedDenominations(QString sessionID)
{
    const ZeltoConnectedOwner owner = m_transport.cashOperator(m_scope).owner;
    auto reading = current(owner);
    const auto session = co_await reading;
    // A saved count is shown for the open shift alone, so the shift is checked before its rows are
    // read.
    if (!session || session->shift.documentID != sessionID || !session->shift.isOpen())
        failModel(CashError::Case::shiftChanged);
    auto counting = m_transport.cashRead(ZeltoConnectedCashRead::denominations(sessionID), owner, m_life);
    const QByteArray body = co_await counting;
    // A shift without a saved count gives an empty list, not an error.
    co_return ZeltoConnectedCashWire::denominations(body).value_or(std::vector<ZeltoCashDenomination>{});
}

QCoro::Task<> ZeltoConnectedCashModel::saveDenominations(QString sessionID, std::vector<ZeltoCashDenomination> items)
{
    // Taken first because it also checks the rows: if the rules refuse them, it throws before the
    // operation begins.
    const int64_t total = ZeltoCashDenominationRules::total(items);
    auto guarded = operation([this, sessionID, items, total]() -> QCoro::Task<> {
        const ZeltoConnectedOwner owner = m_transport.cashOperator(m_scope).owner;
        auto reading = current(owner);
        const auto session = co_await reading;
        if (!session || session->shift.documentID != sessionID || !session->shift.isOpen())
            failModel(CashError::Case::shiftChanged);
        // The notice below follows also when the count was already saved as it is and nothing had
        // to be sent.
        auto saving = saveCountIfNeeded(items, total, sessionID, owner);
        co_await saving;
        setNotice(QStringLiteral("Conteo guardado."));
    });
    co_await guarded;
}

// Called from within the operations of saveDenominations() and close(), so the busy flag is
// already held and must not be taken again.
QCoro::Task<> ZeltoConnectedCashModel::saveCountIfNeeded(std::vector<ZeltoCashDenomination> items, int64_t total,
                                                         QString sessionID, ZeltoConnectedOwner owner)
{
    auto counting = m_transport.cashRead(ZeltoConnectedCashRead::denominations(sessionID), owner, m_life);
    const QByteArray body = co_await counting;
    const auto saved = ZeltoConnectedCashWire::denominations(body);
    // An unchanged count is not written again and takes no journal entry. No saved count is not
    // the same as an empty one: in that case even an empty list is sent.
    if (saved && sameCount(*saved, items))
        co_return;
    auto sending = sendOnce(Command::denominations(sessionID, items), ZeltoConnectedCashWrite::denominations(sessionID),
                            Body::encoded(Body::Denominations(items, total)), owner,
                            [sessionID](const ZeltoConnectedResponse& reply) -> QCoro::Task<QString> {
                                createdRecord(reply.body);
                                co_return sessionID;
                            });
    co_await sending;
}

// ---- close and decisions ----------------------------------------------------

bool ZeltoConnectedCashModel::expectedPending(const ZeltoConnectedCashSession& session, const QString& id,
                                              int64_t counted, const QString& userID) const
{
    // Tells whether a shift under review is there because of this very request: same shift, same
    // counted cash, same requester. A request by another operator with an equal count does not
    // pass.
    return session.shift.documentID == id && session.isPendingReview() && scopeCompatible(session, false)
        && session.settlement && session.settlement->countedCents == counted && session.settlement->requestedBy == userID;
}

// Checks the input, compares the preview on screen with a fresh one, saves the count if there is
// one, compares again and then sends. The service may close the shift at once or hold it for
// approval, and both count as a confirmed write.
QCoro::Task<> ZeltoConnectedCashModel::close(QString sessionID, int64_t countedCents, QString note,
                                             std::optional<std::vector<ZeltoCashDenomination>> denominations,
                                             std::optional<ZeltoConnectedCashBankDeposit> deposit)
{
    validateAmount(countedCents);
    const QString cleaned = cleanNote(note);
    const auto rows = checkedCount(std::move(denominations), countedCents);
    validateDeposit(deposit);
    auto guarded = operation([this, sessionID, countedCents, cleaned, rows, deposit]() -> QCoro::Task<> {
        const ZeltoConnectedCashOperator actor = m_transport.cashOperator(m_scope);
        const ZeltoConnectedOwner& owner = actor.owner;
        if (!m_preview || m_preview->id != sessionID)
            failModel(CashError::Case::previewChanged);
        // Copied, because the member may change while the reads below are awaited.
        const Preview seen = *m_preview;
        const auto compare = [&](const Preview& fresh) {
            // The whole preview has to match, not just the expected cash: a sale or a changed
            // threshold since it was shown sends the operator back to look again.
            if (!(seen == fresh))
                failModel(CashError::Case::previewChanged);
            const std::optional<int64_t> off = distance(countedCents, fresh.expected);
            // Reaching the limit is enough: 98500 counted against 100000 expected is 1500 off,
            // which needs a note at a limit of 1000 or 1500 but not at 2000. A limit of 0 asks for
            // a note even when the cash matches.
            if ((!off || *off >= fresh.thresholds.noteRequiredDifferenceCents) && ZeltoText::characterCount(cleaned) < 3)
                throw ZeltoError::invalid(
                    QStringLiteral("Agrega una nota de al menos tres caracteres por la diferencia de caja."));
        };
        auto previewing = loadPreview(sessionID, owner);
        Preview fresh = co_await previewing;
        compare(fresh);
        // The count goes first, as a write with its own journal entry. That takes time in which a
        // sale may come in, so the preview is read and compared once more. If that fails, the
        // count stays saved and the shift stays open.
        if (rows) {
            auto saving = saveCountIfNeeded(*rows, countedCents, sessionID, owner);
            co_await saving;
            auto again = loadPreview(sessionID, owner);
            fresh = co_await again;
            compare(fresh);
        }
        const std::optional<int64_t> off = distance(countedCents, fresh.expected);
        // At this difference a close by someone without authority is expected to become a request,
        // and the deposit is entered when it is approved. It is refused here, before anything of
        // the close is sent.
        if (deposit && !actor.canAuthorize() && (!off || *off >= fresh.thresholds.approvalRequiredDifferenceCents))
            throw ZeltoError::invalid(QStringLiteral("Registra los datos del depósito al autorizar la solicitud de cierre."));
        const ZeltoConnectedCashSales& sales = fresh.sales;
        Body::Closing body;
        body.countedCashCents = countedCents;
        // The figures sent are those of the last fresh read, which by now equal the ones the
        // operator saw.
        body.expectedCashCents = fresh.expected;
        body.salesTotalCents = sales.salesCents;
        body.taxTotalCents = sales.taxCents;
        body.onAccountCents = sales.onAccountCents;
        // Positional, so the order has to follow the breakdown's fields. The amount on account is
        // sent here as well as in its own field above.
        body.revenueByMethod = {sales.cashCents,        sales.debitCardCents, sales.creditCardCents,
                                sales.transferCents,    sales.storeCreditCents, sales.onAccountCents,
                                sales.discountCents,    sales.tipCents};
        body.note = cleaned;
        body.branchDocumentId = m_scope.branchID;
        // The day comes from the clock's time and the time zone given with the sales, so near
        // midnight it can differ from the device's own date.
        body.closedDayKey = ZeltoCashDay::key(m_clock.now(), sales.timezone);
        body.deposit = deposit;
        const QString userID = owner.destination.userId;
        auto sending = sendOnce(
            Command::close(sessionID, countedCents, cleaned, deposit), ZeltoConnectedCashWrite::close(sessionID),
            Body::encoded(body), owner,
            [this, sessionID, countedCents, deposit, owner, userID](const ZeltoConnectedResponse& reply) -> QCoro::Task<QString> {
                // sendOnce() has turned away other conflicts, so a 409 here means the close is
                // held for approval.
                if (reply.status == 409) {
                    std::optional<ZeltoConnectedCashSession> held;
                    try {
                        held = ZeltoConnectedCashWire::pendingSession(reply.body);
                    } catch (const std::exception&) {
                    }
                    // A body that cannot be read, or that does not match, is not yet a failure:
                    // the current shift is read and has to show this same request.
                    if (!held || !expectedPending(*held, sessionID, countedCents, userID)) {
                        auto reading = current(owner);
                        held = co_await reading;
                        if (!held || !expectedPending(*held, sessionID, countedCents, userID))
                            failModel(CashError::Case::invalidResponse);
                    }
                    // Remembered so that reload() can show the review even if its read still
                    // returns the shift without it.
                    m_requestedClose = held;
                    setNotice(deposit ? QStringLiteral("Solicitud enviada. Captura los datos del depósito al autorizar el cierre.")
                                      : QStringLiteral("Solicitud de cierre enviada para autorización."));
                    co_return sessionID;
                }
                const auto session = ZeltoConnectedCashWire::session(reply.body);
                const auto closed = session ? closure(*session) : std::nullopt;
                // A direct close is proven by a closed shift with this id and the cash that was
                // sent.
                if (!session || session->shift.documentID != sessionID || !closed || closed->countedCents != countedCents)
                    failModel(CashError::Case::invalidResponse);
                // Set before the reload that ends the operation, which uses it to show the shift
                // as closed even if the service still lists it as current.
                setLatestClosure(closed, sessionID);
                setNotice(closeNotice(QStringLiteral("Turno cerrado."), deposit));
                co_return sessionID;
            });
        co_await sending;
    });
    co_await guarded;
}

QCoro::Task<> ZeltoConnectedCashModel::decide(QString sessionID, bool approved, QString reason,
                                              std::optional<ZeltoConnectedCashBankDeposit> deposit)
{
    validateDeposit(deposit);
    // A refusal closes nothing, so there is no deposit to go with it; the command's valid() holds
    // the same rule.
    if (!approved && deposit)
        failModel(CashError::Case::deniedDecision);
    const QString cleaned = cleanNote(reason);
    // The minimum is measured after trimming, so spaces alone do not pass as a reason.
    if (ZeltoText::characterCount(cleaned) < 3)
        throw ZeltoError::invalid(QStringLiteral("Escribe el motivo de la decisión."));
    auto guarded = operation([this, sessionID, approved, cleaned, deposit]() -> QCoro::Task<> {
        const ZeltoConnectedCashOperator actor = m_transport.cashOperator(m_scope);
        // Copied before the first await, as the reload at the end of this operation will reset the
        // member.
        const std::optional<ZeltoConnectedCashSettlement> target = m_decisionTarget;
        auto reading = current(actor.owner);
        const auto session = co_await reading;
        // The settlement must still be the one that was shown. If the request was replaced
        // meanwhile, say with a different count, the decision was made on other figures and is
        // refused.
        if (!session || session->shift.documentID != sessionID || !session->isPendingReview() || !session->settlement
            || !target || !(*target == *session->settlement))
            failModel(CashError::Case::shiftChanged);
        // Asked again with the fresh settlement and the present operator; the flag in the shown
        // state may be out of date.
        if (!canDecide(actor, *session->settlement))
            failModel(CashError::Case::deniedDecision);
        const int64_t counted = session->settlement->countedCents;
        // A decision goes to the same endpoint as a close and differs in its body.
        auto sending = sendOnce(
            Command::decision(sessionID, approved, cleaned, deposit), ZeltoConnectedCashWrite::close(sessionID),
            Body::encoded(Body::Decision{approved, cleaned, m_scope.branchID, deposit}), actor.owner,
            [this, sessionID, approved, deposit, counted](const ZeltoConnectedResponse& reply) -> QCoro::Task<QString> {
                // sendOnce() lets a 409 that asks for approval through to here. For a decision
                // that is no answer, so the write ends as uncertain.
                if (reply.status < 200 || reply.status > 299)
                    failModel(CashError::Case::invalidResponse);
                const auto decided = ZeltoConnectedCashWire::session(reply.body);
                if (!decided || decided->shift.documentID != sessionID || !scopeCompatible(*decided, false))
                    failModel(CashError::Case::invalidResponse);
                if (approved) {
                    const auto closed = closure(*decided);
                    // An approval is proven by the approved status and a closure with the cash
                    // that was under review.
                    if (decided->shift.approvalStatus != QLatin1String("approved") || !closed
                        || closed->countedCents != counted)
                        failModel(CashError::Case::invalidResponse);
                    setLatestClosure(closed, sessionID);
                    setNotice(closeNotice(QStringLiteral("Cierre autorizado y turno cerrado."), deposit));
                } else {
                    // After a refusal the shift is open again with the status "rejected". That
                    // status also makes reload() stop showing a remembered request.
                    if (!decided->shift.isOpen() || decided->shift.approvalStatus != QLatin1String("rejected"))
                        failModel(CashError::Case::invalidResponse);
                    setNotice(QStringLiteral("Solicitud rechazada. El turno sigue abierto."));
                }
                co_return sessionID;
            });
        co_await sending;
    });
    co_await guarded;
}

// ---- closed shifts and revisions -------------------------------------------

QCoro::Task<std::optional<ZeltoConnectedCashSession>> ZeltoConnectedCashModel::closedSession(QString day,
                                                                                          ZeltoConnectedOwner owner)
{
    auto reading = m_transport.cashRead(ZeltoConnectedCashRead::closedByDay(day), owner, m_life);
    const QByteArray body = co_await reading;
    const auto session = ZeltoConnectedCashWire::session(body);
    if (!session)
        co_return std::nullopt;
    // A day without a closed shift gives nullopt above, but one that is outside the scope, not
    // closed or without figures counts as a faulty reply.
    if (!scopeCompatible(*session, true) || session->shift.sessionStatus != QLatin1String("closed") || !session->settlement)
        failModel(CashError::Case::invalidResponse);
    co_return session;
}

QCoro::Task<std::vector<ZeltoConnectedCashEvent>> ZeltoConnectedCashModel::events(QString sessionID,
                                                                                ZeltoConnectedOwner owner)
{
    auto reading = m_transport.cashRead(ZeltoConnectedCashRead::history(sessionID), owner, m_life);
    const QByteArray body = co_await reading;
    co_return ZeltoConnectedCashWire::events(body);
}

QCoro::Task<std::optional<ZeltoConnectedCashHistory>> ZeltoConnectedCashModel::closedHistory(QString day)
{
    const ZeltoConnectedCashOperator actor = m_transport.cashOperator(m_scope);
    auto finding = closedSession(day, actor.owner);
    const auto session = co_await finding;
    if (!session)
        co_return std::nullopt;
    // An imported shift is shown without events and without the right to revise or reopen, so
    // nothing more is read for it.
    if (session->imported)
        co_return ZeltoConnectedCashHistory{day, *session, {}, false, false};
    bool revise = false;
    bool reopen = false;
    // Whether another shift is open matters just for reopening, so it is read when a revision is
    // allowed at all. Reopening is offered when none is open, as reviseClose() will demand.
    if (canRevise(*session, actor)) {
        auto reading = current(actor.owner);
        revise = true;
        const auto open = co_await reading;
        reopen = !open;
    }
    auto trail = events(session->shift.documentID, actor.owner);
    auto read = co_await trail;
    co_return ZeltoConnectedCashHistory{day, *session, std::move(read), revise, reopen};
}

QCoro::Task<ZeltoConnectedCashAudit> ZeltoConnectedCashModel::currentAudit()
{
    const ZeltoConnectedOwner owner = m_transport.cashOperator(m_scope).owner;
    auto reading = current(owner);
    const auto session = co_await reading;
    if (!session)
        failModel(CashError::Case::shiftChanged);
    auto trail = events(session->shift.documentID, owner);
    auto read = co_await trail;
    // No pending write is involved here, so there is no entry to name and nothing to release;
    // reconciliationAudit() fills both in.
    co_return ZeltoConnectedCashAudit{std::move(read), std::nullopt, false};
}

// Revises a closed shift from the history by reopening, cancelling or adjusting it. The three
// branches differ in endpoint, body and proof, and share the checks before them.
QCoro::Task<> ZeltoConnectedCashModel::reviseClose(ZeltoConnectedCashHistory history, ZeltoConnectedCashRevision revision,
                                                   QString reason)
{
    const QString cleaned = cleanNote(reason);
    if (!revision.valid() || cleaned.size() < 3)
        throw ZeltoError::invalid(QStringLiteral("Revisa los importes y el motivo."));
    auto guarded = operation([this, history, revision, cleaned]() -> QCoro::Task<> {
        const ZeltoConnectedCashOperator actor = m_transport.cashOperator(m_scope);
        const ZeltoConnectedOwner& owner = actor.owner;
        auto finding = closedSession(history.day, owner);
        const auto session = co_await finding;
        // The whole session must equal the one the history showed, so a revision made by someone
        // else in between is not overwritten unseen. The right to revise is tested against the
        // fresh copy too.
        if (!session || !(*session == history.session) || !canRevise(*session, actor))
            failModel(CashError::Case::shiftChanged);
        const QString id = session->shift.documentID;
        const Command command = Command::revisionOf(id, revision, cleaned);
        using Kind = ZeltoConnectedCashRevision::Kind;
        if (revision.kind == Kind::reopen) {
            auto reading = current(owner);
            const auto already = co_await reading;
            // A reopened shift becomes the current one, so there must be no other in its place.
            if (already)
                failModel(CashError::Case::alreadyOpen);
            auto sending = sendOnce(command, ZeltoConnectedCashWrite::reopen(id), Body::encoded(Payload{cleaned}), owner,
                                    [this, id, owner](const ZeltoConnectedResponse& reply) -> QCoro::Task<QString> {
                                        const auto reopened = ZeltoConnectedCashWire::session(reply.body);
                                        if (!reopened || reopened->shift.documentID != id || !reopened->shift.isOpen()
                                            || !scopeCompatible(*reopened, false))
                                            failModel(CashError::Case::invalidResponse);
                                        // The reply alone is not enough: the shift must also come
                                        // back as the current one.
                                        auto reading = current(owner);
                                        const auto now = co_await reading;
                                        if (!now || now->shift.documentID != id)
                                            failModel(CashError::Case::invalidResponse);
                                        co_return id;
                                    });
            co_await sending;
            // Necessary for the reload that follows: with this shift still remembered as closed,
            // reload() would go on showing the closure instead of the open shift.
            setLatestClosure(std::nullopt, std::nullopt);
        } else if (revision.kind == Kind::invalidate) {
            auto sending = sendOnce(command, ZeltoConnectedCashWrite::invalidate(id), Body::encoded(Payload{cleaned}), owner,
                                    [this, id](const ZeltoConnectedResponse& reply) -> QCoro::Task<QString> {
                                        const auto canceled = ZeltoConnectedCashWire::session(reply.body);
                                        if (!canceled || canceled->shift.documentID != id
                                            || canceled->shift.sessionStatus != QLatin1String("canceled")
                                            || !scopeCompatible(*canceled, false))
                                            failModel(CashError::Case::invalidResponse);
                                        co_return id;
                                    });
            co_await sending;
            // The history may be of another day, so the shown closure goes just when it belongs to
            // the cancelled shift.
            if (m_closedSessionID == id)
                setLatestClosure(std::nullopt, std::nullopt);
        } else {
            auto sending = sendOnce(
                command, ZeltoConnectedCashWrite::adjust(id),
                Body::encoded(Body::Adjustment{revision.counted, revision.expected, cleaned}), owner,
                [this, id, revision](const ZeltoConnectedResponse& reply) -> QCoro::Task<QString> {
                    const auto adjusted = ZeltoConnectedCashWire::session(reply.body);
                    const auto closed = adjusted ? closure(*adjusted) : std::nullopt;
                    // Both corrected figures must come back as sent; a closed shift with the old
                    // ones does not prove the adjustment.
                    if (!adjusted || adjusted->shift.documentID != id || !closed || closed->countedCents != revision.counted
                        || closed->expectedCents != revision.expected)
                        failModel(CashError::Case::invalidResponse);
                    // Replaces the shown closure by the adjusted one if it is the same shift, and
                    // leaves that of another alone.
                    if (m_closedSessionID == id)
                        setLatestClosure(closed, id);
                    co_return id;
                });
            co_await sending;
        }
        setNotice(revision.success());
    });
    co_await guarded;
}

// ---- settling an unanswered write ------------------------------------------

QCoro::Task<ZeltoConnectedCashModel::PendingWrite> ZeltoConnectedCashModel::pendingWrite()
{
    // The entry is looked up by the register of the operator's scope, so it may have been left by
    // somebody else. An empty one is returned as such: reconcile() ends quietly on it, while the
    // audit and the release throw.
    PendingWrite pending{m_transport.cashOperator(m_scope), m_journal(), std::nullopt};
    pending.entry = pending.journal.registerPending(pending.actor.owner);
    // Another operator's write is settled only by one who may authorise,
    // and on its own owner's terms.
    if (pending.entry && pending.entry->owner != pending.actor.owner && !pending.actor.canAuthorize())
        failModel(CashError::Case::unavailableEvidence);
    co_return pending;
}

// Finds the shift the write went to and filters its events down to those that could be its trace.
// The journal comes by reference, so the caller has to keep it alive until the task ends; the
// callers hold it in their PendingWrite.
QCoro::Task<std::pair<QString, std::vector<ZeltoConnectedCashEvent>>>
ZeltoConnectedCashModel::matchingEvidence(Journal::Entry entry, ZeltoConnectedOwner owner, const Journal& journal)
{
    std::optional<QString> sessionID = entry.command.sessionID();
    // An opening does not know its shift, so the one open now is examined. With none open there is
    // no place to look for evidence.
    if (!sessionID) {
        auto reading = current(owner);
        const auto session = co_await reading;
        if (!session)
            failModel(CashError::Case::unavailableEvidence);
        sessionID = session->shift.documentID;
    }
    auto trail = events(*sessionID, owner);
    const auto all = co_await trail;
    // The journal gives the earliest moment at which an event may count, the clock the latest.
    co_return std::pair{*sessionID, ZeltoConnectedCashReconciliation::candidates(all, entry, journal.earliestEvidence(entry),
                                                                                  m_clock.now())};
}

// Tells whether a pending write may be given up as not applied. Doubt gives false, because
// releasing a write that did arrive would invite the operator to make it twice.
QCoro::Task<bool> ZeltoConnectedCashModel::releasable(Journal::Entry entry, ZeltoConnectedOwner owner,
                                                      const Journal& journal)
{
    // Too soon after preparation the absence of an event proves nothing, as the write or its event
    // may still turn up.
    if (m_clock.now() < entry.preparedAt.addSecs(kToleranceSeconds))
        co_return false;
    std::optional<QString> sessionID = entry.command.sessionID();
    if (!sessionID) {
        // An opening never applied left no shift; one that is open now
        // must be accounted for by the openings already settled in it.
        auto reading = current(owner);
        const auto session = co_await reading;
        if (!session)
            co_return true;
        sessionID = session->shift.documentID;
    }
    auto trail = events(*sessionID, owner);
    const auto all = co_await trail;
    // A full page may have left the write's event out.
    if (int(all.size()) >= kLargestHistory)
        co_return false;
    // Counts the events of the entry's own user that show the same figures, not those of the
    // operator who is settling.
    const auto seen = std::count_if(all.begin(), all.end(), [&](const ZeltoConnectedCashEvent& event) {
        return event.actorId == entry.owner.destination.userId
            && ZeltoConnectedCashReconciliation::sameFigures(event, entry.command);
    });
    // Identical writes leave identical events, so the ones already settled are set against those
    // seen. With one equal withdrawal settled, one event leaves this write free to release; a
    // second event may be its own and blocks that.
    co_return seen <= journal.settledTwins(entry, *sessionID);
}

QCoro::Task<ZeltoConnectedCashAudit> ZeltoConnectedCashModel::reconciliationAudit()
{
    auto finding = pendingWrite();
    const PendingWrite pending = co_await finding;
    if (!pending.entry)
        failModel(CashError::Case::unavailableEvidence);
    auto matching = matchingEvidence(*pending.entry, pending.actor.owner, pending.journal);
    const auto candidates = co_await matching;
    auto checking = releasable(*pending.entry, pending.actor.owner, pending.journal);
    const bool free = co_await checking;
    // The entry's id goes with the answer, so that a later reconcile() or releaseUnapplied() can
    // make sure it acts on the entry that was looked at.
    co_return ZeltoConnectedCashAudit{candidates.second, pending.entry->id, free};
}

// Settles the pending write by an event from the shift's history and brings the remembered closure
// into line with it. Nothing is sent to the service as a write; the journal alone changes.
QCoro::Task<> ZeltoConnectedCashModel::reconcile(std::optional<QString> evidenceID, std::optional<QUuid> pendingID)
{
    auto guarded = operation([this, evidenceID, pendingID]() -> QCoro::Task<> {
        auto finding = pendingWrite();
        const PendingWrite pending = co_await finding;
        // Somebody may have settled it already; that is no error, and the reload that follows
        // clears the message.
        if (!pending.entry)
            co_return;
        const Journal::Entry& entry = *pending.entry;
        // Without an id the present entry is accepted; with one, it has to be the entry the
        // operator saw.
        if (pendingID && *pendingID != entry.id)
            throw Journal::Failure(Journal::Failure::Case::staleOperation);
        // The reads are made as the acting operator; the event must be the
        // entry's own user's.
        auto matching = matchingEvidence(entry, pending.actor.owner, pending.journal);
        const auto [sessionID, candidates] = co_await matching;
        const ZeltoConnectedCashEvent event = ZeltoConnectedCashReconciliation::chosen(candidates, evidenceID);
        std::optional<std::vector<ZeltoCashDenomination>> count;
        // For a count the rows saved now are read as well and handed over with the event as
        // evidence.
        if (entry.command.kind == Command::Kind::denominations) {
            auto counting = m_transport.cashRead(ZeltoConnectedCashRead::denominations(sessionID), pending.actor.owner, m_life);
            const QByteArray body = co_await counting;
            count = ZeltoConnectedCashWire::denominations(body);
        }
        // Placed after the last await, so the operator cannot change between this test and the
        // journal's update.
        if (m_transport.cashOperator(m_scope).owner != pending.actor.owner)
            throw ZeltoConnectedError::scopeChanged();
        const ZeltoConnectedCashEvidence evidence =
            ZeltoConnectedCashReconciliation::evidence(event, m_scope, sessionID, count);
        // Settled in the name of the entry's owner, even when another operator with authority does
        // it.
        pending.journal.reconcile(entry, entry.owner, evidence, m_clock.now());

        using Kind = ZeltoConnectedCashEvidence::Kind;
        const auto& figures = event.metadata;
        // The closure is rebuilt from the event when its three figures are there and agree: 98500
        // counted, 100000 expected and a difference of -1500. Fields the event is not used for,
        // such as the opening cash, stay empty.
        if (evidence.kind == Kind::sessionClosed && figures.countedCashCents && figures.expectedCashCents
            && figures.differenceCents) {
            int64_t difference = 0;
            // A difference that cannot be told leaves no closure to show.
            if (!__builtin_sub_overflow(*figures.countedCashCents, *figures.expectedCashCents, &difference)
                && difference == *figures.differenceCents)
                setLatestClosure(ZeltoConnectedCashClosure{*figures.expectedCashCents, *figures.countedCashCents,
                                                           difference, event.note,
                                                           event.date.toUTC().toString(Qt::ISODate), std::nullopt,
                                                           sessionID, std::nullopt, std::nullopt},
                                 sessionID);
        }
        // After a reopening, reload() would otherwise keep showing the shift as closed; after a
        // cancellation or an adjustment the remembered figures no longer hold.
        if (m_closedSessionID == sessionID
            && (evidence.kind == Kind::sessionReopened || evidence.kind == Kind::closeInvalidated
                || evidence.kind == Kind::closeAdjusted))
            setLatestClosure(std::nullopt, std::nullopt);
        // Empty for kinds other than a close or a decision, so the reminder about the deposit
        // appears with those two.
        const auto deposit = entry.command.bankDeposit();
        if (evidence.kind == Kind::closeRequested && deposit)
            setNotice(QStringLiteral("Solicitud verificada. Captura los datos del depósito al autorizar el cierre."));
        else
            setNotice(closeNotice(QStringLiteral("Operación confirmada en la auditoría de Quembino."), deposit));
    });
    co_await guarded;
}

QCoro::Task<> ZeltoConnectedCashModel::releaseUnapplied(QUuid pendingID)
{
    auto guarded = operation([this, pendingID]() -> QCoro::Task<> {
        auto finding = pendingWrite();
        const PendingWrite pending = co_await finding;
        // Here the id is required: with no pending entry, or with another one, there is nothing
        // the operator has agreed to drop.
        if (!pending.entry || pending.entry->id != pendingID)
            throw Journal::Failure(Journal::Failure::Case::staleOperation);
        // Worked out afresh, because the write's event may have appeared since the audit was
        // shown.
        auto checking = releasable(*pending.entry, pending.actor.owner, pending.journal);
        const bool free = co_await checking;
        if (!free)
            failModel(CashError::Case::unavailableEvidence);
        // Tested after the reads and directly before the release, so that an operator who has just
        // come in does not drop a write on the previous one's evidence.
        if (m_transport.cashOperator(m_scope).owner != pending.actor.owner)
            throw ZeltoConnectedError::scopeChanged();
        // Frees the register without any call to the service; the reload that follows offers
        // writes again if nothing else is pending.
        pending.journal.release(*pending.entry);
        setNotice(QStringLiteral("La operación no llegó a Quembino y quedó descartada. Puedes registrarla de nuevo."));
    });
    co_await guarded;
}

/*
 * Follows one order at the register: it reads the order, takes a payment on account or cancels it,
 * and settles writes whose outcome is still unknown. A write goes through prepare, which rereads
 * order and shift, then the journal's claim, then the request; afterwards reload compares what the
 * service shows with the journal row and clears the row once the write is proved. Refreshes and
 * writes share one busy flag, so they do not overlap. State changes pass through update, and
 * coroutines test a QPointer before changing state after a wait, because the model may have been
 * destroyed meanwhile.
 */
#include "connected/orders/followup/ZeltoConnectedOrderModel.h"

#include <algorithm>
#include <utility>

#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/orders/wire/ZeltoConnectedOrderError.h"
#include "connected/orders/wire/ZeltoConnectedOrderPaymentMethod.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedTerminalProvider.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "domain/ZeltoDescribedError.h"
#include "platform/ZeltoClock.h"

using Model = ZeltoConnectedOrderModel;
using Error = ZeltoConnectedOrderError;
using Detail = ZeltoConnectedOrderDetail;
using Receipt = ZeltoConnectedOrderReceipt;

// Ties the wait before a release to the request timeout. If the timeout were raised alone, an
// absent write could be given up while its request was still under way, and the same money taken
// twice; the build stops instead.
static_assert(Model::kInFlightWindow > 10 * ZeltoConnectedHTTP::kRequestTimeout);

namespace {

[[noreturn]] void fail(Error::Case kind)
{
    throw Error(kind);
}

// The model went away while the service answered: nothing of it may be
// touched any more, and nobody is left to tell.
void alive(const QPointer<Model>& self)
{
    if (!self)
        throw ZeltoCancelled();
}

// The type of a stored exception can only be found by throwing it again. The pointer must not be
// null, so callers test it first.
bool isCancelled(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ZeltoCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// A status that proves a first sending was not applied.
bool refusesFirstSending(int64_t status)
{
    // Statuses such as 409 or 500 are left out because the payment may still have been recorded.
    // On a second sending even a 422 proves nothing, since the first one may have gone through.
    return status == 400 || status == 401 || status == 403 || status == 404 || status == 422;
}

// Compares what decides whether the operator was looking at the right debt. Other differences, for
// example in the list of payments, do not make the order stale.
bool sameBalance(const Detail& a, const Detail& b)
{
    return a.status == b.status && a.totalCents == b.totalCents && a.paidCents == b.paidCents
        && a.remainingCents == b.remainingCents && a.serverFolio == b.serverFolio;
}

QString lowerUuid(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

}  // namespace

bool Model::State::canPay() const
{
    // storageReady is set only after the journal has been read, so a journal that cannot be read
    // keeps payment off instead of hiding an unresolved write.
    return detail && detail->payable() && canRegisterPayment && activeShiftID && !pending && storageReady && !busy;
}

Model::ZeltoConnectedOrderModel(QString orderID, ZeltoConnectedScope scope, ZeltoConnectedOrderTransport& transport,
                                std::optional<Journal> journal, bool readOnly, bool uiTesting, QObject* parent,
                                const ZeltoClock* clock, std::optional<ZeltoConnectedSaleJournal> saleJournal)
    : QObject(parent),
      m_orderID(std::move(orderID)),
      m_scope(std::move(scope)),
      m_transport(transport),
      m_journal(std::move(journal)),
      m_saleJournal(std::move(saleJournal)),
      m_readOnly(readOnly),
      m_uiTesting(uiTesting),
      m_clock(clock ? *clock : ZeltoClock::system())
{
}

Model::~ZeltoConnectedOrderModel() = default;

// The change is made on a copy and stored before the signal goes out, so a slot reads the new
// state. A change that ends in an equal state emits nothing.
template <typename Change>
void Model::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

ZeltoConnectedCashOperator Model::actor() const
{
    // A malformed order id stops here, before it can become part of a request to the service.
    if (!ZeltoConnectedOrderWire::validID(m_orderID))
        fail(Error::Case::invalidResponse);
    return m_transport.cashOperator(m_scope);
}

Model::Journal Model::journal() const
{
    // Building a journal for each call is cheap, since it holds just a path, and it puts a failure
    // to find the data folder inside the operation that needed the journal.
    return m_journal ? *m_journal : Journal::inApplicationSupport(m_uiTesting);
}

// Looks in this computer's sale journal for a terminal charge that left the order owing and
// returns it as a warning, unless the order already lists the matching payment.
std::optional<Model::State::UnconfirmedCharge> Model::unconfirmedCharge(const Detail& detail,
                                                                       const ZeltoConnectedOwner& reader) const
{
    std::optional<ZeltoConnectedSaleJournal::Entry> left;
    try {
        const ZeltoConnectedSaleJournal sales =
            m_saleJournal ? *m_saleJournal : ZeltoConnectedSaleJournal::inApplicationSupport(m_uiTesting);
        left = sales.unconfirmedChargeLeftOwing(m_orderID, reader);
    } catch (const std::exception&) {
        // This computer's record only adds a warning; the order stands.
    }
    const auto terminal = left ? left->terminal() : std::nullopt;
    if (!terminal)
        return std::nullopt;
    // The provider's answer, once it came, is a card payment of that amount
    // taken at checkout.
    const bool answered = std::any_of(detail.payments.begin(), detail.payments.end(), [&](const Detail::Payment& paid) {
        // A payment without a purpose counts as a checkout payment, and the amount must agree to
        // the cent: a charge of 15000 is not answered by a payment of 14999.
        return ZeltoConnectedOrderPaymentMethods::matches(Method::card, paid.payment_method)
            && (paid.payment_status == u"complete" || paid.payment_status == u"completed")
            && paid.purpose.value_or(QStringLiteral("checkout")) == u"checkout" && paid.amount == terminal->amountCents;
    });
    if (answered)
        return std::nullopt;
    QString named = terminal->label;
    // The provider's title is put before the label unless the label already starts with it, which
    // avoids showing the name twice.
    if (const auto provider = terminalProvider(terminal->provider); provider && !named.startsWith(title(*provider)))
        named = title(*provider) + u' ' + named;
    // An unknown remaining amount counts as owing while the order is open; a known 0 or a closed
    // order does not.
    const bool owing = !detail.closed() && (!detail.remainingCents || *detail.remainingCents > 0);
    return State::UnconfirmedCharge{terminal->amountCents, named, left->lastSentAt(), owing};
}

// The owner is taken by value so that it lives in the coroutine's frame and outlasts the caller's
// copy during the wait.
QCoro::Task<Detail> Model::order(ZeltoConnectedOwner owner)
{
    auto reading = m_transport.saleOrder(m_orderID, std::move(owner));
    const QByteArray reply = co_await reading;
    co_return ZeltoConnectedOrderWire::detail(reply, m_orderID);
}

QCoro::Task<std::vector<Receipt>> Model::history(ZeltoConnectedOwner owner)
{
    auto reading = m_transport.terminalReceipts(m_orderID, std::move(owner));
    const QByteArray reply = co_await reading;
    co_return ZeltoConnectedOrderWire::history(reply, m_orderID, m_scope);
}

// Returns the document id of the shift open on this register, and treats a missing session like an
// unusable one: both end in shiftRequired.
QCoro::Task<QString> Model::openShift(ZeltoConnectedOwner owner)
{
    auto reading = m_transport.cashRead(ZeltoConnectedCashRead::currentSession(), std::move(owner));
    const QByteArray reply = co_await reading;
    const auto session = ZeltoConnectedCashWire::session(reply);
    if (!session)
        fail(Error::Case::shiftRequired);
    const ZeltoConnectedShift& shift = session->shift;
    const bool here = shift.registerID == m_scope.registerID;
    // The branch can come in either of two fields. At least one must be present, and a present one
    // must match: with branch A in the scope, (none, A) passes, while (none, none) and (A, B) are
    // refused.
    const bool named = shift.branchID || shift.registerBranchID;
    const bool branch = (!shift.branchID || *shift.branchID == m_scope.branchID)
        && (!shift.registerBranchID || *shift.registerBranchID == m_scope.branchID);
    if (!shift.isOpen() || !here || !named || !branch)
        fail(Error::Case::shiftRequired);
    co_return shift.documentID;
}

// Reads order, receipts, shift and journal in that order, publishing each part as it arrives. True
// means that this reading proved the unresolved write and removed its row; false covers both no
// write and one still open.
QCoro::Task<bool> Model::reload(ZeltoConnectedCashOperator acting)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOwner& owner = acting.owner;
    auto reading = order(owner);
    const Detail detail = co_await reading;
    alive(self);
    const auto unconfirmed = unconfirmedCharge(detail, owner);
    // The shift and storageReady are cleared along with the new detail, so if a later step throws,
    // canPay stays false. The pending entry is left as it was until the journal has been read.
    update([&](State& state) {
        state.detail = detail;
        state.unconfirmedCharge = unconfirmed;
        state.canRegisterPayment = !m_readOnly && acting.mayRegisterOrderPayment();
        state.canAuthorizeCancellation = !m_readOnly && acting.canAuthorize();
        state.storageReady = false;
        state.releasable = false;
        state.activeShiftID.reset();
    });

    std::vector<Receipt> receipts;
    std::optional<QString> historyFailure;
    // A failed receipt list does not end the reading, since the order can be shown without it. The
    // failure is remembered because an empty list then says nothing about whether a payment
    // exists.
    try {
        auto listing = history(owner);
        receipts = co_await listing;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const std::exception& error) {
        historyFailure = QString::fromUtf8(kHistoryFailure) + ZeltoDescribedError::shown(error);
    }
    alive(self);
    update([&](State& state) {
        state.receipts = receipts;
        state.historyFailure = historyFailure;
    });
    // A read-only model stops before the order journal, so storageReady stays false and no write
    // is settled from it.
    if (m_readOnly)
        co_return false;

    // The shift matters just for an order that can still take a payment. If it cannot be read,
    // activeShiftID stays empty, which turns payment off without failing the whole reading.
    if (!detail.imported && !detail.closed()) {
        std::optional<QString> shift;
        try {
            auto opening = openShift(owner);
            shift = co_await opening;
        } catch (const ZeltoCancelled&) {
            throw;
        } catch (const std::exception&) {
        }
        alive(self);
        update([&](State& state) { state.activeShiftID = shift; });
    }

    // Throws when another owner holds the row or the file cannot be read; storageReady has not
    // been set by then, so the order stays locked for payment.
    const std::optional<Journal::Entry> entry = journal().pending(m_orderID, owner);
    bool absent = false;
    if (const auto& request = entry ? entry->mutation.payment : std::nullopt) {
        // Absence needs a list that was really received and in which no receipt carries the
        // transaction id or verifies against the request. An unverified receipt with the same id
        // therefore already rules out a release.
        absent = !historyFailure && std::none_of(receipts.begin(), receipts.end(), [&](const Receipt& listed) {
            return listed.payment.transactionId == request->transactionID
                || listed.verifies(*request, m_orderID, m_scope, entry->totalCents);
        });
    } else if (entry) {
        absent = detail.status != u"canceled";
    }
    const QDateTime now = m_clock.now();
    // recordedAt runs only for an absent write, which also guarantees that `entry` has a value. It
    // may store `now` for an entry without a time, and the full window then starts at this
    // reading. A write recorded at time T becomes releasable at exactly T plus the window.
    const bool releasable = absent
        && journal().recordedAt(*entry, now).addMSecs(std::chrono::milliseconds(kInFlightWindow).count()) <= now;
    update([&](State& state) {
        state.storageReady = true;
        state.pending = entry;
        state.releasable = releasable;
    });
    if (!entry)
        co_return false;
    // The order's total may move after the write (a line added at another
    // register) and never come back to the recorded one. Waiting for it
    // would keep the entry, and the order, blocked for good, and releasing
    // it would let a payment already taken be taken again; so what proves
    // the write settles it whatever the total is now.
    const bool sameTotal = entry->totalCents == detail.totalCents;
    if (const auto& request = entry->mutation.payment) {
        const auto receipt = std::find_if(receipts.begin(), receipts.end(), [&](const Receipt& listed) {
            return listed.payment.transactionId == request->transactionID;
        });
        // A missing receipt is no proof of failure, as the request may still arrive, so the row
        // stays and the caller gets false.
        if (receipt == receipts.end())
            co_return false;
        // The transaction id is this entry's alone: a completed receipt that
        // carries it, with the request's amount, method and reference, is
        // this payment, checked against the order as the receipt shows it
        // once the order's total is no longer the recorded one.
        const bool proved = receipt->verifies(*request, m_orderID, m_scope, entry->totalCents)
            || (!sameTotal && receipt->verifies(*request, m_orderID, m_scope, receipt->order.total));
        // A receipt with this transaction id but different contents can be neither accepted nor
        // treated as absent. The error leaves the row in place.
        if (!proved)
            fail(Error::Case::unverifiedPayment);
        finish(*entry, owner);
        co_return true;
    }
    // An order is canceled once: read back canceled, the cancellation asked
    // for has taken effect whatever its total now.
    if (detail.status != u"canceled")
        co_return false;
    finish(*entry, owner);
    co_return true;
}

// Used after a write may have left: a failed reading then means "not proved", so it becomes false
// and the caller reports its own uncertain outcome instead of a reading error. Cancellation still
// passes through.
QCoro::Task<bool> Model::settles(ZeltoConnectedCashOperator acting)
{
    try {
        auto reloading = reload(std::move(acting));
        co_return co_await reloading;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return false;
    }
}

void Model::finish(const Journal::Entry& entry, const ZeltoConnectedOwner& owner)
{
    // The row goes first. If the delete throws, the state still shows the write as pending, in
    // line with the file.
    journal().resolve(entry, owner);
    update([&](State& state) {
        state.pending.reset();
        state.releasable = false;
        if (const auto& request = entry.mutation.payment) {
            state.message = QString::fromUtf8(kPaymentConfirmed);
            // Change is what was handed over less the payment: 20000 received for 15000 gives
            // 5000. Payments without a received amount show no change at all.
            state.changeCents = entry.mutation.receivedCents
                ? std::optional(*entry.mutation.receivedCents - request->amountCents)
                : std::nullopt;
        } else {
            state.message = QString::fromUtf8(kCancelled);
        }
    });
}

// Unlike the journal's own release, this deletes the row without keeping a copy or a reason. It is
// meant for a write known not to have been applied, where there is nothing to account for later.
void Model::release(const Journal::Entry& entry, const ZeltoConnectedOwner& owner)
{
    journal().resolve(entry, owner);
    update([](State& state) {
        state.pending.reset();
        state.releasable = false;
    });
}

// Needs a matching endWrite on success and failure alike, or later operations would be refused as
// busy. Passing false keeps the previous message and change on display, as retryPayment does.
void Model::beginWrite(bool clearOutcome)
{
    update([&](State& state) {
        state.busy = true;
        state.failure.reset();
        if (clearOutcome) {
            state.message.reset();
            state.changeCents.reset();
        }
    });
}

void Model::endWrite()
{
    update([](State& state) { state.busy = false; });
}

// Failures end up as text in the state instead of being thrown; a cancelled reading leaves no
// text. A call while another operation is running returns false without reading anything.
QCoro::Task<bool> Model::refresh()
{
    if (m_state.busy)
        co_return false;
    const QPointer<Model> self(this);
    update([](State& state) {
        state.busy = true;
        state.failure.reset();
    });
    bool resolved = false;
    std::optional<QString> failure;
    try {
        auto reloading = reload(actor());
        resolved = co_await reloading;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoDescribedError::shown(error);
    }
    if (!self)
        co_return false;
    update([&](State& state) {
        state.busy = false;
        if (failure)
            state.failure = failure;
    });
    co_return resolved;
}

// Checks first what the state already knows, then reads order and shift again, so a write starts
// from the figures the operator saw. It writes nothing to the journal; the claim is left to the
// caller.
QCoro::Task<Model::Prepared> Model::prepare(bool cancelling)
{
    const QPointer<Model> self(this);
    ZeltoConnectedCashOperator acting = actor();
    if (!acting.mayRegisterOrderPayment() || (cancelling && !acting.canAuthorize()))
        fail(Error::Case::notAuthorized);
    if (!m_state.detail || !m_state.detail->payable() || !m_state.storageReady)
        fail(Error::Case::notAuthorized);
    const Detail known = *m_state.detail;
    // The file is asked again instead of relying on the state, because another model using the
    // same file may have claimed the order since the last reload.
    if (journal().pending(m_orderID, acting.owner))
        fail(Error::Case::pending);
    if (!m_state.activeShiftID)
        fail(Error::Case::shiftRequired);
    const QString knownShift = *m_state.activeShiftID;

    auto reading = order(acting.owner);
    Detail fresh = co_await reading;
    alive(self);
    // Published before the comparison, so that after a staleOrder error the new balance is already
    // on display.
    update([&](State& state) { state.detail = fresh; });
    // If the state showed 30000 remaining and another register has since taken 10000, the fresh
    // 20000 differs and the write stops before the claim.
    if (!fresh.payable() || !sameBalance(fresh, known))
        fail(Error::Case::staleOrder);
    auto opening = openShift(acting.owner);
    QString shift = co_await opening;
    alive(self);
    if (shift != knownShift)
        fail(Error::Case::shiftChanged);
    co_return Prepared{std::move(fresh), std::move(acting), std::move(shift)};
}

QCoro::Task<> Model::pay(int64_t amountCents, Method method, std::optional<int64_t> receivedCents, QString reference,
                         std::optional<int64_t> attachmentID, bool receiptConfirmed)
{
    using ZeltoConnectedOrderWire::Cents;
    if (m_readOnly)
        fail(Error::Case::notAuthorized);
    if (m_state.busy)
        fail(Error::Case::pending);
    const bool cash = method == Method::cash;
    const QString typed = reference.trimmed();
    // Cash must cover the payment: for 15000, 20000 or 15000 handed over pass and 14000 does not.
    // An attachment is accepted with a transfer alone, and methods other than cash need a valid
    // reference. This runs before beginWrite, so a refused input leaves the state untouched.
    const bool checked = receiptConfirmed && amountCents >= 1 && Cents::valid(amountCents)
        && (!receivedCents || (cash ? *receivedCents >= amountCents && Cents::valid(*receivedCents)
                                    : Cents::valid(*receivedCents)))
        && (!attachmentID
            || (method == Method::transfer && *attachmentID >= 1 && *attachmentID <= kLargestAttachmentID))
        && (cash || ZeltoConnectedSaleWire::validReference(typed, ZeltoConnectedOrderPaymentMethods::rawValue(method)));
    if (!checked)
        fail(Error::Case::invalidPayment);

    const QPointer<Model> self(this);
    beginWrite(true);
    std::exception_ptr failure;
    try {
        auto preparing = prepare(false);
        const Prepared prepared = co_await preparing;
        alive(self);
        // Part payments are allowed but not overpayment: with 30000 remaining, 30000 passes and
        // 30001 is refused. An unknown remaining amount is refused too.
        if (!prepared.detail.remainingCents || *prepared.detail.remainingCents < amountCents)
            fail(Error::Case::invalidPayment);
        // One id feeds the journal entry, the transaction id and the payment reference. Since a
        // retry sends the stored request, it repeats the same transaction id, and reload can
        // recognise the payment by it.
        const QUuid id = QUuid::createUuid();
        const ZeltoConnectedOrderPayment request{amountCents,
                                                 method,
                                                 cash ? std::nullopt : std::optional(typed),
                                                 attachmentID,
                                                 QStringLiteral("zelto-orden-abono-") + lowerUuid(id),
                                                 QStringLiteral("POS-ABONO-") + lowerUuid(id)};
        // Cash without a stated received amount counts as the exact sum, giving a change of 0;
        // other methods store none.
        const Journal::Entry entry{id, m_orderID, prepared.detail.totalCents, prepared.shiftID,
                                   Journal::Mutation::paying(request, cash ? receivedCents.value_or(amountCents)
                                                                           : std::optional<int64_t>())};
        // Has to succeed before the request is sent. If the program stopped after sending without
        // a row on disk, nothing would keep the operator from taking the same payment again.
        journal().claim(entry, prepared.actor.owner, m_clock.now());
        update([&](State& state) { state.pending = entry; });
        auto submitting = submit(entry, prepared.actor, true);
        co_await submitting;
    } catch (...) {
        // The exception is held so that busy can be cleared on both paths before it goes on to the
        // caller.
        failure = std::current_exception();
    }
    if (self)
        endWrite();
    if (failure)
        std::rethrow_exception(failure);
}

// Sends the stored payment and settles its row or leaves it for a later reading. The entry must
// hold a payment: `request` refers into the coroutine's own copy, which stays alive across the
// waits.
QCoro::Task<> Model::submit(Journal::Entry entry, ZeltoConnectedCashOperator acting, bool firstAttempt)
{
    const QPointer<Model> self(this);
    const ZeltoConnectedOrderPayment& request = *entry.mutation.payment;
    std::exception_ptr failure;
    try {
        auto sending = m_transport.orderSubmitPayment(m_orderID, body(request), acting.owner);
        const ZeltoConnectedResponse response = co_await sending;
        alive(self);
        if (response.status >= 200 && response.status <= 299) {
            std::optional<Receipt> receipt;
            // An unreadable receipt under a success status is not a refusal. It leaves `receipt`
            // empty, and the order is read back to find out what happened.
            try {
                receipt = ZeltoConnectedOrderWire::submittedReceipt(response.body);
            } catch (const std::exception&) {
            }
            // A verified receipt is proof enough, so the row is removed at once. The reload that
            // follows just refreshes the display, and its result is ignored because the payment is
            // already settled.
            if (receipt && receipt->verifies(request, m_orderID, m_scope, entry.totalCents)) {
                finish(entry, acting.owner);
                update([&](State& state) {
                    const bool listed = std::any_of(state.receipts.begin(), state.receipts.end(),
                                                    [&](const Receipt& known) { return known.id() == receipt->id(); });
                    if (!listed)
                        state.receipts.insert(state.receipts.begin(), *receipt);
                    // With pending already cleared, this keeps canPay false until reload has read
                    // the journal again, so the old balance cannot be paid twice if that reload
                    // fails.
                    state.storageReady = false;
                });
                auto reloading = settles(acting);
                co_await reloading;
                co_return;
            }
        } else if (firstAttempt && refusesFirstSending(response.status)) {
            release(entry, acting.owner);
            throw ZeltoConnectedError::status(response.status);
        }
    } catch (...) {
        // Kept for use outside the handler, because C++ does not allow co_await inside a catch
        // block and the reload below needs one.
        failure = std::current_exception();
    }
    if (failure) {
        // A cancelled wait says nothing about the request, so the row is kept and a later reload
        // can settle it.
        if (isCancelled(failure) || !self)
            std::rethrow_exception(failure);
        // Holds for the first sending alone: on a retry this request may not have left, but the
        // earlier one could have been applied, so the row must survive.
        if (firstAttempt && ZeltoConnectedSaleError::isNotSent(failure)) {
            // Nothing reached the service: the row goes back to nothing.
            release(entry, acting.owner);
            std::rethrow_exception(failure);
        }
        // An empty pending means that the row was already dealt with. After a first 422, for
        // example, release has cleared it and the status error goes to the caller unchanged;
        // otherwise the outcome is open and the order is read again.
        if (!m_state.pending)
            std::rethrow_exception(failure);
    }
    auto reloading = settles(acting);
    if (co_await reloading)
        co_return;
    fail(Error::Case::uncertainPayment);
}

QCoro::Task<> Model::retryPayment()
{
    if (m_readOnly)
        fail(Error::Case::notAuthorized);
    if (m_state.busy)
        fail(Error::Case::pending);
    const QPointer<Model> self(this);
    // The earlier outcome stays visible, since this continues the same payment instead of starting
    // another.
    beginWrite(false);
    std::exception_ptr failure;
    try {
        const ZeltoConnectedCashOperator acting = actor();
        // The payment may have been applied since the last attempt. If reload proves it, nothing
        // is sent again.
        auto reloading = reload(acting);
        const bool confirmed = co_await reloading;
        alive(self);
        if (!confirmed) {
            // Only a payment can be sent again from here; a missing entry or a cancellation ends
            // in the pending error.
            const std::optional<Journal::Entry> entry = m_state.pending;
            if (!entry || entry->mutation.isCancellation())
                fail(Error::Case::pending);
            if (!acting.mayRegisterOrderPayment() || !m_state.detail || !m_state.detail->payable())
                fail(Error::Case::uncertainPayment);
            if (!m_state.activeShiftID)
                fail(Error::Case::shiftRequired);
            const QString known = *m_state.activeShiftID;
            auto opening = openShift(acting.owner);
            const QString shift = co_await opening;
            alive(self);
            // A payment is only ever sent again under the shift it was
            // recorded in.
            if (shift != known || known != entry->shiftID)
                fail(Error::Case::shiftChanged);
            // Passing false stops a refusal or an unsent request from deleting the row, because
            // neither disproves the earlier sending.
            auto submitting = submit(*entry, acting, false);
            co_await submitting;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        endWrite();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> Model::cancel()
{
    if (m_readOnly)
        fail(Error::Case::notAuthorized);
    if (m_state.busy)
        fail(Error::Case::pending);
    const QPointer<Model> self(this);
    beginWrite(true);
    std::exception_ptr failure;
    try {
        auto preparing = prepare(true);
        const Prepared prepared = co_await preparing;
        alive(self);
        const Journal::Entry entry{QUuid::createUuid(), m_orderID, prepared.detail.totalCents, prepared.shiftID,
                                   Journal::Mutation::cancellation()};
        // Claimed before sending, as for a payment, so a cancellation whose answer is lost still
        // blocks further writes on the order until it is settled.
        journal().claim(entry, prepared.actor.owner, m_clock.now());
        update([&](State& state) { state.pending = entry; });
        std::exception_ptr sent;
        try {
            auto cancelling = m_transport.orderCancel(m_orderID, prepared.actor.owner);
            co_await cancelling;
        } catch (...) {
            sent = std::current_exception();
        }
        alive(self);
        // The row stays when the wait is cancelled, because the service may still carry out the
        // cancellation.
        if (sent && isCancelled(sent))
            std::rethrow_exception(sent);
        // The one failure that proves the order untouched, so the claim is withdrawn. Other
        // failures go on to the reading below, where a canceled status counts as success despite
        // the error.
        if (sent && ZeltoConnectedSaleError::isNotSent(sent)) {
            release(entry, prepared.actor.owner);
            std::rethrow_exception(sent);
        }
        // The reply proves nothing either way: the order read back does.
        auto reloading = settles(prepared.actor);
        if (!co_await reloading)
            fail(Error::Case::uncertainCancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        endWrite();
    if (failure)
        std::rethrow_exception(failure);
}

// With `releasing` false this is a check that may settle the write; with true it also gives up a
// write that reload has just found releasable. The reload comes first so that the decision does
// not rest on an older reading.
QCoro::Task<> Model::settlePending(bool releasing)
{
    if (m_readOnly)
        fail(Error::Case::notAuthorized);
    if (m_state.busy)
        fail(Error::Case::pending);
    const QPointer<Model> self(this);
    beginWrite(true);
    std::exception_ptr failure;
    try {
        const ZeltoConnectedCashOperator acting = actor();
        auto reloading = reload(acting);
        const bool settled = co_await reloading;
        alive(self);
        const std::optional<Journal::Entry> entry = m_state.pending;
        if (!settled && entry) {
            if (!acting.mayRegisterOrderPayment())
                fail(Error::Case::notAuthorized);
            if (releasing && m_state.releasable) {
                const bool payment = bool(entry->mutation.payment);
                // Calls the journal's release, not the model's: giving up a write on the strength
                // of its absence keeps its body and reason on disk.
                journal().release(*entry, acting.owner,
                                  QString::fromUtf8(payment ? kPaymentAbsentReason : kCancellationAbsentReason),
                                  m_clock.now());
                update([&](State& state) {
                    state.pending.reset();
                    state.releasable = false;
                    state.message = QString::fromUtf8(payment ? kPaymentReleased : kCancellationReleased);
                });
            } else if (!m_state.releasable) {
                // Shown whether or not a release was asked for. A releasable entry with
                // `releasing` false changes nothing more, as the state already offers the release.
                update([](State& state) { state.message = QString::fromUtf8(kStillInFlight); });
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        endWrite();
    if (failure)
        std::rethrow_exception(failure);
}

// Rereads the shift before uploading, so an attachment is not sent after the shift known to the
// state has been closed or replaced. It neither sets nor tests busy and does not touch the
// journal.
QCoro::Task<int64_t> Model::uploadAttachment(ZeltoConnectedTransferAttachment attachment)
{
    const QPointer<Model> self(this);
    if (m_readOnly)
        fail(Error::Case::notAuthorized);
    const ZeltoConnectedCashOperator acting = actor();
    if (!m_state.activeShiftID)
        fail(Error::Case::shiftRequired);
    const QString known = *m_state.activeShiftID;
    auto opening = openShift(acting.owner);
    const QString shift = co_await opening;
    alive(self);
    if (shift != known)
        fail(Error::Case::shiftChanged);
    auto uploading = m_transport.saleUploadAttachment(std::move(attachment), acting.owner);
    co_return co_await uploading;
}

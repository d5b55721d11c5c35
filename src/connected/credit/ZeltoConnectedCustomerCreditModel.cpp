/*
 * Runs a customer's account screen: it loads the statement, takes payments and settles those whose
 * outcome is unknown. A payment is claimed in the journal before it is sent, then either confirmed
 * with a verified receipt, released when it was unsent or refused, or left pending for recover and
 * resend. All of this shows through one State, changed by update, whose busy flag keeps refresh,
 * pay, recover and resend from overlapping. Each suspension can outlive the model, so the code
 * checks a guarded pointer before touching state again.
 */
#include "connected/credit/ZeltoConnectedCustomerCreditModel.h"

#include <utility>

#include <QPointer>
#include <QUuid>

#include "connected/cash/ZeltoConnectedCashWire.h"
#include "connected/credit/ZeltoConnectedCustomerCreditError.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoDescribedError.h"

using Model = ZeltoConnectedCustomerCreditModel;
using Error = ZeltoConnectedCustomerCreditError;
using Pending = ZeltoConnectedCustomerCreditJournal::Pending;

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

// A status that proves the service refused the payment as sent.
bool rejects(int64_t status)
{
    // Any other failure, such as 500 or 429, proves nothing about the payment, and submit then
    // keeps the claim.
    return status == 400 || status == 401 || status == 403 || status == 404 || status == 409 || status == 422;
}

// Compares what the operator saw with what the service says now. Orders are matched by position,
// so the same orders in another sequence also count as a change, as does one order's balance
// moving while the total stays equal.
bool sameDebt(const Model::Statement& fresh, const Model::Statement& known)
{
    if (fresh.currency != u"MXN" || fresh.summary.totalDebtCents != known.summary.totalDebtCents
        || fresh.summary.accountBalanceCents != known.summary.accountBalanceCents
        || fresh.orders.size() != known.orders.size())
        return false;
    for (size_t index = 0; index < fresh.orders.size(); ++index)
        if (fresh.orders[index].documentId != known.orders[index].documentId
            || fresh.orders[index].remainingCents != known.orders[index].remainingCents)
            return false;
    return true;
}

}  // namespace

bool Model::State::canPay() const
{
    // The shift is known only after a refresh or reload read it successfully, so a failed read
    // blocks payment just as an unresolved payment does.
    return !busy && storageReady && shiftID && !pending && !otherPending && statement && statement->currency == u"MXN"
        && statement->summary.totalDebtCents > 0;
}

Model::ZeltoConnectedCustomerCreditModel(QString customerID, ZeltoConnectedScope scope,
                                         ZeltoConnectedCustomerCreditTransport& transport,
                                         std::optional<Journal> journal, bool uiTesting, QObject* parent)
    : QObject(parent),
      m_customerID(std::move(customerID)),
      m_scope(std::move(scope)),
      m_transport(transport),
      m_journal(std::move(journal)),
      m_uiTesting(uiTesting)
{
}

Model::~ZeltoConnectedCustomerCreditModel() = default;

template <typename Change>
void Model::update(Change&& change)
{
    // The change is made on a copy so that it can be compared: a change without effect emits
    // nothing, and listeners to the signal already read the new state.
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

ZeltoConnectedCashOperator Model::actor() const
{
    // Every operation passes here first, so a malformed customer id fails before the journal or
    // the service is asked.
    if (!ZeltoConnectedOrderWire::validID(m_customerID))
        fail(Error::Case::statement);
    return m_transport.cashOperator(m_scope);
}

Model::Journal Model::journal() const
{
    return m_journal ? *m_journal : Journal::inApplicationSupport(m_uiTesting);
}

QCoro::Task<Model::Statement> Model::fetchStatement(ZeltoConnectedOwner owner)
{
    auto reading = m_transport.customerCreditStatement(m_customerID, std::move(owner));
    const QByteArray reply = co_await reading;
    co_return Statement::decode(reply, m_customerID);
}

QCoro::Task<QString> Model::currentShift(ZeltoConnectedOwner owner)
{
    auto reading = m_transport.cashRead(ZeltoConnectedCashRead::currentSession(), std::move(owner));
    const QByteArray reply = co_await reading;
    const auto session = ZeltoConnectedCashWire::session(reply);
    if (!session)
        fail(Error::Case::notAuthorized);
    const ZeltoConnectedShift& shift = session->shift;
    // The shift must name a branch at least once, and each branch it names must be this one. With
    // only registerBranchID given and equal it passes; with neither given, or with one of the two
    // different, it does not.
    const bool named = shift.branchID || shift.registerBranchID;
    const bool branch = (!shift.branchID || *shift.branchID == m_scope.branchID)
        && (!shift.registerBranchID || *shift.registerBranchID == m_scope.branchID);
    if (!shift.isOpen() || shift.registerID != m_scope.registerID || !named || !branch)
        fail(Error::Case::notAuthorized);
    co_return shift.documentID;
}

// Asks for the receipt by idempotency key. An empty result and a thrown error differ: only the
// empty one lets submit release a refused payment or recover offer a resend.
QCoro::Task<std::optional<Model::Receipt>> Model::lookup(Pending pending, ZeltoConnectedOwner owner)
{
    auto reading = m_transport.customerCreditReceipt(m_customerID, pending.input.idempotencyKey, std::move(owner));
    const QByteArray reply = co_await reading;
    co_return Receipt::lookup(reply);
}

void Model::begin(bool clearOutcome)
{
    update([&](State& state) {
        state.busy = true;
        state.failure.reset();
        state.message.reset();
        // pay and resend drop the change due from the previous payment; recover keeps it on
        // screen.
        if (clearOutcome)
            state.changeCents.reset();
    });
}

QCoro::Task<> Model::refresh()
{
    if (m_state.busy)
        co_return;
    const QPointer<Model> self(this);
    // Clearing storage readiness and shift at the start keeps canPay false after any failure
    // below, even though the old statement stays visible.
    update([](State& state) {
        state.busy = true;
        state.failure.reset();
        state.storageReady = false;
        state.shiftID.reset();
        state.resendable = false;
    });
    try {
        const ZeltoConnectedCashOperator acting = actor();
        // The journal is read before the network, so an unresolved payment shows even when the
        // service cannot be reached.
        const Journal::Snapshot snapshot = journal().snapshot(m_customerID, acting.owner);
        update([&](State& state) {
            state.pending = snapshot.pending;
            state.otherPending = snapshot.otherPending;
            state.receipts = snapshot.receipts;
            state.storageReady = true;
        });
        auto reading = fetchStatement(acting.owner);
        Statement statement = co_await reading;
        alive(self);
        update([&](State& state) { state.statement = std::move(statement); });
        // Without this permission the shift stays empty: the statement can be read but no payment
        // made.
        if (acting.mayRegisterOrderPayment()) {
            std::optional<QString> shift;
            try {
                auto opening = currentShift(acting.owner);
                shift = co_await opening;
            } catch (const ZeltoCancelled&) {
                // Cancellation must leave the whole refresh, while any other shift error only
                // leaves payment disabled and the statement on screen.
                throw;
            } catch (const std::exception&) {
            }
            alive(self);
            update([&](State& state) { state.shiftID = shift; });
        }
    } catch (const ZeltoCancelled&) {
        if (!self)
            co_return;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        const QString shown = ZeltoDescribedError::shown(error);
        update([&](State& state) { state.failure = shown; });
    }
    update([](State& state) { state.busy = false; });
}

void Model::release(const Pending& pending, const ZeltoConnectedOwner& owner)
{
    // The row goes first; if the journal throws, the state still shows the payment as pending,
    // which matches the file.
    journal().release(pending, m_customerID, owner);
    update([](State& state) {
        state.pending.reset();
        state.resendable = false;
    });
}

// Brings debt and shift up to date once a payment is stored. A failed statement read is put in the
// state and not thrown, since the caller would otherwise report a payment that succeeded as
// failed.
QCoro::Task<> Model::reloadAfterConfirmation(ZeltoConnectedCashOperator acting)
{
    const QPointer<Model> self(this);
    try {
        auto reading = fetchStatement(acting.owner);
        Statement statement = co_await reading;
        alive(self);
        update([&](State& state) { state.statement = std::move(statement); });
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const std::exception& error) {
        alive(self);
        const QString shown = ZeltoDescribedError::shown(error);
        update([&](State& state) { state.failure = shown; });
        co_return;
    }
    if (!acting.mayRegisterOrderPayment())
        co_return;
    std::optional<QString> shift;
    try {
        auto opening = currentShift(acting.owner);
        shift = co_await opening;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const std::exception&) {
    }
    alive(self);
    update([&](State& state) { state.shiftID = shift; });
}

QCoro::Task<> Model::confirm(Receipt receipt, Pending candidate, ZeltoConnectedCashOperator acting)
{
    const Journal book = journal();
    // Verification comes before the journal write and the write before the state change. A receipt
    // that does not match the intent throws here and the payment stays pending.
    receipt.verify(candidate.input, m_customerID, acting.owner.destination.branchId);
    book.confirm(receipt, candidate, m_customerID, acting.owner);
    update([&](State& state) {
        // The new receipt leads, as in the journal's newest-first order, and an older entry with
        // the same document id is dropped so it is not listed twice.
        std::vector<Receipt> receipts{receipt};
        for (const Receipt& known : state.receipts)
            if (known.documentId != receipt.documentId)
                receipts.push_back(known);
        state.receipts = std::move(receipts);
        state.pending.reset();
        state.resendable = false;
        // With 50000 cents received for a payment of 32050, the change is 17950; a transfer has no
        // received amount and so no change.
        state.changeCents = candidate.receivedCents
            ? std::optional(*candidate.receivedCents - candidate.input.amountCents)
            : std::nullopt;
        state.message = QString::fromUtf8(kApplied);
        // Blocks the next payment until the reload has read the shift again.
        state.shiftID.reset();
    });
    auto reloading = reloadAfterConfirmation(std::move(acting));
    co_await reloading;
}

// Sends a claimed payment and decides what became of it. It returns only after the payment is
// confirmed; every other outcome throws, with the claim released only where the payment was unsent
// or refused.
QCoro::Task<> Model::submit(Pending candidate, ZeltoConnectedCashOperator acting)
{
    const QPointer<Model> self(this);
    std::optional<ZeltoConnectedResponse> response;
    // C++ forbids co_await inside a catch handler, so the exception is kept and the lookup it
    // calls for happens further down.
    std::exception_ptr failure;
    try {
        auto sending = m_transport.customerCreditSubmit(m_customerID, candidate.input.encoded(), acting.owner);
        response = co_await sending;
    } catch (...) {
        failure = std::current_exception();
    }
    alive(self);
    if (failure) {
        if (ZeltoConnectedSaleError::isNotSent(failure)) {
            // Nothing of it reached the service: the claim goes.
            release(candidate, acting.owner);
            std::rethrow_exception(failure);
        }
        // The request may have been applied although the answer was lost, so the service is asked
        // by key before anything is concluded.
        std::optional<Receipt> found;
        try {
            auto looking = lookup(candidate, acting.owner);
            found = co_await looking;
        } catch (const std::exception&) {
        }
        alive(self);
        // Neither an empty nor a failed lookup proves the payment was not applied here. The claim
        // stays and recover can ask again.
        if (!found)
            fail(Error::Case::unconfirmed);
        auto confirming = confirm(std::move(*found), std::move(candidate), std::move(acting));
        co_await confirming;
        co_return;
    }

    const int64_t status = response->status;
    if (status >= 200 && status <= 299) {
        std::optional<Receipt> receipt;
        try {
            receipt = Receipt::submitted(response->body);
            // Checked already here so that an unusable receipt in the answer leads to the lookup
            // below instead of failing inside confirm.
            receipt->verify(candidate.input, m_customerID, m_scope.branchID);
        } catch (const std::exception&) {
            receipt.reset();
        }
        if (receipt) {
            auto confirming = confirm(std::move(*receipt), std::move(candidate), std::move(acting));
            co_await confirming;
            co_return;
        }
    }
    // Reached by a success status without a usable receipt and by every other status. Even a
    // refusal is looked up, because the same key may have been applied by an earlier attempt.
    std::optional<Receipt> found;
    try {
        auto looking = lookup(candidate, acting.owner);
        found = co_await looking;
    } catch (const ZeltoCancelled&) {
        throw;
    } catch (const std::exception&) {
        alive(self);
        fail(Error::Case::unconfirmed);
    }
    alive(self);
    if (found) {
        auto confirming = confirm(std::move(*found), std::move(candidate), std::move(acting));
        co_await confirming;
        co_return;
    }
    // A 409 without a receipt releases the claim and throws that status. A 500, or a 200 whose
    // receipt could not be used or found, keeps the claim and throws unconfirmed.
    if (!(status >= 200 && status <= 299) && rejects(status)) {
        release(candidate, acting.owner);
        throw ZeltoConnectedError::status(status);
    }
    fail(Error::Case::unconfirmed);
}

// Makes a new payment: it checks the input, reads debt and shift again, claims, then submits.
// Errors are thrown to the caller and not placed in the state's failure.
QCoro::Task<> Model::pay(int64_t amountCents, std::optional<int64_t> receivedCents, Method method, QString reference,
                         bool confirmed)
{
    using ZeltoConnectedOrderWire::Cents;
    if (!m_state.canPay())
        fail(Error::Case::input);
    // Copied before the first suspension, because the fresh statement replaces the one in the
    // state and the comparison needs what the operator saw.
    const Statement known = *m_state.statement;
    const QString knownShift = *m_state.shiftID;
    // Only the upper limit is tested here; zero and negative amounts are refused by make.
    if (!confirmed || amountCents > known.summary.totalDebtCents)
        fail(Error::Case::input);
    const bool cash = method == Method::cash;
    // Receiving exactly the amount is enough and gives a change of 0.
    if (cash && (!receivedCents || !Cents::valid(*receivedCents) || *receivedCents < amountCents))
        fail(Error::Case::input);
    // One key per payment, kept in the claim and reused by every lookup and resend. Its 36
    // characters satisfy the intent's length rule.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const Pending candidate{ZeltoConnectedCustomerCreditIntent::make(amountCents, method, reference, key),
                            cash ? receivedCents : std::nullopt};

    const QPointer<Model> self(this);
    // Begins after the intent was built, so rejected input leaves the state as it was.
    begin(true);
    std::exception_ptr failure;
    try {
        const ZeltoConnectedCashOperator acting = actor();
        if (!acting.mayRegisterOrderPayment())
            fail(Error::Case::notAuthorized);
        auto reading = fetchStatement(acting.owner);
        Statement fresh = co_await reading;
        alive(self);
        // Stored before the comparison, so a stale error comes with the new debt already on
        // screen.
        update([&](State& state) { state.statement = fresh; });
        if (!sameDebt(fresh, known))
            fail(Error::Case::stale);
        auto opening = currentShift(acting.owner);
        const QString shift = co_await opening;
        alive(self);
        // A shift opened since the last refresh is refused even if it is valid.
        if (shift != knownShift)
            fail(Error::Case::notAuthorized);
        // The claim must be on disk before the request leaves; otherwise a crash in between could
        // lose all trace of a payment the service applied. If the claim fails, nothing is sent.
        journal().claim(candidate, m_customerID, acting.owner);
        update([&](State& state) { state.pending = candidate; });
        auto submitting = submit(candidate, acting);
        co_await submitting;
    } catch (...) {
        failure = std::current_exception();
    }
    // Success and failure both pass here, since a busy flag left set would block every later
    // operation.
    if (self)
        update([](State& state) { state.busy = false; });
    if (failure)
        std::rethrow_exception(failure);
}

// Settles an unresolved payment by asking for its receipt; it sends no payment.
QCoro::Task<> Model::recover()
{
    if (m_state.busy)
        fail(Error::Case::pending);
    const QPointer<Model> self(this);
    begin(false);
    std::exception_ptr failure;
    try {
        const ZeltoConnectedCashOperator acting = actor();
        // The file is read again because another program or operator may have claimed or settled a
        // payment since the last refresh.
        const Journal::Snapshot snapshot = journal().snapshot(m_customerID, acting.owner);
        update([&](State& state) {
            state.pending = snapshot.pending;
            state.otherPending = snapshot.otherPending;
        });
        if (snapshot.pending) {
            auto looking = lookup(*snapshot.pending, acting.owner);
            std::optional<Receipt> found = co_await looking;
            alive(self);
            if (!found) {
                // The only place that allows a resend: the service has just answered that it has
                // no receipt for this key. The call still throws notFound to tell the operator.
                update([](State& state) { state.resendable = true; });
                fail(Error::Case::notFound);
            }
            auto confirming = confirm(std::move(*found), *snapshot.pending, acting);
            co_await confirming;
        } else if (snapshot.otherPending) {
            // Another operator's payment: proven by its receipt, it is
            // confirmed on their row, which stays theirs; it is never sent
            // from here.
            auto looking = lookup(*snapshot.otherPending, acting.owner);
            std::optional<Receipt> found = co_await looking;
            alive(self);
            if (!found)
                fail(Error::Case::notFound);
            // This path does not go through confirm, so the receipt has to be checked against the
            // other operator's intent here, before it is written.
            found->verify(snapshot.otherPending->input, m_customerID, acting.owner.destination.branchId);
            journal().confirmAny(*found, *snapshot.otherPending, m_customerID, acting.owner);
            // The receipt is not added to the list, which holds only the asking operator's
            // payments.
            update([](State& state) {
                state.otherPending.reset();
                state.message = QString::fromUtf8(kApplied);
                state.shiftID.reset();
            });
            auto reloading = reloadAfterConfirmation(acting);
            co_await reloading;
        } else {
            fail(Error::Case::notFound);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        update([](State& state) { state.busy = false; });
    if (failure)
        std::rethrow_exception(failure);
}

// Sends the stored payment once more with its original key, after recover found no receipt for it.
QCoro::Task<> Model::resend()
{
    if (m_state.busy)
        fail(Error::Case::pending);
    if (!m_state.pending || !m_state.resendable)
        fail(Error::Case::input);
    const QPointer<Model> self(this);
    begin(true);
    std::exception_ptr failure;
    try {
        const ZeltoConnectedCashOperator acting = actor();
        if (!acting.mayRegisterOrderPayment())
            fail(Error::Case::notAuthorized);
        const Journal::Snapshot snapshot = journal().snapshot(m_customerID, acting.owner);
        // The journal decides: if the row was settled, or differs from the payment on screen,
        // nothing is sent.
        if (!snapshot.pending || *snapshot.pending != *m_state.pending)
            fail(Error::Case::pending);
        auto reading = fetchStatement(acting.owner);
        Statement fresh = co_await reading;
        alive(self);
        update([&](State& state) { state.statement = fresh; });
        // The debt is not compared as in pay, because amount and key were fixed by the claim; only
        // the currency must still fit.
        if (fresh.currency != u"MXN")
            fail(Error::Case::input);
        auto opening = currentShift(acting.owner);
        // The shift's id is not needed, but the call throws when this register has no suitable
        // open shift.
        co_await opening;
        alive(self);
        // No new claim is made: the row is still there, and a second insert for it would be
        // refused as pending.
        auto submitting = submit(*snapshot.pending, acting);
        co_await submitting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        update([](State& state) { state.busy = false; });
    if (failure)
        std::rethrow_exception(failure);
}

// The sale model's recovery of the register's unresolved sale: the screen
// rebuilt from the sale journal, the cashier's reconciliation and terminal
// buttons, the search for the sale's order and the ways to end it.
#include "connected/sale/ZeltoConnectedSaleModel.h"

#include <QLocale>
#include <QPointer>
#include <QTimeZone>

#include "connected/sale/ZeltoConnectedSaleFinish.h"
#include "connected/sale/ZeltoConnectedSaleModelParts.h"
#include "connected/sale/ZeltoConnectedTerminalCharge.h"
#include "connected/sale/ZeltoConnectedTerminalTransport.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedTerminalWire.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"

namespace {

using Journal = ZeltoConnectedSaleJournal;
using SaleError = ZeltoConnectedSaleError;
using ZeltoConnectedSaleModelParts::ensureAlive;
using ZeltoConnectedSaleModelParts::invalid;
using ZeltoConnectedSaleModelParts::randomUuid;
using ZeltoConnectedSaleModelParts::saleError;

// restoreFromJournal shows the first of these two when the entry already has a server order id and
// the second when it has none.
const char* const kRecoverByOrder = "Zelto consultará el pedido registrado en Quembino.";
const char* const kRecoverByResend = "Zelto usará la misma solicitud si el turno original sigue abierto.";

}  // namespace

// Rethrows the stored failure only to sort it by type: shiftRequired emits shiftRefused and
// anything else is dropped here. The caller still has to pass the failure on itself, as settle
// does.
void ZeltoConnectedSaleModel::noteRefusal(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SaleError& error) {
        if (error.kind() == SaleError::Case::shiftRequired)
            Q_EMIT shiftRefused();
    } catch (...) {
    }
}

// Rebuilds the screen from what the journal holds, so the operations below call it after success
// and after failure instead of patching the screen themselves. A standard exception raised inside
// becomes the unavailable reason, which lets the catch blocks below call this and still rethrow
// their own failure.
void ZeltoConnectedSaleModel::restoreFromJournal()
{
    setCanDiscardUnsent(false);
    setTerminalStatus(std::nullopt);
    try {
        const ZeltoConnectedOwner current = owner();
        setUnavailableReason(std::nullopt);
        const Journal journal = openJournal();
        if (const std::optional<Journal::RegisterEntry> found = journal.registerPending(current)) {
            const Journal::Entry& entry = found->entry;
            // The cashier's own sale with a receipt gets no pending description, since show
            // presents the receipt itself. Another operator's sale keeps one even with a receipt,
            // because endPendingSale is offered from it.
            setPendingSale(entry.receipt() && found->own ? std::nullopt : std::optional(describePending(*found)));
            if (!found->own) {
                // Another operator's sale blocks this register: shown with
                // whose it is and what can be done, never hidden.
                setCanDiscardUnsent(found->actionable && entry.state == Journal::State::prepared
                                    && m_transport->saleOperator(m_scope).canAuthorize());
                setReview(std::nullopt);
                setState(ZeltoConnectedSaleState::recovery(othersSentence(*found)));
            } else if (entry.receipt()) {
                show(*entry.receipt(), entry);
            } else if (entry.terminal()) {
                setCanDiscardUnsent(entry.state == Journal::State::prepared);
                presentTerminal(entry, std::nullopt, std::nullopt);
            } else {
                setCanDiscardUnsent(entry.state == Journal::State::prepared);
                setReview(std::nullopt);
                setState(ZeltoConnectedSaleState::recovery(
                    QString::fromUtf8(entry.serverOrderID() ? kRecoverByOrder : kRecoverByResend)));
            }
            // Returning here keeps m_finding, so the result of a search survives the rebuild that
            // follows it. Only a register with nothing pending reaches the resets below.
            return;
        }
        setPendingSale(std::nullopt);
        m_finding.reset();
        m_chargeUnread.reset();
        // With a counter set, a new identifier is made without asking the journal. Otherwise the
        // draft's id changes only if the journal already has a record under it.
        if (m_counter) {
            setCounterID(randomUuid());
        } else if (journal.record(m_drafts.active.id, current)) {
            // The order's identity already names a recorded sale: the same
            // lines go on under a new one, without the approval of that sale.
            ZeltoConnectedOrderDrafts copy = m_drafts;
            copy.active.id = randomUuid();
            copy.active.approval.reset();
            copy.active.updatedAt = ZeltoDate::fromDateTime(now());
            saveDrafts(std::move(copy), false);
        }
        clearReview();
    } catch (const std::exception& error) {
        setUnavailableReason(ZeltoDescribedError::shown(error));
        clearReview();
    }
}

namespace {

// A sale sent, whose order a read of the sales list may find: one awaiting
// its order, or linked to one without a card charge that may have left.
bool searchable(const Journal::Entry& entry)
{
    if (entry.state == Journal::State::awaitingOrder)
        return true;
    const auto terminal = entry.terminal();
    return entry.state == Journal::State::orderLinked && !(terminal && terminal->sendClaimed);
}

}  // namespace

QString ZeltoConnectedSaleModel::shownMoment(const QDateTime& moment) const
{
    const QLocale locale(m_locale.value_or(QStringLiteral("es_MX")));
    return locale.toString(moment.toTimeZone(ZeltoTimeZone::branch(m_timeZone.value_or(QString()))),
                           QLocale::ShortFormat);
}

QString ZeltoConnectedSaleModel::shownTime(const QDateTime& moment) const
{
    const QLocale locale(m_locale.value_or(QStringLiteral("es_MX")));
    return locale.toString(moment.toTimeZone(ZeltoTimeZone::branch(m_timeZone.value_or(QString()))).time(),
                           QLocale::ShortFormat);
}

// Rounds up to a whole minute, so a time shown to the cashier is not earlier than the real limit.
// 12:03:20 gives 12:04 and 12:03:00.000 stays, but 12:03:00.500 also gives 12:04: the division
// drops the half second and the comparison with the full moment notices it.
QDateTime ZeltoConnectedSaleModel::wholeMinuteFrom(const QDateTime& moment)
{
    const QDateTime minute = QDateTime::fromSecsSinceEpoch(moment.toSecsSinceEpoch() / 60 * 60, QTimeZone::utc());
    return minute < moment ? minute.addSecs(60) : minute;
}

// Until this moment the last request sent may still take effect, so a search begun earlier that
// finds nothing proves nothing. describePending relies on this limit before it allows abandoning.
QDateTime ZeltoConnectedSaleModel::answerableUntil(const Journal::Entry& entry)
{
    return entry.lastSentAt().addSecs(std::chrono::seconds(ZeltoConnectedSaleSearch::kInFlight).count());
}

QDateTime ZeltoConnectedSaleModel::leavableFrom(const Journal::Entry& entry)
{
    // A charge the provider named is left in doubt, never proven unpaid:
    // the register stops waiting once the checkout stopped asking.
    const auto terminal = entry.terminal();
    // Both parts matter: a charge with a provider id that was later confirmed as not made falls
    // back to the ordinary limit below.
    if (terminal && terminal->providerIntentID && !terminal->confirmedNoCharge)
        return entry.lastSentAt().addSecs(ZeltoConnectedTerminalCharge::kAnswerWait.count());
    return answerableUntil(entry);
}

// Raising the generation comes before the early return, so a sleeper from an earlier call is
// retired even when there is no longer anything to wait for.
void ZeltoConnectedSaleModel::watchUnpaidWait()
{
    const uint64_t generation = ++m_unpaidWaitGeneration;
    if (!m_pendingSale || !m_pendingSale->leaveUnpaidFrom)
        return;
    // A limit three seconds past would give -3000; the clamp makes it 0, so the sleeper wakes at
    // once.
    const qint64 left = std::max<qint64>(0, now().msecsTo(*m_pendingSale->leaveUnpaidFrom));
    // The task is not awaited: it runs on by itself, and only the generation and the guarded
    // pointer decide whether it still acts when it wakes.
    waitingToLeaveUnpaid(this, generation, std::chrono::milliseconds(left));
}

// Takes the model as a guarded pointer because the model may be destroyed during the sleep. It is
// used unchecked only before the first wait, while the caller is still running inside the model.
QCoro::Task<> ZeltoConnectedSaleModel::waitingToLeaveUnpaid(QPointer<ZeltoConnectedSaleModel> self, uint64_t generation,
                                                            std::chrono::milliseconds left)
{
    auto sleeping = self->m_clock->sleep(left);
    co_await sleeping;
    // The pointer is tested first, since reading the generation of a destroyed model would be
    // invalid. A different generation means a newer watch has taken over, and this one leaves the
    // screen to it.
    if (!self || self->m_unpaidWaitGeneration != generation)
        co_return;
    // The wait is over: the sale, described afresh, offers its way out.
    self->describeAgain();
    // Unchanged (a clock set back), it is watched again.
    if (self->m_unpaidWaitGeneration == generation)
        self->watchUnpaidWait();
}

// Renews only the pending description and leaves state, review and terminal status alone, which is
// why a failed poll uses it instead of restoreFromJournal. The own sale with a receipt is skipped,
// as it has no description. If the journal can't be read, the previous description stays.
void ZeltoConnectedSaleModel::describeAgain()
{
    try {
        const std::optional<Journal::RegisterEntry> found = openJournal().registerPending(owner());
        if (found && !(found->entry.receipt() && found->own))
            setPendingSale(describePending(*found));
    } catch (const std::exception&) {
    }
}

// Works out what the panel says and offers from the entry, the clock, the operator's rights and
// the last search. It changes nothing, so abandonPending can run it again at the moment of the
// press and hold to the same rule the button was shown by.
ZeltoConnectedSaleModel::PendingSale ZeltoConnectedSaleModel::describePending(const Journal::RegisterEntry& found) const
{
    const Journal::Entry& entry = found.entry;
    PendingSale pending;
    pending.own = found.own;
    if (!found.own) {
        const auto& recorder = entry.payload.recordedBy;
        pending.recordedBy = recorder && recorder->name ? *recorder->name : QStringLiteral("Otro operador");
    }
    pending.totalCents = entry.totalCents();
    const auto terminal = entry.terminal();
    // What was taken outside the card: the total less what is still owed and less the card's part.
    // With 50000 in total, 10000 remaining and 15000 on the card, 25000 goes back to the customer.
    pending.handBackCents = entry.totalCents() - entry.remainingCents() - (terminal ? terminal->amountCents : 0);
    pending.preparedAt = entry.preparedAt();
    pending.canSearch = found.actionable && searchable(entry);
    pending.canEnd = !found.own && found.actionable && entry.receipt().has_value();
    if (terminal && found.actionable && entry.state == Journal::State::orderLinked) {
        using Card = PendingSale::Card;
        const bool mayLeave = found.own || m_transport->saleOperator(m_scope).canAuthorize();
        const bool named = terminal->providerIntentID && !terminal->confirmedNoCharge;
        pending.unpaidCents = terminal->amountCents;
        // The order of the tests matters. A charge that was sent and then confirmed as not made
        // has both flags set, and must read as notCharged rather than unconfirmed.
        pending.card = terminal->confirmedNoCharge ? Card::notCharged
                       : terminal->sendClaimed     ? Card::unconfirmed
                                                   : Card::notSent;
        const QDateTime from = leavableFrom(entry);
        const bool unconfirmed = pending.card == Card::unconfirmed;
        // Until the service answered about a charge sent before the
        // register started, nothing is said of the terminal, nor offered.
        pending.checkingCharge = unconfirmed && m_askingCharge;
        // While the question to the service is still open, an earlier reason for silence is held
        // back; it would contradict checkingCharge.
        if (unconfirmed && !m_askingCharge)
            pending.chargeUnread = m_chargeUnread;
        // Only an unconfirmed charge has to wait. One not sent, or confirmed as not made, goes to
        // the other branch and can be left unpaid at once by whoever may do so. leaveUnpaidFrom is
        // set whatever the operator's rights, and watchUnpaidWait sleeps until it.
        if (unconfirmed && now() < from) {
            pending.leaveUnpaidFrom = from;
            const QString minute = shownTime(wholeMinuteFrom(from));
            const bool says = mayLeave && !pending.checkingCharge && !pending.chargeUnread;
            if (says && named)
                pending.waiting = QStringLiteral("La terminal aún no responde. Si no responde, podrás dejar el pedido con "
                                                 "saldo pendiente a partir de las %1.")
                                      .arg(minute);
            else if (says)
                pending.waiting =
                    QStringLiteral("No se pudo confirmar el cobro con tarjeta y la terminal aún puede registrarlo. Para no "
                                   "cobrar dos veces, podrás dejar el pedido con saldo pendiente a partir de las %1 si "
                                   "Quembino no registra el pago.")
                        .arg(minute);
        } else if (!pending.checkingCharge) {
            pending.canLeaveUnpaid = mayLeave;
        }
    }
    // The finding counts only for the entry it was made about, at the same revision: once the
    // journal entry has changed, an older search neither speaks nor permits abandoning.
    const QDateTime provable = answerableUntil(entry);
    // Only a search that found nothing, or too much, has something to say;
    // one that found the order has settled or linked the sale already.
    if (m_finding && m_finding->id == entry.id && m_finding->revision == entry.revision && pending.canSearch
        && m_finding->kind != ZeltoConnectedSaleSearch::Outcome::Kind::settled) {
        using Kind = ZeltoConnectedSaleSearch::Outcome::Kind;
        // The start of the search is compared, not its end. If the limit is 10:10:00, a search
        // begun at 10:09:59 and finished at 10:10:05 proves nothing, because the sale could have
        // arrived after the list was read.
        const bool proves = m_finding->startedAt >= provable;
        const bool mayAbandon = found.own || m_transport->saleOperator(m_scope).canAuthorize();
        // Several matches are handled before the question of proof, so canAbandon stays false
        // however late the search was: one of those sales may be this one.
        if (m_finding->kind == Kind::several) {
            pending.finding = QStringLiteral("Quembino tiene %1 ventas que coinciden con este cobro. Revisa la sección de "
                                             "ventas de Quembino para saber cuál es.")
                                  .arg(m_finding->count);
        } else if (!proves) {
            pending.finding = QStringLiteral("Quembino aún no tiene esta venta. Si no aparece, vuelve a buscarla a partir "
                                             "de %1.")
                                  .arg(shownMoment(wholeMinuteFrom(provable)));
        } else if (!mayAbandon) {
            // Reached only for another operator's sale, since the own one may be abandoned, so
            // recordedBy has been filled in above.
            pending.finding = QStringLiteral("Quembino no tiene esta venta. Solo %1 o un supervisor puede anular el cobro.")
                                  .arg(pending.recordedBy);
        } else {
            pending.canAbandon = true;
            pending.finding = QStringLiteral("Quembino no tiene esta venta. Puedes anular el cobro pendiente y devolver "
                                             "%1 al cliente.")
                                  .arg(ZeltoMoney::formatted(pending.handBackCents));
        }
    }
    return pending;
}

// Called for another operator's sale, so recordedBy holds a name or its substitute. The order of
// the cases carries meaning: a receipt outranks everything, and the later sentences rely on the
// entry being actionable. Each sentence takes its values in a single arg call, so a percent sign
// inside a name is not replaced in turn.
QString ZeltoConnectedSaleModel::othersSentence(const Journal::RegisterEntry& found) const
{
    const Journal::Entry& entry = found.entry;
    const PendingSale pending = describePending(found);
    const QString amount = ZeltoMoney::formatted(entry.totalCents());
    const QString when = shownMoment(entry.preparedAt());
    if (entry.receipt())
        return QStringLiteral("%1 registró la venta %2 por %3 y no la terminó en su pantalla. Termínala para vender en esta "
                              "caja.")
            .arg(pending.recordedBy, entry.receipt()->folio, amount);
    if (!found.actionable)
        return QStringLiteral("Hay una venta pendiente de otro operador por %1, registrada el %2. Pídele que la recupere "
                              "en esta caja.")
            .arg(amount, when);
    if (entry.state == Journal::State::prepared)
        return QStringLiteral("%1 dejó sin enviar una venta por %2, registrada el %3. Puede enviarla al volver, o un "
                              "supervisor puede descartarla.")
            .arg(pending.recordedBy, amount, when);
    // The entry is actionable by now, so canSearch is false only because searchable refused it, as
    // it does for a linked order whose card charge has sendClaimed set.
    if (!pending.canSearch)
        return QStringLiteral("%1 tiene un cobro con tarjeta por %2 sin confirmar, registrado el %3. Solo esa persona "
                              "puede consultarlo en la terminal.")
            .arg(pending.recordedBy, amount, when);
    return QStringLiteral("%1 tiene una venta por %2 sin confirmar, registrada el %3. Búscala en Quembino para "
                          "continuar.")
        .arg(pending.recordedBy, amount, when);
}

// Reads the journal again instead of trusting the button, since the entry or the operator's rights
// may have changed after the screen was built. It also requires the recovery state, which the
// other ways to end a sale do not check.
void ZeltoConnectedSaleModel::discardUnsent()
{
    if (m_busy || m_state.kind() != ZeltoConnectedSaleState::Case::recovery)
        throw saleError(SaleError::Case::busy);
    const Journal journal = openJournal();
    const Journal::RegisterEntry found = actionablePending(journal, owner());
    // Past the prepared state the sale may have reached the service, so dropping the record could
    // lose a real sale.
    if (found.entry.state != Journal::State::prepared)
        throw saleError(SaleError::Case::unverified);
    if (!found.own && !m_transport->saleOperator(m_scope).canAuthorize())
        throw invalid("Solo quien registró la venta o un supervisor puede descartarla.");
    journal.discardPrepared(found.entry);
    restoreFromJournal();
}

// The common gate of the operations that search for or end the pending sale. No pending sale and
// one this reader may not act on are refused alike, so callers can use the result without further
// tests of either.
Journal::RegisterEntry ZeltoConnectedSaleModel::actionablePending(const Journal& journal, const ZeltoConnectedOwner& reader) const
{
    std::optional<Journal::RegisterEntry> found = journal.registerPending(reader);
    if (!found || !found->actionable)
        throw saleError(SaleError::Case::unverified);
    return std::move(*found);
}

// Looks for the sale's order and keeps the answer in m_finding, which describePending turns into a
// sentence and perhaps the right to abandon. The busy test stands before the try block, so a
// refused second call doesn't clear the flag of the search already running.
QCoro::Task<> ZeltoConnectedSaleModel::searchPending(ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    setBusy(true);
    try {
        const ZeltoConnectedOwner reader = owner();
        const Journal journal = openJournal();
        const Journal::RegisterEntry found = actionablePending(journal, reader);
        if (!searchable(found.entry))
            throw saleError(SaleError::Case::unverified);
        // Taken before the request leaves, because describePending judges the proof by when the
        // search began.
        const QDateTime startedAt = now();
        auto searching = ZeltoConnectedSaleSearch::search(saleContext(journal, std::move(token)), reader, found.entry);
        const ZeltoConnectedSaleSearch::Outcome outcome = co_await searching;
        ensureAlive(self);
        m_finding = Finding{found.entry.id, found.entry.revision, startedAt, outcome.kind, outcome.count};
        // Only the cashier's own sale is published as a result. Another operator's goes through
        // the journal again, and so appears with its owner's name and the actions allowed.
        if (outcome.entry && found.own)
            publish(*outcome.entry, std::nullopt, std::nullopt);
        else
            restoreFromJournal();
        setBusy(false);
    } catch (...) {
        // When the model closed during the wait, ensureAlive's exception arrives here with self
        // null; no member may be touched then, only the exception passed on.
        if (self) {
            restoreFromJournal();
            setBusy(false);
        }
        throw;
    }
}

// Ends a sale the service doesn't have. The reason, the operator's rights and the proof from the
// search are all tested before the journal entry is claimed, so a refusal leaves the record as it
// was.
void ZeltoConnectedSaleModel::abandonPending(const QString& reason)
{
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    const QString why = givenReason(reason, "Escribe el motivo para anular el cobro pendiente.");
    const ZeltoConnectedOwner reader = owner();
    const Journal journal = openJournal();
    const Journal::RegisterEntry found = actionablePending(journal, reader);
    requireMayEnd(found, "Solo quien registró la venta o un supervisor puede anular el cobro pendiente.");
    // The finding is weighed afresh here: without a search, with several matches, with one begun
    // too early or with an entry changed since, canAbandon is false.
    if (!describePending(found).canAbandon)
        throw invalid("Busca la venta en Quembino antes de anular el cobro pendiente.");
    Journal::Claim claim = journal.claimToSettle(found.entry);
    // The moment is stored in seconds with its fraction: 1700000000500 milliseconds become
    // 1700000000.5.
    journal.abandon(claim, {reader.destination.userId, m_transport->saleOperatorName(),
                            double(now().toMSecsSinceEpoch()) / 1000.0, why, std::nullopt, false});
    m_finding.reset();
    restoreFromJournal();
}

// Returns the trimmed text, and the limit applies to that, so surrounding spaces neither count nor
// satisfy the requirement. The length is in UTF-16 units, so an emoji outside the basic plane
// counts as two.
QString ZeltoConnectedSaleModel::givenReason(const QString& reason, const char* missing)
{
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw invalid(missing);
    if (why.size() > Journal::kLongestAbandonReason)
        throw invalid("El motivo admite hasta 500 caracteres.");
    return why;
}

void ZeltoConnectedSaleModel::requireMayEnd(const Journal::RegisterEntry& found, const char* refusal) const
{
    if (!found.own && !m_transport->saleOperator(m_scope).canAuthorize())
        throw invalid(refusal);
}

// Closes a linked sale whose card part was not collected, leaving that amount owed on the order.
// What has to be read from the service is read first; the claim and the journal record come after
// the last wait, so a failed read or a closed model ends nothing. The returned text tells the
// cashier what is still owed.
QCoro::Task<QString> ZeltoConnectedSaleModel::leaveUnpaid(QString reason)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    const QString why = givenReason(reason, "Escribe el motivo para dejar el pedido con saldo pendiente.");
    setBusy(true);
    try {
        const ZeltoConnectedOwner reader = owner();
        const Journal journal = openJournal();
        const Journal::RegisterEntry found = actionablePending(journal, reader);
        requireMayEnd(found, "Solo quien registró la venta o un supervisor puede dejar el pedido con saldo pendiente.");
        const Journal::Entry& entry = found.entry;
        const std::optional<Journal::Terminal> terminal = entry.terminal();
        if (entry.state != Journal::State::orderLinked || !terminal)
            throw invalid("Consulta el cobro en la terminal antes de dejar el pedido con saldo pendiente.");
        // The provider took the charge and never answered: the charge is
        // left in doubt, its record kept for the answer that may come.
        const bool inDoubt = terminal->providerIntentID && !terminal->confirmedNoCharge;
        // Relies on a linked entry having its server order id; the state test above has to come
        // first.
        const QString orderID = *entry.serverOrderID();
        std::optional<QString> folio = terminal->orderFolio;
        if (terminal->sendClaimed && !terminal->confirmedNoCharge) {
            // The charge left and nobody said it went uncharged: the
            // order's payments are read once the wait is over, and a
            // payment there ends nothing.
            const QDateTime provable = leavableFrom(entry);
            // Both refusals use the same limit from leavableFrom and differ only in wording: this
            // one is for a charge the provider has named, the next for one without a provider id.
            if (now() < provable && inDoubt)
                throw ZeltoError::invalid(QStringLiteral("La terminal aún puede responder. Podrás dejar el pedido con "
                                                         "saldo pendiente a partir de las %1.")
                                              .arg(shownTime(wholeMinuteFrom(provable))));
            if (now() < provable)
                throw ZeltoError::invalid(
                    QStringLiteral("El cobro se envió a la terminal hace menos de 10 minutos. Podrás dejar el pedido con "
                                   "saldo pendiente a partir de las %1 si Quembino no registra el pago.")
                        .arg(shownTime(wholeMinuteFrom(provable))));
            ZeltoConnectedTerminalTransport* terminals = terminalTransport();
            if (!terminals)
                throw saleError(SaleError::Case::unverified);
            auto reading = terminals->terminalReceipts(orderID, reader);
            const QByteArray payments = co_await reading;
            ensureAlive(self);
            // Any receipt matching the order, its total and the card amount means the customer has
            // paid, and leaving the order unpaid would ask for the money twice.
            if (ZeltoConnectedTerminalWire::receipt(payments, reader, orderID, entry.totalCents(), terminal->amountCents))
                throw invalid("Quembino ya registró el pago con tarjeta de este pedido. Consulta el cobro en la terminal.");
        } else if (!folio) {
            // Needed only for the folio in the closing message. The branch above doesn't fetch it,
            // so there a missing folio is replaced by the order id.
            auto reading = m_transport->saleOrder(orderID, reader);
            const QByteArray data = co_await reading;
            ensureAlive(self);
            folio = ZeltoConnectedSaleWire::orderNumber(data);
        }
        Journal::Claim claim = journal.claimToSettle(entry);
        journal.leaveUnpaid(claim, {reader.destination.userId, m_transport->saleOperatorName(),
                                    double(now().toMSecsSinceEpoch()) / 1000.0, why, std::nullopt, true, inDoubt});
        // The goods went with the customer: the sold order is put away as
        // after any sale.
        if (entry.draftID() == m_drafts.active.id) {
            // Only the draft that became this sale is replaced. An order with another id in the
            // active place is left as it is.
            ZeltoConnectedOrderDrafts copy = m_drafts;
            copy.active = freshDraft();
            saveDrafts(std::move(copy), true);
        }
        setCounter(std::nullopt);
        m_finding.reset();
        restoreFromJournal();
        setBusy(false);
        const QString owing =
            QStringLiteral("El pedido %1 quedó en Quembino con %2 por cobrar. Cóbralo desde la sección de ventas.")
                .arg(folio.value_or(orderID), ZeltoMoney::formatted(terminal->amountCents));
        // Nobody confirmed that the card went uncharged: the cashier checks
        // before charging the customer again.
        if (terminal->sendClaimed && !terminal->confirmedNoCharge)
            co_return owing
                + QStringLiteral(" Antes de cobrarlo, revisa en la terminal y en el banco que la tarjeta no se haya cobrado.")
                + (inDoubt ? QStringLiteral(" Si la terminal lo cobra después, el pago quedará en ese pedido.") : QString());
        co_return owing;
    } catch (...) {
        if (self) {
            restoreFromJournal();
            setBusy(false);
        }
        throw;
    }
}

// Clears another operator's finished sale from the register by acknowledging its receipt. The
// cashier's own is refused, since its receipt is already on screen through show. Unlike discarding
// or abandoning, this asks for no authorization beyond the entry being actionable.
void ZeltoConnectedSaleModel::endPendingSale()
{
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    const Journal journal = openJournal();
    const Journal::RegisterEntry found = actionablePending(journal, owner());
    if (found.own || !found.entry.receipt())
        throw saleError(SaleError::Case::unverified);
    journal.acknowledge(found.entry);
    restoreFromJournal();
}

// Finds the order a counter handoff already led to; an empty result means there is none to adopt.
// The request and entry are taken by value so that they outlive the waits. A serve handoff is
// looked up with the stored request body, a kiosk handoff by reading the kiosk order.
QCoro::Task<std::optional<QString>> ZeltoConnectedSaleModel::recoverCounterOrder(ZeltoConnectedSaleCreateRequest intent,
                                                                                 Journal::Entry entry)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (intent.serveHandoff) {
        auto lookup = m_transport->saleServeLookup(entry.body(), entry.owner);
        const QByteArray data = co_await lookup;
        ensureAlive(self);
        co_return ZeltoConnectedJson::decodedReply([&] { return ZeltoConnectedSaleWire::checkoutLookup(data); });
    }
    if (intent.kioskHandoff) {
        auto read = kioskOrder(*intent.kioskHandoff, entry.owner);
        const ZeltoConnectedKioskOrder order = co_await read;
        ensureAlive(self);
        // A card-terminal kiosk sale is never adopted from the kiosk order:
        // its stored request is sent again instead.
        if (entry.terminal())
            co_return std::nullopt;
        co_return order.orderDocumentId;
    }
    co_return std::nullopt;
}

// Confirms that the handoff points to the order about to be settled, and throws unverified if it
// doesn't. Finishing normally is the approval; a request with no handoff has nothing to compare
// and passes.
QCoro::Task<> ZeltoConnectedSaleModel::verifyCounterSettlement(ZeltoConnectedSaleCreateRequest intent,
                                                               Journal::Entry entry, QString orderID)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (intent.serveHandoff) {
        auto lookup = m_transport->saleServeLookup(entry.body(), entry.owner);
        const QByteArray data = co_await lookup;
        ensureAlive(self);
        if (ZeltoConnectedJson::decodedReply([&] { return ZeltoConnectedSaleWire::checkoutLookup(data); }) != orderID)
            throw saleError(SaleError::Case::unverified);
    }
    if (intent.kioskHandoff) {
        auto read = kioskOrder(*intent.kioskHandoff, entry.owner);
        const ZeltoConnectedKioskOrder order = co_await read;
        ensureAlive(self);
        // The expected status follows from what is owed. With 0 remaining, or with no payment
        // plan, the kiosk order must be completed; with 5000 remaining under a plan it must still
        // be claimed.
        const bool settled = entry.remainingCents() == 0 || !entry.payload.paymentPlan;
        const auto expected =
            settled ? ZeltoConnectedKioskOrder::Status::completed : ZeltoConnectedKioskOrder::Status::claimed;
        if (order.orderDocumentId != orderID || order.status != expected)
            throw saleError(SaleError::Case::unverified);
    }
}

QCoro::Task<> ZeltoConnectedSaleModel::reconcile(ZeltoCancelToken token)
{
    auto settling = settle(std::nullopt, std::move(token));
    co_await settling;
}

QCoro::Task<> ZeltoConnectedSaleModel::performTerminal(TerminalAction action, ZeltoCancelToken token)
{
    auto settling = settle(action, std::move(token));
    co_await settling;
}

// Asks about a charge restored from the journal. The flag is set before the first rebuild, so the
// panel shows the check in progress instead of offering a way out. The failure is swallowed
// because settle has already stored what the panel needs.
QCoro::Task<> ZeltoConnectedSaleModel::askingRestoredCharge(QPointer<ZeltoConnectedSaleModel> self)
{
    self->m_askingCharge = true;
    self->restoreFromJournal();
    try {
        auto asking = self->settle(TerminalAction::check, {});
        co_await asking;
    } catch (...) {
        // The panel says why in place of the terminal's words.
    }
    // settle clears the flag on both its paths, but not when it refuses at once because the model
    // is busy. Without this the panel would go on saying that the charge is being checked.
    if (self && self->m_askingCharge) {
        self->m_askingCharge = false;
        self->restoreFromJournal();
    }
}

// The shared path of reconcile and the terminal buttons: without an action the sale is reconciled,
// with one the terminal is asked. Opening the journal lies inside the try block, so a failure
// there also releases the busy flag.
QCoro::Task<> ZeltoConnectedSaleModel::settle(std::optional<TerminalAction> action, ZeltoCancelToken token)
{
    const QPointer<ZeltoConnectedSaleModel> self(this);
    if (m_busy)
        throw saleError(SaleError::Case::busy);
    setBusy(true);
    try {
        ZeltoConnectedSaleContext context = saleContext(openJournal(), std::move(token));
        std::optional<ZeltoConnectedSaleOutcome> outcome;
        if (action) {
            auto pressing = ZeltoConnectedSaleFinish::performTerminal(std::move(context), m_scope, *action);
            outcome = co_await pressing;
        } else {
            auto recovering = ZeltoConnectedSaleFinish::reconcile(std::move(context), m_scope);
            outcome = co_await recovering;
        }
        ensureAlive(self);
        // The service answered about the charge: what it said is shown.
        m_askingCharge = false;
        m_chargeUnread.reset();
        // With no outcome there is nothing to publish, and the screen stays as it was.
        if (outcome)
            publish(outcome->entry, outcome->phase, outcome->message);
        setBusy(false);
    } catch (...) {
        if (self) {
            // A silent service leaves only its silence to say of the
            // charge; a first read that failed otherwise, why.
            try {
                // Rethrown only to read its type. Once this inner block ends, the outer failure is
                // current again, so noteRefusal and the last throw still get the original.
                throw;
            } catch (const std::exception& error) {
                if (ZeltoConnectedTerminalCharge::serviceSilent(error))
                    m_chargeUnread = QString::fromUtf8(ZeltoConnectedTerminalCharge::kServiceSilent);
                else if (m_askingCharge)
                    m_chargeUnread = ZeltoDescribedError::shown(error);
            } catch (...) {
            }
            // Cleared after the test above has used it and before the panel is rebuilt, since
            // describePending would otherwise hide the reason just stored.
            m_askingCharge = false;
            // A failed poll leaves the panel as it was; it only looked.
            if (action != TerminalAction::poll)
                restoreFromJournal();
            else
                describeAgain();
            setBusy(false);
            // Comes after the busy flag is released, so a listener that reacts to shiftRefused at
            // once doesn't meet a busy model.
            noteRefusal(std::current_exception());
        }
        throw;
    }
}

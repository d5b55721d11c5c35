/*
 * Holds the tax pane's state and carries out its changes against the server. Each save, deletion
 * or treatment becomes an intent that passes through execute(), which allows one at a time, into
 * run(): the intent is journalled, sent, then checked against a fresh snapshot, and leaves the
 * journal only once the result is proved or the change provably never applied. Anything in between
 * stays in `prepared`, from where reconcile(), adopt() or release() settles it. State is written
 * through update(), which signals listeners, and a QPointer tells a resumed coroutine whether the
 * model still exists.
 */
#include "admin/tax/screen/ZeltoTaxAdminSettingsModel.h"

#include <algorithm>

#include <QPointer>
#include <QSet>
#include <QUuid>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminJournal.h"
#include "admin/tax/ZeltoTaxAdminWire.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoCancelled.h"

namespace {

using Resource = ZeltoTaxAdminResource;
using Failure = ZeltoTaxAdminFailure;

// The journal keys reload() asks for. They must equal the `resource` text stored in intents; a key
// absent from this list would leave its pending change out of `prepared` after a reload.
const char* const kSections[] = {"settings", "categories", "zones", "rates", "rules", "treatments"};

// Decodes as UTF-8 because the messages carry accents.
Failure failure(const char* message)
{
    return Failure(QString::fromUtf8(message));
}

QStringList idsOf(const std::vector<ZeltoTaxAdminRow>& rows)
{
    QStringList ids;
    for (const ZeltoTaxAdminRow& row : rows)
        ids.append(row.documentId);
    return ids;
}

// Whether a failed send proves the change never applied, for a new change
// (`isNew`) or a resent treatment.
bool provesNotApplied(const std::exception_ptr& error, bool isNew)
{
    // For a new change, not being sent settles the matter. For a resent treatment it says nothing
    // about the earlier attempt, which may have gone through, so the answer is no.
    if (ZeltoConnectedSaleError::isNotSent(error))
        return isNew;
    try {
        std::rethrow_exception(error);
    } catch (const Failure& refused) {
        if (!refused.isDefinitiveRejection())
            return false;
        // A definitive refusal clears a new change whatever its code. For a resent treatment just
        // these two codes count: with TAX_COUNTRY_REQUIRED the result is true, with any other code
        // false, and the treatment stays pending.
        const bool asksForLocation = refused.code() == QStringLiteral("TAX_COUNTRY_REQUIRED") ||
                                     refused.code() == QStringLiteral("TAX_ZONE_SELECTION_REQUIRED");
        return isNew || asksForLocation;
    } catch (...) {
        // Any other error, such as a connection lost while waiting, leaves the outcome unknown.
        return false;
    }
}

}  // namespace

ZeltoTaxAdminSettingsModel::ZeltoTaxAdminSettingsModel(ZeltoConnectedScope scope, QString operatorID,
                                                       ZeltoTaxAdminTransport transport, std::function<QDateTime()> now,
                                                       QObject* parent)
    : QObject(parent),
      m_scope(std::move(scope)),
      m_operatorID(std::move(operatorID)),
      m_transport(std::move(transport)),
      m_now(std::move(now))
{
}

// The single way to write m_state. The signal goes out synchronously after the change, so fields
// that belong together must be set in one call or listeners will see them half updated.
void ZeltoTaxAdminSettingsModel::update(const std::function<void(State&)>& change)
{
    change(m_state);
    Q_EMIT changed();
}

// Needs no request, since one snapshot carries the rows of all sections.
void ZeltoTaxAdminSettingsModel::setResource(ZeltoTaxAdminResource resource)
{
    update([&](State& state) { state.resource = resource; });
}

void ZeltoTaxAdminSettingsModel::clearReview()
{
    update([](State& state) { state.review.reset(); });
}

// Replaces the snapshot together with what is derived from it. Must be called from within
// update(), which emits the signal; the raised generation is what makes the pane rebuild its
// lists.
void ZeltoTaxAdminSettingsModel::adoptSnapshot(State& state, ZeltoTaxAdminSnapshot snapshot) const
{
    state.examples.clear();
    const QDateTime now = m_now();
    // Built once and shared by all the calculations, so the rules aren't gone through afresh to
    // index them for each treatment.
    const ZeltoTaxAdminExample::RuleIndex index(snapshot);
    for (const ZeltoTaxAdminRow& treatment : snapshot.categories) {
        try {
            state.examples[treatment.documentId] = ZeltoTaxAdminExample::calculate(snapshot, treatment.documentId, now, index);
        } catch (const Failure& refused) {
            // One treatment that can't be worked out keeps its message in place of an example and
            // doesn't stop the others.
            state.examples[treatment.documentId] = refused.message();
        }
    }
    // Moved last, as the loop above still reads the local snapshot.
    state.snapshot = std::move(snapshot);
    ++state.generation;
}

// Reads the whole tax configuration and returns it without storing it; callers decide whether to
// adopt it. It touches no member after the wait, only its own reply.
QCoro::Task<ZeltoTaxAdminSnapshot> ZeltoTaxAdminSettingsModel::fetch()
{
    auto reading = m_transport(QStringLiteral("/api/mobile/tax/management"), QStringLiteral("GET"), std::nullopt);
    const ZeltoTaxAdminReply reply = co_await reading;
    const QByteArray body = Failure::validated(reply.body, reply.status);
    ZeltoTaxAdminSnapshot snapshot = ZeltoTaxAdminSnapshot::decode(body);
    snapshot.validate();
    co_return snapshot;
}

// Refreshes the snapshot and the pending changes together. Both are collected in locals first, so
// a failure at any step leaves the previous data as it was.
QCoro::Task<> ZeltoTaxAdminSettingsModel::reload()
{
    if (m_state.loading || m_state.busy)
        co_return;
    QPointer<ZeltoTaxAdminSettingsModel> self(this);
    update([](State& state) { state.loading = true; });
    std::exception_ptr error;
    std::optional<ZeltoTaxAdminSnapshot> fresh;
    std::map<QString, ZeltoTaxAdminIntent> prepared;
    try {
        auto reading = fetch();
        fresh = co_await reading;
        const ZeltoTaxAdminJournal journal(m_scope, m_operatorID);
        for (const char* section : kSections) {
            auto pending = journal.pending(QString::fromLatin1(section));
            if (std::optional<ZeltoTaxAdminIntent> intent = co_await pending)
                prepared[QString::fromLatin1(section)] = *intent;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // A single update, so the pane never draws the new snapshot with the old pending changes;
    // `loading` falls whether or not the read succeeded.
    update([&](State& state) {
        if (!error) {
            state.prepared = std::move(prepared);
            adoptSnapshot(state, std::move(*fresh));
            state.error.reset();
        } else if (!ZeltoCancelled::holds(error)) {
            // A cancelled read is no news to the user and leaves the error text untouched.
            state.error = ZeltoDescribedError::shown(error);
        }
        state.loading = false;
    });
}

// Turns a draft into an intent and runs it. Failures are thrown to the caller and not written to
// the state, so that the open editor can show them and keep what was typed.
QCoro::Task<> ZeltoTaxAdminSettingsModel::save(ZeltoTaxAdminDraft draft, ZeltoTaxAdminResource resource,
                                               std::optional<ZeltoTaxAdminRow> row)
{
    if (m_state.busy || !m_state.snapshot || (row && row->legacyReference == true))
        throw failure("El registro fiscal ya no está disponible para editar.");
    // Valid for use up to execute(), which adopts a new snapshot into the same place.
    const ZeltoTaxAdminSnapshot& snapshot = *m_state.snapshot;
    const QByteArray payload = draft.payload(resource, snapshot);
    // Compares by content, and just for new rules: an edited rule would otherwise collide with
    // itself.
    if (resource == Resource::rules && !row) {
        for (const ZeltoTaxAdminRow& rule : snapshot.rules)
            if (ZeltoTaxAdminDraft::matches(rule, payload, Resource::rules, snapshot))
                throw failure("Esta regla ya existe. Edita el registro existente.");
    }
    ZeltoTaxAdminIntent intent;
    intent.id = QUuid::createUuid();
    intent.resource = ZeltoTaxAdminResources::rawValue(resource);
    // With a row the change updates that record by its id; without one it is a POST, and the id
    // stays empty. matchingRows() relies on that difference.
    intent.method = row ? QStringLiteral("PUT") : QStringLiteral("POST");
    if (row)
        intent.documentID = row->documentId;
    intent.body = payload;
    // The ids known before sending. They later tell a record this change created from an older one
    // with the same content.
    intent.baseline = idsOf(snapshot.rows(resource));
    auto running = execute(std::move(intent), true);
    co_await running;
}

// Deletes without handing errors on: its caller drops the task, so a failure is written to the
// state instead.
QCoro::Task<> ZeltoTaxAdminSettingsModel::remove(ZeltoTaxAdminRow row, ZeltoTaxAdminResource resource)
{
    if (m_state.busy || !m_state.snapshot || row.legacyReference == true)
        co_return;
    const std::vector<ZeltoTaxAdminRow>& rows = m_state.snapshot->rows(resource);
    // The row was copied when the confirmation opened; if the snapshot no longer holds an equal
    // one, nothing is sent.
    if (std::find(rows.begin(), rows.end(), row) == rows.end())
        co_return;
    ZeltoTaxAdminIntent intent;
    intent.id = QUuid::createUuid();
    intent.resource = ZeltoTaxAdminResources::rawValue(resource);
    intent.method = QStringLiteral("DELETE");
    intent.documentID = row.documentId;
    QPointer<ZeltoTaxAdminSettingsModel> self(this);
    try {
        auto running = execute(std::move(intent), true);
        co_await running;
    } catch (...) {
        const QString message = ZeltoDescribedError::shown(std::current_exception());
        if (self)
            update([&](State& state) { state.error = message; });
    }
}

// Requires that no section has anything pending, not merely its own. One id serves as the intent's
// and is given to the payload too, and the finished body is stored, so recovery resends exactly
// the same request.
QCoro::Task<> ZeltoTaxAdminSettingsModel::createTreatment(ZeltoTaxAdminTreatmentDraft draft)
{
    if (m_state.busy || !m_state.snapshot || !m_state.prepared.empty())
        throw failure("Verifica los cambios fiscales pendientes antes de continuar.");
    const QUuid requestID = QUuid::createUuid();
    ZeltoTaxAdminIntent intent;
    intent.id = requestID;
    intent.resource = QString::fromLatin1(kTreatments);
    intent.method = QStringLiteral("POST");
    intent.body = draft.payload(requestID, m_state.snapshot->settings, m_state.snapshot->zones);
    auto running = execute(std::move(intent), true);
    co_await running;
}

// The gate all journalled sends and verifications pass through. The busy test comes before any
// state is touched, so a refused second call doesn't end the first one's busy flag.
QCoro::Task<> ZeltoTaxAdminSettingsModel::execute(ZeltoTaxAdminIntent intent, bool isNew)
{
    if (m_state.busy)
        throw failure("Hay otro cambio fiscal en curso.");
    QPointer<ZeltoTaxAdminSettingsModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.error.reset();
        state.notice.reset();
    });
    // The error is held until `busy` has been cleared and only then thrown on, so the caller's
    // handler finds the model idle again.
    std::exception_ptr error;
    try {
        auto running = run(std::move(intent), isNew);
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        update([](State& state) { state.busy = false; });
    if (error)
        std::rethrow_exception(error);
}

// Takes one intent from journal to proof. A new one is reserved and sent; a pending one must equal
// the stored copy, and is sent again only if it is a treatment. The steps check `self` after a
// wait before touching a member, because the pane may have gone meanwhile. Leaving by an exception
// after the reservation keeps the change pending unless the send is proved not to have applied.
QCoro::Task<> ZeltoTaxAdminSettingsModel::run(ZeltoTaxAdminIntent intent, bool isNew)
{
    QPointer<ZeltoTaxAdminSettingsModel> self(this);
    const ZeltoTaxAdminJournal journal(m_scope, m_operatorID);
    const bool treatment = intent.resource == QLatin1String(kTreatments);
    if (isNew) {
        // Reserved before anything is sent: if the program ends in between, the next reload still
        // finds the change.
        auto reserving = journal.reserve(intent);
        co_await reserving;
        if (self)
            update([&](State& state) { state.prepared[intent.resource] = intent; });
    } else {
        auto reading = journal.pending(intent.resource);
        const std::optional<ZeltoTaxAdminIntent> stored = co_await reading;
        // An empty result also differs from the intent, so a change already settled elsewhere
        // stops here.
        if (stored != intent)
            throw failure("El cambio pendiente ya no coincide.");
    }
    if (!self)
        throw ZeltoCancelled();

    std::optional<ZeltoTaxAdminTreatmentReceipt> receipt;
    // A pending section change skips the whole block and goes straight to the fresh read; sending
    // a POST twice could create two records.
    if (isNew || treatment) {
        QString target;
        if (treatment) {
            target = QStringLiteral("/api/mobile/tax/management/treatments");
        } else {
            const std::optional<Resource> resource = ZeltoTaxAdminResources::fromRaw(intent.resource);
            if (!resource)
                throw failure("La operación fiscal no es válida.");
            target = ZeltoTaxAdminResources::path(*resource, intent.documentID);
        }
        std::exception_ptr sendError;
        // Kept before the request leaves: from then on only its absence ten
        // minutes later may release it without a proof.
        auto noting = journal.noteSending(intent, m_now());
        co_await noting;
        if (!self)
            throw ZeltoCancelled();
        try {
            auto sending = m_transport(target, intent.method, intent.body);
            const ZeltoTaxAdminReply reply = co_await sending;
            const QByteArray body = Failure::validated(reply.body, reply.status);
            if (treatment) {
                receipt = ZeltoTaxAdminTreatmentReceipt::decode(body);
                if (!receipt->ok)
                    throw Failure(QString::fromUtf8(kUncertain));
            } else {
                const JsonValue answer = parseJson(body);
                // Success needs a JSON object with a boolean `ok` set to true. A missing, false or
                // differently typed value counts as uncertain, even under a good status.
                const JsonValue* ok = answer.isObject() ? answer.find("ok") : nullptr;
                if (!ok || !ok->isBool() || !ok->toBool())
                    throw Failure(QString::fromUtf8(kUncertain));
            }
        } catch (...) {
            sendError = std::current_exception();
        }
        if (sendError) {
            // Classify: release only what provably never applied.
            if (!provesNotApplied(sendError, isNew))
                throw failure(kUncertain);
            // The change provably had no effect, so it leaves the journal first and then the
            // state, which unlocks the section for another try.
            auto finishing = journal.finish(intent);
            co_await finishing;
            if (self)
                update([&](State& state) { state.prepared.erase(intent.resource); });
            if (ZeltoConnectedSaleError::isNotSent(sendError))
                throw failure("Zelto no pudo enviar el cambio fiscal. Revisa tu conexión.");
            // The original refusal is passed on, so the user reads the server's own reason.
            std::rethrow_exception(sendError);
        }
    }

    // Verify against a fresh read; a failure leaves the change pending. A
    // pane gone meanwhile leaves it pending too, for its next load.
    if (!self)
        throw ZeltoCancelled();
    auto reading = fetch();
    ZeltoTaxAdminSnapshot fresh = co_await reading;
    if (!self)
        throw ZeltoCancelled();
    // A copy is adopted, because the checks below still compare against `fresh`.
    update([&](State& state) { adoptSnapshot(state, fresh); });
    const std::optional<Resource> resource = ZeltoTaxAdminResources::fromRaw(intent.resource);
    // Applies when verifying an earlier creation. If two records fit, a new save fails at
    // matches() below and stays pending; verifying it then arrives here and lets the user choose.
    // The intent stays pending until adopt() settles it.
    if (!isNew && intent.method == QLatin1String("POST") && resource && *resource != Resource::settings) {
        std::vector<ZeltoTaxAdminRow> candidates = matchingRows(intent, *resource, fresh);
        if (candidates.size() > 1) {
            update([&](State& state) { state.review = Review{intent, *resource, std::move(candidates)}; });
            co_return;
        }
    }
    if (!matches(intent, fresh, receipt))
        throw failure("Quembino todavía no muestra el cambio exacto. Revisa la configuración antes de continuar.");
    // Journal before state: should this fail, the change is still listed as pending in both.
    auto finishing = journal.finish(intent);
    co_await finishing;
    if (self)
        update([&](State& state) {
            state.prepared.erase(intent.resource);
            state.notice = intent.method == QLatin1String("DELETE") ? QStringLiteral("Registro eliminado y verificado.")
                                                                   : QStringLiteral("Configuración fiscal actualizada.");
        });
}

// Runs a pending intent again with isNew false. The panel drops the task, so errors end in the
// state, after execute() has cleared `busy`.
QCoro::Task<> ZeltoTaxAdminSettingsModel::reconcile(ZeltoTaxAdminIntent intent)
{
    QPointer<ZeltoTaxAdminSettingsModel> self(this);
    try {
        auto running = execute(std::move(intent), false);
        co_await running;
    } catch (...) {
        const QString message = ZeltoDescribedError::shown(std::current_exception());
        if (self)
            update([&](State& state) { state.error = message; });
    }
}

// Settles an ambiguous creation with the record the user picked. Nothing is sent: a fresh read
// must still list that record among the matches before the intent is finished.
QCoro::Task<> ZeltoTaxAdminSettingsModel::adopt(ZeltoTaxAdminRow row, Review review)
{
    if (m_state.busy)
        co_return;
    QPointer<ZeltoTaxAdminSettingsModel> self(this);
    update([](State& state) { state.busy = true; });
    std::exception_ptr error;
    const ZeltoTaxAdminJournal journal(m_scope, m_operatorID);
    try {
        auto reading = fetch();
        ZeltoTaxAdminSnapshot fresh = co_await reading;
        if (self)
            update([&](State& state) { adoptSnapshot(state, fresh); });
        const std::vector<ZeltoTaxAdminRow> fitting = matchingRows(review.intent, review.resource, fresh);
        if (std::none_of(fitting.begin(), fitting.end(),
                         [&](const ZeltoTaxAdminRow& candidate) { return candidate.documentId == row.documentId; }))
            throw failure("El registro ya no coincide. Verifica de nuevo la solicitud.");
        auto finishing = journal.finish(review.intent);
        co_await finishing;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // The review ends in either case. After an error the intent remains in `prepared`, so it can
    // be verified again.
    update([&](State& state) {
        if (error) {
            state.error = ZeltoDescribedError::shown(error);
        } else {
            state.prepared.erase(review.intent.resource);
            state.notice = QStringLiteral("Registro fiscal verificado.");
            state.error.reset();
        }
        state.review.reset();
        state.busy = false;
    });
}

// Gives up a pending change without sending it. The stored intent must be the same one, and a
// fresh read must not show its effect; any failure on the way leaves it pending.
QCoro::Task<> ZeltoTaxAdminSettingsModel::release(ZeltoTaxAdminIntent intent)
{
    if (m_state.busy || m_state.loading)
        co_return;
    QPointer<ZeltoTaxAdminSettingsModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.error.reset();
        state.notice.reset();
    });
    std::exception_ptr error;
    try {
        const ZeltoTaxAdminJournal journal(m_scope, m_operatorID);
        auto reading = journal.pending(intent.resource);
        if (co_await reading != intent)
            throw failure("El cambio pendiente ya no coincide.");
        auto sending = journal.lastSent(intent.resource);
        // Read from the journal, not from memory, so the time of sending survives a restart.
        const std::optional<QDateTime> sent = co_await sending;
        if (!self)
            co_return;
        const QString reason = ZeltoTaxAdminJournal::releaseReason(sent, m_now());
        auto fetching = fetch();
        ZeltoTaxAdminSnapshot fresh = co_await fetching;
        if (!self)
            co_return;
        update([&](State& state) { adoptSnapshot(state, fresh); });
        if (shows(intent, fresh))
            throw failure("Quembino ya muestra este cambio. Verifícalo en lugar de descartarlo.");
        // Reached only when the fresh read shows no trace of the change; the journal entry goes
        // before the state's.
        auto releasing = journal.release(intent, reason, m_now());
        co_await releasing;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    update([&](State& state) {
        if (error) {
            state.error = ZeltoDescribedError::shown(error);
        } else {
            state.prepared.erase(intent.resource);
            state.notice = QStringLiteral("Cambio pendiente descartado. Puedes hacerlo de nuevo.");
        }
        state.busy = false;
    });
}

// Asks more loosely than matches() whether a change may have taken effect, since here a doubtful
// hit must block the release.
bool ZeltoTaxAdminSettingsModel::shows(const ZeltoTaxAdminIntent& intent, const ZeltoTaxAdminSnapshot& snapshot)
{
    if (intent.resource == QLatin1String(kTreatments)) {
        // Without its receipt a treatment shows by its code.
        try {
            const JsonValue body = ZeltoTaxAdminWire::object(intent.body.value_or(QByteArray()));
            const JsonValue* values = body.find("values");
            const JsonValue* code = values && values->isObject() ? values->find("code") : nullptr;
            if (!code || !code->isString())
                return false;
            // Only the row's code is lowered, so the stored body's code has to be lower case
            // already: a row "IVA16" equals a body "iva16".
            return std::any_of(snapshot.categories.begin(), snapshot.categories.end(), [&](const ZeltoTaxAdminRow& row) {
                return row.code && row.code->toLower() == QString::fromStdString(code->string());
            });
        } catch (...) {
            return false;
        }
    }
    const std::optional<Resource> resource = ZeltoTaxAdminResources::fromRaw(intent.resource);
    // Two fitting records make matches() false, as it wants exactly one, but matchingRows() then
    // returns both and the answer is still yes. A deletion has no body and is decided by matches()
    // alone.
    return resource && (matches(intent, snapshot, std::nullopt) || !matchingRows(intent, *resource, snapshot).empty());
}

std::vector<ZeltoTaxAdminRow> ZeltoTaxAdminSettingsModel::matchingRows(const ZeltoTaxAdminIntent& intent,
                                                                       ZeltoTaxAdminResource resource,
                                                                       const ZeltoTaxAdminSnapshot& snapshot)
{
    std::vector<ZeltoTaxAdminRow> found;
    if (!intent.body)
        return found;
    // Thousands of rules: the records known before the change are looked up
    // in a set, not the list.
    const QSet<QString> baseline(intent.baseline.begin(), intent.baseline.end());
    for (const ZeltoTaxAdminRow& row : snapshot.rows(resource)) {
        // An update looks at its own record. A creation accepts ids absent before it: with
        // baseline {a, b} and rows a, b, c, only c can count, even if a has the same content.
        const bool identity = intent.documentID ? row.documentId == *intent.documentID
                                                : !baseline.contains(row.documentId);
        if (identity && ZeltoTaxAdminDraft::matches(row, *intent.body, resource, snapshot))
            found.push_back(row);
    }
    return found;
}

// The strict proof that lets run() finish a change. A treatment needs the receipt of its reply; a
// deletion needs the record gone; other records need exactly one match, so both none and several
// fail.
bool ZeltoTaxAdminSettingsModel::matches(const ZeltoTaxAdminIntent& intent, const ZeltoTaxAdminSnapshot& snapshot,
                                         const std::optional<ZeltoTaxAdminTreatmentReceipt>& receipt)
{
    if (intent.resource == QLatin1String(kTreatments))
        return receipt && receipt->matches(snapshot, intent.body);
    const std::optional<Resource> resource = ZeltoTaxAdminResources::fromRaw(intent.resource);
    if (!resource)
        return false;
    if (intent.method == QLatin1String("DELETE") && intent.documentID)
        return snapshot.row(*resource, *intent.documentID) == nullptr;
    if (*resource != Resource::settings)
        return matchingRows(intent, *resource, snapshot).size() == 1;
    if (!intent.body)
        return false;
    try {
        // Preferences have no id to look for, so the payload the fresh settings would produce is
        // compared byte for byte with the one sent. Both must come from the same payload code for
        // equal settings to give equal bytes.
        return ZeltoTaxAdminDraft(std::nullopt, snapshot.settings).payload(Resource::settings, snapshot) == *intent.body;
    } catch (...) {
        return false;
    }
}

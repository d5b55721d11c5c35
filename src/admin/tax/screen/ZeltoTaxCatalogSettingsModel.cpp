/*
 * Lists a branch's classifications page by page and carries each creation, update and deletion
 * through a journal. A change is recorded before it is sent, and its entry is closed only when the
 * reply proves it, the service definitely rejects it or it never left; otherwise it stays pending
 * and blocks further changes of that level. A pending change is later settled by reading the
 * service again, by adopting a matching row, or by releasing it. The busy flag keeps these
 * operations apart, and a generation number lets a newer load replace an older one. Coroutines
 * check that the model still exists before touching it after a wait.
 */
#include "admin/tax/screen/ZeltoTaxCatalogSettingsModel.h"

#include <algorithm>

#include <QPointer>
#include <QSet>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "admin/tax/ZeltoTaxAdminJournal.h"
#include "admin/tax/ZeltoTaxAdminWire.h"
#include "admin/tax/ZeltoTaxCatalogReply.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoCancelled.h"
#include "platform/ZeltoText.h"

namespace {

using Model = ZeltoTaxCatalogSettingsModel;
using TaxCatalogResource = ZeltoTaxCatalogResource;
using Row = ZeltoTaxCatalogRow;
using Failure = ZeltoTaxAdminFailure;
namespace Resources = ZeltoTaxCatalogResources;

// Decides where a listing ends when the reply gives no page count: 200 rows mean another page may
// follow, 199 mean this was the last.
constexpr int kPageSize = 200;
// Bounds the loop, and also the memory reserved on the strength of an announced page count.
constexpr int kLastPage = 1000;

Failure failureCatalogSettingsModel(const char* message)
{
    return Failure(QString::fromUtf8(message));
}

// An exception pointer can be examined only by rethrowing it, so it must not be null. Any type
// other than Failure counts as no rejection, which leaves the change pending instead of dropping
// it.
bool isDefinitiveRejection(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Failure& refused) {
        return refused.isDefinitiveRejection();
    } catch (...) {
        return false;
    }
}

// The rows of one level that passed the listing's rules, and how many did
// not.
struct Listed {
    std::vector<Row> rows;
    int leftOut = 0;
};

// Every page of one level, each row checked against the listing's rules. A
// row that breaks one (no valid id, a blank name, another branch's, another
// parent's) is left out and counted: one such record must not take every
// other classification from the administrator. An id seen twice means the
// pages changed while they were read, and fails the whole list. `stale` is
// asked after every page: true gives the work up.
QCoro::Task<Listed> listRows(ZeltoTaxAdminTransport transport, QString branch, TaxCatalogResource resource,
                             std::optional<QString> parent, std::function<bool()> stale)
{
    // The loop works only on its by-value parameters and these locals, so it can go on across
    // waits after the model is gone.
    Listed listed;
    std::vector<Row>& result = listed.rows;
    QSet<QString> seen;
    const auto unverifiable = [] { return failureCatalogSettingsModel("Quembino devolvió clasificaciones que no se pueden verificar."); };
    const auto outOfRange = [] { return failureCatalogSettingsModel("La consulta de clasificaciones supera el rango disponible."); };
    for (int page = 1;; ++page) {
        const QString target = Resources::path(resource, branch, std::nullopt, parent, page);
        auto reading = transport(target, QStringLiteral("GET"), std::nullopt);
        const ZeltoTaxAdminReply reply = co_await reading;
        ZeltoTaxCatalogReply::Listing listing =
            ZeltoTaxCatalogReply::listing(Failure::validated(reply.body, reply.status));
        if (stale())
            throw ZeltoCancelled();
        // Taken before filtering, so a full page with five rows left out still counts as 200 and
        // the next page is read.
        const size_t count = listing.data.size();
        // Room for every page the first one announces, made once.
        if (page == 1 && listing.pageCount && *listing.pageCount > 1 && *listing.pageCount <= kLastPage) {
            seen.reserve(qsizetype(*listing.pageCount) * qsizetype(count));
            result.reserve(size_t(*listing.pageCount) * count);
        }
        for (Row& row : listing.data) {
            // A row belongs here if it is global, names this branch, or is a subcategory that
            // names no branch. A category that is neither global nor tied to a branch is left out.
            const bool owned = row.is_global == true || (row.branch && row.branch->documentId == branch) ||
                               (resource == TaxCatalogResource::subcategories && !row.branch);
            const bool parented = !parent || (row.category && row.category->documentId == *parent);
            const bool identified = ZeltoTaxAdminWire::validID(row.documentId);
            // Comes before the other checks, so a repeated id fails the list even when the row
            // would be left out anyway. Rows without a valid id cannot be compared and are only
            // counted.
            if (identified && seen.contains(row.documentId))
                throw unverifiable();
            if (identified)
                seen.insert(row.documentId);
            if (!identified || row.name.trimmed().isEmpty() || !owned || !parented) {
                ++listed.leftOut;
                continue;
            }
            result.push_back(std::move(row));
        }
        if (!listing.pageCount) {
            if (count < size_t(kPageSize))
                break;
            // A full page at the limit means more rows may exist, and a cut-off list must not pass
            // for a complete one.
            if (page == kLastPage)
                throw outOfRange();
        } else {
            // With a count of 3, pages 1 and 2 go on and page 3 ends the loop; a count of 0 ends
            // it after page 1. The limits are checked on each page, since each reply brings its
            // own count.
            if (*listing.pageCount > kLastPage || *listing.pageCount < 0)
                throw outOfRange();
            if (page >= *listing.pageCount)
                break;
        }
    }
    co_return listed;
}

}  // namespace

// The parent is left blank for categories, so a different parent does not make the category list
// look like a new query.
Model::Query Model::State::query() const
{
    return {resource, resource == TaxCatalogResource::subcategories ? parentID : QString()};
}

const std::vector<Row>& Model::State::rows() const
{
    return resource == TaxCatalogResource::subcategories ? subcategories : categories;
}

int Model::State::leftOut() const
{
    return resource == TaxCatalogResource::subcategories ? leftOutSubcategories : leftOutCategories;
}

// Looks up the shown level only. The pointer is valid until that entry is erased or a load
// replaces the map, so anything that outlasts the call needs a copy.
const ZeltoTaxAdminIntent* Model::State::pendingIntent() const
{
    const auto found = pending.find(Resources::journalKey(resource));
    return found == pending.end() ? nullptr : &found->second;
}

// Not ready covers both a load under way and one that failed, so after a failure changes stay
// blocked until a load succeeds.
bool Model::State::disabled() const
{
    return busy || !ready || pendingIntent();
}

ZeltoTaxCatalogSettingsModel::ZeltoTaxCatalogSettingsModel(ZeltoConnectedScope scope, QString operatorID,
                                                           ZeltoTaxAdminTransport transport,
                                                           std::function<QDateTime()> now, QObject* parent)
    : QObject(parent),
      m_scope(std::move(scope)),
      m_operatorID(std::move(operatorID)),
      m_transport(std::move(transport)),
      m_now(std::move(now))
{
}

// State changes pass through here so that listeners hear of each one. They run before this returns
// and may call back into the model, so related fields belong in one change; otherwise a listener
// sees them half updated.
void ZeltoTaxCatalogSettingsModel::update(const std::function<void(State&)>& change)
{
    change(m_state);
    Q_EMIT changed();
}

// Sets the message and clears busy in a single update, so listeners never see the operation over
// without its error.
void ZeltoTaxCatalogSettingsModel::endBusy(const std::exception_ptr& error)
{
    update([&](State& state) {
        // A cancelled step was asked for: it is no failure to show.
        if (error && !ZeltoCancelled::holds(error))
            state.error = ZeltoDescribedError::shown(error);
        state.busy = false;
    });
}

// Only records the choice. The rows for it arrive when the pane notices that the query has changed
// and asks for a load.
void ZeltoTaxCatalogSettingsModel::setResource(TaxCatalogResource resource)
{
    update([&](State& state) { state.resource = resource; });
}

void ZeltoTaxCatalogSettingsModel::setParentID(const QString& parentID)
{
    update([&](State& state) { state.parentID = parentID; });
}

void ZeltoTaxCatalogSettingsModel::setEditor(std::optional<Editor> editor)
{
    update([&](State& state) { state.editor = std::move(editor); });
}

void ZeltoTaxCatalogSettingsModel::setDeleting(std::optional<Editor> deleting)
{
    update([&](State& state) { state.deleting = std::move(deleting); });
}

void ZeltoTaxCatalogSettingsModel::clearReview()
{
    update([](State& state) { state.review.reset(); });
}

// A fresh id for each opening tells two requests for the same row apart, which the pane relies on
// when a sheet closes.
Model::Editor ZeltoTaxCatalogSettingsModel::editor(TaxCatalogResource resource, std::optional<Row> row)
{
    return {QUuid::createUuid(), resource, std::move(row)};
}

// Reads a level without touching the state. It gives up only when the model is gone, so a newer
// load does not cancel it, and the count of left-out rows is dropped.
QCoro::Task<std::vector<Row>> ZeltoTaxCatalogSettingsModel::list(TaxCatalogResource resource, std::optional<QString> parent)
{
    QPointer<Model> self(this);
    auto reading = listRows(m_transport, m_scope.branchID, resource, std::move(parent), [self] { return !self; });
    Listed listed = co_await reading;
    co_return std::move(listed.rows);
}

// Takes a new generation, which makes any load still running stale, and leaves the busy flag
// alone. It is meant for operations that already hold that flag.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::load(Query query)
{
    auto loading = loadAs(std::move(query), ++m_loadGeneration);
    co_await loading;
}

// Reads everything first and stores it in one update at the end, so a failure midway leaves the
// previous rows in place. What the reads need is copied before the first wait, because the model
// may go during it.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::loadAs(Query query, int generation)
{
    QPointer<Model> self(this);
    const auto stale = [self, generation] { return !self || self->m_loadGeneration != generation; };
    const ZeltoTaxAdminTransport transport = m_transport;
    const QString branch = m_scope.branchID;
    const ZeltoTaxAdminJournal journal(m_scope, m_operatorID);

    auto readingCategories = listRows(transport, branch, TaxCatalogResource::categories, std::nullopt, stale);
    Listed listedCategories = co_await readingCategories;
    std::vector<Row>& categories = listedCategories.rows;
    // Keeps the requested parent if it is still listed and otherwise takes the first category. If
    // "c9" was deleted and the list starts with "c1", the subcategories of "c1" are read; with no
    // categories, none are read.
    QString parent;
    if (std::any_of(categories.begin(), categories.end(), [&](const Row& row) { return row.documentId == query.parentID; }))
        parent = query.parentID;
    else if (!categories.empty())
        parent = categories.front().documentId;
    Listed subcategories;
    const bool showsSubcategories = query.resource == TaxCatalogResource::subcategories;
    if (showsSubcategories && !parent.isEmpty()) {
        auto readingSubcategories = listRows(transport, branch, TaxCatalogResource::subcategories, parent, stale);
        subcategories = co_await readingSubcategories;
    }
    // Both levels are read from the journal, not only the shown one, so a change recorded earlier
    // blocks its level again as soon as a load succeeds.
    std::map<QString, ZeltoTaxAdminIntent> pending;
    for (const TaxCatalogResource resource : Resources::kAll) {
        const QString key = Resources::journalKey(resource);
        auto reading = journal.pending(key);
        if (std::optional<ZeltoTaxAdminIntent> intent = co_await reading)
            pending[key] = std::move(*intent);
    }
    // The journal reads come after the last page check, so this one is needed before the state is
    // written through a model that may be gone or already loading something else.
    if (stale())
        throw ZeltoCancelled();
    update([&](State& state) {
        state.categories = std::move(categories);
        state.subcategories = std::move(subcategories.rows);
        state.leftOutCategories = listedCategories.leftOut;
        state.leftOutSubcategories = subcategories.leftOut;
        // On the category level the query carries no parent, so the value worked out above is just
        // the first category and would overwrite the user's choice.
        if (showsSubcategories)
            state.parentID = parent;
        state.pending = std::move(pending);
        state.ready = true;
        ++state.generation;
    });
}

// Gives way to any work in progress, including another load.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::refresh(Query query)
{
    if (m_state.busy)
        co_return;
    auto running = runLoad(std::move(query));
    co_await running;
}

// Gives way to a change but not to a load: when the query moves during a load, the older result is
// no longer wanted and the new load replaces it.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::follow(Query query)
{
    if (m_state.busy && !m_loading)
        co_return;
    auto running = runLoad(std::move(query));
    co_await running;
}

QCoro::Task<> ZeltoTaxCatalogSettingsModel::runLoad(Query query)
{
    QPointer<Model> self(this);
    // The generation and the loading flag are set before the update, because listeners run inside
    // it and ask whether the busy state comes from a load or from a change.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    update([](State& state) {
        state.busy = true;
        state.ready = false;
    });
    std::exception_ptr error;
    try {
        auto loading = loadAs(std::move(query), generation);
        co_await loading;
    } catch (...) {
        error = std::current_exception();
    }
    // A newer load owns the pane now: this one says nothing more.
    if (!self || m_loadGeneration != generation)
        co_return;
    m_loading = false;
    update([&](State& state) {
        if (!error)
            state.error.reset();
        else if (!ZeltoCancelled::holds(error))
            state.error = ZeltoDescribedError::shown(error);
        state.busy = false;
    });
}

// Throws its refusals to the caller instead of storing them in the state, so the sheet that
// submitted the draft can show them.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::save(ZeltoTaxCatalogDraft draft, Editor editor)
{
    if (m_state.disabled())
        throw failureCatalogSettingsModel("Verifica el catálogo antes de guardar.");
    QPointer<Model> self(this);
    // Built before anything is read or recorded, so a failure here leaves no trace.
    const QByteArray body = draft.payload(editor.resource, m_scope.branchID, m_state.categories);
    std::vector<Row> siblings;
    if (editor.resource == TaxCatalogResource::categories) {
        siblings = m_state.categories;
    } else {
        // Read afresh: a subcategory someone else added since the last load
        // is caught as a duplicate and kept in the baseline.
        auto reading = list(TaxCatalogResource::subcategories, draft.parentID);
        siblings = co_await reading;
        if (!self)
            throw ZeltoCancelled();
    }
    // Names are compared in folded form. Categories are compared across the loaded list,
    // subcategories only within their parent, so two parents may each have one of the same name.
    // The edited row is skipped, or saving it under its own name would be refused.
    const QString name = ZeltoText::folded(draft.name.trimmed());
    for (const Row& sibling : siblings) {
        if (editor.row && sibling.documentId == editor.row->documentId)
            continue;
        if (ZeltoText::folded(sibling.name) == name)
            throw failureCatalogSettingsModel("Ya existe una clasificación con ese nombre.");
    }
    ZeltoTaxAdminIntent intent;
    intent.id = QUuid::createUuid();
    intent.resource = Resources::journalKey(editor.resource);
    // A creation has no document id to record. That absence is what later makes recovery search
    // the list for it instead of reading one record.
    intent.method = editor.row ? QStringLiteral("PUT") : QStringLiteral("POST");
    if (editor.row)
        intent.documentID = editor.row->documentId;
    intent.body = body;
    // Records which ids existed before the request leaves, so that the intent carries the earlier
    // state of the list with it.
    for (const Row& sibling : siblings)
        intent.baseline.append(sibling.documentId);
    auto running = mutate(std::move(intent), editor.resource);
    co_await running;
}

// Returns quietly when changes are blocked or there is no row. Since no sheet waits for the
// result, a failure goes into the state for the pane to show.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::remove(Editor editor)
{
    if (m_state.disabled() || !editor.row)
        co_return;
    QPointer<Model> self(this);
    ZeltoTaxAdminIntent intent;
    intent.id = QUuid::createUuid();
    intent.resource = Resources::journalKey(editor.resource);
    intent.method = QStringLiteral("DELETE");
    intent.documentID = editor.row->documentId;
    std::exception_ptr error;
    try {
        auto running = mutate(std::move(intent), editor.resource);
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (error && self && !ZeltoCancelled::holds(error))
        update([&](State& state) { state.error = ZeltoDescribedError::shown(error); });
}

QCoro::Task<> ZeltoTaxCatalogSettingsModel::mutate(ZeltoTaxAdminIntent intent, TaxCatalogResource resource)
{
    // Checked again although the callers did so, because save may have waited for a listing in the
    // meantime. It looks at the level the intent names, which need not be the one shown. No wait
    // lies between this test and setting busy, so two changes cannot both pass.
    if (m_state.busy || !m_state.ready || m_state.pending.contains(intent.resource))
        throw failureCatalogSettingsModel("Hay otro cambio pendiente de verificación.");
    // Once recorded, the change runs to its end even when the pane goes:
    // everything it needs is copied here, and the state is touched only
    // while the model lives.
    QPointer<Model> self(this);
    const ZeltoTaxAdminTransport transport = m_transport;
    const std::function<QDateTime()> now = m_now;
    const QString branch = m_scope.branchID;
    const ZeltoTaxAdminJournal journal(m_scope, m_operatorID);
    const auto settle = [&](const std::function<void(State&)>& change) {
        if (self)
            self->update(change);
    };
    update([](State& state) { state.busy = true; });

    std::exception_ptr error;
    QString target;
    try {
        // A creation names its branch in the body only.
        target = Resources::path(resource, intent.documentID ? std::optional(branch) : std::nullopt, intent.documentID,
                                 std::nullopt, std::nullopt);
        // Recorded before the request, so a change whose reply never arrives can still be found in
        // the journal.
        auto reserving = journal.reserve(intent);
        co_await reserving;
    } catch (...) {
        error = std::current_exception();
    }
    // Nothing has been sent at this point, so busy is cleared and no pending entry appears in the
    // state.
    if (error) {
        settle([](State& state) { state.busy = false; });
        std::rethrow_exception(error);
    }
    settle([&](State& state) {
        state.pending[intent.resource] = intent;
        state.error.reset();
        state.notice.reset();
    });

    // The send time is kept before the request leaves: only its absence
    // ten minutes later lets the change go without a proof.
    try {
        auto noting = journal.noteSending(intent, now());
        co_await noting;
    } catch (...) {
        error = std::current_exception();
    }
    // Stays false unless the reply itself proves the change: a deletion must name the same id, and
    // a record must match what was sent. An accepted reply that proves neither is left unresolved.
    bool confirmed = false;
    if (!error) {
        try {
            auto sending = transport(target, intent.method, intent.body);
            const ZeltoTaxAdminReply reply = co_await sending;
            const QByteArray body = Failure::validated(reply.body, reply.status);
            if (intent.method == QLatin1String("DELETE")) {
                const ZeltoTaxCatalogReply::Deletion deletion = ZeltoTaxCatalogReply::deletion(body);
                confirmed = deletion.deleted && intent.documentID && deletion.documentId == *intent.documentID;
            } else {
                const ZeltoTaxCatalogReply::Record record = ZeltoTaxCatalogReply::record(body);
                confirmed = record.data && record.data->matches(intent, branch);
            }
        } catch (...) {
            error = std::current_exception();
        }
    } else {
        // The send time could not be kept: nothing left, as for a refusal
        // before sending.
        error = std::make_exception_ptr(ZeltoConnectedSaleError::notSent());
    }

    const bool notSent = error && ZeltoConnectedSaleError::isNotSent(error);
    const bool refused = error && isDefinitiveRejection(error);
    // Neither proven, unsent nor rejected means the change may have taken effect. The journal
    // entry and the pending state are kept, so it must be checked before another change of this
    // level can start.
    if (!confirmed && !notSent && !refused) {
        settle([](State& state) { state.busy = false; });
        throw failureCatalogSettingsModel(kUnresolved);
    }
    // The journal entry is closed before the state forgets the change. If closing fails, the
    // change stays pending in both, even when the reply confirmed it.
    std::exception_ptr finishing;
    try {
        auto finish = journal.finish(intent);
        co_await finish;
    } catch (...) {
        finishing = std::current_exception();
    }
    if (finishing) {
        settle([](State& state) { state.busy = false; });
        std::rethrow_exception(finishing);
    }
    // The change had no effect, so its level is free again; the caller gets either the connection
    // message or the service's own rejection.
    if (!confirmed) {
        settle([&](State& state) {
            state.pending.erase(intent.resource);
            state.busy = false;
        });
        if (notSent)
            throw failureCatalogSettingsModel("Zelto no pudo enviar el cambio al catálogo. Revisa tu conexión.");
        std::rethrow_exception(error);
    }
    if (!self)
        co_return;
    // The rows no longer reflect the service, so ready is dropped while busy stays set until the
    // reload below ends.
    update([&](State& state) {
        state.pending.erase(intent.resource);
        state.ready = false;
    });
    QString notice = intent.method == QLatin1String("DELETE") ? QStringLiteral("Clasificación eliminada.")
                                                               : QStringLiteral("Clasificación guardada.");
    try {
        // Uses load because refresh and follow would return at once while this change holds busy.
        auto loading = load(m_state.query());
        co_await loading;
    } catch (...) {
        // The change is already confirmed, so a failed reload alters only the notice and is not
        // thrown. Changes stay blocked, since ready was dropped above.
        notice = QStringLiteral("Quembino confirmó el cambio. Actualiza el catálogo para consultar el resultado.");
    }
    settle([&](State& state) {
        state.notice = notice;
        state.busy = false;
    });
}

// Settles a pending change by reading its one record. Callers must hold busy and clear it
// afterwards; a throw leaves the journal entry pending.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::reconcileRecord(QString documentID, ZeltoTaxAdminIntent intent,
                                                            TaxCatalogResource resource)
{
    QPointer<Model> self(this);
    const ZeltoTaxAdminTransport transport = m_transport;
    const QString branch = m_scope.branchID;
    const ZeltoTaxAdminJournal journal(m_scope, m_operatorID);
    const QString target =
        Resources::path(resource, QStringLiteral("all"), documentID, std::nullopt, std::nullopt);
    auto reading = transport(target, QStringLiteral("GET"), std::nullopt);
    const ZeltoTaxAdminReply reply = co_await reading;
    const ZeltoTaxCatalogReply::Record record =
        ZeltoTaxCatalogReply::record(Failure::validated(reply.body, reply.status));
    // A deletion is proven only by a reply that says the record is missing and carries no data.
    // The other methods need the record present, under the same id and matching the intent.
    const bool proven = intent.method == QLatin1String("DELETE")
                            ? record.missing == true && !record.data
                            : record.missing == false && record.data && record.data->documentId == documentID &&
                                  record.data->matches(intent, branch);
    if (!proven)
        throw failureCatalogSettingsModel(kUnresolved);
    auto finishing = journal.finish(intent);
    co_await finishing;
    if (!self)
        co_return;
    update([&](State& state) {
        state.pending.erase(intent.resource);
        state.ready = false;
        state.error.reset();
        state.notice = QStringLiteral("Cambio verificado.");
    });
    // The proof stands whether or not the list can be read again, so a failed reload changes the
    // notice and raises no error.
    bool reloaded = true;
    try {
        auto loading = load(m_state.query());
        co_await loading;
    } catch (...) {
        reloaded = false;
    }
    if (self && !reloaded)
        update([](State& state) { state.notice = QStringLiteral("Cambio verificado. Actualiza para consultar la lista."); });
}

// Checks a pending change again without resending it. With a document id, one record decides; a
// creation has none, so matching rows are offered for the user to choose from. Does nothing while
// busy or when the journal key names no known level.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::recover(ZeltoTaxAdminIntent intent)
{
    const std::optional<TaxCatalogResource> resource = Resources::fromJournalKey(intent.resource);
    if (m_state.busy || !resource)
        co_return;
    QPointer<Model> self(this);
    const QString branch = m_scope.branchID;
    update([](State& state) { state.busy = true; });
    std::exception_ptr error;
    try {
        if (intent.documentID) {
            auto reconciling = reconcileRecord(*intent.documentID, intent, *resource);
            co_await reconciling;
        } else {
            // The parent comes from the recorded body and not from the picker, which may have
            // moved to another category since.
            std::optional<QString> parent;
            if (intent.body) {
                const JsonValue body = ZeltoTaxAdminWire::object(*intent.body);
                if (const JsonValue* category = body.find("categoryDocumentId"); category && category->isString())
                    parent = category->toQString();
            }
            auto reading = list(*resource, parent);
            std::vector<Row> rows = co_await reading;
            std::vector<Row> matching;
            for (Row& row : rows)
                if (row.matches(intent, branch))
                    matching.push_back(std::move(row));
            // Finding no match does not prove that the creation failed, so the change stays
            // pending.
            if (matching.empty())
                throw failureCatalogSettingsModel(kUnresolved);
            // Even a single match goes to review, since a row that fits the request may still be
            // someone else's.
            if (self)
                update([&](State& state) { state.review = Review{intent, std::move(matching)}; });
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        endBusy(error);
}

// Takes only the id from the chosen row and reads that record afresh, so a row changed since the
// listing is not accepted on its old content. Failures end up in the state and are not thrown.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::adopt(Row row, ZeltoTaxAdminIntent intent)
{
    const std::optional<TaxCatalogResource> resource = Resources::fromJournalKey(intent.resource);
    if (m_state.busy || !resource)
        co_return;
    QPointer<Model> self(this);
    update([](State& state) { state.busy = true; });
    std::exception_ptr error;
    try {
        auto reconciling = reconcileRecord(row.documentId, intent, *resource);
        co_await reconciling;
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        endBusy(error);
}

// Answers whether the change is visible or cannot be ruled out, which makes true the answer that
// blocks a release. Nothing is changed by asking.
QCoro::Task<bool> ZeltoTaxCatalogSettingsModel::shows(ZeltoTaxAdminIntent intent, TaxCatalogResource resource)
{
    const QString branch = m_scope.branchID;
    if (!intent.documentID) {
        std::optional<QString> parent;
        if (intent.body) {
            const JsonValue body = ZeltoTaxAdminWire::object(*intent.body);
            if (const JsonValue* category = body.find("categoryDocumentId"); category && category->isString())
                parent = category->toQString();
        }
        auto reading = list(resource, parent);
        const std::vector<Row> rows = co_await reading;
        co_return std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return row.matches(intent, branch); });
    }
    const QString target =
        Resources::path(resource, QStringLiteral("all"), intent.documentID, std::nullopt, std::nullopt);
    auto reading = m_transport(target, QStringLiteral("GET"), std::nullopt);
    const ZeltoTaxAdminReply reply = co_await reading;
    const ZeltoTaxCatalogReply::Record record =
        ZeltoTaxCatalogReply::record(Failure::validated(reply.body, reply.status));
    const bool present = record.missing == false && record.data && record.data->documentId == *intent.documentID;
    const bool gone = record.missing == true && !record.data;
    // Absent only when the read says so plainly: a delete whose record is
    // still there, an update whose record is gone or differs.
    if (intent.method == QLatin1String("DELETE"))
        co_return !present;
    co_return !(gone || (present && !record.data->matches(intent, branch)));
}

// Gives up a pending change in a fixed order: the journal must still hold the same intent, the
// last send time gives the reason, the service must not show the change, and only then is the
// entry released.
QCoro::Task<> ZeltoTaxCatalogSettingsModel::release(ZeltoTaxAdminIntent intent)
{
    const std::optional<TaxCatalogResource> resource = Resources::fromJournalKey(intent.resource);
    if (m_state.busy || !resource)
        co_return;
    QPointer<Model> self(this);
    const std::function<QDateTime()> now = m_now;
    const ZeltoTaxAdminJournal journal(m_scope, m_operatorID);
    update([](State& state) {
        state.busy = true;
        state.error.reset();
        state.notice.reset();
    });
    std::exception_ptr error;
    try {
        auto reading = journal.pending(intent.resource);
        // The intent comes from a dialog that may have been open for a while, so it must equal
        // what the journal holds now.
        if (co_await reading != intent)
            throw failureCatalogSettingsModel("El cambio pendiente se actualizó. Vuelve a consultar.");
        auto sending = journal.lastSent(intent.resource);
        const std::optional<QDateTime> sent = co_await sending;
        const QString reason = ZeltoTaxAdminJournal::releaseReason(sent, now());
        // The next step reads the model's own fields, so it cannot start without the model. The
        // journal and the clock are local copies and need no such check.
        if (!self)
            throw ZeltoCancelled();
        auto checking = shows(intent, *resource);
        if (co_await checking)
            throw failureCatalogSettingsModel("Quembino muestra este cambio o no lo descarta. Revisa la solicitud pendiente.");
        auto releasing = journal.release(intent, reason, now());
        co_await releasing;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // No reload follows, because a released change is one the listing did not show. Erasing the
    // entry is enough to allow changes on that level again.
    update([&](State& state) {
        if (!error) {
            state.pending.erase(intent.resource);
            state.notice = QStringLiteral("Cambio pendiente descartado. Puedes hacerlo de nuevo.");
        } else if (!ZeltoCancelled::holds(error)) {
            state.error = ZeltoDescribedError::shown(error);
        }
        state.busy = false;
    });
}

/*
 * Keeps the administration pane's state and runs its operations one at a time. Each entry point
 * checks its guard, raises `busy` in the same step, awaits the service, and lowers `busy` once the
 * outcome is in the state. Saving, recovering and releasing share performChange(), which refreshes
 * the session context and rereads everything after a confirmation, and rereads only the journal
 * after a failure. State changes go through update(), so listeners hear one signal per real
 * change. The model may be destroyed during an await, so a QPointer is tested before members are
 * touched again.
 */
#include "admin/organization/ZeltoOrganizationAdminModel.h"

#include <QPointer>

#include "domain/ZeltoDescribedError.h"

namespace {

// Turns a caught exception into text for the pane. The pointer must not be null, since rethrowing
// a null one is undefined; callers reach it only after a catch has filled it.
QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return ZeltoDescribedError::shown(error);
    } catch (...) {
        return QString::fromLatin1(ZeltoDescribedError::kGeneralFailure);
    }
}

}  // namespace

ZeltoOrganizationAdminModel::ZeltoOrganizationAdminModel(ZeltoOrganizationAdminService service,
                                                         SelectRegister selectRegister, RefreshContext refreshContext,
                                                         QObject* parent)
    : QObject(parent), m_service(std::move(service)), m_selectRegister(std::move(selectRegister)),
      m_refreshContext(std::move(refreshContext))
{
}

// Applies the change to a copy and emits only if the copy differs. Fields set in one call
// therefore reach listeners together, and setting `busy` to the value it already has stays silent.
// A reread snapshot counts as different even with equal contents, because its pointer is new.
template <typename Change>
void ZeltoOrganizationAdminModel::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

// The two callbacks are asked on each call, so the answer can change without changed() being
// emitted. Each is tested for being set first, as calling an empty std::function throws.
bool ZeltoOrganizationAdminModel::canEdit() const
{
    return !m_state.busy && m_state.journalAvailable && !m_state.pending && m_state.snapshot &&
           m_service.scope.registerID && m_service.isCurrent && m_service.isCurrent() && m_service.canWrite &&
           m_service.canWrite();
}

bool ZeltoOrganizationAdminModel::canRelease() const
{
    // Whether enough time has passed is the service's to say, with its reason.
    return !m_state.busy && m_state.pending;
}

// On failure the last known `pending` stays in the state, while `journalAvailable` turns false and
// so closes canEdit() until a later read succeeds.
void ZeltoOrganizationAdminModel::readPending()
{
    try {
        auto pending = m_service.pending();
        update([&](State& state) {
            state.pending = std::move(pending);
            state.journalAvailable = true;
        });
    } catch (...) {
        const QString message = describe(std::current_exception());
        update([&](State& state) {
            state.journalAvailable = false;
            state.failure = message;
        });
    }
}

// Leaves `busy` to its callers. The journal is read first and without suspending, so a pending
// change shows even when the snapshot then fails. If both fail, the snapshot's message replaces
// the journal's.
QCoro::Task<> ZeltoOrganizationAdminModel::loadData()
{
    const QPointer<ZeltoOrganizationAdminModel> self(this);
    readPending();
    std::optional<ZeltoOrganizationSnapshot> snapshot;
    std::exception_ptr failure;
    try {
        auto reading = m_service.snapshot();
        snapshot = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (snapshot) {
        auto shared = std::make_shared<const ZeltoOrganizationSnapshot>(std::move(*snapshot));
        update([&](State& state) { state.snapshot = std::move(shared); });
    } else {
        const QString message = describe(failure);
        update([&](State& state) {
            // An old snapshot is dropped rather than kept beside the error, which also makes
            // canEdit() false.
            state.snapshot.reset();
            state.failure = message;
        });
    }
}

QCoro::Task<> ZeltoOrganizationAdminModel::load()
{
    if (m_state.busy)
        co_return;
    const QPointer<ZeltoOrganizationAdminModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.failure.reset();
    });
    auto loading = loadData();
    co_await loading;
    if (self)
        update([](State& state) { state.busy = false; });
}

// Returns whether the editor may close. A confirmed change gives true; a failure gives true only
// if the journal now holds the change. For example, a lost reply leaves an entry and gives true,
// while a refusal that cleared the entry gives false and keeps the editor open.
QCoro::Task<bool> ZeltoOrganizationAdminModel::performChange(Operation operation)
{
    const QPointer<ZeltoOrganizationAdminModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.failure.reset();
        state.notice.reset();
    });
    std::optional<QString> confirmation;
    std::exception_ptr failure;
    try {
        auto operating = operation();
        confirmation = co_await operating;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return bool(confirmation);
    if (confirmation) {
        update([&](State& state) { state.notice = confirmation; });
        // The closure is copied: the model may go while it runs.
        const RefreshContext refresh = m_refreshContext;
        bool refreshed = true;
        try {
            auto refreshing = refresh();
            co_await refreshing;
        } catch (...) {
            refreshed = false;
        }
        if (!self)
            co_return true;
        if (!refreshed)
            update([](State& state) {
                state.failure =
                    QStringLiteral("El cambio se confirmó. Vuelve a consultar la sesión para actualizar su contexto.");
            });
        // loadData() is called directly because load() would return at once while `busy` is still
        // true.
        auto loading = loadData();
        co_await loading;
        if (self)
            update([](State& state) { state.busy = false; });
        co_return true;
    }
    const QString message = describe(failure);
    update([&](State& state) { state.failure = message; });
    // Runs after the operation's message is stored, so a journal that cannot be read has the last
    // word in `failure`.
    readPending();
    // Taken before `busy` drops, because a listener of changed() could start another operation and
    // alter `pending`.
    const bool followUp = m_state.pending.has_value();
    update([](State& state) { state.busy = false; });
    co_return followUp;
}

QCoro::Task<bool> ZeltoOrganizationAdminModel::save(ZeltoOrganizationAdminService::Intent intent)
{
    if (!canEdit())
        co_return false;
    // The closure owns a copy of the service, so it does not depend on this model's member while
    // the operation runs.
    const ZeltoOrganizationAdminService service = m_service;
    auto changing = performChange([service, intent = std::move(intent)]() { return service.execute(intent); });
    co_return co_await changing;
}

QCoro::Task<> ZeltoOrganizationAdminModel::recovery()
{
    if (!m_state.pending || m_state.busy)
        co_return;
    const ZeltoOrganizationAdminService service = m_service;
    auto changing = performChange([service]() { return service.recover(); });
    co_await changing;
}

QCoro::Task<> ZeltoOrganizationAdminModel::release(QString reason)
{
    if (!canRelease())
        co_return;
    const ZeltoOrganizationAdminService service = m_service;
    auto changing = performChange([service, reason]() { return service.release(reason); });
    co_await changing;
}

// Checks the register with the service before handing it to the selection callback, and skips the
// callback if that check fails. It does nothing when the register is already the scope's own.
QCoro::Task<> ZeltoOrganizationAdminModel::select(QString registerID)
{
    if (m_state.busy || !m_service.isCurrent || !m_service.isCurrent() || m_service.scope.registerID == registerID)
        co_return;
    const QPointer<ZeltoOrganizationAdminModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.failure.reset();
    });
    std::exception_ptr failure;
    try {
        auto verifying = m_service.verifyActiveRegister(registerID);
        co_await verifying;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        const SelectRegister choose = m_selectRegister;
        try {
            auto choosing = choose(registerID);
            co_await choosing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
    }
    update([&](State& state) {
        if (failure)
            state.failure = describe(failure);
        state.busy = false;
    });
}

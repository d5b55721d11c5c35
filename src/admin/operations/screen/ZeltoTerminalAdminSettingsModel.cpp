/*
 * Keeps the state behind the terminal settings screen in two halves, the assignments and one
 * payment provider, each pairing what the server last returned with an editable draft. Edits
 * change only the draft, through update(), which then signals the view. A load replaces both
 * server copy and draft; a save sends the draft and adopts the reply, or blocks further edits
 * until a reload when no usable reply comes. Both halves share one busy flag, so a single load,
 * save or refresh runs at a time. A confirmed save ends with a refresh through didSave, which can
 * be retried separately.
 */
#include "admin/operations/screen/ZeltoTerminalAdminSettingsModel.h"

#include <QPointer>

#include "admin/operations/screen/ZeltoAdminExchange.h"
#include "domain/ZeltoDescribedError.h"

using Model = ZeltoTerminalAdminSettingsModel;
using Request = ZeltoOperationSettingsRequest;
using Assignments = ZeltoTerminalAdminAssignments;
using Summary = ZeltoTerminalAdminProviderSummary;
using ZeltoAdminExchange::ask;

namespace {

QString textTerminalAdminSettingsModel(const char* sentence)
{
    return QString::fromUtf8(sentence);
}

// Accepts 0 to count - 1: with two devices, 1 passes while 2 and -1 do not, and an empty list
// refuses every index.
bool within(qsizetype index, size_t count)
{
    return index >= 0 && size_t(index) < count;
}

}  // namespace

Model::ZeltoTerminalAdminSettingsModel(Inputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs))
{
}

// The returned reader holds its own copy of the scope instead of the model, because it may run
// after the model has been destroyed.
std::function<ZeltoTerminalAdminAssignments(const QByteArray&)> Model::readAssignments() const
{
    return [scope = m_inputs.scope](const QByteArray& reply) { return Assignments::read(reply, scope); };
}

std::function<ZeltoTerminalAdminProviderSummary(const QByteArray&)> Model::readSummary() const
{
    return [scope = m_inputs.scope](const QByteArray& reply) { return Summary::read(reply, scope); };
}

// Applies a whole change before signalling, so a directly connected slot never sees it half done.
// Fields that belong together must therefore change in one call.
template <typename Change>
void Model::update(Change&& change)
{
    change(m_state);
    Q_EMIT changed();
}

// Computed from the draft rather than the loaded settings, so edits not yet saved count.
std::vector<Assignments::Terminal> Model::inventory() const
{
    if (!m_state.assignments || !m_state.assignmentDraft)
        return {};
    return m_state.assignments->inventory(*m_state.assignmentDraft);
}

// Compares values instead of remembering that something was touched: an edit undone by hand counts
// as no change, and saveAssignments() then sends nothing.
bool Model::assignmentsChanged() const
{
    return m_state.assignments && m_state.assignmentDraft && *m_state.assignmentDraft != m_state.assignments->settings;
}

bool Model::providerChanged() const
{
    return m_state.providerSummary && m_state.providerDraft != m_state.providerSummary->cleanDraft();
}

// Also guards the callers' dereference of assignmentDraft, so they must test it first. Refusing
// while busy matters because the reply to a load or save overwrites the draft, and an edit made
// meanwhile would be lost.
bool Model::canEditAssignments() const
{
    return m_state.assignmentDraft && !m_state.assignmentsNeedReload && !m_state.busy;
}

bool Model::canEditProvider() const
{
    return m_inputs.canManageProviders && m_state.providerSummary && !m_state.providerNeedsReload && !m_state.busy;
}

void Model::setShared(const QString& key, bool shared)
{
    if (!canEditAssignments())
        return;
    // Works on a copy, so the early returns below leave the state untouched and emit no signal.
    // With A and B shared, sharing A again returns at once, while unsharing A leaves just B.
    AssignmentsDraft draft = *m_state.assignmentDraft;
    if (shared) {
        if (draft.sharedTerminalKeys.contains(key))
            return;
        // Only a ready terminal joins; any may leave.
        bool ready = false;
        for (const auto& terminal : inventory())
            ready = ready || (terminal.key == key && terminal.ready());
        if (!ready)
            return;
        draft.sharedTerminalKeys.append(key);
    } else {
        if (!draft.sharedTerminalKeys.contains(key))
            return;
        draft.sharedTerminalKeys.removeAll(key);
    }
    update([&](State& state) { state.assignmentDraft = std::move(draft); });
}

// An empty key removes the user's entry instead of storing an empty one.
void Model::assign(const QString& userId, const QString& key)
{
    if (!canEditAssignments())
        return;
    AssignmentsDraft draft = *m_state.assignmentDraft;
    if (key.isEmpty())
        draft.userAssignments.erase(userId);
    else
        draft.userAssignments[userId] = key;
    // Choosing the terminal the user already has changes nothing, so it must not trigger a redraw.
    if (draft != *m_state.assignmentDraft)
        update([&](State& state) { state.assignmentDraft = std::move(draft); });
}

void Model::addPoint()
{
    if (!canEditAssignments() || m_state.assignmentDraft->pointTerminals.size() >= size_t(kMaxPointDevices))
        return;
    update([](State& state) { state.assignmentDraft->pointTerminals.push_back({QString(), QString(), true}); });
}

// Hands the index to the draft itself, unlike the label and enabled setters, which reach one
// device through editPoint().
void Model::changePointID(qsizetype index, const QString& text)
{
    if (!canEditAssignments() || !within(index, m_state.assignmentDraft->pointTerminals.size()))
        return;
    update([&](State& state) { state.assignmentDraft->changePointID(index, text); });
}

// The reference given to the callback is good only during the call, since adding or removing a
// device can move the others.
void Model::editPoint(qsizetype index, const std::function<void(ZeltoTerminalAdminPointDevice&)>& edit)
{
    if (!canEditAssignments() || !within(index, m_state.assignmentDraft->pointTerminals.size()))
        return;
    update([&](State& state) { edit(state.assignmentDraft->pointTerminals[size_t(index)]); });
}

void Model::setPointLabel(qsizetype index, const QString& label)
{
    editPoint(index, [&](ZeltoTerminalAdminPointDevice& device) { device.label = label; });
}

void Model::setPointEnabled(qsizetype index, bool enabled)
{
    editPoint(index, [&](ZeltoTerminalAdminPointDevice& device) { device.enabled = enabled; });
}

void Model::removePoint(qsizetype index)
{
    if (!canEditAssignments() || !within(index, m_state.assignmentDraft->pointTerminals.size()))
        return;
    update([&](State& state) { state.assignmentDraft->removePoint(index); });
}

// Refused while busy because a reply is stored without checking which provider it belongs to.
// Dropping the summary makes canEditProvider() false until loadProvider() succeeds for the new
// provider.
void Model::setProvider(Provider provider)
{
    if (m_state.busy || provider == m_state.provider)
        return;
    update([&](State& state) {
        state.provider = provider;
        state.providerSummary.reset();
        // Must run on the old draft, before the next line replaces it.
        state.providerDraft.clearCredentials();
        state.providerDraft = ProviderDraft();
        state.providerNeedsReload = false;
        state.error.reset();
        state.notice.reset();
    });
}

void Model::editProvider(const std::function<void(ProviderDraft&)>& edit)
{
    if (!canEditProvider())
        return;
    update([&](State& state) { edit(state.providerDraft); });
}

void Model::editClip(qsizetype index, const std::function<void(ZeltoTerminalAdminClipDevice&)>& edit)
{
    if (!canEditProvider() || !within(index, m_state.providerDraft.terminals.size()))
        return;
    update([&](State& state) { edit(state.providerDraft.terminals[size_t(index)]); });
}

void Model::addClip()
{
    if (!canEditProvider() || m_state.providerDraft.terminals.size() >= size_t(kMaxClipDevices))
        return;
    update([](State& state) { state.providerDraft.terminals.push_back({QString(), std::nullopt, true, false}); });
}

void Model::setClipSerial(qsizetype index, const QString& serial)
{
    editClip(index, [&](ZeltoTerminalAdminClipDevice& device) { device.serialNumber = serial; });
}

void Model::setClipLabel(qsizetype index, const QString& label)
{
    // An emptied name is an empty label, not an absent one.
    editClip(index, [&](ZeltoTerminalAdminClipDevice& device) { device.label = label; });
}

void Model::setClipEnabled(qsizetype index, bool enabled)
{
    editClip(index, [&](ZeltoTerminalAdminClipDevice& device) { device.enabled = enabled; });
}

// Goes through the whole draft because editClip() would expose a single device, leaving the others
// out of reach.
void Model::setClipDefault(qsizetype index, bool isDefault)
{
    if (!canEditProvider() || !within(index, m_state.providerDraft.terminals.size()))
        return;
    update([&](State& state) { state.providerDraft.setDefaultTerminal(index, isDefault); });
}

void Model::removeClip(qsizetype index)
{
    if (!canEditProvider() || !within(index, m_state.providerDraft.terminals.size()))
        return;
    // The range check above is essential here: erasing at end() is undefined behaviour.
    update([&](State& state) { state.providerDraft.terminals.erase(state.providerDraft.terminals.begin() + index); });
}

// Deliberately not tied to canEditProvider(), so credentials can be emptied even while busy or
// awaiting a reload. The rest of the draft stays, and nothing is signalled when all four fields
// are already empty.
void Model::clearCredentials()
{
    const ProviderDraft& draft = m_state.providerDraft;
    if (draft.apiKey.isEmpty() && draft.apiSecret.isEmpty() && draft.accessToken.isEmpty() && draft.webhookSecret.isEmpty())
        return;
    update([](State& state) { state.providerDraft.clearCredentials(); });
}

// Callers run this before their first co_await, so a second press finds busy set and returns.
void Model::start()
{
    update([](State& state) {
        state.busy = true;
        state.error.reset();
        state.notice.reset();
    });
}

QCoro::Task<> Model::loadAssignments()
{
    if (m_state.busy)
        co_return;
    // The model may be deleted while the coroutine is suspended. The QPointer then turns null, and
    // no member may be touched after a wait until it has been checked.
    const QPointer<Model> self(this);
    start();
    auto reading = ask(m_inputs.transport, Request{Request::Assignments{}}, readAssignments());
    std::optional<Assignments> read = co_await reading;
    if (!self)
        co_return;
    update([&](State& state) {
        if (read) {
            // Copied before the move below empties read. A successful load discards unsaved edits;
            // a failed one keeps the draft and any need to reload.
            state.assignmentDraft = read->settings;
            state.assignments = std::move(read);
            state.assignmentsNeedReload = false;
        } else {
            state.error = textTerminalAdminSettingsModel(kAssignmentsFailed);
        }
        state.busy = false;
    });
}

QCoro::Task<> Model::saveAssignments()
{
    if (m_state.busy || m_state.assignmentsNeedReload || !assignmentsChanged())
        co_return;
    const QPointer<Model> self(this);
    // Sends the revision that came with the loaded assignments along with the draft.
    const Request request{Request::SaveAssignments{m_state.assignments->revision, *m_state.assignmentDraft}};
    // Built once before anything: a draft that breaks a rule sends nothing.
    try {
        request.parameters(m_inputs.scope);
    } catch (const std::exception& error) {
        update([&](State& state) { state.error = ZeltoDescribedError::shown(error); });
        co_return;
    }
    start();
    auto sending = ask(m_inputs.transport, request, readAssignments());
    std::optional<Assignments> saved = co_await sending;
    if (!self)
        co_return;
    // Without a usable reply the server may or may not have stored the draft, so editing and
    // saving stay blocked until loadAssignments() succeeds.
    if (!saved) {
        update([](State& state) {
            state.assignmentsNeedReload = true;
            state.error = textTerminalAdminSettingsModel(kAssignmentsUnconfirmed);
            state.busy = false;
        });
        co_return;
    }
    // Leaves busy set on purpose; it is cleared only after the refresh below, so no other
    // operation starts in between.
    update([&](State& state) {
        state.assignmentDraft = saved->settings;
        state.assignments = std::move(saved);
        state.notice = textTerminalAdminSettingsModel(kAssignmentsSaved);
    });
    auto refreshing = refreshPOS();
    co_await refreshing;
    if (self)
        update([](State& state) { state.busy = false; });
}

QCoro::Task<> Model::loadProvider()
{
    if (m_state.busy || !m_inputs.canManageProviders)
        co_return;
    const QPointer<Model> self(this);
    const Provider provider = m_state.provider;
    start();
    auto reading = ask(m_inputs.transport, Request{Request::Provider{provider}}, readSummary());
    std::optional<Summary> read = co_await reading;
    if (!self)
        co_return;
    update([&](State& state) {
        if (read) {
            state.providerDraft.clearCredentials();
            state.providerDraft = read->cleanDraft();
            state.providerSummary = std::move(read);
            state.providerNeedsReload = false;
        } else {
            state.error = textTerminalAdminSettingsModel(kProviderFailed);
        }
        state.busy = false;
    });
}

QCoro::Task<> Model::saveProvider()
{
    if (m_state.busy || m_state.providerNeedsReload || !m_inputs.canManageProviders || !providerChanged())
        co_return;
    const QPointer<Model> self(this);
    const Provider provider = m_state.provider;
    std::optional<ZeltoSettingsRequest> built;
    // Run for its exception alone: a draft that breaks a rule ends here with its credentials still
    // typed in, and the result is dropped before sending.
    try {
        built = Request{Request::SaveProvider{provider, m_state.providerDraft}}.parameters(m_inputs.scope);
    } catch (const std::exception& error) {
        update([&](State& state) { state.error = ZeltoDescribedError::shown(error); });
        co_return;
    }
    // The body exists; the secrets leave the editable state before it is sent.
    Request request{Request::SaveProvider{provider, m_state.providerDraft}};
    start();
    // Must come after request has taken the draft, or it would go out without the credentials.
    update([](State& state) { state.providerDraft.clearCredentials(); });
    built.reset();
    auto sending = ask(m_inputs.transport, std::move(request), readSummary());
    std::optional<Summary> saved = co_await sending;
    if (!self)
        co_return;
    if (!saved) {
        update([](State& state) {
            state.providerNeedsReload = true;
            state.error = textTerminalAdminSettingsModel(kProviderUnconfirmed);
            state.busy = false;
        });
        co_return;
    }
    update([&](State& state) {
        state.providerDraft = saved->cleanDraft();
        state.providerSummary = std::move(saved);
        // Loaded assignments count as outdated once the provider's settings change, so editing
        // them waits for a reload. If none were loaded there is nothing to mark.
        if (state.assignments)
            state.assignmentsNeedReload = true;
        // Reads the flag just set above, so the order matters. It may also be true from an earlier
        // unconfirmed save of the assignments.
        state.notice = textTerminalAdminSettingsModel(state.assignmentsNeedReload ? kProviderSavedStale : kProviderSaved);
    });
    auto refreshing = refreshPOS();
    co_await refreshing;
    if (self)
        update([](State& state) { state.busy = false; });
}

// Leaves busy to its callers, which set it beforehand and clear it afterwards. The saved settings
// are already in the state, so a failed refresh does not undo them.
QCoro::Task<> Model::refreshPOS()
{
    const QPointer<Model> self(this);
    auto refreshing = ZeltoAdminExchange::refresh(m_inputs.didSave);
    const bool refreshed = co_await refreshing;
    if (self)
        update([&](State& state) { ZeltoAdminExchange::applyRefresh(state, refreshed); });
}

// Repeats only the refresh; the settings are not sent again.
QCoro::Task<> Model::retryRefresh()
{
    if (m_state.busy || !m_state.pendingPOSRefresh)
        co_return;
    const QPointer<Model> self(this);
    start();
    auto refreshing = refreshPOS();
    co_await refreshing;
    if (self)
        update([](State& state) { state.busy = false; });
}

/*
 * Moves one state object through loads, edits and saves, and emits changed() after each step so
 * that a view can redraw from it. Each operation takes the busy flag, builds a request with a
 * matching reply reader, awaits the exchange and writes the outcome back in one update. Since busy
 * is shared, a load, a save, a guide request and a refresh retry exclude one another. A save is a
 * chain: convert the draft, read the section again, write, then refresh through didSave. After
 * each await the QPointer is tested before a member is touched.
 */
#include "admin/operations/screen/ZeltoConnectedOperationSettingsModel.h"

#include <QPointer>

#include "admin/operations/ZeltoOperationSettingsError.h"
#include "admin/operations/ZeltoOperationSettingsPrivileges.h"
#include "admin/operations/screen/ZeltoAdminExchange.h"

using OperationSettingsModel = ZeltoConnectedOperationSettingsModel;
using Request = ZeltoOperationSettingsRequest;
using Snapshot = ZeltoOperationSettingsSnapshot;
using Onboarding = ZeltoOperationOnboarding;
using ZeltoAdminExchange::ask;

namespace {

QString text(const char* sentence)
{
    return QString::fromUtf8(sentence);
}

}  // namespace

OperationSettingsModel::ZeltoConnectedOperationSettingsModel(Inputs inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
}

// Binds the reply reader to the section and level that were asked for. The lambda holds values and
// no pointer to the model, so it does not depend on the model or on a later change of location.
std::function<ZeltoOperationSettingsSnapshot(const QByteArray&)> OperationSettingsModel::readSection(Section section, bool global) const
{
    return [section, global, scope = m_inputs.scope](const QByteArray& reply) {
        return Snapshot::read(reply, section, global, scope);
    };
}

std::function<ZeltoOperationOnboarding(const QByteArray&)> OperationSettingsModel::readOnboarding() const
{
    return [scope = m_inputs.scope](const QByteArray& reply) { return Onboarding::read(reply, scope); };
}

// Applies a whole change first and signals once, so listeners see related fields move together,
// such as a new draft with its new baseline. State changes go through here; a direct write to
// m_state would leave the view behind.
template <typename Change>
void OperationSettingsModel::update(Change&& change)
{
    change(m_state);
    Q_EMIT changed();
}

bool OperationSettingsModel::canManage() const
{
    return ZeltoOperationSettingsPrivileges::canManage(m_inputs.role);
}

bool OperationSettingsModel::canManageProviders() const
{
    return ZeltoOperationSettingsPrivileges::canManageProviders(m_inputs.role);
}

// Compares the draft with one freshly derived from the baseline, so typing a value and then
// restoring it makes the section clean again. With nothing read there is no baseline and the
// answer is false.
bool OperationSettingsModel::dirty() const
{
    return m_state.configuration && m_state.draft != m_state.configuration->draft(m_inputs.locale);
}

void OperationSettingsModel::setValue(const QString& key, ZeltoOperationSettingsValue value)
{
    // Only keys the loaded draft already has can be edited, so a control left over from another
    // section cannot add a foreign key.
    if (!m_state.configuration || m_state.needsReload || m_state.busy || !m_state.draft.contains(key))
        return;
    // An equal value emits nothing, which spares a redraw and ends any echo from a control that
    // was just synced.
    if (m_state.draft[key] == value)
        return;
    update([&](State& state) { state.draft[key] = std::move(value); });
}

void OperationSettingsModel::setShowOnboarding(bool shown)
{
    if (m_state.showOnboarding != shown)
        update([&](State& state) { state.showOnboarding = shown; });
}

void OperationSettingsModel::setLocation(Section section, bool global)
{
    // Refused while busy, because a load or save in flight writes its result into the current
    // location's fields without checking the location again.
    if (m_state.busy || (section == m_state.section && global == m_state.global))
        return;
    // Computed before the update, while the draft and baseline still belong to the location being
    // left. A clean but blocked section is parked too, otherwise leaving and returning would lift
    // the block.
    const bool park = m_state.configuration && (dirty() || m_state.needsReload);
    update([&](State& state) {
        const Location here{state.section, state.global};
        if (park)
            state.otherSections[here] = SectionDraft{*state.configuration, state.draft, state.needsReload, state.error};
        else
            state.otherSections.erase(here);
        state.section = section;
        state.global = global;
        // The location being left differs from the new one, so this cannot find the entry just
        // stored. Without a parked entry the section starts unread.
        const auto parked = state.otherSections.find({section, global});
        if (parked == state.otherSections.end()) {
            state.configuration.reset();
            state.draft.clear();
            state.error.reset();
            state.needsReload = false;
        } else {
            state.configuration = std::move(parked->second.snapshot);
            state.draft = std::move(parked->second.fields);
            state.error = std::move(parked->second.error);
            state.needsReload = parked->second.needsReload;
            // Erased only after its parts were moved out. A location is thus either current or
            // parked, not both.
            state.otherSections.erase(parked);
        }
        state.notice.reset();
    });
}

// With unsaved edits this only raises confirmingReload and sends nothing. Going ahead then takes a
// direct call to loadConfiguration, which does not ask, while cancelReload lowers the flag and
// keeps the edits.
void OperationSettingsModel::requestLoad()
{
    if (m_state.busy)
        return;
    if (dirty()) {
        update([](State& state) { state.confirmingReload = true; });
        return;
    }
    loadConfiguration();
}

void OperationSettingsModel::cancelReload()
{
    if (m_state.confirmingReload)
        update([](State& state) { state.confirmingReload = false; });
}

QCoro::Task<> OperationSettingsModel::loadConfiguration()
{
    if (m_state.busy)
        co_return;
    const QPointer<OperationSettingsModel> self(this);
    const Section section = m_state.section;
    const bool global = m_state.global;
    update([](State& state) {
        state.busy = true;
        state.confirmingReload = false;
        state.error.reset();
        state.notice.reset();
    });
    auto reading = ask(m_inputs.transport, Request{Request::Configuration{section, global}}, readSection(section, global));
    std::optional<Snapshot> read = co_await reading;
    if (!self)
        co_return;
    // A failed read changes only the error and busy: the old baseline, the edits and a pending
    // needsReload all stay. Only a successful read lifts the block.
    update([&](State& state) {
        if (read) {
            state.draft = read->draft(m_inputs.locale);
            state.configuration = std::move(read);
            state.needsReload = false;
        } else {
            state.error = text(kLoadFailed);
        }
        state.busy = false;
    });
}

QCoro::Task<> OperationSettingsModel::saveConfiguration()
{
    if (m_state.busy || m_state.needsReload || !dirty())
        co_return;
    const QPointer<OperationSettingsModel> self(this);
    const Section section = m_state.section;
    const bool global = m_state.global;
    // A copy, since the comparison and the conversion must use what the edits were based on, even
    // across the awaits.
    const Snapshot baseline = *m_state.configuration;
    ZeltoOperationSettingsValue::Object values;
    try {
        // Conversion happens before busy is set and before any request, so a value that cannot be
        // converted costs no exchange and the draft stays as typed.
        values = baseline.savedValues(m_state.draft, section);
    } catch (const std::exception& error) {
        update([&](State& state) {
            state.notice.reset();
            state.error = ZeltoDescribedError::shown(error);
        });
        co_return;
    }
    update([](State& state) {
        state.error.reset();
        state.notice.reset();
        state.busy = true;
    });

    // The values the edits were based on must still be the service's.
    auto reading = ask(m_inputs.transport, Request{Request::Configuration{section, global}}, readSection(section, global));
    const std::optional<Snapshot> current = co_await reading;
    if (!self)
        co_return;
    // The two failures differ. An unreadable baseline leaves the section open, so the same save
    // can be tried again; values that differ set needsReload, which blocks editing and saving
    // until a load. The comparison covers the whole set of values, so a change to a field that was
    // not edited here also counts.
    if (!current || current->values != baseline.values) {
        update([&](State& state) {
            if (current)
                state.needsReload = true;
            state.error = text(current ? kConflict : kBaselineUnread);
            state.busy = false;
        });
        co_return;
    }

    // Sent once: whatever befalls it, the outcome is read, never retried.
    auto writing = ask(m_inputs.transport, Request{Request::SaveConfiguration{section, global, std::move(values)}},
                       readSection(section, global));
    std::optional<Snapshot> saved = co_await writing;
    if (!self)
        co_return;
    if (!saved) {
        update([](State& state) {
            state.needsReload = true;
            state.error = ZeltoOperationSettingsError::uncertainWrite().description();
            state.busy = false;
        });
        co_return;
    }
    // The reply to the write becomes the new baseline, so the section is clean from here on. Busy
    // stays set until the refresh below has ended.
    update([&](State& state) {
        state.draft = saved->draft(m_inputs.locale);
        state.configuration = std::move(saved);
        state.notice = text(kSaved);
    });
    auto refreshing = refreshPOS();
    co_await refreshing;
    if (self)
        update([](State& state) { state.busy = false; });
}

QCoro::Task<> OperationSettingsModel::refreshPOS()
{
    const QPointer<OperationSettingsModel> self(this);
    auto refreshing = ZeltoAdminExchange::refresh(m_inputs.didSave);
    const bool refreshed = co_await refreshing;
    // Leaves busy alone, because both callers set it before and clear it after.
    if (self)
        update([&](State& state) { ZeltoAdminExchange::applyRefresh(state, refreshed); });
}

QCoro::Task<> OperationSettingsModel::retryRefresh()
{
    // Repeats only the refresh and never the save, which has already been confirmed by the time a
    // refresh is pending.
    if (m_state.busy || !m_state.pendingPOSRefresh)
        co_return;
    const QPointer<OperationSettingsModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.error.reset();
    });
    auto refreshing = refreshPOS();
    co_await refreshing;
    if (self)
        update([](State& state) { state.busy = false; });
}

QCoro::Task<> OperationSettingsModel::loadOnboarding()
{
    if (m_state.busy)
        co_return;
    const QPointer<OperationSettingsModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.error.reset();
        state.notice.reset();
    });
    auto reading = ask(m_inputs.transport, Request{Request::Onboarding{}}, readOnboarding());
    std::optional<Onboarding> read = co_await reading;
    if (!self)
        co_return;
    // On failure the steps read earlier remain, since a failed read changed nothing on the
    // service.
    update([&](State& state) {
        if (read)
            state.onboarding = std::move(read);
        else
            state.error = text(kOnboardingFailed);
        state.busy = false;
    });
}

QCoro::Task<> OperationSettingsModel::markReviewed(ZeltoOperationOnboardingStep step)
{
    // The presence test must come before the two that look inside. A step that is not pending
    // sends nothing, so a second press on a reviewed step is harmless.
    const auto& onboarding = m_state.onboarding;
    if (m_state.busy || !onboarding || !onboarding->canManage
        || onboarding->status(step) != ZeltoOperationOnboarding::Status::pending)
        co_return;
    const QPointer<OperationSettingsModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.error.reset();
    });
    auto sending = ask(m_inputs.transport, Request{Request::ReviewOnboarding{step}}, readOnboarding());
    std::optional<Onboarding> read = co_await sending;
    if (!self)
        co_return;
    update([&](State& state) {
        if (read) {
            state.onboarding = std::move(read);
        } else {
            // The mark may or may not be stored: the steps go until read again.
            state.onboarding.reset();
            state.error = ZeltoOperationSettingsError::uncertainWrite().description();
        }
        state.busy = false;
    });
}

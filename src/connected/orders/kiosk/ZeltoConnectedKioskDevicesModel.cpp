/*
 * Lists, pairs and revokes kiosk devices through one transport, and keeps everything a view can
 * show in m_state. A command checks its permission, sets busy through update(), awaits the
 * transport, and applies the reply only if the object still exists and the session may still
 * manage. Since refresh, createPairing and revoke refuse to start while busy is set, they cannot
 * overlap. refresh and revoke share readList, which sets listVerified; a new pairing and a
 * revocation need that flag, so a list has to be read first.
 */
#include "connected/orders/kiosk/ZeltoConnectedKioskDevicesModel.h"

#include <algorithm>

#include <QPointer>

#include "connected/orders/wire/ZeltoConnectedKioskDeviceWire.h"
#include "connected/orders/wire/ZeltoConnectedKioskDevicesError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"

namespace {

bool isEligible(const ZeltoConnectedScope& scope, const ZeltoConnectedContext& context)
{
    // The scope is rebuilt from the context with the same register, so its other parts must match
    // the signed-in context for the two to be equal.
    return context.hasPOSAccess && context.activeModules.contains(QStringLiteral("pos"))
        && scope == context.scope(scope.registerID);
}

}  // namespace

// Eligibility, role and operator are fixed here; later changes of the session reach the model only
// through isCurrent and canWrite, which are called without a test for empty. m_eligible reads
// m_scope, not the parameter, which has been moved from by then; this relies on m_scope being
// declared first.
ZeltoConnectedKioskDevicesModel::ZeltoConnectedKioskDevicesModel(ZeltoConnectedScope scope,
                                                                 const ZeltoConnectedContext& context,
                                                                 std::function<bool()> isCurrent,
                                                                 std::function<bool()> canWrite, MakeIntent makeIntent,
                                                                 Transport transport, QObject* parent)
    : QObject(parent),
      m_scope(std::move(scope)),
      m_eligible(isEligible(m_scope, context)),
      m_role(zeltoKioskDeviceRole(context.user.role)),
      m_operatorID(context.user.id),
      m_transport(std::move(transport)),
      m_isCurrent(std::move(isCurrent)),
      m_canWrite(std::move(canWrite)),
      m_makeIntent(makeIntent ? std::move(makeIntent) : MakeIntent([] { return ZeltoConnectedKioskPairingIntent::generate(); }))
{
}

// The one way m_state changes. The change works on a copy, and changed() is emitted only when the
// copy ends up different, so setting a field to the value it has wakes nobody.
template <typename Change>
void ZeltoConnectedKioskDevicesModel::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    // Stored before the signal, so a directly connected slot already reads the new state.
    m_state = std::move(next);
    Q_EMIT changed();
}

bool ZeltoConnectedKioskDevicesModel::canManage() const
{
    // m_isCurrent is asked on each call, so the answer can turn false while a command is
    // suspended; the commands ask again after each reply for that reason.
    return m_eligible && m_role && m_scope.registerID && m_isCurrent();
}

bool ZeltoConnectedKioskDevicesModel::mayRevoke(const Device& device) const
{
    return m_role && zeltoKioskCanRevoke(*m_role, device, m_operatorID);
}

bool ZeltoConnectedKioskDevicesModel::canPair(const QDateTime& now) const
{
    if (!canManage() || !m_canWrite() || m_state.busy)
        return false;
    // Recovery skips the list and capacity tests below. The unanswered command may already have
    // taken the last place, and with 0 available those tests would stop the repeat that settles
    // it.
    if (needsPairingRecovery())
        return true;
    // A code that expires at 10:00:00 blocks a new one at 09:59:59 and no longer at 10:00:00.
    // canCopy uses the opposite comparison, so copying and pairing are not both offered for the
    // same moment.
    return m_state.listVerified && m_state.snapshot && m_state.snapshot->capacity.available >= 1
        && (!m_state.pairing || m_state.pairing->expiresAt <= now);
}

bool ZeltoConnectedKioskDevicesModel::canCopy(const QDateTime& now) const
{
    return canManage() && !m_state.busy && m_state.pairing && m_state.pairing->expiresAt > now;
}

bool ZeltoConnectedKioskDevicesModel::canRevoke(const Device& device) const
{
    if (!canManage() || !m_canWrite() || m_state.busy || !m_state.listVerified || !mayRevoke(device)
        || !m_state.snapshot)
        return false;
    const auto& devices = m_state.snapshot->devices;
    // A row taken from an earlier list no longer matches once the device has changed, so a
    // revocation cannot start from outdated details.
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

// busy is set and cleared here rather than in readList, because revoke calls readList while it
// already holds busy.
QCoro::Task<> ZeltoConnectedKioskDevicesModel::refresh(ZeltoCancelToken cancel)
{
    if (!canManage() || m_state.busy)
        co_return;
    // The model may be destroyed while the coroutine is suspended; the pointer then turns null,
    // and no member may be touched after that.
    QPointer<ZeltoConnectedKioskDevicesModel> self(this);
    update([](State& state) { state.busy = true; });
    auto reading = readList(cancel);
    co_await reading;
    if (self)
        update([](State& state) { state.busy = false; });
}

QCoro::Task<> ZeltoConnectedKioskDevicesModel::readList(ZeltoCancelToken cancel)
{
    QPointer<ZeltoConnectedKioskDevicesModel> self(this);
    // The flag drops before the request goes out and returns only with a decoded list. A failed or
    // cancelled read therefore leaves the old snapshot visible but blocks revoking and new codes.
    update([](State& state) {
        state.failure.reset();
        state.listVerified = false;
    });
    std::optional<QString> failure;
    try {
        auto sending = m_transport(ZeltoConnectedKioskDeviceAction::status(), m_scope);
        const QByteArray reply = co_await sending;
        if (!self)
            co_return;
        // Cancellation after the reply throws into the handler below, which ends the read without
        // a failure text.
        cancel.throwIfCancelled();
        if (!canManage())
            co_return;
        // Decoded before the state is touched: if this throws, the previous snapshot stays and the
        // failure is reported below.
        auto snapshot = ZeltoConnectedKioskDeviceWire::snapshot(reply, m_scope);
        update([&](State& state) {
            state.snapshot = std::move(snapshot);
            state.listVerified = true;
        });
        co_return;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const ZeltoConnectedError& error) {
        // Only a status error with code 403 gets the permission text; a 500, for example, gets the
        // general one.
        failure = error.kind() == ZeltoConnectedError::Case::status && error.code() == 403
                    ? QString::fromUtf8(kForbidden)
                    : QString::fromUtf8(kListFailed);
    } catch (...) {
        failure = QString::fromUtf8(kListFailed);
    }
    // A session that moved on hears nothing of its old question.
    if (!self || !canManage() || cancel.isCancelled())
        co_return;
    update([&](State& state) { state.failure = failure; });
}

// Sends one pairing command per call, reusing the pending intent when there is one. Each way out
// that finds the model alive clears busy, otherwise no later command could start.
QCoro::Task<> ZeltoConnectedKioskDevicesModel::createPairing(QDateTime now)
{
    if (!canPair(now))
        co_return;
    QPointer<ZeltoConnectedKioskDevicesModel> self(this);
    update([&](State& state) {
        state.busy = true;
        state.failure.reset();
        state.notice.reset();
        // An expired code goes before the new command is sent. needsPairingRecovery is true only
        // while pairing is empty, so an old code left here would hide a lost answer to the new
        // command.
        if (state.pairing && state.pairing->expiresAt <= now) {
            state.pendingPairing.reset();
            state.pairing.reset();
        }
    });
    ZeltoConnectedKioskPairingIntent intent;
    if (m_state.pendingPairing) {
        intent = *m_state.pendingPairing;
    } else {
        try {
            intent = m_makeIntent();
        } catch (...) {
            // Nothing was sent and no intent is stored yet, so the next press makes a fresh one.
            update([](State& state) {
                state.failure = ZeltoConnectedKioskDevicesError::randomUnavailable().description();
                state.busy = false;
            });
            co_return;
        }
    }
    // Stored before sending, so the intent survives a reply that is lost at any later point.
    update([&](State& state) { state.pendingPairing = intent; });
    try {
        auto sending = m_transport(ZeltoConnectedKioskDeviceAction::pairing(intent), m_scope);
        const QByteArray reply = co_await sending;
        if (!self)
            co_return;
        // The reply belongs to a session that no longer applies: it is dropped without a message,
        // and the intent stays pending.
        if (!canManage()) {
            update([](State& state) { state.busy = false; });
            co_return;
        }
        auto confirmed = ZeltoConnectedKioskDeviceWire::pairing(reply, intent);
        // One update for all three fields, so no observer sees a confirmed code whose intent still
        // counts as pending.
        update([&](State& state) {
            state.pairing = std::move(confirmed);
            state.pendingPairing.reset();
            state.busy = false;
        });
        co_return;
    } catch (...) {
    }
    if (!self)
        co_return;
    // The intent stays pending: the next press sends the same command again.
    update([this](State& state) {
        if (canManage())
            state.failure = QString::fromUtf8(kPairingUnconfirmed);
        state.busy = false;
    });
}

// Revokes the device, then reads the list again under the same busy period. If the revocation is
// not confirmed, the list is not read and listVerified stays set, so the same device can be tried
// again.
QCoro::Task<> ZeltoConnectedKioskDevicesModel::revoke(Device device)
{
    if (!canRevoke(device))
        co_return;
    QPointer<ZeltoConnectedKioskDevicesModel> self(this);
    update([](State& state) {
        state.busy = true;
        state.failure.reset();
        state.notice.reset();
    });
    bool revoked = false;
    try {
        auto sending = m_transport(ZeltoConnectedKioskDeviceAction::revoke(device.documentId), m_scope);
        const QByteArray reply = co_await sending;
        if (!self)
            co_return;
        if (!canManage()) {
            update([](State& state) { state.busy = false; });
            co_return;
        }
        const Device now = ZeltoConnectedKioskDeviceWire::revoked(reply, device);
        // The row is replaced from the reply at once, so the list shows the result even if the
        // read that follows fails. busy stays set until that read ends.
        update([&](State& state) {
            if (state.snapshot) {
                auto& devices = state.snapshot->devices;
                const auto found = std::find_if(devices.begin(), devices.end(),
                                                [&](const Device& listed) { return listed.documentId == now.documentId; });
                if (found != devices.end())
                    *found = now;
            }
            state.notice = QString::fromUtf8(kRevoked);
        });
        // Separates an unconfirmed revocation from a failed list read afterwards, which must not
        // be reported as a failed revocation.
        revoked = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!revoked) {
        update([this](State& state) {
            if (canManage())
                state.failure = QString::fromUtf8(kRevocationUnconfirmed);
            state.busy = false;
        });
        co_return;
    }
    // The empty token means no caller can cancel this read. readList leaves the notice alone, so a
    // 500 here ends with kRevoked as notice, kListFailed as failure and the list unverified.
    auto reading = readList({});
    co_await reading;
    if (self)
        update([](State& state) { state.busy = false; });
}

void ZeltoConnectedKioskDevicesModel::copyCode(const QDateTime& now, const std::function<bool(const QString&)>& write)
{
    if (!canCopy(now) || !m_state.pairing)
        return;
    // The result is taken before the update, which then sets either the notice or the failure and
    // clears the other.
    const bool copied = write(m_state.pairing->code);
    update([&](State& state) {
        if (copied) {
            state.failure.reset();
            state.notice = QString::fromUtf8(kCopied);
        } else {
            state.notice.reset();
            state.failure = QString::fromUtf8(kCopyFailed);
        }
    });
}

#pragma once

#include <optional>
#include <utility>

#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/operations/ZeltoOperationSettingsRequest.h"

// The exchanges the administration panes share: one request whose reply a
// decoder checks, and the re-read of the register's data after a confirmed
// write. Neither touches a pane: a task resumed after its pane is gone
// returns to a caller that checks first.
namespace ZeltoAdminExchange {

inline constexpr const char* kRefreshPending = "Configuración guardada. Falta actualizar la lectura del POS.";
inline constexpr const char* kRefreshed = "Datos del POS actualizados.";

// Sends `request` once and reads the reply with `read`; nothing when the
// transport fails or the reply is refused, whatever the reason (the panes
// show their own sentences). The transport is a copy kept in the frame.
template <class Read>
auto ask(ZeltoOperationSettingsTransport transport, ZeltoOperationSettingsRequest request, Read read)
    -> QCoro::Task<std::optional<decltype(read(QByteArray()))>>
{
    try {
        auto sending = transport(std::move(request));
        const QByteArray reply = co_await sending;
        co_return read(reply);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Runs `didSave`, when there is one; false when it failed.
QCoro::Task<bool> refresh(ZeltoOperationSettingsDidSave didSave);

// What the outcome of a refresh says in a pane's state (its
// `pendingPOSRefresh` and `notice`).
template <class State>
void applyRefresh(State& state, bool refreshed)
{
    if (!refreshed) {
        state.pendingPOSRefresh = true;
        state.notice = QString::fromUtf8(kRefreshPending);
        return;
    }
    if (state.pendingPOSRefresh)
        state.notice = QString::fromUtf8(kRefreshed);
    state.pendingPOSRefresh = false;
}

}  // namespace ZeltoAdminExchange

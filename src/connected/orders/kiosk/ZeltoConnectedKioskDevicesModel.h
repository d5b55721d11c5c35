#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "connected/orders/wire/ZeltoConnectedKioskDeviceAction.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceRole.h"
#include "connected/orders/wire/ZeltoConnectedKioskDeviceSnapshot.h"
#include "connected/orders/wire/ZeltoConnectedKioskPairing.h"
#include "connected/session/ZeltoCancelToken.h"
#include "connected/session/ZeltoConnectedContext.h"

// The kiosk devices of one register's branch as last verified with the
// service, the pairing code in progress and what the pane says about them.
// It keeps nothing on disk: a pairing intent whose answer was lost lives
// here until the service confirms it, so that asking again sends the same
// command and code and the service can tell it already opened it. Every
// reply is applied only while the session it was asked for is current.
// Main thread only.
class ZeltoConnectedKioskDevicesModel final : public QObject {
    Q_OBJECT
public:
    using Device = ZeltoConnectedKioskDevice;
    // Sends one command for the scope; the reply's bytes.
    using Transport = std::function<QCoro::Task<QByteArray>(ZeltoConnectedKioskDeviceAction, ZeltoConnectedScope)>;
    using MakeIntent = std::function<ZeltoConnectedKioskPairingIntent()>;

    static constexpr const char* kForbidden = "Tu cuenta no tiene permiso para administrar los equipos de esta sucursal.";
    static constexpr const char* kListFailed = "No se pudo consultar los equipos. Puedes actualizar la lista.";
    static constexpr const char* kPairingUnconfirmed =
        "No se pudo confirmar el código. Consulta la misma vinculación antes de crear otra.";
    static constexpr const char* kRevocationUnconfirmed =
        "No se pudo confirmar la desvinculación. Actualiza la lista o consulta el mismo equipo.";
    static constexpr const char* kRevoked = "Equipo desvinculado. Sus pedidos se conservan.";
    static constexpr const char* kCopied = "Código copiado.";
    static constexpr const char* kCopyFailed = "No se pudo copiar el código. Puedes seleccionarlo y copiarlo.";

    struct State {
        // Sent or being sent, not yet confirmed.
        std::optional<ZeltoConnectedKioskPairingIntent> pendingPairing;
        // `snapshot` is the result of the last list read, which succeeded.
        bool listVerified = false;
        // Kept when a later read fails.
        std::optional<ZeltoConnectedKioskDeviceSnapshot> snapshot;
        std::optional<ZeltoConnectedKioskPairing> pairing;
        bool busy = false;
        std::optional<QString> failure;
        std::optional<QString> notice;
        bool operator==(const State&) const = default;
    };

    // `makeIntent` empty: a code from the system's secure source.
    ZeltoConnectedKioskDevicesModel(ZeltoConnectedScope scope, const ZeltoConnectedContext& context,
                                    std::function<bool()> isCurrent, std::function<bool()> canWrite,
                                    MakeIntent makeIntent, Transport transport, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const ZeltoConnectedScope& scope() const { return m_scope; }
    bool eligible() const { return m_eligible; }
    const std::optional<ZeltoConnectedKioskDeviceRole>& role() const { return m_role; }
    const QString& operatorID() const { return m_operatorID; }

    // An eligible session with a kiosk role on a register, still current.
    bool canManage() const;
    // Whether the device is offered for revocation at all.
    bool mayRevoke(const Device& device) const;
    bool needsPairingRecovery() const { return m_state.pendingPairing && !m_state.pairing; }
    bool canPair(const QDateTime& now) const;
    bool canCopy(const QDateTime& now) const;
    // Also requires the device as it is in the verified list, field by field.
    bool canRevoke(const Device& device) const;

    // None of these throws: the outcome shows in the state.
    QCoro::Task<> refresh(ZeltoCancelToken cancel = {});
    QCoro::Task<> createPairing(QDateTime now);
    QCoro::Task<> revoke(Device device);
    // Gives `write` the code without its grouping and reports the result.
    void copyCode(const QDateTime& now, const std::function<bool(const QString&)>& write);

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    // Reads the list; never touches busy, notice or the pairing.
    QCoro::Task<> readList(ZeltoCancelToken cancel);

    const ZeltoConnectedScope m_scope;
    const bool m_eligible;
    const std::optional<ZeltoConnectedKioskDeviceRole> m_role;
    const QString m_operatorID;
    const Transport m_transport;
    const std::function<bool()> m_isCurrent;
    const std::function<bool()> m_canWrite;
    const MakeIntent m_makeIntent;
    State m_state;
};

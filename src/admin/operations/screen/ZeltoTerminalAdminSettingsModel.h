#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/operations/ZeltoOperationSettingsRequest.h"
#include "admin/operations/ZeltoTerminalAdminAssignments.h"
#include "admin/operations/ZeltoTerminalAdminProviderSummary.h"
#include "connected/session/ZeltoConnectedScope.h"

// The "Terminales de cobro" pane's state: the branch's terminal assignments
// and, for administrators, one provider's settings with the credentials
// being typed. A save is sent once; when its outcome is unknown the section
// is blocked until read again. Credentials live only in the provider draft
// until clearCredentials() and in the one request that carries them. Main
// thread only; a task resumed after the model is gone touches nothing.
class ZeltoTerminalAdminSettingsModel final : public QObject {
    Q_OBJECT
public:
    using Provider = ZeltoConnectedTerminalProvider;
    using AssignmentsDraft = ZeltoTerminalAdminAssignmentsDraft;
    using ProviderDraft = ZeltoTerminalAdminProviderDraft;

    static constexpr int kMaxPointDevices = 250;
    static constexpr int kMaxClipDevices = 250;
    static constexpr const char* kAssignmentsFailed = "No se pudieron consultar las asignaciones de esta sucursal.";
    static constexpr const char* kAssignmentsUnconfirmed =
        "No se pudo confirmar el cambio. Actualiza las asignaciones de Quembino antes de volver a guardar.";
    static constexpr const char* kAssignmentsSaved = "Asignaciones guardadas en Quembino.";
    static constexpr const char* kProviderFailed = "No se pudo consultar el proveedor de esta sucursal.";
    static constexpr const char* kProviderUnconfirmed =
        "No se pudo confirmar el guardado del proveedor. Consulta su configuración en Quembino.";
    static constexpr const char* kProviderSavedStale =
        "Proveedor guardado. Actualiza las asignaciones para ver su configuración.";
    static constexpr const char* kProviderSaved = "Proveedor guardado en Quembino.";

    struct Inputs {
        ZeltoConnectedScope scope;
        bool canManageProviders = false;
        ZeltoOperationSettingsTransport transport;
        ZeltoOperationSettingsDidSave didSave;
    };

    struct State {
        std::optional<ZeltoTerminalAdminAssignments> assignments;
        std::optional<AssignmentsDraft> assignmentDraft;
        bool assignmentsNeedReload = false;
        Provider provider = Provider::mercadoPago;
        std::optional<ZeltoTerminalAdminProviderSummary> providerSummary;
        ProviderDraft providerDraft;
        bool providerNeedsReload = false;
        bool pendingPOSRefresh = false;
        bool busy = false;
        std::optional<QString> notice;
        std::optional<QString> error;
        bool operator==(const State&) const = default;
    };

    explicit ZeltoTerminalAdminSettingsModel(Inputs inputs, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const Inputs& inputs() const { return m_inputs; }
    // What the pickers and toggles offer; empty before a load.
    std::vector<ZeltoTerminalAdminAssignments::Terminal> inventory() const;
    bool assignmentsChanged() const;
    bool providerChanged() const;

    // Edits of the assignment draft; dropped without a draft, while blocked
    // or busy, or for a position no longer in the list.
    void setShared(const QString& key, bool shared);
    // The empty key: the shared terminals.
    void assign(const QString& userId, const QString& key);
    void addPoint();
    void changePointID(qsizetype index, const QString& text);
    void setPointLabel(qsizetype index, const QString& label);
    void setPointEnabled(qsizetype index, bool enabled);
    void removePoint(qsizetype index);

    // A provider picked drops everything of the previous one, typed
    // credentials included.
    void setProvider(Provider provider);
    // Edits of the provider draft, dropped while blocked or busy, or
    // without a summary. The device edits are dropped for a position no
    // longer in the list.
    void editProvider(const std::function<void(ProviderDraft&)>& edit);
    void addClip();
    void setClipSerial(qsizetype index, const QString& serial);
    void setClipLabel(qsizetype index, const QString& label);
    void setClipEnabled(qsizetype index, bool enabled);
    void setClipDefault(qsizetype index, bool isDefault);
    void removeClip(qsizetype index);
    // Empties the typed credentials, saved or not (the pane left the screen).
    void clearCredentials();

    // None of these throws: the outcome shows in the state.
    QCoro::Task<> loadAssignments();
    QCoro::Task<> saveAssignments();
    QCoro::Task<> loadProvider();
    QCoro::Task<> saveProvider();
    QCoro::Task<> retryRefresh();

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    bool canEditAssignments() const;
    bool canEditProvider() const;
    void editPoint(qsizetype index, const std::function<void(ZeltoTerminalAdminPointDevice&)>& edit);
    void editClip(qsizetype index, const std::function<void(ZeltoTerminalAdminClipDevice&)>& edit);
    // Sets busy and clears the lines.
    void start();
    // Runs didSave; the caller holds busy.
    QCoro::Task<> refreshPOS();
    // The reply checks, holding copies of what they check against.
    std::function<ZeltoTerminalAdminAssignments(const QByteArray&)> readAssignments() const;
    std::function<ZeltoTerminalAdminProviderSummary(const QByteArray&)> readSummary() const;

    const Inputs m_inputs;
    State m_state;
};

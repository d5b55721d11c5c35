#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/operations/ZeltoOperationOnboarding.h"
#include "admin/operations/ZeltoOperationSettingsRequest.h"
#include "admin/operations/ZeltoOperationSettingsSnapshot.h"
#include "connected/session/ZeltoConnectedScope.h"

// The "Configuración POS" pane's state: one configuration section read,
// edited and saved behind a fresh read of its baseline, the edits of other
// sections parked while away, and the branch's configuration guide. Nothing
// is read until asked, nothing is kept on disk, and a write whose outcome
// is not certain is never sent again: editing stays blocked until the
// section is read again. Main thread only; a task resumed after the model
// is gone touches nothing.
class ZeltoConnectedOperationSettingsModel final : public QObject {
    Q_OBJECT
public:
    using Section = ZeltoOperationSettingsSection;
    // A section at the branch's or the company's level.
    using Location = std::pair<Section, bool>;

    static constexpr const char* kLoadFailed = "No se pudo cargar la configuración de esta empresa o sucursal.";
    static constexpr const char* kBaselineUnread =
        "No se pudieron verificar los valores vigentes. Se conservaron tus cambios sin guardar.";
    static constexpr const char* kConflict =
        "Quembino tiene otros cambios en esta configuración. Revisa tus datos y actualiza antes de guardar.";
    static constexpr const char* kSaved = "Configuración guardada en Quembino.";
    static constexpr const char* kOnboardingFailed = "No se pudo consultar el progreso de esta sucursal.";

    struct Inputs {
        ZeltoConnectedScope scope;
        QString role;
        std::optional<QString> currency;
        std::optional<QString> locale;
        ZeltoOperationSettingsTransport transport;
        // None: nothing to read again after a save.
        ZeltoOperationSettingsDidSave didSave;
    };

    // What a location had when it was left with edits or blocked.
    struct SectionDraft {
        ZeltoOperationSettingsSnapshot snapshot;
        ZeltoOperationSettingsDraft fields;
        bool needsReload = false;
        std::optional<QString> error;
        bool operator==(const SectionDraft&) const = default;
    };

    struct State {
        // The section as last read for the current location: the baseline.
        std::optional<ZeltoOperationSettingsSnapshot> configuration;
        Section section = Section::card;
        bool global = false;
        ZeltoOperationSettingsDraft draft;
        std::optional<ZeltoOperationOnboarding> onboarding;
        bool showOnboarding = false;
        bool busy = false;
        // The baseline is stale or the last save is unconfirmed.
        bool needsReload = false;
        bool pendingPOSRefresh = false;
        std::optional<QString> error;
        std::optional<QString> notice;
        std::map<Location, SectionDraft> otherSections;
        bool confirmingReload = false;
        bool operator==(const State&) const = default;
    };

    explicit ZeltoConnectedOperationSettingsModel(Inputs inputs, QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const Inputs& inputs() const { return m_inputs; }
    bool canManage() const;
    bool canManageProviders() const;
    // Something differs from the values last read.
    bool dirty() const;

    // Edits of the draft; nothing while blocked, busy or unread.
    void setValue(const QString& key, ZeltoOperationSettingsValue value);
    void setShowOnboarding(bool shown);
    // Parks the current location's edits and brings back the new one's;
    // reads nothing.
    void setLocation(Section section, bool global);
    // "Cargar"/"Actualizar": asks first when there are edits.
    void requestLoad();
    void cancelReload();

    // None of these throws: the outcome shows in the state.
    QCoro::Task<> loadConfiguration();
    QCoro::Task<> saveConfiguration();
    QCoro::Task<> loadOnboarding();
    QCoro::Task<> markReviewed(ZeltoOperationOnboardingStep step);
    QCoro::Task<> retryRefresh();

Q_SIGNALS:
    void changed();

private:
    template <typename Change>
    void update(Change&& change);
    // Runs didSave; the caller holds busy.
    QCoro::Task<> refreshPOS();
    // The reply checks, holding copies of what they check against.
    std::function<ZeltoOperationSettingsSnapshot(const QByteArray&)> readSection(Section section, bool global) const;
    std::function<ZeltoOperationOnboarding(const QByteArray&)> readOnboarding() const;

    const Inputs m_inputs;
    State m_state;
};

#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashAudit.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// A shift's audit trail in a sheet. Read only ("Auditoría del turno"), or,
// given `confirm`, the reconciliation of the register's pending cash write
// ("Conciliar operación"): the operator picks the event that is that
// write's own record and confirms it. When the trail leaves no room for the
// write ever to have been applied, "Liberar caja" gives it up after asking.
// Each "Actualizar" starts a newer load; an older answer shows nothing.
class ZeltoConnectedCashAuditPanel final : public QDialog {
    Q_OBJECT

public:
    using Load = std::function<QCoro::Task<ZeltoConnectedCashAudit>()>;
    using Confirm = std::function<QCoro::Task<>(QUuid pendingID, ZeltoConnectedCashEvent event)>;
    using Release = std::function<QCoro::Task<>(QUuid pendingID)>;

    static constexpr const char* kReleaseDetail =
        "La operación no quedó registrada en Quembino. Podrás registrarla de nuevo.";

    // `zone` is the branch's, in which the events' times are shown.
    ZeltoConnectedCashAuditPanel(Load load, Confirm confirm, Release release, QTimeZone zone,
                                 QWidget* parent = nullptr);

    const std::optional<ZeltoConnectedCashAudit>& audit() const { return m_audit; }
    const std::optional<QString>& failure() const { return m_failure; }
    bool saving() const { return m_saving; }

    // "Actualizar": loads again; what an earlier load answers is dropped.
    void refresh();
    // Asks to reconcile with `event` (only with `confirm`).
    void choose(const ZeltoConnectedCashEvent& event);

    // Closing is refused while a confirmation is being sent.
    void reject() override;

private:
    static QCoro::Task<> fetch(QPointer<ZeltoConnectedCashAuditPanel> panel, int generation);
    // Confirms `event` as the pending write's record, or without one
    // releases the pending write.
    static QCoro::Task<> settle(QPointer<ZeltoConnectedCashAuditPanel> panel,
                                std::optional<ZeltoConnectedCashEvent> event);
    void askRelease();
    void render();
    void rebuild();

    Load m_load;
    Confirm m_confirm;
    Release m_release;
    QTimeZone m_zone;

    std::optional<ZeltoConnectedCashAudit> m_audit;
    std::optional<QString> m_failure;
    bool m_saving = false;
    int m_refreshID = 0;

    QPushButton* m_refresh;
    QLabel* m_actionFailureLabel;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QPushButton* m_releaseButton;
};

#pragma once

#include <optional>

#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/cash/ZeltoConnectedCashSettlement.h"
#include "connected/cash/ZeltoConnectedCashState.h"
#include "printing/ZeltoThermalCashClose.h"

class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ZeltoClock;
class ZeltoConnectedCashModel;
class ZeltoConnectedCashReportPanel;
class ZeltoThermalPrinter;

// The connected register's cash section: the shift as the cash model
// publishes it, the actions that fit it, each through one sheet at a time,
// and the banner of a cash write that awaits verification. It owns no rule:
// figures, permissions and writes are the model's.
class ZeltoConnectedCashView final : public QWidget {
    Q_OBJECT

public:
    // `zone` is the branch's, in which the service's times are shown and
    // today begins; `printer` is the register's receipt printer, if any.
    ZeltoConnectedCashView(ZeltoConnectedCashModel& model, QString registerName,
                           ZeltoThermalCashClose::Identity receiptIdentity, QTimeZone zone, const ZeltoClock& clock,
                           ZeltoThermalPrinter* printer, QWidget* parent = nullptr);
    ~ZeltoConnectedCashView() override;

    // "5 mar 2025, 4:07 p.m." in `zone` for a service timestamp; a text that
    // is no timestamp as it stands.
    static QString displayDate(const QString& text, const QTimeZone& zone);

    // The identity of the sheet on screen ("opening", "closing-<shift>", …),
    // nothing without one.
    std::optional<QString> panel() const;
    bool isWorking() const { return m_working; }

    // The report of a close, with the register's printer and its ticket in
    // the branch's zone: over `over` (a sheet of this screen, such as the
    // history), or as this screen's own sheet when `over` is null. The
    // ticket is that of `sessionID`; without one it cannot be loaded, and an
    // imported close has none.
    ZeltoConnectedCashReportPanel* openReport(const ZeltoConnectedCashClosure& closure,
                                              std::optional<ZeltoConnectedCashSettlement> settlement,
                                              std::optional<QString> sessionID, bool imported = false,
                                              QWidget* over = nullptr);

private:
    static QCoro::Task<> refresh(QPointer<ZeltoConnectedCashView> view);
    static QCoro::Task<> reconcile(QPointer<ZeltoConnectedCashView> view);
    static QCoro::Task<> onScreenWhenMoved(QPointer<ZeltoConnectedCashView> view, QCoro::Task<> write,
                                           bool figuresToo);

    void modelChanged();
    void render();
    void rebuildContent();
    QWidget* stateContent();
    QWidget* turnDetails(const ZeltoConnectedShift& shift) const;
    QWidget* summaryDetails(const ZeltoConnectedCashSummary& summary) const;
    QWidget* closeBox(const QString& title, int64_t expected, int64_t counted, int64_t difference,
                      const QList<std::pair<QString, QString>>& rows) const;
    void present(const QString& identity, QDialog* sheet);
    void closePanel();
    void openOpening();
    void openMovement(const QString& shiftID, const ZeltoConnectedCashSummary& summary);
    void openClosing(const QString& shiftID, const ZeltoConnectedCashSummary& summary);
    void openDecision(const QString& shiftID, bool approve);
    void openHistory();
    void openAudit();
    void openReconciliation();
    void showActionFailure(const QString& failure);

    ZeltoConnectedCashModel& m_model;
    QString m_registerName;
    ZeltoThermalCashClose::Identity m_receiptIdentity;
    QTimeZone m_zone;
    const ZeltoClock& m_clock;
    QPointer<ZeltoThermalPrinter> m_printer;

    bool m_working = false;
    std::optional<QString> m_recoveryFailure;
    std::optional<QString> m_actionFailure;
    std::optional<QString> m_seenRecovery;
    std::optional<ZeltoConnectedCashState> m_shownState;
    QPointer<QDialog> m_sheet;
    QString m_sheetIdentity;

    QPushButton* m_history;
    QPushButton* m_refresh;
    QLabel* m_notice;
    QLabel* m_actionFailureLabel;
    QGroupBox* m_recovery;
    QLabel* m_recoveryMessage;
    QLabel* m_recoveryFailureLabel;
    QWidget* m_recoveryRow;
    QPushButton* m_reconcile;
    QPushButton* m_review;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    // The state content's controls that a recovery message disables.
    QList<QPointer<QWidget>> m_writeControls;
};

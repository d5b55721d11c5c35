#pragma once

#include <functional>
#include <memory>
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
class ZeltoConnectedCashModel;
class ZeltoMemorySettingsStore;
class ZeltoThermalPrinter;

// The connected register's cash section: the shift as the cash model
// publishes it, the actions that fit it, each through one sheet at a time,
// and the banner of a cash write that awaits verification. It owns no rule:
// figures, permissions and writes are the model's.
class ZeltoConnectedCashView final : public QWidget {
    Q_OBJECT

public:
    // `zone` is the branch's, in which the service's times are shown.
    ZeltoConnectedCashView(ZeltoConnectedCashModel& model, QString registerName,
                           ZeltoThermalCashClose::Identity receiptIdentity, QTimeZone zone,
                           QWidget* parent = nullptr);
    ~ZeltoConnectedCashView() override;

    // "5 mar 2025, 4:07 p.m." in `zone` for a service timestamp; a text that
    // is no timestamp as it stands.
    static QString displayDate(const QString& text, const QTimeZone& zone);

    // The identity of the sheet on screen ("opening", "closing-<shift>", …),
    // nothing without one.
    std::optional<QString> panel() const;
    bool isWorking() const { return m_working; }

private:
    static QCoro::Task<> refresh(QPointer<ZeltoConnectedCashView> view);
    static QCoro::Task<> reconcile(QPointer<ZeltoConnectedCashView> view);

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
    void openHistory();
    void openAudit();
    void openReconciliation();
    // The report of a close picked in the history, over the history sheet.
    void openHistoryReport(const ZeltoConnectedCashClosure& closure, const ZeltoConnectedCashSettlement& settlement,
                           std::function<QCoro::Task<ZeltoThermalCashClose>()> loadThermal, QWidget* over);
    // The receipt printer of the report sheets: none is handed to the
    // screen yet, so a printer on the system's route, which offers no
    // ticket.
    ZeltoThermalPrinter& reportPrinter();

    ZeltoConnectedCashModel& m_model;
    QString m_registerName;
    ZeltoThermalCashClose::Identity m_receiptIdentity;
    QTimeZone m_zone;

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
    std::unique_ptr<ZeltoMemorySettingsStore> m_printerSettings;
    std::unique_ptr<ZeltoThermalPrinter> m_printer;
    // The state content's controls that a recovery message disables.
    QList<QPointer<QWidget>> m_writeControls;
};

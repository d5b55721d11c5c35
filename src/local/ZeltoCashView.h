#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "domain/ZeltoShift.h"
#include "local/ZeltoCashClosureDetails.h"

class QLabel;
class QStackedWidget;
class QTableWidget;
class ZeltoDemoRegister;

// The cash section ("Turno de caja") of the local register window. Without
// an open shift it offers to open one with an opening fund; with one it
// shows the shift's summary of expected cash and its movements, and offers
// to record an income or an expense and to count and close the shift, after
// which the closed shift's figures come up with its report to print. The
// history of closed shifts, and from it the detail of one, is open in both
// states. The pane reads the store's document and redraws whenever the store
// publishes a new one; every change goes through the store's shift
// operations, and one sheet at a time is presented over the pane.
class ZeltoCashView final : public QWidget {
    Q_OBJECT

public:
    // `report` makes what a closed shift's details show as the close's
    // report.
    ZeltoCashView(ZeltoDemoRegister& store, ZeltoCashClosureDetails::ReportFactory report, QWidget* parent = nullptr);
    ~ZeltoCashView() override;

    // The figures of the open shift's summary, from the store's document.
    struct Summary {
        int64_t openingCents = 0;
        int64_t cashSalesCents = 0;
        int64_t netMovementsCents = 0;
        int64_t expectedCents = 0;

        bool operator==(const Summary&) const = default;
    };
    Summary summary(const ZeltoShift& shift) const;

    // "<business> · Caja 01" in the free local business, "Centro · Caja 01"
    // in the demonstration.
    QString registerName() const;
    // The register's name on a closed shift's report: the register label in
    // the free local business, "Centro · Caja 01 · Demostración" otherwise.
    QString reportName() const;

    // The sheet presented now, if any.
    QDialog* presentedSheet() const { return m_operation; }

    // Gives the keyboard focus to the pane's next step: "Abrir turno"
    // without a shift, "Preparar cierre" with one.
    void focusNextStep();

private:
    void refresh();
    void present(QDialog* sheet);
    void openEntry(bool opening);
    void prepareClose();
    // The figures of the shift just closed, with its report to print.
    void showClosed(const QUuid& shiftID);
    void openHistory();

    ZeltoDemoRegister& m_register;
    ZeltoCashClosureDetails::ReportFactory m_reportFactory;
    QPointer<QDialog> m_operation;

    QLabel* m_registerLabel;
    QStackedWidget* m_content;
    // The main action of each page of m_content, by its index.
    QList<QWidget*> m_nextSteps;
    QLabel* m_openedAt;
    QLabel* m_opening;
    QLabel* m_cashSales;
    QLabel* m_netMovements;
    QLabel* m_expected;
    QTableWidget* m_movements;
};

#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include "domain/ZeltoShift.h"

class QPushButton;
class ZeltoDemoRegister;

// The read-only sheet of one closed cash shift: opening and closing figures,
// the count by denominations when the close was counted that way, and the
// shift's cash movements. "Ver reporte del cierre" opens the close's report
// (PDF, system printing and the thermal ticket), which the window supplies,
// made from what this sheet prepares.
class ZeltoCashClosureDetails final : public QDialog {
    Q_OBJECT

public:
    // The report sheet of a closed shift, made anew each time it opens.
    using ReportFactory =
        std::function<QDialog*(const ZeltoShift& shift, const QString& reportName, QWidget* parent)>;

    // The figures the cash-close report shows for a closure.
    struct ReportClosure {
        int64_t expectedCents = 0;
        int64_t countedCents = 0;
        int64_t differenceCents = 0;
        QString note;
        // The closing moment, ISO 8601 in UTC with whole seconds and "Z".
        QString closedAt;

        bool operator==(const ReportClosure&) const = default;
    };

    // The heading of the printed cash-close ticket of a local register.
    struct TicketIdentity {
        QString businessName;
        QString branchName;
        QString registerName;
        QString operatorName;
        QString footer;
        // Local closes are never live: the ticket says it has no fiscal value.
        bool live = false;
        // Only the demonstration's close says it is one.
        bool demonstration = false;

        bool operator==(const TicketIdentity&) const = default;
    };

    // Opened from the closed-shift history, or by the cash pane right after
    // the shift was closed, when its report is offered to print.
    enum class Purpose { history, justClosed };

    // `reportName` is the register's name on the report, given by the
    // closed-shift history; `report` makes the report "Ver reporte del
    // cierre" (or, right after closing, "Imprimir") opens.
    ZeltoCashClosureDetails(const ZeltoShift& shift, ZeltoDemoRegister& store, const QString& reportName,
                            ReportFactory report, QWidget* parent = nullptr, Purpose purpose = Purpose::history);

    // Nothing for a shift that has no closure.
    static std::optional<ReportClosure> reportClosure(const ZeltoShift& shift);
    // Read from the register at the moment of printing.
    static TicketIdentity ticketIdentity(const ZeltoDemoRegister& store);
    // "Cierre de caja - <report name>.pdf".
    static QString reportFileName(const QString& reportName);

    const ZeltoShift& shift() const { return m_shift; }
    const QString& reportName() const { return m_reportName; }

    // The report sheet while it is open.
    QDialog* report() const { return m_report; }

private:
    void showReport();

    ZeltoShift m_shift;
    // Read only when the report's ticket is made, for its heading.
    ZeltoDemoRegister& m_register;
    QString m_reportName;
    ReportFactory m_reportFactory;
    QPushButton* m_reportButton = nullptr;
    QPointer<QDialog> m_report;
};

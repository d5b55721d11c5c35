/*
 * Shows one closed shift read-only and hands out what its printed report needs. The constructor
 * stacks boxes in a scroll area: the summary in every case, the denomination table and the
 * movements only when the shift has them. It works from its own copy of the shift, so later
 * changes in the register do not reach an open sheet. The report itself comes from the factory
 * given at construction, one sheet at a time, and the static functions turn a shift, the register
 * and a report name into the report's figures, the ticket's heading and the file name.
 */
#include "local/ZeltoCashClosureDetails.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

QLabel* amountLabel(int64_t cents, QWidget* parent)
{
    auto* result = new QLabel(ZeltoMoney::formatted(cents), parent);
    result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return result;
}

// Aligns the value here as well, since dates and notes arrive as plain labels that amountLabel()
// did not make.
void addRow(QFormLayout* form, const QString& title, QLabel* value)
{
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ZeltoAccessibility::label(value, title);
    form->addRow(title, value);
}

QGroupBox* summaryBox(const ZeltoShift& shift, QWidget* parent)
{
    auto* box = new QGroupBox(QStringLiteral("Cierre de caja"), parent);
    box->setObjectName(QStringLiteral("summary"));
    auto* form = new QFormLayout(box);
    addRow(form, QStringLiteral("Apertura"), new QLabel(abbreviatedDateTime(shift.openedAt), box));
    addRow(form, QStringLiteral("Fondo inicial"), amountLabel(shift.openingCents, box));
    // A shift with no closure still gets its box, holding just the opening time and the fund.
    if (const std::optional<ZeltoShift::Closure>& closure = shift.closure) {
        addRow(form, QStringLiteral("Cierre"), new QLabel(abbreviatedDateTime(closure->date), box));
        addRow(form, QStringLiteral("Efectivo esperado"), amountLabel(closure->expectedCents, box));
        addRow(form, QStringLiteral("Efectivo contado"), amountLabel(closure->countedCents, box));
        addRow(form, QStringLiteral("Diferencia"), amountLabel(closure->differenceCents(), box));
        if (!closure->notes.isEmpty()) {
            auto* note = new QLabel(closure->notes, box);
            note->setWordWrap(true);
            addRow(form, QStringLiteral("Nota"), note);
        }
    }
    return box;
}

QGroupBox* denominationBox(const std::vector<ZeltoCashDenomination>& count, QWidget* parent)
{
    auto* box = new QGroupBox(QStringLiteral("Arqueo por denominaciones"), parent);
    box->setObjectName(QStringLiteral("denominationSummary"));
    auto* grid = new QGridLayout(box);
    grid->addWidget(label(QStringLiteral("Denominación"), TextSize::body, true, box), 0, 0);
    grid->addWidget(label(QStringLiteral("Cantidad"), TextSize::body, true, box), 0, 1);
    QLabel* subtotalHeader = label(QStringLiteral("Subtotal"), TextSize::body, true, box);
    subtotalHeader->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(subtotalHeader, 0, 2);
    const QLocale& locale = ZeltoOperationWidgets::displayLocale();
    int row = 1;
    // As stored: from the largest denomination down, zero rows included.
    for (const ZeltoCashDenomination& entry : count) {
        grid->addWidget(new QLabel(ZeltoMoney::formatted(entry.denominationCents), box), row, 0);
        grid->addWidget(new QLabel(locale.toString(qlonglong(entry.quantity)), box), row, 1);
        // Worked out here from the stored pair: 3 notes of 20000 cents give 60000.
        grid->addWidget(amountLabel(entry.denominationCents * entry.quantity, box), row, 2);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    return box;
}

QGroupBox* movementBox(const std::vector<ZeltoCashMovement>& movements, QWidget* parent)
{
    auto* box = new QGroupBox(QStringLiteral("Movimientos del turno"), parent);
    box->setObjectName(QStringLiteral("movementSummary"));
    auto* form = new QFormLayout(box);
    for (const ZeltoCashMovement& movement : movements) {
        // The form's label cell takes one widget, so the kind and the optional reason are stacked
        // in a small one of their own.
        auto* caption = new QWidget(box);
        auto* lines = new QVBoxLayout(caption);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        lines->addWidget(new QLabel(title(movement.kind), caption));
        if (!movement.reason.isEmpty()) {
            QLabel* reason = label(movement.reason, TextSize::caption, false, caption);
            reason->setForegroundRole(QPalette::PlaceholderText);
            lines->addWidget(reason);
        }
        // The kind says the direction; the amount is shown without a sign.
        form->addRow(caption, amountLabel(movement.amountCents, box));
    }
    return box;
}

}  // namespace

ZeltoCashClosureDetails::ZeltoCashClosureDetails(const ZeltoShift& shift, ZeltoDemoRegister& store,
                                                 const QString& reportName, ReportFactory report, QWidget* parent,
                                                 Purpose purpose)
    : QDialog(parent), m_shift(shift), m_register(store), m_reportName(reportName), m_reportFactory(std::move(report))
{
    // The purpose changes only the title and the caption of the report button; both open the same
    // report.
    const bool justClosed = purpose == Purpose::justClosed;
    const QString title = justClosed ? QStringLiteral("Turno cerrado") : QStringLiteral("Detalle del cierre");
    setWindowTitle(title);
    setModal(true);
    setFixedSize(530, 480);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(heading(title, TextSize::title2, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* boxes = new QWidget(scroll);
    auto* stack = new QVBoxLayout(boxes);
    stack->addWidget(summaryBox(shift, boxes));
    // denominations is empty when the drawer was counted as one total, and reading it then would
    // be undefined; the test on closure must come first for the same reason.
    if (shift.closure && shift.closure->denominations)
        stack->addWidget(denominationBox(*shift.closure->denominations, boxes));
    if (!shift.movements.empty())
        stack->addWidget(movementBox(shift.movements, boxes));
    stack->addStretch(1);
    scroll->setWidget(boxes);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    if (shift.closure) {
        auto* report = new QPushButton(justClosed ? QStringLiteral("Imprimir") : QStringLiteral("Ver reporte del cierre"),
                                       this);
        report->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
        report->setAutoDefault(false);
        ZeltoAccessibility::identify(report, QStringLiteral("zelto-local-cash-report"));
        connect(report, &QPushButton::clicked, this, &ZeltoCashClosureDetails::showReport);
        m_reportButton = report;
        buttons->addWidget(report);
    }
    buttons->addStretch(1);
    auto* done = prominentButton(QStringLiteral("Listo"), this);
    buttons->addWidget(done);
    column->addLayout(buttons);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

void ZeltoCashClosureDetails::showReport()
{
    // One report at a time: m_report is a QPointer, so it blocks further clicks while the report
    // sheet exists and turns null by itself once that is destroyed.
    if (!m_shift.closure || m_report)
        return;
    QDialog* report = m_reportFactory(m_shift, m_reportName, this);
    report->setWindowModality(Qt::WindowModal);
    // A finished dialog is merely hidden by default. Unless it is deleted, m_report stays set and
    // the guard above refuses every later click.
    connect(report, &QDialog::finished, report, &QObject::deleteLater);
    m_report = report;
    report->open();
}

std::optional<ZeltoCashClosureDetails::ReportClosure> ZeltoCashClosureDetails::reportClosure(const ZeltoShift& shift)
{
    if (!shift.closure)
        return std::nullopt;
    const ZeltoShift::Closure& closure = *shift.closure;
    // UTC comes before the formatting, since a local time would be written without any zone. A
    // close at 18:05:09, six hours behind UTC, becomes 00:05:09Z of the next day.
    return ReportClosure{closure.expectedCents, closure.countedCents, closure.differenceCents(), closure.notes,
                         closure.date.toDateTime().toUTC().toString(Qt::ISODate)};
}

ZeltoCashClosureDetails::TicketIdentity ZeltoCashClosureDetails::ticketIdentity(const ZeltoDemoRegister& store)
{
    const ZeltoLocalOperationPreferences& preferences = store.localSettings();
    // A missing name and an empty one are treated alike in the choices below.
    const QString business = store.businessName().value_or(QString());
    TicketIdentity identity;
    // First choice is the receipt name from the settings, then the business name, then a fixed
    // text. The branch name skips the receipt name: with "Tienda Sur" set for receipts and no
    // business name, the ticket is headed "Tienda Sur" and the branch reads "Centro".
    identity.businessName = !preferences.receiptBusinessName.isEmpty() ? preferences.receiptBusinessName
                            : !business.isEmpty()                      ? business
                                                                       : QStringLiteral("Quembino Zelto");
    identity.branchName = !business.isEmpty() ? business : QStringLiteral("Centro");
    identity.registerName = QStringLiteral("Caja 01");
    identity.operatorName = store.cashOperatorName();
    identity.footer = !preferences.receiptFooter.isEmpty() ? preferences.receiptFooter
                                                           : QStringLiteral("Gracias por tu compra");
    identity.live = false;
    // Follows the register's mode, not the names above, so a demonstration with its own receipt
    // name is still marked as one.
    identity.demonstration = !store.isFreeLocal();
    return identity;
}

QString ZeltoCashClosureDetails::reportFileName(const QString& reportName)
{
    // The name goes in as given: "Centro · Caja 01" gives "Cierre de caja - Centro · Caja 01.pdf".
    return QStringLiteral("Cierre de caja - ") + reportName + QStringLiteral(".pdf");
}

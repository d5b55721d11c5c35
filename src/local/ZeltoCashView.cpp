/*
 * Runs the pane of the current cash shift and the sheets opened from it. refresh() draws
 * everything from the register's state and is run again by its stateChanged signal, so the code
 * that opens a shift, moves cash or closes leaves the labels alone. The pane's sheets go through
 * present(), and m_operation, tested before each is made, keeps them to one at a time. The entry
 * sheets pass typed amounts to the register and stay open when it refuses. After a close, the pane
 * looks the shift up by id among the closed ones and shows its details.
 */
#include "local/ZeltoCashView.h"

#include <algorithm>

#include <QButtonGroup>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "local/ZeltoCashClosingView.h"
#include "local/ZeltoCashClosureDetails.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAmountLabel.h"
#include "ui/ZeltoAmountValidator.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"

using namespace ZeltoOperationWidgets;

namespace {

// Leaves out the editable flag that a QTableWidgetItem has by default, so the cell can be selected
// but not typed into. The table takes ownership once setItem() is called.
QTableWidgetItem* item(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    cell->setTextAlignment(alignment);
    return cell;
}

// Starts with no rows; the refresh() that fills the table sets their number each time. The column
// count follows the headings, so callers must set items for the same columns in the same order.
QTableWidget* table(const QStringList& headers, QWidget* parent)
{
    auto* result = zeltoTable<QTableWidget>(0, int(headers.size()), parent);
    result->setHorizontalHeaderLabels(headers);
    result->verticalHeader()->hide();
    result->setEditTriggers(QAbstractItemView::NoEditTriggers);
    result->setSelectionBehavior(QAbstractItemView::SelectRows);
    result->setWordWrap(false);
    // Amounts and headings are never cut: every column is as wide as its
    // widest cell or heading, the last one takes what is left.
    result->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    result->horizontalHeader()->setStretchLastSection(true);
    return result;
}

// The sheet that opens a shift with its fund or records a cash movement.
// Only the amount's format is checked here; the store checks the rest and
// its refusal stays in red with everything typed.
class CashSheet final : public QDialog {
public:
    // Kind, amount in cents and reason as typed; throws to refuse.
    using OnSave = std::function<void(ZeltoCashMovement::Kind, int64_t, const QString&)>;

    // `opening` picks one of two forms. With it the sheet asks only for the fund, m_reason stays
    // null and m_kind keeps its default; without it the kind buttons and the reason are added. The
    // caller's function receives all three values either way.
    CashSheet(bool opening, OnSave onSave, QWidget* parent) : QDialog(parent), m_onSave(std::move(onSave))
    {
        const QString title = opening ? QStringLiteral("Abrir turno") : QStringLiteral("Movimiento de caja");
        setWindowTitle(title);
        setObjectName(opening ? QStringLiteral("zelto-local-cash-open-sheet")
                              : QStringLiteral("zelto-local-cash-movement-sheet"));
        setModal(true);
        setFixedWidth(420);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(heading(title, TextSize::title2, this));
        auto* form = new QFormLayout;
        m_amount = new QLineEdit(this);
        m_amount->setPlaceholderText(QStringLiteral("0.00"));
        if (opening) {
            m_amount->setAccessibleName(QStringLiteral("Fondo inicial"));
            form->addRow(QStringLiteral("Fondo inicial"), m_amount);
        } else {
            auto* kinds = new QHBoxLayout;
            auto* group = new QButtonGroup(this);
            for (ZeltoCashMovement::Kind kind : {ZeltoCashMovement::Kind::income, ZeltoCashMovement::Kind::expense}) {
                // The leading :: is needed, as the local QString named title hides the function.
                auto* segment = new QPushButton(::title(kind), this);
                segment->setCheckable(true);
                segment->setAutoDefault(false);
                segment->setChecked(kind == m_kind);
                // The kind is the button's id, which the idClicked handler turns back into the
                // kind.
                group->addButton(segment, int(kind));
                kinds->addWidget(segment);
            }
            group->setExclusive(true);
            connect(group, &QButtonGroup::idClicked, this, [this](int id) { m_kind = ZeltoCashMovement::Kind(id); });
            form->addRow(QStringLiteral("Tipo"), kinds);
            m_amount->setAccessibleName(QStringLiteral("Importe"));
            form->addRow(QStringLiteral("Importe"), m_amount);
            m_reason = new QLineEdit(this);
            m_reason->setAccessibleName(QStringLiteral("Motivo"));
            form->addRow(QStringLiteral("Motivo"), m_reason);
        }
        column->addLayout(form);
        m_failure = failureLabel(this);
        column->addWidget(m_failure);
        if (!opening) {
            // A movement's amount takes only an amount, and says so of a
            // key it refuses.
            ZeltoAmountValidator::restrict(m_amount);
            connect(m_amount, &QLineEdit::inputRejected, this,
                    [this] { showFailure(m_failure, QString::fromUtf8(ZeltoAmountValidator::kAmountOnly)); });
        }

        auto* primary = addSheetButtons(column, this, opening ? QStringLiteral("Abrir turno") : QStringLiteral("Registrar"));
        connect(primary, &QPushButton::clicked, this, [this] { save(); });
        // The amount is what the cashier types first, not the kind buttons
        // ahead of it.
        m_amount->setFocus();
    }

private:
    void save()
    {
        // Checked on saving in both forms: the opening fund has no validator on its field, and a
        // movement's field may still be empty.
        const std::optional<int64_t> cents = ZeltoMoney::cents(m_amount->text());
        if (!cents) {
            showFailure(m_failure, QStringLiteral("Indica un importe válido en pesos."));
            return;
        }
        // The store trims the reason itself.
        const QString reason = m_reason ? m_reason->text() : QString();
        // m_onSave throws when the register refuses. attempt() then leaves the message in
        // m_failure and the sheet stays open with what was typed.
        if (attempt(m_failure, [&] { m_onSave(m_kind, *cents, reason); }))
            accept();
    }

    OnSave m_onSave;
    ZeltoCashMovement::Kind m_kind = ZeltoCashMovement::Kind::income;
    QLineEdit* m_amount = nullptr;
    // Null in the sheet that opens a shift.
    QLineEdit* m_reason = nullptr;
    QLabel* m_failure = nullptr;
};

// The closed shifts, most recent close first, from which one is opened in
// its detail sheet.
class HistorySheet final : public QDialog {
public:
    HistorySheet(ZeltoDemoRegister& store, QString reportName, ZeltoCashClosureDetails::ReportFactory report,
                 QWidget* parent)
        : QDialog(parent), m_register(store), m_reportName(std::move(reportName)), m_report(std::move(report))
    {
        setWindowTitle(QStringLiteral("Historial de cierres"));
        setObjectName(QStringLiteral("zelto-local-cash-history-sheet"));
        setModal(true);
        setMinimumSize(650, 430);

        auto* column = new QVBoxLayout(this);
        auto* header = new QHBoxLayout;
        header->addWidget(heading(QStringLiteral("Historial de cierres"), TextSize::title2, this));
        header->addStretch(1);
        m_open = new QPushButton(QStringLiteral("Ver cierre"), this);
        m_open->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
        m_open->setAutoDefault(false);
        header->addWidget(m_open);
        auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
        close->setAutoDefault(false);
        header->addWidget(close);
        column->addLayout(header);

        m_content = new QStackedWidget(this);
        // Page 0 is the empty state and page 1 the table; refresh() chooses between them by these
        // numbers.
        m_content->addWidget(emptyState(QStringLiteral("Aún no hay cierres"), QString(), nullptr, m_content));
        m_table = table({QStringLiteral("Apertura"), QStringLiteral("Efectivo contado"), QStringLiteral("Diferencia"),
                         QStringLiteral("Notas")},
                        m_content);
        m_table->setObjectName(QStringLiteral("cash-history-table"));
        m_table->setAccessibleName(QStringLiteral("Cierres"));
        m_table->setSelectionMode(QAbstractItemView::SingleSelection);
        m_content->addWidget(m_table);
        column->addWidget(m_content, 1);

        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        connect(m_open, &QPushButton::clicked, this, [this] { openSelected(); });
        connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
            // While refresh() rewrites the rows, selection signals come from the table and not the
            // user. Taking them in would overwrite the id that refresh() is about to look for.
            if (m_refreshing)
                return;
            const QList<QTableWidgetItem*> selected = m_table->selectedItems();
            // Rows are selected whole, so the first selected cell gives the row. The shift's id is
            // read from column 0, the only one that carries it.
            m_selection = selected.isEmpty() ? std::nullopt
                                             : std::optional(m_table->item(selected.front()->row(), 0)->data(Qt::UserRole).toUuid());
            m_open->setEnabled(m_selection.has_value());
        });
        connect(&m_register, &ZeltoDemoRegister::stateChanged, this, [this] { refresh(); });
        refresh();
    }

private:
    void refresh()
    {
        m_refreshing = true;
        const std::vector<ZeltoShift>& shifts = m_register.state().closedShifts;
        // Rows are reused: setRowCount() cuts or adds at the end, and setItem() replaces and
        // deletes the old cell.
        m_table->setRowCount(int(shifts.size()));
        int row = 0;
        for (const ZeltoShift& shift : shifts) {
            const ZeltoShift::Closure closure = shift.closure.value_or(ZeltoShift::Closure{});
            QTableWidgetItem* opened = item(dayMonthTime(shift.openedAt));
            opened->setData(Qt::UserRole, shift.id);
            m_table->setItem(row, 0, opened);
            m_table->setItem(row, 1, item(ZeltoMoney::formatted(closure.countedCents), Qt::AlignRight | Qt::AlignVCenter));
            m_table->setItem(row, 2,
                             item(ZeltoMoney::formatted(closure.differenceCents()), Qt::AlignRight | Qt::AlignVCenter));
            QTableWidgetItem* notes = item(closure.notes);
            notes->setToolTip(closure.notes);
            m_table->setItem(row, 3, notes);
            // Selection is restored by id, because a new close goes in ahead of the others: the
            // shift picked in row 2 is found in row 3 on the next pass.
            if (m_selection && shift.id == *m_selection)
                m_table->selectRow(row);
            ++row;
        }
        m_content->setCurrentIndex(shifts.empty() ? 0 : 1);
        m_open->setEnabled(m_selection.has_value());
        m_refreshing = false;
    }

    void openSelected()
    {
        if (!m_selection || m_detail)
            return;
        // The shift as the document holds it now; gone means nothing opens.
        for (const ZeltoShift& shift : m_register.state().closedShifts)
            if (shift.id == *m_selection) {
                // The sheet keeps its own copy of the shift, so the list may be replaced behind
                // it.
                m_detail = new ZeltoCashClosureDetails(shift, m_register, m_reportName, m_report, this);
                // The pointer is emptied before the deletion, which happens later, so that another
                // close can be opened at once.
                connect(m_detail, &QDialog::finished, this,
                        [this] { std::exchange(m_detail, nullptr)->deleteLater(); });
                m_detail->open();
                return;
            }
    }

    ZeltoDemoRegister& m_register;
    QString m_reportName;
    ZeltoCashClosureDetails::ReportFactory m_report;
    std::optional<QUuid> m_selection;
    bool m_refreshing = false;
    QPointer<ZeltoCashClosureDetails> m_detail;
    QPushButton* m_open;
    QStackedWidget* m_content;
    QTableWidget* m_table;
};

// Adds a titled row whose amount starts empty, and returns the label so refresh() can fill it. The
// title and the amount share one weight, which sets the expected cash apart.
QLabel* amountRow(QFormLayout* form, const QString& title, bool semibold, QWidget* parent)
{
    auto* value = new ZeltoAmountLabel(QString(), parent);
    value->setFont(label(QString(), TextSize::body, semibold, parent)->font());
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ZeltoAccessibility::label(value, title);
    form->addRow(label(title, TextSize::body, semibold, parent), value);
    return value;
}

}  // namespace

ZeltoCashView::ZeltoCashView(ZeltoDemoRegister& store, ZeltoCashClosureDetails::ReportFactory report, QWidget* parent)
    : QWidget(parent), m_register(store), m_reportFactory(std::move(report))
{
    auto* outer = new QHBoxLayout(this);
    auto* body = new QWidget(this);
    body->setMaximumWidth(780);
    // At most 780 wide, centred in whatever the window gives the pane.
    outer->addStretch(1);
    // The stretch of 100 against 1 and 1 gives the body nearly all the width until it reaches its
    // maximum. Leaving margins aside, a width of 1000 gives 780 to the body and 110 to each side.
    outer->addWidget(body, 100);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(heading(QStringLiteral("Turno de caja"), TextSize::largeTitle, body));
    m_registerLabel = secondary(QString(), body);
    titles->addWidget(m_registerLabel);
    header->addLayout(titles);
    header->addStretch(1);
    auto* history = new QPushButton(QStringLiteral("Historial de cierres"), body);
    history->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ZeltoAccessibility::identify(history, QStringLiteral("zelto-local-cash-history"));
    header->addWidget(history);
    column->addLayout(header);

    // Page 0 stands for no shift and page 1 for an open one. refresh() sets the page by these
    // numbers, so the order of the two addWidget() calls matters.
    m_content = new QStackedWidget(body);
    auto* openButton = prominentButton(QStringLiteral("Abrir turno"));
    ZeltoAccessibility::identify(openButton, QStringLiteral("zelto-local-cash-open"));
    m_content->addWidget(emptyState(QStringLiteral("Sin turno abierto"),
                                    QStringLiteral("Registra el fondo inicial para abrir la caja."), openButton,
                                    m_content));

    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* active = new QWidget(scroll);
    auto* activeColumn = new QVBoxLayout(active);
    auto* status = new QLabel(QStringLiteral("Turno abierto"), active);
    status->setStyleSheet(QStringLiteral("color: #1f8a3d;"));
    activeColumn->addWidget(status);
    auto* openedRow = new QFormLayout;
    m_openedAt = new QLabel(active);
    ZeltoAccessibility::label(m_openedAt, QStringLiteral("Apertura"));
    openedRow->addRow(QStringLiteral("Apertura"), m_openedAt);
    activeColumn->addLayout(openedRow);
    auto* summaryBox = new QGroupBox(QStringLiteral("Resumen del turno"), active);
    auto* summaryForm = new QFormLayout(summaryBox);
    m_opening = amountRow(summaryForm, QStringLiteral("Fondo inicial"), false, summaryBox);
    m_cashSales = amountRow(summaryForm, QStringLiteral("Ventas en efectivo"), false, summaryBox);
    m_netMovements = amountRow(summaryForm, QStringLiteral("Movimientos netos"), false, summaryBox);
    m_expected = amountRow(summaryForm, QStringLiteral("Efectivo esperado"), true, summaryBox);
    activeColumn->addWidget(summaryBox);
    auto* actions = new QHBoxLayout;
    auto* movement = new QPushButton(QStringLiteral("Registrar movimiento"), active);
    actions->addWidget(movement);
    auto* close = prominentButton(QStringLiteral("Preparar cierre"), active);
    actions->addWidget(close);
    actions->addStretch(1);
    activeColumn->addLayout(actions);
    m_movements = table({QStringLiteral("Movimiento"), QStringLiteral("Motivo"), QStringLiteral("Importe")}, active);
    m_movements->setObjectName(QStringLiteral("cash-movements-table"));
    m_movements->setAccessibleName(QStringLiteral("Movimientos"));
    m_movements->setSelectionMode(QAbstractItemView::NoSelection);
    m_movements->setMinimumHeight(145);
    // Undoes what table() set: the reason in column 1 takes the spare width, and the amount stays
    // as wide as its content.
    m_movements->horizontalHeader()->setStretchLastSection(false);
    m_movements->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    activeColumn->addWidget(m_movements);
    activeColumn->addStretch(1);
    scroll->setWidget(active);
    m_content->addWidget(scroll);
    // One button per page, in page order, because focusNextStep() looks them up by the current
    // index.
    m_nextSteps = {openButton, close};
    column->addWidget(m_content, 1);

    connect(history, &QPushButton::clicked, this, &ZeltoCashView::openHistory);
    connect(openButton, &QPushButton::clicked, this, [this] { openEntry(true); });
    connect(movement, &QPushButton::clicked, this, [this] { openEntry(false); });
    connect(close, &QPushButton::clicked, this, &ZeltoCashView::prepareClose);
    connect(&m_register, &ZeltoDemoRegister::stateChanged, this, &ZeltoCashView::refresh);
    refresh();
}

ZeltoCashView::~ZeltoCashView() = default;

// Gathers the figures the pane shows. prepareClose() uses it as well, so the closing sheet starts
// from the same expected cash.
ZeltoCashView::Summary ZeltoCashView::summary(const ZeltoShift& shift) const
{
    Summary result;
    result.openingCents = shift.openingCents;
    // Cancelled sales of the shift count too: a cancellation keeps the
    // payment, and any refund is handled apart from the sale.
    result.cashSalesCents = m_register.shiftSalesCash(shift.id);
    // Adds netCents() and not amountCents, which has no direction and would count an expense like
    // an income.
    for (const ZeltoCashMovement& movement : shift.movements)
        result.netMovementsCents += movement.netCents();
    result.expectedCents = shift.expectedCash(result.cashSalesCents);
    return result;
}

QString ZeltoCashView::registerName() const
{
    if (const std::optional<QString>& business = m_register.businessName())
        return *business + QStringLiteral(" · Caja 01");
    return QStringLiteral("Centro · Caja 01");
}

QString ZeltoCashView::reportName() const
{
    // The report carries the demonstration mark only when the register has no business name; the
    // pane's own label does not show it.
    return m_register.businessName() ? registerName() : QStringLiteral("Centro · Caja 01 · Demostración");
}

void ZeltoCashView::refresh()
{
    m_registerLabel->setText(registerName());
    const std::optional<ZeltoShift>& shift = m_register.state().activeShift;
    // The shift opened or closed from the pane: its button goes with its
    // page, and the focus goes on to the new page's step, not to whatever
    // Tab finds first once its sheet has closed.
    const int page = shift ? 1 : 0;
    // focusWidget() answers the window's last focused child even while a sheet has the keyboard,
    // which is the usual case when a shift has just been opened or closed.
    const QWidget* focus = window()->focusWidget();
    // Worked out before the page changes, since a stacked widget moves the focus itself when it
    // hides the page that had it. The focus is moved only if it was on the page going away; a user
    // on the history button stays there.
    const bool focusLeaves = m_content->currentIndex() != page && focus && m_content->currentWidget()->isAncestorOf(focus);
    m_content->setCurrentIndex(page);
    if (focusLeaves)
        focusNextStep();
    // Page 1 keeps its old figures while it is hidden; the lines below rewrite them once a shift
    // is open again.
    if (!shift)
        return;
    m_openedAt->setText(abbreviatedDateTime(shift->openedAt));
    const Summary figures = summary(*shift);
    m_opening->setText(ZeltoMoney::formatted(figures.openingCents));
    m_cashSales->setText(ZeltoMoney::formatted(figures.cashSalesCents));
    m_netMovements->setText(ZeltoMoney::formatted(figures.netMovementsCents));
    m_expected->setText(ZeltoMoney::formatted(figures.expectedCents));

    // Newest first, as the shift holds them.
    m_movements->setVisible(!shift->movements.empty());
    m_movements->setRowCount(int(shift->movements.size()));
    int row = 0;
    for (const ZeltoCashMovement& movement : shift->movements) {
        m_movements->setItem(row, 0, item(title(movement.kind)));
        QTableWidgetItem* reason = item(movement.reason);
        reason->setToolTip(movement.reason);
        m_movements->setItem(row, 1, reason);
        m_movements->setItem(row, 2, item(ZeltoMoney::formatted(movement.amountCents), Qt::AlignRight | Qt::AlignVCenter));
        ++row;
    }
}

void ZeltoCashView::focusNextStep()
{
    // Must follow setCurrentIndex(), or the button of the page being left would get the focus.
    m_nextSteps.value(m_content->currentIndex())->setFocus(Qt::OtherFocusReason);
}

void ZeltoCashView::present(QDialog* sheet)
{
    // Callers test m_operation before they build a sheet, so it is set here for all of them.
    m_operation = sheet;
    // Cleared as soon as the sheet goes away, whatever closed it.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_operation == sheet)
            m_operation = nullptr;
        // The sheet is the sender of this signal, so it is deleted later rather than destroyed in
        // the middle of its own call.
        sheet->deleteLater();
    });
    sheet->open();
}

void ZeltoCashView::openEntry(bool opening)
{
    if (m_operation)
        return;
    // An opening uses only the amount. Whatever the register throws passes through to
    // CashSheet::save(), which shows it; the pane's figures follow from stateChanged.
    auto save = [this, opening](ZeltoCashMovement::Kind kind, int64_t cents, const QString& reason) {
        if (opening)
            m_register.openShift(cents);
        else
            m_register.moveCash(kind, cents, reason);
    };
    present(new CashSheet(opening, save, this));
}

void ZeltoCashView::prepareClose()
{
    const std::optional<ZeltoShift>& shift = m_register.state().activeShift;
    // With no shift there is nothing to close, and the test also guards the dereference below.
    if (m_operation || !shift)
        return;
    // The expected cash as the pane shows it now; the store decides again
    // against its own figure when it closes.
    auto* closing = new ZeltoCashClosingView(m_register, shift->id, summary(*shift).expectedCents, this);
    // Closed: its figures follow at once, with the report to print, once
    // the closing sheet has gone.
    connect(closing, &QDialog::accepted, this, [this, id = shift->id] {
        // Queued because showClosed() gives up while m_operation is set, and the slot that clears
        // it belongs to the same closing of the sheet and may not have run yet. The id is captured
        // by value: the shift it came from is part of the state that the close changes.
        QMetaObject::invokeMethod(this, [this, id] { showClosed(id); }, Qt::QueuedConnection);
    });
    present(closing);
}

void ZeltoCashView::showClosed(const QUuid& shiftID)
{
    // By the time the queued call runs another sheet may be open; that one is left alone.
    if (m_operation)
        return;
    const std::vector<ZeltoShift>& closed = m_register.state().closedShifts;
    // Found by id and not taken as the first of the list, so a close made in between cannot show
    // the wrong shift.
    const auto found =
        std::find_if(closed.begin(), closed.end(), [&](const ZeltoShift& shift) { return shift.id == shiftID; });
    if (found == closed.end())
        return;
    present(new ZeltoCashClosureDetails(*found, m_register, reportName(), m_reportFactory, this,
                                        ZeltoCashClosureDetails::Purpose::justClosed));
}

void ZeltoCashView::openHistory()
{
    if (m_operation)
        return;
    // The history gets reportName() as it is now; a sheet already open keeps the name it was
    // given.
    present(new HistorySheet(m_register, reportName(), m_reportFactory, this));
}

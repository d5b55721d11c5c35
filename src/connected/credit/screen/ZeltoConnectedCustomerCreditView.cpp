/*
 * Draws one customer's account at the register and lets the operator take a payment, settle an
 * unclear one, refresh and open the PDF. Widgets are built once; after that render() redraws them
 * from the model's state plus the screen's own m_error and m_previewing, and it runs on each
 * `changed` signal and after local edits. The two tables hold no rows of their own: they point at
 * vectors inside the model's state, so render() must hand them fresh pointers whenever that state
 * changes. Buttons start static coroutines that hold the view through a QPointer and test it again
 * after waiting before they touch a widget. While one of them is under way, mayClose() keeps the
 * containing window open.
 */
#include "connected/credit/screen/ZeltoConnectedCustomerCreditView.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/orders/wire/ZeltoConnectedTypedAmount.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoProgressRing.h"
#include "ui/ZeltoTable.h"
#include "ui/ZeltoTabOrder.h"

using View = ZeltoConnectedCustomerCreditView;
using Statement = ZeltoConnectedCustomerCreditStatement;
using Receipt = ZeltoConnectedCustomerCreditReceipt;
namespace W = ZeltoOperationWidgets;
namespace Methods = ZeltoConnectedCustomerCreditMethods;

namespace {

// Rows drawn only as they scroll into view: a statement or a journal may
// hold thousands. `cell` gives a row's text in a column.
template <class Row>
class RowsModel final : public QAbstractTableModel {
public:
    using Cell = QString (*)(const View& view, const Row& row, int column);

    // The number of titles sets the number of columns, and `rightAligned` holds zero-based column
    // indexes: {2, 3, 4} puts the third to fifth columns on the right. The titles are kept as bare
    // pointers, so they must be string literals or live as long as the model. `view` is kept by
    // reference for formatting.
    RowsModel(const View& view, std::vector<const char*> titles, std::vector<int> rightAligned, Cell cell, QObject* parent)
        : QAbstractTableModel(parent), m_view(view), m_titles(std::move(titles)), m_rightAligned(std::move(rightAligned)),
          m_cell(cell)
    {
    }

    // Points the table at another vector without copying it. The vector must stay alive and
    // unchanged until the next reset, because data() reads straight from it; null empties the
    // table.
    void reset(const std::vector<Row>* rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent means a cell is being asked for children, and a flat table has none.
        return parent.isValid() || !m_rows ? 0 : int(m_rows->size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_titles.size()); }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QString::fromUtf8(m_titles[size_t(section)]);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Alignment is answered before the role filter below, which would otherwise drop it.
        if (role == Qt::TextAlignmentRole) {
            const bool right = std::find(m_rightAligned.begin(), m_rightAligned.end(), index.column()) != m_rightAligned.end();
            return right ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        }
        // The same text serves the cell, the screen reader and the tooltip, so a value cut short
        // by a narrow column can still be read in full.
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
            return {};
        // There is no bounds or null check here: it relies on rowCount() giving 0 without rows,
        // and on reset() being called whenever the vector changes.
        return m_cell(m_view, (*m_rows)[size_t(index.row())], index.column());
    }

private:
    const View& m_view;
    std::vector<const char*> m_titles;
    std::vector<int> m_rightAligned;
    Cell m_cell;
    const std::vector<Row>* m_rows = nullptr;
};

using OrdersModel = RowsModel<Statement::Order>;
using ReceiptsModel = RowsModel<Receipt>;

// The column numbers follow the order of the titles given to OrdersModel in build(); moving a
// title means moving its case too. The last column, 4, falls to the default.
QString orderCell(const View& view, const Statement::Order& order, int column)
{
    switch (column) {
    case 0:
        return order.orderNumber;
    case 1:
        return view.dateText(order.date);
    case 2:
        return view.money(order.totalCents);
    case 3:
        return view.money(order.paidCents);
    default:
        return view.money(order.remainingCents);
    }
}

// Column numbers follow the titles given to ReceiptsModel in build(). The first column packs
// method, folio and, when there is one, the reference into a single line; the fourth lists where
// the money went.
QString receiptCell(const View& view, const Receipt& receipt, int column)
{
    switch (column) {
    case 0: {
        QString text = Methods::title(receipt.method) + QStringLiteral(" · Folio ") + receipt.id();
        if (receipt.reference && !receipt.reference->isEmpty())
            text += QStringLiteral(" · Referencia ") + *receipt.reference;
        return text;
    }
    case 1:
        return view.dateText(receipt.createdAt);
    case 2:
        return view.money(receipt.amountCents);
    case 3: {
        QStringList parts;
        // Both values go into one arg() call, which replaces them in a single pass, so a "%2"
        // inside an order number is not taken for a placeholder.
        for (const Receipt::Allocation& allocation : receipt.appliedOrders)
            parts << QStringLiteral("%1: %2").arg(allocation.orderNumber, view.money(allocation.amountCents));
        // The part that went to the account rather than to an order comes last, and is left out
        // when zero. A payment of 10000 cents with 7000 on one order and 3000 standalone reads as
        // two entries joined by a comma.
        if (receipt.standaloneAmountCents >= 1)
            parts << QStringLiteral("Aplicado a saldo de cuenta: ") + view.money(receipt.standaloneAmountCents);
        return parts.join(QStringLiteral(", "));
    }
    default:
        return view.money(receipt.customerBalanceCents);
    }
}

// Adds a titled row to `column` and returns the label holding its amount, still empty, for
// renderStatement() to fill.
QLabel* amountValue(QVBoxLayout* column, const QString& title, QWidget* parent)
{
    QLabel* value = nullptr;
    // In the face of the orders' table under it, whose digits already line
    // up: a fixed-width face would set the summary apart from the table.
    column->addWidget(W::amountRow(title, QString(), parent, nullptr, &value));
    return value;
}

}  // namespace

View::ZeltoConnectedCustomerCreditView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    // The transport is dereferenced here, so Inputs must carry one. The model is a child of this
    // view and is created before anything that reads its state.
    m_model = new Model(m_inputs.documentID, m_inputs.scope, *m_inputs.transport, m_inputs.journal,
                        m_inputs.uiTesting, this);
    // The widgets must exist before `changed` is connected, since render() uses them without null
    // checks. The closing render() draws the initial state, for which no signal has been received.
    build();
    connect(m_model, &Model::changed, this, &View::render);
    render();
}

View::~ZeltoConnectedCustomerCreditView()
{
    // The QPointer reads as null if the window was destroyed first, so there is nothing to detach
    // from in that case.
    if (m_window)
        m_window->removeEventFilter(this);
}

std::optional<int64_t> View::cents(const QString& text)
{
    return ZeltoConnectedTypedAmount::cents(text);
}

// Uses the statement's currency and locale. A pending payment can be on screen before a statement
// has been read, and its amount then takes the default format.
QString View::money(int64_t cents) const
{
    const auto& statement = m_model->state().statement;
    if (!statement)
        return ZeltoMoney::formatted(cents);
    return ZeltoMoney::formatted(cents, statement->currency, statement->locale);
}

// Formats a service time for the table cells and remembers the last time zone used. The cache
// members are mutable because drawing calls this through a const reference.
QString View::dateText(const QString& raw) const
{
    const std::optional<QDateTime> moment = ZeltoConnectedOrderWire::date(raw);
    if (!moment)
        return raw;
    const auto& statement = m_model->state().statement;
    // Rows ask for their dates as they are drawn: the zone is looked up
    // once per statement's zone name, not once per row.
    const QString name = statement ? statement->timezone : QString();
    // Without a statement the name is empty, and so is m_zoneName at the start; the test on m_zone
    // is what makes the first call look the zone up.
    if (!m_zone || m_zoneName != name) {
        const QTimeZone named(name.toUtf8());
        // A name Qt does not recognise falls back to the register's own zone, and that result is
        // cached under the name too, so it is not looked up again for each row.
        m_zone = statement && named.isValid() ? named : QTimeZone::systemTimeZone();
        m_zoneName = name;
    }
    // Mexican Spanish, also the choice when there is no statement, takes the application's own
    // abbreviated format; other locales take Qt's short one.
    if (!statement || statement->locale == u"es_MX")
        return W::abbreviatedDateTime(ZeltoDate::fromDateTime(*moment), *m_zone);
    return QLocale(statement->locale).toString(moment->toTimeZone(*m_zone), QLocale::ShortFormat);
}

bool View::mayClose() const
{
    // Both flags are needed: the model knows nothing of the PDF, which runs through a callback of
    // the view and is tracked by m_previewing.
    return !m_model->state().busy && !m_previewing;
}

View::Method View::method() const
{
    // Index 1 is the transfer because build() adds cash first and transfer second. Any other
    // index, including -1 for no selection, counts as cash.
    return m_method->currentIndex() == 1 ? Method::transfer : Method::cash;
}

// Decides whether the pay button is enabled, and paying() asks again before sending. With a debt
// of 50000 cents, an amount of 20000 with 50000 received in cash passes, while an amount of 50001
// fails however much was received.
bool View::valid() const
{
    const Model::State& state = m_model->state();
    if (!state.canPay() || !m_confirmed->isChecked())
        return false;
    const std::optional<int64_t> amount = cents(m_amount->text());
    if (!amount || *amount < 1 || !state.statement || *amount > state.statement->summary.totalDebtCents)
        return false;
    // A transfer is judged by its trimmed reference alone; what was typed as cash received is
    // hidden then and is not looked at.
    if (method() == Method::transfer)
        return ZeltoConnectedCustomerCreditIntent::validReference(m_reference->text().trimmed());
    const std::optional<int64_t> received = cents(m_received->text());
    // Receiving more than the amount is allowed, and the difference is shown as change. An empty
    // or unreadable field fails.
    return received && *received >= *amount;
}

// Creates all the widgets once and wires their signals. Texts, visibility and enabled states that
// depend on the account are left to render(), so a widget added here whose look varies needs its
// line there.
void View::build()
{
    setMinimumSize(600, 570);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(15);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(W::heading(QStringLiteral("Estado de cuenta"), W::TextSize::title2, this));
    m_name = W::secondaryLine(QString(), this);
    ZeltoAccessibility::identify(m_name, QStringLiteral("zelto-customer-credit-name"));
    titles->addWidget(m_name);
    header->addLayout(titles, 1);
    m_spinner = new ZeltoProgressRing(this);
    header->addWidget(m_spinner, 0, Qt::AlignTop);
    m_refresh = new QPushButton(this);
    m_refresh->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("arrow.clockwise")));
    m_refresh->setToolTip(QStringLiteral("Actualizar estado de cuenta"));
    m_refresh->setAutoDefault(false);
    ZeltoAccessibility::identify(m_refresh, QStringLiteral("zelto-customer-credit-refresh"),
                                 QStringLiteral("Actualizar estado de cuenta"));
    // The coroutine starts at once and its task is not kept; passing the view as a QPointer lets
    // it notice that the screen has gone.
    connect(m_refresh, &QPushButton::clicked, this, [this] { refreshing(this, true); });
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    column->addLayout(header);

    m_body = new QStackedWidget(this);
    // The loading page must be added first: render() selects it by index 0 and the scrolling
    // content by index 1.
    m_body->addWidget(new ZeltoCenteredLoading(QStringLiteral("Consultando estado de cuenta…"), m_body));
    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 3, 0);
    sections->setSpacing(17);

    m_failure = W::failureLabel(content);
    ZeltoAccessibility::identify(m_failure, QStringLiteral("zelto-customer-credit-failure"));
    sections->addWidget(m_failure);

    m_message = new QLabel(content);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #248a3d;"));
    ZeltoAccessibility::identify(m_message, QStringLiteral("zelto-customer-credit-message"));
    sections->addWidget(m_message);
    // The row and its value label are kept apart: render() hides the whole row but writes only
    // into the label.
    m_change = W::amountRow(QStringLiteral("Cambio entregado"), QString(), content, nullptr, &m_changeValue);
    ZeltoAccessibility::identify(m_changeValue, QStringLiteral("zelto-customer-credit-change"),
                                 QStringLiteral("Cambio entregado"));
    sections->addWidget(m_change);

    // The statement.
    m_statement = new QWidget(content);
    auto* statement = new QVBoxLayout(m_statement);
    statement->setContentsMargins(0, 0, 0, 0);
    statement->setSpacing(12);
    m_business = W::secondaryLine(QString(), m_statement);
    statement->addWidget(m_business);
    m_customerReference = W::amountRow(QStringLiteral("Referencia del cliente"), QString(), m_statement, nullptr,
                                       &m_customerReferenceValue);
    statement->addWidget(m_customerReference);
    auto* summary = new QGroupBox(m_statement);
    auto* amounts = new QVBoxLayout(summary);
    amounts->setSpacing(8);
    m_outstanding = amountValue(amounts, QStringLiteral("Saldo en pedidos"), summary);
    m_balance = amountValue(amounts, QStringLiteral("Saldo adicional de cuenta"), summary);
    amounts->addWidget(W::divider(summary));
    m_total = amountValue(amounts, QStringLiteral("Deuda total"), summary);
    m_total->setFont(W::styled(m_total->font(), 1.0, QFont::DemiBold));
    ZeltoAccessibility::identify(m_total, QStringLiteral("zelto-customer-credit-total"), QStringLiteral("Deuda total"));
    statement->addWidget(summary);
    statement->addWidget(W::heading(QStringLiteral("Pedidos con saldo"), W::TextSize::callout, m_statement));
    m_noOrders = W::secondaryLine(QStringLiteral("Sin pedidos con saldo."), m_statement);
    statement->addWidget(m_noOrders);
    m_orders = zeltoTable<QTableView>(m_statement);
    // The titles, the right-aligned indexes and orderCell share one column order. The model
    // belongs to the table, and renderStatement() casts it back to OrdersModel, so the type set
    // here must match.
    m_orders->setModel(
        new OrdersModel(*this, {"Pedido", "Fecha", "Total", "Pagado", "Saldo"}, {2, 3, 4}, orderCell, m_orders));
    m_orders->verticalHeader()->hide();
    m_orders->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_orders->setSelectionMode(QAbstractItemView::NoSelection);
    m_orders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_orders->setMinimumHeight(160);
    ZeltoAccessibility::identify(m_orders, QStringLiteral("zelto-customer-credit-orders"), QStringLiteral("Pedidos"));
    statement->addWidget(m_orders);
    sections->addWidget(m_statement);

    // The unclear payment: this operator's, or another's that blocks.
    m_pending = new QGroupBox(QStringLiteral("Abono pendiente de confirmación"), content);
    auto* pending = new QVBoxLayout(m_pending);
    m_pendingTitle = new QLabel(m_pending);
    m_pendingTitle->setWordWrap(true);
    pending->addWidget(m_pendingTitle);
    auto* pendingRow = new QHBoxLayout;
    // The row starts without text; its title label will show the payment method and its value
    // label the amount.
    pendingRow->addWidget(W::amountRow(QString(), QString(), m_pending, &m_pendingMethod, &m_pendingAmount), 1);
    m_recover = new QPushButton(QStringLiteral("Consultar abono"), m_pending);
    m_recover->setAutoDefault(false);
    ZeltoAccessibility::identify(m_recover, QStringLiteral("zelto-customer-credit-recover"));
    // This button and the resend one share a coroutine; the flag tells whether the payment is only
    // looked up or sent again.
    connect(m_recover, &QPushButton::clicked, this, [this] { recovering(this, false); });
    pendingRow->addWidget(m_recover);
    m_resend = new QPushButton(QStringLiteral("Reenviar abono"), m_pending);
    m_resend->setAutoDefault(false);
    ZeltoAccessibility::identify(m_resend, QStringLiteral("zelto-customer-credit-resend"));
    connect(m_resend, &QPushButton::clicked, this, [this] { recovering(this, true); });
    pendingRow->addWidget(m_resend);
    pending->addLayout(pendingRow);
    sections->addWidget(m_pending);

    // The payment form.
    m_form = new QGroupBox(QStringLiteral("Abonar a la cuenta"), content);
    auto* form = new QVBoxLayout(m_form);
    form->setSpacing(11);
    form->addWidget(
        W::secondary(QStringLiteral("Quembino aplica el abono a las deudas más antiguas y registra la distribución."), m_form));
    m_fields = new QWidget(m_form);
    auto* fields = new QFormLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    m_amount = new QLineEdit(m_fields);
    ZeltoAccessibility::identify(m_amount, QStringLiteral("zelto-customer-credit-payment-amount"),
                                 QStringLiteral("Importe a abonar"));
    // The statement read, it opens on the payment.
    ZeltoTabOrder::openOn(m_amount);
    fields->addRow(QStringLiteral("Importe a abonar"), m_amount);
    m_method = new QComboBox(m_fields);
    // The order of these two items is what method() reads by index.
    m_method->addItem(Methods::title(Method::cash));
    m_method->addItem(Methods::title(Method::transfer));
    ZeltoAccessibility::identify(m_method, QStringLiteral("zelto-customer-credit-method"), QStringLiteral("Método"));
    fields->addRow(QStringLiteral("Método"), m_method);
    m_referenceTitle = new QLabel(QStringLiteral("Referencia de transferencia"), m_fields);
    m_reference = new QLineEdit(m_fields);
    ZeltoAccessibility::identify(m_reference, QStringLiteral("zelto-customer-credit-reference"),
                                 QStringLiteral("Referencia de transferencia"));
    fields->addRow(m_referenceTitle, m_reference);
    m_receivedTitle = new QLabel(QStringLiteral("Efectivo recibido"), m_fields);
    m_received = new QLineEdit(m_fields);
    ZeltoAccessibility::identify(m_received, QStringLiteral("zelto-customer-credit-received"),
                                 QStringLiteral("Efectivo recibido"));
    fields->addRow(m_receivedTitle, m_received);
    // The change's row keeps its place while cash is taken: nothing under
    // it moves, or slips out of view, as it appears.
    m_formChangeSlot = new QWidget(m_fields);
    auto* changeSlot = new QVBoxLayout(m_formChangeSlot);
    changeSlot->setContentsMargins(0, 0, 0, 0);
    m_formChange = W::amountRow(QStringLiteral("Cambio"), QString(), m_formChangeSlot, nullptr, &m_formChangeValue);
    ZeltoAccessibility::identify(m_formChangeValue, QStringLiteral("zelto-customer-credit-form-change"),
                                 QStringLiteral("Cambio"));
    // Retaining the size only works while the slot around the row is itself visible; render()
    // hides the slot for a transfer, and then the space is given up.
    QSizePolicy kept = m_formChange->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    m_formChange->setSizePolicy(kept);
    changeSlot->addWidget(m_formChange);
    fields->addRow(m_formChangeSlot);
    m_confirmed = new QCheckBox(QStringLiteral("Confirmo que recibí este pago"), m_fields);
    ZeltoAccessibility::identify(m_confirmed, QStringLiteral("zelto-customer-credit-confirmed"),
                                 QStringLiteral("Confirmo que recibí este pago"));
    fields->addRow(m_confirmed);
    form->addWidget(m_fields);
    m_shiftNotice = W::secondary(
        QStringLiteral("Se necesita un turno abierto y permisos de cobro para aplicar el abono."), m_form);
    form->addWidget(m_shiftNotice);
    m_pay = W::prominentButton(QStringLiteral("Registrar abono"), m_form);
    ZeltoAccessibility::identify(m_pay, QStringLiteral("zelto-customer-credit-pay"));
    connect(m_pay, &QPushButton::clicked, this, [this] { paying(this); });
    form->addWidget(m_pay, 0, Qt::AlignLeft);
    sections->addWidget(m_form);
    // What the cashier confirmed is what was on the form: any edit asks again.
    for (QLineEdit* edit : {m_amount, m_received, m_reference})
        connect(edit, &QLineEdit::textEdited, this, [this] { unconfirm(); });
    // `activated` fires for a choice by the user, not for one made in code, just as `textEdited`
    // does for the fields above. So clearFields() can empty the fields without setting off
    // unconfirm().
    connect(m_method, &QComboBox::activated, this, [this] { unconfirm(); });
    // The tick is part of valid(), so the pay button has to be worked out again when it changes.
    connect(m_confirmed, &QCheckBox::toggled, this, &View::render);

    m_receipts = new QWidget(content);
    auto* receipts = new QVBoxLayout(m_receipts);
    receipts->setContentsMargins(0, 0, 0, 0);
    receipts->setSpacing(9);
    QLabel* receiptsTitle = W::heading(QStringLiteral("Comprobantes de esta caja"), W::TextSize::callout, m_receipts);
    ZeltoAccessibility::identify(receiptsTitle, QStringLiteral("zelto-customer-credit-receipts"));
    receipts->addWidget(receiptsTitle);
    m_receiptList = zeltoTable<QTableView>(m_receipts);
    // The fourth column, where the payment was applied, is a list in words and stays on the left;
    // only the two amounts at 2 and 4 go to the right. renderReceipts() relies on this model type.
    m_receiptList->setModel(new ReceiptsModel(
        *this, {"Abono", "Fecha", "Importe", "Aplicado", "Saldo al aplicar el abono"}, {2, 4}, receiptCell, m_receiptList));
    m_receiptList->verticalHeader()->hide();
    m_receiptList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_receiptList->setSelectionMode(QAbstractItemView::NoSelection);
    m_receiptList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_receiptList->setMinimumHeight(180);
    ZeltoAccessibility::identify(m_receiptList, QStringLiteral("zelto-customer-credit-receipt-list"),
                                 QStringLiteral("Abonos"));
    receipts->addWidget(m_receiptList);
    sections->addWidget(m_receipts);
    sections->addStretch(1);

    scroll->setWidget(content);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    column->addWidget(W::divider(this));
    auto* footer = new QHBoxLayout;
    m_pdf = new QPushButton(QStringLiteral("Ver estado de cuenta PDF"), this);
    m_pdf->setAutoDefault(false);
    ZeltoAccessibility::identify(m_pdf, QStringLiteral("zelto-customer-credit-pdf"));
    connect(m_pdf, &QPushButton::clicked, this, [this] { previewingPDF(this); });
    footer->addWidget(m_pdf);
    footer->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    m_close->setAutoDefault(false);
    ZeltoAccessibility::identify(m_close, QStringLiteral("zelto-customer-credit-close"));
    // Closes the window around the view, not the view itself when it is its own window. render()
    // also disables the button while something runs.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (mayClose() && window() != this)
            window()->close();
    });
    footer->addWidget(m_close);
    column->addLayout(footer);
}

// Redraws the whole screen from the current state, so callers need not know which part changed. It
// leaves the typed text alone and may run at any moment while the operator is typing.
void View::render()
{
    const Model::State& state = m_model->state();
    const bool busy = state.busy || m_previewing;
    // The loading page covers only a first read with nothing to show. A later refresh keeps the
    // old statement in view, and an unclear payment is shown even before a statement arrives.
    const bool loading = !state.statement && state.busy && !state.pending && !state.otherPending;
    m_body->setCurrentIndex(loading ? 0 : 1);
    m_spinner->setVisible(busy);
    m_refresh->setEnabled(!busy);
    m_name->setText(state.statement ? state.statement->customer.name : QString());
    m_name->setVisible(state.statement.has_value());

    // A failure of the view's own actions hides the model's until it is cleared, which each
    // button's action does when it starts.
    const std::optional<QString> failure = m_error ? m_error : state.failure;
    W::showFailure(m_failure, failure.value_or(QString()));
    m_message->setText(state.message.value_or(QString()));
    m_message->setVisible(state.message.has_value());
    // Change is announced only along with a success message and from one cent up, so an exact
    // payment shows no row.
    const bool change = state.message && state.changeCents && *state.changeCents >= 1;
    m_change->setVisible(change);
    if (change)
        m_changeValue->setText(money(*state.changeCents));

    renderStatement();

    // The operator's own unclear payment wins over one from elsewhere when both exist.
    const std::optional<ZeltoConnectedCustomerCreditJournal::Pending>& pending =
        state.pending ? state.pending : state.otherPending;
    m_pending->setVisible(pending.has_value());
    if (pending) {
        m_pendingTitle->setText(state.pending ? QString()
                                              : QStringLiteral("Abono de otra caja u operador pendiente de confirmación"));
        m_pendingTitle->setVisible(!state.pending);
        m_pendingAmount->setText(money(pending->input.amountCents));
        // A screen reader would otherwise meet a bare amount, so the label is named after the
        // payment method.
        m_pendingAmount->setAccessibleName(Methods::title(pending->input.method));
        m_pendingMethod->setText(Methods::title(pending->input.method));
    }
    m_recover->setEnabled(!busy);
    // Resending is offered only for the operator's own payment and only when the model permits it;
    // a payment from elsewhere can just be looked up.
    m_resend->setVisible(state.pending && state.resendable);
    m_resend->setEnabled(!busy);

    // An unclear payment of either kind hides the form, so a second payment cannot be entered over
    // it. With no debt there is nothing to pay and the form is hidden as well.
    const bool form = !pending && state.statement && state.statement->summary.totalDebtCents >= 1;
    m_form->setVisible(form);
    m_fields->setEnabled(state.canPay() && !m_previewing);
    const bool transfer = method() == Method::transfer;
    m_referenceTitle->setVisible(transfer);
    m_reference->setVisible(transfer);
    m_receivedTitle->setVisible(!transfer);
    m_received->setVisible(!transfer);
    const std::optional<int64_t> amount = cents(m_amount->text());
    const std::optional<int64_t> received = cents(m_received->text());
    // With 15000 cents to pay and 20000 received, the row shows 5000. With less received than due
    // the row hides but keeps its height.
    const bool formChange = !transfer && amount && received && *received >= *amount;
    m_formChangeSlot->setVisible(!transfer);
    m_formChange->setVisible(formChange);
    if (formChange)
        m_formChangeValue->setText(money(*received - *amount));
    m_shiftNotice->setVisible(!state.shiftID);
    // valid() already covers the model's side through canPay(); the PDF is unknown to the model
    // and needs its own test.
    m_pay->setEnabled(valid() && !m_previewing);

    renderReceipts();
    // The button needs both a way to show the PDF and a statement to show.
    m_pdf->setVisible(bool(m_inputs.onPDF) && state.statement.has_value());
    m_pdf->setEnabled(!busy);
    m_close->setEnabled(!busy);
}

void View::renderStatement()
{
    const auto& statement = m_model->state().statement;
    m_statement->setVisible(statement.has_value());
    auto* orders = static_cast<OrdersModel*>(m_orders->model());
    if (!statement) {
        // The vector the table pointed at belonged to a statement that is no longer there, so the
        // pointer must be dropped, not just the table hidden.
        orders->reset(nullptr);
        return;
    }
    m_business->setText(statement->business.name + QStringLiteral(" · ") + statement->business.branchName);
    const bool reference = statement->customer.reference && !statement->customer.reference->isEmpty();
    m_customerReference->setVisible(reference);
    m_customerReferenceValue->setText(reference ? *statement->customer.reference : QString());
    m_outstanding->setText(money(statement->summary.orderOutstandingCents));
    m_balance->setText(money(statement->summary.accountBalanceCents));
    m_total->setText(money(statement->summary.totalDebtCents));
    m_noOrders->setVisible(statement->orders.empty());
    m_orders->setVisible(!statement->orders.empty());
    // Hands over the address of the vector in the model's state. The reset is repeated on every
    // render because a new statement may have replaced the old one.
    orders->reset(&statement->orders);
}

void View::renderReceipts()
{
    const std::vector<Receipt>& receipts = m_model->state().receipts;
    m_receipts->setVisible(!receipts.empty());
    // The receipts vector is part of the state itself, not of an optional, so an empty list needs
    // no null here.
    static_cast<ReceiptsModel*>(m_receiptList->model())->reset(&receipts);
}

void View::clearFields()
{
    m_amount->clear();
    m_received->clear();
    m_reference->clear();
    m_confirmed->setChecked(false);
    // Clearing the tick renders only if it was set, and clearing the fields from code signals
    // nothing this view listens to; this call covers those cases.
    render();
}

// Withdraws the confirmation after an edit. The explicit render() is needed when the box was
// already clear: no toggle is signalled then, yet the change and the pay button depend on the new
// text.
void View::unconfirm()
{
    m_confirmed->setChecked(false);
    render();
}

void View::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    render();
}

void View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view may have been moved to another window since it was last shown, so the filter
    // follows it. A view that is its own window has none around it to watch.
    if (window() != this && m_window != window()) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    // Showing the view again, after being hidden for example, does not load again: exchange()
    // returns the previous value, which is false only the first time.
    if (std::exchange(m_started, true))
        return;
    refreshing(this, false);
}

bool View::eventFilter(QObject* watched, QEvent* event)
{
    // The window showing the account waits for the payment, the look-up or
    // the PDF under way: closing it would leave the cashier without their
    // outcome.
    if (watched == m_window && !mayClose()) {
        if (event->type() == QEvent::Close) {
            // Returning true stops the event from reaching the window, but a close event counts as
            // accepted unless ignored, so both steps are needed to refuse it.
            event->ignore();
            return true;
        }
        // A QDialog answers Escape by dismissing itself, so the key is swallowed while an
        // operation runs.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The first load passes false and leaves m_error as it is; the refresh button passes true. Nothing
// touches the view after the wait, so it is not tested again.
QCoro::Task<> View::refreshing(QPointer<View> self, bool clearError)
{
    if (!self)
        co_return;
    if (clearError)
        self->setError(std::nullopt);
    auto loading = self->m_model->refresh();
    co_await loading;
}

// Sends the payment on the form. It ends in one of three ways: cancelled, with the form left as
// typed; failed, with the text shown and the fields kept; or done, with the form cleared and
// onChange called.
QCoro::Task<> View::paying(QPointer<View> self)
{
    if (!self || !self->valid())
        co_return;
    const std::optional<int64_t> amount = cents(self->m_amount->text());
    if (!amount)
        co_return;
    self->setError(std::nullopt);
    std::optional<QString> failure;
    try {
        // The fields are read before the wait, so later changes to the form do not affect the
        // payment being sent. The cash received is empty when its field does not read, as for a
        // transfer with nothing typed there.
        auto sending = self->m_model->pay(*amount, cents(self->m_received->text()), self->method(),
                                          self->m_reference->text(), self->m_confirmed->isChecked());
        co_await sending;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        // The text is only stored here; showing it waits for the test below that the view still
        // exists.
        failure = W::failureText(error);
    }
    // The view may have been destroyed during the wait, and from there on its members must not be
    // touched.
    if (!self)
        co_return;
    if (failure) {
        self->setError(failure);
        co_return;
    }
    self->clearFields();
    // The callback comes last, so nothing reads the view after it, whatever the owner does in
    // response.
    if (self->m_inputs.onChange)
        self->m_inputs.onChange();
}

// Looks up or resends the unclear payment and finishes as paying() does: a failure is shown and
// leaves the fields alone, while success clears the form and tells the owner.
QCoro::Task<> View::recovering(QPointer<View> self, bool resend)
{
    if (!self)
        co_return;
    self->setError(std::nullopt);
    std::optional<QString> failure;
    try {
        auto settling = resend ? self->m_model->resend() : self->m_model->recover();
        co_await settling;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = W::failureText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        self->setError(failure);
        co_return;
    }
    self->clearFields();
    if (self->m_inputs.onChange)
        self->m_inputs.onChange();
}

// Shows the PDF through the owner's callback. It starts only when the model is idle and no other
// preview runs, and m_previewing then blocks the other actions and the closing of the window.
QCoro::Task<> View::previewingPDF(QPointer<View> self)
{
    if (!self || !self->m_inputs.onPDF || self->m_model->state().busy || self->m_previewing)
        co_return;
    // Set before setError(), whose render() then disables the buttons and shows the spinner.
    self->m_previewing = true;
    self->setError(std::nullopt);
    std::optional<QString> failure;
    try {
        auto showing = self->m_inputs.onPDF();
        // Cancelling is caught below with an empty body instead of returning as in paying():
        // m_previewing still has to be cleared, or the window would stay locked.
        co_await showing;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = W::failureText(error);
    }
    if (!self)
        co_return;
    // Cleared before setError() so that its render() enables the buttons again; without a failure,
    // that call just leaves the error empty.
    self->m_previewing = false;
    self->setError(failure);
}

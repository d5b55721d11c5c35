/*
 * Shows the model's delivery orders in a dialog, with a list on one side and the chosen order's
 * facts and action buttons on the other. Every change of the model runs render, which picks the
 * page to show, then lets renderList settle m_selection, then lets renderDetail draw that order.
 * An action button leads through choose to a confirmation, and only its confirm button calls the
 * model's act. The orders stay in the model; the dialog keeps just the chosen id and a copy of
 * what the detail last showed.
 */
#include "connected/orders/screen/ZeltoConnectedDeliveryInbox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QAbstractListModel>
#include <QVBoxLayout>

#include "connected/orders/screen/ZeltoConnectedInboxParts.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTabOrder.h"

using Inbox = ZeltoConnectedDeliveryInbox;
using Order = ZeltoConnectedDeliveryOrder;
using Action = ZeltoConnectedDeliveryAction;
namespace P = ZeltoConnectedInboxParts;
namespace W = ZeltoOperationWidgets;

namespace {

// Carries the order's id, so that a selected row can be turned into an order without relying on
// its position.
constexpr int kIdRole = Qt::UserRole + 1;

}  // namespace

// The listed orders, two lines each (reference, status), made into text
// only for the rows the list draws: a busy branch lists thousands. It reads
// the model's orders in place, and is reset in the same turn as they change.
class ZeltoConnectedDeliveryInbox::OrderList final : public QAbstractListModel {
public:
    OrderList(const ZeltoConnectedDeliveryModel& model, QObject* parent) : QAbstractListModel(parent), m_model(model) {}

    const std::vector<Order>& orders() const { return m_model.state().orders; }
    // Follows a new listing of the model.
    void follow()
    {
        // A reset makes the view forget its current row, so it is done only when the listing
        // number differs and not on every change of the model.
        if (m_listing == m_model.state().listing)
            return;
        beginResetModel();
        m_listing = m_model.state().listing;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The list is flat: only the invisible root has rows, and a row has no children.
        return parent.isValid() ? 0 : int(orders().size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The rows are read live from the model, so an index made for a longer listing must be
        // caught here before it reaches the vector.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Order& order = orders()[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole:
            return QString(order.reference + QLatin1Char('\n') + Order::title(order.status));
        case Qt::AccessibleTextRole:
            return QString(order.reference + QStringLiteral(", ") + Order::title(order.status));
        case kIdRole:
            return order.id;
        default:
            return {};
        }
    }

private:
    const ZeltoConnectedDeliveryModel& m_model;
    std::optional<uint64_t> m_listing;
};

Inbox::ZeltoConnectedDeliveryInbox(Model& model, const QString& branchName, const std::optional<QString>& timeZone,
                                   QWidget* parent)
    : QDialog(parent), m_model(model)
{
    // An absent zone, or an identifier Qt does not know, gives way to the computer's own zone. The
    // times in the detail are all written in the zone chosen here.
    const QTimeZone tenantZone(timeZone.value_or(QString()).toUtf8());
    m_zone = timeZone && tenantZone.isValid() ? tenantZone : QTimeZone::systemTimeZone();
    setObjectName(QStringLiteral("zelto-connected-delivery-inbox"));
    setWindowTitle(QStringLiteral("Pedidos en línea"));
    setMinimumSize(640, 400);
    resize(790, 540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(W::heading(QStringLiteral("Pedidos en línea"), W::TextSize::title2, this));
    titles->addWidget(W::secondaryLine(QStringLiteral("Uber Eats · ") + branchName, this));
    header->addLayout(titles);
    header->addStretch(1);
    auto* progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("zelto-connected-delivery-progress"));
    // An empty range makes Qt draw a moving bar with no percentage, as the length of a read is not
    // known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(60, 8);
    // Its place is kept while it is hidden: the buttons beside it never move.
    QSizePolicy keep = progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progress->setSizePolicy(keep);
    header->addWidget(progress);
    m_refresh = P::button(QStringLiteral("Actualizar"), QStringLiteral("zelto-connected-delivery-refresh"), this);
    m_close = P::button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-delivery-close"), this);
    header->addWidget(m_refresh);
    header->addWidget(m_close);
    column->addLayout(header);
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model.refresh(); });
    connect(m_close, &QPushButton::clicked, this, &Inbox::reject);

    m_notice = W::secondary(QString(), this);
    m_notice->setObjectName(QStringLiteral("zelto-connected-delivery-notice"));
    column->addWidget(m_notice);

    m_content = new QStackedWidget(this);
    m_failure = P::failedRead(
        QStringLiteral("No se pudieron consultar los pedidos"), QStringLiteral("zelto-connected-delivery-failure"),
        QStringLiteral("zelto-connected-delivery-retry"), &m_failureText, &m_retry, m_content);
    m_content->addWidget(m_failure);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_model.refresh(); });

    m_split = new QWidget(m_content);
    m_split->setObjectName(QStringLiteral("zelto-connected-delivery-split"));
    auto* split = new QHBoxLayout(m_split);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(12);
    m_list = new QListView(m_split);
    m_list->setObjectName(QStringLiteral("zelto-connected-delivery-orders"));
    m_list->setAccessibleName(QStringLiteral("Pedidos"));
    ZeltoTabOrder::openOn(m_list);
    m_list->setMinimumWidth(210);
    m_list->setMaximumWidth(325);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(true);
    // Every row is two lines: its height is measured once, not per order.
    m_list->setUniformItemSizes(true);
    m_items = new OrderList(m_model, m_list);
    m_list->setModel(m_items);
    // The stretch factors 245 and 545 share the width. At the opening 790 pixels, 738 remain after
    // the two margins of 20 and the gap of 12, so the list gets about 229, within its limits of
    // 210 and 325.
    split->addWidget(m_list, 245);
    auto* detailHost = new QWidget(m_split);
    detailHost->setMinimumWidth(330);
    m_detailHost = new QVBoxLayout(detailHost);
    m_detailHost->setContentsMargins(0, 0, 0, 0);
    split->addWidget(detailHost, 545);
    m_content->addWidget(m_split);
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the earlier one would hear nothing.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (!current.isValid())
            return;
        const QString id = current.data(kIdRole).toString();
        // renderList sets m_selection before it moves the current row, so its own moves stop here
        // and only a choice made in the list draws the detail from this handler.
        if (m_selection == id)
            return;
        m_selection = id;
        renderDetail();
    });

    m_loading = new ZeltoCenteredLoading(QStringLiteral("Consultando pedidos…"), m_content);
    m_loading->setObjectName(QStringLiteral("zelto-connected-delivery-loading"));
    m_content->addWidget(m_loading);
    m_empty = W::emptyState(QStringLiteral("Sin pedidos en línea"),
                            QStringLiteral("Los pedidos de Uber Eats de esta sucursal aparecerán aquí."), nullptr, m_content);
    m_empty->setObjectName(QStringLiteral("zelto-connected-delivery-empty"));
    m_content->addWidget(m_empty);
    column->addWidget(m_content, 1);

    // Connected before the refresh, so that no change it causes is missed. The render in between
    // fills the dialog with what the model already holds.
    connect(&m_model, &Model::changed, this, &Inbox::render);
    render();
    m_model.refresh();
}

Inbox::~ZeltoConnectedDeliveryInbox() = default;

// Gives a copy of the chosen order, or of the first one when the choice is empty or no longer
// listed; nothing when there are no orders.
std::optional<Order> Inbox::selected() const
{
    const std::vector<Order>& orders = m_model.state().orders;
    if (orders.empty())
        return std::nullopt;
    for (const Order& order : orders)
        if (m_selection && order.id == *m_selection)
            return order;
    return orders.front();
}

QString Inbox::format(const QDateTime& moment) const
{
    return W::abbreviatedDateTime(ZeltoDate::fromDateTime(moment), m_zone);
}

// Escape, the window's close button and "Cerrar" all arrive here, so none of them can close the
// inbox while an action is being saved.
void Inbox::reject()
{
    if (m_model.state().acting)
        return;
    QDialog::reject();
}

// Closes even during an action, by calling QDialog::reject directly and passing over the check in
// reject above. An open confirmation is ended first, as cancelled: no button is clicked, so no
// action is sent.
void Inbox::closeNow()
{
    if (m_confirmation)
        m_confirmation->done(QMessageBox::Cancel);
    QDialog::reject();
}

void Inbox::render()
{
    const Model::State& state = m_model.state();
    // The bar has no field of its own and is found by its object name, so this string must stay
    // equal to the one set in the constructor.
    auto* progress = findChild<QProgressBar*>(QStringLiteral("zelto-connected-delivery-progress"));
    progress->setVisible(m_model.busy());
    progress->setAccessibleName(state.acting ? QStringLiteral("Guardando acción") : QStringLiteral("Actualizando pedidos"));
    m_refresh->setEnabled(!m_model.busy());
    m_retry->setEnabled(!m_model.busy());
    m_close->setEnabled(!state.acting);
    m_notice->setText(state.notice.value_or(QString()));
    m_notice->setVisible(state.notice.has_value());
    // The order of the cases matters. A failure covers even orders that are still held, and held
    // orders stay on screen during a new read; the loading page appears only when there is nothing
    // to show yet.
    if (state.failure) {
        m_failureText->setText(*state.failure);
        m_content->setCurrentWidget(m_failure);
    } else if (!state.orders.empty()) {
        m_content->setCurrentWidget(m_split);
    } else if (state.reading) {
        m_content->setCurrentWidget(m_loading);
    } else {
        m_content->setCurrentWidget(m_empty);
    }
    // The list goes first because it may replace m_selection, which renderDetail then reads
    // through selected.
    renderList();
    renderDetail();
}

void Inbox::renderList()
{
    // Must come before the current row is read, since a reset leaves the view without one. If the
    // chosen order was at row 3 and a new listing puts two orders ahead of it, the current row is
    // then -1, the search below finds row 5, and the choice is kept.
    m_items->follow();
    const std::vector<Order>& orders = m_items->orders();
    // The choice stays while its order is listed, else the first one. It is
    // looked for where the list already shows it before along the whole list:
    // this runs on every change of the model, and a busy branch lists thousands.
    const int current = m_list->currentIndex().row();
    const auto chosen = [&](size_t row) { return m_selection && row < orders.size() && orders[row].id == *m_selection; };
    std::optional<size_t> row;
    if (current >= 0 && chosen(size_t(current)))
        row = size_t(current);
    for (size_t at = 0; !row && m_selection && at < orders.size(); ++at)
        if (chosen(at))
            row = at;
    if (!row) {
        // The id is stored before the row is selected, so the selection handler sees no
        // difference. With no orders the choice is cleared and no row is set.
        m_selection = orders.empty() ? std::nullopt : std::optional<QString>(orders.front().id);
        if (!orders.empty())
            row = 0;
    }
    if (row && current != int(*row))
        m_list->setCurrentIndex(m_items->index(int(*row), 0));
}

// Compares what should be shown with m_shown and does the least that is needed: nothing, only the
// buttons' state, or a new detail widget. Rebuilding on every change would throw away the scroll
// position while someone is reading.
void Inbox::renderDetail()
{
    const std::optional<Order> shown = selected();
    std::optional<Detail> detail;
    if (shown) {
        detail = Detail{*shown, m_model.isVerifying(shown->id), {}};
        // One entry for each action of the status, in the order in which the buttons are made
        // further down, so position i means the same action in both.
        for (const Action action : Order::actions(shown->status))
            detail->offered.push_back(m_model.canAct(*shown, action));
    }
    // The second half also asks that a widget exists exactly when there is an order to show.
    if (detail == m_shown && (m_detail != nullptr) == detail.has_value())
        return;
    // Only what may be done changed (a read began or ended): the buttons
    // follow it, the rest stays as it is.
    if (detail && m_shown && m_detail && detail->order == m_shown->order && detail->verifying == m_shown->verifying) {
        // The order is unchanged and so is its status, hence the buttons on screen still match the
        // offered entries one to one.
        for (size_t i = 0; i < m_actions.size() && i < detail->offered.size(); ++i)
            if (m_actions[i])
                m_actions[i]->setEnabled(detail->offered[i]);
        m_shown = detail;
        return;
    }
    m_shown = detail;
    // These point at buttons inside the old detail, so they are dropped before that widget is
    // discarded.
    m_actions.clear();
    if (m_detail) {
        m_detailHost->removeWidget(m_detail);
        W::discard(m_detail);
        m_detail = nullptr;
    }
    if (!shown)
        return;
    const Order& order = *shown;
    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("zelto-connected-delivery-detail"));
    auto* column = new QVBoxLayout(m_detail);
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(m_detail);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the scroll area's width, so long texts have to wrap; there is no sideways
    // scrolling to reach them.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    auto* heading = new QHBoxLayout;
    QLabel* reference = W::heading(order.reference, W::TextSize::title2, body);
    reference->setWordWrap(true);
    heading->addWidget(reference, 1);
    heading->addWidget(W::secondaryLine(Order::title(order.status), body), 0, Qt::AlignTop);
    content->addLayout(heading);
    auto* facts = new QFormLayout;
    const auto fact = [&](const QString& title, const QString& value) {
        auto* label = new QLabel(title, body);
        facts->addRow(label, W::secondaryLine(value, body));
    };
    fact(QStringLiteral("Pago"), Order::title(order.payment));
    fact(QStringLiteral("Recibido"), format(order.receivedAt));
    // The deadline matters only until the order is answered, so other statuses leave it out even
    // when the order still has one.
    if (order.status == Order::Status::pending && order.respondBy)
        fact(QStringLiteral("Responder antes de"), format(*order.respondBy));
    if (order.folio)
        fact(QStringLiteral("Comanda"), QString::number(*order.folio));
    content->addLayout(facts);
    if (order.message)
        content->addWidget(W::secondary(*order.message, body));
    // This flag is part of the compared Detail, so when it changes the whole detail is rebuilt and
    // the line appears or goes.
    if (m_model.isVerifying(order.id)) {
        QLabel* verifying = W::secondary(QStringLiteral("Acción por verificar. Actualiza para consultar el mismo pedido."), body);
        verifying->setObjectName(QStringLiteral("zelto-connected-delivery-verifying"));
        content->addWidget(verifying);
    }
    if (!order.lines.empty()) {
        content->addWidget(W::divider(body));
        content->addWidget(W::label(QStringLiteral("Artículos"), W::TextSize::body, true, body));
        for (const Order::Line& line : order.lines) {
            // Both values are put in by one call, so a "%1" inside a product name stays as it is.
            // A quantity of 2 and the name "Agua" give "2 × Agua".
            QLabel* item = W::label(QStringLiteral("%1 × %2").arg(QString::number(line.quantity), line.name),
                                    W::TextSize::body, false, body);
            item->setWordWrap(true);
            content->addWidget(item);
            if (line.notes)
                content->addWidget(W::secondary(*line.notes, body));
        }
    }
    content->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The buttons sit below the scroll area and not in it, so they stay in view however many
    // articles the order has. A status without actions gets no bar.
    const std::vector<Action> actions = Order::actions(order.status);
    if (!actions.empty()) {
        column->addWidget(W::divider(m_detail));
        auto* bar = new QHBoxLayout;
        bar->addStretch(1);
        for (const Action action : actions) {
            QPushButton* button = P::button(title(action), QStringLiteral("zelto-connected-delivery-") + rawValue(action), m_detail);
            if (action != Action::reject)
                ZeltoRegisterStyle::makeProminent(button);
            // Never hidden: disabled while the model would refuse it.
            button->setEnabled(m_model.canAct(order, action));
            // The button holds its own copies of the order and action, so a press concerns the
            // order as it was drawn, whatever the model lists by then.
            connect(button, &QPushButton::clicked, this, [this, order, action] { choose(order, action); });
            bar->addWidget(button);
            m_actions.emplace_back(button);
        }
        column->addLayout(bar);
    }
    // Adding it to the layout gives the detail its parent. A widget added to a parent already on
    // screen starts hidden, hence the explicit show.
    m_detailHost->addWidget(m_detail);
    m_detail->show();
}

// Asks before acting, one question at a time. The model is consulted again here, and a refused
// press leaves m_decision untouched.
void Inbox::choose(const Order& order, Action action)
{
    if (m_confirmation || !m_model.canAct(order, action))
        return;
    m_decision = Decision{order, action};
    // Its parent is the inbox and not the detail, so a model change that rebuilds the detail
    // leaves the question open.
    auto* dialog = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Confirmar acción"), QStringLiteral("Confirmar acción"),
                                   QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("zelto-connected-delivery-confirmation"));
    dialog->setInformativeText(order.reference + QStringLiteral(" · ") + explanation(action));
    QPushButton* confirm = dialog->addButton(title(action), action == Action::reject ? QMessageBox::DestructiveRole
                                                                                     : QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("zelto-connected-delivery-confirm"));
    // As the only button with the reject role, this is also what Escape presses.
    dialog->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation = dialog;
    // The copy taken when its button was pressed (the dialog has closed and
    // cleared the decision by the time this runs): the model checks it
    // against a fresh listing before anything leaves.
    connect(confirm, &QPushButton::clicked, this, [this, order, action] { m_model.act(order, action); });
    // Runs however the dialog ends, by either button or through closeNow, and frees the way for
    // the next question.
    connect(dialog, &QDialog::finished, this, [this] {
        m_decision.reset();
        m_confirmation = nullptr;
    });
    // Returns at once, without an event loop of its own; the answer arrives through the two
    // connections above.
    dialog->open();
}

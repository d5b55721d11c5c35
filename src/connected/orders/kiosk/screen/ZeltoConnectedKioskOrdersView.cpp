/*
 * Runs the kiosk orders dialog from one state record, m_state: handlers and coroutines change it,
 * then render redraws the inbox and the inspector from it. A read of a page or folio fills the
 * list, choosing a row reads that order afresh, and the inspector offers either the checkout or
 * the linked sale. Replies are checked against the current request or selection before they are
 * used, so late ones are dropped. While a reservation or a linked sale is being opened, the
 * reserving flag holds back new reads, selections and closing. Each coroutine holds a QPointer or
 * copies of its own, because the dialog may be deleted while it waits.
 */
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeZone>
#include <QVBoxLayout>

#include "connected/orders/kiosk/ZeltoConnectedKioskReservation.h"
#include "connected/orders/wire/ZeltoConnectedKioskReservationError.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogSymbol.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"

namespace {

using View = ZeltoConnectedKioskOrdersView;
using ZeltoOperationWidgets::TextSize;

// Shown when reading a selected order succeeds but returns no order, as opposed to a read that
// fails.
constexpr const char* kGone = "El pedido ya no está disponible en esta sucursal.";

// The button has no text, so the label does double duty as its tooltip and as the name given to
// accessibility tools.
QPushButton* symbolButton(const QString& symbol, const QString& identifier, const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(ZeltoCatalogSymbol::icon(symbol));
    ZeltoAccessibility::identify(button, identifier, label);
    button->setToolTip(label);
    // Return belongs to the folio field, never to a default button.
    button->setAutoDefault(false);
    return button;
}

// An unavailable-content view: a title and, when given, its explanation.
QWidget* unavailable(const QString& title, QLabel** description, QLabel** titleLabel, QWidget* extra = nullptr)
{
    auto* text = ZeltoOperationWidgets::secondary(QString());
    text->setAlignment(Qt::AlignCenter);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text);
    if (extra)
        column->addWidget(extra, 0, Qt::AlignHCenter);
    // A caller that asks for the description label fills it in later. Otherwise nobody could set
    // its text, so it is hidden and takes no room in the layout.
    if (description)
        *description = text;
    else
        text->hide();
    return ZeltoOperationWidgets::emptyState(title, QString(), box, nullptr, titleLabel);
}

}  // namespace

// Builds the fixed widgets and draws the empty state. No request is sent from here; the first read
// waits for showEvent.
ZeltoConnectedKioskOrdersView::ZeltoConnectedKioskOrdersView(Inputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-kiosk-orders"));
    setWindowTitle(QStringLiteral("Pedidos de Zuzud"));
    setFixedSize(852, 574);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    // Gives the initial browse an identity of its own before any read exists; start replaces it
    // with each request.
    m_state.browse.identifier = QUuid::createUuid();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(19, 15, 19, 15);
    header->setSpacing(12);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(ZeltoCatalogSymbol::icon(QStringLiteral("list.clipboard"), 22,
                                               ZeltoRegisterStyle::accent(ZeltoRegisterStyle::isDark(this)))
                          .pixmap(22, 22));
    ZeltoAccessibility::hide(symbol);
    header->addWidget(symbol);
    header->addWidget(ZeltoOperationWidgets::heading(QStringLiteral("Pedidos de Zuzud"), TextSize::title2, this));
    header->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cerrar"), this);
    ZeltoAccessibility::identify(m_close, QStringLiteral("zelto-connected-kiosk-close"));
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &ZeltoConnectedKioskOrdersView::reject);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(ZeltoOperationWidgets::divider(this));

    auto* split = new QHBoxLayout;
    split->setContentsMargins(14, 14, 14, 14);
    split->setSpacing(14);
    column->addLayout(split, 1);

    // The inbox.
    m_inbox = new QWidget(this);
    m_inbox->setObjectName(QStringLiteral("zelto-connected-kiosk-inbox"));
    m_inbox->setFixedWidth(334);
    auto* inbox = new QVBoxLayout(m_inbox);
    inbox->setContentsMargins(12, 12, 12, 12);
    inbox->setSpacing(10);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(7);
    m_search = new QLineEdit(m_inbox);
    m_search->setPlaceholderText(QStringLiteral("Buscar folio de Zuzud"));
    ZeltoAccessibility::identify(m_search, QStringLiteral("zelto-connected-kiosk-folio"), m_search->placeholderText());
    ZeltoTabOrder::openOn(m_search);
    // textEdited fires for typing but not for setText or clear, so the code can rewrite the field
    // without coming back here. Typing also withdraws the invalid-folio message at once.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.folio = text;
        m_state.invalidFolio = false;
        render();
    });
    connect(m_search, &QLineEdit::returnPressed, this, &ZeltoConnectedKioskOrdersView::search);
    searchRow->addWidget(m_search, 1);
    m_searchButton = symbolButton(QStringLiteral("magnifyingglass"), QStringLiteral("zelto-connected-kiosk-search"),
                                  QStringLiteral("Buscar folio"), m_inbox);
    connect(m_searchButton, &QPushButton::clicked, this, &ZeltoConnectedKioskOrdersView::search);
    searchRow->addWidget(m_searchButton);
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("zelto-connected-kiosk-refresh"),
                             QStringLiteral("Actualizar pedidos pendientes"), m_inbox);
    // The guard comes before the clearing: start would refuse during a reservation anyway, but by
    // then the folio would already be gone from the field.
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_state.reserving)
            return;
        m_state.folio.clear();
        m_search->clear();
        start(ReadRequest::Kind::page, 1, QString());
    });
    searchRow->addWidget(m_refresh);
    inbox->addLayout(searchRow);
    m_invalidFolio = ZeltoOperationWidgets::label(QStringLiteral("Escribe el folio completo, por ejemplo K-000001."),
                                                  TextSize::callout, false, m_inbox);
    m_invalidFolio->setWordWrap(true);
    m_invalidFolio->setStyleSheet(QStringLiteral("color: #d70015;"));
    ZeltoAccessibility::identify(m_invalidFolio, QStringLiteral("zelto-connected-kiosk-invalid-folio"));
    inbox->addWidget(m_invalidFolio);

    m_content = new QStackedWidget(m_inbox);
    m_loadingView = new ZeltoCenteredLoading(QStringLiteral("Consultando pedidos…"));
    auto* retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setAutoDefault(false);
    ZeltoAccessibility::identify(retry, QStringLiteral("zelto-connected-kiosk-retry"));
    // Repeats the failed request with the same kind, page and folio; start gives it a new
    // identifier.
    connect(retry, &QPushButton::clicked, this, [this] {
        start(m_state.browse.kind, m_state.browse.page, m_state.browse.folio);
    });
    m_noticeView = unavailable(QStringLiteral("Pedidos no disponibles"), &m_noticeText, nullptr, retry);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("zelto-connected-kiosk-list"));
    m_list->setAccessibleName(QStringLiteral("Pedidos"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Qt reports row -1 when nothing is current, so the index is checked before it is used on the
    // rows. List items and m_state.rows share the same order, which is what makes the index valid.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= static_cast<int>(m_state.rows.size()))
            return;
        select(m_state.rows[static_cast<size_t>(row)].documentId);
    });
    m_emptyView = unavailable(QStringLiteral("Sin pedidos pendientes"), nullptr, &m_emptyTitle);
    // The four pages are alternatives, and render picks one according to the state.
    for (QWidget* page : {m_loadingView, m_noticeView, static_cast<QWidget*>(m_list), m_emptyView})
        m_content->addWidget(page);
    inbox->addWidget(m_content, 1);

    m_paging = new QWidget(m_inbox);
    auto* paging = new QHBoxLayout(m_paging);
    paging->setContentsMargins(0, 0, 0, 0);
    m_previous = symbolButton(QStringLiteral("chevron.left"), QStringLiteral("zelto-connected-kiosk-previous"),
                              QStringLiteral("Anterior"), m_paging);
    m_next = symbolButton(QStringLiteral("chevron.right"), QStringLiteral("zelto-connected-kiosk-next"),
                          QStringLiteral("Siguiente"), m_paging);
    m_pageText = ZeltoOperationWidgets::label(QString(), TextSize::callout, false, m_paging);
    m_pageText->setObjectName(QStringLiteral("zelto-connected-kiosk-page"));
    m_pageText->setFont(ZeltoOperationWidgets::monospaced(m_pageText->font()));
    m_pageText->setAlignment(Qt::AlignCenter);
    paging->addWidget(m_previous);
    paging->addWidget(m_pageText, 1);
    paging->addWidget(m_next);
    // Counts from the page of the last reply. start resets the pagination, so a second click
    // before the answer finds nothing to count from and is ignored.
    connect(m_previous, &QPushButton::clicked, this, [this] {
        if (m_state.pagination)
            start(ReadRequest::Kind::page, m_state.pagination->page - 1, QString());
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_state.pagination)
            start(ReadRequest::Kind::page, m_state.pagination->page + 1, QString());
    });
    inbox->addWidget(m_paging);
    split->addWidget(m_inbox);

    // The inspector.
    m_inspector = new QStackedWidget(this);
    m_inspector->setObjectName(QStringLiteral("zelto-connected-kiosk-inspector"));
    // With the fixed width of 852, an inbox of 334 and three gaps of 14, the inspector gets 852 -
    // 334 - 42 = 476, well above this minimum.
    m_inspector->setMinimumWidth(350);
    m_noSelection = unavailable(QStringLiteral("Selecciona un pedido"), nullptr, nullptr);
    m_detailLoading = new ZeltoCenteredLoading(QStringLiteral("Consultando pedido…"));
    m_detailErrorView = unavailable(QStringLiteral("Pedido no disponible"), &m_detailErrorText, nullptr);
    // The page with an order's details is missing here because renderInspector creates it anew on
    // each pass.
    for (QWidget* page : {m_noSelection, m_detailLoading, m_detailErrorView})
        m_inspector->addWidget(page);
    split->addWidget(m_inspector, 1);

    render();
}

ZeltoConnectedKioskOrdersView::~ZeltoConnectedKioskOrdersView() = default;

// Qt sends a show event each time the dialog appears, and didResume limits the automatic reads to
// the first.
void ZeltoConnectedKioskOrdersView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_state.didResume)
        return;
    m_state.didResume = true;
    start(ReadRequest::Kind::page, 1, QString());
    if (m_inputs.resumeFolio) {
        // Not normalised: a malformed folio is refused by the read and shown.
        m_state.folio = *m_inputs.resumeFolio;
        m_search->setText(m_state.folio);
        // Takes over from the page read just started: m_state.browse now holds this request, so a
        // page reply that arrives later no longer matches and is dropped.
        start(ReadRequest::Kind::folio, 0, *m_inputs.resumeFolio);
    }
}

// Escape and the window's close button also come through here in a QDialog, so this check covers
// them as well as the disabled Cerrar button. A finished handover closes with accept, which this
// does not block.
void ZeltoConnectedKioskOrdersView::reject()
{
    if (m_state.reserving)
        return;
    QDialog::reject();
}

QString ZeltoConnectedKioskOrdersView::amount(int64_t cents) const
{
    return ZeltoMoney::formatted(cents, m_inputs.currency, m_inputs.locale);
}

QString ZeltoConnectedKioskOrdersView::formattedDate(const QDateTime& moment) const
{
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (m_inputs.timeZone) {
        const QTimeZone named(m_inputs.timeZone->toUtf8());
        if (named.isValid())
            zone = named;
    }
    // An exact match, as is the missing locale, gives the abbreviated form; a value such as
    // "en_US" gets Qt's short format for that locale in the same zone.
    if (!m_inputs.locale || *m_inputs.locale == QLatin1String("es_MX"))
        return ZeltoOperationWidgets::abbreviatedDateTime(ZeltoDate::fromDateTime(moment), zone);
    return QLocale(*m_inputs.locale).toString(moment.toTimeZone(zone), QLocale::ShortFormat);
}

// Decides between the checkout button and the linked sale. All four callbacks must be present,
// because reserve needs each of them. A pending order qualifies for anyone here, but a claimed one
// only when this operator and register hold it, so an order claimed at another register gets no
// checkout button.
bool ZeltoConnectedKioskOrdersView::canOpenCheckout(const Order& order) const
{
    if (!m_inputs.authorizeClaim || !m_inputs.onCheckout || !m_inputs.claim || !m_inputs.lookupProducts)
        return false;
    return order.status == Order::Status::pending
        || (order.status == Order::Status::claimed && order.reservedBy(m_inputs.operatorID, m_inputs.scope.registerID));
}

// The way into every list read. It empties the old results and shows the loading page before the
// request goes out, so nothing from the previous list can be chosen while the new one is on its
// way.
void ZeltoConnectedKioskOrdersView::start(ReadRequest::Kind kind, int64_t page, const QString& folio)
{
    if (m_state.reserving)
        return;
    m_state.notice.reset();
    m_state.invalidFolio = false;
    m_state.loading = true;
    m_state.selection.reset();
    m_state.detail.reset();
    m_state.detailError.reset();
    m_state.rows.clear();
    // Emptying the rows is a change too; without a new revision renderRows would keep the old
    // items.
    ++m_rowsRevision;
    m_state.reservationError.reset();
    m_state.pagination.reset();
    // The new UUID gives each read its own identity, even when the same page is asked for twice.
    // The request is built whole before the assignment, which matters on a retry, where folio
    // refers to the very browse being replaced.
    m_state.browse = ReadRequest{kind, page, folio, QUuid::createUuid()};
    render();
    load(m_state.browse);
}

// Takes the request by value, because m_state.browse may have moved on by the time the reply
// arrives. After each wait it checks first that the dialog exists and then that the request is
// still the current one.
QCoro::Task<> ZeltoConnectedKioskOrdersView::load(ReadRequest request)
{
    QPointer<ZeltoConnectedKioskOrdersView> self(this);
    const ZeltoConnectedScope scope = m_inputs.scope;
    std::optional<QString> failure;
    try {
        if (request.kind == ReadRequest::Kind::page) {
            const QByteArray body = ZeltoConnectedKioskWire::listInput(request.page, scope);
            auto sending = m_inputs.request(QString::fromLatin1(kListPath), body);
            const QByteArray reply = co_await sending;
            if (!self)
                co_return;
            // A superseded reply is not even decoded. Decoding happens inside the try, so a
            // malformed reply for the current request ends up as the notice.
            if (m_state.browse == request) {
                auto page = ZeltoConnectedKioskWire::list(reply, request.page, scope);
                m_state.rows = std::move(page.data);
                ++m_rowsRevision;
                m_state.pagination = page.pagination;
            }
        } else {
            auto reading = read(Selection::folio(request.folio));
            const auto order = co_await reading;
            if (!self)
                co_return;
            // When no order has that folio the rows stay empty, and render then shows "Folio no
            // encontrado".
            if (m_state.browse == request && order) {
                m_state.rows = {*order};
                ++m_rowsRevision;
                // The single result is selected and shown at once, as the read already brought the
                // whole order. The names are loaded without being awaited, so the order does not
                // wait for them.
                m_state.selection = order->documentId;
                m_state.detail = *order;
                loadProductNames();
            }
        }
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // A failure of an outdated request stops here as well: if page 2 fails after page 3 was
    // requested, its error does not replace the loading state of page 3.
    if (!self || m_state.browse != request)
        co_return;
    if (failure)
        m_state.notice = failure;
    m_state.loading = false;
    render();
}

// Nothing after the wait touches the dialog: the selection and scope live in the coroutine's own
// frame. The reply can therefore be decoded even if the dialog has gone, and callers check their
// QPointer afterwards. The reply is decoded against the same selection and scope the request was
// built from.
QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> ZeltoConnectedKioskOrdersView::read(Selection selection)
{
    const ZeltoConnectedScope scope = m_inputs.scope;
    const QByteArray body = ZeltoConnectedKioskWire::readInput(selection, scope);
    auto sending = m_inputs.request(QString::fromLatin1(kReadPath), body);
    const QByteArray reply = co_await sending;
    co_return ZeltoConnectedKioskWire::read(reply, selection, scope);
}

// Serves both the button and the Return key. Return still works while the button is disabled, so
// the loading check has to be repeated here.
void ZeltoConnectedKioskOrdersView::search()
{
    if (m_state.loading || m_state.reserving)
        return;
    const auto folio = ZeltoConnectedKioskWire::normalizedFolio(m_state.folio);
    // Without a normalised folio no request is sent; the message with the example K-000001 appears
    // and the current list stays.
    if (!folio) {
        m_state.invalidFolio = true;
        render();
        return;
    }
    m_state.folio = *folio;
    // Shows the user the folio in the form that is actually searched for.
    m_search->setText(*folio);
    start(ReadRequest::Kind::folio, 0, *folio);
}

// Choosing the order already selected does nothing, so it causes no second read. For another order
// the old detail and errors are cleared and drawn first, which puts the inspector on its loading
// page until loadSelection answers.
void ZeltoConnectedKioskOrdersView::select(const std::optional<QString>& documentID)
{
    if (m_state.selection == documentID || m_state.reserving)
        return;
    m_state.selection = documentID;
    m_state.detail.reset();
    m_state.detailError.reset();
    m_state.reservationError.reset();
    render();
    if (documentID)
        loadSelection(*documentID);
}

// The id is taken by value since it must outlast the wait. The iterator found at the start is not
// used after the read, because the rows may have been replaced by then; replaceRow looks the order
// up again.
QCoro::Task<> ZeltoConnectedKioskOrdersView::loadSelection(QString documentID)
{
    const auto row = std::find_if(m_state.rows.begin(), m_state.rows.end(),
                                  [&](const Order& order) { return order.documentId == documentID; });
    if (row == m_state.rows.end())
        co_return;
    if (m_state.browse.kind == ReadRequest::Kind::folio) {
        // Read by its folio a moment ago.
        m_state.detail = *row;
        render();
        loadProductNames();
        co_return;
    }
    QPointer<ZeltoConnectedKioskOrdersView> self(this);
    std::optional<QString> failure;
    std::optional<Order> fresh;
    try {
        auto reading = read(Selection::documentID(documentID));
        fresh = co_await reading;
    } catch (const ZeltoCancelled&) {
        co_return;
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    // Another order may have been chosen meanwhile. If A is chosen and then B, A's reply finds B
    // selected and is dropped, so B's inspector does not show A's data.
    if (!self || m_state.selection != documentID)
        co_return;
    // A failed read, an order that no longer exists and a fresh order are separate outcomes; the
    // first two leave the detail empty, so the inspector shows the message.
    if (failure)
        m_state.detailError = failure;
    else if (!fresh)
        m_state.detailError = QString::fromUtf8(kGone);
    else {
        m_state.detail = *fresh;
        // The order may have changed since the list was read, for example from pending to claimed,
        // and this brings the list row into line with the inspector.
        replaceRow(*fresh);
    }
    render();
    if (m_state.detail)
        loadProductNames();
}

// Product names are fetched once and then reused for every order shown in this dialog. Calls made
// while a lookup is running return at once, so choosing several orders quickly does not start
// several lookups.
QCoro::Task<> ZeltoConnectedKioskOrdersView::loadProductNames()
{
    if (m_state.productNamesLoaded || !m_inputs.lookupProducts || !m_state.detail || m_namesLoading)
        co_return;
    QPointer<ZeltoConnectedKioskOrdersView> self(this);
    m_namesLoading = true;
    std::optional<std::vector<ZeltoConnectedProduct>> products;
    try {
        auto loading = m_inputs.lookupProducts();
        products = co_await loading;
    } catch (...) {
        // The lines say "Producto"; the next order shown tries again.
    }
    if (!self)
        co_return;
    // Cleared after success and failure alike; if it stayed set after a failure, no later order
    // could start another lookup.
    m_namesLoading = false;
    if (!products)
        co_return;
    QHash<QString, QString> names;
    names.reserve(qsizetype(products->size()));
    for (const auto& product : *products) {
        // Keeps global products and those of this branch. A line whose product belongs solely to
        // another branch finds no name and keeps the generic "Producto".
        if (product.isGlobal || product.branchID == m_inputs.scope.branchID)
            names[product.documentID] = product.name;
    }
    m_state.productNames = std::move(names);
    m_state.productNamesLoaded = true;
    // Draws the open order again, this time with the names in place of the generic text.
    render();
}

// Raises the revision only when the order really differs, which spares rebuilding the list each
// time an unchanged order is opened. An order no longer in the list is ignored.
void ZeltoConnectedKioskOrdersView::replaceRow(const Order& order)
{
    const auto row = std::find_if(m_state.rows.begin(), m_state.rows.end(),
                                  [&](const Order& listed) { return listed.documentId == order.documentId; });
    if (row != m_state.rows.end() && !(*row == order)) {
        *row = order;
        ++m_rowsRevision;
    }
}

void ZeltoConnectedKioskOrdersView::pressCheckout(const Order& order)
{
    if (m_state.reserving || m_state.loading)
        return;
    // An order that is not pending has already been claimed, so there is nothing left to confirm
    // and reserve opens its checkout directly.
    if (order.status != Order::Status::pending) {
        reserve(order);
        return;
    }
    // Holds the order as it was when the question was asked, so the answer applies to that order
    // and not to whatever is on screen later.
    m_state.confirmation = order;
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Reservar pedido de Zuzud"),
                                QStringLiteral("Reservar pedido de Zuzud"), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("zelto-connected-kiosk-confirmation"));
    box->setInformativeText(QStringLiteral("El pedido %1 quedará reservado para tu operador y caja.").arg(order.folio));
    QPushButton* accept = box->addButton(QStringLiteral("Reservar y cobrar"), QMessageBox::AcceptRole);
    accept->setObjectName(QStringLiteral("zelto-connected-kiosk-confirm"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("zelto-connected-kiosk-confirm-cancel"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Runs however the box ends, Escape included, and only the accept button counts as a yes. The
    // exchange empties the stored order in the same step, so one confirmation leads to one
    // reservation at most.
    connect(box, &QMessageBox::finished, this, [this, box, accept] {
        const bool confirmed = box->clickedButton() == accept;
        const auto order = std::exchange(m_state.confirmation, std::nullopt);
        if (confirmed && order)
            reserve(*order);
    });
    m_confirmationBox = box;
    // Returns at once without waiting for the answer, so the state can change while the box is
    // open; reserve therefore checks everything again.
    box->open();
}

// Claims the order and hands the result to the checkout. The displayed detail must still be this
// order, which also rejects a confirmation given after the detail changed. The dialog closes only
// when onCheckout returned without throwing; otherwise it stays open with the error, or with no
// message if the work was cancelled.
QCoro::Task<> ZeltoConnectedKioskOrdersView::reserve(Order order)
{
    if (m_state.reserving || m_state.loading || !m_state.detail || m_state.detail->documentId != order.documentId
        || !m_inputs.authorizeClaim || !m_inputs.claim || !m_inputs.onCheckout || !m_inputs.lookupProducts)
        co_return;
    QPointer<ZeltoConnectedKioskOrdersView> self(this);
    // Set before the first wait, so a second press finds the flag up and returns. The render that
    // follows disables the controls.
    m_state.reserving = true;
    m_state.reservationError.reset();
    render();

    // Lives in the coroutine's frame, so it outlasts the wait on its own reserve call.
    ZeltoConnectedKioskReservation reservation;
    reservation.scope = m_inputs.scope;
    reservation.operatorID = m_inputs.operatorID;
    reservation.authorize = m_inputs.authorizeClaim;
    // Goes through the QPointer because the reservation may ask for a read after the dialog was
    // deleted; it is then told of a cancellation. This lambda is no coroutine itself but hands on
    // the task of read, so its captures are not needed once it returns.
    reservation.read = [self](Selection selection) -> QCoro::Task<std::optional<Order>> {
        if (!self)
            throw ZeltoCancelled();
        return self->read(std::move(selection));
    };
    reservation.loadProducts = m_inputs.lookupProducts;
    reservation.claim = m_inputs.claim;
    reservation.journal = m_inputs.journal;

    std::optional<ZeltoConnectedKioskCheckout> checkout;
    std::optional<QString> failure;
    try {
        auto reserving = reservation.reserve(order);
        checkout = co_await reserving;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!self)
        co_return;
    bool handedOff = false;
    // Hands over only if the order is still the selected one. The detail and the row are updated
    // before the callback, so if onCheckout throws, the dialog already shows the order as the
    // reservation returned it.
    if (checkout && m_state.selection == order.documentId) {
        m_state.detail = checkout->order;
        replaceRow(checkout->order);
        try {
            m_inputs.onCheckout(*checkout);
            handedOff = true;
        } catch (const ZeltoCancelled&) {
        } catch (const std::exception& error) {
            failure = ZeltoOperationWidgets::failureText(error);
        }
    }
    m_state.reservationError = failure;
    // Lowered on every path that still has a dialog, cancellation included; otherwise the user
    // could neither close it nor choose another order.
    m_state.reserving = false;
    render();
    // Closing comes last because whoever owns the dialog may dispose of it then, and no member is
    // used afterwards.
    if (handedOff)
        accept();
}

// Reads the order again before opening its sale, since the copy on screen may be out of date. It
// borrows the reserving flag, so the inbox and closing are locked in the same way as during a
// reservation.
QCoro::Task<> ZeltoConnectedKioskOrdersView::openLinkedOrder(Order order)
{
    if (m_state.reserving || m_state.loading || !m_state.detail || m_state.detail->documentId != order.documentId
        || !m_inputs.onViewOrder)
        co_return;
    QPointer<ZeltoConnectedKioskOrdersView> self(this);
    m_state.reserving = true;
    m_state.reservationError.reset();
    render();
    std::optional<Order> fresh;
    std::optional<QString> failure;
    // Keeps a cancellation apart from an order that was not found; both leave fresh empty, but
    // only the latter should produce an error message.
    bool cancelled = false;
    try {
        auto reading = read(Selection::documentID(order.documentId));
        fresh = co_await reading;
    } catch (const ZeltoCancelled&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!self)
        co_return;
    std::optional<QString> sale;
    if (!cancelled && !failure) {
        // The sale opens only if the shown order accepts the fresh copy as carrying its linked
        // sale. No order, a different selection or a refused check all end in the same "changed"
        // error.
        if (fresh && m_state.selection == order.documentId)
            sale = order.verifiedLinkedOrder(*fresh);
        if (!sale)
            failure = ZeltoConnectedKioskReservationError::changed().description();
    }
    m_state.reservationError = failure;
    m_state.reserving = false;
    render();
    // The flag is already lowered and the state drawn before control passes to the callback, and
    // the dialog closes after it returns.
    if (sale) {
        m_inputs.onViewOrder(*sale);
        accept();
    }
}

// Draws everything from m_state and is called after each change, so it must give the same result
// when repeated. The content pages have a fixed precedence: loading hides a notice, a notice hides
// rows, and the empty page is what remains.
void ZeltoConnectedKioskOrdersView::render()
{
    const State& s = m_state;
    m_close->setEnabled(!s.reserving);
    // Disabling the container covers the search field, the list and the paging buttons in one
    // step.
    m_inbox->setEnabled(!s.reserving);
    m_searchButton->setEnabled(!s.folio.trimmed().isEmpty() && !s.loading);
    m_refresh->setEnabled(!s.loading);
    m_invalidFolio->setVisible(s.invalidFolio);

    if (s.loading) {
        m_content->setCurrentWidget(m_loadingView);
    } else if (s.notice) {
        m_noticeText->setText(*s.notice);
        m_content->setCurrentWidget(m_noticeView);
    } else if (!s.rows.empty()) {
        m_content->setCurrentWidget(m_list);
    } else {
        // The same empty page serves two cases: a folio search without a match and a page without
        // pending orders.
        m_emptyTitle->setText(s.browse.kind == ReadRequest::Kind::folio ? QStringLiteral("Folio no encontrado")
                                                                        : QStringLiteral("Sin pedidos pendientes"));
        m_content->setCurrentWidget(m_emptyView);
    }
    renderRows();

    const auto& pagination = s.pagination;
    // Without pagination, as after a folio search, the paging bar is hidden and this value is just
    // a filler.
    const int64_t lastPage = pagination ? pagination->lastPage() : 1;
    m_paging->setVisible(pagination && (pagination->page > 1 || lastPage > 1));
    if (pagination) {
        // The total is raised to the current page if need be. On page 2 of 3 the text is "Página 2
        // de 3" with both buttons enabled; on page 4 when the last is now 3, it reads "Página 4 de
        // 4", with Anterior enabled and Siguiente disabled.
        m_pageText->setText(QStringLiteral("Página %1 de %2")
                                .arg(QString::number(pagination->page),
                                     QString::number(std::max(pagination->page, lastPage))));
        m_previous->setEnabled(!s.loading && pagination->page >= 2);
        m_next->setEnabled(!s.loading && pagination->page < lastPage);
    }
    renderInspector();
}

// Works in two steps: the items are rebuilt only when the rows' revision has moved, while the
// highlighted row is matched to the selection every time. Any code that changes m_state.rows must
// raise m_rowsRevision, or the list goes on showing the old orders.
void ZeltoConnectedKioskOrdersView::renderRows()
{
    if (m_shownRows != m_rowsRevision) {
        m_shownRows = m_rowsRevision;
        // Clearing and filling move the list's current row, and without the blocker that would
        // reach the handler that treats it as the user's choice.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (const Order& order : m_state.rows) {
            auto* row = new QWidget;
            ZeltoAccessibility::identify(row, QStringLiteral("zelto-connected-kiosk-order-") + order.folio);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(8, 5, 8, 5);
            line->setSpacing(8);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            const QString status = order.statusLabel(m_inputs.operatorID, m_inputs.scope.registerID);
            texts->addWidget(ZeltoOperationWidgets::label(order.folio, TextSize::body, true, row));
            texts->addWidget(ZeltoOperationWidgets::secondaryLine(status, row));
            line->addLayout(texts, 1);
            line->addSpacing(4);
            auto* total = ZeltoOperationWidgets::label(amount(order.quote.totalCents), TextSize::body, false, row);
            total->setFont(ZeltoOperationWidgets::monospaced(total->font()));
            total->setObjectName(QStringLiteral("zelto-connected-kiosk-order-amount"));
            line->addWidget(total, 0, Qt::AlignTop);
            auto* item = new QListWidgetItem(m_list);
            // The row's widget is drawn over an item a screen reader reads.
            item->setData(Qt::AccessibleTextRole,
                          QStringList{order.folio, status, total->text()}.join(QStringLiteral(", ")));
            m_list->setItemWidget(item, row);
            // Measured in the list, whose font the row's labels now inherit.
            row->ensurePolished();
            // An item does not take its size from the widget laid over it, so the hint has to be
            // set by hand, after polishing has settled the fonts.
            item->setSizeHint(row->sizeHint());
        }
    }
    // Setting the current row from the state must not call select again. With the third order
    // selected, current becomes 2; with no selection, or one that is not in the rows, it stays -1
    // and the highlight is removed.
    const QSignalBlocker quiet(m_list);
    int current = -1;
    for (size_t i = 0; i < m_state.rows.size(); ++i)
        if (m_state.selection == m_state.rows[i].documentId)
            current = static_cast<int>(i);
    if (m_list->currentRow() != current)
        m_list->setCurrentRow(current);
}

// Shows one of four things, checked in this order: the order, its error, the loading page for a
// selection still being read, or the invitation to choose one. The detail page is rebuilt on every
// pass, so its buttons and names follow the state.
void ZeltoConnectedKioskOrdersView::renderInspector()
{
    const State& s = m_state;
    if (s.detail) {
        // The new page is made current before the old one is removed, so the stack does not fall
        // back to another page in between.
        QScrollArea* old = m_detail;
        m_detail = new QScrollArea(m_inspector);
        m_detail->setWidgetResizable(true);
        m_detail->setFrameShape(QFrame::NoFrame);
        ZeltoAccessibility::identify(m_detail, QStringLiteral("zelto-connected-kiosk-detail"));
        m_detail->setWidget(detailView(*s.detail));
        m_inspector->addWidget(m_detail);
        m_inspector->setCurrentWidget(m_detail);
        if (old) {
            m_inspector->removeWidget(old);
            ZeltoOperationWidgets::discard(old);
        }
        return;
    }
    // The order has been cleared, so its page must leave the stack, or a stale one with working
    // buttons would stay behind.
    if (m_detail) {
        m_inspector->removeWidget(m_detail);
        ZeltoOperationWidgets::discard(m_detail);
    }
    if (s.detailError) {
        m_detailErrorText->setText(*s.detailError);
        m_inspector->setCurrentWidget(m_detailErrorView);
    } else if (s.selection) {
        m_inspector->setCurrentWidget(m_detailLoading);
    } else {
        m_inspector->setCurrentWidget(m_noSelection);
    }
}

// Builds the page without a parent; the scroll area that receives it becomes its owner. It reads
// the state once and does not update itself, so any change needs another render.
QWidget* ZeltoConnectedKioskOrdersView::detailView(const Order& order)
{
    const State& s = m_state;
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(19, 19, 19, 19);
    column->setSpacing(15);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    auto* folio = ZeltoOperationWidgets::heading(order.folio, TextSize::largeTitle, view);
    folio->setObjectName(QStringLiteral("zelto-connected-kiosk-detail-folio"));
    heading->addWidget(folio);
    auto* status = ZeltoOperationWidgets::secondaryLine(order.statusLabel(m_inputs.operatorID, m_inputs.scope.registerID), view);
    status->setObjectName(QStringLiteral("zelto-connected-kiosk-detail-status"));
    heading->addWidget(status);
    column->addLayout(heading);

    auto* facts = new QVBoxLayout;
    facts->setSpacing(8);
    // The date and the handover are optional, and a missing one leaves out its whole row instead
    // of showing an empty value.
    if (const auto date = order.date())
        facts->addWidget(ZeltoOperationWidgets::textRow(QStringLiteral("Fecha"), formattedDate(*date), view));
    if (const auto handOver = Order::label(order.fulfillment))
        facts->addWidget(ZeltoOperationWidgets::textRow(QStringLiteral("Entrega"), *handOver, view));
    facts->addWidget(ZeltoOperationWidgets::amountRow(QStringLiteral("Importe al solicitar"),
                                                      amount(order.quote.totalCents), view));
    column->addLayout(facts);
    column->addWidget(ZeltoOperationWidgets::divider(view));

    auto* articles = new QHBoxLayout;
    articles->addWidget(ZeltoOperationWidgets::label(QStringLiteral("Artículos"), TextSize::body, true, view));
    articles->addStretch(1);
    auto* units = ZeltoOperationWidgets::label(QString::number(order.units()), TextSize::body, true, view);
    units->setFont(ZeltoOperationWidgets::monospaced(units->font()));
    articles->addWidget(units);
    column->addLayout(articles);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    for (size_t i = 0; i < order.lines.size(); ++i) {
        const auto& line = order.lines[i];
        auto* row = new QWidget(view);
        row->setObjectName(QStringLiteral("zelto-connected-kiosk-line-") + line.productDocumentId);
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 6, 0, 6);
        // Falls back to "Producto" until loadProductNames has succeeded, and afterwards for
        // products without a known name.
        auto* title = ZeltoOperationWidgets::label(s.productNames.value(line.productDocumentId, QStringLiteral("Producto")),
                                                   TextSize::body, false, row);
        title->setWordWrap(true);
        title->setObjectName(QStringLiteral("zelto-connected-kiosk-line-name"));
        cells->addWidget(title, 1);
        auto* quantity = ZeltoOperationWidgets::secondaryLine(QStringLiteral("×") + QString::number(line.quantity), row);
        quantity->setFont(ZeltoOperationWidgets::monospaced(quantity->font()));
        cells->addWidget(quantity);
        lines->addWidget(row);
        // Draws dividers between lines and none after the last: three lines get two.
        if (i + 1 < order.lines.size())
            lines->addWidget(ZeltoOperationWidgets::divider(view));
    }
    column->addLayout(lines);

    // A note made up of blanks counts as none, but a real one is shown exactly as written, with
    // its outer spaces.
    if (!order.note.trimmed().isEmpty()) {
        auto* note = new QVBoxLayout;
        note->setSpacing(6);
        note->addWidget(ZeltoOperationWidgets::label(QStringLiteral("Nota"), TextSize::body, true, view));
        auto* text = ZeltoOperationWidgets::label(order.note, TextSize::body, false, view);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setObjectName(QStringLiteral("zelto-connected-kiosk-note"));
        note->addWidget(text);
        column->addLayout(note);
    }
    // Reports failures from both reserve and openLinkedOrder, next to the button that led to them.
    if (s.reservationError) {
        auto* error = ZeltoOperationWidgets::symbolNotice(*s.reservationError, QStringLiteral("exclamationmark.circle"), view);
        ZeltoAccessibility::identify(error, QStringLiteral("zelto-connected-kiosk-reservation-error"));
        column->addWidget(error);
    }

    // At most one action is offered. The linked sale comes into play only when the checkout is not
    // possible here, for instance for an order held by another register that already has a sale.
    if (canOpenCheckout(order)) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 0);
        row->addStretch(1);
        if (s.reserving)
            row->addWidget(ZeltoOperationWidgets::secondaryLine(QStringLiteral("Reservando…"), view));
        // Pending orders still have to be reserved. For one already held here the title depends on
        // its sale: with an orderDocumentId it offers the sale's balance, without one the
        // checkout.
        const QString title = order.status == Order::Status::pending ? QStringLiteral("Reservar y cobrar")
                            : order.orderDocumentId                  ? QStringLiteral("Abrir saldo de la venta")
                                                                     : QStringLiteral("Abrir cobro");
        auto* charge = ZeltoOperationWidgets::prominentButton(title, view);
        charge->setAutoDefault(false);
        charge->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("creditcard")));
        ZeltoAccessibility::identify(charge, QStringLiteral("zelto-connected-kiosk-start-checkout"));
        charge->setEnabled(!s.loading && !s.reserving);
        // Captures a copy of the order, because the reference points into m_state.detail, which is
        // replaced or cleared while the button may still exist.
        connect(charge, &QPushButton::clicked, this, [this, order] { pressCheckout(order); });
        row->addWidget(charge);
        column->addLayout(row);
    } else if (order.orderDocumentId && m_inputs.onViewOrder) {
        auto* linked = new QPushButton(QStringLiteral("Consultar venta vinculada"), view);
        linked->setAutoDefault(false);
        linked->setIcon(ZeltoCatalogSymbol::icon(QStringLiteral("doc.text.magnifyingglass")));
        ZeltoAccessibility::identify(linked, QStringLiteral("zelto-connected-kiosk-linked-sale"));
        linked->setEnabled(!s.loading && !s.reserving);
        connect(linked, &QPushButton::clicked, this, [this, order] { openLinkedOrder(order); });
        column->addWidget(linked, 0, Qt::AlignRight);
    }
    column->addStretch(1);
    return view;
}

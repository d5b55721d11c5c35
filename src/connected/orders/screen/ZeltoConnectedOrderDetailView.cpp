/*
 * Draws one order with its amounts, lines and payments, and runs the operations on it: taking a
 * payment, cancelling, settling what is pending, printing and sending. build() makes the lasting
 * widgets once; render() then copies the model's state and the view's flags into them and makes
 * the summary, details and footer anew. Buttons start coroutines that pass through action(),
 * except refresh() and printTicket(), which keep the same m_actionBusy flag themselves, so that
 * one runs at a time. After an await, a QPointer tells whether the view still lives before its
 * members are touched.
 */
#include "connected/orders/screen/ZeltoConnectedOrderDetailView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QAbstractTableModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "connected/orders/wire/ZeltoConnectedOrderPaymentMethod.h"
#include "connected/orders/wire/ZeltoConnectedOrderWire.h"
#include "connected/orders/wire/ZeltoConnectedTypedAmount.h"
#include "connected/reports/ZeltoConnectedSaleSummary.h"
#include "connected/sale/ZeltoConnectedReceiptActions.h"
#include "connected/sale/checkout/ZeltoConnectedProofChooser.h"
#include "connected/sale/wire/ZeltoConnectedSaleWire.h"
#include "connected/sale/wire/ZeltoConnectedTransferAttachment.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "domain/ZeltoMoney.h"
#include "printing/ZeltoThermalPrinter.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"
#include "ui/ZeltoTabOrder.h"

using View = ZeltoConnectedOrderDetailView;
namespace W = ZeltoOperationWidgets;
using Receipt = ZeltoConnectedOrderReceipt;

namespace {

constexpr const char* kPending = "Operación pendiente de confirmar en Quembino";

// Starts hidden and empty, so it takes no room in its layout until showNotice has something to
// say. Its text can be selected with the mouse and copied.
QLabel* notice(const QString& identifier, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ZeltoAccessibility::identify(label, identifier);
    label->hide();
    return label;
}

// An absent text hides the label and empties it. Presence decides, not length: an empty string
// that is present would leave a blank label on screen.
void showNotice(QLabel* label, const std::optional<QString>& text, const char* color)
{
    label->setVisible(text.has_value());
    label->setText(text.value_or(QString()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
}

// Giving up auto-default keeps Return, pressed in one of the payment's fields, from clicking this
// button when the view stands in a dialog. An empty identifier leaves the button unnamed.
QPushButton* button(const QString& text, const QString& identifier, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setAutoDefault(false);
    if (!identifier.isEmpty())
        ZeltoAccessibility::identify(made, identifier, text);
    return made;
}

// The known statuses have fixed colours. An unknown one takes the palette's placeholder colour,
// which follows the theme and reads as neutral beside them.
QString badgeColor(ZeltoConnectedSaleSummary::Status status)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    switch (status) {
    case Status::pending:
    case Status::cod_pending:
        return QStringLiteral("#c25e00");
    case Status::completed:
        return QStringLiteral("#1b7f3b");
    case Status::canceled:
    case Status::refunded:
        return QStringLiteral("#c62828");
    case Status::unknown:
        break;
    }
    return QStringLiteral("palette(placeholder-text)");
}

// The service's domain, which proof links must stay within.
QString serviceDomain()
{
    // Lowercased because attachmentURL compares hosts letter by letter and lowercases the other
    // side too.
    return ZeltoConnectedHTTP::origin().host().toLower();
}

}  // namespace

// The comparison is exact and minds the case: "completed" gives "Confirmado", while "Completed"
// would fall through to "Estado sin confirmar".
QString View::HistoricalPayment::statusLabel() const
{
    // The order's payments say "complete" where payments on account say
    // "completed"; a word this program does not know reads neutrally,
    // never as the service's English.
    if (status == u"completed" || status == u"complete")
        return QStringLiteral("Confirmado");
    if (status == u"refunded" || status == u"reversed")
        return QStringLiteral("Revertido");
    if (status == u"cancelled" || status == u"canceled")
        return QStringLiteral("Cancelado");
    if (status == u"pending")
        return QStringLiteral("Pendiente");
    if (status == u"failed" || status == u"declined" || status == u"rejected")
        return QStringLiteral("Rechazado");
    return QStringLiteral("Estado sin confirmar");
}

// Gives three capital letters whatever comes in, since every amount in the view is formatted with
// the result: " usd " becomes "USD", while an absent code, "US" or "pesos" becomes "MXN".
QString View::normalizedCurrency(const std::optional<QString>& code)
{
    if (code) {
        const QString upper = code->trimmed().toUpper();
        const QByteArray bytes = upper.toUtf8();
        // The length is counted in UTF-8 bytes, and the range test makes that the same as three
        // letters: "ÉA" also takes three bytes, but those of "É" lie outside A to Z.
        if (bytes.size() == 3 && std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            return upper;
    }
    return QStringLiteral("MXN");
}

// A name the system's time zone data does not know makes an invalid QTimeZone. It falls back to
// this computer's zone just as an absent name does, so dates can be written in either case.
QTimeZone View::zone(const std::optional<QString>& identifier)
{
    if (identifier) {
        const QTimeZone named(identifier->toUtf8());
        if (named.isValid())
            return named;
    }
    return QTimeZone::systemTimeZone();
}

// Shared by the form's hints, validPayment and submitPayment, so that the change on screen, the
// check and the amount sent come from one reading of the text. Callers must handle the empty
// result of a text that is no amount.
std::optional<int64_t> View::parseAmount(const QString& text)
{
    return ZeltoConnectedTypedAmount::cents(text);
}

// Merges two lists of payments by id. The receipts come first, in their own order, and borrow the
// proof from the order's payment of the same id; then come the order's payments that no receipt
// covers. Receipts A and B with order payments B and C give A, B, C, and B carries the proof found
// in the order.
std::vector<View::HistoricalPayment> View::historicalPayments(const Detail& detail, const std::vector<Receipt>& receipts)
{
    // Points into detail.payments, which stays unchanged while the map is in use. When two
    // payments share an id, emplace keeps the first.
    std::map<QString, const Detail::Payment*> listed;
    for (const Detail::Payment& payment : detail.payments)
        listed.emplace(payment.id(), &payment);
    QSet<QString> received;
    for (const Receipt& receipt : receipts)
        received.insert(receipt.id());
    std::vector<HistoricalPayment> rows;
    rows.reserve(receipts.size() + detail.payments.size());
    for (const Receipt& receipt : receipts) {
        const auto found = listed.find(receipt.id());
        rows.push_back({receipt.payment.method, receipt.payment.transactionId, receipt.payment.reference,
                        receipt.payment.status, receipt.payment.createdAt, receipt.payment.amount,
                        found != listed.end() ? found->second->attachment : std::nullopt});
    }
    for (const Detail::Payment& payment : detail.payments) {
        if (received.contains(payment.id()))
            continue;
        // A payment the order lists without a time of its own was taken
        // with the order: it reads the order's time rather than nothing.
        std::optional<QString> when = payment.createdAt;
        // The test is whether the time can be read, not whether it is there, so a malformed text
        // is replaced too. The order's time is written as ISO text in UTC because the history's
        // date cell parses the field again. Without an order date the original value stays.
        if (!ZeltoConnectedOrderWire::date(when) && detail.date)
            when = detail.date->toUTC().toString(Qt::ISODateWithMs);
        // The values follow the order of HistoricalPayment's fields. The empty one is the
        // reference, which is filled from receipts alone.
        rows.push_back({payment.payment_method, payment.transaction_id, std::nullopt, payment.payment_status, when,
                        payment.amount, payment.attachment});
    }
    return rows;
}

// Turns the address of a proof into one that may be opened, or into nothing. The history relies on
// that empty result: without an address it shows no link, colours nothing and opens nothing.
std::optional<QUrl> View::attachmentURL(const std::optional<QString>& url)
{
    if (!url)
        return std::nullopt;
    // Strict mode rejects a malformed address; the tolerant default would try to repair it, and
    // the tests below would then judge a text other than the one received.
    const QUrl relative(*url, QUrl::StrictMode);
    if (!relative.isValid())
        return std::nullopt;
    // A path is completed with the service's origin; a full address passes through as it is. The
    // host is read after this step because a text that begins with two slashes also brings a host
    // of its own.
    const QUrl absolute = ZeltoConnectedHTTP::origin().resolved(relative);
    const QString host = absolute.host().toLower();
    const QString domain = serviceDomain();
    // The dot matters: it admits real subdomains and refuses a host whose name merely ends with
    // the same letters as the domain.
    if (absolute.scheme() != u"https" || (host != domain && !host.endsWith(u'.' + domain)))
        return std::nullopt;
    // User names, passwords and explicit ports are refused even on the right host. QUrl gives -1
    // when the address names no port, so a written 443 is refused as well.
    if (!absolute.userName().isEmpty() || !absolute.password().isEmpty() || absolute.port() != -1)
        return std::nullopt;
    return absolute;
}

// The members after m_inputs read it and not the parameter, which has already been moved from.
// Members are initialised in the order of their declaration, so m_inputs must stay declared ahead
// of them.
View::ZeltoConnectedOrderDetailView(Inputs inputs, QWidget* parent)
    : QWidget(parent),
      m_inputs(std::move(inputs)),
      m_currency(normalizedCurrency(m_inputs.currency)),
      m_locale(m_inputs.locale ? QLocale(*m_inputs.locale) : ZeltoMoney::locale()),
      m_timeZone(zone(m_inputs.timeZone))
{
    // The transport is dereferenced without a test, so the inputs must carry one.
    m_model = new Model(m_inputs.documentID, m_inputs.scope, *m_inputs.transport, m_inputs.journal, m_inputs.readOnly,
                        m_inputs.uiTesting, this, m_inputs.clock, m_inputs.saleJournal);
    // Comes before the connection and the first render, because render() writes straight into the
    // widgets made here.
    build();
    // A load replaces the state several times in one go: the screen is
    // drawn once, when the event loop comes back.
    connect(m_model, &Model::changed, this, [this] {
        if (std::exchange(m_renderQueued, true))
            return;
        QMetaObject::invokeMethod(this, [this] {
            // Lowered before drawing, so that a change signalled during render() queues another
            // pass and is not lost.
            m_renderQueued = false;
            render();
        }, Qt::QueuedConnection);
    });
    render();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The same holds for the coroutines that the buttons start.
    refresh();
}

View::~ZeltoConnectedOrderDetailView() = default;

// Both flags count: the view's covers what was started from here, and the model's covers work it
// does on its own.
bool View::mayClose() const
{
    return !m_actionBusy && !m_model->state().busy;
}

QString View::money(int64_t cents) const
{
    return ZeltoMoney::formatted(cents, m_currency, m_locale.name());
}

QString View::dateText(const QDateTime& moment) const
{
    return dateTextOf(m_locale, m_timeZone)(moment);
}

// Returns a function that owns copies of the locale and the zone, so the history's cells can write
// dates without holding the view. For es_MX it uses the program's abbreviated form, for other
// locales Qt's short format; both are in the given zone.
std::function<QString(const QDateTime&)> View::dateTextOf(const QLocale& locale, const QTimeZone& zone)
{
    return [locale, zone](const QDateTime& moment) {
        if (locale.name() == u"es_MX")
            return W::abbreviatedDateTime(ZeltoDate::fromDateTime(moment), zone);
        return locale.toString(moment.toTimeZone(zone), QLocale::ShortFormat);
    };
}

// Owns its currency and locale for the same reason as dateTextOf: the tables call it whenever a
// row is drawn, not while they are being built.
std::function<QString(int64_t)> View::moneyText() const
{
    return [currency = m_currency, locale = m_locale.name()](int64_t cents) {
        return ZeltoMoney::formatted(cents, currency, locale);
    };
}

// The position in the combo box is the position in kAll, since build() adds the methods in that
// order. An index of -1, no selection, reads as the first method.
View::Method View::method() const
{
    return ZeltoConnectedOrderPaymentMethods::kAll[std::max(0, m_method->currentIndex())];
}

// Runs once. It lays out the header, the body and the footer's place; the summary, the details and
// the footer get empty host layouts here, which the render functions fill and refill. The payment
// form is different: its fields hold what was typed, so they are made once and merely shown or
// hidden.
void View::build()
{
    setMinimumSize(590, 520);
    // Escape belongs to the view, once. Held by a "Cerrar" drawn anew with
    // each footer, it could meet a second live copy, and a shortcut two
    // widgets hold does nothing: the sheet stayed stuck.
    auto* escape = new QShortcut(QKeySequence::Cancel, this);
    // The shortcut works while the focus is on the view or on a widget inside it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &View::leave);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);

    auto* header = new QHBoxLayout;
    m_title = W::heading(QStringLiteral("Detalle del pedido"), W::TextSize::title2, this);
    ZeltoAccessibility::identify(m_title, QStringLiteral("zelto-connected-order-folio"));
    header->addWidget(m_title);
    header->addStretch();
    m_progress = W::secondaryLine(QStringLiteral("…"), this);
    // Reserved, so that the refresh button never moves.
    auto retain = m_progress->sizePolicy();
    retain.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(retain);
    header->addWidget(m_progress);
    m_refresh = button(QStringLiteral("Actualizar pedido"), QStringLiteral("zelto-connected-order-refresh"), this);
    m_refresh->setToolTip(QStringLiteral("Actualizar pedido y su historial de pagos"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    header->addWidget(m_refresh);
    column->addLayout(header);

    // render() chooses the page by number: the loading page must be added first, as 0, and the
    // scroll area second, as 1.
    m_body = new QStackedWidget(this);
    m_body->addWidget(new ZeltoCenteredLoading(QStringLiteral("Consultando pedido…"), m_body));
    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* stack = new QVBoxLayout(content);
    m_failure = notice(QStringLiteral("zelto-connected-order-failure"), content);
    m_ticketOutcome = notice(QStringLiteral("zelto-connected-order-ticket-outcome"), content);
    m_message = notice(QStringLiteral("zelto-connected-order-message"), content);
    stack->addWidget(m_failure);
    stack->addWidget(m_ticketOutcome);
    stack->addWidget(m_message);
    m_unconfirmedCharge = notice(QStringLiteral("zelto-connected-order-unconfirmed-charge"), content);
    stack->addWidget(m_unconfirmedCharge);
    // The row hands its value label back through the last argument, so that render() can change
    // the amount without making the row again.
    m_change = W::amountRow(QStringLiteral("Cambio entregado"), QString(), content, nullptr, &m_changeValue);
    m_change->setObjectName(QStringLiteral("zelto-connected-order-change"));
    m_change->hide();
    stack->addWidget(m_change);
    m_summaryHost = new QVBoxLayout;
    stack->addLayout(m_summaryHost);

    m_form = new QGroupBox(QStringLiteral("Registrar abono"), content);
    auto* form = new QFormLayout(m_form);
    form->setVerticalSpacing(6);
    // Said where the payment is taken, before anything is typed.
    m_formUnconfirmedCharge = notice(QStringLiteral("zelto-connected-order-payment-unconfirmed-charge"), m_form);
    form->addRow(m_formUnconfirmedCharge);
    m_amount = new QLineEdit(m_form);
    ZeltoAccessibility::identify(m_amount, QStringLiteral("zelto-connected-order-payment-amount"), QStringLiteral("Importe"));
    form->addRow(QStringLiteral("Importe"), m_amount);
    m_method = new QComboBox(m_form);
    ZeltoAccessibility::identify(m_method, QStringLiteral("zelto-connected-order-payment-method"),
                                 QStringLiteral("Medio de pago"));
    // method() reads the choice back by position. Sorting these items or adding one out of turn
    // would record the payment under another method.
    for (const Method each : ZeltoConnectedOrderPaymentMethods::kAll)
        m_method->addItem(ZeltoConnectedOrderPaymentMethods::title(each));
    form->addRow(QStringLiteral("Medio de pago"), m_method);
    m_referenceTitle = new QLabel(QStringLiteral("Referencia"), m_form);
    m_reference = new QLineEdit(m_form);
    ZeltoAccessibility::identify(m_reference, QStringLiteral("zelto-connected-order-payment-reference"),
                                 QStringLiteral("Referencia"));
    form->addRow(m_referenceTitle, m_reference);
    m_referenceHint = W::secondary(QString(), m_form);
    form->addRow(QString(), m_referenceHint);
    m_receivedTitle = new QLabel(QStringLiteral("Efectivo recibido"), m_form);
    m_received = new QLineEdit(m_form);
    ZeltoAccessibility::identify(m_received, QStringLiteral("zelto-connected-order-payment-received"),
                                 QStringLiteral("Efectivo recibido"));
    form->addRow(m_receivedTitle, m_received);
    m_formChange = W::secondaryLine(QString(), m_form);
    m_formChange->setObjectName(QStringLiteral("zelto-connected-order-payment-change"));
    form->addRow(QString(), m_formChange);
    m_attachmentRow = new QWidget(m_form);
    auto* attachment = new QHBoxLayout(m_attachmentRow);
    attachment->setContentsMargins(0, 0, 0, 0);
    m_attach = button(QStringLiteral("Adjuntar comprobante"), QStringLiteral("zelto-connected-order-payment-attach"),
                      m_attachmentRow);
    connect(m_attach, &QPushButton::clicked, this, [this] { importAttachment(); });
    attachment->addWidget(m_attach);
    m_attachmentLabel = W::secondaryLine(QString(), m_attachmentRow);
    // A file name is data: without this, QLabel would guess the format and draw a name that
    // contains markup as rich text.
    m_attachmentLabel->setTextFormat(Qt::PlainText);
    attachment->addWidget(m_attachmentLabel, 1);
    m_removeAttachment = button(QStringLiteral("Quitar"), QStringLiteral("zelto-connected-order-payment-detach"),
                                m_attachmentRow);
    // Forgets the proof in the form and sends nothing to the model. The footer needs no call of
    // its own: unticking the confirmation redraws it when the box was ticked.
    connect(m_removeAttachment, &QPushButton::clicked, this, [this] {
        m_attachmentID.reset();
        m_attachmentName.reset();
        resetConfirmation();
        renderForm();
    });
    attachment->addWidget(m_removeAttachment);
    form->addRow(QString(), m_attachmentRow);
    m_confirmed = new QCheckBox(QStringLiteral("Confirmo que recibí este pago"), m_form);
    ZeltoAccessibility::identify(m_confirmed, QStringLiteral("zelto-connected-order-payment-confirmed"),
                                 QStringLiteral("Confirmo que recibí este pago"));
    form->addRow(QString(), m_confirmed);
    m_overBalance = new QLabel(QStringLiteral("El abono supera el saldo pendiente."), m_form);
    m_overBalance->setStyleSheet(QStringLiteral("color: #c62828;"));
    form->addRow(QString(), m_overBalance);
    m_form->hide();
    stack->addWidget(m_form);

    // Any edit asks for the money to be confirmed again.
    for (QLineEdit* field : {m_amount, m_received, m_reference}) {
        // textEdited comes from typing alone, textChanged from setText and clear as well. So
        // typing drops the confirmation, while the hints and the submit button also follow texts
        // that the program puts in.
        connect(field, &QLineEdit::textEdited, this, &View::resetConfirmation);
        connect(field, &QLineEdit::textChanged, this, [this] {
            renderForm();
            renderFooter();
        });
    }
    connect(m_method, &QComboBox::currentIndexChanged, this, [this] {
        resetConfirmation();
        renderForm();
        renderFooter();
    });
    // The submit button depends on this box through validPayment, so each tick redraws the footer.
    connect(m_confirmed, &QCheckBox::toggled, this, [this] { renderFooter(); });

    m_detailsHost = new QVBoxLayout;
    stack->addLayout(m_detailsHost);
    stack->addStretch();
    // The content already has its layout at this point. QScrollArea would leave the widget
    // invisible if the layout were given to it afterwards.
    scroll->setWidget(content);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);
    column->addWidget(W::divider(this));
    m_footerHost = new QVBoxLayout;
    column->addLayout(m_footerHost);
    // Read, the order opens on its payment when it owes, else on its
    // first document, else on "Cerrar".
    ZeltoTabOrder::openOn(this, [this]() -> QWidget* {
        // While the order is unread or the model is busy there is no widget to offer, as the
        // footer does not hold its final buttons yet.
        if (!m_model->state().detail || m_model->state().busy || !m_footer)
            return nullptr;
        // The search stays within the current footer, not the whole view, because a discarded one
        // may still be alive under the same names. The order of the two names is the order of
        // preference.
        for (const char* first : {"zelto-connected-order-payment-open", "zelto-connected-order-remission"})
            if (auto* action = m_footer->findChild<QWidget*>(QString::fromLatin1(first)))
                return action;
        return m_footer->findChild<QWidget*>(QStringLiteral("zelto-connected-order-close"));
    });
}

// A ticked box emits toggled here, which redraws the footer with the submit button disabled. A box
// already clear emits nothing.
void View::resetConfirmation()
{
    m_confirmed->setChecked(false);
}

// Brings the screen in line with the model's state and the view's flags, and may run several times
// during one operation. Lasting widgets are updated in place, while the summary, details and
// footer are thrown away and made again. So no pointer to a widget inside those three may be kept
// from one call to the next.
void View::render()
{
    const auto& state = m_model->state();
    const bool working = m_actionBusy || state.busy;
    m_title->setText(state.detail ? state.detail->folio() : QStringLiteral("Detalle del pedido"));
    // The mark follows the view's own actions. Work that the model does alone disables the refresh
    // button but shows no mark.
    m_progress->setVisible(m_actionBusy);
    m_refresh->setEnabled(!working);
    // The loading page is for the first read. Once there is an order, it stays in view while it is
    // read again; when a read ends without one, page 1 appears so that the failure notice can be
    // seen.
    m_body->setCurrentIndex(!state.detail && working ? 0 : 1);

    // A failure of the view's own action hides the one in the model's state.
    showNotice(m_failure, m_actionFailure ? m_actionFailure : state.failure, "#c62828");
    showNotice(m_ticketOutcome, m_ticketMessage, m_ticketAccepted ? "palette(placeholder-text)" : "#c62828");
    showNotice(m_message, state.message, "#1b7f3b");
    showNotice(m_unconfirmedCharge, unconfirmedChargeText(), "#c25e00");
    // A change of 0 cents is no change to hand over, so the row appears from 1 cent on.
    const bool change = state.changeCents && *state.changeCents >= 1;
    m_change->setVisible(change);
    if (change)
        m_changeValue->setText(money(*state.changeCents));

    if (m_summary)
        W::discard(m_summary);
    m_summary = nullptr;
    // The name of the focused widget must be taken before the details are discarded. It is given
    // back below to the widget of that name in the new ones, so that a redraw does not cost a
    // keyboard user their place.
    const QString focusedDetail = ZeltoTabOrder::focusedIn(m_details);
    if (m_details)
        W::discard(m_details);
    m_details = nullptr;
    if (state.detail) {
        // While a payment is being typed, the lines and the history give way to the form and
        // m_details stays null. The summary remains, so the balance can be seen beside the amount.
        renderSummary(*state.detail);
        if (!m_paymentEditing)
            renderDetails(*state.detail);
    }
    ZeltoTabOrder::refocus(m_details, focusedDetail);
    m_form->setVisible(state.detail && m_paymentEditing);
    renderForm();
    renderFooter();
}

// Amounts that are unknown are treated in two ways. Total, paid and balance keep their rows and
// read "Por verificar"; subtotal and taxes lose theirs, and so does a tip that is unknown or below
// 1 cent.
void View::renderSummary(const Detail& detail)
{
    m_summary = new QWidget;
    auto* column = new QVBoxLayout(m_summary);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(W::label(detail.customerName.value_or(QStringLiteral("Público general")), W::TextSize::body, true));
    top->addStretch();
    // A status word that saleStatus does not recognise still gets a badge, with the label and the
    // neutral colour of unknown.
    const auto status = saleStatus(detail.status).value_or(ZeltoConnectedSaleSummary::Status::unknown);
    auto* badge = W::label(label(status), W::TextSize::callout, true);
    badge->setObjectName(QStringLiteral("zelto-connected-order-status"));
    badge->setStyleSheet(QStringLiteral("color: %1;").arg(badgeColor(status)));
    top->addWidget(badge);
    column->addLayout(top);
    if (detail.date)
        column->addWidget(W::secondaryLine(dateText(*detail.date)));
    if (detail.imported)
        column->addWidget(W::secondaryLine(QStringLiteral("Historial importado de Zelto Ondravel")));
    // The original folio appears when it differs from the server's. Both are optional, so an order
    // without a server folio shows the original one as well.
    if (detail.originalFolio && detail.originalFolio != detail.serverFolio)
        column->addWidget(W::amountRow(QStringLiteral("Folio original"), *detail.originalFolio));
    auto* amounts = new QGroupBox;
    auto* rows = new QVBoxLayout(amounts);
    const auto amount = [&](const QString& title, std::optional<int64_t> cents) {
        rows->addWidget(W::amountRow(title, cents ? money(*cents) : QStringLiteral("Por verificar")));
    };
    if (detail.subtotalCents)
        amount(QStringLiteral("Subtotal"), detail.subtotalCents);
    if (detail.taxCents)
        amount(QStringLiteral("Impuestos"), detail.taxCents);
    if (detail.tipCents && *detail.tipCents >= 1)
        amount(QStringLiteral("Propina"), detail.tipCents);
    amount(QStringLiteral("Total"), detail.totalCents);
    amount(QStringLiteral("Pagado"), detail.paidCents);
    amount(QStringLiteral("Saldo pendiente"), detail.remainingCents);
    if (!detail.taxes.empty()) {
        auto* disclosure = new QGroupBox(QStringLiteral("Desglose de impuestos"));
        // A checkable group box serves as the disclosure. It is unticked before the signal is
        // connected, so the rows must also be hidden by hand below; from then on, the tick shows
        // and hides them.
        disclosure->setCheckable(true);
        disclosure->setChecked(false);
        auto* taxes = new QWidget(disclosure);
        auto* taxRows = new QVBoxLayout(taxes);
        for (const Detail::Tax& tax : detail.taxes) {
            // The tax's name, else its code, else a general word. The fallback is for absent
            // values: an empty name would be shown empty.
            const QString title = tax.name.value_or(tax.code.value_or(QStringLiteral("Impuesto")));
            taxRows->addWidget(W::amountRow(title, tax.amount ? money(*tax.amount) : QStringLiteral("Por verificar")));
        }
        (new QVBoxLayout(disclosure))->addWidget(taxes);
        taxes->hide();
        connect(disclosure, &QGroupBox::toggled, taxes, &QWidget::setVisible);
        rows->addWidget(disclosure);
    }
    column->addWidget(amounts);
    // The layout gives the summary its parent; until here it was a window of its own, though not
    // shown.
    m_summaryHost->addWidget(m_summary);
}

namespace {

// Rows whose texts are made only when a row is drawn: an order of thousands
// of payments would otherwise format every amount and date as it opens.
class LazyRows final : public QAbstractTableModel {
public:
    using Cell = std::function<QVariant(int row, int column, int role)>;

    // The number of rows is fixed here and must match the data behind `cell`, which is called with
    // row numbers below it. A changed order gets a new model along with its new list.
    LazyRows(QStringList headers, int rows, Cell cell, QObject* parent)
        : QAbstractTableModel(parent), m_headers(std::move(headers)), m_rows(rows), m_cell(std::move(cell))
    {
    }

    // The rows have no children. Without the test on the parent, a tree view would find the same
    // number of rows again under each row.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_headers.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The cells index their vectors without a check, so an invalid index has to stop here.
        return index.isValid() ? m_cell(index.row(), index.column(), role) : QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return m_headers.value(section);
        return {};
    }

private:
    QStringList m_headers;
    int m_rows = 0;
    Cell m_cell;
};

// A cell whose text wraps at its column's width: a tree view asks its
// delegate for a row's height without saying how wide each column is.
class WrappedCell final : public QStyledItemDelegate {
public:
    explicit WrappedCell(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    // fit() reaches this through indexRowSizeHint, and the view when it lays out its rows. With
    // the column's real width in the option, a text that needs 200 pixels in a column of 120 gets
    // the height of at least two lines; without it, the row could be measured as one line.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem sized = option;
        // The style wraps only within a valid rectangle: any height will do.
        sized.rect.setSize(QSize(m_view->header()->sectionSize(index.column()), std::max(option.rect.height(), 1)));
        sized.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(sized, index);
    }

private:
    QTreeView* m_view;
};

// A list as tall as its rows: the pane's own scroll area scrolls it, and
// only the rows in sight are drawn. Its columns take the width their texts
// need. With a column `wrapped`, that column takes the rest and wraps its
// text onto as many lines as it needs; without one, the rows are one line
// each, all of a height, and a scroll bar across reaches what the width
// leaves out. A list longer than kMeasuredRows (an order of thousands of
// payments) is neither wrapped nor measured whole as it opens: its columns
// take the width of a sample of its rows.
class RowList final : public QTreeView {
public:
    static constexpr int kMeasuredRows = 200;
    static constexpr int kSampledRows = 20;

    RowList(const QStringList& headers, int rows, LazyRows::Cell cell, std::optional<int> wrapped)
    {
        // The value -1 means that no column wraps. Asked to wrap column 1, a list of 200 rows does
        // so, while one of 201 gets -1 and with it uniform, single-line rows.
        const int wrapping = rows > kMeasuredRows ? -1 : wrapped.value_or(-1);
        // The model comes first because the header has no sections before it, and the resize mode
        // of a single column can be set only on a section that exists.
        setModel(new LazyRows(headers, rows, std::move(cell), this));
        setRootIsDecorated(false);
        setWordWrap(wrapping >= 0);
        setUniformRowHeights(wrapping < 0);
        setSelectionMode(QAbstractItemView::NoSelection);
        // A list takes no focus by default, so Tab passes it by. The payment history turns this
        // round after it is made, as its rows can be opened.
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // This is how many rows the header looks at to find a column's width. Up to 200 rows, the
        // limit covers the whole list; beyond that, 20 are looked at, and a longer text elsewhere
        // may be cut short.
        header()->setResizeContentsPrecision(rows > kMeasuredRows ? kSampledRows : kMeasuredRows);
        header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        header()->setStretchLastSection(wrapping < 0);
        if (wrapping >= 0) {
            header()->setSectionResizeMode(wrapping, QHeaderView::Stretch);
            setItemDelegateForColumn(wrapping, new WrappedCell(this));
        }
        // A column that changes its width can change how many lines a wrapped text takes, or
        // whether the scroll bar across is needed, and so the height of the list.
        connect(header(), &QHeaderView::sectionResized, this, &RowList::refit);
        fit();
    }

protected:
    // The height that fit() sets brings another resize here, and so another pass. It ends there,
    // because setting the same height again changes nothing.
    void resizeEvent(QResizeEvent* event) override
    {
        QTreeView::resizeEvent(event);
        refit();
    }

private:
    // Once for all the columns a resize moved.
    void refit()
    {
        if (std::exchange(m_fitting, true))
            return;
        QMetaObject::invokeMethod(this, [this] {
            // Lowered before fit(), so that a resize caused by fit() itself can queue the next
            // pass.
            m_fitting = false;
            fit();
        }, Qt::QueuedConnection);
    }

    void fit()
    {
        // A wrapped row is as tall as its text at its column's new width.
        if (wordWrap())
            scheduleDelayedItemsLayout();
        const int count = model()->rowCount();
        // The height is the sum of the header, both frame edges, the scroll bar if there is one,
        // and the rows. A header of 24, a frame of 1 and three rows of 20 without a bar give 24 +
        // 2 + 60 = 86.
        int height = header()->sizeHint().height() + 2 * frameWidth();
        // isVisibleTo asks whether the bar would show if the list did, so the sum is right even
        // before the list is on screen.
        if (horizontalScrollBar()->isVisibleTo(this))
            height += horizontalScrollBar()->sizeHint().height();
        // Uniform rows are measured once and multiplied, which spares thousands of measurements;
        // an empty list has no row 0 to ask, hence the test. The loop for wrapped rows runs over
        // at most 200, since longer lists do not wrap.
        if (uniformRowHeights())
            height += count ? sizeHintForRow(0) * count : 0;
        else
            for (int row = 0; row < count; ++row)
                height += indexRowSizeHint(model()->index(row, 0));
        setFixedHeight(height);
    }

    bool m_fitting = false;
};

// No parent is given here: the layout to which renderDetails adds the list provides it.
RowList* rowList(const QStringList& headers, const QString& identifier, const QString& title, int rows,
                 LazyRows::Cell cell, std::optional<int> wrapped)
{
    auto* list = zeltoTable<RowList>(headers, rows, std::move(cell), wrapped);
    list->setObjectName(identifier);
    list->setAccessibleName(title);
    return list;
}

QVariant rightAligned()
{
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
}

}  // namespace

// Builds the lines and the payment history, each as a list or as a sentence when there is nothing
// to list. render() calls it when no payment is being typed, having discarded the previous
// details.
void View::renderDetails(const Detail& detail)
{
    m_details = new QWidget;
    auto* column = new QVBoxLayout(m_details);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(W::heading(QStringLiteral("Artículos"), W::TextSize::body));
    if (detail.lines.empty()) {
        column->addWidget(W::secondary(QStringLiteral("El pedido no tiene artículos disponibles para consulta.")));
    } else {
        // The cells are drawn long after this call, when the model may have replaced the order
        // that `detail` refers to, so they need a copy of their own. The shared pointer lets the
        // cell function be copied without copying the lines.
        const auto lines = std::make_shared<const std::vector<Detail::Line>>(detail.lines);
        auto cell = [money = moneyText(), lines](int row, int at, int role) -> QVariant {
            // A view asks for many roles per cell. Answering the alignment first and leaving on
            // the others means that the texts are made for the display role alone.
            if (role == Qt::TextAlignmentRole)
                return at == 4 ? rightAligned() : QVariant();
            if (role != Qt::DisplayRole)
                return {};
            const Detail::Line& line = (*lines)[size_t(row)];
            // The numbers are the positions of the headers passed to rowList below. A column added
            // or moved there needs the same change here and in the alignment test above.
            switch (at) {
            case 0:
                return line.quantity ? QString::number(*line.quantity) : QStringLiteral("—");
            case 1:
                return line.product_name.value_or(QStringLiteral("Artículo"));
            case 2:
                return ZeltoConnectedOrderWire::text(line.product_sku).value_or(QString());
            case 3:
                return line.discount_cents && *line.discount_cents > 0
                    ? QStringLiteral("Descuento ") + money(*line.discount_cents)
                    : QString();
            default:
                return line.unit_price ? money(*line.unit_price) + QStringLiteral(" c/u") : QString();
            }
        };
        // The last argument names column 1, the article, as the one that takes the spare width and
        // wraps.
        column->addWidget(rowList({QStringLiteral("Cantidad"), QStringLiteral("Artículo"), QStringLiteral("SKU"),
                                   QStringLiteral("Descuento"), QStringLiteral("Precio")},
                                  QStringLiteral("zelto-connected-order-lines"), QStringLiteral("Artículos"),
                                  int(lines->size()), cell, 1));
    }

    auto* heading = W::heading(QStringLiteral("Historial de pagos"), W::TextSize::body);
    ZeltoAccessibility::identify(heading, QStringLiteral("zelto-connected-order-payments"));
    column->addWidget(heading);
    // A failed read of the history adds its sentence and does not replace the list: the payments
    // that the order itself carries are still shown below it.
    if (const auto& failure = m_model->state().historyFailure)
        column->addWidget(W::secondary(*failure));
    const auto payments = std::make_shared<const std::vector<HistoricalPayment>>(
        historicalPayments(detail, m_model->state().receipts));
    if (payments->empty()) {
        column->addWidget(W::secondary(QStringLiteral("No hay pagos registrados.")));
    } else {
        // Read once, so that the cells hold no view. A change of theme reaches the links with the
        // next render.
        const QBrush link = palette().link();
        auto cell = [money = moneyText(), date = dateTextOf(m_locale, m_timeZone), payments, link](
                        int row, int at, int role) -> QVariant {
            const HistoricalPayment& payment = (*payments)[size_t(row)];
            // The colour, the label and the stored address of the last column all ask this one
            // function. A proof whose address attachmentURL refuses therefore looks the same as a
            // payment without proof.
            const auto proof = [&] {
                return payment.attachment ? attachmentURL(payment.attachment->url) : std::nullopt;
            };
            switch (role) {
            case Qt::TextAlignmentRole:
                return at == 3 ? rightAligned() : QVariant();
            case Qt::ForegroundRole:
                return at == 5 && proof() ? QVariant(link) : QVariant();
            case Qt::UserRole:
                // The display text says just "Ver comprobante", so the address travels in the user
                // role of column 5, where `open` reads it.
                if (const auto address = at == 5 ? proof() : std::nullopt)
                    return *address;
                return {};
            case Qt::DisplayRole:
                break;
            default:
                return {};
            }
            switch (at) {
            case 0:
                return ZeltoConnectedOrderPaymentMethods::title(payment.method);
            case 1: {
                // A time that cannot be read leaves the cell empty.
                const auto when = ZeltoConnectedOrderWire::date(payment.createdAt);
                return when ? date(*when) : QString();
            }
            case 2: {
                QStringList references;
                const auto reference = ZeltoConnectedOrderWire::text(payment.reference);
                const auto transaction = ZeltoConnectedOrderWire::text(payment.transaction);
                // A reference that merely repeats the transaction is left out. Reference A1 with
                // transaction T9 reads "Referencia A1 · T9"; when both are A1, the cell reads
                // "A1".
                if (reference && payment.transaction != reference)
                    references << QStringLiteral("Referencia ") + *reference;
                if (transaction)
                    references << *transaction;
                return references.join(QStringLiteral(" · "));
            }
            case 3:
                return money(payment.cents);
            case 4:
                return payment.statusLabel();
            default:
                return proof() ? QStringLiteral("Ver comprobante") : QString();
            }
        };
        // The sixth header is empty: its column holds the links. No column wraps here, so the rows
        // keep one height.
        auto* history = rowList({QStringLiteral("Medio"), QStringLiteral("Fecha"), QStringLiteral("Referencia"),
                                 QStringLiteral("Importe"), QStringLiteral("Estado"), QString()},
                                QStringLiteral("zelto-connected-order-history"), QStringLiteral("Pagos"),
                                int(payments->size()), cell, std::nullopt);
        // Return on a row opens its proof: the keyboard reaches the list.
        history->setFocusPolicy(Qt::StrongFocus);
        // A payment's proof opens by a click on its link, or by Return on its row.
        const auto open = [this](const QModelIndex& index) {
            // Goes to column 5 from whichever cell was activated. A payment without proof gives an
            // empty variant there, which becomes an invalid address, and nothing is opened.
            const QUrl address = index.siblingAtColumn(5).data(Qt::UserRole).toUrl();
            if (address.isValid() && m_inputs.openURL)
                m_inputs.openURL(address);
        };
        // A click elsewhere on the row does nothing, whereas activating the row counts in any
        // column.
        connect(history, &QTreeView::clicked, this, [open](const QModelIndex& index) {
            if (index.column() == 5)
                open(index);
        });
        connect(history, &QTreeView::activated, this, open);
        column->addWidget(history);
    }
    m_detailsHost->addWidget(m_details);
    // Shown at once because render() gives the focus back to a widget in here right after this
    // call.
    m_details->show();
}

// Gives the warning about a card charge whose result is not known, or nothing when there is no
// such charge. The wording turns on whether the order still owes: then it warns before the balance
// is charged again, otherwise it warns of a charge in excess. render() and renderForm() show the
// same text in two places.
std::optional<QString> View::unconfirmedChargeText() const
{
    const auto& charge = m_model->state().unconfirmedCharge;
    if (!charge)
        return std::nullopt;
    const QString text =
        charge->owing
            ? QStringLiteral("Un cobro con tarjeta de %1 en la terminal %2 el %3 no está confirmado: la terminal pudo "
                             "haberlo cobrado. Antes de cobrar este saldo, revisa en la terminal y en el banco que la "
                             "tarjeta no se haya cobrado.")
            : QStringLiteral("Un cobro con tarjeta de %1 en la terminal %2 el %3 no está confirmado: la terminal pudo "
                             "haberlo cobrado, y el pedido ya no tiene saldo. Revisa en la terminal y en el banco que la "
                             "tarjeta no se haya cobrado de más.");
    // The three values go in with a single call, so a terminal whose name contains "%3" is not
    // taken for a placeholder, as it could be with chained calls.
    return text.arg(money(charge->amountCents), charge->terminal, dateText(charge->sentAt));
}

// Fits the form to the chosen method and the texts typed so far. It runs on each keystroke and may
// not set the text of the amount, received or reference field, since textChanged would call it
// again; the placeholder it does set emits no such signal.
void View::renderForm()
{
    showNotice(m_formUnconfirmedCharge, unconfirmedChargeText(), "#c25e00");
    const Method chosen = method();
    const bool cash = chosen == Method::cash;
    // The fields are locked while an action runs, so what is on screen stays what was submitted.
    m_form->setEnabled(!m_actionBusy);
    m_referenceTitle->setVisible(!cash);
    m_reference->setVisible(!cash);
    m_referenceHint->setVisible(!cash);
    m_referenceHint->setText(chosen == Method::card ? QStringLiteral("Captura la referencia aprobada en la terminal externa.")
                                                    : QStringLiteral("Confirma que la transferencia ya aparece en tu cuenta."));
    m_receivedTitle->setVisible(cash);
    m_received->setVisible(cash);
    // An empty field counts as the exact amount in validPayment, and the placeholder shows that
    // amount.
    m_received->setPlaceholderText(m_amount->text());
    const auto amount = parseAmount(m_amount->text());
    const auto received = parseAmount(m_received->text());
    // The change is worked out in cents: 200.00 received for 150.00 is 20000 - 15000 = 5000. Less
    // cash than the amount shows no change, and the exact amount shows a change of zero.
    const bool change = cash && amount && received && *received >= *amount;
    m_formChange->setVisible(change);
    if (change)
        m_formChange->setText(QStringLiteral("Cambio: ") + money(*received - *amount));
    m_attachmentRow->setVisible(chosen == Method::transfer);
    m_attach->setText(m_attachmentID ? QStringLiteral("Cambiar comprobante") : QStringLiteral("Adjuntar comprobante"));
    m_attachmentLabel->setVisible(m_attachmentName.has_value());
    m_attachmentLabel->setText(m_attachmentName.value_or(QString()));
    m_removeAttachment->setVisible(m_attachmentID.has_value());
    const auto& detail = m_model->state().detail;
    // An unknown balance counts as 0 here, so a positive amount brings up the notice. validPayment
    // refuses that case too.
    const int64_t remaining = detail ? detail->remainingCents.value_or(0) : 0;
    m_overBalance->setVisible(amount && *amount > remaining);
}

// The rule for what may be submitted: a ticked confirmation, a positive amount within a known
// balance, and then what the method asks for. The footer uses it to enable the button and
// submitPayment to check again. With a balance of 30000 cents, 30000 passes and 30001 does not.
bool View::validPayment() const
{
    if (!m_confirmed->isChecked())
        return false;
    const auto amount = parseAmount(m_amount->text());
    if (!amount || *amount <= 0)
        return false;
    const auto& detail = m_model->state().detail;
    if (!detail || !detail->remainingCents || *detail->remainingCents < *amount)
        return false;
    const Method chosen = method();
    // Payments other than cash rest on their reference, and the rules for it depend on the method.
    // The cash field is not looked at for them, even if it still holds a text.
    if (chosen != Method::cash)
        return ZeltoConnectedSaleWire::validReference(m_reference->text().trimmed(),
                                                      ZeltoConnectedOrderPaymentMethods::rawValue(chosen));
    // Left empty, the field means that the exact amount was received. A text in it must be an
    // amount and cover the payment: 100.00 for a payment of 150.00 is refused.
    if (m_received->text().isEmpty())
        return true;
    const auto received = parseAmount(m_received->text());
    return received && *received >= *amount;
}

// The owner's callback comes first. Without one, the dialog around the view is rejected, and a
// view that stands in neither case stays open.
void View::leave()
{
    if (m_inputs.dismiss)
        m_inputs.dismiss();
    else if (auto* sheet = qobject_cast<QDialog*>(window()))
        sheet->reject();
}

// Makes one of three footers: closing alone for a read-only order, going back and submitting while
// a payment is typed, or else the status line with the documents and actions that the state
// allows. It also runs as the payment's fields change; they lie outside the footer, so typing is
// not disturbed.
void View::renderFooter()
{
    const QString focused = ZeltoTabOrder::focusedIn(m_footer);
    if (m_footer)
        W::discard(m_footer);
    m_footer = new QWidget;
    const auto& state = m_model->state();
    const auto close = [this](QWidget* parent) {
        auto* made = button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-order-close"), parent);
        connect(made, &QPushButton::clicked, this, &View::leave);
        return made;
    };
    if (m_inputs.readOnly) {
        auto* row = new QHBoxLayout(m_footer);
        row->addWidget(W::secondaryLine(QStringLiteral("Consulta del pedido original")));
        row->addStretch();
        row->addWidget(close(m_footer));
    } else if (m_paymentEditing) {
        auto* row = new QHBoxLayout(m_footer);
        auto* back = button(QStringLiteral("Volver"), QStringLiteral("zelto-connected-order-payment-back"), m_footer);
        connect(back, &QPushButton::clicked, this, [this] {
            m_paymentEditing = false;
            render();
            // render() has replaced the footer that held the pressed button, so the focus goes by
            // name to the button that opened the form.
            ZeltoTabOrder::refocus(m_footer, QStringLiteral("zelto-connected-order-payment-open"));
        });
        row->addWidget(back);
        row->addStretch();
        auto* submit = W::prominentButton(QStringLiteral("Registrar pago recibido"), m_footer);
        ZeltoAccessibility::identify(submit, QStringLiteral("zelto-connected-order-payment-submit"),
                                     QStringLiteral("Registrar pago recibido"));
        // The form, the order's state and the view's flag must all agree. The button is made anew
        // as the fields change, so its state keeps up with the typing.
        submit->setEnabled(validPayment() && state.canPay() && !m_actionBusy);
        connect(submit, &QPushButton::clicked, this, [this] { submitPayment(); });
        row->addWidget(submit);
    } else {
        auto* column = new QVBoxLayout(m_footer);
        column->setSpacing(9);
        auto* status = W::secondaryLine(QString(), m_footer);
        // The line keeps its height empty, so the buttons never move.
        status->setMinimumHeight(status->sizeHint().height());
        // A pending operation takes the line ahead of the advice to open a shift, since the line
        // holds one message.
        if (state.pending) {
            status->setText(QString::fromUtf8(kPending));
            ZeltoAccessibility::identify(status, QStringLiteral("zelto-connected-order-pending"));
        } else if (state.detail && state.detail->payable() && !state.activeShiftID) {
            status->setText(QStringLiteral("Abre un turno en esta caja para registrar operaciones."));
        }
        column->addWidget(status);
        // The documents have a row of their own: beside the order's actions
        // the row ran out of width and cut their names.
        if (state.detail && m_inputs.onDocument) {
            auto* documents = new QHBoxLayout;
            // A copy, because the click may come after the model has replaced its state. The
            // document is then made for the order that was on screen.
            const Detail detail = *state.detail;
            auto* remission = button(QStringLiteral("Remisión PDF"), QStringLiteral("zelto-connected-order-remission"), m_footer);
            connect(remission, &QPushButton::clicked, this, [this, detail] {
                document(ZeltoConnectedOrderDocumentAction::remission, detail);
            });
            documents->addWidget(remission);
            auto* send = button(QStringLiteral("Enviar comprobante"), QStringLiteral("zelto-connected-order-send"), m_footer);
            connect(send, &QPushButton::clicked, this,
                    [this, detail] { document(ZeltoConnectedOrderDocumentAction::send, detail); });
            documents->addWidget(send);
            if (m_inputs.receiptActions && m_inputs.printer && m_inputs.printer->isEnabled()) {
                auto* ticket = button(QStringLiteral("Ticket térmico"), QStringLiteral("zelto-connected-order-ticket-print"),
                                      m_footer);
                // The printer's state is read as the footer is drawn and does not follow it by
                // itself.
                ticket->setEnabled(!m_actionBusy && !state.busy && !m_inputs.printer->isBusy());
                connect(ticket, &QPushButton::clicked, this, &View::confirmTicket);
                documents->addWidget(ticket);
            }
            documents->addStretch();
            column->addLayout(documents);
        }
        auto* row = new QHBoxLayout;
        row->addStretch();
        // Sending the payment again needs an open shift; letting go of it needs a state that
        // allows releasing. The two conditions are independent, so both buttons can stand side by
        // side.
        if (state.pending && state.pending->mutation.payment && state.activeShiftID) {
            auto* recover = button(QStringLiteral("Recuperar abono"), QStringLiteral("zelto-connected-order-payment-recover"),
                                   m_footer);
            connect(recover, &QPushButton::clicked, this, [this] { retryPayment(); });
            row->addWidget(recover);
        }
        if (state.pending && state.pending->mutation.payment && state.releasable) {
            auto* releasing = button(QStringLiteral("Liberar abono"), QStringLiteral("zelto-connected-order-payment-release"),
                                     m_footer);
            connect(releasing, &QPushButton::clicked, this, &View::confirmRelease);
            row->addWidget(releasing);
        }
        // A pending cancellation is offered a check here, and its release follows from
        // verifyCancellation if the answer allows it.
        if (state.pending && state.pending->mutation.isCancellation()) {
            auto* verify = button(QStringLiteral("Verificar cancelación"),
                                  QStringLiteral("zelto-connected-order-cancel-verify"), m_footer);
            connect(verify, &QPushButton::clicked, this, [this] { verifyCancellation(); });
            row->addWidget(verify);
        }
        // Cancelling sits inside the condition for paying, so it is offered only when both hold.
        if (state.canPay()) {
            if (state.canCancel()) {
                auto* cancelling = button(QStringLiteral("Cancelar pedido"), QStringLiteral("zelto-connected-order-cancel"),
                                          m_footer);
                cancelling->setStyleSheet(QStringLiteral("color: #c62828;"));
                connect(cancelling, &QPushButton::clicked, this, &View::confirmCancellation);
                row->addWidget(cancelling);
            }
            auto* open = W::prominentButton(QStringLiteral("Registrar abono"), m_footer);
            ZeltoAccessibility::identify(open, QStringLiteral("zelto-connected-order-payment-open"),
                                         QStringLiteral("Registrar abono"));
            connect(open, &QPushButton::clicked, this, [this] { beginPayment(); });
            row->addWidget(open);
        }
        auto* closing = close(m_footer);
        closing->setEnabled(!m_actionBusy);
        row->addWidget(closing);
        column->addLayout(row);
    }
    m_footerHost->addWidget(m_footer);
    // A layout shows a widget added to a shown window only on the event
    // loop's next pass: the footer's buttons must be there at once.
    m_footer->show();
    ZeltoTabOrder::refocus(m_footer, focused);
}

// Opens the form with a clean payment. The proposed amount is the whole balance, so an order whose
// balance is unknown cannot open it.
void View::beginPayment()
{
    const auto& detail = m_model->state().detail;
    if (!detail || !detail->remainingCents)
        return;
    {
        // Going back to the first method would run the handler that redraws the form and the
        // footer. The render() below does both once everything is set.
        const QSignalBlocker quiet(m_method);
        m_method->setCurrentIndex(0);
    }
    m_amount->setText(ZeltoMoney::input(*detail->remainingCents));
    m_received->clear();
    m_reference->clear();
    resetConfirmation();
    // A proof from an abandoned attempt must not go out with this payment.
    m_attachmentID.reset();
    m_attachmentName.reset();
    // Set before render(), which shows the form by this flag; the amount can take the focus only
    // once it is visible.
    m_paymentEditing = true;
    render();
    // The payment's first field, where the cashier types.
    m_amount->setFocus(Qt::OtherFocusReason);
}

// The frame around an operation: it raises the flag and draws, waits for the operation, then
// lowers the flag, keeps the failure's text and draws again. When something else is running it
// returns without a word, so the operation does not start. Its failures end here as text, so
// callers that await it learn the outcome from the state.
QCoro::Task<> View::action(std::function<QCoro::Task<>()> operation)
{
    if (m_actionBusy || m_model->state().busy)
        co_return;
    const QPointer<View> self(this);
    m_actionBusy = true;
    m_writing = true;
    m_actionFailure.reset();
    render();
    std::optional<QString> failure;
    // A cancelled operation is not a failure: it leaves no text, but still goes through the steps
    // below, which give the buttons back.
    try {
        // The operation is often a lambda that is itself a coroutine, and its captures live in the
        // lambda object. `operation` belongs to this coroutine's frame, which keeps them alive
        // until the wait is over.
        auto running = operation();
        co_await running;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = W::failureText(error);
    }
    // The view may have been closed during the wait, and then its members are gone. `failure` is a
    // local of the frame, so it could still be written above.
    if (!self)
        co_return;
    m_actionBusy = false;
    m_writing = false;
    m_actionFailure = failure;
    render();
}

// Keeps its own flag and does not use action(), because the answer matters: onChange is called
// when the model reports the read as resolved. It looks at the view's flag alone and leaves the
// model's to the model.
QCoro::Task<> View::refresh()
{
    if (m_actionBusy)
        co_return;
    const QPointer<View> self(this);
    m_actionBusy = true;
    m_actionFailure.reset();
    render();
    auto refreshing = m_model->refresh();
    const bool resolved = co_await refreshing;
    if (!self)
        co_return;
    if (resolved && m_inputs.onChange)
        m_inputs.onChange();
    m_actionBusy = false;
    render();
}

// Copies the values out of the widgets before anything is sent, so the payment made is the one
// that was checked. The conditions of the button are tested again here, so the payment does not
// depend on how the footer last looked.
QCoro::Task<> View::submitPayment()
{
    const auto amount = parseAmount(m_amount->text());
    if (!validPayment() || !m_model->state().canPay() || !amount)
        co_return;
    const Method chosen = method();
    // Empty stays absent and is not turned into the amount: the model is told that no cash figure
    // was given.
    const std::optional<int64_t> received = m_received->text().isEmpty() ? std::nullopt : parseAmount(m_received->text());
    const QString reference = m_reference->text();
    // A proof chosen for a transfer stays in the form when the method changes, so it is held back
    // here for the others.
    const std::optional<int64_t> attachment = chosen == Method::transfer ? m_attachmentID : std::nullopt;
    const bool confirmed = m_confirmed->isChecked();
    const QPointer<View> self(this);
    auto running = action([this, self, amount, chosen, received, reference, attachment, confirmed]() -> QCoro::Task<> {
        try {
            auto paying = m_model->pay(*amount, chosen, received, reference, attachment, confirmed);
            co_await paying;
        } catch (...) {
            // An uncertain payment closes the form: the footer shows what to do.
            if (self && m_model->state().pending)
                m_paymentEditing = false;
            // Passed on so that action() can show the text of the failure. When nothing is left
            // pending, the form stays open with its values and can be corrected.
            throw;
        }
        if (!self)
            co_return;
        // The flag alone is enough: action() draws once more when this ends, and that closes the
        // form.
        m_paymentEditing = false;
        if (m_inputs.onChange)
            m_inputs.onChange();
    });
    co_await running;
}

// Sends the pending payment again from what the model holds, not from the form. An exception skips
// onChange and becomes the failure notice in action().
QCoro::Task<> View::retryPayment()
{
    const QPointer<View> self(this);
    auto running = action([this, self]() -> QCoro::Task<> {
        auto retrying = m_model->retryPayment();
        co_await retrying;
        if (self && m_inputs.onChange)
            m_inputs.onChange();
    });
    co_await running;
}

// Serves two steps: verifyCancellation passes false to find out what became of the operation, and
// confirmRelease passes true once the user has agreed to let it go.
QCoro::Task<> View::settlePending(bool releasing)
{
    const QPointer<View> self(this);
    auto running = action([this, self, releasing]() -> QCoro::Task<> {
        auto settling = m_model->settlePending(releasing);
        co_await settling;
        if (self && m_inputs.onChange)
            m_inputs.onChange();
    });
    co_await running;
}

QCoro::Task<> View::verifyCancellation()
{
    const QPointer<View> self(this);
    // Awaited to the end, which lowers m_actionBusy. The release that may follow goes through
    // action() too and would be turned away while the flag is up.
    auto reading = settlePending(false);
    co_await reading;
    if (!self)
        co_return;
    // Read after the wait. action() does not throw a failure on to here, so the state decides: the
    // question is asked if the cancellation is still pending and may be released.
    const auto& state = m_model->state();
    if (state.pending && state.pending->mutation.isCancellation() && state.releasable)
        confirmRelease();
}

// Asks before letting go of a pending payment or cancellation, in words that fit which of the two
// it is. With nothing pending there is nothing to ask.
void View::confirmRelease()
{
    const auto& pending = m_model->state().pending;
    if (!pending)
        return;
    // Taken as a plain value before the box opens, since its event loop lets the model's state
    // change under the reference.
    const bool payment = bool(pending->mutation.payment);
    QMessageBox box(QMessageBox::Question, payment ? QStringLiteral("Liberar abono") : QStringLiteral("Liberar cancelación"),
                    payment ? QStringLiteral("El abono no llegó a Quembino. Podrás registrarlo de nuevo.")
                            : QStringLiteral("La cancelación no llegó a Quembino. Podrás cancelar el pedido de nuevo."),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("zelto-connected-order-release-confirm"));
    auto* confirm = box.addButton(payment ? QStringLiteral("Liberar abono") : QStringLiteral("Liberar cancelación"),
                                  QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("zelto-connected-order-release-accept"));
    auto* keep = box.addButton(QStringLiteral("Conservar"), QMessageBox::RejectRole);
    // Return and Escape both keep the operation; releasing it takes a deliberate press.
    box.setDefaultButton(keep);
    box.exec();
    // With buttons of one's own, the value that exec() returns says little, so the pressed button
    // itself is compared.
    if (box.clickedButton() == confirm)
        settlePending(true);
}

// The state is asked again because the order may have changed while the confirmation stood open.
QCoro::Task<> View::cancel()
{
    if (!m_model->state().canCancel())
        co_return;
    const QPointer<View> self(this);
    auto running = action([this, self]() -> QCoro::Task<> {
        auto cancelling = m_model->cancel();
        co_await cancelling;
        if (self && m_inputs.onChange)
            m_inputs.onChange();
    });
    co_await running;
}

// Takes the order by value, so that it lasts for the whole wait, whatever becomes of the button
// that passed it.
QCoro::Task<> View::document(ZeltoConnectedOrderDocumentAction which, Detail detail)
{
    if (!m_inputs.onDocument)
        co_return;
    // The lambda is no coroutine: it returns the owner's task for action() to await. A failure in
    // making the document thus ends as a notice like the others.
    auto running = action([this, which, detail]() { return m_inputs.onDocument(which, detail); });
    co_await running;
}

QCoro::Task<> View::importAttachment()
{
    if (!m_inputs.proofChooser)
        co_return;
    // The choice is made before action() starts, so giving it up leaves no busy state and keeps
    // the former proof.
    const std::optional<QString> path = m_inputs.proofChooser->choose(this);
    if (!path)
        co_return;
    const QPointer<View> self(this);
    const QString chosen = *path;
    auto running = action([this, self, chosen]() -> QCoro::Task<> {
        ZeltoConnectedTransferAttachment attachment(QUrl::fromLocalFile(chosen));
        auto uploading = m_model->uploadAttachment(std::move(attachment));
        const int64_t id = co_await uploading;
        if (!self)
            co_return;
        // The id and the name change together, and only after the upload has succeeded. A failed
        // one leaves the earlier proof in place.
        m_attachmentID = id;
        m_attachmentName = QFileInfo(chosen).fileName();
        // The proof is part of what the cashier vouched for, so a new one asks for the tick again.
        resetConfirmation();
    });
    co_await running;
}

// Keeps the flag itself, as refresh() does, because a print ends with an outcome that has a
// message and a colour of its own, apart from a failure. The message of the previous ticket is
// cleared first, so that it is not read as the answer to this one.
QCoro::Task<> View::printTicket()
{
    const auto& state = m_model->state();
    if (m_actionBusy || state.busy || !state.detail || !m_inputs.receiptActions || !m_inputs.printer)
        co_return;
    const QPointer<View> self(this);
    m_actionBusy = true;
    m_actionFailure.reset();
    m_ticketMessage.reset();
    render();
    std::optional<ZeltoThermalPrinter::Outcome> outcome;
    std::optional<QString> failure;
    try {
        auto printing = m_inputs.receiptActions->printTicket(state.detail->id, *m_inputs.printer, std::nullopt, false);
        outcome = co_await printing;
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = W::failureText(error);
    }
    if (!self)
        co_return;
    m_actionBusy = false;
    m_actionFailure = failure;
    if (outcome) {
        m_ticketMessage = outcome->message;
        m_ticketAccepted = outcome->accepted;
        // Once raised, the flag stays up for the life of the view. If the first ticket may have
        // come out and the second was refused, the next question still speaks of another copy.
        m_ticketMayHavePrinted = m_ticketMayHavePrinted || outcome->mayHavePrinted || outcome->accepted;
    }
    render();
}

void View::confirmTicket()
{
    // Only a ticket after one that may have come out is a copy.
    QMessageBox box(QMessageBox::Question, QStringLiteral("¿Imprimir ticket del pedido?"),
                    m_ticketMayHavePrinted
                        ? QStringLiteral("Verifica el rollo y la cola de impresión antes de enviar otra copia.")
                        : QStringLiteral("Verifica que la impresora tenga rollo antes de imprimir."),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("zelto-connected-order-ticket-confirm"));
    auto* print = box.addButton(QStringLiteral("Imprimir ticket"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    box.exec();
    // Closing the box without choosing counts as "Cancelar", the button with the reject role.
    if (box.clickedButton() == print)
        printTicket();
}

// The last step before cancel(), which has no question of its own. The default button keeps the
// order, so Return does not cancel it.
void View::confirmCancellation()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Cancelar pedido"),
                    QStringLiteral("Quembino cancelará el pedido y restituirá las existencias. Gestiona cualquier "
                                   "devolución con el medio de pago correspondiente."),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("zelto-connected-order-cancel-confirm"));
    auto* confirm = box.addButton(QStringLiteral("Confirmar cancelación"), QMessageBox::DestructiveRole);
    auto* keep = box.addButton(QStringLiteral("Conservar pedido"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.exec();
    if (box.clickedButton() == confirm)
        cancel();
}

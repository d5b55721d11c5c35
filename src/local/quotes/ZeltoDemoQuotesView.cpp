/*
 * Shows the register's stored quotes in a dialog with two stacked pages, a searchable list and the
 * detail of one quote, and lets the user save, convert, charge, cancel, export and print them. The
 * page follows from m_selected: refresh() looks that id up through quote() and draws the detail if
 * it is found, or else the list. Changes to the register go through perform(), which turns an
 * exception into the message under the pages and then redraws. The register's stateChanged signal
 * leads to the same refresh(), so the widgets are a picture of the stored state and hold none of
 * their own beyond the selection, search text, validity day and message. Follow-up dialogs open
 * through present(), which keeps one at a time.
 */
#include "local/quotes/ZeltoDemoQuotesView.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "local/ZeltoCheckoutView.h"
#include "local/ZeltoLocalOperationSearch.h"
#include "local/engine/ZeltoDemoQuoteRules.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/quotes/ZeltoDemoDiscountApprovalSheet.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoText.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

namespace {

// Used when the local settings hold no validity of their own.
constexpr int64_t kDefaultValidityDays = 15;

QLabel* secondaryQuotesView(const QString& text, QWidget* parent)
{
    // The colour comes from a palette role and not from a fixed value, so the text follows the
    // active theme.
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    if (name)
        made->setObjectName(QString::fromLatin1(name));
    // The accessible name repeats the visible text, while the object name is a separate identifier
    // that is left unset when name is null.
    made->setAccessibleName(text);
    return made;
}

QWidget* detailRow(const QString& label, const QString& value, QWidget* parent, bool amount = false)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The stretch of 1 gives the label all the spare width, which pushes the value to the right
    // edge and lines up the values of successive rows.
    layout->addWidget(new QLabel(label, row), 1);
    auto* shown = new QLabel(value, row);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (amount)
        shown->setFont(QFont(shown->font().family(), shown->font().pointSize()));
    layout->addWidget(shown);
    // The row carries label and value as one accessible name, such as "Vigencia, 4 abr 2030", so
    // that the pair can be read together.
    row->setAccessibleName(label + QStringLiteral(", ") + value);
    return row;
}

QString statusName(ZeltoDemoQuote::Status status)
{
    // There is no default case, so a compiler that checks switches over enums can report a status
    // added later. The empty string after the switch only serves values outside the enum.
    switch (status) {
    case ZeltoDemoQuote::Status::draft:
        return QStringLiteral("Borrador");
    case ZeltoDemoQuote::Status::sent:
        return QStringLiteral("Enviada");
    case ZeltoDemoQuote::Status::accepted:
        return QStringLiteral("Aceptada");
    case ZeltoDemoQuote::Status::rejected:
        return QStringLiteral("Rechazada");
    case ZeltoDemoQuote::Status::converted:
        return QStringLiteral("Convertida");
    }
    return {};
}

// Removes the widgets of `layout` at once from the sheet, deleting them
// later: the pressed button may be one of them.
void clear(QLayout* layout)
{
    // takeAt hands the item to the caller, hence the delete at the end of each pass. Deleting a
    // widget's item does not delete the widget, which is why widgets are released separately. A
    // nested layout is its own item, so it is emptied first and then deleted by that same line.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clear(inner);
        }
        delete item;
    }
}

}  // namespace

// Builds both pages once; later redraws replace only the list rows and the detail pane. The store
// and the clock are used for as long as the dialog lives and are also handed to the dialogs it
// opens.
ZeltoDemoQuotesView::ZeltoDemoQuotesView(ZeltoDemoRegister& store, Services services, const ZeltoClock& clock,
                                         QWidget* parent)
    : QDialog(parent), m_store(store), m_services(std::move(services)), m_clock(clock)
{
    setObjectName(QStringLiteral("zelto-demo-quotes"));
    setWindowTitle(QStringLiteral("Cotizaciones"));
    setFixedSize(600, 535);
    // The proposed last day is today plus the configured days: with the default of 15, 20 March
    // gives 4 April. Today is the business day in the local time zone. If the sum is outside what
    // QDate can represent, today is used instead.
    const int64_t days = m_store.localSettings().demoQuoteValidityDays.value_or(kDefaultValidityDays);
    const QDate today = ZeltoTimeZone::businessDay(m_clock.now(), ZeltoTimeZone::local());
    m_validity = today.addDays(days).isValid() ? today.addDays(days) : today;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Cotizaciones"), this);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    QPushButton* close = button(QStringLiteral("Cerrar"), "zelto-demo-quotes-close", this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    m_pages = new QStackedLayout;
    column->addLayout(m_pages, 1);

    // The list.
    m_listPage = new QWidget(this);
    auto* list = new QVBoxLayout(m_listPage);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(14);
    m_saveBox = new QGroupBox(m_listPage);
    m_saveBox->setObjectName(QStringLiteral("zelto-demo-quote-save-box"));
    auto* saveRow = new QHBoxLayout(m_saveBox);
    saveRow->setContentsMargins(5, 5, 5, 5);
    saveRow->setSpacing(12);
    auto* saveText = new QVBoxLayout;
    auto* saveTitle = new QLabel(QStringLiteral("Cotizar la orden actual"), m_saveBox);
    saveTitle->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    saveText->addWidget(saveTitle);
    m_orderTotal = secondaryQuotesView(QString(), m_saveBox);
    m_orderTotal->setObjectName(QStringLiteral("zelto-demo-quote-order-total"));
    saveText->addWidget(m_orderTotal);
    saveRow->addLayout(saveText);
    saveRow->addStretch(1);
    saveRow->addWidget(new QLabel(QStringLiteral("Vigencia"), m_saveBox));
    m_validityEdit = new QDateEdit(m_validity, m_saveBox);
    m_validityEdit->setObjectName(QStringLiteral("zelto-demo-quote-validity"));
    m_validityEdit->setAccessibleName(QStringLiteral("Vigencia"));
    m_validityEdit->setCalendarPopup(true);
    m_validityEdit->setLocale(QLocale(QStringLiteral("es_MX")));
    // The editor refuses days before today, so a quote cannot be given a past validity through it.
    m_validityEdit->setMinimumDate(today);
    // saveQuote() reads m_validity and not the editor, so each change of the editor has to be
    // copied here.
    connect(m_validityEdit, &QDateEdit::dateChanged, this, [this](QDate day) { m_validity = day; });
    saveRow->addWidget(m_validityEdit);
    QPushButton* save = button(QStringLiteral("Guardar"), "zelto-demo-save-quote", m_saveBox);
    ZeltoRegisterStyle::makeProminent(save);
    connect(save, &QPushButton::clicked, this, &ZeltoDemoQuotesView::saveQuote);
    saveRow->addWidget(save);
    list->addWidget(m_saveBox);

    m_searchField = new ZeltoLocalOperationSearch(QString(), QStringLiteral("Buscar por folio o cliente"),
                                                  QStringLiteral("zelto-demo-quote-search"), m_listPage);
    // Typing redraws the rows only. The search field lives outside m_resultRows, so it survives
    // the redraw and keeps its text and focus.
    connect(m_searchField, &ZeltoLocalOperationSearch::queryChanged, this, [this](const QString& query) {
        m_search = query;
        refreshList();
    });
    list->addWidget(m_searchField);
    auto* scroll = new QScrollArea(m_listPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_results = new QWidget(scroll);
    m_resultRows = new QVBoxLayout(m_results);
    // Without the top alignment, a few rows would spread over the full height of the scroll area.
    m_resultRows->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_results);
    list->addWidget(scroll, 1);
    m_placeholder = new QLabel(m_listPage);
    m_placeholder->setObjectName(QStringLiteral("zelto-demo-quote-placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    list->addWidget(m_placeholder, 1);
    m_pages->addWidget(m_listPage);

    // The detail, drawn anew from the stored quote.
    m_detailPage = new QWidget(this);
    // Stays empty until refresh() puts a pane from makeDetail() in it, and holds at most that one
    // pane.
    m_detailLayout = new QVBoxLayout(m_detailPage);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_detailPage);

    // The message sits below the stack and not inside a page, so it can be seen from both the list
    // and the detail.
    m_issueLabel = new QLabel(this);
    m_issueLabel->setObjectName(QStringLiteral("zelto-demo-quote-error"));
    m_issueLabel->setWordWrap(true);
    m_issueLabel->setStyleSheet(QStringLiteral("color: #d70015;"));
    column->addWidget(m_issueLabel);

    // Connected last, since refresh() touches the pages, the message label and the list widgets
    // created above. The direct call then draws the first state without waiting for a signal.
    connect(&m_store, &ZeltoDemoRegister::stateChanged, this, &ZeltoDemoQuotesView::refresh);
    refresh();
}

QString ZeltoDemoQuotesView::folio(const ZeltoDemoQuote& quote)
{
    // Pads the number with zeros to five digits: 42 becomes "#00042". A longer number is not cut,
    // so 123456 becomes "#123456".
    return QStringLiteral("#%1").arg(quote.number, 5, 10, QLatin1Char('0'));
}

QString ZeltoDemoQuotesView::statusTitle(const ZeltoDemoQuote& quote, ZeltoDate now)
{
    // Expiry replaces the status text only while the quote is still open. A rejected or converted
    // quote keeps its own title even after its last day, because its outcome is already settled.
    // The stored status does not change here.
    const bool open = quote.status == ZeltoDemoQuote::Status::draft || quote.status == ZeltoDemoQuote::Status::sent
                      || quote.status == ZeltoDemoQuote::Status::accepted;
    if (open && ZeltoDemoQuoteRules::isExpired(quote, now))
        return QStringLiteral("Vencida");
    return statusName(quote.status);
}

QString ZeltoDemoQuotesView::validityText(const ZeltoDemoQuote& quote)
{
    // The last day is stored as text in year-month-day form. Text that does not parse is shown as
    // it is, so the user sees the stored value and not a blank.
    const QDate day = QDate::fromString(quote.validUntil, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return quote.validUntil;
    return QLocale(QStringLiteral("es_MX")).toString(day, QStringLiteral("d MMM yyyy"));
}

QString ZeltoDemoQuotesView::orderStatus(const ZeltoDemoQuote& quote) const
{
    // The sale is checked first, because once the order has been charged the sale decides between
    // cancelled and paid. Without a sale, a cancellation recorded on the conversion counts, and
    // otherwise the order still awaits payment. The last answer is also given for a quote with no
    // conversion, so makeDetail() asks only when there is a converted order.
    if (const std::optional<ZeltoSale> sale = m_store.demoQuoteSale(quote))
        return sale->isCanceled() ? QStringLiteral("Cancelada") : QStringLiteral("Pagada");
    return quote.conversion && quote.conversion->cancellation ? QStringLiteral("Cancelado")
                                                              : QStringLiteral("Pendiente de cobro");
}

void ZeltoDemoQuotesView::setValidity(QDate day)
{
    // QDateEdit ignores an invalid day and moves one before its minimum up to that minimum.
    // Reading the date back keeps m_validity equal to what the editor shows.
    m_validityEdit->setDate(day);
    m_validity = m_validityEdit->date();
}

std::vector<ZeltoDemoQuote> ZeltoDemoQuotesView::matches() const
{
    // An empty or blank query matches every quote, and the results keep the register's order. A
    // query can match the padded folio, the plain number or the customer's name, so "42" finds
    // #00042 as well as #00420.
    const QString query = m_search.trimmed();
    std::vector<ZeltoDemoQuote> found;
    for (const ZeltoDemoQuote& quote : m_store.demoQuotes())
        if (query.isEmpty() || ZeltoText::contains(folio(quote), query)
            || ZeltoText::contains(QString::number(quote.number), query)
            || ZeltoText::contains(quote.order.customer.name, query))
            found.push_back(quote);
    return found;
}

std::optional<ZeltoDemoQuote> ZeltoDemoQuotesView::quote() const
{
    // Looks the quote up anew on each call and returns a copy, so callers see its latest stored
    // state and can keep it while the register changes. An id that is no longer in the register
    // gives nullopt, which sends refresh() back to the list.
    if (!m_selected)
        return std::nullopt;
    for (const ZeltoDemoQuote& quote : m_store.demoQuotes())
        if (quote.id == *m_selected)
            return quote;
    return std::nullopt;
}

void ZeltoDemoQuotesView::perform(const std::function<void()>& action)
{
    // The action runs before this method returns, so callers may capture locals by reference.
    // Success clears the previous message, while a ZeltoError or another standard exception
    // replaces it. The redraw follows in both cases, since the message label is updated only in
    // refresh().
    try {
        action();
        m_issue.reset();
    } catch (const ZeltoError& error) {
        m_issue = error.description();
    } catch (const std::exception& error) {
        m_issue = ZeltoDescribedError::shown(error);
    }
    refresh();
}

void ZeltoDemoQuotesView::saveQuote()
{
    perform([this] {
        // The chosen day is passed on as the instant it starts in the local time zone, the same
        // zone that was used to work out today in the constructor.
        const QDateTime start = ZeltoTimeZone::startOfDay(m_validity, ZeltoTimeZone::local());
        const ZeltoDemoQuote saved = m_store.saveDemoQuote(ZeltoDate::fromDateTime(start), ZeltoDate::now(m_clock));
        // Reached only if saving did not throw. The refresh at the end of perform() then opens the
        // new quote's detail; after a failure the selection is unchanged and the message appears
        // on the current page.
        m_selected = saved.id;
    });
}

void ZeltoDemoQuotesView::select(const std::optional<QUuid>& id)
{
    // A message belongs to the quote it arose on, so it is dropped when the selection changes.
    // Passing nullopt returns to the list.
    m_issue.reset();
    m_selected = id;
    refresh();
}

void ZeltoDemoQuotesView::setStatus(ZeltoDemoQuote::Status status)
{
    // Does nothing if the selected quote has gone from the register. Whether the change is allowed
    // is left to the register, whose refusal arrives as an exception and is shown by perform().
    if (const std::optional<ZeltoDemoQuote> shown = quote())
        perform([&] { m_store.setDemoQuoteStatus(status, shown->id, ZeltoDate::now(m_clock)); });
}

void ZeltoDemoQuotesView::convert()
{
    // The selection stays on the same quote, so the redraw replaces the conversion button with the
    // actions for its order.
    if (const std::optional<ZeltoDemoQuote> shown = quote())
        perform([&] { m_store.convertDemoQuote(shown->id, ZeltoDate::now(m_clock)); });
}

void ZeltoDemoQuotesView::charge()
{
    const std::optional<ZeltoDemoQuote> shown = quote();
    const std::optional<ZeltoOrder> order = shown ? ZeltoDemoQuoteRules::convertedOrder(*shown) : std::nullopt;
    // Only a converted quote has an order to charge; for any other this ends here.
    if (!order)
        return;
    // Charging needs an open shift. This is checked before the checkout is built, and the message
    // is set by hand because nothing is thrown, so refresh() must be called to show it.
    if (!m_store.state().activeShift) {
        m_issue = QStringLiteral("Abre un turno en Caja para cobrar el pedido.");
        refresh();
        return;
    }
    m_issue.reset();
    auto* checkout = new ZeltoCheckoutView(m_store, *order, ZeltoPayment::Method::cash, this);
    // The receipt factory is optional and is set only when the services supply one.
    if (m_services.checkoutReceipt)
        checkout->setReceiptFactory(m_services.checkoutReceipt);
    checkout->setReopen(m_services.reopen);
    present(checkout);
    // present() does not wait for the checkout to close, so this runs at once and removes the old
    // message from view. The result of the payment shows when the register signals its change.
    refresh();
}

void ZeltoDemoQuotesView::showReceipt()
{
    const std::optional<ZeltoDemoQuote> shown = quote();
    const std::optional<ZeltoSale> sale = shown ? m_store.demoQuoteSale(*shown) : std::nullopt;
    // Needs both a sale for this quote and a receipt service; if either is missing, nothing opens.
    if (sale && m_services.receipt)
        present(m_services.receipt(*sale, this));
}

void ZeltoDemoQuotesView::openApprovals()
{
    // The sheet gets the quote's id and not a copy of the quote. It keeps references to the
    // register and the clock, so both must outlive it.
    if (const std::optional<ZeltoDemoQuote> shown = quote())
        present(new ZeltoDemoDiscountApprovalSheet(m_store, shown->id, m_clock, this));
}

void ZeltoDemoQuotesView::requestCancellation()
{
    const std::optional<ZeltoDemoQuote> shown = quote();
    if (!shown)
        return;
    auto* alert = new QDialog(this);
    alert->setObjectName(QStringLiteral("zelto-demo-quote-cancel"));
    alert->setWindowTitle(QStringLiteral("Cancelar pedido"));
    auto* column = new QVBoxLayout(alert);
    auto* title = new QLabel(QStringLiteral("Cancelar pedido"), alert);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Al cancelar se devuelven al inventario las unidades del pedido."), alert));
    auto* reason = new QLineEdit(alert);
    reason->setObjectName(QStringLiteral("zelto-demo-quote-cancel-reason"));
    reason->setPlaceholderText(QStringLiteral("Motivo de cancelación"));
    reason->setAccessibleName(QStringLiteral("Motivo de cancelación"));
    column->addWidget(reason);
    auto* buttons = new QDialogButtonBox(alert);
    QPushButton* keep = buttons->addButton(QStringLiteral("Conservar pedido"), QDialogButtonBox::RejectRole);
    keep->setObjectName(QStringLiteral("zelto-demo-quote-cancel-keep"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancelar pedido"), QDialogButtonBox::DestructiveRole);
    cancel->setObjectName(QStringLiteral("zelto-demo-quote-cancel-confirm"));
    // The field starts empty and textChanged fires only on an edit, so the button has to be
    // disabled here at the start.
    cancel->setEnabled(false);
    connect(reason, &QLineEdit::textChanged, cancel, [cancel](const QString& text) {
        // The length counts without surrounding spaces: "  ab " counts as 2 and keeps the button
        // disabled, while "abc" enables it. The upper limit of 500 is included.
        const qsizetype length = text.trimmed().size();
        cancel->setEnabled(length >= 3 && length <= 500);
    });
    connect(keep, &QPushButton::clicked, alert, &QDialog::reject);
    // The id is copied for the handler, because the local quote is gone by the time the user
    // confirms. The cancellation therefore applies to the quote the dialog was opened for, even if
    // the selection has changed since.
    const QUuid id = shown->id;
    connect(cancel, &QPushButton::clicked, this, [this, alert, reason, id] {
        // The text is read before accept(), as the dialog deletes itself on closing and the field
        // goes with it. The dialog closes first so that a failure shows in the main window's
        // message.
        const QString typed = reason->text();
        alert->accept();
        perform([&] { m_store.cancelDemoQuoteOrder(id, typed); });
    });
    column->addWidget(buttons);
    present(alert);
}

void ZeltoDemoQuotesView::savePDF()
{
    const std::optional<ZeltoDemoQuote> shown = quote();
    if (!shown || !m_services.pdf || !m_services.save)
        return;
    QByteArray bytes;
    perform([&] { bytes = m_services.pdf(*shown); });
    // The array is still empty if rendering threw, since the assignment never took place.
    // perform() has already stored the message by then, so it is enough to skip the save.
    if (bytes.isEmpty())
        return;
    // A successful export leaves the message as it was.
    const std::optional<QString> before = m_issue;
    perform([&] { m_services.save(bytes, QStringLiteral("Cotización-%1").arg(shown->number), this); });
    if (!m_issue) {
        m_issue = before;
        refresh();
    }
}

void ZeltoDemoQuotesView::printQuote()
{
    const std::optional<ZeltoDemoQuote> shown = quote();
    if (!shown || !m_services.pdf || !m_services.print)
        return;
    // Rendering and printing share one perform(), so a failure in either is shown the same way,
    // and nothing is printed if rendering throws.
    perform([&] { m_services.print(m_services.pdf(*shown), this); });
}

void ZeltoDemoQuotesView::present(QDialog* sheet)
{
    // The dialogs made by the services may be null, in which case an already open follow-up stays
    // open.
    if (!sheet)
        return;
    // The earlier dialog is closed before its pointer is overwritten. Together with
    // WA_DeleteOnClose, set on each dialog that passes through here, this frees it and leaves one
    // follow-up at a time.
    if (m_followUp)
        m_followUp->close();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_followUp = sheet;
    // open() returns immediately, unlike exec(), so callers must not expect a result here.
    // Outcomes come back through the dialogs' own handlers or the register's signal.
    sheet->open();
}

void ZeltoDemoQuotesView::refresh()
{
    m_issueLabel->setVisible(m_issue.has_value());
    m_issueLabel->setText(m_issue.value_or(QString()));
    // The old pane is removed whichever page comes next. This often runs inside a click on one of
    // that pane's buttons, which is why clear() defers the deletion.
    clear(m_detailLayout);
    if (const std::optional<ZeltoDemoQuote> shown = quote()) {
        m_detailLayout->addWidget(makeDetail(*shown));
        m_pages->setCurrentWidget(m_detailPage);
        return;
    }
    // The list is redrawn only while it is the visible page. Changes made while a detail is open
    // are picked up on the way back, because select() ends in refresh().
    m_pages->setCurrentWidget(m_listPage);
    refreshList();
}

void ZeltoDemoQuotesView::refreshList()
{
    const ZeltoOrder& current = m_store.state().order;
    // An order without lines cannot be quoted from here, so the whole save box is hidden, validity
    // editor included.
    m_saveBox->setVisible(!current.lines.empty());
    m_orderTotal->setText(ZeltoMoney::formatted(ZeltoTotals(current).totalCents()));

    clear(m_resultRows);
    const std::vector<ZeltoDemoQuote> found = matches();
    // The time is taken once, so all rows of one redraw judge expiry against the same instant.
    const ZeltoDate now = ZeltoDate::now(m_clock);
    for (const ZeltoDemoQuote& quote : found) {
        auto* row = new QPushButton(m_results);
        row->setObjectName(QStringLiteral("zelto-demo-quote-row-%1").arg(quote.number));
        row->setFlat(true);
        row->setMinimumHeight(48);
        auto* content = new QHBoxLayout(row);
        content->setContentsMargins(8, 4, 8, 4);
        content->setSpacing(10);
        auto* texts = new QVBoxLayout;
        auto* first = new QLabel(folio(quote) + QStringLiteral(" · ") + quote.order.customer.name, row);
        first->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
        texts->addWidget(first);
        texts->addWidget(secondaryQuotesView(statusTitle(quote, now) + QStringLiteral(" · Vigencia ") + validityText(quote), row));
        content->addLayout(texts);
        content->addStretch(1);
        content->addWidget(new QLabel(ZeltoMoney::formatted(quote.totals.totalCents()), row));
        for (QLabel* label : row->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setAccessibleName(first->text());
        // The handler keeps its own copy of the id, as the quote belongs to a local vector that
        // ends with this method.
        const QUuid id = quote.id;
        connect(row, &QPushButton::clicked, this, [this, id] { select(id); });
        m_resultRows->addWidget(row);
    }
    m_placeholder->setVisible(found.empty());
    // The text depends on the search and not on the number of stored quotes: a blank query gives
    // the hint for an empty register, any other gives the text for no results.
    if (!m_search.trimmed().isEmpty())
        m_placeholder->setText(QStringLiteral("Sin resultados para “%1”").arg(m_search));
    else
        m_placeholder->setText(QStringLiteral("Aún no hay cotizaciones\nGuarda la orden actual para preparar una "
                                              "cotización."));
}

// Builds a new pane for one quote and returns it for refresh() to put in the layout. The quote is
// a reference that may not outlive the call, so no handler captures it; they look the selected
// quote up again when pressed.
QWidget* ZeltoDemoQuotesView::makeDetail(const ZeltoDemoQuote& quote)
{
    auto* pane = new QWidget(m_detailPage);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // One instant serves both the status title and the enabled state of the buttons, so they
    // agree. An open page does not notice expiry by itself; it shows from the next refresh on.
    const ZeltoDate now = ZeltoDate::now(m_clock);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    QPushButton* back = button(QStringLiteral("Volver"), "zelto-demo-quote-back", pane);
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, [this] { select(std::nullopt); });
    top->addWidget(back);
    top->addStretch(1);
    QLabel* status = secondaryQuotesView(statusTitle(quote, now), pane);
    status->setObjectName(QStringLiteral("zelto-demo-quote-status-title"));
    top->addWidget(status);
    column->addLayout(top);

    auto* scroll = new QScrollArea(pane);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setSpacing(12);
    auto* facts = new QGroupBox(body);
    auto* factRows = new QVBoxLayout(facts);
    factRows->setSpacing(7);
    auto* title = new QLabel(QStringLiteral("Cotización ") + folio(quote), facts);
    title->setObjectName(QStringLiteral("zelto-demo-quote-folio"));
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    factRows->addWidget(title);
    factRows->addWidget(detailRow(QStringLiteral("Cliente"), quote.order.customer.name, facts));
    factRows->addWidget(detailRow(QStringLiteral("Vigencia"), validityText(quote), facts));
    // Has a value once the quote has become an order. It decides the order rows here as well as
    // the choice of buttons at the bottom.
    const std::optional<ZeltoOrder> converted = ZeltoDemoQuoteRules::convertedOrder(quote);
    if (converted) {
        factRows->addWidget(detailRow(QStringLiteral("Pedido"), converted->folio(), facts));
        QWidget* state = detailRow(QStringLiteral("Estado del pedido"), orderStatus(quote), facts);
        state->setObjectName(QStringLiteral("zelto-demo-quote-order-status"));
        factRows->addWidget(state);
    }
    rows->addWidget(facts);

    auto* amounts = new QGroupBox(body);
    auto* amountRows = new QVBoxLayout(amounts);
    amountRows->setSpacing(7);
    int64_t net = 0;
    int64_t tax = 0;
    int64_t discount = 0;
    for (size_t index = 0; index < quote.order.lines.size(); ++index) {
        const ZeltoOrderLine& line = quote.order.lines[index];
        // Order lines and computed figures are matched by position. If the totals have fewer
        // entries than the order, the line gets default figures, which avoids reading past the
        // end.
        const ZeltoTotals::Line figures =
            index < quote.totals.lines.size() ? quote.totals.lines[index] : ZeltoTotals::Line();
        // The amount of a line is net plus tax: 10000 and 1600 cents are shown as the formatted
        // value of 11600 cents.
        amountRows->addWidget(detailRow(QStringLiteral("%1 × %2").arg(QString::number(line.quantity), line.product.name),
                                        ZeltoMoney::formatted(figures.netCents + figures.taxCents), amounts, true));
    }
    for (const ZeltoTotals::Line& figures : quote.totals.lines) {
        net += figures.netCents;
        tax += figures.taxCents;
        discount += figures.discountCents;
    }
    auto* divider = new QFrame(amounts);
    divider->setFrameShape(QFrame::HLine);
    amountRows->addWidget(divider);
    amountRows->addWidget(detailRow(QStringLiteral("Subtotal"), ZeltoMoney::formatted(net), amounts, true));
    amountRows->addWidget(detailRow(QStringLiteral("Impuestos incluidos"), ZeltoMoney::formatted(tax), amounts, true));
    // The discount row is for information and is left out when there is no discount. The total
    // below is net plus tax, without subtracting the discount.
    if (discount >= 1)
        amountRows->addWidget(
            detailRow(QStringLiteral("Descuento aplicado"), ZeltoMoney::formatted(discount), amounts, true));
    QWidget* total = detailRow(QStringLiteral("Total"), ZeltoMoney::formatted(net + tax), amounts, true);
    total->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    amountRows->addWidget(total);
    rows->addWidget(amounts);
    if (!quote.order.notes.isEmpty()) {
        auto* notes = new QLabel(quote.order.notes, body);
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notes->setWordWrap(true);
        rows->addWidget(notes);
    }
    if (quote.conversion && quote.conversion->cancellation)
        rows->addWidget(detailRow(QStringLiteral("Motivo de cancelación"), quote.conversion->cancellation->reason, body));
    rows->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto* bottom = new QHBoxLayout;
    QPushButton* pdf = button(QStringLiteral("Guardar PDF"), "zelto-demo-quote-pdf", pane);
    connect(pdf, &QPushButton::clicked, this, &ZeltoDemoQuotesView::savePDF);
    bottom->addWidget(pdf);
    QPushButton* print = button(QStringLiteral("Imprimir"), "zelto-demo-quote-print", pane);
    connect(print, &QPushButton::clicked, this, &ZeltoDemoQuotesView::printQuote);
    bottom->addWidget(print);
    bottom->addStretch(1);

    const std::optional<ZeltoSale> sale = m_store.demoQuoteSale(quote);
    const bool expired = ZeltoDemoQuoteRules::isExpired(quote, now);
    // The bottom buttons follow the quote's stage. A sale offers its receipt, a quote without an
    // order offers status and conversion, and an order that is neither paid nor cancelled offers
    // payment. An order cancelled before payment matches none of these and keeps only the PDF and
    // print buttons.
    if (sale) {
        QPushButton* receipt = button(QStringLiteral("Ver comprobante"), "zelto-demo-quote-receipt", pane);
        ZeltoRegisterStyle::makeProminent(receipt);
        connect(receipt, &QPushButton::clicked, this, &ZeltoDemoQuotesView::showReceipt);
        bottom->addWidget(receipt);
    } else if (!converted) {
        auto* statusMenu = new QToolButton(pane);
        statusMenu->setObjectName(QStringLiteral("zelto-demo-quote-status"));
        statusMenu->setText(QStringLiteral("Estado"));
        statusMenu->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(statusMenu);
        menu->setObjectName(QStringLiteral("zelto-demo-quote-status-menu"));
        connect(menu->addAction(QStringLiteral("Marcar enviada")), &QAction::triggered, this,
                [this] { setStatus(ZeltoDemoQuote::Status::sent); });
        QAction* accept = menu->addAction(QStringLiteral("Aceptar"));
        // Expiry blocks acceptance only; the quote can still be marked as sent or rejected.
        accept->setEnabled(!expired);
        connect(accept, &QAction::triggered, this, [this] { setStatus(ZeltoDemoQuote::Status::accepted); });
        connect(menu->addAction(QStringLiteral("Rechazar")), &QAction::triggered, this,
                [this] { setStatus(ZeltoDemoQuote::Status::rejected); });
        // The approval entry appears only if the discount rules require an approval for the
        // current operator's role and the register yields a discount order for this quote. Another
        // role may thus see a different menu for the same quote.
        if (ZeltoDemoDiscountRules::evaluate(m_store.demoDiscountPolicy(), quote.order, m_store.demoOperatorRole())
                == ZeltoDemoDiscountRules::Outcome::approvalRequired
            && m_store.demoDiscountOrder(quote.id)) {
            menu->addSeparator();
            connect(menu->addAction(QStringLiteral("Autorización de descuento")), &QAction::triggered, this,
                    &ZeltoDemoQuotesView::openApprovals);
        }
        statusMenu->setMenu(menu);
        bottom->addWidget(statusMenu);
        QPushButton* convertButton = button(QStringLiteral("Convertir a pedido"), "zelto-demo-convert-quote", pane);
        ZeltoRegisterStyle::makeProminent(convertButton);
        // Acceptance is not a condition: a draft or sent quote can be converted too, as long as it
        // has not expired.
        convertButton->setEnabled(quote.status != ZeltoDemoQuote::Status::rejected && !expired);
        connect(convertButton, &QPushButton::clicked, this, &ZeltoDemoQuotesView::convert);
        bottom->addWidget(convertButton);
    } else if (!quote.conversion->cancellation) {
        // The condition above reads quote.conversion without testing it, and so relies on
        // convertedOrder() giving an order only when a conversion exists. The menu's single entry
        // is cancellation, so without that permission the menu is left out and payment remains.
        if (m_store.canCancelSales()) {
            auto* more = new QToolButton(pane);
            more->setObjectName(QStringLiteral("zelto-demo-quote-more"));
            more->setText(QStringLiteral("Más acciones"));
            more->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(more);
            QAction* cancel = menu->addAction(QStringLiteral("Cancelar pedido"));
            connect(cancel, &QAction::triggered, this, &ZeltoDemoQuotesView::requestCancellation);
            more->setMenu(menu);
            bottom->addWidget(more);
        }
        QPushButton* pay = button(QStringLiteral("Cobrar pedido"), "zelto-demo-pay-quote", pane);
        ZeltoRegisterStyle::makeProminent(pay);
        connect(pay, &QPushButton::clicked, this, &ZeltoDemoQuotesView::charge);
        bottom->addWidget(pay);
    }
    column->addLayout(bottom);
    return pane;
}

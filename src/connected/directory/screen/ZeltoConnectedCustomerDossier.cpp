/*
 * Shows one customer in a modal dialog with tabs for data, purchases and quotes. A change of tab
 * or page, a retry and a saved edit all go through start(), which cancels the running read and
 * launches load() with a new token. load() puts its result in m_state, and render() rebuilds the
 * content area from there. Data and purchases share one customer record, while quotes are kept
 * apart. A read that was cancelled or outlived the dialog writes nothing, so it cannot replace
 * newer state.
 */
#include "connected/directory/screen/ZeltoConnectedCustomerDossier.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "connected/directory/screen/ZeltoConnectedCustomerEditor.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoCashWireValue.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"
#include "ui/ZeltoTableCell.h"
#include "ui/ZeltoSegmentedRow.h"
#include "ui/ZeltoValueLabel.h"

using namespace ZeltoOperationWidgets;
using Dossier = ZeltoConnectedCustomerDossier;

namespace {

// The order of the segments. The row reports an index and this array turns it back into a tab, so
// the titles must be listed from it too.
const Dossier::Tab kTabs[] = {Dossier::Tab::information, Dossier::Tab::purchases, Dossier::Tab::quotes};

QTableWidget* table(const QStringList& headers, QWidget* parent)
{
    auto* view = zeltoTable<QTableWidget>(0, int(headers.size()), parent);
    view->setHorizontalHeaderLabels(headers);
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return view;
}

// Pesos held exactly as a decimal, shown as an amount; an amount beyond what
// cents hold is shown as its digits.
QString pesos(const ZeltoDecimal& total, const std::optional<QString>& currency)
{
    // 12.5 pesos become 1250 cents; no value means the amount does not fit.
    const auto cents = total.scaledRounded(2);
    if (!cents)
        return QString::fromStdString(total.toString());
    return ZeltoMoney::formatted(*cents, currency, std::nullopt);
}

}  // namespace

QString Dossier::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::information:
        return QStringLiteral("Datos");
    case Tab::purchases:
        return QStringLiteral("Compras");
    case Tab::quotes:
        return QStringLiteral("Cotizaciones");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn about a tab added without a title.
    return {};
}

std::optional<Dossier::Tab> Dossier::tabFromRaw(const QString& text)
{
    // Searches the titles rawValue() gives, so the two directions cannot drift apart; the match is
    // exact, letter case included.
    for (Tab tab : kTabs)
        if (rawValue(tab) == text)
            return tab;
    return std::nullopt;
}

QString Dossier::status(const QString& raw)
{
    // Several words share a label: "paid" and "completed" both give "Pagada", and both spellings
    // of cancelled give "Cancelada". The comparison respects letter case, and a word outside the
    // table is shown as it came.
    static const std::pair<const char*, const char*> known[] = {
        {"paid", "Pagada"},       {"completed", "Pagada"},  {"pending", "Pendiente"}, {"cancelled", "Cancelada"},
        {"canceled", "Cancelada"}, {"draft", "Borrador"},   {"sent", "Enviada"},      {"accepted", "Aceptada"},
        {"rejected", "Rechazada"}, {"expired", "Vencida"},  {"converted", "Convertida"},
    };
    if (raw.isEmpty())
        return QStringLiteral("—");
    for (const auto& [value, shown] : known)
        if (raw == QLatin1String(value))
            return QString::fromUtf8(shown);
    return raw;
}

QString Dossier::quoteTotal(const ZeltoDirectoryCustomerQuotes::Quote& quote)
{
    const QString none = QStringLiteral("—");
    if (!quote.total_cents || quote.total_cents->value.isEmpty())
        return none;
    // Only an optional sign and ASCII digits pass, so "12.50" shows the dash instead of being
    // taken for cents.
    static const QRegularExpression integer(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!integer.match(quote.total_cents->value).hasMatch())
        return none;
    bool ok = false;
    const qlonglong cents = quote.total_cents->value.toLongLong(&ok);
    // ok is false for digits beyond 64 bits. A negative total, or one above 1,000,000,000,000
    // cents (10,000,000,000.00), shows the dash as well, while "125000" goes on as 1,250.00.
    if (!ok || cents < 0 || cents > 1'000'000'000'000)
        return none;
    return ZeltoMoney::formatted(cents, quote.currency_code ? quote.currency_code : QStringLiteral("MXN"), std::nullopt);
}

QString Dossier::orderDay(const QString& createdAt, const QTimeZone& zone)
{
    // An instant read as every service timestamp is; the day is the branch's,
    // so an evening sale in Mexico City is not shown on the next day.
    const std::optional<QDateTime> instant = ZeltoCashWireValue::date(createdAt);
    // Text that cannot be read as an instant is cut to ten characters, the length of yyyy-MM-dd,
    // and no zone is applied to it.
    if (!instant)
        return createdAt.left(10);
    return instant->toTimeZone(zone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Builds the parts that stay for the dialog's life, then starts the first read. The edit button
// exists only when the administration may manage customers, which is why render() tests m_edit,
// and the statement button only when a credit builder was given.
Dossier::ZeltoConnectedCustomerDossier(ZeltoConnectedCheckoutCustomer customer,
                                       ZeltoConnectedDirectoryAdministration administration,
                                       std::function<void()> onChange, std::optional<Credit> credit, QWidget* parent,
                                       QTimeZone zone)
    : QDialog(parent), m_customer(std::move(customer)), m_administration(std::move(administration)),
      m_onChange(std::move(onChange)), m_credit(std::move(credit)), m_zone(std::move(zone))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-customer-dossier"));
    setWindowTitle(m_customer.name);
    setModal(true);
    setMinimumSize(650, 490);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    auto* header = new QHBoxLayout;
    m_title = heading(m_customer.name, TextSize::title2, this);
    // The name is data, so it is shown as plain text and not read as markup. The Ignored policy
    // lets a long name be cut short instead of widening the dialog.
    m_title->setWordWrap(false);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    if (m_administration.canManageCustomers()) {
        m_edit = new QPushButton(QStringLiteral("Editar"), this);
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
        // one by surprise; the dialog's other buttons turn it off too.
        m_edit->setAutoDefault(false);
        ZeltoAccessibility::identify(m_edit, QStringLiteral("zelto-connected-customer-dossier-edit"));
        connect(m_edit, &QPushButton::clicked, this, &Dossier::openEditor);
        header->addWidget(m_edit);
    }
    if (m_credit) {
        auto* statement = new QPushButton(QStringLiteral("Estado de cuenta"), this);
        statement->setAutoDefault(false);
        ZeltoAccessibility::identify(statement, QStringLiteral("zelto-connected-customer-dossier-statement"));
        connect(statement, &QPushButton::clicked, this, &Dossier::openCredit);
        header->addWidget(statement);
    }
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setAutoDefault(false);
    ZeltoAccessibility::identify(close, QStringLiteral("zelto-connected-customer-dossier-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    QStringList titles;
    for (Tab tab : kTabs)
        titles << rawValue(tab);
    m_tabs = new ZeltoSegmentedRow(titles, QStringLiteral("Ficha del cliente"), this);
    ZeltoAccessibility::identify(m_tabs, QStringLiteral("zelto-connected-customer-dossier-tabs"));
    connect(m_tabs, &ZeltoSegmentedRow::selected, this, [this](int index) { selectTab(kTabs[index]); });
    column->addWidget(m_tabs);

    m_content = new QStackedWidget(this);
    column->addWidget(m_content, 1);
    // Has to come last: a QCoro task runs at once up to its first wait, so render() is called from
    // here and needs m_title, m_edit and m_content in place.
    start();
}

Dossier::~ZeltoConnectedCustomerDossier()
{
    // A read may still be waiting when the dialog goes; cancelling tells it that nobody wants the
    // result.
    m_cancel.cancel();
}

int64_t Dossier::currentPage() const
{
    // A tab that was never paged has no entry and starts at page 1. Each tab keeps its own, so
    // leaving purchases on page 3 and coming back reads page 3 again.
    const auto found = m_state.pages.find(m_state.section);
    return found == m_state.pages.end() ? 1 : found->second;
}

void Dossier::selectTab(Tab tab)
{
    // Choosing the tab already shown must not restart its read.
    if (m_state.section == tab)
        return;
    m_state.section = tab;
    start();
}

void Dossier::selectPage(int64_t page)
{
    // The range is kept by pageRow(), whose buttons are disabled at either end.
    m_state.pages[m_state.section] = page;
    start();
}

void Dossier::start()
{
    // The order matters: the running read is cancelled through the old token before a fresh one
    // takes its place. Passing on the cancelled token would make the new load() drop its own
    // result.
    m_cancel.cancel();
    m_cancel = ZeltoCancelToken();
    load(this, {m_state.section, currentPage(), m_state.revision}, m_cancel);
}

// Takes the dialog as a QPointer because it may be destroyed during the wait; the key and the
// token are parameters by value, so they live in the coroutine's frame. Up to the first co_await
// the calling dialog still exists and self needs no test.
QCoro::Task<> Dossier::load(QPointer<Dossier> self, Load key, ZeltoCancelToken cancel)
{
    self->m_state.busy = true;
    self->m_state.failure.reset();
    self->render();
    // Local copies, so the read does not depend on members of a dialog that may be gone before it
    // ends.
    const ZeltoConnectedDirectoryAdministration administration = self->m_administration;
    const QString id = self->m_customer.id;
    try {
        if (key.section == Tab::quotes) {
            auto reading = administration.customerQuotes(id, key.page, cancel);
            ZeltoDirectoryCustomerQuotes quotes = co_await reading;
            // Either the dialog is gone or a newer start() has cancelled this read. Nothing is
            // written then, not even busy, which by now belongs to the newer read.
            if (!self || cancel.isCancelled())
                co_return;
            self->m_state.quotes = std::move(quotes);
        } else {
            // The data tab has no paging and asks for page 1. Both tabs fill the same record, and
            // purchases shows the orders inside it.
            auto reading = administration.customer(id, key.section == Tab::information ? 1 : key.page, cancel);
            ZeltoDirectoryCustomer record = co_await reading;
            if (!self || cancel.isCancelled())
                co_return;
            self->m_state.record = std::move(record);
        }
    } catch (const ZeltoCancelled&) {
        // A cancelled read is no failure to show, and busy is left for the read that replaced it.
        co_return;
    } catch (const std::exception& error) {
        if (!self || cancel.isCancelled())
            co_return;
        // The record or quotes of an earlier read stay in m_state; the failure hides them until
        // the next load() clears it.
        self->m_state.failure = ZeltoDescribedError::shown(error);
    }
    self->m_state.busy = false;
    self->render();
}

void Dossier::render()
{
    // The record's name wins over the one the dialog was opened with, so a renamed customer gets a
    // new heading.
    m_title->setText(m_state.record ? m_state.record->name : m_customer.name);
    // The editor is filled from the record, so the button waits for the first one. Later reads do
    // not clear the record, and the button stays enabled during them.
    if (m_edit)
        m_edit->setEnabled(m_state.record.has_value());
    // removeWidget() takes a page out without deleting it, so each is handed to discard(). A click
    // on retry or on a paging button leads here while that button's signal is still running, and
    // deleting its page on the spot would destroy the sender.
    while (m_content->count() > 0) {
        QWidget* old = m_content->widget(0);
        m_content->removeWidget(old);
        discard(old);
    }
    QWidget* shown = nullptr;
    // Failure is tested first, then busy, and only then the data. Earlier results stay in m_state,
    // so testing the data first would show an old page as if it were the one asked for.
    if (m_state.failure) {
        auto* retry = new QPushButton(QStringLiteral("Reintentar"), m_content);
        retry->setAutoDefault(false);
        connect(retry, &QPushButton::clicked, this, [this] {
            ++m_state.revision;
            start();
        });
        shown = emptyState(QStringLiteral("No se pudo consultar la ficha"), *m_state.failure, retry, m_content);
    } else if (m_state.busy) {
        shown = new ZeltoCenteredLoading(
            QStringLiteral("Consultando ") + rawValue(m_state.section).toLower() + QStringLiteral("…"), m_content);
    } else if (m_state.section == Tab::information) {
        shown = information();
    } else if (m_state.section == Tab::purchases) {
        shown = purchases();
    } else {
        shown = quotes();
    }
    m_content->addWidget(shown);
    m_content->setCurrentWidget(shown);
}

QWidget* Dossier::information()
{
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* sections = new QVBoxLayout(page);
    sections->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(page);
    // No record leaves the scroll area with an empty page.
    if (!m_state.record)
        return scroll;
    const ZeltoDirectoryCustomer& r = *m_state.record;
    // A missing address becomes an empty one, so its group keeps all its rows.
    const ZeltoDirectoryCustomer::Address a = r.address.value_or(ZeltoDirectoryCustomer::Address{});
    const auto group = [&](const QString& title, const std::vector<std::pair<QString, std::optional<QString>>>& rows) {
        auto* box = new QGroupBox(title, page);
        auto* form = new QFormLayout(box);
        for (const auto& [label, value] : rows)
            form->addRow(label, zeltoValueLabel(label, value, box));
        sections->addWidget(box);
    };
    group(QStringLiteral("Contacto"), {{QStringLiteral("Identificador"), r.tenant_customer_id},
                                       {QStringLiteral("Correo electrónico"), r.email},
                                       {QStringLiteral("Teléfono"), r.phone},
                                       {QStringLiteral("WhatsApp"), r.whatsapp}});
    group(QStringLiteral("Dirección"), {{QStringLiteral("Calle y número"), a.street},
                                        {QStringLiteral("Ciudad"), a.city},
                                        {QStringLiteral("Estado"), a.state},
                                        {QStringLiteral("Código postal"), a.postal_code},
                                        {QStringLiteral("País"), a.country}});
    // Missing values take a plain reading here: limit and balance show as an amount of 0, the
    // exemption as "No", and any tax type other than "business" as "Consumidor".
    group(QStringLiteral("Crédito e impuestos"),
          {{QStringLiteral("Límite"), ZeltoMoney::formatted(r.credit_limit.value_or(0))},
           {QStringLiteral("Saldo"), ZeltoMoney::formatted(r.credit_balance.value_or(0))},
           {QStringLiteral("Tipo fiscal"), r.tax_customer_type == QStringLiteral("business") ? QStringLiteral("Empresa")
                                                                                             : QStringLiteral("Consumidor")},
           {QStringLiteral("Exención"), r.tax_exempt.value_or(false) ? QStringLiteral("Sí") : QStringLiteral("No")}});
    sections->addStretch(1);
    return scroll;
}

QWidget* Dossier::purchases()
{
    // No record, no order list and an empty list all give the same message.
    if (!m_state.record || !m_state.record->orders || m_state.record->orders->empty())
        return emptyState(QStringLiteral("Sin compras"), QString(), nullptr, m_content);
    auto* page = new QWidget(m_content);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    const auto& orders = *m_state.record->orders;
    QTableWidget* view = table({QStringLiteral("Folio"), QStringLiteral("Fecha"), QStringLiteral("Estado"),
                                QStringLiteral("Total")},
                               page);
    ZeltoAccessibility::identify(view, QStringLiteral("zelto-connected-customer-dossier-purchases"), QStringLiteral("Compras"));
    // setItem() does not add rows, so the count has to be set before the loop fills them.
    view->setRowCount(int(orders.size()));
    int row = 0;
    for (const auto& order : orders) {
        view->setItem(row, 0, zeltoTableCell(order.order_number));
        view->setItem(row, 1, zeltoTableCell(orderDay(order.createdAt, m_zone)));
        view->setItem(row, 2, zeltoTableCell(status(order.order_status)));
        // Purchases are always shown in MXN, while a quote can name its own currency.
        view->setItem(row, 3, zeltoTableCell(pesos(order.total, QStringLiteral("MXN")), Qt::AlignRight | Qt::AlignVCenter));
        ++row;
    }
    column->addWidget(view, 1);
    // A reply without paging counts as one page, which leaves both paging buttons disabled on page
    // 1.
    column->addWidget(pageRow(ZeltoDirectoryPagination::countOf(m_state.record->ordersMeta), page));
    return page;
}

QWidget* Dossier::quotes()
{
    if (!m_state.quotes || m_state.quotes->data.empty())
        return emptyState(QStringLiteral("Sin cotizaciones"), QString(), nullptr, m_content);
    auto* page = new QWidget(m_content);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    QTableWidget* view = table({QStringLiteral("Folio"), QStringLiteral("Cotización"), QStringLiteral("Estado"),
                                QStringLiteral("Total")},
                               page);
    ZeltoAccessibility::identify(view, QStringLiteral("zelto-connected-customer-dossier-quotes"), QStringLiteral("Cotizaciones"));
    view->setRowCount(int(m_state.quotes->data.size()));
    int row = 0;
    for (const auto& quote : m_state.quotes->data) {
        // Absent fields show a dash; an absent status goes to status() as an empty string, which
        // gives the same dash.
        view->setItem(row, 0, zeltoTableCell(quote.quote_number ? quote.quote_number->value : QStringLiteral("—")));
        view->setItem(row, 1, zeltoTableCell(quote.title.value_or(QStringLiteral("—"))));
        view->setItem(row, 2, zeltoTableCell(status(quote.quote_status.value_or(QString()))));
        view->setItem(row, 3, zeltoTableCell(quoteTotal(quote), Qt::AlignRight | Qt::AlignVCenter));
        ++row;
    }
    column->addWidget(view, 1);
    column->addWidget(pageRow(m_state.quotes->pageCount(), page));
    return page;
}

QWidget* Dossier::pageRow(int64_t count, QWidget* parent)
{
    // The page is read once and captured by the buttons, which holds because every load rebuilds
    // this row. On page 2 of 3 both buttons work and lead to 1 and 3; on page 3 only "Anterior"
    // does.
    const int64_t page = currentPage();
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = secondaryLine(QStringLiteral("Página %1 de %2").arg(QString::number(page), QString::number(count)), row);
    ZeltoAccessibility::identify(caption, QStringLiteral("zelto-connected-customer-dossier-page"));
    layout->addWidget(caption);
    layout->addStretch(1);
    auto* previous = new QPushButton(QStringLiteral("Anterior"), row);
    auto* next = new QPushButton(QStringLiteral("Siguiente"), row);
    previous->setAutoDefault(false);
    next->setAutoDefault(false);
    previous->setEnabled(page >= 2);
    next->setEnabled(page < count);
    connect(previous, &QPushButton::clicked, this, [this, page] { selectPage(page - 1); });
    connect(next, &QPushButton::clicked, this, [this, page] { selectPage(page + 1); });
    layout->addWidget(previous);
    layout->addWidget(next);
    return row;
}

void Dossier::openEditor()
{
    if (!m_state.record)
        return;
    // The editor calls back later, so the callback holds a QPointer and tests it instead of
    // relying on this.
    QPointer<Dossier> self(this);
    auto* editor = new ZeltoConnectedCustomerEditor(m_administration, m_state.record,
                                                    [self](const ZeltoDirectoryCustomer& saved) {
                                                        if (!self)
                                                            return;
                                                        // The saved record is stored before m_onChange runs,
                                                        // and the read that follows replaces it with the
                                                        // service's answer.
                                                        self->m_state.record = saved;
                                                        if (self->m_onChange)
                                                            self->m_onChange();
                                                        ++self->m_state.revision;
                                                        self->start();
                                                    },
                                                    this);
    // open() returns at once, so the editor lives on the heap and this attribute deletes it when
    // it closes.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->open();
}

void Dossier::openCredit()
{
    if (!m_credit)
        return;
    auto* sheet = new QDialog(this);
    sheet->setWindowTitle(QStringLiteral("Estado de cuenta"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(sheet);
    // The statement is built anew at each opening. The layout makes it a child of the sheet, so it
    // is deleted when the sheet closes.
    column->addWidget((*m_credit)());
    sheet->open();
}

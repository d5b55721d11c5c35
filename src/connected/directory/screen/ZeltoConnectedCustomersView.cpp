/*
 * Shows a paged, searchable table of customers and opens the dialogs that create or inspect one. A
 * search, a page change or a reload goes through setRequest(), which cancels the running load and
 * starts another; load() writes the shared state and render() draws it. The directory is asked
 * first, and the plain search function takes over when there is no administration or the service
 * answers 403. Only directory rows bring full records, and these decide which dialog a row opens.
 * After each wait load() checks that its request is still the wanted one, so a late answer changes
 * nothing.
 */
#include "connected/directory/screen/ZeltoConnectedCustomersView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/directory/screen/ZeltoConnectedCustomerDossier.h"
#include "connected/directory/screen/ZeltoConnectedCustomerEditor.h"
#include "connected/directory/screen/ZeltoConnectedDirectoryFailure.h"
#include "connected/directory/screen/ZeltoConnectedDirectoryPagination.h"
#include "connected/directory/screen/ZeltoConnectedDirectorySearch.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"
#include "ui/ZeltoTableCell.h"

using namespace ZeltoOperationWidgets;
using View = ZeltoConnectedCustomersView;

namespace {

// Takes the first of email, phone and WhatsApp that is set and not empty. A null record, as for
// rows from the plain search, gives a dash.
QString firstContact(const ZeltoDirectoryCustomer* record)
{
    if (!record)
        return QStringLiteral("—");
    for (const auto* value : {&record->email, &record->phone, &record->whatsapp})
        if (*value && !(*value)->isEmpty())
            return **value;
    return QStringLiteral("—");
}

// Limit less balance in cents, never below zero: a limit of 50000 with a balance of 12000 leaves
// 38000, and with a balance of 62000 it leaves 0.
int64_t availableCredit(const ZeltoConnectedCheckoutCustomer& customer)
{
    return std::max<int64_t>(0, customer.creditLimitCents - customer.creditBalanceCents);
}

// As the checkout judges it: credit switched on, or a limit of a cent or more.
bool canUseCredit(const ZeltoConnectedCheckoutCustomer& customer)
{
    return customer.creditEnabled || customer.creditLimitCents >= 1;
}

}  // namespace

View::ZeltoConnectedCustomersView(Search search, std::optional<ZeltoConnectedDirectoryAdministration> administration,
                                  std::optional<CreateRequest> createRequest, std::optional<Detail> detail,
                                  QWidget* parent, QTimeZone zone)
    : QWidget(parent), m_search(std::move(search)), m_administration(std::move(administration)),
      m_createRequest(std::move(createRequest)), m_detail(std::move(detail)), m_zone(std::move(zone))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-customers"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(heading(QStringLiteral("Clientes"), TextSize::largeTitle, this));
    header->addStretch(1);
    // Without an administration or the right to manage customers the button is not created at all.
    if (m_administration && m_administration->canManageCustomers()) {
        auto* create = prominentButton(QStringLiteral("Nuevo cliente"), this);
        ZeltoAccessibility::identify(create, QStringLiteral("zelto-connected-customers-new"));
        connect(create, &QPushButton::clicked, this, &View::openCreate);
        header->addWidget(create);
    }
    m_refresh = new QToolButton(this);
    m_refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_refresh->setToolTip(QStringLiteral("Actualizar"));
    ZeltoAccessibility::identify(m_refresh, QStringLiteral("zelto-connected-customers-refresh"), QStringLiteral("Actualizar"));
    connect(m_refresh, &QToolButton::clicked, this, &View::reload);
    header->addWidget(m_refresh);
    column->addLayout(header);

    // A new query starts at page 1, since the page number of the previous result means nothing for
    // it.
    m_searchBar = new ZeltoConnectedDirectorySearch(
        QStringLiteral("Buscar por nombre, correo o teléfono"), QStringLiteral("zelto-connected-customers-search"),
        [this](const QString& query) { setRequest({query, 1, QUuid::createUuid()}); }, this);
    column->addWidget(m_searchBar);

    m_content = new QStackedWidget(this);
    // Starts with an empty layout. render() puts a new failure widget in it each time a failure is
    // drawn.
    m_failurePage = new QWidget(m_content);
    new QVBoxLayout(m_failurePage);
    m_failurePage->layout()->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_failurePage);
    m_loadingPage = new ZeltoCenteredLoading(QStringLiteral("Consultando clientes…"), m_content);
    m_content->addWidget(m_loadingPage);
    m_table = zeltoTable<QTableWidget>(0, 4, m_content);
    ZeltoAccessibility::identify(m_table, QStringLiteral("zelto-connected-customers-table"), QStringLiteral("Clientes"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Cliente"), QStringLiteral("Contacto"),
                                        QStringLiteral("Saldo registrado"), QStringLiteral("Crédito disponible")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int amount : {2, 3}) {
        m_table->horizontalHeader()->setSectionResizeMode(amount, QHeaderView::Fixed);
        m_table->setColumnWidth(amount, 145);
    }
    // Return on a row (or a double click) opens her file, as her name does.
    connect(m_table, &QTableWidget::cellActivated, this, [this](int row) {
        // Only rows that can be opened have a cell widget in column 0, and fillTable() always
        // makes it a QPushButton, which the cast relies on. Activating a plain row does nothing.
        if (QWidget* name = m_table->cellWidget(row, 0))
            static_cast<QPushButton*>(name)->click();
    });
    m_content->addWidget(m_table);
    m_emptyPage = emptyState(QStringLiteral("Sin clientes"), QStringLiteral("Prueba con otro nombre, correo o teléfono."),
                             nullptr, m_content);
    m_content->addWidget(m_emptyPage);
    column->addWidget(m_content, 1);

    // Keeps the query of the current request and changes only the page.
    m_pagination = new ZeltoConnectedDirectoryPagination(
        [this](int64_t page) { setRequest({m_state.request.query, page, QUuid::createUuid()}); }, this);
    ZeltoAccessibility::identify(m_pagination, QStringLiteral("zelto-connected-customers-pages"));
    column->addWidget(m_pagination);
    // Draws the initial state and touches the refresh button, the stack and the pager, so all of
    // them must exist by now. The first read waits for showEvent().
    render();
}

// Cancels the load still running. Its coroutine may resume later, when its QPointer is already
// null.
View::~ZeltoConnectedCustomersView()
{
    m_cancel.cancel();
}

void View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again each time the view reappears, but only the first one starts the read.
    if (m_started)
        return;
    m_started = true;
    takeCreateRequest();
    setRequest(m_state.request);
}

// Consumes a pending request to open the creation dialog. The getter may be empty, so it is tested
// before it is called.
void View::takeCreateRequest()
{
    if (!m_createRequest || !m_createRequest->value || !m_createRequest->value())
        return;
    // Cleared before the permission check, so a request from a role that cannot create customers
    // is dropped and does not linger.
    m_createRequest->set(false);
    if (m_administration && m_administration->canManageCustomers())
        openCreate();
}

void View::reload()
{
    setRequest(m_state.request.renewed());
}

// The single way to start a read. The request is stored first, because load() compares its own
// copy with the stored one.
void View::setRequest(ZeltoConnectedDirectoryRequest request)
{
    m_state.request = std::move(request);
    m_cancel.cancel();
    // A cancelled token stays cancelled, so the next load needs a fresh one. Each load keeps the
    // token it was given.
    m_cancel = ZeltoCancelToken();
    load(this, m_state.request, m_cancel);
}

// Runs detached from the view: request and token are its own copies, and self is tested again
// after each wait because the view may be gone.
QCoro::Task<> View::load(QPointer<View> self, ZeltoConnectedDirectoryRequest r, ZeltoCancelToken cancel)
{
    if (!self || !(r == self->m_state.request))
        co_return;
    // Tests self first, as the last term reads through it. It is false once the view is destroyed,
    // the token is cancelled or another request is stored.
    const auto current = [&] { return self && !cancel.isCancelled() && r == self->m_state.request; };
    self->m_state.loading = true;
    self->m_state.failure.reset();
    self->render();
    // Reads self without a check, so it is called only right after current() has returned true. It
    // empties the lists, so rows of an earlier answer do not remain behind the error.
    const auto failed = [&](const std::exception& error) {
        self->m_state.customers.clear();
        self->m_state.contacts.clear();
        self->m_state.pageCount = 1;
        self->m_state.failure = ZeltoDescribedError::shown(error);
    };
    bool fallBack = !self->m_administration;
    if (self->m_administration) {
        // A copy in the coroutine, so the administration outlives the view if that is destroyed
        // during the wait.
        const ZeltoConnectedDirectoryAdministration administration = *self->m_administration;
        try {
            auto reading = administration.customers(r.query, r.page, cancel);
            const ZeltoConnectedDirectoryAdministration::CustomerPage page = co_await reading;
            if (current()) {
                const int64_t last = page.pageCount();
                // Asking for page 5 when 3 remain starts a new load for page 3. This one returns
                // with loading still on, and the new load turns it off.
                if (r.page > last) {
                    // A page the directory no longer has: its last one instead.
                    self->setRequest({r.query, last, QUuid::createUuid()});
                    co_return;
                }
                self->m_state.contacts.clear();
                self->m_state.customers.clear();
                for (const ZeltoDirectoryCustomer& record : page.data) {
                    // Later lookups use the id of the checkout customer, so it must equal the
                    // documentId used as key here. A row whose id is not found is treated as
                    // having no record.
                    self->m_state.contacts.emplace(record.documentId, record);
                    self->m_state.customers.push_back(record.checkoutCustomer());
                }
                self->m_state.pageCount = last;
            }
        } catch (const ZeltoCancelled&) {
        } catch (const ZeltoConnectedError& error) {
            // A 403 means the role may not read the directory, which is no failure to show. The
            // flag carries the decision out of the handler, because C++ does not allow co_await
            // inside a catch block.
            if (error.kind() == ZeltoConnectedError::Case::status && error.code() == 403)
                fallBack = true;
            else if (current())
                failed(error);
        } catch (const std::exception& error) {
            if (current())
                failed(error);
        }
    }
    // Skipped when another request has taken over during the first read.
    if (fallBack && current()) {
        try {
            auto searching = self->m_search(r.query);
            std::vector<ZeltoConnectedCheckoutCustomer> found = co_await searching;
            if (current()) {
                self->m_state.customers = std::move(found);
                // The search brings no directory records, so openCustomer() cannot offer the
                // dossier for these rows. Its result counts as one page, which hides the pager.
                self->m_state.contacts.clear();
                self->m_state.pageCount = 1;
            }
        } catch (const ZeltoCancelled&) {
        } catch (const std::exception& error) {
            if (current())
                failed(error);
        }
    }
    // A load that has been replaced leaves the loading flag alone, because it now belongs to the
    // newer one.
    if (current()) {
        self->m_state.loading = false;
        self->render();
    }
}

// Picks one page of the stack, with failure before loading before rows. load() resets the failure
// when it starts, or the error would hide the loading page during a retry.
void View::render()
{
    m_refresh->setEnabled(!m_state.loading);
    if (m_state.failure) {
        QLayout* holder = m_failurePage->layout();
        // takeAt() hands the layout item over to the caller, so the item is deleted here as well
        // as its widget being discarded.
        while (QLayoutItem* item = holder->takeAt(0)) {
            discard(item->widget());
            delete item;
        }
        holder->addWidget(new ZeltoConnectedDirectoryFailure(QStringLiteral("No se pudo consultar a los clientes"),
                                                             *m_state.failure, [this] { reload(); }, m_failurePage));
        m_content->setCurrentWidget(m_failurePage);
    } else if (m_state.loading) {
        m_content->setCurrentWidget(m_loadingPage);
    } else if (!m_state.customers.empty()) {
        fillTable();
        m_content->setCurrentWidget(m_table);
    } else {
        m_content->setCurrentWidget(m_emptyPage);
    }
    // The page count of the last answer stays in place while the next page loads, so the pager
    // does not vanish between pages.
    m_pagination->setVisible(m_state.pageCount >= 2);
    m_pagination->show(m_state.request.page, m_state.pageCount, m_state.loading);
}

void View::fillTable()
{
    m_table->clearContents();
    m_table->setRowCount(int(m_state.customers.size()));
    int row = 0;
    for (const ZeltoConnectedCheckoutCustomer& customer : m_state.customers) {
        const auto record = m_state.contacts.find(customer.id);
        // A name is clickable when openCustomer() has something to show: the account detail, or a
        // directory record for the dossier. Keep the two conditions in step.
        const bool opens = m_detail || record != m_state.contacts.end();
        if (opens) {
            auto* name = new QPushButton(customer.name, m_table);
            name->setFlat(true);
            // The table is one stop of Tab, whose arrows reach her row and
            // whose Return opens her file as her name does: the name is not
            // a stop of its own, row after row, before the controls under
            // the table.
            name->setFocusPolicy(Qt::NoFocus);
            name->setCursor(Qt::PointingHandCursor);
            name->setStyleSheet(QStringLiteral("text-align: left; color: palette(link);"));
            name->setToolTip(QStringLiteral("Abrir ficha de ") + customer.name);
            ZeltoAccessibility::identify(name, QStringLiteral("zelto-connected-customers-open-") + customer.id);
            // Captures the customer by value, since a later load replaces the list this reference
            // points into.
            connect(name, &QPushButton::clicked, this, [this, customer] { openCustomer(customer); });
            // The button is drawn over a cell a screen reader reads.
            auto* spoken = new QTableWidgetItem;
            spoken->setData(Qt::AccessibleTextRole, customer.name);
            m_table->setItem(row, 0, spoken);
            m_table->setCellWidget(row, 0, name);
        } else {
            QTableWidgetItem* name = zeltoTableCell(customer.name);
            name->setToolTip(customer.name);
            m_table->setItem(row, 0, name);
        }
        m_table->setItem(row, 1, zeltoTableCell(firstContact(record == m_state.contacts.end() ? nullptr : &record->second)));
        const bool credit = canUseCredit(customer);
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        // A balance is shown even without usable credit if something is owed. With credit off, a
        // limit of 0 and a balance of 1500 cents, this column shows the amount and the next one a
        // dash.
        m_table->setItem(row, 2, zeltoTableCell(credit || customer.creditBalanceCents > 0
                                          ? ZeltoMoney::formatted(customer.creditBalanceCents)
                                          : QStringLiteral("—"),
                                      right));
        m_table->setItem(row, 3, zeltoTableCell(credit ? ZeltoMoney::formatted(availableCredit(customer)) : QStringLiteral("—"),
                                      right));
        ++row;
    }
}

// With a directory record it opens the full dossier, adding the account statement if there is a
// detail. With only a detail it shows that in a plain dialog, and with neither it does nothing.
void View::openCustomer(const ZeltoConnectedCheckoutCustomer& customer)
{
    QPointer<View> self(this);
    // Handed to the dialogs as their change callback. It holds a QPointer, so calling it after the
    // view is gone has no effect.
    const auto reloadList = [self] {
        if (self)
            self->reload();
    };
    if (m_administration && m_state.contacts.contains(customer.id)) {
        std::optional<ZeltoConnectedCustomerDossier::Credit> credit;
        if (m_detail)
            credit = [detail = *m_detail, customer, reloadList] { return detail(customer, reloadList); };
        present(new ZeltoConnectedCustomerDossier(customer, *m_administration, reloadList, credit, this, m_zone));
    } else if (m_detail) {
        auto* sheet = new QDialog(this);
        sheet->setWindowTitle(QStringLiteral("Estado de cuenta"));
        auto* column = new QVBoxLayout(sheet);
        column->addWidget((*m_detail)(customer, reloadList));
        present(sheet);
    }
}

void View::openCreate()
{
    // The optional is dereferenced below, so this guard must stay even though both callers check
    // first.
    if (!m_administration)
        return;
    QPointer<View> self(this);
    present(new ZeltoConnectedCustomerEditor(*m_administration, std::nullopt,
                                             [self](const ZeltoDirectoryCustomer&) {
                                                 // A save can be confirmed after this view has been
                                                 // destroyed, so the pointer is checked before the
                                                 // reload.
                                                 if (self)
                                                     self->reload();
                                             },
                                             this));
}

// Shows one dialog at a time, asking the previous one to close first. The new dialog is deleted
// when it closes, so callers pass one created with new and do not keep it.
void View::present(QDialog* sheet)
{
    if (m_sheet)
        m_sheet->close();
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and does not wait for the dialog, so results come back through the
    // callbacks.
    sheet->open();
}

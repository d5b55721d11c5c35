/*
 * Lists the store's customers that match the search and runs the sheets opened from that list. A
 * refresh copies the matches into m_listed and draws them in the same order, so a row number is
 * also an index into that copy. A row opens the customer's file, whose buttons either open the
 * editor above it or record an action and close it. The recorded action is run from the event loop
 * after the file has finished. Store changes come back through stateChanged, which redraws both
 * the list and an open file.
 */
#include "local/ZeltoCustomersView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "local/ZeltoCustomerDetail.h"
#include "local/ZeltoCustomerEditor.h"
#include "local/ZeltoLocalOperationSearch.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"

using namespace ZeltoOperationWidgets;

namespace {

// Enabled is the only flag set, so a cell can be clicked but neither selected nor edited.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

ZeltoCustomersView::ZeltoCustomersView(ZeltoDemoRegister& store, OnUse onUse, OnReceipt onReceipt, QWidget* parent)
    : QWidget(parent), m_register(store), m_onUse(std::move(onUse)), m_onReceipt(std::move(onReceipt))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);

    auto* header = new QHBoxLayout;
    header->addWidget(heading(QStringLiteral("Clientes"), TextSize::largeTitle, this));
    header->addStretch(1);
    auto* create = prominentButton(QStringLiteral("Nuevo cliente"), this);
    create->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ZeltoAccessibility::identify(create, QStringLiteral("zelto-new-customer"));
    header->addWidget(create);
    column->addLayout(header);

    m_search = new ZeltoLocalOperationSearch(m_query, QStringLiteral("Buscar por nombre, correo o teléfono"),
                                             QStringLiteral("zelto-local-customers-search"), this);
    column->addWidget(m_search);

    // The order of the pages matters: refresh() picks 0 for the empty message and 1 for the table.
    m_content = new QStackedWidget(this);
    m_content->addWidget(emptyState(QStringLiteral("Sin clientes"),
                                    QStringLiteral("Prueba con otro nombre, correo o teléfono."), nullptr, m_content));
    m_table = zeltoTable<QTableWidget>(0, 3, m_content);
    ZeltoAccessibility::identify(m_table, QStringLiteral("zelto-customers-table"), QStringLiteral("Clientes"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Cliente"), QStringLiteral("Correo"), QStringLiteral("Teléfono")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setWordWrap(false);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setColumnWidth(2, 150);
    m_content->addWidget(m_table);
    column->addWidget(m_content, 1);

    connect(m_search, &ZeltoLocalOperationSearch::queryChanged, this, [this](const QString& query) {
        m_query = query;
        refresh();
    });
    connect(create, &QPushButton::clicked, this, &ZeltoCustomersView::presentNewCustomer);
    // A customer opens by a click on her name, or by Return on her row.
    const auto open = [this](int row) {
        // The cast makes a negative row huge, so one comparison rejects both ends: with 3
        // customers, rows 3 and -1 are both ignored.
        if (size_t(row) < m_listed.size())
            presentDossier(m_listed[size_t(row)]);
    };
    connect(m_table, &QTableWidget::cellClicked, this, [open](int row, int column) {
        if (column == 0)
            open(row);
    });
    // Some platforms also activate a row by a click or double click, so one gesture may arrive
    // here and through cellClicked. presentDossier() ignores the second call while a file is open.
    connect(m_table, &QTableWidget::activated, this, [open](const QModelIndex& index) { open(index.row()); });
    connect(&m_register, &ZeltoDemoRegister::stateChanged, this, [this] {
        refresh();
        // An open file shows copies, so it is given the stored customer and purchases again. This
        // is how an edit made above the file reaches it.
        if (m_dossierSheet && m_dossier) {
            const ZeltoCustomer customer = current(*m_dossier);
            m_dossierSheet->setContent(customer, m_register.purchaseHistory(customer));
        }
    });
    refresh();
}

ZeltoCustomersView::~ZeltoCustomersView() = default;

ZeltoCustomerDetail* ZeltoCustomersView::dossier() const
{
    return m_dossierSheet;
}

// m_query is set first and refresh() is called directly, so the list is right whether or not the
// search box reports this change through queryChanged.
void ZeltoCustomersView::setQuery(const QString& query)
{
    m_query = query;
    m_search->setQuery(query);
    refresh();
}

void ZeltoCustomersView::refresh()
{
    m_listed.clear();
    for (const ZeltoCustomer& customer : m_register.state().customers)
        if (customer.matches(m_query))
            m_listed.push_back(customer);
    m_content->setCurrentIndex(m_listed.empty() ? 0 : 1);
    // Shrinking the count deletes the surplus rows; in the rows that stay, setItem() replaces and
    // deletes the old items.
    m_table->setRowCount(int(m_listed.size()));
    const QIcon person = style()->standardIcon(QStyle::SP_DirHomeIcon);
    int row = 0;
    for (const ZeltoCustomer& customer : m_listed) {
        QTableWidgetItem* name = cell(customer.name);
        name->setIcon(person);
        name->setToolTip(QStringLiteral("Abrir ficha de ") + customer.name);
        name->setForeground(QApplication::palette().brush(QPalette::Link));
        m_table->setItem(row, 0, name);
        QTableWidgetItem* email = cell(customer.email.value_or(QStringLiteral("—")));
        email->setForeground(QApplication::palette().brush(QPalette::PlaceholderText));
        m_table->setItem(row, 1, email);
        // The phone column falls back to WhatsApp, then to a dash: a customer with only a WhatsApp
        // number shows that number here.
        QTableWidgetItem* phone = cell(customer.phone.value_or(customer.whatsapp.value_or(QStringLiteral("—"))));
        phone->setForeground(QApplication::palette().brush(QPalette::PlaceholderText));
        m_table->setItem(row, 2, phone);
        ++row;
    }
}

void ZeltoCustomersView::presentNewCustomer()
{
    // One sheet at a time: a new customer cannot be started while another editor or a file is
    // open.
    if (m_creating || m_dossierSheet)
        return;
    m_creating = new ZeltoCustomerEditor(
        std::nullopt,
        [this](const ZeltoCustomerInput& input) {
            // A refusal throws out of this line, so the search stays as it was and
            // m_createdCustomer stays empty.
            const ZeltoCustomer saved = saveAndSelect(input, std::nullopt);
            // A search that would hide the customer just saved is cleared, so that the list shows
            // the new row.
            if (!saved.matches(m_query))
                setQuery(QString());
            m_createdCustomer = saved;
        },
        this);
    connect(m_creating, &QDialog::finished, this, [this] {
        // The pointer is emptied before the file opens, because presentDossier() does nothing
        // while m_creating is set. Deletion is deferred since the editor is still emitting this
        // signal.
        std::exchange(m_creating, nullptr)->deleteLater();
        // Whatever closed the editor, a customer it created opens in its file.
        if (const std::optional<ZeltoCustomer> created = std::exchange(m_createdCustomer, std::nullopt))
            presentDossier(*created);
    });
    m_creating->open();
}

ZeltoCustomer ZeltoCustomersView::saveAndSelect(const ZeltoCustomerInput& input, const std::optional<QString>& id)
{
    // "Guardar y seleccionar": the customer saved is the sale in progress's
    // from then on, while this section stays on screen.
    const ZeltoCustomer saved = m_register.saveCustomer(input, id);
    m_register.selectCustomer(saved);
    return saved;
}

// Looks the customer up by id, as the copy in hand may predate an edit. The result is a copy too,
// so it does not depend on the store's document staying in place.
ZeltoCustomer ZeltoCustomersView::current(const ZeltoCustomer& customer) const
{
    for (const ZeltoCustomer& stored : m_register.state().customers)
        if (stored.id == customer.id)
            return stored;
    return customer;
}

void ZeltoCustomersView::presentDossier(const ZeltoCustomer& customer)
{
    if (m_dossierSheet || m_creating)
        return;
    m_dossier = customer;
    const ZeltoCustomer shown = current(customer);
    m_dossierSheet = new ZeltoCustomerDetail(
        shown, m_register.purchaseHistory(shown), [this] { presentEditor(); },
        [this] {
            // The action must be recorded before reject(), which emits finished at once: that
            // handler resets m_dossier, read here, and queues finishDossier(). Closing the file
            // without an action leaves m_dossierAction empty, and finishDossier() then does
            // nothing.
            m_dossierAction = Use{current(*m_dossier)};
            m_dossierSheet->reject();
        },
        [this](const ZeltoSale& sale) {
            m_dossierAction = Receipt{sale};
            m_dossierSheet->reject();
        },
        this);
    connect(m_dossierSheet, &QDialog::finished, this, [this] {
        std::exchange(m_dossierSheet, nullptr)->deleteLater();
        m_dossier.reset();
        // From the event loop, once the file's own handlers have returned:
        // the window may replace this pane, and the file with it.
        QMetaObject::invokeMethod(this, &ZeltoCustomersView::finishDossier, Qt::QueuedConnection);
    });
    m_dossierSheet->open();
}

void ZeltoCustomersView::presentEditor()
{
    // The editor needs an open file, which is its parent, and a second request is ignored while
    // m_editing is set.
    if (m_editing || !m_dossierSheet || !m_dossier)
        return;
    const ZeltoCustomer edited = current(*m_dossier);
    m_editing = new ZeltoCustomerEditor(
        edited,
        [this, id = edited.id](const ZeltoCustomerInput& input) {
            const ZeltoCustomer saved = saveAndSelect(input, id);
            if (!saved.matches(m_query))
                setQuery(QString());
        },
        m_dossierSheet);
    // m_editing is not reset by hand: as a QPointer it turns null when the deferred deletion
    // happens.
    connect(m_editing, &QDialog::finished, m_editing, &QObject::deleteLater);
    m_editing->open();
}

void ZeltoCustomersView::finishDossier()
{
    // Moving the action into a local empties the member, so it runs once, and keeps the customer
    // or sale passed below alive even if the callback destroys this pane.
    const std::optional<DossierAction> action = std::exchange(m_dossierAction, std::nullopt);
    if (!action)
        return;
    // Last: the window may replace this pane when it switches section.
    if (const Use* use = std::get_if<Use>(&*action))
        m_onUse(use->customer);
    else
        m_onReceipt(std::get<Receipt>(*action).sale);
}

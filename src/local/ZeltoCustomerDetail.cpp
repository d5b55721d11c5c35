/*
 * Shows one customer in a modal dialog with two tabs, the contact data and the purchases. The
 * constructor builds the widgets once, and refresh() fills them from the stored customer and
 * purchases, both at the end of construction and after setContent() replaces that data. The dialog
 * changes none of it: editing, using the customer in the order and opening a receipt go out
 * through the callbacks given at construction. Table rows and the purchase list share the same
 * order, which is how a clicked row finds its sale.
 */
#include "local/ZeltoCustomerDetail.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoCustomerInput.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTable.h"
#include "ui/ZeltoTableCell.h"
#include "ui/ZeltoSegmentedRow.h"
#include "ui/ZeltoValueLabel.h"

using namespace ZeltoOperationWidgets;

// Takes over the purchase list and the callbacks, and builds every widget that refresh() touches
// before calling it, since refresh() uses those pointers without checking them.
ZeltoCustomerDetail::ZeltoCustomerDetail(const ZeltoCustomer& customer, std::vector<ZeltoSale> purchases,
                                         Action onEdit, Action onUse, OnReceipt onReceipt, QWidget* parent)
    : QDialog(parent),
      m_customer(customer),
      m_purchases(std::move(purchases)),
      m_onEdit(std::move(onEdit)),
      m_onUse(std::move(onUse)),
      m_onReceipt(std::move(onReceipt))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-local-customer-dossier"));
    setWindowTitle(customer.name);
    setModal(true);
    setMinimumSize(650, 490);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);

    auto* header = new QHBoxLayout;
    m_name = heading(QString(), TextSize::title2, this);
    // One line, cut at its end when the name is longer than the room.
    m_name->setWordWrap(false);
    // The ignored horizontal hint keeps a long name from widening the dialog; the stretch of 1
    // then gives the label the room the buttons leave.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_name, 1);
    m_edit = new QPushButton(QIcon::fromTheme(QStringLiteral("document-edit")), QStringLiteral("Editar"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise, so Return could press this
    // one.
    m_edit->setAutoDefault(false);
    ZeltoAccessibility::identify(m_edit, QStringLiteral("zelto-edit-customer"));
    header->addWidget(m_edit);
    auto* use = prominentButton(QStringLiteral("Usar en la orden"), this);
    header->addWidget(use);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setAutoDefault(false);
    header->addWidget(close);
    column->addLayout(header);

    auto* tabs = new ZeltoSegmentedRow({QStringLiteral("Datos"), QStringLiteral("Compras")},
                                       QStringLiteral("Ficha del cliente"), this);
    column->addWidget(tabs);
    m_pages = new QStackedWidget(this);

    auto* information = new QWidget(m_pages);
    auto* sections = new QVBoxLayout(information);
    sections->setContentsMargins(0, 0, 0, 0);
    auto* contact = new QGroupBox(QStringLiteral("Contacto"), information);
    m_contact = new QFormLayout(contact);
    sections->addWidget(contact);
    auto* address = new QGroupBox(QStringLiteral("Dirección"), information);
    m_address = new QFormLayout(address);
    sections->addWidget(address);
    sections->addStretch(1);
    // Pages must be added in the order of the tab titles, since the selected tab's index is used
    // directly as the page index.
    m_pages->addWidget(information);

    m_purchasePages = new QStackedWidget(m_pages);
    // The empty state has to stay at index 0 and the table at index 1, the numbers refresh()
    // switches between.
    m_purchasePages->addWidget(emptyState(QStringLiteral("Sin compras"), QString(), nullptr, m_purchasePages));
    m_table = zeltoTable<QTableWidget>(0, 4, m_purchasePages);
    m_table->setAccessibleName(QStringLiteral("Compras"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Folio"), QStringLiteral("Fecha"), QStringLiteral("Estado"), QStringLiteral("Total")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without selection a cell can still be the current one, so the keyboard can activate a row.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_purchasePages->addWidget(m_table);
    m_pages->addWidget(m_purchasePages);
    column->addWidget(m_pages, 1);

    connect(tabs, &ZeltoSegmentedRow::selected, m_pages, &QStackedWidget::setCurrentIndex);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Neither this button nor the next closes the dialog here; that is left to the callbacks.
    connect(m_edit, &QPushButton::clicked, this, [this] { m_onEdit(); });
    connect(use, &QPushButton::clicked, this, [this] { m_onUse(); });
    // A purchase's receipt opens by a click on its folio, or by Return on its row.
    const auto open = [this](int row) {
        // A negative row turns into a huge size_t and fails this test too, so only rows with a
        // sale behind them reach the callback.
        if (size_t(row) < m_purchases.size())
            m_onReceipt(m_purchases[size_t(row)]);
    };
    connect(m_table, &QTableWidget::cellClicked, this, [open](int row, int column) {
        if (column == 0)
            open(row);
    });
    connect(m_table, &QTableWidget::activated, this, [open](const QModelIndex& index) { open(index.row()); });
    refresh();
}

void ZeltoCustomerDetail::setContent(const ZeltoCustomer& customer, std::vector<ZeltoSale> purchases)
{
    m_customer = customer;
    m_purchases = std::move(purchases);
    refresh();
}

void ZeltoCustomerDetail::refresh()
{
    m_name->setText(m_customer.name);
    m_edit->setVisible(!isPublic(m_customer));
    // removeRow() also deletes the row's widgets, so repeated refreshes don't pile up old labels.
    for (QFormLayout* form : {m_contact, m_address})
        while (form->rowCount() > 0)
            form->removeRow(0);
    const std::tuple<QFormLayout*, QString, std::optional<QString>> fields[] = {
        {m_contact, QStringLiteral("Correo electrónico"), m_customer.email},
        {m_contact, QStringLiteral("Teléfono"), m_customer.phone},
        {m_contact, QStringLiteral("WhatsApp"), m_customer.whatsapp},
        {m_address, QStringLiteral("Dirección"), m_customer.address},
    };
    for (const auto& [form, title, value] : fields) {
        form->addRow(title, zeltoValueLabel(title, value, this));
    }

    m_purchasePages->setCurrentIndex(m_purchases.empty() ? 0 : 1);
    // Shrinking drops surplus rows with their items: going from 5 purchases to 3 removes rows 3
    // and 4. In the rows that stay, setItem() deletes the item it replaces.
    m_table->setRowCount(int(m_purchases.size()));
    int row = 0;
    for (const ZeltoSale& sale : m_purchases) {
        QTableWidgetItem* folio = zeltoTableCell(sale.order.folio());
        folio->setToolTip(QStringLiteral("Abre el comprobante guardado"));
        folio->setForeground(QApplication::palette().brush(QPalette::Link));
        QFont font = folio->font();
        font.setWeight(QFont::Medium);
        font.setUnderline(true);
        folio->setFont(font);
        m_table->setItem(row, 0, folio);
        // Day, abbreviated month and year.
        const QDateTime sold = sale.saleDate().toDateTime().toTimeZone(ZeltoTimeZone::local());
        m_table->setItem(row, 1, zeltoTableCell(displayLocale().toString(sold, QStringLiteral("d MMM yyyy"))));
        m_table->setItem(row, 2, zeltoTableCell(sale.statusTitle()));
        m_table->setItem(row, 3, zeltoTableCell(ZeltoMoney::formatted(sale.totals.totalCents()), Qt::AlignRight | Qt::AlignVCenter));
        ++row;
    }
}

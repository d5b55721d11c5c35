#include "local/ZeltoCustomerDetail.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "domain/ZeltoMoney.h"
#include "local/engine/ZeltoCustomerInput.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(alignment);
    return item;
}

}  // namespace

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
    setMinimumSize(560, 440);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* header = new QHBoxLayout;
    m_name = heading(QString(), TextSize::title2, this);
    header->addWidget(m_name);
    header->addStretch(1);
    m_edit = new QPushButton(QStringLiteral("Editar"), this);
    m_edit->setAutoDefault(false);
    ZeltoAccessibility::identify(m_edit, QStringLiteral("zelto-edit-customer"));
    header->addWidget(m_edit);
    column->addLayout(header);

    m_data = new QFormLayout;
    column->addLayout(m_data);

    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Folio"), QStringLiteral("Fecha"), QStringLiteral("Estado"), QStringLiteral("Total")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setAutoDefault(false);
    buttons->addWidget(close);
    buttons->addStretch(1);
    auto* use = prominentButton(QStringLiteral("Usar en la orden"), this);
    buttons->addWidget(use);
    column->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_edit, &QPushButton::clicked, this, [this] { m_onEdit(); });
    connect(use, &QPushButton::clicked, this, [this] { m_onUse(); });
    connect(m_table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0 && size_t(row) < m_purchases.size())
            m_onReceipt(m_purchases[size_t(row)]);
    });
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
    while (m_data->rowCount() > 0)
        m_data->removeRow(0);
    const std::pair<QString, std::optional<QString>> fields[] = {
        {QStringLiteral("Correo"), m_customer.email},
        {QStringLiteral("Teléfono"), m_customer.phone},
        {QStringLiteral("WhatsApp"), m_customer.whatsapp},
        {QStringLiteral("Dirección"), m_customer.address},
    };
    for (const auto& [title, value] : fields) {
        auto* text = new QLabel(value.value_or(QStringLiteral("—")), this);
        text->setWordWrap(true);
        text->setAccessibleName(title);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_data->addRow(title, text);
    }

    m_table->setRowCount(int(m_purchases.size()));
    int row = 0;
    for (const ZeltoSale& sale : m_purchases) {
        QTableWidgetItem* folio = cell(sale.order.folio());
        folio->setToolTip(QStringLiteral("Abre el comprobante guardado"));
        folio->setForeground(QApplication::palette().brush(QPalette::Link));
        QFont font = folio->font();
        font.setUnderline(true);
        folio->setFont(font);
        m_table->setItem(row, 0, folio);
        m_table->setItem(row, 1, cell(dayMonthTime(sale.saleDate())));
        m_table->setItem(row, 2, cell(sale.statusTitle()));
        m_table->setItem(row, 3, cell(ZeltoMoney::formatted(sale.totals.totalCents()), Qt::AlignRight | Qt::AlignVCenter));
        ++row;
    }
}

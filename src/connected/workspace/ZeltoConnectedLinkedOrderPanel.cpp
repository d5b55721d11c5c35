#include "connected/workspace/ZeltoConnectedLinkedOrderPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoOperationWidgets.h"

ZeltoConnectedLinkedOrderPanel::ZeltoConnectedLinkedOrderPanel(QString orderID, bool readOnly, QWidget* parent)
    : QDialog(parent), m_orderID(std::move(orderID)), m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("zelto-connected-linked-order"));
    setWindowTitle(QStringLiteral("Pedido"));
    setMinimumSize(690, 510);
    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(ZeltoOperationWidgets::heading(QStringLiteral("Pedido"), ZeltoOperationWidgets::TextSize::body, this));
    header->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Cerrar"), this);
    close->setObjectName(QStringLiteral("zelto-connected-linked-order-close"));
    close->setAutoDefault(false);
    // Escape closes the dialog as "Cerrar" does.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(ZeltoOperationWidgets::divider(this));
    QWidget* slot = ZeltoOperationWidgets::emptyState(QStringLiteral("Pedido"), QStringLiteral("Disponible próximamente"),
                                                      nullptr, this);
    slot->setObjectName(QStringLiteral("zelto-slot-connected-order-workspace"));
    column->addWidget(slot, 1);
}

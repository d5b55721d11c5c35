#include "connected/workspace/ZeltoConnectedLinkedOrderPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "connected/orders/screen/ZeltoConnectedOrderDetailView.h"
#include "ui/ZeltoOperationWidgets.h"

ZeltoConnectedLinkedOrderPanel::ZeltoConnectedLinkedOrderPanel(ZeltoConnectedOrderWorkspace::Inputs pane, QWidget* parent)
    : QDialog(parent), m_orderID(pane.documentID), m_readOnly(pane.readOnly)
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
    pane.dismiss = [this] { reject(); };
    m_pane = new ZeltoConnectedOrderWorkspace(std::move(pane), this);
    column->addWidget(m_pane, 1);
    // The pane grows as it opens its forms (a payment's, under the order):
    // the sheet grows with it rather than cut them, never below its size.
    m_pane->setMinimumSize(minimumSize() - QSize(0, header->sizeHint().height()));
    column->setSizeConstraint(QLayout::SetMinimumSize);
}

void ZeltoConnectedLinkedOrderPanel::reject()
{
    // A read may be left behind; a write must end here first.
    if (m_pane->detail().writing())
        return;
    QDialog::reject();
}

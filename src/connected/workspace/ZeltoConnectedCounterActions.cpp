#include "connected/workspace/ZeltoConnectedCounterActions.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "ui/ZeltoTypography.h"

bool ZeltoConnectedCounterActions::offersServeCheckout(const ZeltoConnectedSaleModel& sale)
{
    return sale.canChooseCounterOrder() || (sale.serveAccountID() && sale.canLeaveCounter());
}

bool ZeltoConnectedCounterActions::offersKioskClaim(const ZeltoConnectedSaleModel& sale)
{
    return sale.canChooseCounterOrder();
}

ZeltoConnectedCounterActions::ZeltoConnectedCounterActions(Actions actions, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-connected-counter-actions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_quickProduct = button(QStringLiteral("Producto rápido"), QStringLiteral("zelto-connected-quick-product"),
                            actions.quickProduct);
    m_quickNumber = button(QStringLiteral("Agregar por número"), QStringLiteral("zelto-quick-number-open"),
                           actions.quickNumber);
    m_quickNumber->setToolTip(QStringLiteral("Agregar por número (Ctrl+K)"));
    button(QStringLiteral("Mesas de Vivid"), QStringLiteral("zelto-connected-serve-open"), actions.serve);
    button(QStringLiteral("Pedidos de Zuzud"), QStringLiteral("zelto-connected-kiosk-open"), actions.kiosk);
    row->addStretch(1);
    setInputs({});
}

QPushButton* ZeltoConnectedCounterActions::button(const QString& text, const QString& id, const Action& action)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(id);
    button->setAccessibleName(text);
    button->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
    connect(button, &QPushButton::clicked, this, [action] {
        if (action)
            action();
    });
    layout()->addWidget(button);
    return button;
}

void ZeltoConnectedCounterActions::setInputs(const Inputs& inputs)
{
    setEnabled(!inputs.accountBusy);
    m_quickProduct->setEnabled(inputs.canEdit && !inputs.quoteOnly);
    m_quickNumber->setEnabled(inputs.canEdit);
}

/*
 * Keeps one button in step with the delivery model and opens at most one inbox from it. Model
 * changes and setActive both lead to render, which redraws the button and closes an inbox that may
 * no longer stay. The inbox hangs from the window, not from this widget, so it is followed through
 * a QPointer that empties itself once the dialog is destroyed.
 */
#include "connected/orders/screen/ZeltoConnectedDeliveryAccess.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryInbox.h"
#include "ui/ZeltoTypography.h"

using Access = ZeltoConnectedDeliveryAccess;

Access::ZeltoConnectedDeliveryAccess(ZeltoConnectedDeliveryModel& model, QString branchName,
                                     std::optional<QString> timeZone, QWidget* parent)
    : QWidget(parent), m_model(model), m_branchName(std::move(branchName)), m_timeZone(std::move(timeZone))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_open = new QPushButton(this);
    m_open->setObjectName(QStringLiteral("zelto-connected-delivery-open"));
    m_open->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
    // Always whole: the count never cuts the label.
    m_open->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_open);
    connect(m_open, &QPushButton::clicked, this, &Access::openInbox);
    connect(&m_model, &ZeltoConnectedDeliveryModel::changed, this, &Access::render);
    m_wasEnabled = m_model.state().enabled;
    render();
}

Access::~ZeltoConnectedDeliveryAccess()
{
    // The window owns the inbox, so it would otherwise outlive this widget; deleteLater lets an
    // event it is handling finish first.
    if (m_inbox)
        m_inbox->deleteLater();
}

QString Access::title(int pendingCount)
{
    if (pendingCount < 1)
        return QStringLiteral("Pedidos en línea");
    return QStringLiteral("Pedidos en línea (%1)").arg(QString::number(pendingCount));
}

ZeltoConnectedDeliveryInbox* Access::inbox() const
{
    return m_inbox;
}

void Access::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    render();
}

void Access::render()
{
    const bool enabled = m_model.state().enabled;
    const QString text = title(m_model.pendingCount());
    m_open->setText(text);
    m_open->setAccessibleName(text);
    setVisible(m_active && enabled);
    // Leaving the register, or a branch no longer taking delivery orders,
    // closes the inbox.
    if (m_inbox && (!m_active || (m_wasEnabled && !enabled)))
        m_inbox->closeNow();
    // Kept for the next call, which needs it to recognise the step from enabled to disabled.
    m_wasEnabled = enabled;
}

void Access::openInbox()
{
    if (m_inbox || !m_active || !m_model.state().enabled)
        return;
    auto* inbox = new ZeltoConnectedDeliveryInbox(m_model, m_branchName, m_timeZone, window());
    // Closing destroys the dialog, which empties m_inbox and lets the next click open a new one.
    inbox->setAttribute(Qt::WA_DeleteOnClose);
    m_inbox = inbox;
    inbox->open();
}

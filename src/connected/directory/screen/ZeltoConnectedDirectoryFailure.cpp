/*
 * Builds a panel whose one button, "Reintentar", runs the owner's callback; the panel does not
 * change itself afterwards.
 */
#include "connected/directory/screen/ZeltoConnectedDirectoryFailure.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoOperationWidgets.h"

ZeltoConnectedDirectoryFailure::ZeltoConnectedDirectoryFailure(const QString& title, const QString& detail,
                                                               std::function<void()> retry, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_retry = new QPushButton(QStringLiteral("Reintentar"), this);
    m_retry->setAutoDefault(false);
    column->addWidget(ZeltoOperationWidgets::emptyState(title, detail, m_retry, this));
    // The callback is moved into the connection and called without a test, so it must not be an
    // empty std::function.
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] { retry(); });
}

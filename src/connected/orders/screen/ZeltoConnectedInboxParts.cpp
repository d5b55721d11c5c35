/*
 * Makes the pieces an inbox puts on screen when a read fails: failedRead stacks a text and a retry
 * made by button, and hands both back through its pointers, so that the caller fills in the
 * sentence and connects the click.
 */
#include "connected/orders/screen/ZeltoConnectedInboxParts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ZeltoOperationWidgets.h"

namespace ZeltoConnectedInboxParts {

QPushButton* button(const QString& text, const QString& identifier, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    // Spoken by its text, whatever it later reads.
    made->setObjectName(identifier);
    // Inside a QDialog a push button is auto-default unless told otherwise.
    made->setAutoDefault(false);
    return made;
}

QWidget* failedRead(const QString& title, const QString& identifier, const QString& retryIdentifier, QLabel** text,
                    QPushButton** retry, QWidget* parent)
{
    // Has no parent yet: emptyState receives it below.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    *text = ZeltoOperationWidgets::secondary(QString(), body);
    (*text)->setObjectName(identifier + QStringLiteral("-text"));
    (*text)->setAlignment(Qt::AlignCenter);
    column->addWidget(*text);
    *retry = button(QStringLiteral("Reintentar"), retryIdentifier, body);
    column->addWidget(*retry, 0, Qt::AlignHCenter);
    QWidget* state = ZeltoOperationWidgets::emptyState(title, QString(), body, parent);
    state->setObjectName(identifier);
    return state;
}

}  // namespace ZeltoConnectedInboxParts

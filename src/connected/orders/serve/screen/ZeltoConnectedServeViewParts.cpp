/*
 * Makes the seat titles, labels and buttons the table screen shares; a widget made with a parent
 * is deleted along with it, as Qt's ownership rules have it.
 */
#include "connected/orders/serve/screen/ZeltoConnectedServeViewParts.h"

#include <QLabel>
#include <QPushButton>

namespace ZeltoConnectedServeViewParts {

QString guestTitle(int64_t seat)
{
    // Seat 0 holds the shared items; seat 3 gives "Comensal 3".
    return seat == 0 ? QStringLiteral("Consumo compartido") : QStringLiteral("Comensal ") + QString::number(seat);
}

QLabel* label(const QString& text, QWidget* parent, const QString& name)
{
    auto* made = new QLabel(text, parent);
    made->setWordWrap(true);
    if (!name.isEmpty())
        made->setObjectName(name);
    return made;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    return made;
}

}  // namespace ZeltoConnectedServeViewParts

#include "ui/ZeltoWorkspacePopover.h"

#include <QFrame>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"

namespace ZeltoWorkspacePopover {

QFrame* make(QWidget* parent, const QString& objectName, const QString& title)
{
    auto* popover = new QFrame(parent, Qt::Popup);
    popover->setObjectName(objectName);
    popover->setWindowTitle(title);
    ZeltoAccessibility::window(popover);
    // A click on the workspace button while the popover is up only closes it.
    popover->setAttribute(Qt::WA_NoMouseReplay);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setFixedWidth(345);
    popover->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return popover;
}

void showBelow(QFrame* popover, const QWidget* anchor)
{
    popover->adjustSize();
    popover->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    popover->show();
    // A popup takes the keys at once: on its first control.
    if (!popover->focusWidget())
        ZeltoTabOrder::focusFirst(popover);
}

}  // namespace ZeltoWorkspacePopover

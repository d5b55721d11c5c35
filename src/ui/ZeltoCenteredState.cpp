/*
 * Uses a single grid cell with centre alignment, so the content is not stretched while the frame
 * around it expands.
 */
#include "ui/ZeltoCenteredState.h"

#include <QGridLayout>

QWidget* zeltoCenteredState(QWidget* content, QWidget* parent)
{
    auto* frame = new QWidget(parent);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QGridLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, 0, Qt::AlignCenter);
    return frame;
}

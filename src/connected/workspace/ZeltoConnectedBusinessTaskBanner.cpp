/*
 * Builds a one-line suggestion: a title, a link-like action button and a close button. All the
 * work happens in the constructor, which takes the wording from ZeltoConnectedBusinessProfile for
 * the given task. The banner changes nothing itself; a click only runs the callback it was given,
 * so opening the task or removing the banner is up to the owner.
 */
#include "connected/workspace/ZeltoConnectedBusinessTaskBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTypography.h"

ZeltoConnectedBusinessTaskBanner::ZeltoConnectedBusinessTaskBanner(ZeltoConnectedBusinessProfile::Task task,
                                                                   bool hasItems, Action open, Action dismiss,
                                                                   QWidget* parent)
    : QFrame(parent), m_task(task)
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-business-task"));
    // A faint rounded fill that reads as a suggestion, not as a control.
    setAttribute(Qt::WA_StyledBackground);
    // The class selector keeps the fill and the rounding to this frame; a bare rule would be
    // inherited by the label and the buttons.
    setStyleSheet(QStringLiteral("ZeltoConnectedBusinessTaskBanner { background: rgba(128, 128, 128, 0.12);"
                                 " border-radius: 8px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);

    auto* title = new QLabel(ZeltoConnectedBusinessProfile::title(task), this);
    title->setObjectName(QStringLiteral("zelto-connected-business-task-title"));
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::DemiBold));
    title->setWordWrap(false);
    row->addWidget(title);
    row->addSpacing(4);
    // Takes up the spare width, which pushes both buttons to the far end of the row.
    row->addStretch(1);

    // hasItems only affects the wording of the action.
    auto* start = new QPushButton(ZeltoConnectedBusinessProfile::action(task, hasItems), this);
    ZeltoAccessibility::identify(start, QStringLiteral("zelto-connected-business-task-action"));
    start->setFlat(true);
    start->setCursor(Qt::PointingHandCursor);
    start->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; }"));
    // The callback is moved into the connection and lives as long as it does. An empty one makes
    // the click do nothing.
    connect(start, &QPushButton::clicked, this, [open = std::move(open)] {
        if (open)
            open();
    });
    row->addWidget(start);

    auto* hide = new QToolButton(this);
    hide->setObjectName(QStringLiteral("zelto-connected-business-task-dismiss"));
    // The button shows only an icon, so a screen reader needs this name.
    hide->setAccessibleName(QStringLiteral("Ocultar sugerencia"));
    hide->setToolTip(QStringLiteral("Ocultar sugerencia"));
    hide->setAutoRaise(true);
    hide->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(hide, &QToolButton::clicked, this, [dismiss = std::move(dismiss)] {
        if (dismiss)
            dismiss();
    });
    row->addWidget(hide);
}

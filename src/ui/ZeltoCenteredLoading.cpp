/*
 * Builds a busy bar above a wrapped caption and hands the pair to zeltoCenteredState(), which
 * keeps it in the middle of the widget. Everything is set up in the constructor.
 */
#include "ui/ZeltoCenteredLoading.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredState.h"
#include "ui/ZeltoTypography.h"

ZeltoCenteredLoading::ZeltoCenteredLoading(const QString& title, QWidget* parent) : QWidget(parent)
{
    // Created without a parent; it gets one when the centring container takes it over below.
    auto* stack = new QWidget;
    auto* column = new QVBoxLayout(stack);
    column->setSpacing(11);
    column->setContentsMargins(15, 0, 15, 0);

    auto* indicator = new QProgressBar;
    ZeltoAccessibility::hide(indicator);
    // An empty range from 0 to 0 puts QProgressBar in its busy mode, with no percentage.
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setMaximumWidth(164);
    column->addWidget(indicator, 0, Qt::AlignHCenter);

    auto* caption = new QLabel(title);
    caption->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    // Plain text shows any markup in the title literally instead of interpreting it.
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption, 0, Qt::AlignHCenter);

    // One element for assistive technology: the caption says it all.
    stack->setAccessibleName(title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(zeltoCenteredState(stack));
}

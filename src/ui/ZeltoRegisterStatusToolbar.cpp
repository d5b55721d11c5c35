/*
 * Lays out the optional printer and status widgets and the clock in one row, all as children of
 * this widget.
 */
#include "ui/ZeltoRegisterStatusToolbar.h"

#include <QHBoxLayout>

#include "ui/ZeltoBranchClock.h"
#include "ui/ZeltoTypography.h"

ZeltoRegisterStatusToolbar::ZeltoRegisterStatusToolbar(QWidget* printer, QWidget* status, ZeltoClock& clock,
                                                       std::optional<QString> timeZoneID,
                                                       std::optional<QString> localeID, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-register-status"));
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
    setForegroundRole(QPalette::PlaceholderText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(9);
    // Adding to the row reparents the widget to the toolbar, which then deletes it; a null one is
    // skipped.
    if (printer)
        row->addWidget(printer);
    if (status)
        row->addWidget(status);
    // Created in every case, since clock() dereferences it unchecked.
    m_clock = new ZeltoBranchClock(clock, std::move(timeZoneID), std::move(localeID), this);
    m_clock->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_clock);
}

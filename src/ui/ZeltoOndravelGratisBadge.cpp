/*
 * Builds a label without a parent, its text in the accent colour and its fill from that accent at
 * 0.12 alpha. The caller must give it an owner; `dark` is read once, at creation.
 */
#include "ui/ZeltoOndravelGratisBadge.h"

#include <QLabel>

#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

QLabel* zeltoOndravelGratisBadge(bool dark)
{
    auto* badge = new QLabel(QStringLiteral("Gratis"));
    badge->setFont(ZeltoTypography::zelto(ZeltoTextStyle::caption, QFont::DemiBold));
    QColor fill = ZeltoRegisterStyle::accent(dark);
    fill.setAlphaF(0.12f);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 3px 7px; }")
                             .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::accent(dark)),
                                  ZeltoRegisterStyle::css(fill)));
    return badge;
}

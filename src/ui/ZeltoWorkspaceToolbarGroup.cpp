/*
 * Builds the row that pairs the wordmark with the caller's switcher, and separately dresses a
 * switcher button with a pin, a title and a chevron. The two functions share nothing, so the label
 * can be set before or after the row is built.
 */
#include "ui/ZeltoWorkspaceToolbarGroup.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWordmark.h"

namespace {

QIcon locationSymbol(const QColor& ink)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    pin.moveTo(16, 30);
    pin.cubicTo(6, 18, 6, 14, 6, 12);
    // The arc starts at 180°, the point (6, 12) where the curve before it ended, so no joining
    // line appears. The negative sweep runs clockwise over the top to (26, 12), where the next
    // curve starts.
    pin.arcTo(QRectF(6, 2, 20, 20), 180, -180);
    pin.cubicTo(26, 14, 26, 18, 16, 30);
    painter.setPen(QPen(ink, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pin);
    painter.drawEllipse(QPointF(16, 12), 3.5, 3.5);
    return QIcon(pixmap);
}

}  // namespace

QWidget* zeltoWorkspaceToolbarGroup(QWidget* workspace, QWidget* parent)
{
    auto* group = new QWidget(parent);
    group->setObjectName(QStringLiteral("zelto-workspace-toolbar-group"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new ZeltoWordmark(QSize(80, 23), group), 0, Qt::AlignVCenter);
    row->addWidget(workspace, 0, Qt::AlignVCenter);
    return group;
}

void zeltoSetWorkspaceToolbarLabel(QToolButton* button, const QString& title)
{
    button->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body, QFont::Medium));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The pin is drawn again only in another ink: the label is set at every
    // change of the register, and a new icon lays the toolbar out and
    // draws it again.
    const QColor ink = button->palette().color(QPalette::ButtonText);
    constexpr const char* kInk = "zeltoPinInk";
    // A button without the property yields an invalid colour, which differs from the ink, so an
    // icon set elsewhere is replaced too.
    if (button->icon().isNull() || button->property(kInk).value<QColor>() != ink) {
        button->setIcon(locationSymbol(ink));
        button->setProperty(kInk, ink);
    }
    button->setText(title + QStringLiteral("  ▾"));
    button->setAccessibleName(title);
}

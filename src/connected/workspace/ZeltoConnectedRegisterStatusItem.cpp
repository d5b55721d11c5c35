/*
 * Turns the state of a register's live events into a small coloured symbol with optional text, a
 * tooltip and an accessible name. A pure mapping first chooses the wording, tint and symbol name;
 * the widget then compares that result with the one it last showed and redraws only on a
 * difference. Symbol names stay abstract until drawing, when they are matched to a theme icon and
 * recoloured.
 */
#include "connected/workspace/ZeltoConnectedRegisterStatusItem.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace {

using Status = ZeltoConnectedRegisterEvents::Status;

QString statusTitle(Status status)
{
    switch (status) {
    case Status::connecting:
        return QStringLiteral("Conectando eventos");
    case Status::connected:
        return QStringLiteral("Eventos en línea");
    case Status::unavailable:
        // Leaves the switch to share the final return, which also answers for a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("Eventos sin conexión");
}

// The system symbols have no counterpart here: the nearest freedesktop icon
// of each, with the style's own as a last resort.
QIcon icon(const QString& symbol, const QStyle& style)
{
    if (symbol == QLatin1String("wifi.slash"))
        return QIcon::fromTheme(QStringLiteral("network-offline"), style.standardIcon(QStyle::SP_MessageBoxWarning));
    if (symbol == QLatin1String("bolt.horizontal.circle"))
        return QIcon::fromTheme(QStringLiteral("network-transmit-receive"), style.standardIcon(QStyle::SP_DialogYesButton));
    return QIcon::fromTheme(QStringLiteral("network-error"), style.standardIcon(QStyle::SP_DialogNoButton));
}

}  // namespace

ZeltoConnectedRegisterStatusItem::Appearance
ZeltoConnectedRegisterStatusItem::appearance(const ZeltoConnectedRegisterEvents::State& events)
{
    // Tested first because being offline outranks whatever the events status still says.
    if (!events.online)
        return {QStringLiteral("wifi.slash"), Tint::secondary, QStringLiteral("Sin red"), QStringLiteral("Sin red"),
                QStringLiteral("Zelto conserva tus órdenes de esta caja.")};
    const QString title = statusTitle(events.status);
    if (events.status == Status::connected)
        return {QStringLiteral("bolt.horizontal.circle"), Tint::green, {}, title, title};
    // Connecting and unavailable look the same here; only the title in the tooltip and accessible
    // name tells them apart.
    return {QStringLiteral("bolt.slash.circle"), Tint::secondary, {}, title, title};
}

ZeltoConnectedRegisterStatusItem::ZeltoConnectedRegisterStatusItem(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-connected-register-status"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("zelto-connected-register-status-symbol"));
    row->addWidget(m_symbol);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("zelto-connected-register-status-text"));
    row->addWidget(m_text);
    // Must come after both labels exist, since it writes to them.
    setEvents({});
}

void ZeltoConnectedRegisterStatusItem::setEvents(const ZeltoConnectedRegisterEvents::State& events)
{
    const Appearance next = appearance(events);
    // The null pixmap test lets the first call draw even when its appearance equals the default
    // m_shown.
    if (next == m_shown && !m_symbol->pixmap().isNull())
        return;
    m_shown = next;
    const QColor ink = next.tint == Tint::green ? QColor(0x2e, 0xa0, 0x43) : palette().color(QPalette::PlaceholderText);
    // The symbol takes the status colour whatever the icon theme drew.
    QPixmap symbol = icon(next.symbol, *style()).pixmap(16, 16);
    QPainter painter(&symbol);
    // SourceIn keeps the icon's transparency and replaces its colour, so the fill paints the shape
    // and not a square.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(symbol.rect(), ink);
    painter.end();
    m_symbol->setPixmap(symbol);
    m_symbol->setProperty("symbol", next.symbol);
    m_text->setText(next.text);
    // Hiding the empty label also spares the row its 4 pixel gap.
    m_text->setVisible(!next.text.isEmpty());
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
    setAccessibleName(next.accessibleLabel);
    setToolTip(next.help);
}

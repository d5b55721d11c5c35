/*
 * Turns clicks on two arrow buttons into page requests for the owner. A click passes the
 * neighbouring page to the callback; the caption, the buttons and the page that the next click
 * counts from change only through show.
 */
#include "connected/directory/screen/ZeltoConnectedDirectoryPagination.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

// The button has an icon and no text, so the title goes into both the tooltip and the
// accessibility label.
QToolButton* pageButton(const QString& title, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(title);
    ZeltoAccessibility::label(button, title);
    return button;
}

}  // namespace

ZeltoConnectedDirectoryPagination::ZeltoConnectedDirectoryPagination(Select select, QWidget* parent)
    : QWidget(parent), m_select(std::move(select))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_caption = ZeltoOperationWidgets::secondaryLine(QString(), this);
    m_caption->setFont(ZeltoOperationWidgets::monospaced(m_caption->font()));
    row->addWidget(m_caption);
    row->addStretch(1);
    m_previous = pageButton(QStringLiteral("Página anterior"), QStyle::SP_ArrowLeft, this);
    m_next = pageButton(QStringLiteral("Página siguiente"), QStyle::SP_ArrowRight, this);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    connect(m_previous, &QToolButton::clicked, this, [this] { m_select(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_select(m_page + 1); });
    // This is the class's own three-argument show, not QWidget::show(): it sets the first caption
    // with both buttons off and does not make the widget visible.
    show(1, 1, false);
}

void ZeltoConnectedDirectoryPagination::show(int64_t page, int64_t count, bool disabled)
{
    m_page = page;
    m_caption->setText(QStringLiteral("Página %1 de %2").arg(QString::number(page), QString::number(count)));
    // On page 2 of 5 both buttons work, on 1 of 1 neither does. On page 4 of 3 only the previous
    // one does, which leads back into the range.
    m_previous->setEnabled(!disabled && page >= 2);
    m_next->setEnabled(!disabled && page < count);
}

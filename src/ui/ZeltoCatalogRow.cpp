#include "ui/ZeltoCatalogRow.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogAddButton.h"
#include "ui/ZeltoCatalogPictureSource.h"
#include "ui/ZeltoCatalogTileText.h"

namespace {

using namespace ZeltoCatalogTileText;

constexpr int kNameLines = 2;
constexpr qreal kPriceScale = 0.76;

int verticalMargin(bool dense)
{
    return dense ? 4 : 8;
}

// Availability and, below it, the room of the "en orden" line.
int availabilityBlockHeight()
{
    return 2 * QFontMetrics(captionFont()).height() + 3;
}

}  // namespace

struct ZeltoCatalogRow::Parts {
    QRect artworkRoom;
    QRect name;
    QRect sku;
    QRect availability;
    QRect quantity;
    QRect price;
    QRect button;
};

ZeltoCatalogRow::ZeltoCatalogRow(ZeltoCatalogPictureSource* pictures, OnAdd onAdd, QWidget* parent)
    : QWidget(parent), m_pictures(pictures), m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("catalog-tile"));
    m_add = new ZeltoCatalogAddButton(QStringLiteral("zelto-catalog-add-product"), false, this);
    connect(m_add, &QPushButton::clicked, this, [this] {
        const ZeltoCatalogItem chosen = m_item;
        if (m_onAdd)
            m_onAdd(chosen);
    });
}

void ZeltoCatalogRow::setLook(bool compact, bool dense, const QString& addButtonIdentifier)
{
    m_compact = compact;
    m_dense = dense;
    m_add->setObjectName(addButtonIdentifier);
    m_add->setAccessibleName(addButtonIdentifier);
    m_add->setGeometry(parts().button);
    update();
}

void ZeltoCatalogRow::setItem(const ZeltoCatalogItem& item, bool canAdd)
{
    if (item.id != m_item.id)
        m_hovering = underMouse();
    m_item = item;
    m_canAdd = canAdd;
    m_add->setItem(item, canAdd);
    setProperty("productID", item.id);
    m_add->setGeometry(parts().button);
    update();
}

void ZeltoCatalogRow::setLast(bool last)
{
    if (last == m_last)
        return;
    m_last = last;
    update();
}

int ZeltoCatalogRow::rowHeight(bool compact, bool dense)
{
    const QFontMetrics name(nameFont());
    const QFontMetrics caption(captionFont());
    int text = kNameLines * name.lineSpacing() + 4 + caption.height();
    if (compact)
        text += 4 + availabilityBlockHeight();
    const int thumbnail = ZeltoCatalogArtwork::metrics(dense ? ZeltoCatalogArtwork::Size::denseThumbnail
                                                              : ZeltoCatalogArtwork::Size::thumbnail)
                              .height;
    const int content = std::max({text, thumbnail, availabilityBlockHeight(), ZeltoCatalogAddButton::kSide});
    return std::max(dense ? 49 : 61, content + 2 * verticalMargin(dense));
}

ZeltoCatalogArtwork::Size ZeltoCatalogRow::artworkSize() const
{
    return m_dense ? ZeltoCatalogArtwork::Size::denseThumbnail : ZeltoCatalogArtwork::Size::thumbnail;
}

ZeltoCatalogRow::Parts ZeltoCatalogRow::parts() const
{
    Parts p;
    const int w = width();
    const int h = height();
    const int middle = h / 2;
    const int side = ZeltoCatalogArtwork::metrics(artworkSize()).width;
    p.artworkRoom = QRect(kSideMargin, middle - side / 2, side, side);
    p.button = QRect(w - kSideMargin - ZeltoCatalogAddButton::kSide, middle - ZeltoCatalogAddButton::kSide / 2,
                     ZeltoCatalogAddButton::kSide, ZeltoCatalogAddButton::kSide);
    const QFontMetrics caption(captionFont());
    const int priceLeft = p.button.left() - kSpacing - kPriceWidth;
    const int priceHeight = QFontMetrics(priceFont(false)).height();
    p.price = QRect(priceLeft, middle - priceHeight / 2, kPriceWidth, priceHeight);

    const int textLeft = p.artworkRoom.right() + 1 + kSpacing;
    const int textRight = m_compact ? priceLeft - kSpacing : priceLeft - kSpacing - kAvailabilityWidth - kSpacing;
    const int textWidth = std::max(0, textRight - textLeft);
    const QFontMetrics name(nameFont());
    const int lines = lineCount(m_item.name, nameFont(), textWidth, kNameLines);
    int text = lines * name.lineSpacing();
    if (!m_item.sku.isEmpty())
        text += 4 + caption.height();
    if (m_compact)
        text += 4 + availabilityBlockHeight();
    int y = middle - text / 2;
    p.name = QRect(textLeft, y, textWidth, lines * name.lineSpacing());
    y = p.name.bottom() + 1;
    if (!m_item.sku.isEmpty()) {
        p.sku = QRect(textLeft, y + 4, textWidth, caption.height());
        y = p.sku.bottom() + 1;
    }
    QRect block;
    if (m_compact)
        block = QRect(textLeft, y + 4, textWidth, availabilityBlockHeight());
    else
        block = QRect(priceLeft - kSpacing - kAvailabilityWidth, middle - availabilityBlockHeight() / 2,
                      kAvailabilityWidth, availabilityBlockHeight());
    p.availability = QRect(block.left(), block.top(), block.width(), caption.height());
    p.quantity = QRect(block.left(), block.top() + caption.height() + 3, block.width(), caption.height());
    return p;
}

QRect ZeltoCatalogRow::artworkRect() const
{
    return ZeltoCatalogArtwork::frame(parts().artworkRoom, artworkSize());
}

QRect ZeltoCatalogRow::availabilityRect() const
{
    return parts().availability;
}

QRect ZeltoCatalogRow::nameRect() const
{
    return parts().name;
}

void ZeltoCatalogRow::resizeEvent(QResizeEvent*)
{
    m_add->setGeometry(parts().button);
}

void ZeltoCatalogRow::paintEvent(QPaintEvent*)
{
    const QPalette& colors = palette();
    const QColor text = colors.color(QPalette::WindowText);
    const QColor secondary = colors.color(QPalette::PlaceholderText);
    const Parts p = parts();

    QPainter painter(this);
    if (m_hovering) {
        QColor tint = ZeltoAppearances::accent();
        tint.setAlphaF(0.08f);
        painter.fillRect(rect(), tint);
    }
    const ZeltoCatalogPicture picture = m_pictures ? m_pictures->picture(m_item) : ZeltoCatalogPicture();
    ZeltoCatalogArtwork::paint(painter, p.artworkRoom, m_item, picture, artworkSize(), false, colors);

    paintWrapped(painter, p.name, m_item.name, nameFont(), text, kNameLines);
    if (!m_item.sku.isEmpty())
        paintLine(painter, p.sku, m_item.sku, captionFont(), secondary, Qt::AlignLeft, 1, Qt::ElideMiddle);
    paintAvailability(painter, p.availability, m_item, secondary);
    if (m_item.quantityInOrder >= 1)
        paintLine(painter, p.quantity, m_item.quantityLabel(), captionStrongFont(), text, Qt::AlignLeft, 1,
                  Qt::ElideRight);
    paintLine(painter, p.price, m_item.price, priceFont(false), text, Qt::AlignRight, kPriceScale, Qt::ElideNone);

    if (!m_last) {
        painter.setPen(QPen(divider(text), 1));
        painter.drawLine(QPointF(kDividerInset, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void ZeltoCatalogRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void ZeltoCatalogRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

bool ZeltoCatalogRow::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const Parts p = parts();
    QString tip;
    if (p.name.contains(help->pos()))
        tip = m_item.name;
    else if (p.sku.contains(help->pos()))
        tip = m_item.sku;
    else if (p.availability.contains(help->pos()))
        tip = m_item.availabilityDetail.value_or(m_item.availability());
    else if (p.button.contains(help->pos()))
        tip = m_add->toolTip();
    return showHelp(this, event, tip);
}

/*
 * Lays out and paints one article as a single widget, with the add button as its child. The row
 * keeps the item and its look flags, and parts() turns them and the current size into rectangles
 * whenever they are needed. Painting, tooltips, the public rectangles and the button's geometry
 * all go through parts(), so what is drawn and what answers the mouse agree. rowHeight() is worked
 * out apart from any row, from the fonts and the look.
 */
#include "ui/ZeltoCatalogRow.h"

#include <QFontMetrics>
#include <QPainter>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogAddButton.h"
#include "ui/ZeltoCatalogPictureSource.h"
#include "ui/ZeltoCatalogTileText.h"

namespace {

using namespace ZeltoCatalogTileText;

constexpr int kNameLines = 2;
constexpr qreal kRowPriceScale = 0.76;

int verticalMargin(bool dense)
{
    return dense ? 4 : 8;
}

// Availability and, below it, the room of the "en orden" line.
int availabilityBlockHeight()
{
    // Two caption lines with 3 between them: captions 16 high give 35. parts() splits the block
    // with the same 3.
    return 2 * QFontMetrics(captionFont()).height() + 3;
}

}  // namespace

// Rectangles in the row's own coordinates. `sku` stays a null rectangle when the article has no
// SKU, so it takes no room and no tooltip.
struct ZeltoCatalogRow::Parts {
    QRect artworkRoom;
    QRect name;
    QRect sku;
    QRect availability;
    QRect quantity;
    QRect price;
    QRect button;
};

// `pictureOf` may be empty: painting then uses a null picture. `onAdd` goes straight to the
// button, which the row owns as its parent.
ZeltoCatalogRow::ZeltoCatalogRow(PictureOf pictureOf, OnAdd onAdd, QWidget* parent)
    : QWidget(parent), m_pictureOf(std::move(pictureOf))
{
    setObjectName(QStringLiteral("catalog-tile"));
    // Hovering repaints the tile, which then reads underMouse().
    setAttribute(Qt::WA_Hover);
    m_add = new ZeltoCatalogAddButton(std::move(onAdd), this);
}

void ZeltoCatalogRow::setLook(bool compact, bool dense, const QString& addButtonIdentifier)
{
    m_compact = compact;
    m_dense = dense;
    m_add->setLook(addButtonIdentifier, false);
    m_add->setGeometry(parts().button);
    update();
}

void ZeltoCatalogRow::setItem(const ZeltoCatalogItem& item, bool canAdd)
{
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

// Reserves two name lines and a SKU whatever the article holds, which is what lets rows share one
// height. With name lines of 20 and captions of 16 the text needs 60, or 99 in a compact list.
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
    // The margins are added before the minimum applies: content of 40 gives 48, raised to 49, in a
    // dense list, and 56, raised to 61, otherwise.
    return std::max(dense ? 49 : 61, content + 2 * verticalMargin(dense));
}

ZeltoCatalogArtwork::Size ZeltoCatalogRow::artworkSize() const
{
    return m_dense ? ZeltoCatalogArtwork::Size::denseThumbnail : ZeltoCatalogArtwork::Size::thumbnail;
}

// Works inwards from both edges: artwork from the left, button and price from the right, and the
// text takes what remains. Pieces are centred on the middle of the row.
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
    // A wide list also gives up the availability column. With the button's left edge at 560 the
    // price starts at 445, so text ends at 435 when compact and at 309 otherwise, where
    // availability starts at 319.
    const int textRight = m_compact ? priceLeft - kSpacing : priceLeft - kSpacing - kAvailabilityWidth - kSpacing;
    // A very narrow row would give a negative width, so it stops at zero.
    const int textWidth = std::max(0, textRight - textLeft);
    const QFontMetrics name(nameFont());
    const int lines = lineCount(m_item.name, nameFont(), textWidth, kNameLines);
    int text = lines * name.lineSpacing();
    if (!m_item.sku.isEmpty())
        text += 4 + caption.height();
    if (m_compact)
        text += 4 + availabilityBlockHeight();
    // The text is centred by its actual height, not the reserved one. One name line of 20 and a
    // SKU of 16 make 40, so in a row 61 high the name starts at 10 and the SKU at 34.
    int y = middle - text / 2;
    p.name = QRect(textLeft, y, textWidth, lines * name.lineSpacing());
    // QRect::bottom() is the last row inside the rectangle, hence the 1 to reach the next free
    // one.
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
    // No layout manages the button, so it has to be moved by hand; the other parts are worked out
    // again at the next paint.
    m_add->setGeometry(parts().button);
}

void ZeltoCatalogRow::paintEvent(QPaintEvent*)
{
    const QPalette& colors = palette();
    const QColor text = colors.color(QPalette::WindowText);
    const QColor secondary = colors.color(QPalette::PlaceholderText);
    const Parts p = parts();

    QPainter painter(this);
    if (underMouse()) {
        QColor tint = ZeltoAppearances::accent();
        tint.setAlphaF(0.08f);
        painter.fillRect(rect(), tint);
    }
    // Asked for at each paint and not stored, so a picture that arrives later shows after a plain
    // repaint.
    const ZeltoCatalogPicture picture = m_pictureOf ? m_pictureOf(m_item) : ZeltoCatalogPicture();
    ZeltoCatalogArtwork::paint(painter, p.artworkRoom, m_item, picture, artworkSize(), false, colors);

    paintWrapped(painter, p.name, m_item.name, nameFont(), text, kNameLines);
    if (!m_item.sku.isEmpty())
        paintLine(painter, p.sku, m_item.sku, captionFont(), secondary, Qt::AlignLeft, 1, Qt::ElideMiddle);
    paintAvailability(painter, p.availability, m_item, secondary);
    // The line is drawn from a count of one upwards, but its room is reserved either way.
    if (m_item.quantityInOrder >= 1)
        paintLine(painter, p.quantity, m_item.quantityLabel(), captionStrongFont(), text, Qt::AlignLeft, 1,
                  Qt::ElideRight);
    paintLine(painter, p.price, m_item.price, priceFont(false), text, Qt::AlignRight, kRowPriceScale, Qt::ElideNone);

    if (!m_last) {
        // The half pixel centres the one-pixel pen on the bottom row of pixels, inside the widget.
        painter.setPen(QPen(divider(text), 1));
        painter.drawLine(QPointF(kDividerInset, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

bool ZeltoCatalogRow::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const Parts p = parts();
    // Pairs each area with its full text, so a shortened name or SKU can still be read.
    // Availability prefers the longer detail when the article has one.
    return showHelp(this, event,
                    {{p.name, m_item.name},
                     {p.sku, m_item.sku},
                     {p.availability, m_item.availabilityDetail.value_or(m_item.availability())},
                     {p.button, m_add->toolTip()}});
}

/*
 * Lays out and paints one article's card from its width and its look. Every position comes from
 * parts(), which painting, help, artworkRect() and the button's placement share, so what is seen
 * and what answers the pointer agree. cardHeight() adds up the same distances without a card, so
 * that a grid can size its rows beforehand; a distance changed in one has to change in the other.
 * setItem() only stores and repaints, since no position depends on the texts, while setLook() and
 * a resize also move the button.
 */
#include "ui/ZeltoCatalogCard.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogAddButton.h"
#include "ui/ZeltoCatalogPictureSource.h"
#include "ui/ZeltoCatalogTileText.h"
#include "ui/ZeltoPaintBands.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

using namespace ZeltoCatalogTileText;

constexpr int kArtworkMargin = 6;
// The inset of the texts, the divider and the button from the card's sides. The button's own side
// is ZeltoCatalogAddButton::kSide, which needs its class name here because this constant has the
// same short name.
constexpr int kSide = 10;
constexpr int kCornerRadius = 13;
constexpr int kBadgeInset = 7;
constexpr qreal kPriceScale = 0.76;

int nameLines(bool dense)
{
    return dense ? 1 : 2;
}

// The distance from the margin under the artwork down to the divider. It repeats the steps of
// parts(): 3 above the name, 4 between name and SKU, then 5 or 9 below the SKU. The SKU's line is
// counted even when the article has none.
int textBlockHeight(bool dense)
{
    const QFontMetrics name(nameFont());
    const QFontMetrics caption(captionFont());
    return 3 + nameLines(dense) * name.lineSpacing() + 4 + caption.height() + (dense ? 5 : 9);
}

// The add button and the two lines of text share one band, as high as the taller of them. parts()
// centres each in it, so large fonts make the band grow and small ones never squeeze the button.
int bottomContentHeight(bool connectedStyle)
{
    const int texts = QFontMetrics(priceFont(connectedStyle)).height() + 3 + QFontMetrics(captionFont()).height();
    return std::max(ZeltoCatalogAddButton::kSide, texts);
}

}  // namespace

// All rectangles are in the card's coordinates; dividerY is the top of the one-pixel row that the
// line fills.
struct ZeltoCatalogCard::Parts {
    QRect artworkRoom;
    QRect name;
    QRect sku;
    int dividerY = 0;
    QRect price;
    QRect availability;
    QRect button;
};

ZeltoCatalogCard::ZeltoCatalogCard(PictureOf pictureOf, OnAdd onAdd, QWidget* parent)
    : QWidget(parent), m_pictureOf(std::move(pictureOf))
{
    setObjectName(QStringLiteral("catalog-tile"));
    // Hovering repaints the tile, which then reads underMouse().
    setAttribute(Qt::WA_Hover);
    // The card is the button's Qt parent and so deletes it. The action goes straight to the
    // button, and the card keeps no copy.
    m_add = new ZeltoCatalogAddButton(std::move(onAdd), this);
}

void ZeltoCatalogCard::setLook(bool connectedStyle, bool dense, const QString& addButtonIdentifier)
{
    m_connectedStyle = connectedStyle;
    m_dense = dense;
    // The connected look is also what makes the button circular.
    m_add->setLook(addButtonIdentifier, connectedStyle);
    placeButton();
    update();
}

void ZeltoCatalogCard::setItem(const ZeltoCatalogItem& item, bool canAdd)
{
    m_item = item;
    m_canAdd = canAdd;
    m_add->setItem(item, canAdd);
    setProperty("productID", item.id);
    update();
}

int ZeltoCatalogCard::cardHeight(bool connectedStyle, bool dense)
{
    // Dense comes before the register look here and in artworkSize(), so a dense register card has
    // the 96-high artwork, not the 139-high one.
    const ZeltoCatalogArtwork::Size size = dense ? ZeltoCatalogArtwork::Size::denseCard
                                           : connectedStyle ? ZeltoCatalogArtwork::Size::registerCard
                                                            : ZeltoCatalogArtwork::Size::card;
    const int bottomMargin = dense ? 6 : 9;
    // With the comfortable register look this is 12 + 139 + the text block + 1 for the divider +
    // 18 + the bottom band. The two artwork margins are the one above it and the one between it
    // and the texts.
    return 2 * kArtworkMargin + ZeltoCatalogArtwork::metrics(size).height + textBlockHeight(dense) + 1 +
           2 * bottomMargin + bottomContentHeight(connectedStyle);
}

ZeltoCatalogArtwork::Size ZeltoCatalogCard::artworkSize() const
{
    if (m_dense)
        return ZeltoCatalogArtwork::Size::denseCard;
    return m_connectedStyle ? ZeltoCatalogArtwork::Size::registerCard : ZeltoCatalogArtwork::Size::card;
}

ZeltoCatalogCard::Parts ZeltoCatalogCard::parts() const
{
    Parts p;
    const int w = width();
    const int artworkHeight = ZeltoCatalogArtwork::metrics(artworkSize()).height;
    p.artworkRoom = QRect(kArtworkMargin, kArtworkMargin, w - 2 * kArtworkMargin, artworkHeight);

    const QFontMetrics name(nameFont());
    const QFontMetrics caption(captionFont());
    int y = 2 * kArtworkMargin + artworkHeight + 3;
    p.name = QRect(kSide, y, w - 2 * kSide, nameLines(m_dense) * name.lineSpacing());
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the row after
    // it, then the gap of 4.
    y = p.name.bottom() + 1 + 4;
    p.sku = QRect(kSide, y, w - 2 * kSide, caption.height());
    p.dividerY = y + caption.height() + (m_dense ? 5 : 9);

    const int margin = m_dense ? 6 : 9;
    const int top = p.dividerY + 1 + margin;
    const int content = bottomContentHeight(m_connectedStyle);
    p.button = QRect(w - kSide - ZeltoCatalogAddButton::kSide, top + (content - ZeltoCatalogAddButton::kSide) / 2,
                     ZeltoCatalogAddButton::kSide, ZeltoCatalogAddButton::kSide);
    // Despite its name this is a width: what remains between the left inset and a gap of 7 before
    // the button. In a card 160 wide the button starts at 118, so the texts get 101 and end at
    // 111.
    const int left = p.button.left() - 7 - kSide;
    const int priceHeight = QFontMetrics(priceFont(m_connectedStyle)).height();
    const int texts = priceHeight + 3 + caption.height();
    const int textTop = top + (content - texts) / 2;
    p.price = QRect(kSide, textTop, left, priceHeight);
    p.availability = QRect(kSide, textTop + priceHeight + 3, left, caption.height());
    return p;
}

QRect ZeltoCatalogCard::artworkRect() const
{
    return ZeltoCatalogArtwork::frame(parts().artworkRoom, artworkSize());
}

void ZeltoCatalogCard::placeButton()
{
    // The button's place depends on both width and look, so this has to run after a change of
    // either.
    m_add->setGeometry(parts().button);
}

void ZeltoCatalogCard::resizeEvent(QResizeEvent*)
{
    placeButton();
}

void ZeltoCatalogCard::paintEvent(QPaintEvent*)
{
    const QPalette& colors = palette();
    const bool dark = ZeltoAppearances::isDark(colors);
    const QColor text = colors.color(QPalette::WindowText);
    const QColor secondary = colors.color(QPalette::PlaceholderText);
    const Parts p = parts();

    const QColor fill = m_connectedStyle ? ZeltoRegisterStyle::cardFill(dark) : colors.color(QPalette::Base);
    QColor border;
    // The pointer wins over the look's normal border, which is read again at each repaint.
    if (underMouse()) {
        border = m_connectedStyle ? ZeltoRegisterStyle::accent(dark) : ZeltoAppearances::accent();
        border.setAlphaF(0.42f);
    } else if (m_connectedStyle) {
        border = ZeltoRegisterStyle::border(dark);
    } else {
        border = text;
        border.setAlphaF(0.12f);
    }
    const QColor line = divider(text);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every card of the grid has this same surface: drawn once, then copied.
    const QString key = QStringLiteral("zelto-card:%1:%2:%3:%4")
                            .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb), line.name(QColor::HexArgb))
                            .arg(p.dividerY);
    // The divider's height is in the key because looks put the line at different places on cards
    // of equal colours. Neither the article nor its picture is drawn here, so neither belongs in
    // the key.
    painter.drawPixmap(0, 0, cachedDrawing(key, size(), devicePixelRatioF(), [&](QPainter& canvas) {
        QPainterPath surface;
        // Moving the outline in by half a pixel lets the one-pixel pen cover whole pixels, and
        // keeps the stroke inside the card.
        surface.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        ZeltoPaintBands::drawRounded(canvas, rect(), kCornerRadius + 2, [&](bool) {
            canvas.fillPath(surface, fill);
            canvas.setPen(QPen(border, 1));
            canvas.drawPath(surface);
        });
        canvas.setPen(QPen(line, 1));
        canvas.drawLine(QPointF(kSide, p.dividerY + 0.5), QPointF(width() - kSide, p.dividerY + 0.5));
    }));

    // The picture is asked for at each repaint and not kept, so a plain update() is enough to show
    // one that has since arrived. Without a function the null picture leads to the placeholder.
    const ZeltoCatalogPicture picture = m_pictureOf ? m_pictureOf(m_item) : ZeltoCatalogPicture();
    ZeltoCatalogArtwork::paint(painter, p.artworkRoom, m_item, picture, artworkSize(), m_connectedStyle, colors);

    // Painted after the artwork, which would otherwise cover it.
    if (m_item.quantityInOrder >= 1) {
        const QFont font = captionStrongFont();
        const QFontMetrics metrics(font);
        const QString label = m_item.quantityLabel();
        const QRect art = artworkRect();
        const QSize size(metrics.horizontalAdvance(label) + 14, metrics.height() + 8);
        // QRect::right() is the last column inside, hence the 1. In a card 160 wide the artwork
        // ends before column 154, so the badge ends before column 147 and grows to the left with
        // longer counts.
        const QRect badge(art.right() + 1 - kBadgeInset - size.width(), art.top() + kBadgeInset, size.width(),
                          size.height());
        QColor material = colors.color(QPalette::Window);
        material.setAlphaF(0.88f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(material);
        painter.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
        painter.setFont(font);
        painter.setPen(m_connectedStyle ? ZeltoRegisterStyle::accent(dark) : text);
        painter.drawText(badge, Qt::AlignCenter, label);
    }

    paintWrapped(painter, p.name, m_item.name, nameFont(), text, nameLines(m_dense));
    if (!m_item.sku.isEmpty())
        paintLine(painter, p.sku, m_item.sku, captionFont(), secondary, Qt::AlignLeft, 1, Qt::ElideMiddle);

    paintLine(painter, p.price, m_item.price, priceFont(m_connectedStyle), text, Qt::AlignLeft, kPriceScale,
              Qt::ElideNone);
    paintAvailability(painter, p.availability, m_item, secondary);
}

bool ZeltoCatalogCard::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const Parts p = parts();
    // The texts are painted, not widgets, so the help is chosen by rectangle. An empty SKU gets an
    // empty rectangle to leave no zone for it, and the availability prefers its longer detail when
    // the article has one.
    return showHelp(this, event,
                    {{p.name, m_item.name},
                     {m_item.sku.isEmpty() ? QRect() : p.sku, m_item.sku},
                     {p.availability, m_item.availabilityDetail.value_or(m_item.availability())},
                     {p.button, m_add->toolTip()}});
}

/*
 * Arranges the catalog and the order in a horizontal splitter and keeps three derived things in
 * step with it: the column margins, the accent palette and the strip over the divider. Reflection
 * colours travel from the catalog's grids through gatherReflections() to the order's glass and out
 * as a signal, and the caller can replace them through setCatalogReflections(). Size, visibility,
 * direction and palette changes arrive through the event handlers, which recompute only what
 * depends on them. `m_showsOrder` drives both the margins and the strip, so it is updated before
 * either is recomputed.
 */
#include "ui/ZeltoSellingLayout.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAppearance.h"
#include "ui/ZeltoCatalogItemsView.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoRegisterSurface.h"

namespace {

using Surface = ZeltoRegisterStyle::Surface;
using CatalogEdge = ZeltoRegisterStyle::CatalogEdge;

// The strip of window background laid over the divider line where it meets
// the catalog, so the columns stand apart on the background alone. It
// paints the layout's cover rectangle and takes no clicks: the divider
// under it still drags.
class DividerCover final : public QWidget {
public:
    explicit DividerCover(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("zelto-selling-divider-cover"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ZeltoAccessibility::hide(this);
    }

    // `cover` in the parent's coordinates.
    void place(const QRectF& cover)
    {
        m_cover = cover;
        // The widget takes whole pixels around the cover: one from 608.5 to 610.5 gets the three
        // pixels from 608 up to 611.
        setGeometry(cover.toAlignedRect());
        // The split is a sibling in the same parent, so the strip has to be stacked above it to be
        // seen.
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Subtracting the widget's position turns the parent's coordinates into its own. A cover
        // starting at 608.5 in a widget at 608 is filled from 0.5 to 2.5, and antialiasing half
        // covers the outer pixels.
        painter.fillRect(m_cover.translated(-QPointF(pos())),
                         ZeltoRegisterStyle::windowBackground(ZeltoAppearances::isDark(palette())));
    }

private:
    QRectF m_cover;
};

}  // namespace

ZeltoSellingLayout::ZeltoSellingLayout(QWidget* catalog, QWidget* order, bool showsOrder, QWidget* parent)
    : QWidget(parent), m_showsOrder(showsOrder)
{
    setObjectName(QStringLiteral("zelto-selling-layout"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kSideInset, kTopInset, kSideInset, kSideInset);
    outer->setSpacing(0);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("zelto-selling-split"));
    // A drag stops at a column's minimum width instead of folding the column away to nothing.
    m_split->setChildrenCollapsible(false);
    outer->addWidget(m_split);

    // The catalog's own surface never takes the colours it publishes.
    m_catalogColumn = new QWidget(m_split);
    m_catalogColumn->setObjectName(QStringLiteral("zelto-selling-catalog"));
    m_catalogColumn->setMinimumWidth(kCatalogMinimumWidth);
    m_catalogSurface = new ZeltoRegisterSurface(Surface::catalog, CatalogEdge::leading, catalog, m_catalogColumn);
    (new QHBoxLayout(m_catalogColumn))->addWidget(m_catalogSurface);
    m_split->addWidget(m_catalogColumn);

    m_orderColumn = new QWidget(m_split);
    m_orderColumn->setObjectName(QStringLiteral("zelto-selling-order"));
    m_orderColumn->setMinimumWidth(kOrderMinimumWidth);
    m_orderColumn->setMaximumWidth(kOrderMaximumWidth);
    m_orderSurface = new ZeltoRegisterSurface(Surface::glass, CatalogEdge::leading, order, m_orderColumn);
    (new QHBoxLayout(m_orderColumn))->addWidget(m_orderSurface);
    m_split->addWidget(m_orderColumn);
    // When the window grows, the extra width goes to the catalog and the order column keeps its
    // own.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    // The catalog takes what the order column's ideal width leaves.
    m_split->setSizes({QWIDGETSIZE_MAX / 2, kOrderIdealWidth});
    m_orderColumn->setVisible(m_showsOrder);

    m_cover = new DividerCover(this);
    // splitterMoved only reports drags of the handle. The filters also catch resizes of the window
    // and columns being shown or hidden.
    m_catalogColumn->installEventFilter(this);
    m_split->installEventFilter(this);
    connect(m_split, &QSplitter::splitterMoved, this, &ZeltoSellingLayout::placeCover);

    // Connects the grids that exist at this point. gatherReflections() searches again on each
    // call, so it does not depend on this list.
    for (ZeltoCatalogItemsView* grid : m_catalogSurface->findChildren<ZeltoCatalogItemsView*>())
        connect(grid, &ZeltoCatalogItemsView::reflectionsChanged, this, &ZeltoSellingLayout::gatherReflections);
    applyInsets();
    applyAccent();
    // No caller can be connected to the signal yet, so the first colours reach the glass through
    // the direct call inside gatherReflections().
    gatherReflections();
    placeCover();
}

void ZeltoSellingLayout::setShowsOrder(bool shows)
{
    if (shows == m_showsOrder)
        return;
    // Set before the two calls below, because applyInsets() and dividerCover() both read it.
    m_showsOrder = shows;
    m_orderColumn->setVisible(shows);
    applyInsets();
    placeCover();
}

void ZeltoSellingLayout::setCatalogReflections(const ZeltoCatalogReflectionColors& colors)
{
    m_reflections = colors;
    m_orderSurface->setCatalogReflections(colors);
}

std::optional<QRectF> ZeltoSellingLayout::dividerCover() const
{
    // A catalog without width has no edge to cover either.
    if (!m_showsOrder || m_catalogColumn->width() <= 0)
        return std::nullopt;
    const QRectF catalog(m_catalogColumn->geometry());
    const qreal width = m_split->width();
    const qreal height = m_split->height();
    // The catalog's edge that faces the order column: its right one when it
    // lies in the left half, else (right to left) its left one.
    const qreal centreX = catalog.center().x() < width * 0.5 ? catalog.right() + 0.5 : catalog.left() - 0.5;
    // With a catalog from 0 to 600 in a split 973 wide, centreX is 600.5 and the strip runs from
    // 599.5 to 601.5. Mirrored, with the catalog from 373 to 973, it runs from 371.5 to 373.5.
    return QRectF(centreX - kCoverWidth / 2, 0, kCoverWidth, height);
}

void ZeltoSellingLayout::gatherReflections()
{
    // The grids' colours in view order, the first four of them.
    ZeltoCatalogReflectionColors colors;
    for (const ZeltoCatalogItemsView* grid : m_catalogSurface->findChildren<ZeltoCatalogItemsView*>())
        for (const ZeltoCatalogReflectionColor& color : grid->reflections())
            if (colors.size() < ZeltoCatalogReflectionColor::kMaxPublished)
                colors.append(color);
    // Compared with the last colours gathered, not with `m_reflections`, which the caller may have
    // replaced. Unchanged tiles therefore neither emit nor overwrite the caller's choice.
    if (colors == m_published)
        return;
    // Stored before the signal, so a slot that leads back here with the same colours stops at the
    // check above.
    m_published = colors;
    setCatalogReflections(colors);
    Q_EMIT catalogReflectionsChanged(colors);
}

void ZeltoSellingLayout::applyInsets()
{
    // Layout margins are physical: leading and trailing swap by hand.
    const bool rightToLeft = isRightToLeft();
    // With the order shown, each column keeps 5 on its side of the divider. Alone, the catalog
    // drops that margin and fills the split.
    const int catalogTrailing = m_showsOrder ? kColumnInset : 0;
    m_catalogColumn->layout()->setContentsMargins(rightToLeft ? catalogTrailing : 0, 0,
                                                  rightToLeft ? 0 : catalogTrailing, 0);
    m_orderColumn->layout()->setContentsMargins(rightToLeft ? 0 : kColumnInset, 0, rightToLeft ? kColumnInset : 0, 0);
}

void ZeltoSellingLayout::applyAccent()
{
    const QColor accent = ZeltoRegisterStyle::accent(ZeltoAppearances::isDark(palette()));
    // setPalette() causes a PaletteChange, which leads back here through changeEvent(). The second
    // pass finds both roles already set and ends the cycle.
    if (palette().color(QPalette::Highlight) == accent && palette().color(QPalette::Link) == accent)
        return;
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, accent);
    tinted.setColor(QPalette::Link, accent);
    setPalette(tinted);
}

void ZeltoSellingLayout::placeCover()
{
    const std::optional<QRectF> cover = dividerCover();
    m_cover->setVisible(cover.has_value());
    // dividerCover() answers in the split's coordinates, but the strip is a child of this widget,
    // so the split's position is added.
    if (cover)
        static_cast<DividerCover*>(m_cover)->place(cover->translated(QPointF(m_split->pos())));
}

void ZeltoSellingLayout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ZeltoRegisterStyle::windowBackground(ZeltoAppearances::isDark(palette())));
}

void ZeltoSellingLayout::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    // The columns change sides, so both the hand-swapped margins and the edge under the strip have
    // to be worked out again.
    case QEvent::LayoutDirectionChange:
        applyInsets();
        placeCover();
        break;
    case QEvent::PaletteChange:
        applyAccent();
        update();
        break;
    default:
        break;
    }
}

bool ZeltoSellingLayout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        placeCover();
        break;
    default:
        break;
    }
    // The events are only observed: the base class returns false, and the watched widget still
    // receives them.
    return QWidget::eventFilter(watched, event);
}

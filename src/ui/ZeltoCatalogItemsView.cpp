/*
 * Shows a long catalog as a grid or a list while holding tile widgets only for the rows in sight.
 * setItems() and changes of size or density lead to relayout(), which works out columns, heights
 * and scroll range, then to placeTiles(), which scrolling also calls. That matches articles to
 * tiles, reuses those that left through m_spare, and renews the single Tab stop. Each placement
 * queues one sampling of the visible pictures, whose colours are published when they change.
 * m_onScreen is the shared record of which tile shows which position, sorted by position.
 */
#include "ui/ZeltoCatalogItemsView.h"

#include <algorithm>
#include <numeric>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCatalogAddButton.h"
#include "ui/ZeltoCatalogCard.h"
#include "ui/ZeltoCatalogLocalPictures.h"
#include "ui/ZeltoCatalogRow.h"
#include "ui/ZeltoCatalogTileText.h"

namespace {

constexpr int kGridMargin = 2;
constexpr int kListRadius = 12;

// The narrowest a column may be; relayout() fits as many as it can and tileRect() then widens them
// to fill the row. The compact density has one width for both looks.
int minimumColumn(ZeltoCatalogDensity density, bool connectedStyle)
{
    if (density == ZeltoCatalogDensity::compact)
        return 149;
    return connectedStyle ? 168 : 160;
}

int spacing(ZeltoCatalogDensity density)
{
    return density == ZeltoCatalogDensity::compact ? 8 : 12;
}

// Used by the header and by paintEvent(), which each draw one part of the same frame, so their
// borders have to match.
QColor listBorder(const QPalette& palette)
{
    QColor border = palette.color(QPalette::WindowText);
    border.setAlphaF(0.10f);
    return border;
}

// The list's pinned header; its columns line up with the rows'.
class ListHeader final : public QWidget {
public:
    explicit ListHeader(QWidget* parent) : QWidget(parent)
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(ZeltoCatalogRow::kSideMargin, 10, ZeltoCatalogRow::kSideMargin, 11);
        line->setSpacing(ZeltoCatalogRow::kSpacing);
        m_article = column(QStringLiteral("Producto o servicio"), Qt::AlignLeft);
        m_availability = column(QStringLiteral("Disponibilidad"), Qt::AlignLeft);
        m_availability->setFixedWidth(ZeltoCatalogRow::kAvailabilityWidth);
        m_price = column(QStringLiteral("Precio"), Qt::AlignRight);
        m_price->setFixedWidth(ZeltoCatalogRow::kPriceWidth);
        // Holds the place of the rows' add button, so that the price title stays above the prices.
        auto* spacer = new QWidget(this);
        spacer->setFixedWidth(ZeltoCatalogAddButton::kSide);
        line->addWidget(m_article, 1);
        line->addWidget(m_availability);
        line->addWidget(m_price);
        line->addWidget(spacer);
        setAccessibleName(QStringLiteral("Encabezado"));
    }

    void setCompact(bool compact) { m_availability->setVisible(!compact); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The top of the list's rounded frame, then the line under the header.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // The frame is drawn 24 pixels deeper than the header and clipped to it, so only the
        // rounded top shows. paintEvent() of the view does the reverse for the bottom, and the two
        // meet without a seam.
        frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, kListRadius * 2), kListRadius, kListRadius);
        painter.setClipRect(rect());
        painter.fillPath(frame, palette().color(QPalette::Window));
        painter.setPen(QPen(listBorder(palette()), 1));
        painter.drawPath(frame);
        painter.setPen(QPen(ZeltoCatalogTileText::divider(palette().color(QPalette::WindowText)), 1));
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }

private:
    QLabel* column(const QString& text, Qt::Alignment alignment)
    {
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("catalog-list-header"));
        label->setFont(ZeltoCatalogTileText::headerFont());
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setAlignment(alignment | Qt::AlignVCenter);
        return label;
    }

    QLabel* m_article;
    QLabel* m_availability;
    QLabel* m_price;
};

}  // namespace

ZeltoCatalogItemsView::ZeltoCatalogItemsView(OnAdd onAdd, ZeltoSettingsStore& settings, bool uiTesting,
                                             QWidget* parent)
    : QAbstractScrollArea(parent),
      m_onAdd(std::move(onAdd)),
      m_settings(settings),
      m_uiTesting(uiTesting),
      m_density(ZeltoCatalogDensities::stored(settings, uiTesting)),
      m_items(std::make_shared<const std::vector<ZeltoCatalogItem>>())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // Tab goes to the tile the keyboard stands on, placed right after the
    // view in the window's chain (a tile made as it comes into sight would
    // come last); the view itself is no stop.
    setFocusPolicy(Qt::ClickFocus);
    // Made before setPictureSource(), which connects to whatever pictures() returns and falls back
    // on this one for a null source.
    m_localPictures = new ZeltoCatalogLocalPictures(this);
    setPictureSource(nullptr);
    m_header = new ListHeader(this);
    m_header->hide();
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-catalog-cards"));
    ZeltoCatalogDensities::watch(this, [this] {
        const ZeltoCatalogDensity stored = ZeltoCatalogDensities::stored(m_settings, m_uiTesting);
        if (stored == m_density)
            return;
        m_density = stored;
        for (const OnScreen& shown : m_onScreen)
            applyLook(shown.tile);
        // Spare tiles need the new look as well: placeTiles() puts them back in use without
        // calling applyLook().
        for (QWidget* tile : m_spare)
            applyLook(tile);
        relayout();
    });
}

void ZeltoCatalogItemsView::setItems(std::vector<ZeltoCatalogItem> items, const Options& options)
{
    // Sized before the articles are moved away. The indices 0, 1, 2 and so on show the whole list
    // in its own order.
    std::vector<uint32_t> shown(items.size());
    std::iota(shown.begin(), shown.end(), 0u);
    setItems(std::make_shared<const std::vector<ZeltoCatalogItem>>(std::move(items)), std::move(shown), options);
}

void ZeltoCatalogItemsView::setItems(Items items, std::vector<uint32_t> shown, const Options& options)
{
    // Another selection of articles starts at the top; the same one with
    // fresh figures (a unit added, stock changed) stays where it was.
    const bool sameSelection = shown == m_shown;
    // A null list becomes an empty one, so the rest of the view can read m_items without asking.
    m_items = items ? std::move(items) : std::make_shared<const std::vector<ZeltoCatalogItem>>();
    m_shown = std::move(shown);
    const bool kindChanged = options.useGrid != m_options.useGrid;
    const bool lookChanged = !(options == m_options);
    // Set before the tiles are touched, because applyLook() and relayout() read the options from
    // here. A changed permission to add reaches the tiles later, through bindTile().
    m_options = options;
    if (kindChanged) {
        // The other kind of tile: the old ones go once control is back in
        // the event loop, as one of them may be running the action that led
        // here.
        releaseAll();
        // releaseAll() has just moved the tiles on screen here as well, so this covers all of
        // them. The list is cleared at once so that a tile awaiting deletion is not reused, nor a
        // card taken for a row.
        for (QWidget* tile : m_spare)
            tile->deleteLater();
        m_spare.clear();
        ZeltoAccessibility::identify(this, m_options.useGrid ? QStringLiteral("zelto-catalog-cards")
                                                             : QStringLiteral("zelto-catalog-list"));
    } else if (lookChanged) {
        for (const OnScreen& onScreen : m_onScreen)
            applyLook(onScreen.tile);
        for (QWidget* tile : m_spare)
            applyLook(tile);
    }
    if (!sameSelection || kindChanged) {
        m_current = 0;
        verticalScrollBar()->setValue(0);
    }
    // The same indices keep the keyboard's position, and this keeps it in range; an empty catalog
    // leaves it at 0.
    m_current = std::clamp<qsizetype>(m_current, 0, std::max<qsizetype>(0, count() - 1));
    relayout();
}

void ZeltoCatalogItemsView::setPictureSource(ZeltoCatalogPictureSource* source)
{
    disconnect(m_pictureChanges);
    m_pictures = source;
    m_pictureChanges = connect(pictures(), &ZeltoCatalogPictureSource::pictureChanged, this,
                               &ZeltoCatalogItemsView::showPicture);
    // Samples are compared by picture identity, which says nothing across two sources, so the new
    // one starts without any.
    m_reflections.clear();
    for (const OnScreen& shown : m_onScreen)
        shown.tile->update();
    scheduleSampling();
}

ZeltoCatalogPictureSource* ZeltoCatalogItemsView::pictures() const
{
    if (m_pictures)
        return m_pictures.data();
    return m_localPictures;
}

bool ZeltoCatalogItemsView::reflects() const
{
    return m_options.connectedStyle && !m_options.reduceTransparency && !m_options.increasedContrast;
}

void ZeltoCatalogItemsView::relayout()
{
    const bool dense = m_density == ZeltoCatalogDensity::compact;
    if (m_options.useGrid) {
        m_spacing = spacing(m_density);
        const int room = viewport()->width() - 2 * kGridMargin;
        const int minimum = minimumColumn(m_density, m_options.connectedStyle);
        // Each column but the last brings a gap, so one gap is added to the room before dividing.
        // A viewport 700 wide has a room of 696; with columns of at least 160 and gaps of 12 that
        // is 708 / 172, so 4 columns. A very narrow view still gets one.
        m_columns = std::max(1, (room + m_spacing) / (minimum + m_spacing));
        m_tileHeight = ZeltoCatalogCard::cardHeight(m_options.connectedStyle, dense);
        setViewportMargins(0, 0, 0, 0);
        m_header->hide();
    } else {
        // The view's own width is compared, not the viewport's, so a scroll bar that comes or goes
        // does not switch the list between its two forms.
        const bool compact = width() < kCompactListWidth;
        if (compact != m_compactList) {
            m_compactList = compact;
            for (const OnScreen& shown : m_onScreen)
                applyLook(shown.tile);
            for (QWidget* tile : m_spare)
                applyLook(tile);
        }
        m_columns = 1;
        m_spacing = 0;
        m_tileHeight = ZeltoCatalogRow::rowHeight(m_compactList, dense);
        static_cast<ListHeader*>(m_header)->setCompact(m_compactList);
        const int headerHeight = m_header->sizeHint().height();
        // The margin frees a band above the viewport, and the header is placed in it. It therefore
        // stays put while the rows scroll, and the rows' coordinates start below it.
        setViewportMargins(0, headerHeight, 0, 0);
        m_header->setGeometry(viewport()->x(), viewport()->y() - headerHeight, viewport()->width(), headerHeight);
        m_header->show();
    }

    // Rounded up: 10 articles in 4 columns make 3 rows, the last one half full.
    const qsizetype rows = (count() + m_columns - 1) / m_columns;
    const int margins = m_options.useGrid ? 2 * kGridMargin : 0;
    // Computed in 64 bits and limited to an int only for the scroll bar. An empty catalog is taken
    // apart, as the formula would count a gap for minus one row.
    const qint64 content = rows == 0 ? 0 : margins + rows * m_tileHeight + (rows - 1) * m_spacing;
    const int page = viewport()->height();
    // A shorter range can pull the scroll value back, which reaches placeTiles() through
    // scrollContentsBy(). Columns, spacing and tile height are therefore already set at this
    // point.
    verticalScrollBar()->setRange(0, int(std::clamp<qint64>(content - page, 0, std::numeric_limits<int>::max())));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(std::max(1, (m_tileHeight + m_spacing) / 4));
    placeTiles();
}

QRect ZeltoCatalogItemsView::tileRect(qsizetype position) const
{
    const int top = verticalScrollBar()->value();
    if (!m_options.useGrid)
        return QRect(0, int(position * m_tileHeight - top), viewport()->width(), m_tileHeight);
    const qsizetype row = position / m_columns;
    const int column = int(position % m_columns);
    const int room = viewport()->width() - 2 * kGridMargin - (m_columns - 1) * m_spacing;
    // Columns share the width; the first ones take the odd pixels.
    const int left = kGridMargin + column * m_spacing + column * room / m_columns;
    // Multiplying before dividing keeps the rounding from adding up. In a viewport 702 wide with 4
    // columns the room is 662 and the shares end at 165, 331, 496 and 662, so the last tile stops
    // exactly at the right margin, at 700.
    const int right = kGridMargin + column * m_spacing + (column + 1) * room / m_columns;
    return QRect(left, int(kGridMargin + row * (m_tileHeight + m_spacing) - top), right - left, m_tileHeight);
}

void ZeltoCatalogItemsView::placeTiles()
{
    // Nothing is built for a catalog that is not on screen.
    if (!isVisible() || count() == 0 || m_tileHeight <= 0) {
        // Sampling is still queued, so that the colours of the tiles just released are withdrawn.
        releaseAll();
        scheduleSampling();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int margin = m_options.useGrid ? kGridMargin : 0;
    const int pitch = m_tileHeight + m_spacing;
    const qsizetype rows = (count() + m_columns - 1) / m_columns;
    // With a pitch of 300, a scroll value of 650 and a viewport 500 high, the grid shows rows 2
    // and 3: 648 / 300 and 1148 / 300. In 4 columns that is positions 8 to 15, and the end is cut
    // to the number of articles. Rows seen only in part are included.
    const qsizetype firstRow = std::clamp<qsizetype>((top - margin) / pitch, 0, rows);
    const qsizetype lastRow = std::clamp<qsizetype>((bottom - margin) / pitch, 0, rows - 1);
    const qsizetype first = firstRow * m_columns;
    const qsizetype last = std::min(count(), (lastRow + 1) * m_columns);

    // Tiles keep their article where they can (hover, scaled picture); the
    // others are handed to the articles that came on screen.
    QHash<QString, QWidget*> previous;
    // Tiles are matched by article id, not by position, so an article that moved in the list keeps
    // its tile. The hash holds one tile for each id, which requires the ids on screen to be
    // distinct.
    for (const OnScreen& shown : m_onScreen)
        previous.insert(shown.id, shown.tile);
    std::vector<OnScreen> next;
    next.reserve(size_t(std::max<qsizetype>(0, last - first)));
    std::vector<qsizetype> unplaced;
    for (qsizetype position = first; position < last; ++position) {
        const QString& id = item(position).id;
        QWidget* tile = previous.take(id);
        if (tile)
            next.push_back({position, tile, id});
        else
            unplaced.push_back(position);
    }
    std::vector<QWidget*> freed;
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        // What remains in the hash has left the screen, so its picture source is told before the
        // tile is given to another article.
        pictures()->released(it.key());
        freed.push_back(it.value());
    }
    for (const qsizetype position : unplaced) {
        QWidget* tile = nullptr;
        // Tiles just freed go first, then the hidden spares, and a new one is built last. The
        // number of widgets thus follows the most that were needed at once, not the length of the
        // catalog.
        if (!freed.empty()) {
            tile = freed.back();
            freed.pop_back();
        } else if (!m_spare.empty()) {
            tile = m_spare.back();
            m_spare.pop_back();
        } else {
            tile = newTile();
        }
        next.push_back({position, tile, item(position).id});
    }
    for (QWidget* tile : freed) {
        tile->hide();
        m_spare.push_back(tile);
    }
    // Reused tiles were appended after the kept ones. keyboardStop() takes the first usable entry
    // and sampleVisible() the first colours, so both rely on this order.
    std::sort(next.begin(), next.end(), [](const OnScreen& a, const OnScreen& b) { return a.position < b.position; });
    for (const OnScreen& shown : next) {
        // Article and place are set before the tile is shown, so it does not appear with its
        // former article or at its former spot.
        bindTile(shown.tile, item(shown.position));
        if (!m_options.useGrid)
            static_cast<ZeltoCatalogRow*>(shown.tile)->setLast(shown.position == count() - 1);
        shown.tile->setGeometry(tileRect(shown.position));
        shown.tile->show();
    }
    m_onScreen = std::move(next);
    // Comes after binding and after m_onScreen is replaced, because it looks for enabled buttons
    // among the tiles recorded there.
    placeKeyboardStop();
    scheduleSampling();
}

QWidget* ZeltoCatalogItemsView::newTile()
{
    // The tiles ask the view, so a new or vanished source is followed at once.
    auto pictureOf = [this](const ZeltoCatalogItem& shown) { return pictures()->picture(shown); };
    auto onAdd = [this](const ZeltoCatalogItem& chosen) {
        if (m_onAdd)
            m_onAdd(chosen);
    };
    QWidget* tile = nullptr;
    if (m_options.useGrid)
        tile = new ZeltoCatalogCard(pictureOf, onAdd, viewport());
    else
        tile = new ZeltoCatalogRow(pictureOf, onAdd, viewport());
    // The buttons take the focus, not the tiles or the view, so keys and focus changes are caught
    // at them in eventFilter().
    addButtonOf(tile)->installEventFilter(this);
    applyLook(tile);
    return tile;
}

void ZeltoCatalogItemsView::applyLook(QWidget* tile) const
{
    const bool dense = m_density == ZeltoCatalogDensity::compact;
    if (auto* card = qobject_cast<ZeltoCatalogCard*>(tile))
        card->setLook(m_options.connectedStyle, dense, m_options.addButtonIdentifier);
    else if (auto* row = qobject_cast<ZeltoCatalogRow*>(tile))
        row->setLook(m_compactList, dense, m_options.addButtonIdentifier);
}

void ZeltoCatalogItemsView::bindTile(QWidget* tile, const ZeltoCatalogItem& shown) const
{
    auto bind = [&](auto* typed) {
        // A tile already showing the same figures is left alone, which spares it a repaint at each
        // scroll step. Both the article and the permission are compared, since either one can
        // change the button.
        if (!(typed->item() == shown) || typed->canAdd() != m_options.canAdd)
            typed->setItem(shown, m_options.canAdd);
    };
    if (auto* card = qobject_cast<ZeltoCatalogCard*>(tile))
        bind(card);
    else if (auto* row = qobject_cast<ZeltoCatalogRow*>(tile))
        bind(row);
}

// Hides the tiles and keeps them for reuse, telling the picture source about each. Only setItems()
// deletes them, when the kind of tile changes.
void ZeltoCatalogItemsView::releaseAll()
{
    for (const OnScreen& shown : m_onScreen) {
        pictures()->released(shown.id);
        shown.tile->hide();
        m_spare.push_back(shown.tile);
    }
    m_onScreen.clear();
}

QRect ZeltoCatalogItemsView::artworkRect(const OnScreen& shown) const
{
    QRect local;
    if (auto* card = qobject_cast<ZeltoCatalogCard*>(shown.tile))
        local = card->artworkRect();
    else if (auto* row = qobject_cast<ZeltoCatalogRow*>(shown.tile))
        local = row->artworkRect();
    return local.translated(shown.tile->pos());
}

void ZeltoCatalogItemsView::scheduleSampling()
{
    // Many placements in one turn of the event loop share one sampling. It runs after them, on the
    // final positions, and is dropped if the view is destroyed first.
    if (m_samplingQueued)
        return;
    m_samplingQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_samplingQueued = false;
            sampleVisible();
        },
        Qt::QueuedConnection);
}

void ZeltoCatalogItemsView::sampleVisible()
{
    ZeltoCatalogReflectionColors colors;
    if (!reflects()) {
        publish(colors);
        return;
    }
    const QRect visible = viewport()->rect();
    for (const OnScreen& shown : m_onScreen) {
        const QRect artwork = artworkRect(shown);
        // The test below multiplies instead of dividing. Artwork of 148 by 117 has 17,316 pixels:
        // 29 visible rows count as 17,168 and are skipped, 30 count as 17,760 and are sampled.
        const QRect seen = artwork.intersected(visible);
        // A picture is sampled once at least a quarter of it is on screen.
        if (artwork.isEmpty() || qint64(seen.width()) * seen.height() * 4 < qint64(artwork.width()) * artwork.height())
            continue;
        const ZeltoCatalogItem& shownItem = item(shown.position);
        const ZeltoCatalogPicture picture = pictures()->picture(shownItem);
        if (picture.isNull())
            continue;
        auto known = m_reflections.find(shownItem.id);
        // A sample is kept by article and reused until its picture has another identity. A picture
        // that yielded no colour is remembered too, so it is not examined again at each scroll.
        // Entries stay when their tile leaves the screen.
        if (known == m_reflections.end() || known->identity != picture.identity)
            known = m_reflections.insert(shownItem.id,
                                         {picture.identity, ZeltoCatalogReflectionColor::sample(picture.image)});
        if (known->color && colors.size() < ZeltoCatalogReflectionColor::kMaxPublished)
            colors.append(*known->color);
    }
    publish(colors);
}

void ZeltoCatalogItemsView::publish(const ZeltoCatalogReflectionColors& colors)
{
    if (colors == m_published)
        return;
    // Stored before the signal, so a listener that leads back here finds the new colours already
    // recorded.
    m_published = colors;
    Q_EMIT reflectionsChanged(m_published);
}

void ZeltoCatalogItemsView::showPicture(const QString& itemID)
{
    for (const OnScreen& shown : m_onScreen)
        if (shown.id == itemID)
            shown.tile->update();
    scheduleSampling();
}

bool ZeltoCatalogItemsView::addable(qsizetype position) const
{
    return m_options.canAdd && item(position).allowsAddition();
}

QAbstractButton* ZeltoCatalogItemsView::addButtonOf(const QWidget* tile) const
{
    if (auto* card = qobject_cast<const ZeltoCatalogCard*>(tile))
        return card->addButton();
    return static_cast<const ZeltoCatalogRow*>(tile)->addButton();
}

QAbstractButton* ZeltoCatalogItemsView::keyboardStop() const
{
    // The tile the keyboard stood on, or the first one on screen that adds
    // when it went out of sight or stopped adding.
    QAbstractButton* first = nullptr;
    for (const OnScreen& shown : m_onScreen) {
        QAbstractButton* button = addButtonOf(shown.tile);
        if (!button->isEnabled())
            continue;
        if (shown.position == m_current)
            return button;
        if (!first)
            first = button;
    }
    return first;
}

void ZeltoCatalogItemsView::placeKeyboardStop()
{
    QAbstractButton* stop = keyboardStop();
    for (const OnScreen& shown : m_onScreen) {
        QAbstractButton* button = addButtonOf(shown.tile);
        // Tab can stop at only one button; the others take the focus by click alone. A full
        // catalog is thus a single step in the window, and the arrow keys move within it.
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if (stop)
        QWidget::setTabOrder(this, stop);
}

// Returns where a moving key leads, or `from` when it leads nowhere. Left and Right follow the
// reading order, so Left from the first column goes to the end of the row above.
qsizetype ZeltoCatalogItemsView::keyTarget(qsizetype from, int key) const
{
    const qsizetype last = count() - 1;
    const qsizetype rowsInSight = std::max(1, viewport()->height() / std::max(1, m_tileHeight + m_spacing));
    // Where the key lands first, then the step by which it passes over
    // tiles that add nothing.
    qsizetype landing = from;
    qsizetype step = 1;
    switch (key) {
    case Qt::Key_Left:
        landing = from - 1;
        step = -1;
        break;
    case Qt::Key_Right:
        landing = from + 1;
        break;
    case Qt::Key_Up:
        landing = from - m_columns;
        step = -m_columns;
        break;
    case Qt::Key_Down:
        landing = from + m_columns;
        step = m_columns;
        break;
    case Qt::Key_PageUp:
        // A page up in the same column, or its top.
        landing = from - std::min(rowsInSight, from / m_columns) * m_columns;
        step = -m_columns;
        break;
    case Qt::Key_PageDown:
        // The jump is cut to the whole rows that remain. With 10 articles in 4 columns and 3 rows
        // in sight, Page Down from position 1 moves 2 rows to 9, and Page Up from there returns to
        // 1.
        landing = from + std::min(rowsInSight, (last - from) / m_columns) * m_columns;
        step = m_columns;
        break;
    case Qt::Key_Home:
        landing = 0;
        break;
    case Qt::Key_End:
        landing = last;
        step = -1;
        break;
    default:
        return from;
    }
    if (landing == from)
        return from;
    // Starting outside the range ends the search at once: Down from 7 with 10 articles in 4
    // columns lands at 11, so the keyboard stays at 7. Inside it, full or locked articles are
    // passed over in the key's direction and never backwards.
    for (qsizetype position = landing; position >= 0 && position <= last; position += step)
        if (addable(position))
            return position;
    return from;
}

void ZeltoCatalogItemsView::moveKeyboardTo(qsizetype position)
{
    // The tile left behind may scroll away: the view holds the focus
    // meanwhile, so hiding that tile sends it nowhere else.
    m_movingKeyboard = true;
    setFocus(Qt::OtherFocusReason);
    // Set before scrolling, because each placement picks the Tab stop from it.
    m_current = position;
    const QRect tile = tileRect(position);
    const int margin = m_options.useGrid ? kGridMargin : 0;
    QScrollBar* bar = verticalScrollBar();
    // Scrolls just as far as needed. A tile whose top is at -40 with a margin of 2 moves the bar
    // back by 42, which puts it at 2; a tile fully in sight moves nothing.
    if (tile.top() < margin)
        bar->setValue(bar->value() + tile.top() - margin);
    else if (tile.bottom() > viewport()->height() - 1 - margin)
        bar->setValue(bar->value() + tile.bottom() - (viewport()->height() - 1 - margin));
    // Needed even though a scroll has already placed the tiles: when the target was in sight the
    // bar did not move, and the Tab stop still has to change. The focus then goes to a button that
    // exists and is enabled.
    placeTiles();
    if (QAbstractButton* stop = keyboardStop())
        stop->setFocus(Qt::OtherFocusReason);
    // Cleared last, since the flag also keeps the button's own FocusIn from being treated as a
    // click in eventFilter().
    m_movingKeyboard = false;
}

bool ZeltoCatalogItemsView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::KeyPress)
        return QAbstractScrollArea::eventFilter(watched, event);
    const auto onScreen = std::find_if(m_onScreen.begin(), m_onScreen.end(), [watched, this](const OnScreen& shown) {
        return addButtonOf(shown.tile) == watched;
    });
    if (onScreen == m_onScreen.end())
        return QAbstractScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn && !m_movingKeyboard) {
        // Clicked or reached by Tab: the keyboard stands there now.
        m_current = onScreen->position;
        placeKeyboardStop();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Combinations with Shift, Control or others go on to the button and to shortcuts. The
        // keypad flag is let through so that its arrows and Enter work too.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // Both keys press the button here and go no further. Space is not in either list, so the
        // button handles it itself.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            static_cast<QAbstractButton*>(watched)->click();
            return true;
        }
        static constexpr int kMoving[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,   Qt::Key_Down,
                                          Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
        if (std::find(std::begin(kMoving), std::end(kMoving), key->key()) == std::end(kMoving))
            return false;
        // A moving key stays in the tiles, even where it leads nowhere (a
        // button would pass the arrows on to the next control).
        const qsizetype target = keyTarget(onScreen->position, key->key());
        if (target != onScreen->position)
            moveKeyboardTo(target);
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void ZeltoCatalogItemsView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // A click between the tiles hands the keyboard to its tile.
    if (!m_movingKeyboard)
        if (QAbstractButton* stop = keyboardStop())
            stop->setFocus(event->reason());
}

void ZeltoCatalogItemsView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ZeltoCatalogItemsView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    // Placement builds nothing while the view is hidden, so showing it has to do that work.
    relayout();
}

void ZeltoCatalogItemsView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // Tiles and colours are given up as soon as the view hides, without waiting for a queued
    // sampling; the scroll value stays, so showing the view again restores the same rows.
    releaseAll();
    publish({});
}

void ZeltoCatalogItemsView::scrollContentsBy(int, int)
{
    // Moving the tiles repaints what they leave and what they cover.
    placeTiles();
}

void ZeltoCatalogItemsView::paintEvent(QPaintEvent*)
{
    // The grid has no frame, as each card paints its own surface.
    if (m_options.useGrid)
        return;
    // The list's frame below the header: control background, hairline border.
    const QColor fill = palette().color(QPalette::Base);
    const QColor border = listBorder(palette());
    QPainter painter(viewport());
    const QString key =
        QStringLiteral("zelto-list-frame:%1:%2").arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb));
    painter.drawPixmap(0, 0,
                       ZeltoCatalogTileText::cachedDrawing(key, viewport()->size(), devicePixelRatioF(),
                                                           [&](QPainter& canvas) {
                                                               // The outline starts 24 pixels above the viewport,
                                                               // which hides its upper corners and top edge; the
                                                               // header draws those. It spans the viewport rather
                                                               // than the rows, so a short list still has its frame
                                                               // down to the bottom.
                                                               QPainterPath frame;
                                                               frame.addRoundedRect(
                                                                   QRectF(viewport()->rect())
                                                                       .adjusted(0.5, -2.0 * kListRadius, -0.5, -0.5),
                                                                   kListRadius, kListRadius);
                                                               canvas.fillPath(frame, fill);
                                                               canvas.setPen(QPen(border, 1));
                                                               canvas.drawPath(frame);
                                                           }));
}

#include "ui/ZeltoCatalogItemsView.h"

#include <algorithm>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"

namespace {

using ZeltoOperationWidgets::secondaryLine;

constexpr int kComfortableSpacing = 12;
constexpr int kCardWidth = 160;
constexpr int kConnectedCardWidth = 168;
constexpr int kArtworkSize = 56;

// The tile's picture, or the placeholder symbol of its kind.
QLabel* artwork(const ZeltoCatalogItem& item, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(kArtworkSize, kArtworkSize);
    label->setAlignment(Qt::AlignCenter);
    const bool dark = ZeltoRegisterStyle::isDark(parent);
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; color: %2; font-size: 20px;")
                             .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(dark)),
                                  ZeltoRegisterStyle::css(ZeltoRegisterStyle::accent(dark))));
    const QImage picture = item.image ? item.image->image() : QImage();
    if (!picture.isNull())
        label->setPixmap(QPixmap::fromImage(picture).scaled(kArtworkSize - 4, kArtworkSize - 4, Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation));
    else
        label->setText(item.isService ? QStringLiteral("⚒") : QStringLiteral("▣"));
    return label;
}

// "×N", the units of the item already in the order. Its place is kept while
// none are, so a tile does not grow, nor push the tiles below it, when the
// first unit is added.
QLabel* inOrderLine(const ZeltoCatalogItem& item, QWidget* parent)
{
    QLabel* line = secondaryLine(QStringLiteral("×") + QString::number(std::max<int64_t>(item.quantityInOrder, 1)), parent);
    QSizePolicy keepPlace = line->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    line->setSizePolicy(keepPlace);
    line->setVisible(item.quantityInOrder > 0);
    return line;
}

}  // namespace

ZeltoCatalogItemsView::ZeltoCatalogItemsView(OnAdd onAdd, QWidget* parent)
    : QScrollArea(parent), m_onAdd(std::move(onAdd))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ZeltoCatalogItemsView::setItems(std::vector<ZeltoCatalogItem> items, const Options& options)
{
    m_items = std::move(items);
    m_options = options;
    m_cards.clear();
    m_grid = nullptr;
    m_placedColumns = 0;

    // The old tiles may be running the add action that led here: they leave
    // the view now and are deleted once control returns to the event loop.
    if (QWidget* old = takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto* content = new QWidget;
    if (m_options.useGrid) {
        m_grid = new QGridLayout(content);
        m_grid->setSpacing(kComfortableSpacing);
        m_grid->setContentsMargins(0, 0, 0, 0);
        for (const ZeltoCatalogItem& item : m_items)
            m_cards.push_back(makeCard(item));
        for (QWidget* card : m_cards)
            card->setParent(content);
    } else {
        auto* column = new QVBoxLayout(content);
        column->setSpacing(0);
        column->setContentsMargins(0, 0, 0, 0);
        for (const ZeltoCatalogItem& item : m_items) {
            QWidget* row = makeRow(item);
            row->setParent(content);
            column->addWidget(row);
        }
        column->addStretch(1);
    }
    setWidget(content);
    if (m_grid)
        placeCards();
}

QWidget* ZeltoCatalogItemsView::makeAddButton(const ZeltoCatalogItem& item, QWidget* parent)
{
    auto* add = new QPushButton(QStringLiteral("Agregar"), parent);
    ZeltoAccessibility::identify(add, m_options.addButtonIdentifier, QStringLiteral("Agregar ") + item.name);
    const bool allowed = m_options.canAdd && item.allowsAddition();
    add->setEnabled(allowed);
    if (!m_options.canAdd)
        add->setToolTip(QStringLiteral("La orden está bloqueada"));
    else if (item.quantityInOrder >= ZeltoCatalogItem::kMaxUnitsInOrder)
        add->setToolTip(QStringLiteral("Cantidad máxima por artículo"));
    else if (allowed)
        add->setToolTip(QStringLiteral("Agregar a la orden"));
    else
        add->setToolTip(item.availability());
    // Disabled buttons show no tooltip on their own; the tile carries it too.
    parent->setToolTip(add->toolTip());
    const ZeltoCatalogItem copy = item;
    connect(add, &QPushButton::clicked, this, [this, copy] {
        if (m_onAdd)
            m_onAdd(copy);
    });
    return add;
}

QWidget* ZeltoCatalogItemsView::makeCard(const ZeltoCatalogItem& item)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("catalog-tile"));
    card->setProperty("productID", item.id);
    card->setFrameShape(QFrame::StyledPanel);
    card->setMinimumWidth(m_options.connectedStyle ? kConnectedCardWidth : kCardWidth);
    auto* column = new QVBoxLayout(card);
    column->setSpacing(4);
    column->addWidget(artwork(item, card), 0, Qt::AlignLeft);
    auto* name = new QLabel(item.name, card);
    name->setWordWrap(true);
    QFont bold = name->font();
    bold.setWeight(QFont::DemiBold);
    name->setFont(bold);
    column->addWidget(name);
    if (!item.sku.isEmpty())
        column->addWidget(secondaryLine(item.sku, card));
    column->addWidget(new QLabel(item.price, card));
    column->addWidget(secondaryLine(item.availabilityDetail.value_or(item.availability()), card));
    column->addWidget(inOrderLine(item, card));
    column->addStretch(1);
    column->addWidget(makeAddButton(item, card));
    return card;
}

QWidget* ZeltoCatalogItemsView::makeRow(const ZeltoCatalogItem& item)
{
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("catalog-tile"));
    row->setProperty("productID", item.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 6, 4, 6);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new QLabel(item.name, row));
    text->addWidget(secondaryLine(item.sku.isEmpty() ? item.availability() : item.sku + QStringLiteral(" · ") +
                                                                               item.availability(),
                              row));
    line->addLayout(text, 1);
    line->addWidget(inOrderLine(item, row));
    line->addWidget(new QLabel(item.price, row));
    line->addWidget(makeAddButton(item, row));
    return row;
}

int ZeltoCatalogItemsView::columnCount() const
{
    const int minimum = m_options.connectedStyle ? kConnectedCardWidth : kCardWidth;
    const int width = viewport()->width();
    return std::max(1, (width + kComfortableSpacing) / (minimum + kComfortableSpacing));
}

void ZeltoCatalogItemsView::placeCards()
{
    const int columns = columnCount();
    if (columns == m_placedColumns)
        return;
    m_placedColumns = columns;
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    for (int column = 0; column < m_grid->columnCount(); ++column)
        m_grid->setColumnStretch(column, 0);
    for (int row = 0; row < m_grid->rowCount(); ++row)
        m_grid->setRowStretch(row, 0);
    for (size_t index = 0; index < m_cards.size(); ++index)
        m_grid->addWidget(m_cards[index], int(index) / columns, int(index) % columns, Qt::AlignTop);
    for (int column = 0; column < columns; ++column)
        m_grid->setColumnStretch(column, 1);
    m_grid->setRowStretch(int(m_cards.size() + columns - 1) / columns, 1);
}

void ZeltoCatalogItemsView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    if (m_grid)
        placeCards();
}

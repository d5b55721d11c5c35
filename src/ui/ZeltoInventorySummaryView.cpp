/*
 * Shows three inventory figures as tiles side by side, each with a title, a value and a detail
 * line. The constructor builds the tiles with empty labels and setSummary() fills them, so new
 * figures change texts without rebuilding widgets. The index of a tile ties its labels, figures
 * and accessible name together across all methods.
 */
#include "ui/ZeltoInventorySummaryView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

ZeltoInventorySummaryView::ZeltoInventorySummaryView(const ZeltoInventorySummary& summary, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("zelto-inventory-summary"));
    setAccessibleName(QStringLiteral("Resumen de inventario"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const std::array<QString, 3> titles{QStringLiteral("Con seguimiento"), QStringLiteral("Por reponer"),
                                        QStringLiteral("Sin existencias")};
    for (size_t i = 0; i < titles.size(); ++i) {
        auto* tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("zelto-inventory-summary-tile"));
        tile->setAttribute(Qt::WA_StyledBackground);
        // The selector by object name keeps the background off the labels inside, since style
        // sheets also reach child widgets.
        tile->setStyleSheet(QStringLiteral("#zelto-inventory-summary-tile { background: rgba(128, 128, 128, 18);"
                                           " border-radius: 11px; }"));
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(4);
        column->addWidget(label(titles[i], TextSize::callout, false, tile));
        m_values[i] = label(QString(), TextSize::title2, true, tile);
        column->addWidget(m_values[i]);
        m_details[i] = secondaryLine(QString(), tile);
        column->addWidget(m_details[i]);
        m_tiles[i] = tile;
        // Equal stretch shares out the row's width evenly among the tiles.
        row->addWidget(tile, 1, Qt::AlignTop);
    }
    // Has to come after the loop, as it writes to the labels created there.
    setSummary(summary);
}

void ZeltoInventorySummaryView::setSummary(const ZeltoInventorySummary& summary)
{
    m_summary = summary;
    const QLocale& locale = displayLocale();
    const std::array<int64_t, 3> values{summary.tracked, summary.replenishment, summary.outOfStock};
    const std::array<QString, 3> details{locale.toString(qlonglong(summary.articles)) + QStringLiteral(" en catálogo"),
                                         QStringLiteral("Con mínimo o reorden"),
                                         QStringLiteral("Productos con seguimiento")};
    // These titles repeat the constructor's. Values, details and titles must stay in the same
    // order in both places, or a tile would show one figure and announce another.
    const std::array<QString, 3> titles{QStringLiteral("Con seguimiento"), QStringLiteral("Por reponer"),
                                        QStringLiteral("Sin existencias")};
    for (size_t i = 0; i < values.size(); ++i) {
        m_values[i]->setText(locale.toString(qlonglong(values[i])));
        m_details[i]->setText(details[i]);
        // Joins the tile into one phrase for assistive technology: 4 articles to restock read "Por
        // reponer: 4, Con mínimo o reorden". The value is read back from its label, so it must be
        // set first.
        m_tiles[i]->setAccessibleName(titles[i] + QStringLiteral(": ") + m_values[i]->text() + QStringLiteral(", ")
                                      + details[i]);
    }
}

QString ZeltoInventorySummaryView::valueText(int tile) const
{
    // Returns the text as displayed, already formatted for the locale; tile runs from 0 to 2, left
    // to right in a left-to-right layout.
    return m_values.at(size_t(tile))->text();
}

QString ZeltoInventorySummaryView::detailText(int tile) const
{
    // Takes the same tile index as valueText().
    return m_details.at(size_t(tile))->text();
}

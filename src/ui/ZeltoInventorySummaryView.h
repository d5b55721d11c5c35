#pragma once

#include <array>

#include <QWidget>

#include "domain/ZeltoInventorySummary.h"

class QLabel;

// The three figures above an inventory: articles with followed stock (with
// the catalog's size under it), those to replenish and those out of stock.
// It shows the summary it is given and counts nothing.
class ZeltoInventorySummaryView final : public QWidget {
    Q_OBJECT

public:
    explicit ZeltoInventorySummaryView(const ZeltoInventorySummary& summary = {}, QWidget* parent = nullptr);

    const ZeltoInventorySummary& summary() const { return m_summary; }
    void setSummary(const ZeltoInventorySummary& summary);
    // The tiles' value and detail texts, in tile order, as shown.
    QString valueText(int tile) const;
    QString detailText(int tile) const;

private:
    ZeltoInventorySummary m_summary;
    std::array<QWidget*, 3> m_tiles{};
    std::array<QLabel*, 3> m_values{};
    std::array<QLabel*, 3> m_details{};
};

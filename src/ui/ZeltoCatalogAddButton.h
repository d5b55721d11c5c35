#pragma once

#include <QPushButton>

struct ZeltoCatalogItem;

// The "+" of one tile: a 32-point square that adds one unit of the article.
// Disabled while the order is locked or the article allows no more units,
// with the reason as its help. Every add button of a catalog carries the
// catalog's one identifier; its spoken label names the article.
class ZeltoCatalogAddButton final : public QPushButton {
    Q_OBJECT

public:
    static constexpr int kSide = 32;

    // A circular button (the register look) is tinted with the register
    // accent, a square one with the catalog accent.
    ZeltoCatalogAddButton(const QString& identifier, bool circular, QWidget* parent = nullptr);

    void setItem(const ZeltoCatalogItem& item, bool canAdd);
    void setCircular(bool circular);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_circular = false;
};

#pragma once

#include <functional>

#include <QPushButton>

#include "ui/ZeltoCatalogItem.h"

// The "+" of one tile: a 32-point square that adds one unit of the article.
// Disabled while the order is locked or the article allows no more units,
// with the reason as its help. Every add button of a catalog carries the
// catalog's one identifier; its spoken label names the article, and its
// description says the price and the availability the tile draws.
class ZeltoCatalogAddButton final : public QPushButton {
    Q_OBJECT

public:
    using OnAdd = std::function<void(const ZeltoCatalogItem&)>;

    static constexpr int kSide = 32;

    // Pressing the button hands `onAdd` its article.
    explicit ZeltoCatalogAddButton(OnAdd onAdd, QWidget* parent = nullptr);

    void setItem(const ZeltoCatalogItem& item, bool canAdd);
    // A circular button (the register look) is tinted with the register
    // accent, a square one with the catalog accent.
    void setLook(const QString& identifier, bool circular);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnAdd m_onAdd;
    ZeltoCatalogItem m_item;
    bool m_circular = false;
};

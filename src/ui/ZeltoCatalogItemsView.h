#pragma once

#include <functional>
#include <vector>

#include <QScrollArea>

#include "ui/ZeltoCatalogItem.h"

class QGridLayout;

// The catalog tiles: cards in columns that follow the width, or a list of
// rows; every tile has its add button.
class ZeltoCatalogItemsView final : public QScrollArea {
    Q_OBJECT

public:
    using OnAdd = std::function<void(const ZeltoCatalogItem&)>;

    struct Options {
        bool useGrid = true;
        bool canAdd = true;
        QString addButtonIdentifier = QStringLiteral("zelto-catalog-add-product");
        bool connectedStyle = false;
    };

    explicit ZeltoCatalogItemsView(OnAdd onAdd, QWidget* parent = nullptr);

    // Shows `items` in their order, replacing what was shown.
    void setItems(std::vector<ZeltoCatalogItem> items, const Options& options);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeCard(const ZeltoCatalogItem& item);
    QWidget* makeRow(const ZeltoCatalogItem& item);
    QWidget* makeAddButton(const ZeltoCatalogItem& item, QWidget* parent);
    int columnCount() const;
    void placeCards();

    OnAdd m_onAdd;
    std::vector<ZeltoCatalogItem> m_items;
    Options m_options;
    std::vector<QWidget*> m_cards;
    QGridLayout* m_grid = nullptr;
    int m_placedColumns = 0;
};

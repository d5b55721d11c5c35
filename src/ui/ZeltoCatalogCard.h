#pragma once

#include <functional>

#include <QWidget>

#include "ui/ZeltoCatalogArtwork.h"
#include "ui/ZeltoCatalogItem.h"

class ZeltoCatalogAddButton;
struct ZeltoCatalogPicture;

// One article in the grid: artwork with the "en orden" badge over its
// corner, name and SKU, then price, availability and the add button. Every
// card of a catalog has the same height, whatever its texts, so nothing
// moves when a count appears. Only the add button adds; the card paints its
// own texts and answers help for each of them.
class ZeltoCatalogCard final : public QWidget {
    Q_OBJECT

public:
    using OnAdd = std::function<void(const ZeltoCatalogItem&)>;
    // The picture to draw for an article now.
    using PictureOf = std::function<ZeltoCatalogPicture(const ZeltoCatalogItem&)>;

    ZeltoCatalogCard(PictureOf pictureOf, OnAdd onAdd, QWidget* parent = nullptr);

    // The register look (`connectedStyle`) has larger artwork, the register
    // colours and a circular add button.
    void setLook(bool connectedStyle, bool dense, const QString& addButtonIdentifier);
    void setItem(const ZeltoCatalogItem& item, bool canAdd);
    const ZeltoCatalogItem& item() const { return m_item; }
    bool canAdd() const { return m_canAdd; }
    ZeltoCatalogAddButton* addButton() const { return m_add; }

    // The height of every card of that look.
    static int cardHeight(bool connectedStyle, bool dense);
    // Where the artwork is drawn, in the card's coordinates.
    QRect artworkRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Parts;
    Parts parts() const;
    ZeltoCatalogArtwork::Size artworkSize() const;
    void placeButton();

    PictureOf m_pictureOf;
    ZeltoCatalogItem m_item;
    bool m_canAdd = true;
    bool m_connectedStyle = false;
    bool m_dense = false;
    ZeltoCatalogAddButton* m_add = nullptr;
};

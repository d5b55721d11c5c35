#pragma once

#include <functional>

#include <QWidget>

#include "ui/ZeltoCatalogArtwork.h"
#include "ui/ZeltoCatalogItem.h"

class ZeltoCatalogAddButton;
struct ZeltoCatalogPicture;

// One article in the list: thumbnail, name and SKU, the availability column
// (under the name in a compact list), the price column and the add button.
// Rows of a list share one height with room for a two-line name and the
// "en orden" line, so nothing moves when a count appears.
class ZeltoCatalogRow final : public QWidget {
    Q_OBJECT

public:
    using OnAdd = std::function<void(const ZeltoCatalogItem&)>;
    // The picture to draw for an article now.
    using PictureOf = std::function<ZeltoCatalogPicture(const ZeltoCatalogItem&)>;

    static constexpr int kAvailabilityWidth = 116;
    static constexpr int kPriceWidth = 105;
    static constexpr int kSpacing = 10;
    static constexpr int kSideMargin = 11;
    static constexpr int kDividerInset = 61;

    ZeltoCatalogRow(PictureOf pictureOf, OnAdd onAdd, QWidget* parent = nullptr);

    void setLook(bool compact, bool dense, const QString& addButtonIdentifier);
    void setItem(const ZeltoCatalogItem& item, bool canAdd);
    // The last row of a list has no divider under it.
    void setLast(bool last);
    const ZeltoCatalogItem& item() const { return m_item; }
    bool canAdd() const { return m_canAdd; }
    ZeltoCatalogAddButton* addButton() const { return m_add; }

    static int rowHeight(bool compact, bool dense);
    QRect artworkRect() const;
    // Where the availability label is drawn: its own column, or under the
    // name in a compact list.
    QRect availabilityRect() const;
    QRect nameRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Parts;
    Parts parts() const;
    ZeltoCatalogArtwork::Size artworkSize() const;

    PictureOf m_pictureOf;
    ZeltoCatalogItem m_item;
    bool m_canAdd = true;
    bool m_compact = false;
    bool m_dense = false;
    bool m_last = false;
    ZeltoCatalogAddButton* m_add = nullptr;
};

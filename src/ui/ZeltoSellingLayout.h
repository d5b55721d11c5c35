#pragma once

#include <optional>

#include <QWidget>

#include "ui/ZeltoCatalogReflectionColor.h"

class QSplitter;
class ZeltoRegisterSurface;

// The selling screen of every register: the catalog column on the leading
// side and the order column on the trailing side of a split the person can
// drag, over the window background and in the register's accent. The
// catalog lies on the opaque catalog surface; the order column on glass
// that glows with the colours the catalog's tiles publish. Those colours
// belong to the caller: the layout reports each change of them and draws
// the glass with whatever the caller hands back.
class ZeltoSellingLayout final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCatalogMinimumWidth = 384;
    static constexpr int kOrderMinimumWidth = 288;
    static constexpr int kOrderIdealWidth = 368;
    static constexpr int kOrderMaximumWidth = 420;
    // Between each column and the divider.
    static constexpr int kColumnInset = 5;
    static constexpr int kSideInset = 9;
    static constexpr int kTopInset = 8;
    static constexpr qreal kCoverWidth = 2;

    // Takes both contents. The colours are gathered from every catalog
    // grid inside `catalog` when the layout is made.
    ZeltoSellingLayout(QWidget* catalog, QWidget* order, bool showsOrder, QWidget* parent = nullptr);

    bool showsOrder() const { return m_showsOrder; }
    void setShowsOrder(bool shows);

    // The caller's colours, which the order column's glass shows.
    void setCatalogReflections(const ZeltoCatalogReflectionColors& colors);
    const ZeltoCatalogReflectionColors& catalogReflections() const { return m_reflections; }

    QSplitter* splitter() const { return m_split; }
    QWidget* catalogColumn() const { return m_catalogColumn; }
    QWidget* orderColumn() const { return m_orderColumn; }
    ZeltoRegisterSurface* catalogSurface() const { return m_catalogSurface; }
    ZeltoRegisterSurface* orderSurface() const { return m_orderSurface; }
    // The rectangle that hides the divider line at the catalog's edge, in
    // the split's coordinates; none without the order column.
    std::optional<QRectF> dividerCover() const;

Q_SIGNALS:
    // The catalog published other colours: the caller keeps them and hands
    // them back through setCatalogReflections().
    void catalogReflectionsChanged(const ZeltoCatalogReflectionColors& colors);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void gatherReflections();
    void applyInsets();
    void applyAccent();
    void placeCover();

    bool m_showsOrder;
    ZeltoCatalogReflectionColors m_reflections;
    ZeltoCatalogReflectionColors m_published;
    QSplitter* m_split = nullptr;
    QWidget* m_catalogColumn = nullptr;
    QWidget* m_orderColumn = nullptr;
    ZeltoRegisterSurface* m_catalogSurface = nullptr;
    ZeltoRegisterSurface* m_orderSurface = nullptr;
    QWidget* m_cover = nullptr;
};

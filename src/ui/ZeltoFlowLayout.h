#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right, in their order, and goes on to a new
// line below where the width ends, so that a row of chips shows each of them
// whole instead of running past its edge. Its height follows its width; its
// preferred size is all of them on one line.
class ZeltoFlowLayout final : public QLayout {
public:
    // `spacing` between items on a line and between lines.
    explicit ZeltoFlowLayout(QWidget* parent, int spacing);
    ~ZeltoFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items within `rect` (only measures when `place` is false);
    // answers the height they take.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
};

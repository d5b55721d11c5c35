#pragma once

#include <QFont>
#include <QLabel>

// A label for an amount: when its text does not fit the width it is given,
// it draws in a smaller size (down to 60 % of its font) instead of cutting
// or eliding the figure. Its minimum width is the text at that smallest
// size, so a layout never gives it less.
class ZeltoAmountLabel final : public QLabel {
public:
    explicit ZeltoAmountLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The font the text is drawn in at the label's present width.
    QFont drawnFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth(const QFont& font) const;
    // The label's width that draws its text whole in `font`.
    int widthFor(const QFont& font) const;
    QFont scaled(qreal factor) const;
};

#pragma once

#include <QWidget>

// The product's wordmark, drawn in the brand face in the register accent and
// fitted inside its frame; read out as "Quembino Zelto".
class ZeltoWordmark final : public QWidget {
    Q_OBJECT
public:
    explicit ZeltoWordmark(QSize frame, QWidget* parent = nullptr);

    // The largest whole point size, from the smallest up to the largest,
    // whose text fits `frame`; the smallest when none does.
    static qreal fittedPointSize(QSize frame);
    static constexpr qreal kLargestPoints = 48;
    static constexpr qreal kSmallestPoints = 8;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The frame is fixed: its size is fitted once.
    qreal m_points = 0;
};

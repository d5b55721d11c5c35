#pragma once

#include <QTimer>
#include <QWidget>

// The small spinning ring of a wait whose end nobody can foresee: a faint
// full circle with a short arc turning once every 1.1 s from the top. With
// reduced motion the arc stands still at the top. Drawing only: it is
// hidden from assistive technology, whose text is the caption beside it.
class ZeltoProgressRing final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 26;
    static constexpr qreal kLineWidth = 2.5;
    // Of the circle's length.
    static constexpr qreal kArcLength = 0.29;

    explicit ZeltoProgressRing(QWidget* parent = nullptr);

    // Degrees, clockwise from three o'clock, `seconds` into any timeline.
    static qreal rotation(double seconds, bool reduceMotion);

    void setReduceMotion(bool reduceMotion);
    bool reduceMotion() const { return m_reduceMotion; }
    // Whether it redraws by itself (on screen, motion allowed).
    bool isAnimating() const { return m_frames.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();

    bool m_reduceMotion = false;
    QTimer m_frames;
};

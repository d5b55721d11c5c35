/*
 * Checks the progress ring's angle as a function of time, when its animation runs, and the pixels
 * of its resting arc.
 */
#include <QAccessible>
#include <QImage>

#include <gtest/gtest.h>

#include "ui/ZeltoProgressRing.h"

namespace {

TEST(ZeltoProgressRing, TurnsOnceEvery1Point1SecondsFromTheTopOrStaysThereWithReducedMotion)
{
    struct Case {
        double seconds;
        bool reduceMotion;
        qreal degrees;
    };
    // A turn takes 1.1 seconds and starts at -90 degrees, so 0.275 seconds is a quarter turn and
    // gives 0. In 12.1 + 0.825 the first term is eleven full turns, and the rest is three
    // quarters: -90 + 270 = 180.
    for (const Case c : {Case{0, false, -90}, Case{0.275, false, 0}, Case{0.55, false, 90}, Case{1.1, false, -90},
                         Case{12.1 + 0.825, false, 180}, Case{0.55, true, -90}, Case{7.3, true, -90}})
        EXPECT_NEAR(ZeltoProgressRing::rotation(c.seconds, c.reduceMotion), c.degrees, 1e-6)
            << c.seconds << " " << c.reduceMotion;
}

TEST(ZeltoProgressRing, RedrawsItselfOnlyOnScreenAndWithMotionAllowed)
{
    ZeltoProgressRing ring;
    EXPECT_EQ(ring.size(), QSize(26, 26));
    EXPECT_FALSE(ring.isAnimating()) << "not on screen";
    ring.show();
    EXPECT_TRUE(ring.isAnimating());
    ring.setReduceMotion(true);
    EXPECT_FALSE(ring.isAnimating());
    // The ring is still visible, so allowing motion again must restart it without another show().
    ring.setReduceMotion(false);
    EXPECT_TRUE(ring.isAnimating());
    ring.hide();
    EXPECT_FALSE(ring.isAnimating());
}

TEST(ZeltoProgressRing, TheStillArcStartsAtTheTopAndTurnsClockwise)
{
    ZeltoProgressRing ring;
    // Holds the arc at its starting angle, so the pixels do not depend on the time of the render.
    ring.setReduceMotion(true);
    QImage image(ring.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ring.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The arc covers a bit more than a quarter turn clockwise from twelve
    // o'clock; the track alone is faint.
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    // On a side of 26 pixels, 1 and 24 lie equally far from the two edges.
    const int top = 1;
    const int middle = 13;
    EXPECT_GT(alpha(middle, top), 200) << "twelve o'clock";
    EXPECT_GT(alpha(24, middle), 200) << "three o'clock";
    EXPECT_LT(alpha(1, middle), 100) << "nine o'clock: track only";
    EXPECT_LT(alpha(middle, 24), 100) << "six o'clock: track only";
}

}  // namespace

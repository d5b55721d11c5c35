/*
 * Checks the wordmark's fitted point size against an independent measurement: fits() measures the
 * word in a given size, and the test walks a table of frames, asking for a size and probing the
 * larger ones with fits().
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWordmark.h"

namespace {

bool fits(qreal points, QSize frame)
{
    QFont font = ZeltoTypography::zelto(ZeltoTextStyle::largeTitle, QFont::Bold);
    font.setPointSizeF(points);
    // The tight box covers only the inked pixels, so it is smaller than line height and advance
    // would suggest.
    const QRect bounds = QFontMetrics(font).tightBoundingRect(QStringLiteral("zelto"));
    return bounds.width() <= frame.width() && bounds.height() <= frame.height();
}

}  // namespace

TEST(ZeltoWordmark, TakesTheLargestSizeThatFitsItsFrame)
{
    struct Case {
        const char* name;
        QSize frame;
    };
    const Case cases[] = {
        {"start-up card", QSize(166, 58)}, {"register toolbar", QSize(80, 23)},
        {"sidebar", QSize(96, 39)},        {"guide", QSize(82, 30)},
        {"sign-in card", QSize(112, 34)},  {"wider than the largest size", QSize(1000, 400)},
        {"too small for any", QSize(4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qreal points = ZeltoWordmark::fittedPointSize(c.frame);
        // Asserted first, since the checks below take the size to be within these limits.
        ASSERT_GE(points, ZeltoWordmark::kSmallestPoints);
        ASSERT_LE(points, ZeltoWordmark::kLargestPoints);
        // Every larger size overflows the frame, and the size taken fits
        // unless it is the smallest.
        for (qreal larger = points + 1; larger <= ZeltoWordmark::kLargestPoints; larger += 1) {
            EXPECT_FALSE(fits(larger, c.frame)) << larger;
        }
        // The smallest size is returned even where it overflows, as a 4 by 3 frame may force, so
        // fitting is not demanded there.
        if (points > ZeltoWordmark::kSmallestPoints) {
            EXPECT_TRUE(fits(points, c.frame));
        }
    }
}

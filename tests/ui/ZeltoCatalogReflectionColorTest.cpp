/*
 * Checks the sampling of one dominant colour from a picture and the blending of that colour
 * towards white. Small pictures are painted in memory, so each expected colour follows from known
 * pixels: the first test passes them through sample() and compares presence and components, the
 * second calls light() on a fixed red without any picture.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/ZeltoCatalogReflectionColor.h"

namespace {

// A picture as a decoder hands it over: 32-bit ARGB, blue first in memory.
QImage filled(int width, int height, const QColor& color)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(color);
    return picture;
}

// `count` opaque pixels of chroma 0.2 (each weighing 0.04) on a transparent
// 20 × 20 picture, which the sampling takes as it is.
QImage faint(int count)
{
    // 153 and 102 of 255 give components 0.6 and 0.4, so the chroma is 0.2 and its square the
    // weight: three pixels make 0.12 and four 0.16, one on each side of the least total accepted.
    QImage picture = filled(20, 20, Qt::transparent);
    for (int i = 0; i < count; ++i)
        picture.setPixelColor(i, 0, QColor(153, 102, 102));
    return picture;
}

QImage halves(const QColor& left, const QColor& right)
{
    QImage picture = filled(40, 40, left);
    QPainter painter(&picture);
    painter.fillRect(20, 0, 20, 40, right);
    return picture;
}

}  // namespace

TEST(ZeltoCatalogReflectionColorTest, SampleFindsTheDominantColourOrNone)
{
    struct Case {
        const char* name;
        QImage picture;
        std::optional<ZeltoCatalogReflectionColor> expected;
    };
    const Case cases[] = {
        {"opaque red", filled(30, 30, Qt::red), ZeltoCatalogReflectionColor{1, 0, 0}},
        // Read in the wrong byte order, blue would come out red.
        {"opaque blue", filled(30, 30, Qt::blue), ZeltoCatalogReflectionColor{0, 0, 1}},
        {"wide green strip is fitted, not stretched", filled(200, 10, QColor(0, 255, 0)),
         ZeltoCatalogReflectionColor{0, 1, 0}},
        {"grey", filled(30, 30, QColor(128, 128, 128)), std::nullopt},
        {"greyish: chroma 0.12", filled(30, 30, QColor(130, 130, 160)), std::nullopt},
        {"red with alpha below 65", filled(30, 30, QColor(255, 0, 0, 60)), std::nullopt},
        {"red and cyan in equal parts", halves(Qt::red, Qt::cyan), std::nullopt},
        {"saturated pixels weighing 0.12", faint(3), std::nullopt},
        {"saturated pixels weighing 0.16", faint(4), ZeltoCatalogReflectionColor{0.6, 0.4, 0.4}},
        {"no picture", QImage(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ZeltoCatalogReflectionColor> sampled = ZeltoCatalogReflectionColor::sample(c.picture);
        // An assertion, not an expectation: the lines below dereference c.expected, which is only
        // valid once both sides are known to agree. A mismatch ends the whole test, so later cases
        // are not run.
        ASSERT_EQ(sampled.has_value(), c.expected.has_value());
        if (sampled) {
            EXPECT_NEAR(sampled->red, c.expected->red, 1e-6);
            EXPECT_NEAR(sampled->green, c.expected->green, 1e-6);
            EXPECT_NEAR(sampled->blue, c.expected->blue, 1e-6);
        }
    }
}

TEST(ZeltoCatalogReflectionColorTest, LightBlendMovesTowardsWhiteMoreInTheDark)
{
    const ZeltoCatalogReflectionColor red{1, 0, 0};
    const QColor dark = red.light(true);
    const QColor light = red.light(false);
    // QColor keeps 16 bits a component.
    EXPECT_NEAR(dark.redF(), 1.0, 1e-4);
    // A component c moves to c + (1 - c) × share: green goes from 0 to 0.35 in the dark and 0.12
    // otherwise, while red is already 1 and stays.
    EXPECT_NEAR(dark.greenF(), 0.35, 1e-4);
    EXPECT_NEAR(dark.blueF(), 0.35, 1e-4);
    EXPECT_NEAR(light.greenF(), 0.12, 1e-4);
    EXPECT_NEAR(light.blueF(), 0.12, 1e-4);
    EXPECT_EQ(dark.alphaF(), 1.0f);
}

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "ui/ZeltoCatalogSymbol.h"

namespace {

// Each symbol the cash screens name is drawn: a name the painter did not
// know would leave their buttons and status lines without one.
TEST(ZeltoCatalogSymbol, EveryCashScreenSymbolIsDrawn)
{
    const char* names[] = {"calendar",       "arrow.clockwise", "list.bullet.rectangle",
                           "arrow.left.arrow.right", "doc.text", "checkmark.seal",
                           "clock.badge.exclamationmark", "exclamationmark.shield",
                           "person.badge.shield.checkmark", "wallet.bifold", "checkmark.circle"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        EXPECT_TRUE(ZeltoCatalogSymbol::paint(painter, QString::fromLatin1(name), QRectF(0, 0, 32, 32), Qt::black));
        painter.end();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        EXPECT_GT(inked, 20);
        EXPECT_FALSE(ZeltoCatalogSymbol::icon(QString::fromLatin1(name), 16, Qt::black).isNull());
    }
}

}  // namespace

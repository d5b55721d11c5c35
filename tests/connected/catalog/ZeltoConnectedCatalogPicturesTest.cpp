#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "PhotoTestSupport.h"
#include "connected/catalog/ZeltoConnectedCatalogPictures.h"
#include "connected/session/ConnectedTestSupport.h"
#include "platform/ZeltoSettings.h"
#include "ui/ScreenTestSupport.h"
#include "ui/ZeltoCatalogItemsView.h"

namespace {

// The connected catalog's tiles over a photo cache of their own and the
// photo host.
class ConnectedCatalogPicturesTest : public PhotoCacheTest {
protected:
    ZeltoCatalogItem article(int number, const QString& path, int64_t revision = 0) const
    {
        ZeltoCatalogItem item;
        item.id = QStringLiteral("p%1").arg(number);
        item.name = QStringLiteral("Artículo %1").arg(number);
        item.price = QStringLiteral("$10.00");
        item.image = ZeltoCatalogImageSource::remote(host.url(path).toString(), number);
        item.photoRefreshRevision = revision;
        return item;
    }

    // The picture `item` draws once the event loop has settled.
    ZeltoCatalogPicture settled(const ZeltoCatalogItem& item)
    {
        ZeltoCatalogPicture answer;
        const bool arrived = QTest::qWaitFor(
            [&] {
                answer = pictures.picture(item);
                return !answer.isNull();
            },
            20000);
        EXPECT_TRUE(arrived);
        return answer;
    }

    ZeltoConnectedCatalogPictures pictures{nullptr, cache.get()};
};

TEST_F(ConnectedCatalogPicturesTest, OnlyTilesOnScreenFetchTheirPhotosAndTheirColoursArePublished)
{
    // The first four articles have colours of their own: the published ones
    // are theirs only once their photos have arrived.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    std::vector<ZeltoCatalogItem> items;
    for (int number = 0; number < 400; ++number) {
        const QString path = QStringLiteral("/%1.png").arg(number);
        serve(path, PhotoFiles::png(20, 20, number < 4 ? colours[number] : QColor(Qt::magenta)));
        items.push_back(article(number, path));
    }
    ZeltoMemorySettingsStore settings;
    ZeltoCatalogItemsView view(nullptr, settings, false);
    view.setPictureSource(&pictures);
    view.resize(1400, 900);
    view.show();
    ZeltoCatalogItemsView::Options options;
    options.connectedStyle = true;
    view.setItems(items, options);
    const ZeltoCatalogReflectionColors expected{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.reflections() == expected; }, 20000));

    const auto onScreen = qsizetype(ScreenTest::catalogTiles(view).size());
    EXPECT_GE(pictures.attachedCount(), 4);
    EXPECT_LE(pictures.attachedCount(), onScreen);
    EXPECT_EQ(host.count(QStringLiteral("/0.png")), 1);
    EXPECT_EQ(host.count(QStringLiteral("/399.png")), 0);

    // Scrolled away, the first tiles let their lookups go; scrolled back, the
    // photos come from the cache without another download.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    ScreenTest::drain();
    EXPECT_LE(pictures.attachedCount(), onScreen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.count(QStringLiteral("/399.png")) == 1; }, 20000));
    view.verticalScrollBar()->setValue(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.reflections() == expected; }, 20000));
    EXPECT_EQ(host.count(QStringLiteral("/0.png")), 1);
}

TEST_F(ConnectedCatalogPicturesTest, ALookupOvertakenByAnotherSourceOrRevisionIsDropped)
{
    serve("/a.png", PhotoFiles::png(10, 10, Qt::red));
    const ZeltoCatalogItem red = article(1, "/a.png");
    const ZeltoCatalogPicture first = settled(red);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.identity, ZeltoProductPhotoSource::fingerprint(PhotoFiles::png(10, 10, Qt::red)));

    // Another source: the old photo is not drawn while the new one loads.
    host.server.on("GET", "/b.png", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    const ZeltoCatalogItem blue = article(1, "/b.png");
    QSignalSpy changes(&pictures, &ZeltoCatalogPictureSource::pictureChanged);
    EXPECT_TRUE(pictures.picture(blue).isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.server.heldCount() == 1; }, 20000));

    // Back to the first source before the answer: the held download ends in
    // the cache but never reaches the tile.
    EXPECT_FALSE(settled(red).isNull());
    ScreenTest::drain();
    const auto beforeAnswer = changes.count();
    host.server.answerHeld(0, FakeService::Reply::text(200, PhotoFiles::png(10, 10, Qt::blue), "image/png"));
    EXPECT_TRUE(ConnectedTest::await(cache->photo({host.url("/b.png"), 1})));
    ScreenTest::drain();
    EXPECT_EQ(changes.count(), beforeAnswer);
    EXPECT_EQ(pictures.picture(red).identity, first.identity);

    // A raised revision looks again: a fresh photo, no download.
    EXPECT_EQ(settled(article(1, "/a.png", 1)).identity, first.identity);
    EXPECT_EQ(host.count("/a.png"), 1);
}

TEST_F(ConnectedCatalogPicturesTest, AReleasedTileHearsNothingAndOtherPicturesAreTheLocalOnes)
{
    host.server.on("GET", "/p.png", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    const ZeltoCatalogItem item = article(1, "/p.png");
    QSignalSpy changes(&pictures, &ZeltoCatalogPictureSource::pictureChanged);
    EXPECT_TRUE(pictures.picture(item).isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.server.heldCount() == 1; }, 20000));
    pictures.released(item.id);
    EXPECT_EQ(pictures.attachedCount(), 0);
    host.server.answerHeld(0, FakeService::Reply::text(200, PhotoFiles::png(10, 10), "image/png"));
    EXPECT_TRUE(ConnectedTest::await(cache->photo({host.url("/p.png"), 1})));
    ScreenTest::drain();
    EXPECT_EQ(changes.count(), 0);

    // No remote photo: no lookup; a data URL is drawn, a packaged name is the
    // placeholder.
    ZeltoCatalogItem local = item;
    local.image = ZeltoCatalogImageSource::local(
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(PhotoFiles::png(4, 4).toBase64()));
    EXPECT_FALSE(pictures.picture(local).isNull());
    local.image = ZeltoCatalogImageSource::local(QStringLiteral("cafe"));
    EXPECT_TRUE(pictures.picture(local).isNull());
    EXPECT_EQ(pictures.attachedCount(), 0);
}

}  // namespace

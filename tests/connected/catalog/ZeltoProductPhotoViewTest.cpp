/*
 * Puts the photo widget on screen with the cache, host and clock of the cache tests, and checks
 * when it loads, what it draws and when it reports a change. The builder given to a view records
 * the photo pointer it receives, request counts show whether the network was used, and
 * photoChanged tells whether a load altered the picture. Loading goes through the event loop, so
 * tests run the loop until a condition holds before they look.
 */
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "PhotoTestSupport.h"
#include "connected/session/ConnectedTestSupport.h"
#include "connected/catalog/ZeltoProductPhotoView.h"

using namespace std::chrono_literals;

namespace {

// A view on screen whose builder notes what it was handed to draw.
class PhotoViewTest : public PhotoCacheTest {
protected:
    // The view starts hidden, and tests decide when to show it. Its builder captures the fixture
    // and it is given a raw pointer to the cache, so it must be destroyed before both.
    std::unique_ptr<ZeltoProductPhotoView> view(const ZeltoProductPhotoSource& source, int64_t revision = 0)
    {
        auto made = std::make_unique<ZeltoProductPhotoView>(
            source, revision,
            [this](QPainter&, const QRect&, const ZeltoCachedProductPhoto* photo) { drawn.append(photo); }, nullptr,
            cache.get());
        made->resize(60, 60);
        return made;
    }
    // What the builder receives when the view is drawn now.
    const ZeltoCachedProductPhoto* drawNow(ZeltoProductPhotoView& shown)
    {
        // grab() paints the widget on the spot, so the last pointer noted is normally the one of
        // this draw. Null stands for a draw without a photo, but also for a builder that has never
        // run.
        shown.grab();
        return drawn.isEmpty() ? nullptr : drawn.last();
    }
    // Runs the event loop until the condition holds; false after 20 s without it.
    static bool settle(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }

    // The pointers are only compared, never followed. A test has to hold the photo it compares
    // with, or its address could be used again for another one.
    QList<const ZeltoCachedProductPhoto*> drawn;
};

TEST_F(PhotoViewTest, LoadsOnScreenOnlyAndNeverDrawsAnotherSourcesPhoto)
{
    serve("/a.png", PhotoFiles::png(10, 10, Qt::red));
    serve("/b.png", PhotoFiles::png(10, 10, Qt::blue));
    auto shown = view(source("/a.png"));
    // Gives a load started too early the chance to reach the host, so the count of 0 means
    // something.
    QTest::qWait(0);
    EXPECT_EQ(host.count("/a.png"), 0);  // not on screen yet

    shown->show();
    ASSERT_TRUE(settle([&] { return shown->shownPhoto() != nullptr; }));
    const ZeltoProductPhoto red = shown->shownPhoto();
    EXPECT_EQ(drawNow(*shown), red.get());

    // The old photo stops being drawn at once, before the new one arrives.
    host.server.on("GET", "/b.png", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    shown->setSource(source("/b.png"));
    EXPECT_EQ(drawNow(*shown), nullptr);
    ASSERT_TRUE(settle([&] { return host.server.heldCount() == 1; }));
    // The photo is sent only now, after the empty draw above was checked, so that check cannot be
    // overtaken by a fast answer.
    host.server.answerHeld(0, FakeService::Reply::text(200, PhotoFiles::png(10, 10, Qt::blue), "image/png"));
    ASSERT_TRUE(settle([&] { return shown->shownPhoto() != nullptr; }));
    EXPECT_NE(shown->shownPhoto()->fingerprint, red->fingerprint);
}

TEST_F(PhotoViewTest, IdenticalFilesCauseNoRedraw)
{
    serve("/p.png", PhotoFiles::png(10, 10), {{"Cache-Control", "max-age=60"}}, "\"v1\"");
    auto shown = view(source("/p.png"));
    QSignalSpy changes(shown.get(), &ZeltoProductPhotoView::photoChanged);
    shown->show();
    // The first photo accounts for one change; the counts below stay at 1 as long as nothing new
    // is shown.
    ASSERT_TRUE(settle([&] { return changes.count() == 1; }));

    // A raised revision with a fresh photo: no request, no change.
    shown->setSource(source("/p.png"), 1);
    // No signal is expected here, so the end of loading is the only thing to wait for.
    ASSERT_TRUE(settle([&] { return !shown->isLoading(); }));
    EXPECT_EQ(host.count("/p.png"), 1);
    EXPECT_EQ(changes.count(), 1);

    // Stale: revalidated, answered 304, still no change.
    clock.advance(60s);
    shown->setSource(source("/p.png"), 2);
    ASSERT_TRUE(settle([&] { return !shown->isLoading(); }));
    EXPECT_EQ(host.count("/p.png"), 2);
    EXPECT_EQ(changes.count(), 1);

    // A 200 with the same file: no change either.
    host.put("/p.png", {PhotoFiles::png(10, 10), {{"Cache-Control", "no-cache"}}, std::nullopt, std::nullopt});
    // The photo was stored with max-age=60, so the clock must move on by that much again before
    // the host is asked a third time.
    clock.advance(60s);
    shown->setSource(source("/p.png"), 3);
    ASSERT_TRUE(settle([&] { return !shown->isLoading(); }));
    EXPECT_EQ(host.count("/p.png"), 3);
    EXPECT_EQ(changes.count(), 1);

    // Gone: the photo disappears.
    host.erase("/p.png");
    // The last answer came with no-cache, so this load asks the host again without the clock being
    // moved, and finds the file gone.
    shown->setSource(source("/p.png"), 4);
    ASSERT_TRUE(settle([&] { return changes.count() == 2; }));
    EXPECT_FALSE(shown->shownPhoto());
    EXPECT_EQ(drawNow(*shown), nullptr);
}

TEST_F(PhotoViewTest, LeavingTheScreenDuringADownloadWritesNothingAndTheDownloadStillFillsTheCache)
{
    serve("/p.png", PhotoFiles::png(10, 10));
    host.server.on("GET", "/p.png", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    auto shown = view(source("/p.png"));
    QSignalSpy changes(shown.get(), &ZeltoProductPhotoView::photoChanged);
    shown->show();
    ASSERT_TRUE(settle([&] { return host.server.heldCount() == 1; }));
    // Hidden before the answer is let go, so the photo arrives while the view is off screen: the
    // download goes on for the cache, but the view must neither take the photo nor signal.
    shown->hide();
    host.server.answerHeld(0, FakeService::Reply::text(200, PhotoFiles::png(10, 10), "image/png"));
    // Joining the download returns once it has ended and filled the cache.
    EXPECT_TRUE(ConnectedTest::await(cache->photo(source("/p.png"))));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(shown->shownPhoto());

    // Back on screen: found in the cache, no second download.
    shown->show();
    ASSERT_TRUE(settle([&] { return changes.count() == 1; }));
    EXPECT_EQ(host.count("/p.png"), 1);

    // A view that went away while waiting leaves nothing stuck behind.
    host.server.on("GET", "/q.png", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    auto leaving = view(source("/q.png"));
    leaving->show();
    ASSERT_TRUE(settle([&] { return host.server.heldCount() == 1; }));
    // Destroys the view while its request is still held; the 500 then ends a download whose view
    // no longer exists.
    leaving.reset();
    host.server.answerHeld(0, FakeService::Reply::empty(500));
    EXPECT_FALSE(ConnectedTest::await(cache->photo(source("/q.png"))));
    host.server.on("GET", "/q.png", [](const FakeService::Request&) {
        return FakeService::Reply::text(200, PhotoFiles::png(5, 5), "image/png");
    });
    auto next = view(source("/q.png"));
    next->show();
    ASSERT_TRUE(settle([&] { return next->shownPhoto() != nullptr; }));
    // One request that failed, joined by the awaited call, and one made for `next`: the failure is
    // not remembered against the address.
    EXPECT_EQ(host.count("/q.png"), 2);
}

TEST_F(PhotoViewTest, AnAddressThatIsNotHTTPSDrawsThePlaceholderWithoutARequest)
{
    QUrl plain = host.url("/p.png");
    plain.setScheme("http");
    serve("/p.png", PhotoFiles::png(10, 10));
    auto shown = view({plain, std::nullopt});
    shown->show();
    ASSERT_TRUE(settle([&] { return !shown->isLoading(); }));
    EXPECT_EQ(drawNow(*shown), nullptr);
    // The file is being served, so the empty list shows that the address was turned down before
    // anything was sent.
    EXPECT_TRUE(host.server.requests().isEmpty());
}

}  // namespace

/*
 * Cache tests put a file on the fixture's host, ask the cache for it, move the fixture's clock and
 * read the host's request counts, which tell a photo served from memory from one fetched again.
 * Raw photo pointers are compared to tell a reused object from one decoded anew. The decoder is
 * tested apart from all that, by handing it bytes. The last part starts a child process that
 * rewrites three stored entries until it is killed, after which the parent opens a store on the
 * same folder and checks what is left.
 */
#include <random>

#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "PhotoTestSupport.h"
#include "connected/session/ConnectedTestSupport.h"
#include "support/TestChild.h"

using namespace ConnectedTest;
using namespace std::chrono_literals;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

namespace {

// Blocks until the cache has settled on an answer, which may take a download or a revalidation; an
// empty result means there is no photo to show.
ZeltoProductPhoto photo(ZeltoProductPhotoCache& cache, const ZeltoProductPhotoSource& source)
{
    return await(cache.photo(source));
}

// Blocks for what the cache already holds and sends no request: in the no-store case below the
// count is still only 2 after one call here and a second photo(). Tests use it to look at the
// stored state.
ZeltoProductPhoto cached(ZeltoProductPhotoCache& cache, const ZeltoProductPhotoSource& source)
{
    return await(cache.cachedPhoto(source));
}

TEST_F(PhotoCacheTest, TwoViewsAtOnceShareOneDownloadAndOnePhoto)
{
    serve("/a.png", PhotoFiles::png(40, 30));
    // Both calls are started before either result is awaited, so the second finds the first
    // download under way. Awaiting the first in between would test a hit in memory instead.
    Started first(cache->photo(source("/a.png")));
    Started second(cache->photo(source("/a.png")));
    const ZeltoProductPhoto a = first.result();
    const ZeltoProductPhoto b = second.result();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->raster.size(), QSize(40, 30));
    EXPECT_EQ(a->fingerprint, ZeltoProductPhotoSource::fingerprint(PhotoFiles::png(40, 30)));
    EXPECT_EQ(host.count("/a.png"), 1);
    // Fresh: served from memory, no request.
    EXPECT_EQ(photo(*cache, source("/a.png")).get(), a.get());
    EXPECT_EQ(host.count("/a.png"), 1);
    // The same address under a media id is another photo.
    EXPECT_TRUE(photo(*cache, source("/a.png", 7)));
    EXPECT_EQ(host.count("/a.png"), 2);
}

TEST_F(PhotoCacheTest, FreshnessFollowsTheReplyUpToFiveMinutes)
{
    struct Case {
        const char* name;
        Headers headers;
        // Seconds the stored photo is used without asking; nothing when the
        // reply may not be stored at all.
        std::optional<int> fresh;
    };
    // The expected seconds are max-age minus Age, kept between 0 and 300: 100 - 30 gives 70, and
    // 100 - 150 gives 0. Without a readable max-age the full 300 apply, and an unreadable Age
    // counts as 0, which leaves 40 of 40.
    const Case cases[] = {
        {"no directives", {}, 300},
        {"max-age 600 is cut to 300", {{"Cache-Control", "public, max-age=600"}}, 300},
        {"max-age 100 at age 30", {{"Cache-Control", "max-age=100"}, {"Age", "30"}}, 70},
        {"max-age 100 at age 150", {{"Cache-Control", "max-age=100"}, {"Age", "150"}}, 0},
        {"quoted max-age", {{"Cache-Control", "max-age=\"60\""}}, 60},
        {"an unreadable first max-age wins over a later one", {{"Cache-Control", "max-age=soon, max-age=50"}}, 300},
        {"an age that is not a number", {{"Cache-Control", "max-age=40"}, {"Age", "old"}}, 40},
        {"no-cache", {{"Cache-Control", "No-Cache"}}, 0},
        {"no-store", {{"Cache-Control", "max-age=60,\tno-store"}}, std::nullopt},
        {"Vary *", {{"Vary", "*"}}, std::nullopt},
        {"Vary of a header", {{"Vary", "Accept"}}, 300},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own keeps a case from being answered with the photo an earlier case
        // stored; the colour, taken from the same index, makes the files differ too.
        const QString path = QStringLiteral("/fresh/%1.png").arg(++index);
        serve(path, PhotoFiles::png(8, 8, QColor(index, 0, 0)), c.headers, "\"v1\"");
        ASSERT_TRUE(photo(*cache, source(path)));
        ASSERT_EQ(host.count(path), 1);
        if (!c.fresh) {
            // Still shown once, but nothing is kept: the next view downloads again.
            EXPECT_FALSE(cached(*cache, source(path)));
            EXPECT_TRUE(photo(*cache, source(path)));
            EXPECT_EQ(host.count(path), 2);
            continue;
        }
        // For 70 s the clock first stops at 69.999 s, where no request may be made, and the last
        // millisecond makes the photo stale, so the limit itself already counts as expired. A
        // value of 0 has no fresh period to probe: the clock stays put and the next call must ask
        // at once.
        if (*c.fresh > 0) {
            clock.advance(std::chrono::seconds(*c.fresh) - 1ms);
            EXPECT_TRUE(photo(*cache, source(path)));
            EXPECT_EQ(host.count(path), 1);
            clock.advance(1ms);
        }
        EXPECT_TRUE(photo(*cache, source(path)));
        ASSERT_EQ(host.count(path), 2);
        // Asking again has to be conditional, so that an unchanged file can be answered without
        // its body. The no-cache beside it tells caches on the way to check with the origin
        // instead of answering themselves.
        EXPECT_EQ(host.server.requests(path).last().header("If-None-Match"), QByteArray("\"v1\""));
        EXPECT_EQ(host.server.requests(path).last().header("Cache-Control"), QByteArray("no-cache"));
    }
}

TEST_F(PhotoCacheTest, NotModifiedKeepsTheBytesTheFirstResponseAndThePhotoObject)
{
    const QByteArray file = PhotoFiles::png(20, 10);
    host.put("/p.png", {file, {{"Cache-Control", "max-age=10"}, {"Last-Modified", "Sat, 14 Mar 2026 17:00:00 GMT"}},
                        QByteArray("\"v1\""), std::nullopt, false});
    const ZeltoProductPhoto first = photo(*cache, source("/p.png"));
    ASSERT_TRUE(first);

    // max-age is 10 s, so the photo is stale exactly now. The same pointer coming back shows that
    // a 304 keeps the decoded object and does not build another.
    clock.advance(10s);
    EXPECT_EQ(photo(*cache, source("/p.png")).get(), first.get());
    const auto revalidation = host.server.requests("/p.png").last();
    EXPECT_EQ(revalidation.header("If-None-Match"), QByteArray("\"v1\""));
    EXPECT_EQ(revalidation.header("If-Modified-Since"), QByteArray("Sat, 14 Mar 2026 17:00:00 GMT"));

    // The 304 carried no ETag: the stored one is sent again next time.
    clock.advance(10s);
    EXPECT_EQ(photo(*cache, source("/p.png")).get(), first.get());
    EXPECT_EQ(host.server.requests("/p.png").last().header("If-None-Match"), QByteArray("\"v1\""));
    EXPECT_EQ(host.count("/p.png"), 3);

    // The store opened here starts with nothing in memory, so the entry it returns was read from
    // the folder. Its status must be the 200 of the first download, not the 304 of the later
    // answers.
    cache.reset();
    ZeltoProductPhotoStore store(folder.path(), ZeltoProductPhotoCache::kMemoryBudget, ZeltoProductPhotoCache::kDiskBudget);
    const auto entry = store.entry(source("/p.png").storageKey());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data, file);
    EXPECT_EQ(entry->response.status, 200);
    EXPECT_EQ(entry->response.url, host.url("/p.png"));
    EXPECT_EQ(entry->metadata.value("ETag").toString(), QStringLiteral("\"v1\""));

    // A cache of a later launch rebuilds the photo from the stored bytes.
    cache = open();
    const ZeltoProductPhoto rebuilt = cached(*cache, source("/p.png"));
    ASSERT_TRUE(rebuilt);
    // Compared by fingerprint because the rebuilt photo is a new object: `first` is still held, so
    // the pointers could not match.
    EXPECT_EQ(rebuilt->fingerprint, first->fingerprint);
}

TEST_F(PhotoCacheTest, StatusesOfARevalidation)
{
    struct Case {
        const char* name;
        int status;
        bool keepsPhoto;
    };
    // 401, 403, 404 and 410 withdraw the photo, so the caller gets nothing and the stored entry
    // goes as well. 500, 429 and 302 say nothing about the photo itself, and the stored one stays
    // in use.
    const Case cases[] = {
        {"401", 401, false}, {"403", 403, false}, {"404", 404, false}, {"410", 410, false},
        {"500", 500, true},  {"429", 429, true},  {"302", 302, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/status/%1.png").arg(++index);
        // no-cache makes the photo stale as soon as it is stored, so the second photo() asks the
        // host without the clock being moved.
        serve(path, PhotoFiles::png(6, 6), {{"Cache-Control", "no-cache"}});
        const ZeltoProductPhoto first = photo(*cache, source(path));
        ASSERT_TRUE(first);
        host.put(path, {{}, {}, std::nullopt, c.status});
        const ZeltoProductPhoto after = photo(*cache, source(path));
        // One download and one revalidation: no status here makes the cache try the address again
        // within the call.
        EXPECT_EQ(host.count(path), 2);
        if (c.keepsPhoto) {
            EXPECT_EQ(after.get(), first.get());
            EXPECT_EQ(cached(*cache, source(path)).get(), first.get());
        } else {
            EXPECT_FALSE(after);
            EXPECT_FALSE(cached(*cache, source(path)));
        }
    }
}

TEST_F(PhotoCacheTest, WithoutAnAnswerTheStalePhotoStays)
{
    serve("/s.png", PhotoFiles::png(6, 6), {{"Cache-Control", "no-cache"}});
    const ZeltoProductPhoto first = photo(*cache, source("/s.png"));
    ASSERT_TRUE(first);

    host.server.on("GET", "/s.png", [](const FakeService::Request&) { return FakeService::Reply::drop(); });
    EXPECT_EQ(photo(*cache, source("/s.png")).get(), first.get());
    EXPECT_EQ(cached(*cache, source("/s.png")).get(), first.get());

    // A server that stays silent is given up after 10 s.
    host.server.on("GET", "/s.png", [](const FakeService::Request&) { return FakeService::Reply::hold(); });
    Started waiting(cache->photo(source("/s.png")));
    // The clock may move only once the host holds the request, so that the 10 s run out on a
    // request that was really sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.server.heldCount() == 1; }, 20000));
    clock.advance(9'999ms);
    // Lets pending events run, so that a timeout firing a millisecond too early would show in
    // done().
    QTest::qWait(0);
    EXPECT_FALSE(waiting.done());
    clock.advance(1ms);
    EXPECT_EQ(waiting.result().get(), first.get());

    // A body over 12 MiB is not read to its end and changes nothing.
    const QByteArray huge = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(13 * 1024 * 1024, 'x');
    // The handler refers to `huge` without copying it, so `huge` has to live until another handler
    // takes its place.
    host.server.on("GET", "/s.png", [&](const FakeService::Request&) { return FakeService::Reply::text(200, huge, "image/png"); });
    EXPECT_EQ(photo(*cache, source("/s.png")).get(), first.get());
    EXPECT_EQ(cached(*cache, source("/s.png")).get(), first.get());

    // A 200 that does not decode keeps the stored photo too.
    host.server.on("GET", "/s.png", [&](const FakeService::Request&) { return FakeService::Reply::text(200, "<html>", "text/html"); });
    EXPECT_EQ(photo(*cache, source("/s.png")).get(), first.get());
}

TEST_F(PhotoCacheTest, AddressesThatAreNotHTTPSAreNeverFetched)
{
    QUrl plain = host.url("/a.png");
    plain.setScheme("http");
    QUrl user = host.url("/a.png");
    user.setUserName("ana");
    // The three are refused for the http scheme, for the missing host and for the user name in the
    // address, the last two although they are https.
    const ZeltoProductPhotoSource sources[] = {{plain, std::nullopt}, {QUrl("https:///a.png"), 1}, {user, std::nullopt}};
    // The file is there to be had, so an empty request list at the end shows that nothing was
    // tried.
    serve("/a.png", PhotoFiles::png(4, 4));
    for (const auto& s : sources) {
        SCOPED_TRACE(s.url.toString().toStdString());
        EXPECT_FALSE(photo(*cache, s));
        EXPECT_FALSE(cached(*cache, s));
    }
    EXPECT_TRUE(host.server.requests().isEmpty());
}

TEST(ZeltoProductPhotoCacheDecode, OnlyPhotoFormatsOfABoundedCanvas)
{
    struct Case {
        const char* name;
        QByteArray data;
        std::optional<QSize> size;
    };
    const QImage wide = PhotoFiles::filled(2048, 1024, Qt::blue);
    // Sizes are those of the raster after scaling and rotation: 2,048 × 1,024 is halved to 1,024 ×
    // 512, and 40 × 20 turned by 90 degrees gives 20 × 40. 8,000 × 5,001 is 40,008,000 pixels,
    // just past the limit of 40 million. The oversized file is 8 signature bytes plus 12 MiB less
    // 7, one byte too many. The truncated PNG keeps its first 40 bytes, enough for the whole
    // header, so its size can be read but its pixels cannot.
    const Case cases[] = {
        {"PNG", PhotoFiles::png(30, 20), QSize(30, 20)},
        {"JPEG", PhotoFiles::encoded(PhotoFiles::filled(30, 20, Qt::green), "jpeg"), QSize(30, 20)},
        {"WebP", PhotoFiles::encoded(PhotoFiles::filled(30, 20, Qt::green), "webp"), QSize(30, 20)},
        {"GIF", PhotoFiles::gif(), QSize(1, 1)},
        {"a large picture is scaled to 1,024 on its longer side", PhotoFiles::encoded(wide, "png"), QSize(1024, 512)},
        {"the file's orientation is applied",
         PhotoFiles::encoded(PhotoFiles::filled(40, 20, Qt::gray), "jpeg", QImageIOHandler::TransformationRotate90),
         QSize(20, 40)},
        {"a TGA file", PhotoFiles::tga(), std::nullopt},
        {"a PNG declaring 40,000 × 40,000 in a few bytes", PhotoFiles::declaredCanvasPNG(40'000, 40'000), std::nullopt},
        {"a PNG declaring just over 40 megapixels", PhotoFiles::declaredCanvasPNG(8'000, 5'001), std::nullopt},
        {"a GIF of a few bytes on a canvas just over 40 megapixels", PhotoFiles::gif(8'000, 5'001), std::nullopt},
        {"a GIF's canvas is scaled too", PhotoFiles::gif(2'048, 1'024), QSize(1'024, 512)},
        {"empty", QByteArray(), std::nullopt},
        {"12 MiB and one byte", QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(12 * 1024 * 1024 - 7, '\0'), std::nullopt},
        {"an SVG", QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>"), std::nullopt},
        {"a truncated PNG", PhotoFiles::png(30, 20).left(40), std::nullopt},
    };
    // The refusals are the photo decoder's own: Qt would read the TGA, and
    // makes a GIF's whole canvas from a one-pixel frame.
    ASSERT_FALSE(QImage::fromData(PhotoFiles::tga(), "TGA").isNull());
    ASSERT_EQ(QImage::fromData(PhotoFiles::gif(2'048, 1'024), "gif").size(), QSize(2'048, 1'024));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZeltoProductPhoto decoded = ZeltoProductPhotoCache::decode(c.data);
        // Must stop the test on a mismatch: a photo decoded where none was expected would lead to
        // reading an empty `size` below.
        ASSERT_EQ(decoded != nullptr, c.size.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->raster.size(), *c.size);
            EXPECT_EQ(decoded->fingerprint, ZeltoProductPhotoSource::fingerprint(c.data));
        }
    }
}

// ---- A store killed while writing.

QByteArray variant(char which)
{
    // One repeated letter, so a body pieced together from two writes equals neither variant.
    return QByteArray(300'000, which);
}

// Body and ETag both follow from the one letter. The ETag read back is therefore enough to rebuild
// the entry it must belong to and compare the whole.
ZeltoProductPhotoStore::Entry entryOf(char which)
{
    ZeltoProductPhotoStore::Entry entry;
    entry.response = {QUrl("https://img.example/p.png"), 200, {{"Content-Type", "image/png"}}};
    entry.data = variant(which);
    entry.metadata.insert("ETag", QString(QChar::fromLatin1(which)));
    entry.metadata.insert("expires", 1e9);
    return entry;
}

QUrl keyNumber(int i)
{
    // The number goes into both the address and the media id. Child and parent compute the same
    // keys from it without exchanging them.
    return ZeltoProductPhotoSource{QUrl(QStringLiteral("https://img.example/%1.png").arg(i)), i}.storageKey();
}

// Never returns: the parent has to kill it. Entries alternate between the two letters, beginning
// with 'b' over the 'a' of the first pass, so a rewrite always changes the content.
ZELTO_TEST_CHILD(rewritePhotosForever)
{
    ZeltoProductPhotoStore store(arguments.value(0), ZeltoProductPhotoCache::kMemoryBudget,
                                 ZeltoProductPhotoCache::kDiskBudget);
    // All three entries are written before "ready", so that the parent's kill falls into the
    // rewriting and not into an empty folder.
    for (int i = 0; i < 3; ++i)
        store.write(keyNumber(i), entryOf('a'));
    std::fputs("ready\n", stdout);
    // Output to a pipe is buffered; without the flush the parent would wait for "ready" until its
    // time runs out.
    std::fflush(stdout);
    for (int round = 0;; ++round)
        for (int i = 0; i < 3; ++i)
            store.write(keyNumber(i), entryOf(round % 2 ? 'a' : 'b'));
}

TEST(ZeltoProductPhotoStore, AKillWhileWritingLeavesEntriesWholeOrAbsent)
{
    // Shared by all rounds, so a later writer also starts on whatever an earlier kill left behind.
    QTemporaryDir folder;
    // The fixed seed repeats the same delays on every run, though where the kill lands still
    // depends on the machine.
    std::mt19937 random(2026);
    for (int round = 0; round < 12; ++round) {
        QProcess writer;
        TestChild::start(writer, QStringLiteral("rewritePhotosForever"), {folder.path()});
        ASSERT_TRUE(writer.waitForReadyRead(30000));
        // Between 0 and 29.999 ms, to spread the kills over different points of a write.
        QThread::usleep(random() % 30000);
        writer.kill();
        // The child must be gone before the store opens, or it could still be writing while the
        // entries are read.
        writer.waitForFinished();

        ZeltoProductPhotoStore store(folder.path(), ZeltoProductPhotoCache::kMemoryBudget,
                                     ZeltoProductPhotoCache::kDiskBudget);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", entry " << i);
            const auto entry = store.entry(keyNumber(i));
            // A missing entry is allowed; only a damaged or mixed one is a failure.
            if (!entry)
                continue;
            const QString which = entry->metadata.value("ETag").toString();
            ASSERT_TRUE(which == "a" || which == "b");
            // Compares the full entry, so a body of one letter under the ETag of the other is
            // caught too.
            EXPECT_EQ(*entry, entryOf(which.at(0).toLatin1()));
        }
    }
}

}  // namespace

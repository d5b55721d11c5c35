/*
 * Drives ZeltoCameraCapture with a fake frame source and checks which events each request gets,
 * and separately which text the code reader accepts. The script is shared between test and source:
 * a test sets there how an opening turns out and reads back how often the camera was opened and
 * closed. Frames and errors are pushed in through the source, and reports come back through this
 * thread's event loop into a vector per request. Before checking that nothing more came, most
 * tests call settle(), which starts a request of its own.
 */
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include "entry/camera/ZeltoCameraCapture.h"
#include "entry/camera/ZeltoCameraCodeReader.h"
#include "support/FakeCamera.h"
#include "support/WaitFor.h"

namespace {

using Event = ZeltoCameraCapture::Event;
using Kind = Event::Kind;
using ZXing::BarcodeFormat;

std::vector<Event> readyOnly()
{
    return {Event{Kind::ready, {}}};
}

std::string repeated(const std::string& unit, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// The script's initializer runs before the constructor body, so it is ready when the source is
// built on it. The capture owns the source; the raw pointer is kept only to push frames and errors
// and lasts as long as the capture does.
class CameraCaptureTest : public ::testing::Test {
protected:
    CameraCaptureTest()
    {
        auto made = std::make_unique<FakeCameraSource>(script);
        source = made.get();
        capture = std::make_unique<ZeltoCameraCapture>(std::move(made));
    }

    // Starts a request whose events are kept in `events`.
    void start(std::vector<Event>& events, QUuid id = QUuid::createUuid())
    {
        // The callback holds a reference to the vector, so the vector must outlive the request and
        // its last report.
        capture->start(id, [&events](const Event& event) { events.push_back(event); });
    }
    void startReady(std::vector<Event>& events)
    {
        start(events);
        ASSERT_TRUE(waitFor([&] { return !events.empty(); }));
        ASSERT_EQ(events, readyOnly());
    }
    // Hands a frame over and lets the worker decode it and report.
    void decode(const QVideoFrame& frame)
    {
        // Read before the frame is shown; taken afterwards, the count could already include it and
        // the wait would never end well.
        const int64_t before = capture->decodedFrames();
        source->show(frame);
        ASSERT_TRUE(waitFor([&] { return capture->decodedFrames() > before; }));
        // The count can rise before the report has reached this thread, so pending events are run
        // before the caller looks.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Everything asked of the worker so far has run and its reports arrived:
    // a new request's ready comes behind them.
    void settle()
    {
        // This replaces whatever request was running and adds one to the script's count of
        // openings, which the tests on opens include. An opening that fails also ends the wait, as
        // any event will do. It is stopped before returning because its vector is local.
        std::vector<Event> later;
        start(later);
        ASSERT_TRUE(waitFor([&] { return !later.empty(); }));
        capture->stop();
    }

    std::shared_ptr<FakeCameraSource::Script> script = std::make_shared<FakeCameraSource::Script>();
    FakeCameraSource* source = nullptr;
    std::unique_ptr<ZeltoCameraCapture> capture;
};

TEST(CameraCodeReader, TheFirstAcceptableTextIsTakenTrimmed)
{
    // The length is given because a plain literal would end at the NUL and leave just "a", which
    // is an acceptable text.
    const std::string nul("a\0b", 3);
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::optional<QString> taken;
    };
    // The limit is counted in UTF-8 bytes, not characters: ñ takes two, so 320 of them make 640
    // and pass, while one "a" more makes 641 and is refused.
    const Case cases[] = {
        {"blank, NUL and too long before the good one", {"  \n", nul, repeated("a", 641), " 7501031311309\n"},
         QStringLiteral("7501031311309")},
        {"exactly 640 bytes of accented letters", {repeated("ñ", 320)}, QString::fromStdString(repeated("ñ", 320))},
        {"641 bytes", {"a" + repeated("ñ", 320)}, std::nullopt},
        {"only unacceptable ones", {"", "\t", nul}, std::nullopt},
        {"nothing read", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZeltoCameraCodeReader::firstAcceptable(c.texts), c.taken);
    }
}

TEST_F(CameraCaptureTest, AFrameGivesItsCodeOnceAndClosesTheCamera)
{
    struct Case {
        const char* name;
        QVideoFrame frame;
        std::optional<QString> code;
    };
    // A UPC-A code has 12 digits and is reported as the 13-digit EAN with a zero in front:
    // 036000291452 becomes 0036000291452. The QR cases repeat the 640-byte limit through a real
    // decode.
    const Case cases[] = {
        {"EAN-13", CameraFrames::nv12(BarcodeFormat::EAN13, "7501031311309"), QStringLiteral("7501031311309")},
        {"UPC-A, read as EAN-13", CameraFrames::nv12(BarcodeFormat::UPCA, "036000291452"),
         QStringLiteral("0036000291452")},
        {"Code 128", CameraFrames::nv12(BarcodeFormat::Code128, "ZELTO-128"), QStringLiteral("ZELTO-128")},
        {"QR with blanks around", CameraFrames::nv12(BarcodeFormat::QRCode, "  ñ \n"), QStringLiteral("ñ")},
        {"QR of 640 bytes", CameraFrames::nv12(BarcodeFormat::QRCode, repeated("ñ", 320)),
         QString::fromStdString(repeated("ñ", 320))},
        {"QR of 641 bytes", CameraFrames::nv12(BarcodeFormat::QRCode, "a" + repeated("ñ", 320)), std::nullopt},
        {"blank frame", CameraFrames::blank(), std::nullopt},
        {"RGB frame, converted", CameraFrames::rgb(BarcodeFormat::EAN8, "96385074"), QStringLiteral("96385074")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Event> events;
        startReady(events);
        decode(c.frame);
        // A code makes two events, ready and barcode, and closes the camera. A frame without an
        // acceptable code leaves the request running with the camera open.
        if (c.code) {
            ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
            EXPECT_EQ(events.back(), (Event{Kind::barcode, *c.code}));
            EXPECT_FALSE(script->open);
        } else {
            EXPECT_EQ(events.size(), 1u);
            EXPECT_TRUE(script->open);
        }
        // The vector ends with this round, so the request is stopped and its late reports are
        // flushed first. The flush also shows that no third event was on its way.
        capture->stop();
        settle();
        EXPECT_LE(events.size(), 2u);
    }
}

TEST_F(CameraCaptureTest, TwoCodedFramesGiveOneCode)
{
    std::vector<Event> events;
    startReady(events);
    // Both frames are shown without waiting, so either may be the one that is read; the check
    // below is therefore on the kind of event and not on its text.
    source->show(CameraFrames::nv12(BarcodeFormat::EAN13, "7501031311309"));
    source->show(CameraFrames::nv12(BarcodeFormat::Code128, "ZELTO-128"));
    ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
    source->show(CameraFrames::nv12(BarcodeFormat::EAN13, "4006381333931"));
    settle();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Kind::barcode);
    // One opening for the request and one for settle().
    EXPECT_EQ(script->opens, 2);
}

TEST_F(CameraCaptureTest, ANewStartSilencesTheRequestBefore)
{
    std::vector<Event> first;
    startReady(first);
    std::vector<Event> second;
    startReady(second);
    decode(CameraFrames::nv12(BarcodeFormat::EAN13, "7501031311309"));
    ASSERT_TRUE(waitFor([&] { return second.size() == 2; }));
    // The second request has already delivered its code, so this error must reach neither vector:
    // the first stays at ready and the second still ends with its barcode.
    source->failAtRuntime();
    settle();
    EXPECT_EQ(first, readyOnly());
    EXPECT_EQ(second.back(), (Event{Kind::barcode, QStringLiteral("7501031311309")}));
    // The first camera was closed before the second opened.
    EXPECT_EQ(script->opens, 3);
}

TEST_F(CameraCaptureTest, AStopRightAfterStartClosesWhatThatStartOpened)
{
    std::vector<Event> events;
    start(events);
    capture->stop();
    // The opening may still be under way when the stop is asked for, so the wait wants to see it
    // happen and then be undone. More than one close is accepted.
    ASSERT_TRUE(waitFor([&] { return script->opens == 1 && script->closes >= 1 && !script->open; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());
    // A code shown now finds no request.
    source->show(CameraFrames::nv12(BarcodeFormat::EAN13, "7501031311309"));
    settle();
    EXPECT_TRUE(events.empty());
}

TEST_F(CameraCaptureTest, ARuntimeErrorFailsItsOwnRequestOnly)
{
    // The same error is raised twice: after a stop, where it must add nothing, and during a
    // running request, where it must give failed and close the camera.
    std::vector<Event> stopped;
    startReady(stopped);
    capture->stop();
    source->failAtRuntime();
    settle();
    EXPECT_EQ(stopped, readyOnly());

    std::vector<Event> running;
    startReady(running);
    source->failAtRuntime();
    ASSERT_TRUE(waitFor([&] { return running.size() == 2; }));
    EXPECT_EQ(running.back(), (Event{Kind::failed, {}}));
    EXPECT_FALSE(script->open);
}

TEST_F(CameraCaptureTest, AFailedOpeningReportsAloneAndLeavesTheCameraClosed)
{
    struct Case {
        const char* name;
        ZeltoCameraFrameSource::Opened opened;
        Kind reported;
    };
    const Case cases[] = {
        {"no device", ZeltoCameraFrameSource::Opened::noDevice, Kind::unavailable},
        {"not running", ZeltoCameraFrameSource::Opened::failed, Kind::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script->opened = c.opened;
        std::vector<Event> events;
        start(events);
        ASSERT_TRUE(waitFor([&] { return !events.empty(); }));
        source->show(CameraFrames::nv12(BarcodeFormat::EAN13, "7501031311309"));
        // Set back before settling so that settle()'s own request opens normally. The failed
        // request must still hold its single event, with no ready before it and no barcode from
        // the frame just shown.
        script->opened = ZeltoCameraFrameSource::Opened::running;
        settle();
        EXPECT_EQ(events, (std::vector<Event>{{c.reported, {}}}));
    }
}

}  // namespace

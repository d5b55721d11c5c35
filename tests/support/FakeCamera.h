#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include <ZXing/BarcodeFormat.h>

#include "entry/ZeltoCameraAccess.h"
#include "entry/ZeltoCameraDevices.h"
#include "entry/ZeltoCameraFrameSource.h"

// A camera for tests: a video sink the test hands frames to, through the
// capture's own path, with the opening's outcome and a runtime failure
// scripted. The script is shared, so it outlives the source the capture
// owns.
class FakeCameraSource final : public QVideoSink, public ZeltoCameraFrameSource {
    Q_OBJECT

public:
    struct Script {
        std::atomic<Opened> opened = Opened::running;
        std::atomic<int> opens = 0;
        std::atomic<int> closes = 0;
        // Open now (opened and not closed since).
        std::atomic<bool> open = false;
        std::mutex mutex;
        std::function<void()> runtimeError;
    };

    explicit FakeCameraSource(std::shared_ptr<Script> script = std::make_shared<Script>())
        : m_script(std::move(script))
    {
    }

    QVideoSink* sink() override { return this; }
    Opened open(std::function<void()> runtimeError) override;
    void close() override;

    const std::shared_ptr<Script>& script() const { return m_script; }
    // The camera's frame, as its driver would hand it over.
    void show(const QVideoFrame& frame) { setVideoFrame(frame); }
    // The running camera fails (also after it was closed: a late report).
    void failAtRuntime();

private:
    std::shared_ptr<Script> m_script;
};

// The access answers a test scripts: a status, and for notDetermined a
// question that stays open until answer().
class FakeCameraAccess final : public QObject, public ZeltoCameraAccess {
    Q_OBJECT

public:
    Status current = Status::authorized;
    int questions = 0;

    Status status() override { return current; }
    QCoro::Task<bool> request() override;
    void answer(bool allowed) { Q_EMIT answered(allowed); }

Q_SIGNALS:
    void answered(bool allowed);
};

// The devices a host's scanner sheet is made with, faked: one access, and a
// source per sheet whose script is this one's.
struct FakeCamera {
    std::shared_ptr<FakeCameraAccess> access = std::make_shared<FakeCameraAccess>();
    std::shared_ptr<FakeCameraSource::Script> script = std::make_shared<FakeCameraSource::Script>();
    // The source of the sheet made last.
    std::shared_ptr<QPointer<FakeCameraSource>> last = std::make_shared<QPointer<FakeCameraSource>>();

    ZeltoCameraDevices devices() const;
    FakeCameraSource* source() const { return last->data(); }
};

// Frames as a 1280 × 720 camera gives them: NV12, the code drawn black on
// white in the middle by the barcode library's own writer.
namespace CameraFrames {

QVideoFrame nv12(ZXing::BarcodeFormat format, const std::string& text);
QVideoFrame blank();
// The same picture in another pixel format, through QImage.
QVideoFrame rgb(ZXing::BarcodeFormat format, const std::string& text);

}  // namespace CameraFrames

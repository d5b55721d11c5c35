#pragma once

#include <memory>

#include <QVideoSink>

#include "entry/ZeltoCameraFrameSource.h"

class QCamera;
class QMediaCaptureSession;

// The computer's default video input through Qt Multimedia: one camera, one
// capture session, the frames into one video sink. The session is built and
// torn down on the capture's thread.
class ZeltoSystemCameraSource final : public ZeltoCameraFrameSource {
public:
    ZeltoSystemCameraSource();
    ~ZeltoSystemCameraSource() override;

    QVideoSink* sink() override { return &m_sink; }
    Opened open(std::function<void()> runtimeError) override;
    void close() override;

private:
    QVideoSink m_sink;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
};

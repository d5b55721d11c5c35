/*
 * Opens the default camera and feeds its frames into a sink that this object owns. Each open
 * builds a new camera and session, and close dismantles them while the sink stays for the next
 * open.
 */
#include "entry/camera/ZeltoSystemCameraSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>

ZeltoSystemCameraSource::ZeltoSystemCameraSource() = default;

ZeltoSystemCameraSource::~ZeltoSystemCameraSource()
{
    close();
}

ZeltoCameraFrameSource::Opened ZeltoSystemCameraSource::open(std::function<void()> runtimeError)
{
    // Reopening starts from nothing; with no camera open, close has no effect.
    close();
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return Opened::noDevice;
    m_camera = std::make_unique<QCamera>(device);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(&m_sink);
    QObject::connect(m_camera.get(), &QCamera::errorOccurred, m_camera.get(),
                     [runtimeError = std::move(runtimeError)](QCamera::Error error, const QString&) {
                         if (error != QCamera::NoError)
                             runtimeError();
                     });
    m_camera->start();
    // Catches a camera that did not start; errors that come later are reported through
    // runtimeError.
    if (!m_camera->isActive() || m_camera->error() != QCamera::NoError) {
        close();
        return Opened::failed;
    }
    return Opened::running;
}

void ZeltoSystemCameraSource::close()
{
    if (m_camera) {
        // Disconnected first, so that stopping cannot report an error to runtimeError.
        m_camera->disconnect();
        m_camera->stop();
    }
    if (m_session) {
        m_session->setVideoSink(nullptr);
        m_session->setCamera(nullptr);
    }
    // The session goes before the camera it was using.
    m_session.reset();
    m_camera.reset();
}

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QThread>
#include <QUuid>

class QVideoSink;
class ZeltoCameraFrameSource;

// The camera as a one-shot reader of product codes. Each request opens the
// camera, reports `ready`, and then the first acceptable code or a failure,
// after which the camera is closed again: one request, at most one code.
//
// Opening, closing and decoding run on one worker thread, in the order they
// were asked for, so a stop() after a start() always closes what that start
// opened and the window never waits for the camera. Events cross to the
// main thread queued; both sides drop those of a request that is no longer
// current. One frame is decoded at a time, the newest: frames that arrive
// meanwhile replace the waiting one.
class ZeltoCameraCapture final : public QObject {
    Q_OBJECT

public:
    struct Event {
        enum class Kind { barcode, ready, unavailable, failed };
        Kind kind = Kind::ready;
        // The code, for barcode.
        QString code;
        bool operator==(const Event&) const = default;
    };
    using Report = std::function<void(const Event& event)>;

    explicit ZeltoCameraCapture(std::unique_ptr<ZeltoCameraFrameSource> source, QObject* parent = nullptr);
    // Closes the camera and waits for the worker to end.
    ~ZeltoCameraCapture() override;

    // Serves a new request, closing the one before; its events reach
    // `report` on this object's (the main) thread.
    void start(const QUuid& id, Report report);
    // No event of the current request arrives after this call.
    void stop();

    // The frames as they come, for the preview.
    QVideoSink* sink() const;
    // Since creation: frames decoded, and frames replaced by a newer one
    // before they could be.
    int64_t decodedFrames() const;
    int64_t droppedFrames() const;

private:
    class Worker;

    void arrive(const QUuid& id, const Event& event);

    std::unique_ptr<ZeltoCameraFrameSource> m_source;
    QThread m_thread;
    Worker* m_worker;
    std::optional<QUuid> m_current;
    Report m_report;
};

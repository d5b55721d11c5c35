/*
 * Serves one camera request at a time on a worker thread and hands its events back to the thread
 * of the capture object. start() and stop() queue calls to the Worker; frames enter through
 * offer(), are decoded in decodePending(), and a code passes through deliver() and report() to
 * arrive(). The request's id travels along: the worker compares it with m_request, the capture
 * with m_current, so whatever was still queued for an older request is dropped. Only the frame
 * slot is shared under a mutex; the two counters are atomic.
 */
#include "entry/camera/ZeltoCameraCapture.h"

#include <atomic>
#include <mutex>

#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

#include "entry/camera/ZeltoCameraCodeReader.h"
#include "entry/ZeltoCameraFrameSource.h"

// Lives on the capture's thread; every member but the frame slot is touched
// only there.
class ZeltoCameraCapture::Worker final : public QObject {
public:
    Worker(ZeltoCameraCapture& capture, ZeltoCameraFrameSource& source) : m_capture(capture), m_source(source) {}

    void start(const QUuid& id)
    {
        // The request before may still have the camera open, and its m_detected would block every
        // decode of this one.
        close();
        m_request = id;
        const QPointer<Worker> self(this);
        const ZeltoCameraFrameSource::Opened opened = m_source.open([self, id] {
            // From any thread, perhaps late.
            if (Worker* worker = self.data())
                QMetaObject::invokeMethod(worker, [worker, id] { worker->runtimeFailure(id); }, Qt::QueuedConnection);
        });
        // Set before the switch because close() reads it: after noDevice or failed it resets the
        // request but does not close a source that never ran.
        m_open = opened == ZeltoCameraFrameSource::Opened::running;
        switch (opened) {
        case ZeltoCameraFrameSource::Opened::running:
            report(id, {Event::Kind::ready, {}});
            return;
        case ZeltoCameraFrameSource::Opened::noDevice:
            close();
            report(id, {Event::Kind::unavailable, {}});
            return;
        case ZeltoCameraFrameSource::Opened::failed:
            close();
            report(id, {Event::Kind::failed, {}});
            return;
        }
    }

    void close()
    {
        m_request.reset();
        m_detected = false;
        if (m_open)
            m_source.close();
        m_open = false;
    }

    // Any thread: keeps the newest frame and asks for one decode.
    void offer(const QVideoFrame& frame)
    {
        // If frames A, B and C come while the worker is busy, A queues a decode, B replaces A, C
        // replaces B: two dropped, and the one decode takes C.
        std::lock_guard lock(m_slotMutex);
        // The waiting frame was never decoded.
        if (m_scheduled)
            ++m_dropped;
        m_pending = frame;
        if (!m_scheduled) {
            m_scheduled = true;
            QMetaObject::invokeMethod(this, [this] { decodePending(); }, Qt::QueuedConnection);
        }
    }

    int64_t decoded() const { return m_decoded.load(); }
    int64_t dropped() const { return m_dropped.load(); }

private:
    void decodePending()
    {
        QVideoFrame frame;
        {
            std::lock_guard lock(m_slotMutex);
            frame = std::exchange(m_pending, QVideoFrame());
            // Cleared before the decoding, which runs outside the lock, so a frame that arrives
            // meanwhile queues the next decode.
            m_scheduled = false;
        }
        if (!m_request || m_detected || !frame.isValid())
            return;
        const std::optional<QString> code = ZeltoCameraCodeReader::read(frame);
        ++m_decoded;
        if (!code)
            return;
        // Later frames stop here until the request is closed; the delivery
        // goes behind whatever was queued first, a stop among it.
        m_detected = true;
        // A copy, since close() resets m_request before the id is reported.
        const QUuid id = *m_request;
        QMetaObject::invokeMethod(this, [this, id, text = *code] { deliver(id, text); }, Qt::QueuedConnection);
    }

    void deliver(const QUuid& id, const QString& code)
    {
        // An empty m_request equals no id, so a request closed in the meantime is refused as well.
        if (m_request != id)
            return;
        // Closed before the report, so a start() made from the callback finds the source free.
        close();
        report(id, {Event::Kind::barcode, code});
    }

    void runtimeFailure(const QUuid& id)
    {
        if (m_request != id)
            return;
        close();
        report(id, {Event::Kind::failed, {}});
    }

    void report(const QUuid& id, const Event& event)
    {
        ZeltoCameraCapture* capture = &m_capture;
        // With the capture as context, Qt discards the call if the capture is destroyed first.
        QMetaObject::invokeMethod(capture, [capture, id, event] { capture->arrive(id, event); }, Qt::QueuedConnection);
    }

    ZeltoCameraCapture& m_capture;
    ZeltoCameraFrameSource& m_source;
    std::optional<QUuid> m_request;
    bool m_detected = false;
    bool m_open = false;

    std::mutex m_slotMutex;
    QVideoFrame m_pending;
    // A decode of the waiting frame is queued.
    bool m_scheduled = false;
    std::atomic<int64_t> m_decoded = 0;
    std::atomic<int64_t> m_dropped = 0;
};

// The worker's initializer dereferences m_source, which must therefore stay declared before
// m_worker. The worker gets no parent, because moveToThread() refuses an object that has one.
ZeltoCameraCapture::ZeltoCameraCapture(std::unique_ptr<ZeltoCameraFrameSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_worker(new Worker(*this, *m_source))
{
    m_thread.setObjectName(QStringLiteral("zelto-camera"));
    m_worker->moveToThread(&m_thread);
    Worker* worker = m_worker;
    // Direct, so offer() runs on the emitting thread and can replace the waiting frame while the
    // worker decodes; queued frames would pile up behind it.
    connect(m_source->sink(), &QVideoSink::videoFrameChanged, m_worker,
            [worker](const QVideoFrame& frame) { worker->offer(frame); }, Qt::DirectConnection);
    m_thread.start();
}

ZeltoCameraCapture::~ZeltoCameraCapture()
{
    Worker* worker = m_worker;
    // Waits behind the starts and stops already queued, then closes the camera on its own thread.
    // Destroying the capture from the worker thread would deadlock here.
    QMetaObject::invokeMethod(m_worker, [worker] { worker->close(); }, Qt::BlockingQueuedConnection);
    disconnect(m_source->sink(), nullptr, m_worker, nullptr);
    m_thread.quit();
    m_thread.wait();
    // Only after wait(), when no code of the worker can still be running; m_source, which the
    // worker refers to, is destroyed later as a member.
    delete m_worker;
}

void ZeltoCameraCapture::start(const QUuid& id, Report report)
{
    // Replaced at once, so events of the previous request already on their way are dropped before
    // the worker has even seen this one.
    m_current = id;
    m_report = std::move(report);
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(m_worker, [worker, id] { worker->start(id); }, Qt::QueuedConnection);
}

void ZeltoCameraCapture::stop()
{
    m_current.reset();
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(m_worker, [worker] { worker->close(); }, Qt::QueuedConnection);
}

QVideoSink* ZeltoCameraCapture::sink() const
{
    return m_source->sink();
}

int64_t ZeltoCameraCapture::decodedFrames() const
{
    return m_worker->decoded();
}

int64_t ZeltoCameraCapture::droppedFrames() const
{
    return m_worker->dropped();
}

void ZeltoCameraCapture::arrive(const QUuid& id, const Event& event)
{
    if (m_current != id)
        return;
    // ready is followed by another event; each other kind ends the request.
    if (event.kind != Event::Kind::ready)
        m_current.reset();
    // The report may start the next request.
    const Report report = m_report;
    if (report)
        report(event);
}

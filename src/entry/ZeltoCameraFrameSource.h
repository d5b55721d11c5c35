#pragma once

#include <functional>

class QVideoSink;

// Where the camera's frames come from: the computer's default camera in the
// program, frames a test hands over in the tests. The capture calls open()
// and close() on its own thread only; frames arrive at sink() on whatever
// thread produces them.
class ZeltoCameraFrameSource {
public:
    enum class Opened { running, noDevice, failed };

    virtual ~ZeltoCameraFrameSource() = default;

    // Lives as long as the source; frames reach it while the source is open.
    virtual QVideoSink* sink() = 0;
    // Starts the camera. `runtimeError` may be called from any thread when
    // the running camera fails; it may also come late, after close().
    virtual Opened open(std::function<void()> runtimeError) = 0;
    // Stops the camera; harmless when it is not open.
    virtual void close() = 0;
};

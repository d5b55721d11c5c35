#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include "entry/ZeltoCameraAccess.h"
#include "entry/camera/ZeltoCameraCapture.h"

class ZeltoCameraFrameSource;

// One camera scanner sheet's attempts to read a code: the access check, the
// capture, and the state the sheet shows. Every answer of the access check
// and every capture event is checked against the attempt now running, so an
// attempt stopped or replaced is silent from then on. Main thread only.
class ZeltoCameraScannerModel final : public QObject {
    Q_OBJECT

public:
    enum class State { idle, starting, reading, denied, restricted, noCamera, failed };
    using OnScan = std::function<void(const QString& code)>;

    // The camera is started or stopped.
    static bool isActive(State state) { return state == State::starting || state == State::reading; }
    // The sentence the sheet shows for a state.
    static QString message(State state);

    ZeltoCameraScannerModel(std::shared_ptr<ZeltoCameraAccess> access, std::unique_ptr<ZeltoCameraFrameSource> source,
                            QObject* parent = nullptr);

    State state() const { return m_state; }
    const ZeltoCameraCapture& capture() const { return m_capture; }

    // A new attempt, unless one is running; `onScan` gets its code.
    void start(OnScan onScan);
    // Ends the attempt at once; the camera closes behind it.
    void stop();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> settle(QUuid attempt, OnScan onScan);
    void apply(const QUuid& attempt, const ZeltoCameraCapture::Event& event, const OnScan& onScan);
    void finish(State state);
    void setState(State state);

    std::shared_ptr<ZeltoCameraAccess> m_access;
    ZeltoCameraCapture m_capture;
    State m_state = State::idle;
    std::optional<QUuid> m_attempt;
};

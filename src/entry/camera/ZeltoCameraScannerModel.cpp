/*
 * Runs one attempt at a time to read a code and turns the permission answer and the capture's
 * events into the state shown. Start gives the attempt a fresh id, settle obtains permission and
 * starts the capture, and apply maps its events to states. The id in m_attempt ties these
 * together: finish clears it, so an answer that arrives late no longer matches and is dropped.
 */
#include "entry/camera/ZeltoCameraScannerModel.h"

#include <QPointer>

#include "entry/ZeltoCameraFrameSource.h"

QString ZeltoCameraScannerModel::message(State state)
{
    switch (state) {
    case State::idle:
        return QStringLiteral("Activa la cámara para leer el código de un producto.");
    case State::starting:
        return QStringLiteral("Preparando la cámara…");
    case State::reading:
        return QStringLiteral("Coloca el código del producto frente a la cámara.");
    case State::denied:
        return QStringLiteral("Activa el acceso de Quembino Zelto a la cámara en la configuración de este equipo.");
    case State::restricted:
        return QStringLiteral("Este equipo tiene restringido el acceso a la cámara.");
    case State::noCamera:
        return QStringLiteral("No se detectó una cámara. También puedes usar un lector USB o escribir el código.");
    case State::failed:
        return QStringLiteral("No se pudo usar la cámara. Revisa la conexión o si otra app la está usando.");
    }
    return {};
}

ZeltoCameraScannerModel::ZeltoCameraScannerModel(std::shared_ptr<ZeltoCameraAccess> access,
                                                 std::unique_ptr<ZeltoCameraFrameSource> source, QObject* parent)
    : QObject(parent), m_access(std::move(access)), m_capture(std::move(source))
{
}

void ZeltoCameraScannerModel::start(OnScan onScan)
{
    if (isActive(m_state))
        return;
    const QUuid attempt = QUuid::createUuid();
    // Set before the state changes, because setState signals at once and a listener may call stop.
    // The cleared id then makes settle give up.
    m_attempt = attempt;
    setState(State::starting);
    // A QCoro task runs at once up to its first suspension and carries on after the returned Task
    // is dropped. Its arguments are taken by value because start has returned by then.
    settle(attempt, std::move(onScan));
}

QCoro::Task<> ZeltoCameraScannerModel::settle(QUuid attempt, OnScan onScan)
{
    const QPointer<ZeltoCameraScannerModel> self(this);
    // Held by the coroutine itself, so the access object survives the wait even if the model is
    // destroyed.
    const std::shared_ptr<ZeltoCameraAccess> access = m_access;
    const ZeltoCameraAccess::Status status = access->status();
    bool allowed = status == ZeltoCameraAccess::Status::authorized;
    if (status == ZeltoCameraAccess::Status::notDetermined)
        allowed = co_await access->request();
    // The guarded pointer comes first, since m_attempt cannot be read once the model is gone.
    if (!self || m_attempt != attempt)
        co_return;
    if (!allowed) {
        m_attempt.reset();
        // The status is the one read before asking: notDetermined followed by a refusal ends as
        // denied, not restricted.
        setState(status == ZeltoCameraAccess::Status::restricted ? State::restricted : State::denied);
        co_return;
    }
    m_capture.start(attempt, [this, attempt, onScan](const ZeltoCameraCapture::Event& event) {
        apply(attempt, event, onScan);
    });
}

void ZeltoCameraScannerModel::apply(const QUuid& attempt, const ZeltoCameraCapture::Event& event,
                                    const OnScan& onScan)
{
    if (m_attempt != attempt)
        return;
    switch (event.kind) {
    case ZeltoCameraCapture::Event::Kind::ready:
        setState(State::reading);
        return;
    case ZeltoCameraCapture::Event::Kind::unavailable:
        finish(State::noCamera);
        return;
    case ZeltoCameraCapture::Event::Kind::failed:
        finish(State::failed);
        return;
    case ZeltoCameraCapture::Event::Kind::barcode: {
        // Idle comes before delivery, so a host that calls start from its callback is not turned
        // away as already active.
        finish(State::idle);
        // The host may close the sheet, and this model with it.
        const OnScan deliver = onScan;
        deliver(event.code);
        return;
    }
    }
}

void ZeltoCameraScannerModel::stop()
{
    // The id is cleared before the capture stops, so an event raised while it stops is already
    // stale.
    finish(State::idle);
    m_capture.stop();
}

void ZeltoCameraScannerModel::finish(State state)
{
    // Cleared before the signal: a listener may start a new attempt, whose id a later reset would
    // erase.
    m_attempt.reset();
    setState(state);
}

void ZeltoCameraScannerModel::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

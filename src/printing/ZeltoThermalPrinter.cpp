/*
 * Runs one print or connection check at a time and publishes the result as state. send() and
 * verifyConnection() both go through perform(), which raises isBusy, awaits attempt() and lowers
 * the flag again. attempt() works on copies, awaits TCP directly and puts the other transports'
 * blocking calls on a worker, then turns each exception into an Outcome. State changes pass
 * through replaceState(), so changed() follows real differences only. After a co_await the printer
 * may be gone, so members are touched only once a QPointer has been checked.
 */
#include "printing/ZeltoThermalPrinter.h"

#include <QPointer>

#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalQueue.h"
#include "printing/ZeltoThermalTCP.h"
#include "printing/ZeltoThermalUSB.h"
#include "printing/ZeltoThermalWorker.h"

namespace {

using Outcome = ZeltoThermalPrinter::Outcome;
using Route = ZeltoPrinterConfiguration::Route;

Outcome busy()
{
    return {QString::fromUtf8(ZeltoThermalPrinter::kBusyMessage), false, false};
}

// Works for each transport's failure type, as it needs only description() and mayHavePrinted().
template <class Failure> Outcome failed(const Failure& failure)
{
    return {failure.description(), failure.mayHavePrinted(), false};
}

// The blocking call of a transport route, to run on a worker thread.
std::function<void()> transportCall(const ZeltoPrinterConfiguration& configuration,
                                    const std::optional<QByteArray>& ticket,
                                    const ZeltoThermalPrinter::Devices& devices)
{
    // Each closure captures what it needs by value, because it runs on another thread and may
    // outlast the printer.
    switch (configuration.route) {
    case Route::raw:
        return [queue = configuration.queue, ticket] {
            if (ticket)
                ZeltoThermalQueue::send(*ticket, queue);
            else
                ZeltoThermalQueue::verifyConnection(queue);
        };
    case Route::usb:
        return [configuration, ticket, bus = devices.usb] {
            // The bus pointer is borrowed: an injected bus has to live until the call ends. Null
            // selects the system's bus.
            ZeltoThermalUSBBus& usb = bus ? *bus : ZeltoThermalUSBBus::system();
            // The carried-over setup finds its printer by model.
            const bool byModel = configuration.legacyCLA58 && configuration.usbID.isEmpty();
            if (ticket && byModel)
                ZeltoThermalUSB::send(*ticket, usb);
            else if (ticket)
                ZeltoThermalUSB::send(*ticket, configuration.usbID, usb);
            else if (byModel)
                ZeltoThermalUSB::verifyConnection(usb);
            else
                ZeltoThermalUSB::verifyConnection(configuration.usbID, usb);
        };
    case Route::serial:
        return [port = configuration.serialID, profile = configuration.serial, ticket, ports = devices.serialPorts] {
            if (ticket)
                ZeltoThermalSerial::send(*ticket, port, profile, ports);
            else
                ZeltoThermalSerial::verifyConnection(port, profile, ports);
        };
    case Route::system:
    case Route::tcp:
        break;
    }
    // attempt() deals with the system and TCP routes before it gets here, so this empty function
    // is not run for them.
    return {};
}

// One attempt on a copy of the configuration; touches no printer state, so
// it may finish after the printer is gone.
QCoro::Task<Outcome> attempt(ZeltoPrinterConfiguration configuration, std::optional<QByteArray> ticket,
                             ZeltoThermalPrinter::Devices devices)
{
    try {
        // Validation sits inside the try so that a bad configuration becomes an Outcome with its
        // own message, before any device or host is contacted.
        configuration.validate();
        if (configuration.route == Route::system)
            throw ZeltoError::invalid(QStringLiteral("Elige un destino en el diálogo de impresión del sistema."));
        if (configuration.route == Route::tcp) {
            QCoro::Task<> transfer = ticket ? ZeltoThermalTCP::send(*ticket, configuration.host, configuration.port)
                                            : ZeltoThermalTCP::verifyConnection(configuration.host, configuration.port);
            co_await transfer;
        } else {
            QCoro::Task<> call = ZeltoThermalWorker::run<void>(transportCall(configuration, ticket, devices));
            co_await call;
        }
        // A successful send also sets mayHavePrinted, since repeating it would print the ticket
        // twice. A passed check leaves it false because no ticket was sent.
        if (ticket)
            co_return Outcome{QStringLiteral("Datos enviados. Revisa el ticket en papel."), true, true};
        co_return Outcome{QStringLiteral("Conexión verificada."), false, true};
    } catch (const ZeltoError& error) {
        co_return Outcome{error.description(), false, false};
    } catch (const ZeltoThermalUSB::Error& error) {
        co_return failed(error);
    } catch (const ZeltoThermalTCP::Failure& failure) {
        co_return failed(failure);
    } catch (const ZeltoThermalQueue::Failure& failure) {
        co_return failed(failure);
    } catch (const ZeltoThermalSerial::Error& error) {
        co_return failed(error);
    } catch (...) {
        // The last catch keeps exceptions of other types from leaving the coroutine, which send()
        // and verifyConnection() rely on to never throw.
        co_return Outcome{QStringLiteral("No se pudo enviar el ticket a la impresora."), false, false};
    }
}

}  // namespace

ZeltoThermalPrinter::ZeltoThermalPrinter(ZeltoSettingsStore& defaults, QObject* parent)
    : ZeltoThermalPrinter(defaults, ZeltoClock::system(), Devices{}, parent)
{
}

ZeltoThermalPrinter::ZeltoThermalPrinter(ZeltoSettingsStore& defaults, const ZeltoClock& clock, Devices devices,
                                         QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_devices(std::move(devices))
{
    m_state.configuration = ZeltoPrinterConfiguration::stored(m_defaults);
    const QString dispatchKey = QString::fromLatin1(kLastDispatchKey);
    // A stored value that cannot be decoded leaves lastDispatch empty, the same as having none.
    if (m_defaults.contains(dispatchKey))
        m_state.lastDispatch = Dispatch::decoded(m_defaults.value(dispatchKey).toByteArray());
}

ZeltoThermalPrinter::~ZeltoThermalPrinter() = default;

void ZeltoThermalPrinter::setConfiguration(const ZeltoPrinterConfiguration& configuration)
{
    // Changes are made on a full copy so that replaceState() can compare old and new as a whole
    // and signal once.
    State next = m_state;
    next.configuration = configuration;
    replaceState(std::move(next));
}

void ZeltoThermalPrinter::save(const ZeltoPrinterConfiguration& configuration)
{
    // The host is trimmed before validation so that the text checked is the text stored.
    // Validation comes before both writes: if it throws, neither the settings nor the published
    // state has changed.
    ZeltoPrinterConfiguration saved = configuration;
    saved.host = saved.host.trimmed();
    saved.validate();
    m_defaults.setValue(QString::fromLatin1(ZeltoPrinterConfiguration::kStorageKey), saved.encoded());
    setConfiguration(saved);
}

QCoro::Task<ZeltoThermalPrinter::Outcome> ZeltoThermalPrinter::send(QByteArray ticket)
{
    // perform() makes this test too, but a refused send has to leave here. Otherwise the busy
    // message would be recorded below as the last dispatch.
    if (m_state.isBusy)
        co_return busy();
    // Copied before the wait because setConfiguration() may run meanwhile; the record has to name
    // the route and target this ticket was really sent to.
    const ZeltoPrinterConfiguration used = m_state.configuration;
    QPointer<ZeltoThermalPrinter> self(this);
    QCoro::Task<Outcome> performing = perform(std::move(ticket));
    const Outcome outcome = co_await performing;
    // Once the printer is destroyed, m_clock, m_state and m_defaults are out of reach, so the
    // outcome is returned unrecorded.
    if (!self || used.route == Route::system)
        co_return outcome;
    const Dispatch dispatch{m_clock.now(), used.route, used.targetKey(), outcome.message, outcome.accepted};
    // Read again after the wait, so that a configuration set during the send is kept.
    State next = m_state;
    next.lastDispatch = dispatch;
    replaceState(std::move(next));
    m_defaults.setValue(QString::fromLatin1(kLastDispatchKey), dispatch.encoded());
    co_return outcome;
}

QCoro::Task<ZeltoThermalPrinter::Outcome> ZeltoThermalPrinter::verifyConnection()
{
    QCoro::Task<Outcome> performing = perform(std::nullopt);
    co_return co_await performing;
}

QCoro::Task<ZeltoThermalPrinter::Outcome> ZeltoThermalPrinter::perform(std::optional<QByteArray> ticket)
{
    if (m_state.isBusy)
        co_return busy();
    const ZeltoPrinterConfiguration used = m_state.configuration;
    State next = m_state;
    next.isBusy = true;
    // isBusy is published before the attempt starts, so a listener that reacts to changed() by
    // sending again is refused.
    replaceState(std::move(next));
    QPointer<ZeltoThermalPrinter> self(this);
    QCoro::Task<Outcome> attempting = attempt(used, std::move(ticket), m_devices);
    const Outcome outcome = co_await attempting;
    if (self) {
        // Starts from the current state, not the copy made before the wait, which could undo a
        // newer configuration.
        State done = m_state;
        done.isBusy = false;
        replaceState(std::move(done));
    }
    co_return outcome;
}

void ZeltoThermalPrinter::replaceState(State state)
{
    // Equal states are dropped without a signal, so setting the same configuration twice notifies
    // listeners once at most.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT changed();
}

#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "printing/ZeltoPrinterConfiguration.h"
#include "printing/ZeltoThermalDispatch.h"
#include "printing/ZeltoThermalSerial.h"

class ZeltoClock;
class ZeltoSettingsStore;
class ZeltoThermalUSBBus;

// The process's one receipt printer: it owns the printer configuration,
// stores it, hands a finished ESC/POS ticket to the transport its route
// names and reports every attempt as an outcome with a Spanish message. It
// keeps no queue: one attempt at a time, a second is refused. It never
// builds tickets. Everything runs on the main thread; the transports' blocking
// calls run on worker threads of their own.
class ZeltoThermalPrinter : public QObject {
    Q_OBJECT
public:
    using Dispatch = ZeltoThermalDispatch;

    struct Outcome {
        // The Spanish sentence screens show unchanged.
        QString message;
        // Paper may have come out: a repeat may print a duplicate.
        bool mayHavePrinted = false;
        // The transport took the whole ticket, or the connection check passed.
        bool accepted = false;

        bool operator==(const Outcome&) const = default;
    };

    struct State {
        ZeltoPrinterConfiguration configuration;
        bool isBusy = false;
        std::optional<Dispatch> lastDispatch;

        bool operator==(const State&) const = default;
    };

    // Where the serial and USB routes find their devices; empty members mean
    // the machine's own.
    struct Devices {
        ZeltoThermalSerial::PortLister serialPorts;
        ZeltoThermalUSBBus* usb = nullptr;
    };

    static constexpr const char* kLastDispatchKey = "zelto.printer.lastThermalDispatch";
    static constexpr const char* kBusyMessage = "Hay un envío en curso.";

    // Restores the configuration and the last dispatch from `defaults`,
    // which must outlive the printer.
    explicit ZeltoThermalPrinter(ZeltoSettingsStore& defaults, QObject* parent = nullptr);
    ZeltoThermalPrinter(ZeltoSettingsStore& defaults, const ZeltoClock& clock, Devices devices,
                        QObject* parent = nullptr);
    ~ZeltoThermalPrinter() override;

    const State& state() const { return m_state; }
    const ZeltoPrinterConfiguration& configuration() const { return m_state.configuration; }
    bool isBusy() const { return m_state.isBusy; }
    // A ticket printer is set: the route is not the system's print dialog.
    bool isEnabled() const { return m_state.configuration.route != ZeltoPrinterConfiguration::Route::system; }
    const std::optional<Dispatch>& lastDispatch() const { return m_state.lastDispatch; }

    // Publishes without storing; an equal value changes nothing.
    void setConfiguration(const ZeltoPrinterConfiguration& configuration);
    // Trims the TCP host, validates, stores and publishes. Throws the
    // validation error; then nothing changes.
    void save(const ZeltoPrinterConfiguration& configuration);

    // Prints one ticket on the current route and records the dispatch
    // (every route but the system's). Never throws.
    QCoro::Task<Outcome> send(QByteArray ticket);
    // Checks that the current destination answers; prints and records
    // nothing. Never throws.
    QCoro::Task<Outcome> verifyConnection();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<Outcome> perform(std::optional<QByteArray> ticket);
    void replaceState(State state);

    ZeltoSettingsStore& m_defaults;
    const ZeltoClock& m_clock;
    Devices m_devices;
    State m_state;
};

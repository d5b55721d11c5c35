#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "printing/ZeltoThermalUSBBus.h"

// A USB bus for tests (CI has none): interfaces as listed, endpoints and
// outcomes chosen by the test, and every write recorded. Thread-safe: the
// printer calls it from its worker threads.
class FakeUSBBus final : public ZeltoThermalUSBBus {
public:
    struct Device {
        Interface interface;
        std::optional<std::vector<Endpoint>> endpoints = std::vector<Endpoint>{{0, 1, 2, 64}, {1, 2, 2, 64}};
        bool opens = true;
        bool writes = true;
    };

    // A receipt printer interface (class 7/1, the given protocol) at
    // `path`, with a bulk output endpoint.
    static Device printer(const QString& path, const QString& vendor, const QString& product, int64_t vendorID = 0x0416,
                          int64_t productID = 0x5011, int64_t protocol = 2);

    void add(Device device);
    void setEnumerationFails(bool fails);
    // Writes wait until release() while held.
    void hold();
    void release();
    // Waits (bounded) until a write is waiting on the hold.
    bool waitForHeldWrite(std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Bytes written per device path, in order.
    std::vector<std::pair<QString, QByteArray>> writes() const;
    int openConnections() const;

    std::optional<std::vector<Interface>> interfaces() override;
    std::unique_ptr<Connection> open(const Interface& interface) override;

private:
    class FakeConnection;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Device> m_devices;
    bool m_enumerationFails = false;
    bool m_held = false;
    bool m_writeWaiting = false;
    int m_open = 0;
    std::vector<std::pair<QString, QByteArray>> m_writes;
};

/*
 * Keeps a list of devices and hands out connections that refer to them by index. A test adds
 * devices and sets outcomes, the code under test lists and opens them, and writes land in one
 * shared record. A single mutex guards all of this, and one condition variable serves both
 * directions: a writer announces that it waits, and release() lets it go on. Connections keep a
 * reference to the bus, so the bus must outlive them.
 */
#include "support/FakeUSBBus.h"

class FakeUSBBus::FakeConnection final : public ZeltoThermalUSBBus::Connection {
public:
    FakeConnection(FakeUSBBus& bus, size_t device) : m_bus(bus), m_device(device)
    {
        const std::lock_guard lock(m_bus.m_mutex);
        ++m_bus.m_open;
    }
    ~FakeConnection() override
    {
        const std::lock_guard lock(m_bus.m_mutex);
        --m_bus.m_open;
    }

    std::optional<std::vector<Endpoint>> endpoints() override
    {
        const std::lock_guard lock(m_bus.m_mutex);
        return m_bus.m_devices[m_device].endpoints;
    }

    bool write(const Endpoint&, const QByteArray& bytes, std::chrono::milliseconds) override
    {
        std::unique_lock lock(m_bus.m_mutex);
        m_bus.m_writeWaiting = true;
        m_bus.m_changed.notify_all();
        // Without a hold this returns at once and the lock is not let go, so waitForHeldWrite()
        // cannot see the flag of a write that was not held.
        m_bus.m_changed.wait(lock, [&] { return !m_bus.m_held; });
        m_bus.m_writeWaiting = false;
        // Looked up after the wait, not before: the lock is free while waiting, and an add() then
        // may move the devices in memory.
        const Device& device = m_bus.m_devices[m_device];
        if (!device.writes)
            return false;
        m_bus.m_writes.emplace_back(device.interface.path, bytes);
        return true;
    }

private:
    FakeUSBBus& m_bus;
    size_t m_device;
};

FakeUSBBus::Device FakeUSBBus::printer(const QString& path, const QString& vendor, const QString& product,
                                       int64_t vendorID, int64_t productID, int64_t protocol)
{
    Device device;
    device.interface = Interface{7,    1,         protocol, 1,       0,      0, true, vendorID, productID, std::nullopt,
                                 path, QString(), vendor,   product, nullptr};
    return device;
}

void FakeUSBBus::add(Device device)
{
    const std::lock_guard lock(m_mutex);
    // The handle is the device's place in the list. Devices are not removed, so it stays valid,
    // and one that was not added has no handle and cannot be opened.
    device.interface.handle = std::make_shared<size_t>(m_devices.size());
    m_devices.push_back(std::move(device));
}

void FakeUSBBus::setEnumerationFails(bool fails)
{
    const std::lock_guard lock(m_mutex);
    m_enumerationFails = fails;
}

void FakeUSBBus::hold()
{
    const std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeUSBBus::release()
{
    const std::lock_guard lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
}

bool FakeUSBBus::waitForHeldWrite(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_writeWaiting; });
}

std::vector<std::pair<QString, QByteArray>> FakeUSBBus::writes() const
{
    const std::lock_guard lock(m_mutex);
    return m_writes;
}

int FakeUSBBus::openConnections() const
{
    const std::lock_guard lock(m_mutex);
    return m_open;
}

std::optional<std::vector<ZeltoThermalUSBBus::Interface>> FakeUSBBus::interfaces()
{
    const std::lock_guard lock(m_mutex);
    if (m_enumerationFails)
        return std::nullopt;
    std::vector<Interface> listed;
    for (const Device& device : m_devices)
        listed.push_back(device.interface);
    return listed;
}

std::unique_ptr<ZeltoThermalUSBBus::Connection> FakeUSBBus::open(const Interface& interface)
{
    const auto index = std::static_pointer_cast<const size_t>(interface.handle);
    {
        const std::lock_guard lock(m_mutex);
        if (!index || *index >= m_devices.size() || !m_devices[*index].opens)
            return nullptr;
    }
    // The lock has ended by here because the connection's constructor takes the same mutex.
    return std::make_unique<FakeConnection>(*this, *index);
}

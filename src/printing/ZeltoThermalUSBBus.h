#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// What the direct-USB route needs of the USB bus: the interfaces of the
// attached devices with their descriptor fields and texts, and an opened,
// claimed interface to write to. The program uses libusb; tests hand in a
// bus of their own.
class ZeltoThermalUSBBus {
public:
    struct Interface {
        // Descriptor fields; absent when the bus could not read one.
        std::optional<int64_t> interfaceClass;
        std::optional<int64_t> interfaceSubClass;
        std::optional<int64_t> interfaceProtocol;
        std::optional<int64_t> configurationValue;
        std::optional<int64_t> interfaceNumber;
        std::optional<int64_t> alternateSetting;
        // False when the interface belongs to no USB device.
        bool onDevice = true;
        std::optional<int64_t> vendorID;
        std::optional<int64_t> productID;
        // A location number of the port, where the bus has one (not on Linux).
        std::optional<int64_t> locationID;
        // The kernel's name of the device, its place on the bus ("1-1.4").
        QString path;
        // The device's string descriptors as read, untrimmed; empty when absent.
        QString serialNumber;
        QString vendorName;
        QString productName;
        // The bus's own handle on the interface, for open().
        std::shared_ptr<const void> handle;
    };

    struct Endpoint {
        // 0 out (host to device), 1 in.
        int direction = 0;
        int number = 0;
        // 0 control, 1 isochronous, 2 bulk, 3 interrupt.
        int transferType = 0;
        int maximumPacketSize = 0;
    };

    // An interface opened for this program alone (the kernel's printer
    // driver detached meanwhile); closing it gives everything back.
    class Connection {
    public:
        virtual ~Connection() = default;
        // Nothing when the endpoints cannot be read.
        virtual std::optional<std::vector<Endpoint>> endpoints() = 0;
        // One bulk transfer of all bytes; true only when all were taken
        // within the timeout.
        virtual bool write(const Endpoint& endpoint, const QByteArray& bytes, std::chrono::milliseconds timeout) = 0;
    };

    virtual ~ZeltoThermalUSBBus() = default;
    // Every interface of the active configuration of every attached device;
    // nothing when the bus cannot be enumerated.
    virtual std::optional<std::vector<Interface>> interfaces() = 0;
    // Nothing when the interface cannot be opened or claimed (no access, or
    // another program holds it).
    virtual std::unique_ptr<Connection> open(const Interface& interface) = 0;

    // The machine's bus, through libusb.
    static ZeltoThermalUSBBus& system();
};

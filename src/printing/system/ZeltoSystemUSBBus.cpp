/*
 * Implements the USB bus on libusb, with one context for the process. interfaces() walks the
 * device list and describe() turns each interface into a record that carries a shared
 * DeviceHandle. open() takes that handle back, claims the interface and returns a
 * LibUSBConnection, which reads the endpoints and writes. The handle's device reference is what
 * lets a record outlive the device list it came from.
 */
#include "printing/system/ZeltoSystemUSBBus.h"

#include <mutex>

#include <QFile>

#include <libusb.h>

namespace {

// libusb's context for the life of the process; its calls are thread-safe.
libusb_context* context()
{
    // The outcome is kept either way: if initialisation fails once, the null stays and
    // interfaces() returns nothing for the rest of the process.
    static libusb_context* shared = [] {
        libusb_context* made = nullptr;
        return libusb_init(&made) == 0 ? made : nullptr;
    }();
    return shared;
}

// The kernel's name of a device: bus number, "-", the port numbers joined by
// "." ("1-1.4"); the same name sysfs and udev use.
QString kernelName(libusb_device* device)
{
    // USB allows at most seven ports in a chain, so eight entries suffice. A root hub has depth 0
    // and gets no name, which makes describe() skip it.
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, int(sizeof ports));
    if (depth <= 0)
        return {};
    QStringList path;
    for (int i = 0; i < depth; ++i)
        path << QString::number(ports[i]);
    return QString::number(libusb_get_bus_number(device)) + u'-' + path.join(u'.');
}

// The device's strings as the kernel read them at enumeration, so they are
// known without opening the device.
QString deviceText(const QString& name, const char* attribute)
{
    QFile file(QStringLiteral("/sys/bus/usb/devices/") + name + u'/' + QLatin1String(attribute));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // sysfs ends the value with a line break, which stays in the text; printer() trims it.
    return QString::fromUtf8(file.read(4096));
}

// Keeps the device referenced for as long as an enumerated interface may be opened.
struct DeviceHandle {
    DeviceHandle(libusb_device* device, uint8_t interfaceNumber, uint8_t alternateSetting)
        : device(libusb_ref_device(device)), interfaceNumber(interfaceNumber), alternateSetting(alternateSetting)
    {
    }
    // A copy would release the same device reference a second time.
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    ~DeviceHandle() { libusb_unref_device(device); }

    libusb_device* device;
    uint8_t interfaceNumber;
    uint8_t alternateSetting;
};

class LibUSBConnection final : public ZeltoThermalUSBBus::Connection {
public:
    // Takes over a handle that is already open and whose interface is already claimed; the
    // destructor gives both back.
    LibUSBConnection(libusb_device_handle* handle, std::shared_ptr<const DeviceHandle> device)
        : m_handle(handle), m_device(std::move(device))
    {
    }
    ~LibUSBConnection() override
    {
        // Releasing reattaches the kernel's printer driver.
        libusb_release_interface(m_handle, m_device->interfaceNumber);
        // Closing comes last, because releasing still needs the open handle.
        libusb_close(m_handle);
    }

    // Finds the setting this connection was opened for and copies its endpoints out, so the
    // descriptor can be freed before returning. A setting without endpoints gives an empty list,
    // one that is not found gives nothing.
    std::optional<std::vector<ZeltoThermalUSBBus::Endpoint>> endpoints() override
    {
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(m_device->device, &config) != 0)
            return std::nullopt;
        std::optional<std::vector<ZeltoThermalUSBBus::Endpoint>> found;
        for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
            const libusb_interface& interface = config->interface[i];
            for (int a = 0; a < interface.num_altsetting; ++a) {
                const libusb_interface_descriptor& setting = interface.altsetting[a];
                // Matched by the numbers in the descriptor, since an interface's number need not
                // equal its index in the array.
                if (setting.bInterfaceNumber != m_device->interfaceNumber
                    || setting.bAlternateSetting != m_device->alternateSetting)
                    continue;
                std::vector<ZeltoThermalUSBBus::Endpoint> endpoints;
                for (int e = 0; e < setting.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
                    // The top bit of the address is the direction and the low four bits the
                    // number: 0x82 is input 2, 0x02 is output 2. The low two attribute bits are
                    // the transfer type, and the low eleven bits of the packet field are the size.
                    endpoints.push_back({(endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) ? 1 : 0,
                                         endpoint.bEndpointAddress & 0x0F, endpoint.bmAttributes & 0x03,
                                         endpoint.wMaxPacketSize & 0x07FF});
                }
                found = std::move(endpoints);
                break;
            }
        }
        libusb_free_config_descriptor(config);
        return found;
    }

    bool write(const ZeltoThermalUSBBus::Endpoint& endpoint, const QByteArray& bytes,
               std::chrono::milliseconds timeout) override
    {
        int transferred = 0;
        // The bare number is a complete output address, because the direction bit stays clear.
        // libusb takes a mutable buffer for both directions but only reads it when sending, hence
        // the const_cast. A timeout of 0 would wait without limit.
        const int result = libusb_bulk_transfer(m_handle, uint8_t(endpoint.number & 0x0F),
                                                reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())),
                                                int(bytes.size()), &transferred, unsigned(timeout.count()));
        // Both tests count: a transfer that times out can have moved some of the bytes.
        return result == 0 && transferred == bytes.size();
    }

private:
    libusb_device_handle* m_handle;
    std::shared_ptr<const DeviceHandle> m_device;
};

class LibUSBBus final : public ZeltoThermalUSBBus {
public:
    std::optional<std::vector<Interface>> interfaces() override
    {
        libusb_context* usb = context();
        if (!usb)
            return std::nullopt;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(usb, &list);
        if (count < 0)
            return std::nullopt;
        std::vector<Interface> found;
        for (ssize_t d = 0; d < count; ++d)
            describe(list[d], found);
        // The 1 also drops the list's own device references. Devices with a listed interface live
        // on through the reference each DeviceHandle took in describe().
        libusb_free_device_list(list, 1);
        return found;
    }

    std::unique_ptr<Connection> open(const Interface& interface) override
    {
        // The cast relies on the handle having been made by describe(); an interface from another
        // kind of bus must not be passed in.
        auto device = std::static_pointer_cast<const DeviceHandle>(interface.handle);
        if (!device)
            return nullptr;
        libusb_device_handle* handle = nullptr;
        if (libusb_open(device->device, &handle) != 0)
            return nullptr;
        // The kernel's usblp driver holds printers; it is set aside while
        // this program writes and comes back when the interface is released.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        // Until the connection object exists nothing cleans up by itself, so each failure from
        // here on undoes by hand what was done so far.
        if (libusb_claim_interface(handle, device->interfaceNumber) != 0) {
            libusb_close(handle);
            return nullptr;
        }
        // The setting can be changed only on a claimed interface, so this follows the claim.
        if (device->alternateSetting != 0
            && libusb_set_interface_alt_setting(handle, device->interfaceNumber, device->alternateSetting) != 0) {
            libusb_release_interface(handle, device->interfaceNumber);
            libusb_close(handle);
            return nullptr;
        }
        return std::make_unique<LibUSBConnection>(handle, std::move(device));
    }

private:
    // A device that cannot be read is left out without failing the enumeration. That includes one
    // with no active configuration.
    static void describe(libusb_device* device, std::vector<Interface>& found)
    {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0)
            return;
        const QString name = kernelName(device);
        if (name.isEmpty())
            return;
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) != 0)
            return;
        const QString serial = deviceText(name, "serial");
        const QString vendor = deviceText(name, "manufacturer");
        const QString product = deviceText(name, "product");
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& interface = config->interface[i];
            if (interface.num_altsetting < 1)
                continue;
            // Only the first setting is listed, so an interface yields at most one record.
            const libusb_interface_descriptor& setting = interface.altsetting[0];
            auto handle =
                std::make_shared<const DeviceHandle>(device, setting.bInterfaceNumber, setting.bAlternateSetting);
            // The values follow the field order of Interface. The nullopt is locationID, so
            // topology() identifies these printers by their path.
            found.push_back(Interface{setting.bInterfaceClass, setting.bInterfaceSubClass, setting.bInterfaceProtocol,
                                      config->bConfigurationValue, setting.bInterfaceNumber, setting.bAlternateSetting,
                                      true, descriptor.idVendor, descriptor.idProduct, std::nullopt, name, serial,
                                      vendor, product, std::move(handle)});
        }
        libusb_free_config_descriptor(config);
    }
};

}  // namespace

ZeltoThermalUSBBus& ZeltoSystemUSBBus::bus()
{
    // Created at the first call and never replaced, so the reference stays valid while the program
    // runs.
    static LibUSBBus bus;
    return bus;
}

/*
 * Lists the machine's serial ports and sends tickets to one of them within fixed time limits. Both
 * send() and verifyConnection() go through usePort(), which checks the profile, finds the port in
 * a fresh listing, opens and configures it, then runs the caller's operation. OpenPort holds the
 * descriptor and undoes its changes when it leaves scope, also when an exception passes.
 * transmit() alternates waiting and writing, then drain() waits for the kernel's queue to empty.
 * Failures travel as Error, and once bytes have been written they become `uncertain`.
 */
#include "printing/ZeltoThermalSerial.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "platform/ZeltoClock.h"
#include "printing/ZeltoPrinterJson.h"
#include "printing/ZeltoThermalNames.h"

using namespace std::chrono_literals;

namespace ZeltoThermalSerial {

namespace {

// These three tables are indexed by enum value, so their order has to follow the enums. The parity
// and flow words are also what stored profiles contain.
constexpr std::array<std::string_view, 3> kParityRaw{"none", "even", "odd"};
constexpr std::array<std::string_view, 3> kFlowRaw{"none", "hardware", "software"};
constexpr std::array<std::string_view, 3> kKindRaw{"usb", "bluetooth", "serial"};

// The overall limit starts before the ports are listed and covers opening too. The transmit limit
// covers writing and draining together, within whatever the overall limit leaves.
constexpr auto kOverallLimit = 8s;
constexpr auto kTransmitLimit = 5s;
constexpr auto kDrainSample = 10ms;

using Clock = std::chrono::nanoseconds;

Clock now()
{
    return ZeltoClock::system().monotonic();
}

[[noreturn]] void failThermalSerial(ErrorCase kind)
{
    throw Error(kind);
}

// Only the rates listed here are supported. Profile::isValid() uses the empty result to reject
// others, and configure() depends on that.
std::optional<speed_t> speed(int64_t baudRate)
{
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return std::nullopt;
    }
}

// The name is appended to "/dev/" to form the path that is opened, so a slash would lead to
// another folder and a NUL would cut the path short. Line breaks of any kind are refused as well.
bool acceptableName(const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(QChar(0)))
        return false;
    for (const QChar c : name)
        if (c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028)
            || c == QChar(0x2029))
            return false;
    return name != QLatin1String("debug-console") && name != QLatin1String("Bluetooth-Incoming-Port");
}

// How the port is attached, read from where its device sits in sysfs.
std::optional<Port::Kind> kindOfThermalSerial(const QString& sysClassTty, const QString& name)
{
    // Decided by name alone, before the device link is looked at, so these ports are listed even
    // without one.
    if (name.startsWith(QLatin1String("rfcomm")))
        return Port::Kind::bluetooth;
    // Terminals without a device link, such as the virtual consoles, have no hardware port behind
    // them and are left out.
    const QFileInfo device(sysClassTty + u'/' + name + QStringLiteral("/device"));
    if (!device.exists())
        return std::nullopt;
    const QString target = device.canonicalFilePath();
    // The built-in 8250 driver registers a row of placeholder ports whether
    // or not the machine has the hardware; they are never a printer.
    if (QFileInfo(target).fileName() == QLatin1String("serial8250"))
        return std::nullopt;
    // Has to be tested before USB: a Bluetooth adapter plugged into USB can have both words in its
    // path, and the port is still a Bluetooth one.
    if (target.contains(QLatin1String("/bluetooth")))
        return Port::Kind::bluetooth;
    if (target.contains(QLatin1String("/usb")))
        return Port::Kind::usb;
    return Port::Kind::serial;
}

// The terminal's descriptor from open to close: exclusive use and the line
// settings found at opening are given back on every path out.
class OpenPort {
public:
    explicit OpenPort(const QString& path)
    {
        // O_NONBLOCK keeps open() from waiting for a carrier signal and makes write() return when
        // the queue is full, so the deadlines can hold. O_NOCTTY stops the port from becoming the
        // process's controlling terminal.
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) {
            switch (errno) {
            case EPERM:
            case EACCES:
                failThermalSerial(ErrorCase::accessDenied);
            case EBUSY:
            case EAGAIN:
                failThermalSerial(ErrorCase::busy);
            case ETIMEDOUT:
                failThermalSerial(ErrorCase::timedOut);
            default:
                failThermalSerial(ErrorCase::unavailable);
            }
        }
        // A constructor that throws never gets its destructor run, so from here on each failure
        // has to close the descriptor itself.
        if (!::isatty(m_fd)) {
            ::close(m_fd);
            failThermalSerial(ErrorCase::unavailable);
        }
        // Asks the kernel to refuse further opens of this terminal while the ticket is being sent.
        if (::ioctl(m_fd, TIOCEXCL) != 0) {
            // Saved first because close() may overwrite errno.
            const int error = errno;
            ::close(m_fd);
            switch (error) {
            case EBUSY:
                failThermalSerial(ErrorCase::busy);
            case EACCES:
            case EPERM:
                failThermalSerial(ErrorCase::accessDenied);
            default:
                failThermalSerial(ErrorCase::configurationFailed);
            }
        }
        if (::tcgetattr(m_fd, &m_saved) != 0) {
            // From this point exclusive use has been taken, so release() is needed instead of a
            // plain close.
            release();
            failThermalSerial(ErrorCase::configurationFailed);
        }
    }
    OpenPort(const OpenPort&) = delete;
    OpenPort& operator=(const OpenPort&) = delete;
    ~OpenPort()
    {
        // The old settings are written back only if configure() got as far as replacing them, and
        // before release(), while the descriptor is still open.
        if (m_configured)
            ::tcsetattr(m_fd, TCSANOW, &m_saved);
        release();
    }

    void configure(const Profile& profile)
    {
        // Built on the settings found at opening, then made raw so that the driver does not
        // translate ticket bytes, for example by turning a line feed into two characters.
        termios settings = m_saved;
        ::cfmakeraw(&settings);
        // The fields set below are cleared first, since OR-ing onto old bits would mix two setups.
        // For example, 7 data bits, even parity and 2 stop bits end up as CS7, PARENB and CSTOPB.
        settings.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | CREAD | PARENB | PARODD | CLOCAL | CRTSCTS);
        // CLOCAL ignores the modem status lines, so a printer cable without a carrier signal still
        // works.
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag |= profile.dataBits == 7 ? CS7 : CS8;
        if (profile.stopBits == 2)
            settings.c_cflag |= CSTOPB;
        if (profile.parity == Parity::even)
            settings.c_cflag |= PARENB;
        // PARODD only picks the kind of parity; without PARENB no parity bit is sent.
        if (profile.parity == Parity::odd)
            settings.c_cflag |= PARENB | PARODD;
        // cfmakeraw() clears IXON but leaves IXOFF and IXANY as they were, so they are cleared
        // here.
        settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        if (profile.flowControl == FlowControl::hardware)
            settings.c_cflag |= CRTSCTS;
        if (profile.flowControl == FlowControl::software)
            settings.c_iflag |= IXON | IXOFF;
        // Dereferenced unchecked: the caller must have passed a valid profile, as usePort() does.
        const speed_t rate = *speed(profile.baudRate);
        if (::cfsetispeed(&settings, rate) != 0 || ::cfsetospeed(&settings, rate) != 0
            || ::tcsetattr(m_fd, TCSANOW, &settings) != 0)
            failThermalSerial(ErrorCase::configurationFailed);
        m_configured = true;
    }

    int descriptor() const { return m_fd; }

private:
    // Exclusive use belongs to the terminal and not to this descriptor, so it is lifted explicitly
    // before closing; it could otherwise remain while another process has the terminal open.
    void release()
    {
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }

    int m_fd = -1;
    termios m_saved{};
    bool m_configured = false;
};

void waitUntilWritable(int fd, Clock deadline)
{
    for (;;) {
        const Clock start = now();
        if (start >= deadline)
            failThermalSerial(ErrorCase::timedOut);
        // Rounded up, because 0.4 ms cut down to 0 would make poll() return at once and the loop
        // spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - start);
        pollfd watched{fd, POLLOUT, 0};
        const int ready = ::poll(&watched, 1, int(left.count()));
        if (ready < 0) {
            // A signal interrupted the wait. The loop works out the remaining time anew, so
            // interruptions cannot extend the deadline.
            if (errno == EINTR)
                continue;
            failThermalSerial(ErrorCase::transmissionFailed);
        }
        // Checked before POLLOUT because poll() can report an error together with other flags.
        if (watched.revents & (POLLERR | POLLHUP | POLLNVAL))
            failThermalSerial(ErrorCase::transmissionFailed);
        // On a timeout the loop goes round once more and the test at its top reports timedOut.
        if (ready == 0 || !(watched.revents & POLLOUT))
            continue;
        // The rounded-up wait can end just past the deadline, so the time is checked again before
        // a write is allowed.
        if (now() < deadline)
            return;
        failThermalSerial(ErrorCase::timedOut);
    }
}

// Polls the number of bytes still queued in the kernel, since tcdrain() accepts no time limit.
// Each failure here is `uncertain`, because the whole ticket has already been written. An empty
// queue does not prove that the paper came out.
void drain(int fd, Clock deadline)
{
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0)
            failThermalSerial(ErrorCase::uncertain);
        if (queued == 0)
            return;
        if (now() >= deadline)
            failThermalSerial(ErrorCase::uncertain);
        // A blocking worker samples the line; nothing else waits on it.
        std::this_thread::sleep_for(kDrainSample);
    }
}

void transmit(const QByteArray& ticket, int fd, Clock deadline)
{
    qsizetype sent = 0;
    try {
        // write() may take only part of the data. If it accepts 600 of 1000 bytes, the next round
        // waits again and offers the remaining 400 from offset 600.
        while (sent < ticket.size()) {
            waitUntilWritable(fd, deadline);
            const ssize_t written = ::write(fd, ticket.constData() + sent, size_t(ticket.size() - sent));
            if (written > 0) {
                sent += written;
                continue;
            }
            // These cases are retried through waitUntilWritable(), which enforces the deadline.
            // Zero is tested first because errno means something only after a negative result.
            if (written == 0 || errno == EINTR || errno == EAGAIN)
                continue;
            failThermalSerial(ErrorCase::transmissionFailed);
        }
        drain(fd, deadline);
    } catch (const Error&) {
        // With nothing sent the original error stands and the ticket can be repeated. After the
        // first byte, even a timeout has to be reported as `uncertain`, as paper may have come
        // out; bytes still queued are thrown away first.
        if (sent == 0)
            throw;
        ::tcflush(fd, TCOFLUSH);
        failThermalSerial(ErrorCase::uncertain);
    }
}

// Runs `operation` with the open descriptor and the overall deadline. The descriptor is valid only
// during that call, because `port` closes it on return or on an exception.
template <class Operation>
void usePort(const QString& portID, const Profile& profile, const PortLister& ports, Operation operation)
{
    if (!profile.isValid())
        failThermalSerial(ErrorCase::invalidProfile);
    // Taken before listing, so a slow listing or opening uses up the same 8 s.
    const Clock deadline = now() + kOverallLimit;
    const std::vector<Port> listed = ports ? ports() : listPorts();
    // Only a port present in the current listing is opened, so a stored one that has been
    // unplugged ends as unavailable.
    const auto found = std::find_if(listed.begin(), listed.end(), [&](const Port& port) { return port.id == portID; });
    if (found == listed.end())
        failThermalSerial(ErrorCase::unavailable);
    OpenPort port(found->id);
    port.configure(profile);
    operation(port.descriptor(), deadline);
}

}  // namespace

QString describe(ErrorCase kind)
{
    switch (kind) {
    case ErrorCase::discoveryFailed:
        return QStringLiteral("El sistema no pudo consultar los puertos seriales.");
    case ErrorCase::unavailable:
        return QStringLiteral("El puerto no está disponible. Conecta o empareja la impresora y actualiza la lista.");
    case ErrorCase::accessDenied:
        return QStringLiteral("El sistema negó el acceso al puerto serial de la impresora.");
    case ErrorCase::busy:
        return QStringLiteral("El puerto serial de la impresora está ocupado.");
    case ErrorCase::invalidProfile:
        return QStringLiteral("Revisa la velocidad, los bits de datos y los bits de parada del puerto serial.");
    case ErrorCase::invalidTicket:
        return QStringLiteral("El ticket térmico no tiene un formato ESC/POS válido.");
    case ErrorCase::incompatibleDataBits:
        return QStringLiteral("El ticket tiene bytes incompatibles con un puerto de 7 bits. Revisa el perfil ESC/POS.");
    case ErrorCase::configurationFailed:
        return QStringLiteral("El puerto rechazó los parámetros seriales seleccionados.");
    case ErrorCase::timedOut:
        return QStringLiteral("El puerto no estuvo listo para recibir el ticket dentro del plazo.");
    case ErrorCase::transmissionFailed:
        return QStringLiteral("No se pudieron enviar datos al puerto serial de la impresora.");
    case ErrorCase::uncertain:
        return QStringLiteral("El envío por puerto serial quedó sin confirmar. Revisa el papel antes de repetirlo.");
    }
    return {};
}

bool Profile::isValid() const
{
    return speed(baudRate).has_value() && (dataBits == 7 || dataBits == 8) && (stopBits == 1 || stopBits == 2);
}

std::vector<Port> listPorts()
{
    return listPorts(QStringLiteral("/sys/class/tty"));
}

std::vector<Port> listPorts(const QString& sysClassTty)
{
    const QDir folder(sysClassTty);
    if (!folder.exists() || !folder.isReadable())
        failThermalSerial(ErrorCase::discoveryFailed);
    // Keyed by path so that the ports come out in path order, which the stable sort below keeps
    // for names the collator treats as equal, such as two that differ only in case.
    std::map<QString, Port> byPath;
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!acceptableName(name))
            continue;
        const std::optional<Port::Kind> kind = kindOfThermalSerial(sysClassTty, name);
        if (!kind)
            continue;
        const QString path = QStringLiteral("/dev/") + name;
        byPath[path] = Port{path, name, *kind};
    }
    std::vector<Port> ports;
    for (auto& [path, port] : byPath)
        ports.push_back(std::move(port));
    std::stable_sort(ports.begin(), ports.end(),
                     [](const Port& a, const Port& b) { return ZeltoThermalNames::standardLess(a.name, b.name); });
    return ports;
}

void verifyConnection(const QString& portID, const Profile& profile, const PortLister& ports)
{
    // Listing, opening and configuring are the check itself; no byte is written. What remains is
    // to make sure that it all finished in time.
    usePort(portID, profile, ports, [](int, Clock deadline) {
        if (now() >= deadline)
            failThermalSerial(ErrorCase::timedOut);
    });
}

void send(const QByteArray& ticket, const QString& portID, const Profile& profile, const PortLister& ports)
{
    // usePort() repeats this test, but it is needed here so that a bad profile is reported ahead
    // of a bad ticket and before dataBits is used.
    if (!profile.isValid())
        failThermalSerial(ErrorCase::invalidProfile);
    if (!ZeltoThermalTicketRule::accepts(ticket))
        failThermalSerial(ErrorCase::invalidTicket);
    // A 7-bit line would drop the top bit and print another character: 0xA4 would arrive as 0x24.
    // The cast is needed because char may be signed, and then no value would reach 0x80.
    if (profile.dataBits == 7 && std::any_of(ticket.begin(), ticket.end(), [](char c) { return uchar(c) >= 0x80; }))
        failThermalSerial(ErrorCase::incompatibleDataBits);
    usePort(portID, profile, ports, [&](int fd, Clock overall) {
        const Clock start = now();
        if (start >= overall)
            failThermalSerial(ErrorCase::timedOut);
        // Whichever limit ends first applies. If opening took 1 s, 7 s are left and the 5 s limit
        // counts; if it took 4 s, only 4 s remain.
        transmit(ticket, fd, std::min(start + Clock(kTransmitLimit), overall));
    });
}

}  // namespace ZeltoThermalSerial

std::string_view rawValue(ZeltoThermalSerial::Parity parity)
{
    return ZeltoThermalSerial::kParityRaw[size_t(parity)];
}

template <> std::optional<ZeltoThermalSerial::Parity> fromRaw<ZeltoThermalSerial::Parity>(std::string_view raw)
{
    return rawLookup<ZeltoThermalSerial::Parity>(ZeltoThermalSerial::kParityRaw, raw);
}

std::string_view rawValue(ZeltoThermalSerial::FlowControl flowControl)
{
    return ZeltoThermalSerial::kFlowRaw[size_t(flowControl)];
}

template <>
std::optional<ZeltoThermalSerial::FlowControl> fromRaw<ZeltoThermalSerial::FlowControl>(std::string_view raw)
{
    return rawLookup<ZeltoThermalSerial::FlowControl>(ZeltoThermalSerial::kFlowRaw, raw);
}

std::string_view rawValue(ZeltoThermalSerial::Port::Kind kind)
{
    return ZeltoThermalSerial::kKindRaw[size_t(kind)];
}

void writeJson(JsonStreamWriter& json, const ZeltoThermalSerial::Profile& profile)
{
    json.beginObject();
    json.key("baudRate");
    json.integer(profile.baudRate);
    json.key("dataBits");
    json.integer(profile.dataBits);
    json.key("stopBits");
    json.integer(profile.stopBits);
    json.key("parity");
    json.string(rawValue(profile.parity));
    json.key("flowControl");
    json.string(rawValue(profile.flowControl));
    json.endObject();
}

ZeltoThermalSerial::Profile storedSerialProfile(const JsonValue& json)
{
    using namespace ZeltoPrinterJson;
    const JsonValue& stored = object(json);
    const ZeltoThermalSerial::Profile defaults;
    // Each field takes its default when its key is missing. Rates and bit counts are not checked
    // here; usePort() refuses unsupported ones through isValid().
    ZeltoThermalSerial::Profile profile;
    profile.baudRate = integer(stored, "baudRate", defaults.baudRate);
    profile.dataBits = integer(stored, "dataBits", defaults.dataBits);
    profile.stopBits = integer(stored, "stopBits", defaults.stopBits);
    profile.parity = raw(stored, "parity", defaults.parity);
    profile.flowControl = raw(stored, "flowControl", defaults.flowControl);
    return profile;
}

/*
 * Covers the serial transport in two halves. Port discovery reads a made-up sysfs tree, and
 * sending and verifying run on a pseudo-terminal, with a lister handed in that names its path as
 * the one port available. The tests follow the order the transport has to keep: profile and ticket
 * are judged first, then the port is looked up and opened, and the line settings are put back
 * afterwards, also when the write fails.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PrintingTestSupport.h"
#include "printing/ZeltoThermalSerial.h"
#include "support/PtyPair.h"
#include "support/TestChild.h"

using namespace PrintingTest;
using ZeltoThermalSerial::Port;
using SerialErrorCase = ZeltoThermalSerial::ErrorCase;

namespace {

// Reduces a call to its failure case, or to nothing when it succeeded. Exceptions of another type
// go on to the test framework.
std::optional<SerialErrorCase> serialFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZeltoThermalSerial::Error& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Takes the path by value, because the returned lister outlives the call.
ZeltoThermalSerial::PortLister only(const QString& path)
{
    return [path] { return std::vector<Port>{{path, QStringLiteral("pts"), Port::Kind::usb}}; };
}

// A sysfs tty class folder: entries are links to device folders, some of
// which have a "device" link of their own.
class FakeSysfs {
public:
    FakeSysfs() { QDir(m_root.path()).mkpath(QStringLiteral("class/tty")); }
    QString ttyFolder() const { return m_root.path() + QStringLiteral("/class/tty"); }
    // Builds the two links that discovery follows: class/tty/NAME leads to the entry, and the
    // entry's "device" leads into devices/. Without a device the second link is missing, as with
    // rfcomm0 or tty1. The text of the device path matters, since the test expects the port's kind
    // to follow from it.
    void add(const QString& name, const std::optional<QString>& device)
    {
        const QString entry = m_root.path() + QStringLiteral("/virtual/") + name;
        QDir().mkpath(entry);
        if (device) {
            const QString target = m_root.path() + QStringLiteral("/devices/") + *device;
            QDir().mkpath(target);
            QFile::link(target, entry + QStringLiteral("/device"));
        }
        QFile::link(entry, ttyFolder() + u'/' + name);
    }

private:
    QTemporaryDir m_root;
};

termios settingsOf(int fd)
{
    termios now{};
    ::tcgetattr(fd, &now);
    return now;
}

// Covers the flags and both speeds field by field; comparing the raw bytes would also take in
// padding.
bool same(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
           && ::cfgetospeed(&a) == ::cfgetospeed(&b) && ::cfgetispeed(&a) == ::cfgetispeed(&b);
}

}  // namespace

// Opens the port as an ordinary user would; exits 100 + the failure case.
ZELTO_TEST_CHILD(verifySerialAsNobody)
{
    // The group goes first, because a process that has given up root may no longer change it. The
    // 1 returned here cannot be mistaken for a failure case, as those start at 100.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return 1;
    const std::optional<SerialErrorCase> failure =
        serialFailure([&] { ZeltoThermalSerial::verifyConnection(arguments[0], {}, only(arguments[0])); });
    return failure ? 100 + int(*failure) : 0;
}

TEST(ZeltoThermalSerial, ListsDevicePortsAndBluetoothLinksInNameOrder)
{
    FakeSysfs sysfs;
    sysfs.add(QStringLiteral("ttyUSB0"), QStringLiteral("pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0"));
    sysfs.add(QStringLiteral("ttyACM10"), QStringLiteral("pci0000:00/usb1/1-2/1-2:1.0"));
    sysfs.add(QStringLiteral("ttyACM2"), QStringLiteral("pci0000:00/usb1/1-3/1-3:1.0"));
    // ttyS0 hangs on the platform's serial8250 device and is left out, while ttyS4 below it has a
    // device of its own and is listed.
    sysfs.add(QStringLiteral("ttyS0"), QStringLiteral("platform/serial8250"));
    sysfs.add(QStringLiteral("ttyS4"), QStringLiteral("pnp0/00:05"));
    // Its path runs through usb1 as well as bluetooth, and the expected kind is bluetooth, so that
    // test has to come before the one for USB.
    sysfs.add(QStringLiteral("ttyBT0"), QStringLiteral("pci0000:00/usb1/1-4/bluetooth/hci0/hci0:12"));
    sysfs.add(QStringLiteral("rfcomm0"), std::nullopt);
    sysfs.add(QStringLiteral("tty1"), std::nullopt);
    sysfs.add(QStringLiteral("ptmx"), std::nullopt);

    // Digits are ordered as numbers, which puts ttyACM2 ahead of ttyACM10. rfcomm0 is listed
    // although it has no device link, unlike tty1 and ptmx.
    const std::vector<Port> expected{
        {QStringLiteral("/dev/rfcomm0"), QStringLiteral("rfcomm0"), Port::Kind::bluetooth},
        {QStringLiteral("/dev/ttyACM2"), QStringLiteral("ttyACM2"), Port::Kind::usb},
        {QStringLiteral("/dev/ttyACM10"), QStringLiteral("ttyACM10"), Port::Kind::usb},
        {QStringLiteral("/dev/ttyBT0"), QStringLiteral("ttyBT0"), Port::Kind::bluetooth},
        {QStringLiteral("/dev/ttyS4"), QStringLiteral("ttyS4"), Port::Kind::serial},
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("ttyUSB0"), Port::Kind::usb},
    };
    EXPECT_EQ(ZeltoThermalSerial::listPorts(sysfs.ttyFolder()), expected);
    EXPECT_EQ(serialFailure([] { ZeltoThermalSerial::listPorts(QStringLiteral("/nonexistent/class/tty")); }),
              SerialErrorCase::discoveryFailed);
    EXPECT_NO_THROW(ZeltoThermalSerial::listPorts());
}

TEST(ZeltoThermalSerial, RefusesBeforeTouchingAnyPort)
{
    struct Row {
        const char* name;
        std::function<void(ZeltoThermalSerial::Profile&)> change;
        QByteArray ticket;
        std::optional<SerialErrorCase> failure;
    };
    // The last row's ticket starts with ESC @ and is long enough, so it passes the ticket check;
    // only the byte 0xA4, which does not fit into 7 bits, stands in its way.
    const std::vector<Row> rows{
        {"14400 baud", [](auto& p) { p.baudRate = 14400; }, ticketOf(10), SerialErrorCase::invalidProfile},
        {"6 data bits", [](auto& p) { p.dataBits = 6; }, ticketOf(10), SerialErrorCase::invalidProfile},
        {"3 stop bits", [](auto& p) { p.stopBits = 3; }, ticketOf(10), SerialErrorCase::invalidProfile},
        {"2 bytes", [](auto&) {}, QByteArray("\x1b@"), SerialErrorCase::invalidTicket},
        {"65,537 bytes", [](auto&) {}, ticketOf(65'537), SerialErrorCase::invalidTicket},
        {"not ESC @", [](auto&) {},
         QByteArray("\x1b"
                    "A12"),
         SerialErrorCase::invalidTicket},
        {"7 data bits with a byte of 0x80 or above", [](auto& p) { p.dataBits = 7; }, QByteArray("\x1b@\xA4\n"),
         SerialErrorCase::incompatibleDataBits},
    };
    // Set as soon as the port list is asked for, which is the transport's first step towards a
    // port.
    bool touched = false;
    const ZeltoThermalSerial::PortLister watching = [&] {
        touched = true;
        return std::vector<Port>{};
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZeltoThermalSerial::Profile profile;
        row.change(profile);
        EXPECT_EQ(serialFailure(
                      [&] { ZeltoThermalSerial::send(row.ticket, QStringLiteral("/dev/ttyUSB0"), profile, watching); }),
                  row.failure);
    }
    EXPECT_FALSE(touched);
    ZeltoThermalSerial::Profile slow;
    slow.baudRate = 14400;
    EXPECT_EQ(
        serialFailure([&] { ZeltoThermalSerial::verifyConnection(QStringLiteral("/dev/ttyUSB0"), slow, watching); }),
        SerialErrorCase::invalidProfile);
    EXPECT_FALSE(touched);
    // With a valid profile the lister is finally asked, and its empty list makes the port
    // unavailable.
    EXPECT_EQ(
        serialFailure([&] { ZeltoThermalSerial::verifyConnection(QStringLiteral("/dev/ttyUSB0"), {}, watching); }),
        SerialErrorCase::unavailable);
    // Being listed is not enough: /dev/null opens but is not a terminal.
    EXPECT_EQ(serialFailure([&] {
                  ZeltoThermalSerial::verifyConnection(QStringLiteral("/dev/null"), {},
                                                       only(QStringLiteral("/dev/null")));
              }),
              SerialErrorCase::unavailable);
}

TEST(ZeltoThermalSerial, WritesTheTicketAndGivesTheLineSettingsBack)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    // Read through the terminal side that PtyPair keeps open, so the same line can be looked at
    // again after the transport has closed its own descriptor.
    const termios before = settingsOf(pty.terminal());
    ZeltoThermalSerial::Profile profile;
    profile.baudRate = 115200;
    profile.parity = ZeltoThermalSerial::Parity::even;
    profile.flowControl = ZeltoThermalSerial::FlowControl::hardware;
    const QByteArray ticket = ticketOf(3000);
    ZeltoThermalSerial::send(ticket, pty.path(), profile, only(pty.path()));
    EXPECT_EQ(pty.read(ticket.size()), ticket);
    EXPECT_TRUE(same(settingsOf(pty.terminal()), before));

    ZeltoThermalSerial::Profile sevenBits;
    sevenBits.dataBits = 7;
    sevenBits.stopBits = 2;
    sevenBits.flowControl = ZeltoThermalSerial::FlowControl::software;
    ZeltoThermalSerial::verifyConnection(pty.path(), sevenBits, only(pty.path()));
    // All three bytes, 0x1B, 0x40 and 0x41, fit into 7 bits. Three is also the shortest length
    // taken, since two are refused. Reading exactly these bytes next shows that verifying wrote
    // nothing.
    ZeltoThermalSerial::send(QByteArray("\x1b@A"), pty.path(), sevenBits, only(pty.path()));
    EXPECT_EQ(pty.read(3), QByteArray("\x1b@A"));
    EXPECT_TRUE(same(settingsOf(pty.terminal()), before));
}

TEST(ZeltoThermalSerial, APortNobodyReadsLeavesTheTicketUncertainAndDiscarded)
{
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    const termios before = settingsOf(pty.terminal());
    // The largest ticket accepted, and more than the pseudo-terminal buffers while nobody reads,
    // so the write has to stall partway.
    const QByteArray ticket = ticketOf(65'536);
    EXPECT_EQ(serialFailure([&] { ZeltoThermalSerial::send(ticket, pty.path(), {}, only(pty.path())); }),
              SerialErrorCase::uncertain);
    // What got through must be a beginning of the ticket, cut short but not altered. It may
    // already be on paper, hence "uncertain" and not a plain failure.
    const QByteArray arrived = pty.readAvailable();
    EXPECT_LT(arrived.size(), ticket.size());
    EXPECT_TRUE(ticket.startsWith(arrived));
    EXPECT_TRUE(same(settingsOf(pty.terminal()), before));
    EXPECT_TRUE(ZeltoThermalSerial::Error(SerialErrorCase::uncertain).mayHavePrinted());
}

TEST(ZeltoThermalSerial, APortHeldExclusivelyIsBusyForASecondOpener)
{
    // Linux lets a privileged process open a terminal despite TIOCEXCL, so the refusal only shows
    // for an ordinary user, and changing to one takes root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the second opener runs as another user, which needs root";
    PtyPair pty;
    ASSERT_TRUE(pty.isOpen());
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    const int holder = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    EXPECT_EQ(TestChild::run(QStringLiteral("verifySerialAsNobody"), {pty.path()}), 100 + int(SerialErrorCase::busy));
    ::ioctl(holder, TIOCNXCL);
    ::close(holder);
    // The same child succeeds once the hold is released, so the earlier refusal came from the
    // exclusive mode and not from the user's rights.
    EXPECT_EQ(TestChild::run(QStringLiteral("verifySerialAsNobody"), {pty.path()}), 0);
}

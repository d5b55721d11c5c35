#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "entry/ZeltoSystemCameraAccess.h"

namespace {

using Status = ZeltoCameraAccess::Status;

// Denial needs a node this user may not open, which root always may: here
// only the cases that allow the camera, the denial being the device nodes'.
TEST(SystemCameraAccess, NoVideoNodeOrOneThatOpensAllowsTheCamera)
{
    struct Case {
        const char* name;
        QStringList nodes;
    };
    const Case cases[] = {
        {"no video node", {QStringLiteral("audio0")}},
        {"a node that opens", {QStringLiteral("video0"), QStringLiteral("video1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir devices;
        for (const QString& node : c.nodes) {
            QFile file(QDir(devices.path()).filePath(node));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ZeltoSystemCameraAccess access(devices.path());
        EXPECT_EQ(access.status(), Status::authorized);
    }
}

// A node no one may open whatever its permissions (an immutable file, which
// root cannot open for writing either: EPERM) restricts the camera; where
// the file system keeps no such flag there is nothing to try.
TEST(SystemCameraAccess, ANodeRefusedAboveItsPermissionsRestrictsTheCamera)
{
    QTemporaryDir devices;
    QFile node(QDir(devices.path()).filePath(QStringLiteral("video0")));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    const int fd = ::open(QFile::encodeName(node.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                           && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    // The flag comes off again, also when the test fails, so that the folder
    // can be removed.
    const std::unique_ptr<int, void (*)(int*)> cleared(new int(fd), [](int* open) {
        int kept = 0;
        if (::ioctl(*open, FS_IOC_GETFLAGS, &kept) == 0) {
            kept &= ~FS_IMMUTABLE_FL;
            ::ioctl(*open, FS_IOC_SETFLAGS, &kept);
        }
        ::close(*open);
        delete open;
    });
    if (!immutable)
        GTEST_SKIP() << "no immutable flag on this file system or for this user";
    ZeltoSystemCameraAccess access(devices.path());
    EXPECT_EQ(access.status(), Status::restricted);
}

}  // namespace

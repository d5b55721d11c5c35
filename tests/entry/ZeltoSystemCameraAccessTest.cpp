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

}  // namespace

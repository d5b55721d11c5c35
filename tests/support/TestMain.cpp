#include <cstring>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/ZeltoDeferredRelease.h"
#include "support/TestChild.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoWheelRule.h"
#include "ui/ZeltoWindowFrame.h"

namespace {

// The smallest screen the program is made for, whose windows have no frame
// (as on a display without a window manager). The offscreen platform's own
// screen is too small for a register window of its minimum size.
constexpr const char* kScreen = R"({"windowFrameMargins": false, "screens": [{"name": "zelto-test", "x": 0, "y": 0,
    "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0}]})";

}  // namespace

// Every suite runs under a QApplication on the offscreen platform, with the
// program's own wheel, window frame and scroll area rules, on a screen of
// 1024 × 768, with the XDG folders pointed at a private temporary folder so
// no test reads or writes the user's real data or settings.
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Children of cross-process tests inherit the parent's folders.
    std::unique_ptr<QTemporaryDir> home;
    if (!qEnvironmentVariableIsSet("ZELTO_TEST_HOME")) {
        home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zelto-test-XXXXXX"));
        qputenv("ZELTO_TEST_HOME", home->path().toUtf8());
    }
    const QByteArray root = qgetenv("ZELTO_TEST_HOME");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(QString::fromUtf8(root + "/runtime"));
    // Every temporary folder made from here on, by a test, the program's
    // code under it or a child process, is made inside the home, which goes
    // with everything in it when the suite ends, also after a failure or a
    // child killed in the middle of its work.
    qputenv("TMPDIR", root + "/tmp");
    QDir().mkpath(QString::fromUtf8(root + "/tmp"));
    // The private print server's backends run as "lp" and must pass through
    // the home to their folder in it; nobody else may list either.
    const QFileDevice::Permissions passable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (home) {
        QFile::setPermissions(home->path(), passable);
        QFile::setPermissions(QString::fromUtf8(root + "/tmp"), passable);
    }
    QFile::setPermissions(QString::fromUtf8(root + "/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QByteArray screen = root + "/screen.json";
        QFile file(QString::fromUtf8(screen));
        if (file.open(QIODevice::WriteOnly) && file.write(kScreen) > 0) {
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen);
        }
    }

    if (argc >= 3 && std::strcmp(argv[1], TestChild::kArgument) == 0) {
        if (TestChild::runsWithoutApplication(argv[2])) {
            QStringList arguments;
            for (int index = 3; index < argc; ++index)
                arguments << QString::fromLocal8Bit(argv[index]);
            return TestChild::runRegistered(argv[2], arguments);
        }
        QApplication app(argc, argv);
        ZeltoWheelRule::install();
        ZeltoWindowFrame::install();
        ZeltoTabOrder::install();
        return TestChild::runRegistered(argv[2], QCoreApplication::arguments().mid(3));
    }

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ZeltoWheelRule::install();
    ZeltoWindowFrame::install();
    ZeltoTabOrder::install();
    const int result = RUN_ALL_TESTS();
    // A business let go is closed on a worker, whose closing would race the
    // home's removal for its files.
    ZeltoDeferredRelease::settle();
    return result;
}

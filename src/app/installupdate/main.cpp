// The helper that installs a verified update as root (ZeltoInstallHelper).
// pkexec runs it, after the administrator's password, with the update
// channel and the feed's signed answer as arguments and the package on
// standard input; it answers with its exit status alone. It takes nothing
// else from the user who started it: no path, no key, no environment
// (pkexec clears it), no option. The key it checks the feed with and the
// build it must be newer than are the ones it was built with, never a
// staging run's.

#include <variant>

#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "admin/updates/ZeltoInstallHelper.h"
#include "admin/updates/ZeltoMacUpdates.h"
#include "admin/updates/ZeltoPackageKitInstaller.h"
#include "platform/ZeltoAppInfo.h"

#ifndef ZELTO_UPDATE_PUBLIC_KEY
#error "ZELTO_UPDATE_PUBLIC_KEY must name the update channel's key (empty: the helper installs nothing)"
#endif
#ifndef ZELTO_BUILD_NUMBER
#error "ZELTO_BUILD_NUMBER must name this build's number"
#endif

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (::geteuid() != 0)
        return ZeltoInstallHelper::failed;
    const std::optional<ZeltoMacUpdates> trusted =
        ZeltoMacUpdates::fromValues(QStringLiteral(ZELTO_UPDATE_PUBLIC_KEY),
                                    QString::fromLatin1(ZeltoAppInfo::kShortVersion), QStringLiteral(ZELTO_BUILD_NUMBER));
    const auto checked = ZeltoInstallHelper::request(QCoreApplication::arguments().mid(1), trusted);
    if (const auto* refusal = std::get_if<ZeltoInstallHelper::Status>(&checked))
        return *refusal;
#ifdef ZELTO_INSTALL_HELPER_FOLDER_BESIDE
    // A test build keeps its copies in a folder beside itself.
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/" ZELTO_INSTALL_HELPER_FOLDER_BESIDE);
#else
    const QString folder = QString::fromLatin1(ZeltoInstallHelper::kFolder);
#endif
    ZeltoPackageKitInstaller packageKit;
    return QCoro::waitFor(ZeltoInstallHelper::run(STDIN_FILENO, std::get<ZeltoInstallHelper::Request>(checked), folder,
                                                  [&packageKit](QString path) { return packageKit.install(path); }));
}

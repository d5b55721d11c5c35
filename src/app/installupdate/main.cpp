// The helper that installs a verified update as root (ZeltoInstallHelper).
// pkexec runs it, after the administrator's password, with the signed size,
// SHA-256 and file name as arguments and the package on standard input; it
// answers with its exit status alone. It takes nothing else from the user
// who started it: no path, no environment (pkexec clears it), no option.

#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "admin/updates/ZeltoInstallHelper.h"
#include "admin/updates/ZeltoPackageKitInstaller.h"

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (::geteuid() != 0)
        return ZeltoInstallHelper::failed;
    const std::optional<ZeltoInstallHelper::Request> request =
        ZeltoInstallHelper::request(QCoreApplication::arguments().mid(1));
    if (!request)
        return ZeltoInstallHelper::usage;
    ZeltoPackageKitInstaller packageKit;
    return QCoro::waitFor(ZeltoInstallHelper::run(STDIN_FILENO, *request,
                                                  QString::fromLatin1(ZeltoInstallHelper::kFolder),
                                                  [&packageKit](QString path) { return packageKit.install(path); }));
}

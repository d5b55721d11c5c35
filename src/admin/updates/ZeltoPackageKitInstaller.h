#pragma once

#include <cstdint>

#include <QDBusConnection>

#include "admin/updates/ZeltoPackageInstaller.h"

// PackageKit on the system bus: one transaction, InstallFiles with the
// flags given (none in the helper: "only-trusted" would refuse every local
// package, whose authenticity is the signed manifest and its digest; no
// reinstall, no downgrade). PackageKit and its apt backend read the package
// by its path, as root, after resolving it (apt calls realpath): only a path
// that no process of the user can change may be given, which is why the
// helper (ZeltoInstallHelper) hands it the copy in its own root-only folder.
// Run by root, no password is asked; by anyone else, polkit asks for it.
class ZeltoPackageKitInstaller final {
public:
    using Outcome = ZeltoPackageInstaller::Outcome;
    // PackageKit's transaction flag that only checks whether it could.
    static constexpr uint64_t kSimulate = uint64_t(1) << 2;

    explicit ZeltoPackageKitInstaller(QDBusConnection bus = QDBusConnection::systemBus(), uint64_t flags = 0);

    // Throws ZeltoMacUpdateError::installFailed or ::noInstaller.
    QCoro::Task<Outcome> install(QString path);

private:
    QDBusConnection m_bus;
    uint64_t m_flags;
};

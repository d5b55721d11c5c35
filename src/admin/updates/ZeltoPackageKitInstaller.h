#pragma once

#include <cstdint>

#include <QDBusConnection>

#include "admin/updates/ZeltoPackageInstaller.h"

// PackageKit on the system bus: one transaction, InstallFiles with the
// flags given (none in the program: "only-trusted" would refuse every local
// package, whose authenticity is the signed manifest and its digest; no
// reinstall, no downgrade). PackageKit asks polkit, which shows the
// desktop's password dialog.
class ZeltoPackageKitInstaller final : public ZeltoPackageInstaller {
public:
    // PackageKit's transaction flag that only checks whether it could.
    static constexpr uint64_t kSimulate = uint64_t(1) << 2;

    explicit ZeltoPackageKitInstaller(QDBusConnection bus = QDBusConnection::systemBus(), uint64_t flags = 0);

    QCoro::Task<Outcome> install(QString path) override;

private:
    QDBusConnection m_bus;
    uint64_t m_flags;
};

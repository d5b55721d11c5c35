#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Hands a verified Debian package to the system's installer, which asks
// the administrator's password. The real one is ZeltoPackageKitInstaller.
class ZeltoPackageInstaller {
public:
    enum class Outcome {
        installed,
        // The password dialog was closed without an answer: nothing to say.
        dismissed,
    };

    virtual ~ZeltoPackageInstaller() = default;
    // Throws ZeltoMacUpdateError::installFailed or ::noInstaller.
    virtual QCoro::Task<Outcome> install(QString path) = 0;
};

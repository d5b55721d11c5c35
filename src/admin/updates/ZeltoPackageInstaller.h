#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/updates/ZeltoMacRelease.h"

// Hands a verified Debian package to the system's installer, which asks
// the administrator's password. The real one is ZeltoPkexecInstaller.
class ZeltoPackageInstaller {
public:
    enum class Outcome {
        installed,
        // The password dialog was closed without an answer: nothing to say.
        dismissed,
    };

    virtual ~ZeltoPackageInstaller() = default;
    // `descriptor`: the package, open for reading at its start and verified
    // against `release`; the caller keeps it open until this returns. What
    // is installed is what is read from it, never what a path names later.
    // Throws ZeltoMacUpdateError::installFailed or ::noInstaller, and
    // ::incompletePackage when the bytes that reached the installer are not
    // the signed ones.
    virtual QCoro::Task<Outcome> install(int descriptor, ZeltoMacRelease release) = 0;
};

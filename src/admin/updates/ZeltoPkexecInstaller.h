#pragma once

#include <QString>

#include "admin/updates/ZeltoPackageInstaller.h"

// The program's install helper (ZeltoInstallHelper) run as root through
// pkexec, which shows the desktop's password dialog: its arguments are the
// channel and the feed's signed answer, which it verifies again, its
// standard input the package the program opened and verified, so that what
// root installs is those bytes, checked against the signed release in a
// folder of root's alone, never a path of the user's.
class ZeltoPkexecInstaller final : public ZeltoPackageInstaller {
public:
    // pkexec and the helper where the package installs them.
    static constexpr const char* kPkexec = "/usr/bin/pkexec";
    static QString helper();

    // `program` is run with `helper` and the release's arguments.
    explicit ZeltoPkexecInstaller(QString program = QString::fromLatin1(kPkexec), QString helperPath = helper());

    QCoro::Task<Outcome> install(int descriptor, ZeltoMacRelease release) override;

private:
    QString m_program;
    QString m_helper;
};

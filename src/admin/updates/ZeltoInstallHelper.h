#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "admin/updates/ZeltoMacRelease.h"
#include "admin/updates/ZeltoPackageInstaller.h"

// What the program's install helper does as root (quembino-zelto-install-
// update, run through pkexec, which asks the administrator's password).
//
// Why a helper at all: PackageKit's InstallFiles takes a path, and root
// reads the package by that path (its apt backend even resolves it with
// realpath first) after the password dialog, however long that stays open.
// Every folder and file the user can make, the user's other processes can
// change: a path under the user's cache can be renamed over, a file written
// into, and a path through /proc/<pid>/fd or /proc/<pid>/root is resolved
// by apt to another file, named by the user. So the helper is handed the
// bytes, not a path: its standard input is the package the program opened
// and verified. It copies them into a fresh folder of its own under
// kFolder, which root alone can write, checks the size and SHA-256 of that
// copy as PackageKit will read it, and only then gives PackageKit the
// copy's path. Bytes changed anywhere on the way are refused before root
// installs anything; nothing a process of the user can reach is read after
// the check.
struct ZeltoInstallHelper {
    // The helper's exit statuses; pkexec's own are 126 (the password dialog
    // dismissed) and 127 (not authorized).
    enum Status : int {
        installed = 0,
        usage = 2,
        // The bytes received are not the signed package.
        mismatch = 3,
        failed = 4,
        noInstaller = 5,
    };

    // Where the helper keeps its copies: a folder of root's alone.
    static constexpr const char* kFolder = "/var/cache/quembino-zelto";

    // What the program asks for: the signed size, SHA-256 and file name.
    struct Request {
        int64_t size = 0;
        QString sha256;
        QString fileName;
    };
    // The helper's arguments for `release`, and the request read back from
    // them: exactly three, the size a decimal of 1 to kLargestPackage, the
    // digest 64 lowercase hex digits, the name a plain ".deb" file name.
    // Nothing for anything else.
    static QStringList arguments(const ZeltoMacRelease& release);
    static std::optional<Request> request(const QStringList& arguments);

    using Install = std::function<QCoro::Task<ZeltoPackageInstaller::Outcome>(QString path)>;
    // Reads the package from `input` into a new folder under `folder`
    // (made 0700 when missing; it must be a folder, not a link, of this
    // user's, that no one else may write), verifies the copy there and
    // hands its path to `install`; the copy and its folder are removed
    // whatever happens. Returns a Status.
    static QCoro::Task<int> run(int input, Request request, QString folder, Install install);
    // What the program makes of the helper's status: installed, or the
    // error the pane shows (incompletePackage for a mismatch).
    static ZeltoPackageInstaller::Outcome outcome(int status);
};

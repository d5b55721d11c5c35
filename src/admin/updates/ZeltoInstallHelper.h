#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "admin/updates/ZeltoMacRelease.h"
#include "admin/updates/ZeltoMacUpdates.h"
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
//
// Any process of the user may start the helper through pkexec, and the
// dialog it shows names a verified update: so the helper believes nothing
// its caller says. Its arguments are the feed's signed answer itself, whose
// signature it checks with the key it was built with; the size, digest and
// name of the package come from that signed release, which must be newer
// than the build the helper belongs to. A caller can at most have root
// install a genuine release newer than the one installed.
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
        // The feed is not signed with the helper's key (or the helper was
        // built without one).
        notSigned = 6,
        // Signed, but not a release of this program for this computer.
        foreign = 7,
        // Signed, but not newer than the build installed.
        notNewer = 8,
        // Newer, but for a later Debian release than this system's.
        unsupportedSystem = 9,
    };

    // Where the helper keeps its copies: a folder of root's alone.
    static constexpr const char* kFolder = "/var/cache/quembino-zelto";

    // What the helper installs: the signed size, SHA-256 and file name.
    struct Request {
        int64_t size = 0;
        QString sha256;
        QString fileName;
    };
    // The helper's arguments for `release`: its channel and the feed's
    // answer it was read from, in Base64.
    static QStringList arguments(const ZeltoMacRelease& release);
    // The request the signed feed in `arguments` makes, checked as the
    // program checks it, under `trusted` (the key, build, architecture and
    // Debian release the helper was built for and runs on): exactly two
    // arguments, a channel and strict Base64 of at most the feed's limit,
    // else usage; then notSigned, foreign, notNewer or unsupportedSystem.
    // Nothing is trusted without `trusted`: every feed is notSigned.
    static std::variant<Request, Status> request(const QStringList& arguments,
                                                 const std::optional<ZeltoMacUpdates>& trusted);

    using Install = std::function<QCoro::Task<ZeltoPackageInstaller::Outcome>(QString path)>;
    // Reads the package from `input` into a new folder under `folder`
    // (made 0700 when missing; it must be a folder, not a link, of this
    // user's, that no one else may write), verifies the copy there and
    // hands its path to `install`; the copy and its folder are removed
    // whatever happens. Returns a Status.
    static QCoro::Task<int> run(int input, Request request, QString folder, Install install);
    // What the program makes of the helper's status for `release`:
    // installed, or the error the pane shows (incompletePackage for a
    // mismatch).
    static ZeltoPackageInstaller::Outcome outcome(int status, const ZeltoMacRelease& release);
};

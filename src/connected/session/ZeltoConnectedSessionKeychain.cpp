/*
 * Keeps the saved session in a credential backing and uses a marker file to record a sign-out.
 * Each public operation runs inside withLock(), which prepares the folder, takes the lock and
 * passes the marker's path to the body; the functions ending in Locked rely on that lock being
 * held. Loading looks at the marker before the backing, saving writes the item and then removes
 * the marker, and clearing does the reverse, so an interrupted change ends signed out.
 */
#include "connected/session/ZeltoConnectedSessionKeychain.h"

#include <cerrno>
#include <sys/stat.h>

#include <QDir>

#include "connected/session/ZeltoConnectedKeychainItem.h"
#include "connected/session/ZeltoConnectedSessionError.h"
#include "platform/ZeltoAppInfo.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"

using SessionError = ZeltoConnectedSessionError;

namespace {

const char* const kLockName = "store.lock";
const char* const kMarkerName = "signed-out";
const QByteArray kMarkerContent("signed-out\n");

// The store's own folders inside the data folder.
QString ownFolders(const QString& identifier)
{
    return identifier + QStringLiteral("/Connected Session");
}

}  // namespace

ZeltoConnectedSessionKeychain::ZeltoConnectedSessionKeychain()
    : ZeltoConnectedSessionKeychain(std::make_shared<ZeltoConnectedKeychainItem>(ZeltoConnectedKeychainItem::serviceFor(
                                        QString::fromLatin1(ZeltoAppInfo::kBundleIdentifier))),
                                    std::nullopt, QString::fromLatin1(ZeltoAppInfo::kBundleIdentifier))
{
}

ZeltoConnectedSessionKeychain::ZeltoConnectedSessionKeychain(
    std::shared_ptr<ZeltoConnectedSessionCredentialBacking> backing, std::optional<QString> directory, QString identifier)
    : m_backing(std::move(backing)), m_directory(std::move(directory)), m_identifier(std::move(identifier))
{
}

QString ZeltoConnectedSessionKeychain::directory() const
{
    if (m_directory)
        return *m_directory;
    return ZeltoPaths::applicationSupport() + QLatin1Char('/') + ownFolders(m_identifier);
}

// The frame of every operation: the folder, the lock taken without waiting,
// the body, the lock released whatever the body did. Failures to get the
// lock say nothing of why: the platform's errors stay inside.
template <typename Body>
auto ZeltoConnectedSessionKeychain::withLock(Body&& body)
{
    const QString folder = directory();
    // Declared outside the try block so that the lock lives until the function returns or the body
    // throws.
    std::optional<ZeltoLockFile> lock;
    try {
        if (m_directory) {
            ZeltoFiles::ensureFolder(*m_directory);
        } else {
            // With an empty base, directory() would yield a path starting at the file system's
            // root.
            if (ZeltoPaths::applicationSupport().isEmpty())
                throw SessionError::secureStore();
            ZeltoFiles::ensureFolder(ZeltoPaths::applicationSupport(), ownFolders(m_identifier));
        }
        lock = ZeltoLockFile::tryAcquire(folder + QLatin1Char('/') + QLatin1String(kLockName));
    } catch (const ZeltoFileError&) {
        throw SessionError::secureStore();
    }
    if (!lock)
        throw SessionError::secureStore();
    return body(folder + QLatin1Char('/') + QLatin1String(kMarkerName));
}

std::optional<ZeltoConnectedSavedSession> ZeltoConnectedSessionKeychain::loadLocked(const QString& marker)
{
    // lstat does not follow links, so even a dangling link under the marker's name counts as a
    // sign-out.
    struct stat status {};
    if (::lstat(QFile::encodeName(marker).constData(), &status) == 0)
        return std::nullopt;
    // Only ENOENT proves that there is no marker. After another error, such as a denied
    // permission, a sign-out can't be ruled out, so the item is not read.
    if (errno != ENOENT)
        throw SessionError::secureStore();
    const std::optional<QByteArray> bytes = m_backing->read();
    if (!bytes)
        return std::nullopt;
    // Checked before parsing: 16384 bytes still pass, 16385 do not.
    if (bytes->size() > kMaximumBytes)
        throw SessionError::corruptSession();
    // Parse, field and version failures all become corruptSession, the one kind that
    // clearCorruptSession() acts on.
    try {
        return ZeltoConnectedJson::fromJson<ZeltoConnectedSavedSession>(parseJson(*bytes));
    } catch (...) {
        throw SessionError::corruptSession();
    }
}

void ZeltoConnectedSessionKeychain::saveLocked(const ZeltoConnectedSavedSession& session, const QString& marker)
{
    const QByteArray bytes = writeJsonBytes(toJson(session));
    // The same limit as in loadLocked(), applied before the write, so an item too large to load
    // never replaces a good one.
    if (bytes.size() > kMaximumBytes)
        throw SessionError::corruptSession();
    m_backing->write(bytes);
    // The new item is in place before the marker goes: a crash in between
    // leaves this computer signed out, never with a resurrected session.
    try {
        ZeltoFiles::remove(marker);
    } catch (const ZeltoFileError&) {
        throw SessionError::signOutMarker();
    }
}

void ZeltoConnectedSessionKeychain::clearLocked(const QString& marker)
{
    // The marker is durable before the item goes: a crash in between leaves
    // the old item behind a marker, which load() ignores.
    bool marked = false;
    try {
        ZeltoFiles::replaceAtomically(marker, kMarkerContent);
        marked = true;
    } catch (const ZeltoFileError&) {
    }
    // Without a marker, removing the item is the remaining way to sign out, so it is still tried.
    // The caller gets signOutMarker even if that removal succeeds.
    if (!marked) {
        try {
            m_backing->remove();
        } catch (...) {
        }
        throw SessionError::signOutMarker();
    }
    // If this throws, the marker is already in place and later loads still return nothing.
    m_backing->remove();
}

std::optional<ZeltoConnectedSavedSession> ZeltoConnectedSessionKeychain::load()
{
    return withLock([this](const QString& marker) { return loadLocked(marker); });
}

void ZeltoConnectedSessionKeychain::replace(const std::optional<ZeltoConnectedSavedSession>& expected,
                                            const std::optional<ZeltoConnectedSavedSession>& replacement)
{
    withLock([&](const QString& marker) {
        // Read under the same lock as the write, so no other instance can change the session
        // between comparison and update. A corrupt item throws here and is not overwritten;
        // clearCorruptSession() has to run first.
        const auto current = loadLocked(marker);
        if (current != expected)
            throw SessionError::staleSession();
        // Signing out writes the marker even when nothing was stored. A replacement equal to
        // `expected` touches neither the item nor the marker.
        if (!replacement)
            clearLocked(marker);
        else if (replacement != expected)
            saveLocked(*replacement, marker);
        return 0;
    });
}

void ZeltoConnectedSessionKeychain::clearCorruptSession()
{
    withLock([&](const QString& marker) {
        try {
            loadLocked(marker);
        } catch (const ZeltoConnectedSessionError& error) {
            if (error.kind() != SessionError::Case::corruptSession)
                throw;
            clearLocked(marker);
            return 0;
        }
        // Reached when loading succeeded, also when it found nothing or a sign-out marker. It
        // stands outside the try block, so the handler above does not see it.
        throw SessionError::staleSession();
    });
}

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "connected/session/ZeltoConnectedSessionCredentialBacking.h"
#include "connected/session/ZeltoConnectedSessionStore.h"

// The saved session of this user: one keyring item holding its JSON, and in
// "<identifier>/Connected Session" of the data folder the lock file
// "store.lock", which serialises every read and change across running
// instances, and the marker "signed-out", whose presence means the user
// signed out here and whatever the keyring still holds must not be used.
class ZeltoConnectedSessionKeychain final : public ZeltoConnectedSessionStore {
public:
    static constexpr int64_t kMaximumBytes = 16384;

    // The user's keyring item and the default folder.
    ZeltoConnectedSessionKeychain();
    // Another backing or folder (tests); `directory` absent means the default.
    ZeltoConnectedSessionKeychain(std::shared_ptr<ZeltoConnectedSessionCredentialBacking> backing,
                                  std::optional<QString> directory, QString identifier);

    std::optional<ZeltoConnectedSavedSession> load() override;
    void replace(const std::optional<ZeltoConnectedSavedSession>& expected,
                 const std::optional<ZeltoConnectedSavedSession>& replacement) override;
    void clearCorruptSession() override;

    // The folder of the lock file and the marker.
    QString directory() const;
    const QString& identifier() const { return m_identifier; }

private:
    template <typename Body>
    auto withLock(Body&& body);
    std::optional<ZeltoConnectedSavedSession> loadLocked(const QString& marker);
    void saveLocked(const ZeltoConnectedSavedSession& session, const QString& marker);
    void clearLocked(const QString& marker);

    std::shared_ptr<ZeltoConnectedSessionCredentialBacking> m_backing;
    std::optional<QString> m_directory;
    QString m_identifier;
};

#pragma once

#include <QByteArray>
#include <QString>

#include "platform/JsonValue.h"
#include "platform/ZeltoCrypto.h"

// The publisher's side of signed updates, for tests: a key pair made with
// OpenSSL at run time, manifests signed with it, and small Debian packages
// built with `dpkg-deb --build`.
class UpdateFeed {
public:
    UpdateFeed();
    // Signs with `key`: one a build was made to trust.
    explicit UpdateFeed(ZeltoCrypto::Ed25519Key key);

    // Strict Base64 of the 32-byte public key, as a build carries it.
    QString publicKeyBase64() const;
    const ZeltoCrypto::Ed25519Key& key() const { return m_key; }

    // A manifest of every field, valid for `downloadPrefix` (the download
    // area's ".../desktop/zelto/linux/") and the package's bytes.
    static JsonValue manifest(const QString& downloadPrefix, const QByteArray& package,
                              const QString& version = QStringLiteral("1.5.0"), int64_t build = 130,
                              const QString& channel = QStringLiteral("stable"),
                              const QString& arch = QStringLiteral("x86_64"));
    // {"payload", "signature"} over exactly `payload`, signed with this key.
    QByteArray envelope(const QByteArray& payload) const;
    QByteArray envelope(const JsonValue& manifest) const { return envelope(writeJsonBytes(manifest)); }
    // An envelope whose signature is `signature`, as given.
    static QByteArray envelope(const QByteArray& payload, const QByteArray& signature);

    // The bytes of a Debian package "quembino-zelto-prueba" of `version`,
    // built in a temporary folder; empty when dpkg-deb failed.
    static QByteArray debianPackage(const QString& version);
    // "x86_64" or "arm64": the architecture a build of this machine asks for.
    static QString machineArchitecture();
    // The package's file name for a manifest's fields.
    static QString fileName(const QString& version, int64_t build, const QString& arch);

private:
    ZeltoCrypto::Ed25519Key m_key;
};

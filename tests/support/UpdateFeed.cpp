/*
 * Makes what an updater would download: a package, the manifest that describes it and the signed
 * envelope around that manifest. The manifest takes its digest and size from the package bytes it
 * is given and its address from fileName(), so the three agree as long as the same values go into
 * each. Only signing and publicKeyBase64() use the key pair; the static functions work without a
 * feed.
 */
#include "support/UpdateFeed.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

UpdateFeed::UpdateFeed() : m_key(ZeltoCrypto::ed25519Generate()) {}

UpdateFeed::UpdateFeed(ZeltoCrypto::Ed25519Key key) : m_key(std::move(key)) {}

QString UpdateFeed::publicKeyBase64() const
{
    // 32 bytes become 44 characters, the last one "=".
    return QString::fromLatin1(m_key.publicKey.toBase64());
}

QString UpdateFeed::machineArchitecture()
{
#if defined(__aarch64__)
    // Any machine other than 64-bit ARM is given as x86_64.
    return QStringLiteral("arm64");
#else
    return QStringLiteral("x86_64");
#endif
}

QString UpdateFeed::fileName(const QString& version, int64_t build, const QString& arch)
{
    // Version 1.5.0, build 130 and x86_64 end the name in "_1.5.0_130_x86_64.deb".
    return QStringLiteral("Quembino-Zelto-Linux_%1_%2_%3.deb").arg(version, QString::number(build), arch);
}

JsonValue UpdateFeed::manifest(const QString& downloadPrefix, const QByteArray& package, const QString& version,
                               int64_t build, const QString& channel, const QString& arch)
{
    JsonValue::Object fields;
    fields.emplace_back("format", JsonValue(1));
    fields.emplace_back("app", JsonValue("com.mavelt.quembino.zelto"));
    fields.emplace_back("channel", JsonValue(channel));
    fields.emplace_back("arch", JsonValue(arch));
    fields.emplace_back("version", JsonValue(version));
    fields.emplace_back("build", JsonValue(build));
    fields.emplace_back("minimumOS", JsonValue("12.0"));
    fields.emplace_back("publishedAt", JsonValue("2026-01-31T18:00:00Z"));
    fields.emplace_back("notes", JsonValue("Cobros más rápidos."));
    // Joined as they are, so `downloadPrefix` has to end in a slash.
    fields.emplace_back("url", JsonValue(downloadPrefix + fileName(version, build, arch)));
    fields.emplace_back("sha256", JsonValue(ZeltoCrypto::sha256Hex(package)));
    fields.emplace_back("size", JsonValue(int64_t(package.size())));
    return JsonValue(std::move(fields));
}

QByteArray UpdateFeed::envelope(const QByteArray& payload) const
{
    // The signature covers the raw payload bytes, not their Base64 text.
    return envelope(payload, ZeltoCrypto::ed25519Sign(m_key.privateKey, payload));
}

QByteArray UpdateFeed::envelope(const QByteArray& payload, const QByteArray& signature)
{
    // Base64 carries the signed bytes through JSON unchanged. The signature is not checked against
    // the payload, so a test can pair any two.
    JsonValue::Object members;
    members.emplace_back("payload", JsonValue(std::string(payload.toBase64().constData())));
    members.emplace_back("signature", JsonValue(std::string(signature.toBase64().constData())));
    return writeJsonBytes(JsonValue(std::move(members)));
}

// Also empty when the temporary folder or one of its files cannot be made.
QByteArray UpdateFeed::debianPackage(const QString& version)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString root = folder.filePath(QStringLiteral("raiz"));
    QDir().mkpath(root + QStringLiteral("/DEBIAN"));
    QDir().mkpath(root + QStringLiteral("/usr/share/doc/quembino-zelto-prueba"));
    QFile control(root + QStringLiteral("/DEBIAN/control"));
    if (!control.open(QIODevice::WriteOnly))
        return {};
    control.write(QStringLiteral("Package: quembino-zelto-prueba\nVersion: %1\nArchitecture: all\n"
                                 "Maintainer: Pruebas <pruebas@quembino.example>\n"
                                 "Description: Paquete de prueba de las actualizaciones firmadas\n")
                      .arg(version)
                      .toUtf8());
    // Closed so that the buffered text is on disk before dpkg-deb, another process, reads it.
    control.close();
    QFile readme(root + QStringLiteral("/usr/share/doc/quembino-zelto-prueba/LEEME"));
    if (!readme.open(QIODevice::WriteOnly))
        return {};
    readme.write("prueba\n");
    readme.close();
    const QString output = folder.filePath(QStringLiteral("paquete.deb"));
    QProcess build;
    // Makes root the owner of the packaged files, although the test's own user created them.
    build.start(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("--build"), root, output});
    // False as well when dpkg-deb could not be started or took more than 60 seconds.
    if (!build.waitForFinished(60000) || build.exitStatus() != QProcess::NormalExit || build.exitCode() != 0)
        return {};
    QFile package(output);
    if (!package.open(QIODevice::ReadOnly))
        return {};
    // Read whole now, since the folder and the package in it are removed on return.
    return package.readAll();
}

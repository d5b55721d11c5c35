/*
 * Checks the update feed's signed answer, and a downloaded package against it. authentic() goes
 * from envelope to signature to decoded fields, and offeredOver() then decides whether that
 * release suits the installed build and system; verified() runs the two in that order.
 * verifyFile() opens a package and leaves the check to verifyDescriptor(), which compares its size
 * and SHA-256 with the signed values. Failures leave as exceptions; an empty optional from
 * verified() or offeredOver() means only that the release is not newer.
 */
#include "admin/updates/ZeltoMacRelease.h"

#include <array>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QStringList>


#include "admin/updates/ZeltoMacUpdateError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedHTTP.h"
#include "platform/JsonValue.h"
#include "platform/ZeltoBase64.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"

namespace {

// A key set to null counts as absent, so text() and integer() refuse both alike.
const JsonValue* member(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

QString text(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = member(object, key);
    if (!value || !value->isString())
        throw ZeltoMacUpdateError::invalidRelease();
    return value->toQString();
}

int64_t integer(const JsonValue& object, std::string_view key)
{
    const JsonValue* value = member(object, key);
    if (!value || !value->isNumber() || !value->isIntegerLiteral())
        throw ZeltoMacUpdateError::invalidRelease();
    const std::optional<int64_t> number = value->exactInteger();
    if (!number)
        throw ZeltoMacUpdateError::invalidRelease();
    return *number;
}

// An internet date-time without fractional seconds, "Z" or an offset.
QDateTime internetDate(const QString& text)
{
    // Qt::ISODate alone takes more forms than this, such as a time without an offset, which it
    // reads as local time. The pattern demands the zone, and isValid() below refuses impossible
    // dates such as a 13th month.
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!form.match(text).hasMatch())
        throw ZeltoMacUpdateError::invalidRelease();
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        throw ZeltoMacUpdateError::invalidRelease();
    return date;
}

// Every field present, of its type; unknown keys are left alone.
ZeltoMacRelease decodeRelease(const QByteArray& payload)
{
    JsonValue json;
    try {
        json = parseJson(payload);
    } catch (const JsonError&) {
        throw ZeltoMacUpdateError::invalidRelease();
    }
    // A repeated key would leave it to the parser which value is read, so one is enough to refuse
    // the payload.
    if (!json.isObject() || json.hasDuplicateKeys())
        throw ZeltoMacUpdateError::invalidRelease();
    ZeltoMacRelease release;
    release.format = integer(json, "format");
    release.app = text(json, "app");
    release.channel = text(json, "channel");
    release.arch = text(json, "arch");
    release.version = text(json, "version");
    release.build = integer(json, "build");
    release.minimumOS = text(json, "minimumOS");
    release.publishedAt = internetDate(text(json, "publishedAt"));
    release.notes = text(json, "notes");
    release.url = text(json, "url");
    release.sha256 = text(json, "sha256");
    release.size = integer(json, "size");
    return release;
}

// Upper-case digits are refused because verifyDescriptor() compares this text directly with the
// output of ZeltoCrypto::hex().
bool isLowerHexDigest(const QString& digest)
{
    if (digest.size() != 64)
        return false;
    for (const QChar c : digest)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

}  // namespace

// authentic() compares the signed url with downloadPrefix() plus this name, so a change to the
// pattern here makes it refuse releases whose url follows the old one.
QString ZeltoMacRelease::fileName() const
{
    return QStringLiteral("Quembino-Zelto-Linux_") + version + QLatin1Char('_') + QString::number(build)
           + QLatin1Char('_') + arch + QStringLiteral(".deb");
}

QString ZeltoMacRelease::downloadPrefix()
{
    const QUrl origin = ZeltoConnectedHTTP::downloadOrigin();
    return QStringLiteral("https://") + origin.authority(QUrl::FullyEncoded) + QStringLiteral("/desktop/zelto/linux/");
}

std::optional<std::pair<int, int>> ZeltoMacRelease::systemVersion(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return std::nullopt;
    std::array<int, 2> numbers{};
    for (qsizetype i = 0; i < 2; ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty() || part.size() > 2)
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        numbers[size_t(i)] = part.toInt();
    }
    // Pairs compare the major number first, then the minor as a number, so 12.10 ranks above 12.9.
    return std::pair{numbers[0], numbers[1]};
}

std::optional<ZeltoMacRelease> ZeltoMacRelease::verified(const QByteArray& body, const QByteArray& publicKey,
                                                         ZeltoMacUpdateChannel channel, const QString& arch,
                                                         const ZeltoMacBuild& current,
                                                         std::optional<std::pair<int, int>> system)
{
    return authentic(body, publicKey, channel, arch).offeredOver(current, system);
}

ZeltoMacRelease ZeltoMacRelease::authentic(const QByteArray& body, const QByteArray& publicKey,
                                           ZeltoMacUpdateChannel channel, const QString& arch)
{
    // Nothing of the payload is read before its signature holds.
    if (body.isEmpty() || body.size() > kManifestLimit)
        throw ZeltoMacUpdateError::invalidSignature();
    QByteArray payload;
    QByteArray signature;
    try {
        const JsonValue envelope = parseJson(body);
        if (!envelope.isObject())
            throw ZeltoMacUpdateError::invalidSignature();
        const JsonValue* payloadText = envelope.find("payload");
        const JsonValue* signatureText = envelope.find("signature");
        if (!payloadText || !signatureText || !payloadText->isString() || !signatureText->isString())
            throw ZeltoMacUpdateError::invalidSignature();
        const auto decodedPayload = ZeltoBase64::strictDecoded(QByteArray::fromStdString(payloadText->string()));
        const auto decodedSignature = ZeltoBase64::strictDecoded(QByteArray::fromStdString(signatureText->string()));
        if (!decodedPayload || !decodedSignature)
            throw ZeltoMacUpdateError::invalidSignature();
        payload = *decodedPayload;
        signature = *decodedSignature;
    } catch (const JsonError&) {
        // Malformed JSON in the envelope counts as a bad signature; invalidRelease is kept for a
        // payload whose signature held.
        throw ZeltoMacUpdateError::invalidSignature();
    }
    // The limit is on the decoded payload: 18,432 bytes take 24,576 Base64 characters, which
    // leaves 1,424 of the 26,000 allowed for the signature and the JSON around them. Ed25519
    // signatures are 64 bytes and its public keys 32, and both lengths are tested before the
    // verifying call.
    if (signature.size() != 64 || payload.size() > kPayloadLimit || publicKey.size() != 32
        || !ZeltoCrypto::ed25519Verify(publicKey, payload, signature))
        throw ZeltoMacUpdateError::invalidSignature();

    ZeltoMacRelease release = decodeRelease(payload);
    release.feed = body;
    // A genuine signature does not say that this is the release asked for, so a signed answer for
    // another channel or architecture still fails below.
    const std::optional<ZeltoMacBuild> build = ZeltoMacBuild::make(release.version, release.build, false);
    const bool knownArch = arch == QLatin1String("arm64") || arch == QLatin1String("x86_64");
    const std::optional<std::pair<int, int>> minimum = systemVersion(release.minimumOS);
    // Notes are measured in UTF-8 bytes, so "é" counts as two. The url has to equal, character for
    // character, the address built from the version, build and arch, which leaves the feed no
    // choice of host, folder or file name.
    if (release.format != 1 || release.app != QLatin1String(kApp)
        || release.channel != QString::fromUtf8(rawValue(channel)) || !knownArch || release.arch != arch || !build
        || !minimum || release.notes.toUtf8().size() > kNotesLimit || release.size < 1
        || release.size > kLargestPackage || !isLowerHexDigest(release.sha256)
        || release.url != downloadPrefix() + release.fileName())
        throw ZeltoMacUpdateError::invalidRelease();
    return release;
}

std::optional<ZeltoMacRelease> ZeltoMacRelease::offeredOver(const ZeltoMacBuild& current,
                                                            std::optional<std::pair<int, int>> system) const
{
    // Both were checked when the release was made.
    const std::optional<ZeltoMacBuild> build = ZeltoMacBuild::make(version, this->build, false);
    const std::optional<std::pair<int, int>> minimum = systemVersion(minimumOS);
    if (!build || !minimum)
        throw ZeltoMacUpdateError::invalidRelease();
    // With 1.4.0 build 120 installed, 1.4.0 build 121 goes on, while 1.3.9 build 500 and an equal
    // build do not. Because this comes before the system test, a release that is not newer gives
    // nothing even on a system too old for it.
    if (!(*build > current))
        return std::nullopt;
    if (!system || *system < *minimum)
        throw ZeltoMacUpdateError::unsupportedSystem(minimumOS);
    return *this;
}

void ZeltoMacRelease::verifyFile(const QString& path, const std::function<bool()>& cancelled) const
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which
    // verifyDescriptor() then refuses as not regular. O_NOFOLLOW concerns only the last component
    // of the path; a link there fails with ELOOP.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // A link stands where the package should be.
        if (errno == ELOOP)
            throw ZeltoMacUpdateError::incompletePackage();
        throw ZeltoFileError(errno, "open", path);
    }
    const std::unique_ptr<int, void (*)(int*)> closing(new int(descriptor), [](int* fd) {
        ::close(*fd);
        delete fd;
    });
    verifyDescriptor(descriptor, cancelled);
}

// The descriptor stays the caller's to close. Its offset is not put back here, so a caller that
// goes on to read it rewinds first, as ZeltoMacUpdateModel::install() does.
void ZeltoMacRelease::verifyDescriptor(int descriptor, const std::function<bool()>& cancelled) const
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throw ZeltoFileError(errno, "fstat", QString());
    // A file of the wrong length is refused here without hashing it.
    if (!S_ISREG(status.st_mode) || int64_t(status.st_size) != size)
        throw ZeltoMacUpdateError::incompletePackage();
    ZeltoCrypto::Sha256 digest;
    int64_t total = 0;
    ZeltoFiles::readChunks(
        descriptor, kChunk,
        [&](QByteArrayView piece) {
            if (cancelled && cancelled())
                throw ZeltoCancelled();
            // The file can grow after fstat(), so the bytes actually read are counted too, and
            // passing size ends the reading early.
            total += piece.size();
            if (total > size)
                throw ZeltoMacUpdateError::incompletePackage();
            digest.add(std::string_view(piece.data(), size_t(piece.size())));
            return true;
        },
        QString());
    const QByteArray computed = digest.result();
    // The total also catches a file that shrank while it was read.
    if (total != size || QString::fromStdString(ZeltoCrypto::hex(computed)) != sha256)
        throw ZeltoMacUpdateError::incompletePackage();
}

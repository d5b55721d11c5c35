#include "local/freelocal/ZeltoFreeBackup.h"

#include <cerrno>
#include <cmath>
#include <string_view>

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include "domain/ZeltoJsonRecord.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonStreamWriter.h"
#include "platform/ZeltoFiles.h"

namespace ZeltoFreeBackup {

namespace {

constexpr std::string_view kWindowsFormat = "quembino-zelto-free-backup";
constexpr std::string_view kMigrationFormat = "quembino-zelto-migration";
constexpr std::string_view kThisPlatform = "macos";
constexpr int64_t kLargestRevision = 9'223'372'036'854'775'806;

[[noreturn]] void fail(Error::Case kind)
{
    throw Error(kind);
}

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

struct Probe {
    std::string format;
    std::optional<std::string> originPlatform;
    std::optional<std::string> nativeBackup;
};

// An optional text member: null counts as absent, anything else but a string
// is no backup.
std::optional<std::string> optionalText(JsonStreamReader::Value& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.type() != JsonValue::Type::String)
        fail(Error::Case::invalidFormat);
    return std::string(value.string());
}

Probe probe(const QByteArray& bytes)
{
    try {
        JsonStreamReader reader(view(bytes));
        JsonStreamReader::Value& root = reader.root();
        if (root.type() != JsonValue::Type::Object)
            fail(Error::Case::invalidFormat);
        Probe found;
        std::optional<std::string> format;
        root.members([&](std::string_view key, JsonStreamReader::Value& value) {
            if (key == "format")
                format = optionalText(value);
            else if (key == "originPlatform")
                found.originPlatform = optionalText(value);
            else if (key == "nativeBackup")
                found.nativeBackup = optionalText(value);
            else
                value.skip();
        });
        reader.finish();
        if (!format)
            fail(Error::Case::invalidFormat);
        found.format = std::move(*format);
        return found;
    } catch (const JsonError&) {
        fail(Error::Case::invalidFormat);
    }
}

struct Decoded {
    std::optional<ZeltoDate> createdAt;
    ZeltoDemoState state;
    bool comesFromWindows = false;
};

// The envelope of a backup file and its document, which must be unbound, at
// revision 0 and pass the free local rules (whose message passes on).
Decoded decodeEnvelope(const QByteArray& bytes)
{
    std::optional<std::string> format;
    std::optional<int64_t> version;
    std::optional<ZeltoDate> createdAt;
    std::optional<ZeltoDemoState> state;
    try {
        JsonStreamReader reader(view(bytes));
        JsonStreamReader::Value& root = reader.root();
        if (root.type() != JsonValue::Type::Object)
            fail(Error::Case::invalidFormat);
        const ZeltoJsonPath path;
        root.members([&](std::string_view key, JsonStreamReader::Value& value) {
            if (key == "format") {
                if (value.type() != JsonValue::Type::String)
                    fail(Error::Case::invalidFormat);
                format = std::string(value.string());
            } else if (key == "version") {
                int64_t number = 0;
                readJson(value, path.member(key), number);
                version = number;
            } else if (key == "createdAt") {
                ZeltoDate date;
                readJson(value, path.member(key), date);
                createdAt = date;
            } else if (key == "state") {
                ZeltoDemoState document;
                readJson(value, path.member(key), document);
                state = std::move(document);
            } else {
                value.skip();
            }
        });
        reader.finish();
    } catch (const JsonError&) {
        fail(Error::Case::invalidFormat);
    } catch (const ZeltoError&) {
        fail(Error::Case::invalidFormat);
    }
    if (!format || *format != kFormat || version != 1 || !createdAt || !std::isfinite(createdAt->secondsSinceReference)
        || !state || state->freeInstallationID || state->revision != 0)
        fail(Error::Case::invalidFormat);
    ZeltoFreeWorkspace::validate(*state);
    return Decoded{createdAt, std::move(*state), false};
}

Decoded decode(const QByteArray& bytes, const ZeltoWindowsBackup::Converter& windows)
{
    if (bytes.size() > kSizeLimit)
        fail(Error::Case::tooLarge);
    const Probe found = probe(bytes);
    const bool fromThisPlatform = found.originPlatform == kThisPlatform;
    if ((found.format == kWindowsFormat || found.format == kMigrationFormat) && !fromThisPlatform)
        return Decoded{std::nullopt, windows(bytes), true};
    if (found.format == kMigrationFormat && found.nativeBackup) {
        const QByteArray embedded = QByteArray::fromStdString(*found.nativeBackup);
        return decodeEnvelope(embedded);
    }
    return decodeEnvelope(bytes);
}

std::optional<ZeltoDemoState> loadExisting(const ZeltoDemoRepository& repository)
{
    if (!ZeltoFiles::exists(repository.url()))
        return std::nullopt;
    return repository.load();
}

QString copyPath(const ZeltoDemoRepository& repository, const char* prefix)
{
    const QString folder = backupsFolder(repository);
    ZeltoFiles::ensureFolder(folder);
    return QDir(folder).filePath(QLatin1String(prefix)
                                 + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                 + QStringLiteral(".json"));
}

}  // namespace

QString backupsFolder(const ZeltoDemoRepository& repository)
{
    return QDir(QFileInfo(repository.url()).absolutePath()).filePath(QLatin1String(kBackupsFolder));
}

QByteArray encode(const ZeltoDemoState& state, const ZeltoClock& clock)
{
    ZeltoDemoState copy = state;
    copy.freeInstallationID.reset();
    copy.revision = 0;
    ZeltoFreeWorkspace::validate(copy);

    std::string bytes;
    try {
        JsonStreamWriter json;
        json.beginObject();
        json.key("format");
        json.string(std::string_view(kFormat));
        json.key("version");
        json.integer(1);
        json.key("createdAt");
        writeJson(json, ZeltoDate::now(clock));
        json.key("state");
        writeJson(json, copy);
        json.endObject();
        bytes = json.take();
    } catch (const JsonError&) {
        throw ZeltoError::storage(QStringLiteral("No se pudo preparar el documento de Zelto para guardarlo."));
    }
    if (int64_t(bytes.size()) > kSizeLimit)
        fail(Error::Case::tooLarge);
    return QByteArray::fromStdString(bytes);
}

QByteArray exportFrom(const ZeltoDemoRepository& repository, const ZeltoClock& clock)
{
    if (!repository.isFreeLocal())
        fail(Error::Case::wrongWorkspace);
    const std::optional<ZeltoDemoState> state = loadExisting(repository);
    if (!state)
        fail(Error::Case::emptyWorkspace);
    return encode(*state, clock);
}

QByteArray read(const QString& path, int64_t limit, const std::function<void()>& afterOpen)
{
    if (path.isEmpty())
        fail(Error::Case::invalidFormat);
    int64_t size = -1;
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(path, limit, size, afterOpen);
    } catch (const ZeltoFileError& error) {
        // Anything but a regular file, a final link included, is no backup;
        // a file within the limit that outgrew it while it was read changed.
        if (error.errorNumber() == EINVAL || error.errorNumber() == ELOOP)
            fail(Error::Case::invalidFormat);
        if (error.errorNumber() == EFBIG)
            fail(size > limit ? Error::Case::tooLarge : Error::Case::fileChanged);
        throw;
    }
    if (!bytes)
        throw ZeltoFileError(ENOENT, "open", path);
    if (size < 1)
        fail(Error::Case::invalidFormat);
    if (bytes->size() != size)
        fail(Error::Case::fileChanged);
    return std::move(*bytes);
}

Summary inspect(const QByteArray& bytes, const ZeltoWindowsBackup::Converter& windows)
{
    const Decoded decoded = decode(bytes, windows);
    Summary summary;
    summary.createdAt = decoded.createdAt;
    for (const ZeltoProduct& product : decoded.state.catalog)
        if (product.kind() == ZeltoInventoryProductKind::product && product.stock)
            ++summary.productCount;
    summary.saleCount = int64_t(decoded.state.sales.size());
    summary.comesFromWindows = decoded.comesFromWindows;
    return summary;
}

RestoreResult restore(const QByteArray& bytes, const ZeltoDemoRepository& repository, int64_t expectedRevision,
                      const std::function<QString()>& authorize, const ZeltoClock& clock,
                      const ZeltoWindowsBackup::Converter& windows)
{
    if (!repository.isFreeLocal())
        fail(Error::Case::wrongWorkspace);
    Decoded decoded = decode(bytes, windows);
    const std::optional<ZeltoDemoState> current = loadExisting(repository);
    if (expectedRevision < 0 || expectedRevision > kLargestRevision
        || expectedRevision != (current ? current->revision : 0))
        fail(Error::Case::staleWorkspace);

    RestoreResult result;
    if (current) {
        // Durable before the business is replaced: after a power loss the
        // old business is in the database or in this copy.
        const QString path = copyPath(repository, kPreviousPrefix);
        ZeltoFiles::replaceAtomically(path, encode(*current, clock));
        result.previousBackupPath = path;
    }
    const QString installation = authorize();
    if (decoded.comesFromWindows) {
        const QString path = copyPath(repository, kWindowsPrefix);
        if (!ZeltoFiles::createExclusively(path, bytes))
            throw ZeltoFileError(EEXIST, "link", path);
        result.sourceBackupPath = path;
    }
    decoded.state.freeInstallationID = installation;
    decoded.state.revision = expectedRevision + 1;
    repository.save(decoded.state, expectedRevision);
    result.state = std::move(decoded.state);
    return result;
}

}  // namespace ZeltoFreeBackup

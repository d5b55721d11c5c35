#include "local/freelocal/ZeltoFreeBackup.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include "domain/ZeltoJsonRecord.h"
#include "local/engine/ZeltoDemoRepository.h"
#include "local/engine/ZeltoDemoStoredDocument.h"
#include "local/engine/ZeltoFreeWorkspace.h"
#include "local/engine/ZeltoIssuedFolios.h"
#include "local/engine/ZeltoStorageFailure.h"
#include "local/freelocal/ZeltoFreeRestoreJournal.h"
#include "platform/JsonStreamReader.h"
#include "platform/JsonStreamWriter.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoMemory.h"

namespace ZeltoFreeBackup {

// The stored business without its document: the revision and where, in the
// bytes it is stored as, the revision and the installation binding are. Those
// bytes are the document as writeJson() writes it, so its backup is cut from
// them (the revision set to 0, the binding left out) while they are read
// again, instead of being encoded anew or held in memory. Bytes laid out
// otherwise keep the document, which is encoded as before.
struct StoredBusiness {
    int64_t revision = 0;
    // The highest folio its sales printed.
    int64_t highestFolio = 0;
    // payload[0, revisionAt) "0" payload[revisionEnd, bindingAt) payload[bindingEnd, size)
    size_t revisionAt = 0;
    size_t revisionEnd = 0;
    size_t bindingAt = 0;
    size_t bindingEnd = 0;
    size_t size = 0;
    std::optional<ZeltoDemoState> state;
};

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

// The members of a backup of this system, as read.
struct Envelope {
    std::optional<std::string> format;
    // A format that was not text at some point.
    bool formatRefused = false;
    std::optional<int64_t> version;
    std::optional<ZeltoDate> createdAt;
    std::optional<ZeltoDemoState> state;
};

// Reads `version` and `createdAt`; false for any other member.
bool readEnvelopeScalar(std::string_view key, JsonStreamReader::Value& value, Envelope& envelope)
{
    const ZeltoJsonPath path;
    if (key == "version") {
        int64_t number = 0;
        readJson(value, path.member(key), number);
        envelope.version = number;
        return true;
    }
    if (key == "createdAt") {
        ZeltoDate date;
        readJson(value, path.member(key), date);
        envelope.createdAt = date;
        return true;
    }
    return false;
}

void readEnvelopeState(JsonStreamReader::Value& value, Envelope& envelope)
{
    ZeltoDemoState document;
    readJson(value, ZeltoJsonPath().member("state"), document);
    envelope.state = std::move(document);
}

// The document of an envelope, which must be unbound, at revision 0 and pass
// the free local rules (whose message passes on).
Decoded checked(Envelope&& envelope)
{
    const std::optional<ZeltoDate>& createdAt = envelope.createdAt;
    const std::optional<ZeltoDemoState>& state = envelope.state;
    if (envelope.formatRefused || envelope.format != kFormat || envelope.version != 1 || !createdAt
        || !std::isfinite(createdAt->secondsSinceReference) || !state || state->freeInstallationID
        || state->revision != 0)
        fail(Error::Case::invalidFormat);
    ZeltoFreeWorkspace::validate(*envelope.state);
    return Decoded{createdAt, std::move(*envelope.state), false};
}

// The envelope of a backup file and its document.
Decoded decodeEnvelope(const QByteArray& bytes)
{
    Envelope envelope;
    try {
        JsonStreamReader reader(view(bytes));
        JsonStreamReader::Value& root = reader.root();
        if (root.type() != JsonValue::Type::Object)
            fail(Error::Case::invalidFormat);
        root.members([&](std::string_view key, JsonStreamReader::Value& value) {
            if (key == "format") {
                if (value.type() != JsonValue::Type::String)
                    fail(Error::Case::invalidFormat);
                envelope.format = std::string(value.string());
            } else if (key == "state") {
                readEnvelopeState(value, envelope);
            } else if (!readEnvelopeScalar(key, value, envelope)) {
                value.skip();
            }
        });
        reader.finish();
    } catch (const JsonError&) {
        fail(Error::Case::invalidFormat);
    } catch (const ZeltoError&) {
        fail(Error::Case::invalidFormat);
    }
    return checked(std::move(envelope));
}

// One pass over a file for what probe() finds and, when the file names this
// system's backup format before its document, the envelope too: a backup is
// read once. A refusal of the probe is thrown. Nothing when a value could
// not be read, which refuses only a backup of this system: the caller then
// reads the file as before, probe first.
struct Scan {
    Probe probe;
    Envelope envelope;
    // The document came before the format said it was a backup of this system.
    bool stateSkipped = false;
};

// Where the pictures left out of a reader's copy are in the file's bytes.
using Places = std::vector<std::pair<size_t, size_t>>;

// The reader of a file's text, its products' pictures left out of the
// reader's own copy unless `pictures`, each read as its stand-in, its place
// noted in `places`. With `letGo`, the file's bytes there are let go once
// copied when they begin as a backup of this system.
std::unique_ptr<JsonStreamReader> readerOf(const QByteArray& bytes, bool pictures, QByteArray* letGo, Places* places)
{
    if (pictures && !letGo)
        return std::make_unique<JsonStreamReader>(view(bytes));
    // Without its pictures the copy is a fraction of the file.
    const size_t size =
        pictures ? size_t(bytes.size()) : ZeltoDemoStoredDocument::copyWithStandIns(view(bytes), nullptr, nullptr);
    return std::make_unique<JsonStreamReader>(size, [&](char* text) {
        if (pictures)
            std::memcpy(text, bytes.constData(), size);
        else
            ZeltoDemoStoredDocument::copyWithStandIns(view(bytes), text, places);
        if (letGo && beginsAsBackup(view(bytes)))
            *letGo = QByteArray();
    });
}

// The reader of `bytes` where they are, past them the room it needs; the
// file's reading leaves that much spare, as a rule, so they stay in place.
std::unique_ptr<JsonStreamReader> readerInPlace(QByteArray& bytes)
{
    const qsizetype size = bytes.size();
    bytes.resize(size + qsizetype(JsonStreamReader::kPadding));
    return std::make_unique<JsonStreamReader>(bytes.data(), size_t(size), size_t(bytes.size()));
}

std::optional<Scan> scan(const QByteArray& bytes, bool pictures, QByteArray* letGo, Places* places)
{
    Scan found;
    Envelope& envelope = found.envelope;
    // A backup of this system read whole is read where its bytes are, and
    // they are let go once the reader is done with them, read through or
    // refused: a copy of a file of photos is as large as the file, and its
    // fresh memory took a tenth of a restore's time.
    const bool readInPlace = pictures && letGo && beginsAsBackup(view(bytes));
    const auto release = qScopeGuard([&] {
        if (readInPlace)
            *letGo = QByteArray();
    });
    try {
        const std::unique_ptr<JsonStreamReader> owned = readInPlace ? readerInPlace(*letGo)
                                                                    : readerOf(bytes, pictures, letGo, places);
        JsonStreamReader& reader = *owned;
        JsonStreamReader::Value& root = reader.root();
        if (root.type() != JsonValue::Type::Object)
            fail(Error::Case::invalidFormat);
        root.members([&](std::string_view key, JsonStreamReader::Value& value) {
            if (key == "format") {
                envelope.format = optionalText(value);
                envelope.formatRefused = envelope.formatRefused || !envelope.format;
            } else if (key == "originPlatform") {
                found.probe.originPlatform = optionalText(value);
            } else if (key == "nativeBackup") {
                found.probe.nativeBackup = optionalText(value);
            } else if (key == "state") {
                found.stateSkipped = envelope.formatRefused || envelope.format != kFormat;
                envelope.state.reset();
                if (found.stateSkipped)
                    value.skip();
                else
                    readEnvelopeState(value, envelope);
            } else if (!readEnvelopeScalar(key, value, envelope)) {
                value.skip();
            }
        });
        reader.finish();
    } catch (const JsonError&) {
        return std::nullopt;
    } catch (const ZeltoError&) {
        return std::nullopt;
    }
    if (!envelope.format)
        fail(Error::Case::invalidFormat);
    found.probe.format = *envelope.format;
    return found;
}

// The migration archive of this system carries each picture once, as one
// of its assets, and the backup inside names such a picture by the asset's
// path where the picture's text is exactly the one the asset gives back: the
// data URL of its type and its bytes. An archive whose backup names an asset
// it does not hold is damaged.
void takeArchivePictures(const QByteArray& bytes, ZeltoDemoState& state)
{
    constexpr std::string_view kAssetFolder = "/macos-assets/";
    bool named = false;
    ZeltoDemoPictures::forEachPicture(state, [&](std::optional<QString>& image, const ZeltoJsonPath&) {
        named = named || (image && image->startsWith(QLatin1String(kAssetFolder)));
    });
    if (!named)
        return;
    std::unordered_map<QString, QString> pictures;
    try {
        JsonStreamReader reader(view(bytes));
        reader.root().members([&](std::string_view key, JsonStreamReader::Value& value) {
            if (key != "assets") {
                value.skip();
                return;
            }
            value.elements([&](JsonStreamReader::Value& asset) {
                std::optional<std::string> path;
                std::optional<std::string> mime;
                std::optional<std::string> base64;
                asset.members([&](std::string_view field, JsonStreamReader::Value& text) {
                    if (field == "path")
                        path = optionalText(text);
                    else if (field == "mime")
                        mime = optionalText(text);
                    else if (field == "base64")
                        base64 = optionalText(text);
                    else
                        text.skip();
                });
                if (path && mime && base64 && std::string_view(*path).starts_with(kAssetFolder))
                    pictures.try_emplace(QString::fromStdString(*path),
                                         QStringLiteral("data:") + QString::fromStdString(*mime)
                                             + QStringLiteral(";base64,") + QString::fromLatin1(*base64));
            });
        });
        reader.finish();
    } catch (const JsonError&) {
        fail(Error::Case::invalidFormat);
    }
    ZeltoDemoPictures::forEachPicture(state, [&](std::optional<QString>& image, const ZeltoJsonPath&) {
        if (!image || !image->startsWith(QLatin1String(kAssetFolder)))
            return;
        const auto found = pictures.find(*image);
        if (found == pictures.end())
            fail(Error::Case::invalidFormat);
        image = found->second;
    });
}

// The file's business; without its products' pictures unless `pictures`
// (a file read otherwise than in one pass keeps them), each then read as its
// stand-in, its place in `bytes` noted in `places`, and `standIns` set.
// `letGo`, when given, holds `bytes`, which are let go as soon as a backup
// of this system is copied into its reader: the decoded business is not
// held beside them.
Decoded decode(const QByteArray& bytes, const ZeltoWindowsBackup::Converter& windows, bool pictures = true,
               QByteArray* letGo = nullptr, Places* places = nullptr, bool* standIns = nullptr)
{
    if (bytes.size() > kSizeLimit)
        fail(Error::Case::tooLarge);
    std::optional<Scan> scanned = scan(bytes, pictures, letGo, places);
    const Probe found = scanned ? std::move(scanned->probe) : probe(bytes);
    const bool fromThisPlatform = found.originPlatform == kThisPlatform;
    if ((found.format == kWindowsFormat || found.format == kMigrationFormat) && !fromThisPlatform) {
        if (!windows)
            fail(Error::Case::invalidFormat);
        return Decoded{std::nullopt, windows(bytes), true};
    }
    if (found.format == kMigrationFormat && found.nativeBackup) {
        const QByteArray embedded = QByteArray::fromStdString(*found.nativeBackup);
        Decoded decoded = decodeEnvelope(embedded);
        takeArchivePictures(bytes, decoded.state);
        return decoded;
    }
    if (scanned && !scanned->stateSkipped) {
        if (standIns)
            *standIns = !pictures;
        return checked(std::move(scanned->envelope));
    }
    return decodeEnvelope(bytes);
}

std::string text(const std::function<void(JsonStreamWriter&)>& write)
{
    JsonStreamWriter json;
    write(json);
    return json.take();
}

constexpr std::string_view kBindingKey = ",\"freeInstallationID\":";

// What the cuts are checked against once the document is decoded (the
// stored bytes are gone by then).
struct Layout {
    std::string version;
    std::string revision;
    std::string binding;
};

// Finds the revision and the installation binding in `payload` as this
// program lays them out; nothing when they are not found there. `payload`
// may leave out the pictures' member that ends the stored document of
// `storedSize` bytes: both are found before it.
std::optional<Layout> findCuts(std::string_view payload, size_t storedSize, StoredBusiness& stored)
{
    constexpr std::string_view kVersion = "{\"version\":";
    constexpr std::string_view kRevision = ",\"revision\":";
    const auto digits = [&](size_t from) {
        size_t end = from;
        while (end < payload.size() && payload[end] >= '0' && payload[end] <= '9')
            ++end;
        return end;
    };
    if (!payload.starts_with(kVersion))
        return std::nullopt;
    const size_t versionEnd = digits(kVersion.size());
    if (payload.substr(versionEnd, kRevision.size()) != kRevision)
        return std::nullopt;
    const size_t revisionAt = versionEnd + kRevision.size();
    const size_t revisionEnd = digits(revisionAt);
    const size_t at = payload.rfind(kBindingKey);
    if (payload.substr(revisionEnd, 1) != "," || at == std::string_view::npos
        || payload.substr(at + kBindingKey.size(), 1) != "\"")
        return std::nullopt;
    // The binding is a string: it ends at the first quote not escaped.
    size_t end = at + kBindingKey.size() + 1;
    while (end < payload.size() && payload[end] != '"')
        end += payload[end] == '\\' ? 2 : 1;
    if (end + 1 >= payload.size() || (payload[end + 1] != ',' && payload[end + 1] != '}'))
        return std::nullopt;
    stored.revisionAt = revisionAt;
    stored.revisionEnd = revisionEnd;
    stored.bindingAt = at;
    stored.bindingEnd = end + 1;
    stored.size = storedSize;
    return Layout{std::string(payload.substr(kVersion.size(), versionEnd - kVersion.size())),
                  std::string(payload.substr(revisionAt, revisionEnd - revisionAt)),
                  std::string(payload.substr(at, end + 1 - at))};
}

// The found cuts are those of `state` written by writeJson().
bool matches(const Layout& layout, const ZeltoDemoState& state)
{
    return state.freeInstallationID && layout.version == std::to_string(state.version)
           && layout.revision == std::to_string(state.revision)
           && layout.binding == "," + text([&](JsonStreamWriter& json) {
                  json.key("freeInstallationID");
                  writeJson(json, *state.freeInstallationID);
              });
}

// The stored business is read to check it and to find its cuts, its
// pictures (most of a business with photos, twice its bytes once decoded)
// left out; only bytes laid out otherwise, whose backup is encoded from the
// document, are read again with them.
// With `document` false, bytes laid out otherwise are not read again, and
// nothing is kept to copy them from.
std::optional<StoredBusiness> loadStored(const ZeltoDemoRepository& repository, bool pictures = false,
                                        const std::function<void(const ZeltoDemoState&)>& look = {},
                                        bool document = true)
{
    if (!ZeltoFiles::exists(repository.url()))
        return std::nullopt;
    StoredBusiness stored;
    std::optional<Layout> layout;
    const auto inspect = [&](std::string_view payload, size_t storedSize) {
        layout = findCuts(payload, storedSize, stored);
    };
    std::optional<ZeltoDemoState> state =
        pictures ? repository.load([&](std::string_view payload) { inspect(payload, payload.size()); })
                 : repository.loadWithoutPictures(inspect);
    if (!state)
        return std::nullopt;
    if (look)
        look(*state);
    stored.revision = state->revision;
    stored.highestFolio = ZeltoIssuedFolios::highestSold(*state);
    if (layout && matches(*layout, *state))
        return stored;
    if (!document) {
        StoredBusiness uncut;
        uncut.revision = stored.revision;
        uncut.highestFolio = stored.highestFolio;
        return uncut;
    }
    if (!pictures)
        return loadStored(repository, true);
    stored.state = std::move(state);
    return stored;
}

// Opens a backup made now, up to the key of its document.
void writeEnvelopeHead(JsonStreamWriter& json, const ZeltoClock& clock)
{
    json.beginObject();
    json.key("format");
    json.string(std::string_view(kFormat));
    json.key("version");
    json.integer(1);
    json.key("createdAt");
    writeJson(json, ZeltoDate::now(clock));
    json.key("state");
}

// The head of a backup made now, up to its document.
std::string envelopeHead(const ZeltoClock& clock)
{
    return text([&](JsonStreamWriter& json) { writeEnvelopeHead(json, clock); });
}

// Writes the backup of `stored`, made now, through `write`: the stored bytes
// are read again, and cut, as they are written. False when the stored
// document is no longer at the revision `stored` was loaded at.
bool writeBackup(const ZeltoDemoRepository& repository, const StoredBusiness& stored, const ZeltoClock& clock,
                 const std::function<void(std::string_view)>& write, const std::function<void(size_t)>& expect = {})
{
    if (stored.state) {
        const QByteArray bytes = encode(*stored.state, clock);
        if (expect)
            expect(size_t(bytes.size()));
        write(view(bytes));
        return true;
    }
    const std::string head = envelopeHead(clock);
    const size_t size = head.size() + stored.size + 2 - (stored.revisionEnd - stored.revisionAt)
                        - (stored.bindingEnd - stored.bindingAt);
    if (int64_t(size) > kSizeLimit)
        fail(Error::Case::tooLarge);
    if (expect)
        expect(size);
    write(head);
    // The kept ranges of the stored bytes, "0" written where the first ends.
    const std::array<std::pair<size_t, size_t>, 3> kept{{{0, stored.revisionAt},
                                                         {stored.revisionEnd, stored.bindingAt},
                                                         {stored.bindingEnd, stored.size}}};
    size_t offset = 0;
    const bool current = repository.readPayload(stored.revision, [&](std::string_view piece) {
        const size_t end = offset + piece.size();
        for (const auto& [from, to] : kept) {
            const size_t start = std::max(from, offset);
            const size_t stop = std::min(to, end);
            if (start < stop)
                write(piece.substr(start - offset, stop - start));
            if (from == 0 && offset < to && to <= end)
                write("0");
        }
        offset = end;
    });
    if (!current)
        return false;
    if (offset != stored.size)
        throw ZeltoError::storage(QStringLiteral("No se pudo leer el negocio local guardado."));
    write("}");
    return true;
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

struct ReadFile {
    // Let go once no longer needed: a Windows edition file's are kept as
    // received beside the safety copy.
    QByteArray bytes;
    std::optional<Decoded> decoded;
    // Its pictures stand in `decoded`, each read from `places` in `bytes`.
    bool standIns = false;
    Places places;
};

QString backupsFolder(const ZeltoDemoRepository& repository)
{
    return QDir(QFileInfo(repository.url()).absolutePath()).filePath(QLatin1String(kBackupsFolder));
}

QByteArray encode(const ZeltoDemoState& state, const ZeltoClock& clock)
{
    return encode(state, clock, {});
}

QByteArray encode(const ZeltoDemoState& state, const ZeltoClock& clock, const ZeltoDemoPictures::ImageText& pictureText)
{
    ZeltoDemoState copy = state;
    copy.freeInstallationID.reset();
    copy.revision = 0;
    ZeltoFreeWorkspace::validate(copy);

    std::string bytes;
    try {
        JsonStreamWriter json;
        writeEnvelopeHead(json, clock);
        writeJson(json, copy, pictureText);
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
    // The stored bytes are read twice; another program that saves in between
    // makes this try again, and in the end take the document as loaded.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<StoredBusiness> stored = loadStored(repository);
        if (!stored)
            fail(Error::Case::emptyWorkspace);
        QByteArray bytes;
        const bool current = writeBackup(
            repository, *stored, clock, [&](std::string_view piece) { bytes.append(piece.data(), qsizetype(piece.size())); },
            [&](size_t size) { bytes.reserve(qsizetype(size)); });
        if (current)
            return bytes;
    }
    const std::optional<ZeltoDemoState> state = repository.loadToRead();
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

Reading inspectForRestore(QByteArray bytes, const ZeltoWindowsBackup::Converter& windows,
                          const std::function<void(const ZeltoDemoState&)>& look)
{
    auto file = std::make_shared<ReadFile>();
    // Nothing shown of it needs the pictures.
    const Decoded& decoded =
        file->decoded.emplace(decode(bytes, windows, false, nullptr, &file->places, &file->standIns));
    if (look)
        look(decoded.state);
    Summary summary;
    summary.createdAt = decoded.createdAt;
    for (const ZeltoProduct& product : decoded.state.catalog)
        if (product.kind() == ZeltoInventoryProductKind::product && product.stock)
            ++summary.productCount;
    summary.saleCount = int64_t(decoded.state.sales.size());
    summary.comesFromWindows = decoded.comesFromWindows;
    // Only a Windows edition file is needed again as it is, or one whose
    // pictures are still to be read.
    if (file->standIns || decoded.comesFromWindows)
        file->bytes = std::move(bytes);
    else
        file->places.clear();
    return Reading{summary, std::move(file)};
}

Summary inspect(const QByteArray& bytes, const ZeltoWindowsBackup::Converter& windows,
                const std::function<void(const ZeltoDemoState&)>& look)
{
    return inspectForRestore(bytes, windows, look).summary;
}

namespace {

// A picture whose text reads otherwise from the file's bytes alone than
// within the whole document (a reference written with an escape): the file
// is then decoded whole again.
struct ReadWhole {};

// Whether `text` is characters a JSON string holds as they are, as a
// photo's base64 is: printable ASCII without a backslash.
bool isPlain(std::string_view text)
{
    constexpr size_t kBlock = 4'096;
    for (size_t from = 0; from < text.size(); from += kBlock) {
        bool plain = true;
        for (const char c : text.substr(from, kBlock)) {
            const auto byte = static_cast<unsigned char>(c);
            plain &= byte >= 0x20 && byte < 0x7F && byte != '\\';
        }
        if (!plain)
            return false;
    }
    return true;
}

// The text of the JSON string `quoted` (its quotes included), as the
// whole file's reader would make it.
QString pictureText(std::string_view quoted)
{
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    QString text;
    if (isPlain(inner)) {
        text = ZeltoMemory::textFromUtf8(inner);
        // Its id is taken here, from the bytes, on the thread that made it:
        // the restore that stores it would otherwise make them again.
        if (ZeltoDemoPictures::isInline(text))
            ZeltoDemoPictures::noteId(text, inner);
    } else {
        try {
            JsonStreamReader reader(quoted);
            JsonStreamReader::Value& root = reader.root();
            if (root.type() != JsonValue::Type::String)
                fail(Error::Case::invalidFormat);
            text = ZeltoMemory::textFromUtf8(root.string());
            reader.finish();
        } catch (const JsonError&) {
            fail(Error::Case::invalidFormat);
        }
    }
    if (text.startsWith(QLatin1String(ZeltoDemoPictures::kReferencePrefix)))
        throw ReadWhole{};
    return text;
}

// The file's business whole, as a restore stores it: decoded now, or as
// its confirmation decoded it, its pictures put back from its bytes. The
// bytes are let go once no longer needed.
Decoded wholeBusiness(ReadFile& file, const ZeltoWindowsBackup::Converter& windows)
{
    if (file.decoded && file.standIns) {
        try {
            ZeltoDemoPictures::putBack(file.decoded->state, [&](size_t number) {
                if (number >= file.places.size())
                    throw ReadWhole{};
                const auto [from, to] = file.places[number];
                return pictureText(view(file.bytes).substr(from, to - from));
            });
            file.standIns = false;
        } catch (const ReadWhole&) {
            file.decoded.reset();
        }
    }
    if (!file.decoded)
        return decode(file.bytes, windows, true, &file.bytes);
    Decoded decoded = std::move(*file.decoded);
    file.decoded.reset();
    file.places = Places();
    if (!decoded.comesFromWindows)
        file.bytes = QByteArray();
    return decoded;
}

// The stored business as a restore reads it; a failure to read it is kept
// in `unreadable`, to come after the file's own refusals.
std::optional<StoredBusiness> loadForRestore(const ZeltoDemoRepository& repository, std::exception_ptr& unreadable)
{
    try {
        return loadStored(repository);
    } catch (...) {
        unreadable = std::current_exception();
        return std::nullopt;
    }
}

RestoreResult restoreOver(ReadFile file, std::optional<StoredBusiness> current, std::exception_ptr unreadable,
                          const ZeltoDemoRepository& repository, int64_t expectedRevision,
                          const std::function<QString()>& authorize, const ZeltoClock& clock,
                          const ZeltoWindowsBackup::Converter& windows, const Progress& progress,
                          const StepObserver& observe)
{
    // Each step's share of a restore's time, as measured on a large business
    // with photos: the new business's writing is most of it.
    constexpr double kReadShare = 0.2;
    constexpr double kDecodeShare = 0.05;
    constexpr double kCopyShare = 0.1;
    const auto tell = [&](double done) {
        if (progress)
            progress(std::clamp(done, 0.0, 1.0));
    };
    tell(kReadShare);
    const qsizetype fileSize = file.bytes.size();
    Decoded decoded = wholeBusiness(file, windows);
    if (unreadable)
        std::rethrow_exception(unreadable);
    tell(kReadShare + kDecodeShare);
    if (expectedRevision < 0 || expectedRevision > kLargestRevision
        || expectedRevision != (current ? current->revision : 0))
        fail(Error::Case::staleWorkspace);

    RestoreResult result;
    const QString folder = QFileInfo(repository.url()).absolutePath();
    // A record of folios that cannot be read, or that leaves the file's
    // orders no folio, is no record of folios printed: the replaced
    // business's own sales stand for it.
    const std::optional<int64_t> kept = ZeltoIssuedFolios::floorFor(folder, decoded.state);
    const int64_t floor = std::max(kept.value_or(0), current ? current->highestFolio : 0);
    if (current)
        result.previousBackupPath = copyPath(repository, kPreviousPrefix);
    // From here on a start that follows a stop tells the owner how far the
    // restore came.
    ZeltoFreeRestoreJournal::begin(folder, {expectedRevision, decoded.state.order.id, result.previousBackupPath});
    if (observe)
        observe(RestoreStep::begun);
    try {
        if (current) {
            // Durable before the business is replaced: after a power loss
            // the old business is in the database or in this copy.
            ZeltoFiles::replaceAtomically(*result.previousBackupPath,
                                          [&](const std::function<void(std::string_view)>& write) {
                size_t copied = 0;
                size_t size = 0;
                const auto counted = [&](std::string_view piece) {
                    write(piece);
                    copied += piece.size();
                    if (size > 0)
                        tell(kReadShare + kDecodeShare + kCopyShare * double(copied) / double(size));
                };
                // Another program saved since the business was read.
                if (!writeBackup(repository, *current, clock, counted, [&](size_t expected) { size = expected; }))
                    fail(Error::Case::staleWorkspace);
            });
            current.reset();
            if (observe)
                observe(RestoreStep::safetyCopyWritten);
        }
        const QString installation = authorize();
        if (decoded.comesFromWindows) {
            const QString path = copyPath(repository, kWindowsPrefix);
            if (!ZeltoFiles::createExclusively(path, file.bytes))
                throw ZeltoFileError(EEXIST, "link", path);
            result.sourceBackupPath = path;
        }
        decoded.state.freeInstallationID = installation;
        decoded.state.revision = expectedRevision + 1;
        // The folios on paper outlive the business they came from: the
        // record is raised before a business that would number them again
        // is stored, and its orders not yet sold are numbered after them.
        if (!kept)
            result.setAsideFolioRecord = ZeltoIssuedFolios::setAside(folder);
        ZeltoIssuedFolios::record(folder, floor);
        ZeltoIssuedFolios::continueAfter(decoded.state, floor);
        constexpr double kBeforeSave = kReadShare + kDecodeShare + kCopyShare;
        // The file's size stands for the document's, which is known only
        // once it is written.
        const double expected = double(std::max<qsizetype>(fileSize, 1));
        repository.replace(decoded.state, expectedRevision, [&](size_t written) {
            tell(kBeforeSave + (1.0 - kBeforeSave) * std::min(1.0, double(written) / expected));
        });
    } catch (...) {
        // Refused: the business stayed as it was, which is what a start
        // finds without the note. A restore whose commit failed says
        // whether it was stored, or that the business opened next shows it.
        try {
            ZeltoFreeRestoreJournal::clear(folder);
        } catch (const ZeltoFileError&) {
        }
        try {
            throw;
        } catch (const ZeltoStorageFailure& failure) {
            throw ZeltoError::storage(failure.forRestore());
        }
    }
    if (observe)
        observe(RestoreStep::stored);
    tell(1.0);
    result.state = std::move(decoded.state);
    return result;
}

}  // namespace

// Such a file is read as nothing else, so its bytes are not needed once
// copied.
bool beginsAsBackup(std::string_view text)
{
    constexpr std::string_view kHead = "{\"format\":\"";
    const std::string_view format(kFormat);
    return text.starts_with(kHead) && text.substr(kHead.size()).starts_with(format)
           && text.substr(kHead.size() + format.size()).starts_with("\",");
}

Current readCurrent(const ZeltoDemoRepository& repository, const std::function<void(const ZeltoDemoState&)>& look)
{
    if (!repository.isFreeLocal())
        fail(Error::Case::wrongWorkspace);
    std::optional<StoredBusiness> stored = loadStored(repository, false, look, false);
    Current current;
    if (!stored)
        return current;
    current.revision = stored->revision;
    // A business laid out otherwise is copied from its document, which the
    // restore reads again rather than have it held meanwhile.
    if (stored->size > 0)
        current.business = std::make_shared<const StoredBusiness>(std::move(*stored));
    return current;
}

RestoreResult restore(QByteArray bytes, const ZeltoDemoRepository& repository, int64_t expectedRevision,
                      const std::function<QString()>& authorize, const ZeltoClock& clock,
                      const ZeltoWindowsBackup::Converter& windows, const Progress& progress,
                      const StepObserver& observe)
{
    if (!repository.isFreeLocal())
        fail(Error::Case::wrongWorkspace);
    // The current business is read and let go before the file is decoded,
    // so the two documents are never in memory at once.
    std::exception_ptr unreadable;
    std::optional<StoredBusiness> current = loadForRestore(repository, unreadable);
    ReadFile file;
    file.bytes = std::move(bytes);
    return restoreOver(std::move(file), std::move(current), unreadable, repository, expectedRevision, authorize,
                       clock, windows, progress, observe);
}

namespace {

RestoreResult restoreRead(ReadFile file, const Current& current, const ZeltoDemoRepository& repository,
                          const std::function<QString()>& authorize, const ZeltoClock& clock,
                          const ZeltoWindowsBackup::Converter& windows, const Progress& progress,
                          const StepObserver& observe)
{
    if (!repository.isFreeLocal())
        fail(Error::Case::wrongWorkspace);
    // Read again when the confirmation kept nothing of it, or when another
    // program has saved since, which is then refused as stale before
    // anything is written; a save later still is found as the safety copy
    // is cut.
    std::optional<StoredBusiness> stored;
    std::exception_ptr unreadable;
    if (current.business && repository.storedRevision() == current.revision)
        stored = *current.business;
    else
        stored = loadForRestore(repository, unreadable);
    return restoreOver(std::move(file), std::move(stored), unreadable, repository, current.revision, authorize, clock,
                       windows, progress, observe);
}

}  // namespace

RestoreResult restore(QByteArray bytes, const Current& current, const ZeltoDemoRepository& repository,
                      const std::function<QString()>& authorize, const ZeltoClock& clock,
                      const ZeltoWindowsBackup::Converter& windows, const Progress& progress,
                      const StepObserver& observe)
{
    ReadFile file;
    file.bytes = std::move(bytes);
    return restoreRead(std::move(file), current, repository, authorize, clock, windows, progress, observe);
}

RestoreResult restore(std::shared_ptr<ReadFile> file, const Current& current, const ZeltoDemoRepository& repository,
                      const std::function<QString()>& authorize, const ZeltoClock& clock, const Progress& progress,
                      const StepObserver& observe)
{
    if (!file)
        fail(Error::Case::invalidFormat);
    // Taken whole, so that what it holds goes as the restore lets go of it.
    ReadFile taken = std::move(*file);
    file.reset();
    return restoreRead(std::move(taken), current, repository, authorize, clock, {}, progress, observe);
}

}  // namespace ZeltoFreeBackup

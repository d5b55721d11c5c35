/*
 * Keeps the quote creations of each owner in a JSON file of its own: at most one pending, plus the
 * newest completed and discarded ones. The reading and changing coroutines all run through
 * locked(), which holds the owner's lock file while it reads the journal, runs a body on the
 * contents and, for changes, writes them back. claim() opens a creation, link() records the
 * service's quote and finish() moves it to the completed list; abandonRejected() and discard()
 * close one that has no quote yet.
 */
#include "connected/quotes/ZeltoConnectedQuoteJournal.h"

#include <cerrno>

#include <QDir>

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoError.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoCrypto.h"
#include "platform/ZeltoFiles.h"
#include "platform/ZeltoLockFile.h"
#include "platform/ZeltoPaths.h"

using namespace ZeltoConnectedJson;
using Journal = ZeltoConnectedQuoteJournal;

// The whole journal of one owner in memory. claimedAt belongs to pending: it is stored only beside
// one, and whatever clears pending must clear it too.
struct ZeltoConnectedQuoteJournal::Contents {
    struct Completed {
        QUuid cartID;
        QString documentID;
    };
    std::optional<ZeltoConnectedQuoteCreation> pending;
    std::optional<QDateTime> claimedAt;
    std::vector<Completed> completed;
    std::vector<Discarded> discarded;
};

namespace {

const QString kRelativeFolder = QStringLiteral("Quembino Zelto/ConnectedQuotes");

// UTC with milliseconds, so the text names the same moment whatever zone the device is in when it
// is read back.
QString instant(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime instant(const QString& text)
{
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        throw JsonError("not a moment");
    return moment.toUTC();
}

QUuid cart(const JsonValue& object)
{
    const QUuid id = QUuid::fromString(requiredString(object, "cartID"));
    if (id.isNull())
        throw JsonError("\"cartID\": not a UUID");
    return id;
}

// Entries are appended at the end, so the oldest are at the front and go first: with a limit of 3,
// the list a, b, c, d becomes b, c, d. The completed and the discarded list share the limit, each
// counted by itself.
template <typename T>
void keepNewest(std::vector<T>& list)
{
    if (list.size() > Journal::kCompletedKept)
        list.erase(list.begin(), list.end() - ptrdiff_t(Journal::kCompletedKept));
}

// The guard of each step after claim(): with nothing pending, or another cart pending, it throws
// scopeChanged. The reference points into the optional and dies when that is reset.
ZeltoConnectedQuoteCreation& pendingOf(std::optional<ZeltoConnectedQuoteCreation>& pending, const QUuid& cartID)
{
    if (!pending || pending->cartID != cartID)
        throw ZeltoConnectedError::scopeChanged();
    return *pending;
}

}  // namespace

Journal::ZeltoConnectedQuoteJournal(QString directory, ZeltoClock& clock)
    : m_directory(QDir::cleanPath(directory)), m_clock(&clock)
{
}

Journal Journal::inApplicationSupport(ZeltoClock& clock, bool uiTesting)
{
    QString folder = ZeltoPaths::dataFolder(kRelativeFolder);
    // A subfolder of its own keeps the journals and locks of interface tests apart from those of
    // normal use.
    if (uiTesting)
        folder += QStringLiteral("/Pruebas de interfaz");
    return Journal(folder, clock);
}

// Joins destination and device into one key, which names both the journal and its lock. Another
// register or device therefore has its own pending creation.
QString Journal::ownerKey(const ZeltoConnectedOwner& owner)
{
    const ZeltoConnectedDestination& d = owner.destination;
    return QString::fromStdString(ZeltoCrypto::identityKey({d.userId.toStdString(), d.tenantId.toStdString(),
                                                            d.tenantDocumentId.toStdString(), d.branchId.toStdString(),
                                                            d.registerId.toStdString(), owner.deviceID.toStdString()}));
}

QCoro::Task<ZeltoLockFile> Journal::acquire(QString path) const
{
    // Measured on the monotonic clock, so a change of the wall clock neither shortens nor prolongs
    // the wait.
    const std::chrono::nanoseconds start = m_clock->monotonic();
    while (true) {
        std::optional<ZeltoLockFile> held;
        try {
            held = ZeltoLockFile::tryAcquire(path);
        } catch (const ZeltoFileError&) {
            throw ZeltoError::invalid(QStringLiteral("No se pudo abrir el registro local de cotizaciones."));
        }
        if (held)
            co_return std::move(*held);
        // Checked after a failed attempt, so the lock is tried at least once, and the total wait
        // may pass kLockPatience by about one kLockRetry pause.
        if (m_clock->monotonic() - start >= kLockPatience)
            throw ZeltoError::invalid(QStringLiteral("No se pudo reservar el registro local de cotizaciones."));
        co_await m_clock->sleep(kLockRetry);
    }
}

Journal::Contents Journal::read(const QString& key) const
{
    std::optional<QByteArray> bytes;
    try {
        bytes = ZeltoFiles::read(m_directory + u'/' + key + QStringLiteral(".json"), kLargestFile);
    } catch (const ZeltoFileError& error) {
        // A journal above kLargestFile is reported as invalidResponse; other file errors go on
        // unchanged.
        if (error.errorNumber() == EFBIG)
            throw ZeltoConnectedError::invalidResponse();
        throw;
    }
    Contents contents;
    // No bytes means an empty journal, which is how an owner's first use starts. A file that is
    // there but malformed throws instead, so it is not taken for empty and then overwritten.
    if (!bytes)
        return contents;
    const JsonValue json = parseJson(*bytes);
    object(json, "journal");
    if (const JsonValue* pending = optional(json, "pending")) {
        contents.pending = fromJson<ZeltoConnectedQuoteCreation>(*pending);
        // Read only beside a pending creation, and allowed to be missing: the creation is then
        // kept without its time.
        if (std::optional<QString> at = optionalString(json, "claimedAt"))
            contents.claimedAt = instant(*at);
    }
    for (const JsonValue& entry : requiredArray(json, "completed"))
        contents.completed.push_back({cart(object(entry, "completed")), requiredString(entry, "documentID")});
    // May be missing, as write() leaves an empty list out, whereas "completed" is required and
    // written even when empty.
    if (optional(json, "discarded"))
        for (const JsonValue& entry : requiredArray(json, "discarded"))
            contents.discarded.push_back({cart(object(entry, "discarded")), requiredString(entry, "title"),
                                          requiredString(entry, "reason"), instant(requiredString(entry, "at"))});
    return contents;
}

void Journal::write(const QString& key, const Contents& contents) const
{
    JsonValue json(JsonValue::Object{});
    if (contents.pending) {
        json.append("pending", toJson(*contents.pending));
        if (contents.claimedAt)
            json.append("claimedAt", instant(*contents.claimedAt));
    }
    JsonValue::Array completed;
    for (const Contents::Completed& entry : contents.completed)
        completed.push_back(JsonValue(JsonValue::Object{{"cartID", quoteCartText(entry.cartID)}, {"documentID", entry.documentID}}));
    json.append("completed", JsonValue(std::move(completed)));
    if (!contents.discarded.empty()) {
        JsonValue::Array discarded;
        for (const Discarded& entry : contents.discarded)
            discarded.push_back(JsonValue(JsonValue::Object{{"cartID", quoteCartText(entry.cartID)},
                                                            {"title", entry.title},
                                                            {"reason", entry.reason},
                                                            {"at", instant(entry.at)}}));
        json.append("discarded", JsonValue(std::move(discarded)));
    }
    // Replaces the file as a whole, so an interrupted write does not leave half a journal behind.
    ZeltoFiles::replaceAtomically(m_directory + u'/' + key + QStringLiteral(".json"), writeJsonBytes(json));
}

// Runs `body` on the journal of `owner` under its lock. The body is a plain call that cannot
// suspend, and when it throws, the write is skipped and the file stays as it was. With `writes`
// false, changes to the contents are lost.
template <typename Body>
QCoro::Task<> Journal::locked(const ZeltoConnectedOwner& owner, bool writes, Body body) const
{
    const QString key = ownerKey(owner);
    ZeltoFiles::ensureFolder(m_directory);
    // Must be taken before the read and held past the write; otherwise two claims could both find
    // nothing pending and the later write would erase the earlier one. It is declared before the
    // contents and lives to the end of the coroutine.
    const ZeltoLockFile held = co_await acquire(m_directory + u'/' + key + QStringLiteral(".lock"));
    Contents contents = read(key);
    body(contents);
    if (writes)
        write(key, contents);
}

QCoro::Task<std::optional<ZeltoConnectedQuoteCreation>> Journal::pending(ZeltoConnectedOwner owner) const
{
    std::optional<ZeltoConnectedQuoteCreation> found;
    // The lambda refers to locals of this coroutine, which stay alive because locked() is awaited
    // on the spot.
    co_await locked(owner, false, [&](Contents& contents) { found = contents.pending; });
    co_return found;
}

QCoro::Task<std::optional<QDateTime>> Journal::claimedAt(ZeltoConnectedOwner owner) const
{
    std::optional<QDateTime> found;
    co_await locked(owner, false, [&](Contents& contents) {
        if (contents.pending)
            found = contents.claimedAt;
    });
    co_return found;
}

QCoro::Task<std::optional<QString>> Journal::completed(QUuid cartID, ZeltoConnectedOwner owner) const
{
    std::optional<QString> found;
    co_await locked(owner, false, [&](Contents& contents) {
        // Searches only the completed entries still kept, so a cart whose entry was dropped by
        // keepNewest() gives nothing.
        for (const Contents::Completed& entry : contents.completed)
            if (entry.cartID == cartID) {
                found = entry.documentID;
                return;
            }
    });
    co_return found;
}

QCoro::Task<std::vector<Journal::Discarded>> Journal::discarded(ZeltoConnectedOwner owner) const
{
    std::vector<Discarded> found;
    co_await locked(owner, false, [&](Contents& contents) { found = contents.discarded; });
    co_return found;
}

QCoro::Task<> Journal::claim(ZeltoConnectedQuoteCreation creation, ZeltoConnectedOwner owner) const
{
    // Taken before the wait for the lock, so the time is that of the request and not of the moment
    // the lock came free.
    const QDateTime now = m_clock->now();
    co_await locked(owner, true, [&](Contents& contents) {
        // One pending creation blocks the owner's other carts as well, and even a repeated claim
        // for the same cart, until it is finished, abandoned or discarded.
        if (contents.pending)
            throw ZeltoError::invalid(
                QStringLiteral("Hay una cotización por recuperar en esta caja. Confirma su folio antes de crear otra."));
        for (const Contents::Completed& entry : contents.completed)
            if (entry.cartID == creation.cartID)
                throw ZeltoError::invalid(QStringLiteral("Esta orden ya tiene una cotización vinculada."));
        contents.pending = creation;
        contents.claimedAt = now;
    });
}

QCoro::Task<> Journal::link(QString documentID, QUuid cartID, ZeltoConnectedOwner owner) const
{
    co_await locked(owner, true, [&](Contents& contents) {
        ZeltoConnectedQuoteCreation& entry = pendingOf(contents.pending, cartID);
        // Linking the same quote again is harmless, so a repeated reply passes; a different quote
        // for the cart throws and leaves the first link in place.
        if (entry.documentID && *entry.documentID != documentID)
            throw ZeltoConnectedError::scopeChanged();
        entry.documentID = documentID;
    });
}

QCoro::Task<> Journal::finish(QUuid cartID, ZeltoConnectedOwner owner) const
{
    co_await locked(owner, true, [&](Contents& contents) {
        const ZeltoConnectedQuoteCreation& entry = pendingOf(contents.pending, cartID);
        // A creation without a linked quote cannot be finished, because the completed entry needs
        // its document id.
        if (!entry.documentID)
            throw ZeltoConnectedError::scopeChanged();
        // Must come before the reset, which destroys the creation that `entry` refers to. Both
        // changes reach the file in one write, so the cart is not lost between the two lists.
        contents.completed.push_back({cartID, *entry.documentID});
        keepNewest(contents.completed);
        contents.pending.reset();
        contents.claimedAt.reset();
    });
}

QCoro::Task<> Journal::abandonRejected(QUuid cartID, ZeltoConnectedOwner owner) const
{
    co_await locked(owner, true, [&](Contents& contents) {
        // Once a quote is linked the creation exists at the service, so it can no longer be
        // dropped here, only finished. Unlike discard(), this leaves no entry behind, and the cart
        // can be claimed again.
        if (pendingOf(contents.pending, cartID).documentID)
            throw ZeltoConnectedError::scopeChanged();
        contents.pending.reset();
        contents.claimedAt.reset();
    });
}

QCoro::Task<> Journal::discard(QUuid cartID, QString reason, ZeltoConnectedOwner owner) const
{
    const QDateTime now = m_clock->now();
    co_await locked(owner, true, [&](Contents& contents) {
        const ZeltoConnectedQuoteCreation& entry = pendingOf(contents.pending, cartID);
        if (entry.documentID)
            throw ZeltoConnectedError::scopeChanged();
        // Copies the title out of the draft before the reset destroys it. The cart does not join
        // the completed list, so a later claim() for it is accepted.
        contents.discarded.push_back({cartID, entry.draft.title, reason, now});
        keepNewest(contents.discarded);
        contents.pending.reset();
        contents.claimedAt.reset();
    });
}

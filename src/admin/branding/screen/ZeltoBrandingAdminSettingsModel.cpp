/*
 * Holds the state of the branding pane and runs its loading, editing, saving and preview. State
 * changes pass through update, which applies them, signals them and starts the thumbnails they
 * call for. Two flags lock editing: busy while a request runs, and uncertain when a save may have
 * been applied without being read back; only a successful refresh lifts the second. A save goes
 * through local validation, a PUT and a new read, and ends with the drafts replaced by what the
 * service returned. Thumbnails are decoded on worker threads and matched to their variant by job
 * number.
 */
#include "admin/branding/screen/ZeltoBrandingAdminSettingsModel.h"

#include <cerrno>

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "admin/branding/ZeltoBrandingAdminWire.h"
#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoCancelled.h"
#include "platform/ZeltoFiles.h"
#include "printing/ZeltoReceiptImage.h"
#include "ui/ZeltoLocalRasterImage.h"

// Every logo this pane lets a company save prints on its tickets and
// receipts, scaled to the paper: the receipts admit a PNG as large.
static_assert(ZeltoBrandingAdminWire::kLogoLimits.maxSide <= ZeltoReceiptImage::kMaxPngSide
              && ZeltoBrandingAdminWire::kLogoLimits.maxPixels <= ZeltoReceiptImage::kMaxPngPixels
              && ZeltoBrandingAdminWire::kLogoLimits.maxBytes * 4 / 3 + 64 <= ZeltoReceiptImage::kMaxTextBytes);

namespace {

using Failure = ZeltoTaxAdminFailure;
using Model = ZeltoBrandingAdminSettingsModel;

Failure failure(const char* message)
{
    return Failure(QString::fromUtf8(message));
}

// How a save that did not end in a confirmed write is shown, and whether it
// may have applied.
struct Outcome {
    QString message;
    bool uncertain = false;
};

// Sorts from most to least certain. An error known as not sent changed nothing, and a definitive
// rejection did not either, so both let the person try again. All the rest, a reply that cannot be
// decoded included, falls through to the last return and counts as possibly applied.
Outcome classify(const std::exception_ptr& error)
{
    if (ZeltoConnectedSaleError::isNotSent(error))
        return {QString::fromUtf8(Model::kNotSent), false};
    try {
        std::rethrow_exception(error);
    } catch (const Failure& refused) {
        if (refused.isDefinitiveRejection())
            return {refused.message(), false};
    } catch (...) {
    }
    return {QString::fromUtf8(Model::kUnconfirmed), true};
}

}  // namespace

// A colour typed back to its loaded value is no change, whereas a chosen logo counts as one even
// if its bytes equal the stored logo.
bool ZeltoBrandingAdminSettingsModel::State::changed() const
{
    if (!snapshot)
        return false;
    return primary != snapshot->primary() || secondary != snapshot->secondary() || !images.empty();
}

// Stricter than the test in save, which leaves malformed colours to payload; here they already
// disable the button.
bool ZeltoBrandingAdminSettingsModel::State::canSave() const
{
    return !busy && !uncertain && changed() && ZeltoBrandingAdminWire::hex(primary) &&
           ZeltoBrandingAdminWire::hex(secondary);
}

// A ratio of zero or less would give an empty thumbnail bound, so it falls back to 1.
ZeltoBrandingAdminSettingsModel::ZeltoBrandingAdminSettingsModel(ZeltoTaxAdminTransport transport,
                                                                 std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                                                                 qreal devicePixelRatio, QObject* parent)
    : QObject(parent),
      m_transport(std::move(transport)),
      m_documents(std::move(documents)),
      m_devicePixelRatio(devicePixelRatio > 0 ? devicePixelRatio : 1.0)
{
}

// The order matters: listeners see the new state, with its pending thumbnails, before any decoding
// starts.
void ZeltoBrandingAdminSettingsModel::update(const std::function<void(State&)>& change)
{
    change(m_state);
    Q_EMIT changed();
    startThumbnails();
}

void ZeltoBrandingAdminSettingsModel::setPrimary(const QString& text)
{
    // An equal text returns without a signal, which spares the view a needless render.
    if (m_state.busy || m_state.uncertain || text == m_state.primary)
        return;
    update([&](State& state) { state.primary = text; });
}

void ZeltoBrandingAdminSettingsModel::setSecondary(const QString& text)
{
    if (m_state.busy || m_state.uncertain || text == m_state.secondary)
        return;
    update([&](State& state) { state.secondary = text; });
}

// Only records which logo the next file is for. When refused, importing is not set, and the view
// takes that as the sign not to open its panel.
void ZeltoBrandingAdminSettingsModel::choose(Variant variant)
{
    if (m_state.busy || m_state.uncertain || !m_state.snapshot || !m_state.snapshot->supports(variant))
        return;
    update([&](State& state) {
        state.selected = variant;
        state.importing = true;
    });
}

// Ends the import begun by choose, whatever came of it. An empty path leaves logos and any shown
// error as they were; a failure from selectLogo becomes the shown error, and the previously chosen
// logo stays.
void ZeltoBrandingAdminSettingsModel::chosen(const std::optional<QString>& path)
{
    std::optional<QString> error;
    if (path) {
        try {
            selectLogo(*path);
        } catch (...) {
            error = ZeltoDescribedError::shown(std::current_exception());
        }
    }
    update([&](State& state) {
        state.importing = false;
        if (error)
            state.error = error;
    });
}

// The early return also ends the exchange with the view, which may call this again while it closes
// the sheet.
void ZeltoBrandingAdminSettingsModel::closeDocument()
{
    if (!m_state.document)
        return;
    update([](State& state) { state.document.reset(); });
}

// Keeps a thumbnail that is ready or under way for the same source, so a refresh with unchanged
// logos decodes nothing. Otherwise it records the source, forgets the running job so that its
// result will be ignored, and marks the variant pending. Call it from within update, which then
// starts the job. A source whose decoding failed is in neither set and is tried again.
void ZeltoBrandingAdminSettingsModel::wantThumbnail(State& state, Variant variant, ThumbnailSource source)
{
    const auto made = m_thumbnailSources.find(variant);
    if (made != m_thumbnailSources.end() && made->second == source
        && (state.thumbnails.contains(variant) || state.pendingThumbnails.contains(variant)))
        return;
    m_thumbnailSources[variant] = std::move(source);
    m_thumbnailJobs.erase(variant);
    state.thumbnails.erase(variant);
    state.pendingThumbnails.insert(variant);
}

// A decode still running is not stopped; without its job number, its image is discarded on
// arrival.
void ZeltoBrandingAdminSettingsModel::dropThumbnail(State& state, Variant variant)
{
    m_thumbnailSources.erase(variant);
    m_thumbnailJobs.erase(variant);
    state.thumbnails.erase(variant);
    state.pendingThumbnails.erase(variant);
}

void ZeltoBrandingAdminSettingsModel::startThumbnails()
{
    // This loop relies on makeThumbnail not finishing synchronously: its handler erases from the
    // set being walked here.
    for (Variant variant : m_state.pendingThumbnails) {
        if (m_thumbnailJobs.contains(variant) || !m_thumbnailSources.contains(variant))
            continue;
        // Numbers are not reused. If job 3 is decoding the stored logo when a file is chosen, the
        // new job is 4, and the image of job 3 no longer matches when it arrives.
        const uint64_t job = ++m_lastJob;
        m_thumbnailJobs[variant] = job;
        makeThumbnail(variant, job, m_thumbnailSources.at(variant));
    }
}

void ZeltoBrandingAdminSettingsModel::makeThumbnail(Variant variant, uint64_t job, ThumbnailSource source)
{
    const qreal ratio = m_devicePixelRatio;
    // The bound is in device pixels: with a ratio of 2, each side doubles. The same ratio set on
    // the finished image brings it back to its logical size when drawn.
    const QSize bound(qRound(kThumbnailWidth * ratio), qRound(kThumbnailHeight * ratio));
    // Even a logo the gate admits takes tens of milliseconds to decode, and
    // a stored one its Base64 first: none of it on the window's thread. The
    // watcher reports through the event loop, never from within this call.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, variant, job] {
        QImage image = watcher->result();
        watcher->deleteLater();
        const auto current = m_thumbnailJobs.find(variant);
        if (current == m_thumbnailJobs.end() || current->second != job)
            return;
        m_thumbnailJobs.erase(current);
        update([&](State& state) {
            state.pendingThumbnails.erase(variant);
            // A failed decode still leaves the pending set, so the view hides the plate instead of
            // waiting for an image.
            if (!image.isNull())
                state.thumbnails[variant] = std::move(image);
        });
    });
    // Everything is captured by value and the model is not among it, since the worker may outlast
    // the model.
    watcher->setFuture(QtConcurrent::run([source = std::move(source), bound, ratio] {
        // Chosen bytes take precedence and were gated in selectLogo; a stored text is decoded and
        // gated here.
        const std::optional<QByteArray> png =
            source.chosen.isEmpty() ? ZeltoBrandingAdminWire::storedLogo(source.stored) : source.chosen;
        if (!png)
            return QImage();
        QImage image = ZeltoLocalRaster::image(ZeltoLocalRaster::File{ZeltoLocalRaster::Format::png, *png}, bound,
                                               ZeltoBrandingAdminWire::kLogoLimits);
        image.setDevicePixelRatio(ratio);
        return image;
    }));
}

// Replaces drafts, chosen logos and the uncertain lock with what was read. The snapshot is moved
// into the state last, because the loop still refers to its stored texts.
void ZeltoBrandingAdminSettingsModel::reset(State& state, ZeltoBrandingAdminSnapshot snapshot)
{
    state.primary = snapshot.primary();
    state.secondary = snapshot.secondary();
    state.images.clear();
    state.uncertain = false;
    for (Variant variant : ZeltoBrandingAdminVariants::kAll) {
        const std::optional<QString>& stored = snapshot.stored(variant);
        if (snapshot.supports(variant) && stored && !stored->isEmpty())
            wantThumbnail(state, variant, {*stored, {}});
        else
            dropThumbnail(state, variant);
    }
    state.snapshot = std::move(snapshot);
}

QCoro::Task<ZeltoBrandingAdminSnapshot> ZeltoBrandingAdminSettingsModel::read()
{
    auto reading = m_transport(QString::fromLatin1(kLogoPath), QStringLiteral("GET"), std::nullopt);
    const ZeltoTaxAdminReply reply = co_await reading;
    ZeltoBrandingAdminSnapshot snapshot =
        ZeltoBrandingAdminSnapshot::decode(Failure::validated(reply.body, reply.status));
    // Malformed colours make the whole read fail, so the state never starts from colours that
    // payload would refuse.
    if (!ZeltoBrandingAdminWire::hex(snapshot.primary()) || !ZeltoBrandingAdminWire::hex(snapshot.secondary()))
        throw failure(kInvalidColors);
    co_return snapshot;
}

// Unlike the other operations, this one also runs while a save is uncertain. If it fails, that
// lock and the drafts stay as they were.
QCoro::Task<> ZeltoBrandingAdminSettingsModel::refresh()
{
    if (m_state.busy)
        co_return;
    const QPointer<Model> self(this);
    update([](State& state) { state.busy = true; });
    std::optional<ZeltoBrandingAdminSnapshot> snapshot;
    std::exception_ptr error;
    try {
        auto reading = read();
        snapshot = co_await reading;
    } catch (...) {
        error = std::current_exception();
    }
    // The model may have been destroyed during the wait, so this check must come before any use of
    // its state.
    if (!self)
        co_return;
    update([&](State& state) {
        if (snapshot) {
            reset(state, std::move(*snapshot));
            // A cancelled read falls through both branches: it ends busy but shows no error.
            state.error.reset();
        } else if (!ZeltoCancelled::holds(error)) {
            state.error = ZeltoDescribedError::shown(error);
        }
        state.busy = false;
    });
}

QCoro::Task<> ZeltoBrandingAdminSettingsModel::save()
{
    if (m_state.busy || m_state.uncertain || !m_state.changed())
        co_return;
    const QPointer<Model> self(this);
    // Set before the body is built and the request waits: the setters refuse while busy, so what
    // is sent remains what the pane shows.
    update([](State& state) {
        state.busy = true;
        state.error.reset();
        state.notice.reset();
    });
    std::optional<QByteArray> body;
    try {
        body = ZeltoBrandingAdminWire::payload(m_state.primary, m_state.secondary, m_state.images);
    } catch (const Failure&) {
    }
    // Refused before anything was sent, so the state does not become uncertain.
    if (!body) {
        update([](State& state) {
            state.error = QString::fromUtf8(kRefused);
            state.busy = false;
        });
        co_return;
    }
    std::optional<ZeltoBrandingAdminReceipt> receipt;
    std::exception_ptr error;
    try {
        auto sending = m_transport(QString::fromLatin1(kLogoPath), QStringLiteral("PUT"), std::move(*body));
        const ZeltoTaxAdminReply reply = co_await sending;
        receipt = ZeltoBrandingAdminReceipt::decode(Failure::validated(reply.body, reply.status));
        // A well-formed reply can still deny the save; throwing sends it down the same path as the
        // other failures.
        if (!receipt->ok)
            throw failure(kUnconfirmed);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // The drafts are kept. After a rejection they can be corrected and sent again; after an
    // uncertain outcome they stay locked until a refresh replaces them.
    if (error) {
        const Outcome outcome = classify(error);
        update([&](State& state) {
            state.error = outcome.message;
            state.uncertain = outcome.uncertain;
            state.busy = false;
        });
        co_return;
    }
    // The service took the save: from here on any failure leaves it stored
    // but unread, and only a successful read may let editing resume.
    std::optional<ZeltoBrandingAdminSnapshot> snapshot;
    // The reason for a failed read is dropped on purpose: the message below depends only on
    // whether there is a snapshot.
    try {
        auto reading = read();
        snapshot = co_await reading;
    } catch (...) {
    }
    if (!self)
        co_return;
    update([&](State& state) {
        if (snapshot) {
            reset(state, std::move(*snapshot));
            // The receipt can be ok without being complete, which gets its own notice. The logos
            // shown by then are the ones just read, not the chosen files.
            state.notice = QString::fromUtf8(receipt->complete() ? kSaved : kSavedExceptRefused);
        } else {
            state.uncertain = true;
            state.error = QString::fromUtf8(kStoredUnread);
        }
        state.busy = false;
    });
}

// Asks for the document with a GET that carries no body, so colours and logos not yet saved are
// not sent along. m_documents must not be null, as it is dereferenced to admit the reply.
QCoro::Task<> ZeltoBrandingAdminSettingsModel::preview()
{
    if (m_state.busy || m_state.uncertain)
        co_return;
    const QPointer<Model> self(this);
    update([](State& state) { state.busy = true; });
    std::optional<ZeltoConnectedDocument> document;
    std::exception_ptr error;
    try {
        auto reading = m_transport(QString::fromLatin1(kPreviewPath), QStringLiteral("GET"), std::nullopt);
        const ZeltoTaxAdminReply reply = co_await reading;
        const QByteArray body = Failure::validated(reply.body, reply.status);
        auto admitting = ZeltoConnectedOrderRequests::documentFromReply(body, *m_documents);
        document = co_await admitting;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    update([&](State& state) {
        if (document) {
            state.document = std::move(document);
            state.error.reset();
        } else if (!ZeltoCancelled::holds(error)) {
            state.error = ZeltoDescribedError::shown(error);
        }
        state.busy = false;
    });
}

void ZeltoBrandingAdminSettingsModel::selectLogo(const QString& path)
{
    const Variant variant = m_state.selected;
    // Checked again after choose, because the state may have changed while the file panel was
    // open.
    if (m_state.busy || m_state.uncertain || !m_state.snapshot || !m_state.snapshot->supports(variant))
        return;
    std::optional<QByteArray> bytes;
    try {
        // One descriptor, no final link followed, at most one byte past the
        // limit read: what is checked is what was read.
        bytes = ZeltoFiles::read(path, ZeltoBrandingAdminWire::kMaxFileBytes);
    } catch (const ZeltoFileError& error) {
        // These two error numbers get the message about file size; the others go on to chosen
        // unchanged.
        if (error.errorNumber() == EINVAL || error.errorNumber() == EFBIG)
            throw failure(kFileSize);
        throw;
    }
    // An absent result is turned into a missing-file error, so the person is told something
    // instead of seeing nothing happen.
    if (!bytes)
        throw ZeltoFileError(ENOENT, "open", path);
    if (bytes->isEmpty())
        throw failure(kFileSize);
    if (!ZeltoBrandingAdminWire::validatePNG(*bytes))
        throw failure(kFileInvalid);
    // Reached only after all checks, so a refused file leaves the earlier choice in place. Bytes
    // and thumbnail source change in one update and cannot be seen apart.
    update([&](State& state) {
        state.images[variant] = *bytes;
        wantThumbnail(state, variant, {{}, *bytes});
        state.error.reset();
    });
}

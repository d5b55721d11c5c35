#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "admin/branding/ZeltoBrandingAdminReceipt.h"
#include "admin/branding/ZeltoBrandingAdminSnapshot.h"
#include "admin/branding/ZeltoBrandingAdminVariant.h"
#include "admin/tax/screen/ZeltoTaxAdminSettingsModel.h"
#include "connected/sale/wire/ZeltoConnectedDocument.h"

class ZeltoConnectedDocumentCheck;

// The receipt branding's state and operations: read the stored logos and
// colours, take new logos from PNG files, save them in one request and read
// them back, and fetch the service's PDF preview. One operation at a time;
// a save whose outcome is in doubt is never sent again by itself: editing
// stays blocked until a read succeeds.
class ZeltoBrandingAdminSettingsModel : public QObject {
    Q_OBJECT
public:
    using Variant = ZeltoBrandingAdminVariant;

    struct State {
        std::optional<ZeltoBrandingAdminSnapshot> snapshot;
        QString primary = QString::fromLatin1(ZeltoBrandingAdminSnapshot::kDefaultPrimary);
        QString secondary = QString::fromLatin1(ZeltoBrandingAdminSnapshot::kDefaultSecondary);
        // PNG files chosen since the last read, by variant.
        std::map<Variant, QByteArray> images;
        bool busy = false;
        bool uncertain = false;
        bool importing = false;
        Variant selected = Variant::light;
        std::optional<ZeltoConnectedDocument> document;
        std::optional<QString> error;
        std::optional<QString> notice;
        // The logo each row shows, decoded once per logo at the row's size
        // on a worker; absent where there is none, it cannot be shown, or it
        // is still being made.
        std::map<Variant, QImage> thumbnails;
        // Rows whose thumbnail is being made.
        std::set<Variant> pendingThumbnails;

        // Edits differ from the snapshot read last.
        bool changed() const;
        // "Guardar marca" may start.
        bool canSave() const;
    };

    static constexpr const char* kRefused = "Revisa los colores hexadecimales y los logos PNG.";
    static constexpr const char* kNotSent = "Zelto no pudo enviar la marca. Revisa tu conexión.";
    static constexpr const char* kUnconfirmed = "No se confirmó el guardado. Consulta el resultado en Quembino.";
    static constexpr const char* kStoredUnread = "Quembino confirmó el guardado. Falta actualizar la lectura.";
    static constexpr const char* kSaved = "Logos y colores guardados.";
    static constexpr const char* kSavedExceptRefused =
        "Se guardaron los cambios aceptados. Quembino no aceptó una de las variantes.";
    static constexpr const char* kInvalidColors = "Quembino no devolvió colores válidos para los recibos.";
    static constexpr const char* kFileSize = "Elige una imagen PNG de hasta 2 MiB.";
    static constexpr const char* kFileInvalid = "El archivo no es un PNG válido para recibos.";
    static constexpr const char* kUncertainHint = "Vuelve a consultar la marca guardada antes de enviar otro cambio.";
    static constexpr const char* kLogoPath = "/api/tenant/branding/logo";
    static constexpr const char* kPreviewPath = "/api/tenant/branding/preview";
    // A row's logo frame, in device-independent pixels.
    static constexpr int kThumbnailWidth = 58;
    static constexpr int kThumbnailHeight = 32;

    // `devicePixelRatio` sets the pixels a thumbnail is decoded at;
    // `documents` admits the preview's PDF.
    ZeltoBrandingAdminSettingsModel(ZeltoTaxAdminTransport transport,
                                    std::shared_ptr<ZeltoConnectedDocumentCheck> documents, qreal devicePixelRatio,
                                    QObject* parent = nullptr);

    const State& state() const { return m_state; }

    void setPrimary(const QString& text);
    void setSecondary(const QString& text);
    // "Elegir PNG" of a row: the file panel opens for that variant.
    void choose(Variant variant);
    // The file panel's outcome: a path, or nothing when it was cancelled.
    void chosen(const std::optional<QString>& path);
    // The preview sheet was closed.
    void closeDocument();

    // Reads the stored branding and makes it current.
    QCoro::Task<> refresh();
    // The stored branding, checked; throws its failure.
    QCoro::Task<ZeltoBrandingAdminSnapshot> read();
    // Sends the edits once, then reads the stored branding back.
    QCoro::Task<> save();
    // Fetches the preview PDF into `document`.
    QCoro::Task<> preview();
    // Takes the file at `path` as the logo of `selected`; throws
    // ZeltoTaxAdminFailure with kFileSize or kFileInvalid, or the file's own
    // failure.
    void selectLogo(const QString& path);

Q_SIGNALS:
    void changed();

private:
    // What a row's thumbnail is made from: a stored logo's text, or the
    // bytes of a chosen file that passed the gate.
    struct ThumbnailSource {
        QString stored;
        QByteArray chosen;

        bool operator==(const ThumbnailSource&) const = default;
    };

    // Applies `change`, then starts the thumbnails it asked for.
    void update(const std::function<void(State&)>& change);
    void reset(State& state, ZeltoBrandingAdminSnapshot snapshot);
    // The row's thumbnail is to be made from `source`, unless the one shown
    // or being made comes from it.
    void wantThumbnail(State& state, Variant variant, ThumbnailSource source);
    void dropThumbnail(State& state, Variant variant);
    // Hands every pending thumbnail not yet under way to a worker.
    void startThumbnails();
    void makeThumbnail(Variant variant, uint64_t job, ThumbnailSource source);

    ZeltoTaxAdminTransport m_transport;
    std::shared_ptr<ZeltoConnectedDocumentCheck> m_documents;
    qreal m_devicePixelRatio;
    State m_state;
    // What each thumbnail shown or pending is made from.
    std::map<Variant, ThumbnailSource> m_thumbnailSources;
    // The worker's job making each pending thumbnail; a job that ends to
    // find another number here was overtaken by another logo.
    std::map<Variant, uint64_t> m_thumbnailJobs;
    uint64_t m_lastJob = 0;
};

/*
 * Builds the branding pane and keeps it in step with its model. Clicks and typing go to the
 * model's operations; the model answers with its changed signal, and render copies the whole state
 * back into the widgets. The widgets hold no state of their own beyond the open file panel and the
 * preview sheet, so visibility and enabling are decided in render alone. Choosing a logo takes two
 * steps: the model first accepts the variant, then the panel opens and its result goes back to the
 * model.
 */
#include "admin/branding/screen/ZeltoBrandingAdminSettings.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "printing/ZeltoConnectedPDFSheet.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTypography.h"

namespace {

using Model = ZeltoBrandingAdminSettingsModel;
using Variant = ZeltoBrandingAdminVariant;

// The margin on each side of a thumbnail. The plate's fixed size and the frame in paintEvent both
// count on it, so they stay in agreement.
constexpr int kPadding = 4;

// Gives back the pointer with its own type, so that a widget can be created, named and stored in
// one expression.
template <class W>
W* named(W* widget, const QString& name)
{
    ZeltoAccessibility::identify(widget, name);
    return widget;
}

// Plain text is forced because these labels also show the tenant's name and error messages: markup
// in them must appear as typed and not be rendered.
QLabel* wrapped(const QString& name, const QString& text = {})
{
    QLabel* label = named(new QLabel(text), name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* secondary(QLabel* label)
{
    // A palette role instead of a fixed colour, so the label follows the desktop's theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Names a row's widget after its variant: "thumbnail" with the dark variant gives
// "zelto-branding-thumbnail-darkDataUri".
QString rowName(const char* what, Variant variant)
{
    const std::string_view raw = ZeltoBrandingAdminVariants::rawValue(variant);
    return QStringLiteral("zelto-branding-") + QLatin1String(what) + QLatin1Char('-') +
           QLatin1String(raw.data(), qsizetype(raw.size()));
}

// A logo on its rounded plate, black for the dark variant: the image was
// decoded once at this size, so painting only draws it.
class LogoPlate final : public QWidget {
public:
    explicit LogoPlate(bool dark) : m_dark(dark)
    {
        setFixedSize(Model::kThumbnailWidth + 2 * kPadding, Model::kThumbnailHeight + 2 * kPadding);
    }
    void setImage(const QImage& image)
    {
        // QImage shares its pixels, so this copies no image data even though render calls it on
        // each change.
        m_image = image;
        update();
    }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(plate, m_dark ? Qt::black : Qt::white);
        // Without an image the bare plate stays visible.
        if (m_image.isNull())
            return;
        // Works in logical units: an image of 200 × 100 pixels with a ratio of 2 counts as 100 ×
        // 50. It is then fitted into the thumbnail box and centred; one twice as wide in
        // proportion as the box takes the full width and half the height, leaving a quarter of the
        // height free above and below.
        const QSizeF shown = m_image.deviceIndependentSize().scaled(
            QSizeF(Model::kThumbnailWidth, Model::kThumbnailHeight), Qt::KeepAspectRatio);
        const QRectF frame(kPadding + (Model::kThumbnailWidth - shown.width()) / 2,
                           kPadding + (Model::kThumbnailHeight - shown.height()) / 2, shown.width(), shown.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, m_image);
    }

private:
    bool m_dark;
    QImage m_image;
};

}  // namespace

// Creates every widget, connects the signals and only then renders, because render touches all of
// them. The model is a child of this widget and takes the screen's pixel ratio once, here;
// thumbnails keep that ratio afterwards.
ZeltoBrandingAdminSettings::ZeltoBrandingAdminSettings(QString tenantName, ZeltoTaxAdminTransport transport,
                                                       std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                                                       ZeltoFileChooser::ChooseImportPath choosePath, QWidget* parent)
    : QWidget(parent),
      m_model(new Model(std::move(transport), std::move(documents), devicePixelRatioF(), this)),
      m_choosePath(choosePath ? std::move(choosePath) : ZeltoFileChooser::system().importPath)
{
    named(this, QStringLiteral("zelto-settings-branding"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Logos y colores de recibos"));
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    m_progress = named(new QProgressBar, QStringLiteral("zelto-branding-progress"));
    ZeltoAccessibility::label(m_progress, QStringLiteral("Actualizando logos y colores"));
    // An empty range makes the bar show activity without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(60);
    m_refresh = named(new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), QStringLiteral("Cargar")),
                      QStringLiteral("zelto-branding-refresh"));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_progress);
    header->addWidget(m_refresh);
    layout->addLayout(header);

    layout->addWidget(secondary(
        wrapped(QStringLiteral("zelto-branding-tenant"), tenantName + QStringLiteral(" · Todas las sucursales"))));

    m_content = named(new QWidget, QStringLiteral("zelto-branding-content"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);

    auto* colours = new QHBoxLayout;
    colours->setSpacing(12);
    m_primary = named(new QLineEdit, QStringLiteral("zelto-branding-primary"));
    m_primary->setPlaceholderText(QString::fromLatin1(ZeltoBrandingAdminSnapshot::kDefaultPrimary));
    m_secondary = named(new QLineEdit, QStringLiteral("zelto-branding-secondary"));
    m_secondary->setPlaceholderText(QString::fromLatin1(ZeltoBrandingAdminSnapshot::kDefaultSecondary));
    m_primary->setAccessibleName(QStringLiteral("Color primario"));
    m_secondary->setAccessibleName(QStringLiteral("Color secundario"));
    colours->addWidget(new QLabel(QStringLiteral("Color primario")));
    colours->addWidget(m_primary);
    colours->addWidget(new QLabel(QStringLiteral("Color secundario")));
    colours->addWidget(m_secondary);
    content->addLayout(colours);

    for (Variant variant : ZeltoBrandingAdminVariants::kAll) {
        auto* row = named(new QWidget, rowName("row", variant));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto* plate = named(new LogoPlate(variant == Variant::dark), rowName("thumbnail", variant));
        auto* choose = named(new QPushButton(QStringLiteral("Elegir PNG")), rowName("choose", variant));
        // Every logo has one: each is heard with the logo it replaces.
        choose->setAccessibleName(QStringLiteral("Elegir PNG: ") + ZeltoBrandingAdminVariants::label(variant));
        line->addWidget(plate);
        line->addWidget(new QLabel(ZeltoBrandingAdminVariants::label(variant)));
        line->addStretch(1);
        line->addWidget(choose);
        content->addWidget(row);
        // Plain pointers are enough: the layouts give these widgets their parents, which delete
        // them.
        m_rows[variant] = Row{row, plate, choose};
        // choose marks the state as importing only if it accepts the variant, and openPanel reads
        // that mark, so the two calls must stay in this order. The variant is captured by value
        // because the loop variable is gone when the click comes.
        connect(choose, &QPushButton::clicked, this, [this, variant] {
            m_model->choose(variant);
            openPanel();
        });
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_save = named(new QPushButton(QStringLiteral("Guardar marca")), QStringLiteral("zelto-branding-save"));
    m_save->setDefault(true);
    m_preview = named(new QPushButton(QIcon::fromTheme(QStringLiteral("x-office-document")),
                                      QStringLiteral("Vista previa del PDF")),
                      QStringLiteral("zelto-branding-preview"));
    actions->addWidget(m_save);
    actions->addWidget(m_preview);
    actions->addStretch(1);
    content->addLayout(actions);
    layout->addWidget(m_content);

    m_uncertain = secondary(
        wrapped(QStringLiteral("zelto-branding-uncertain"), QString::fromUtf8(Model::kUncertainHint)));
    m_notice = secondary(wrapped(QStringLiteral("zelto-branding-notice")));
    m_error = wrapped(QStringLiteral("zelto-branding-error"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    layout->addWidget(m_uncertain);
    layout->addWidget(m_notice);
    layout->addWidget(m_error);
    layout->addStretch(1);

    // The returned tasks are dropped here and below. A QCoro task starts at once and runs on
    // without its handle; its result arrives through the changed signal.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->refresh(); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_model->save(); });
    connect(m_preview, &QPushButton::clicked, this, [this] { m_model->preview(); });
    // textEdited reports only what the person types. The setText calls in render do not raise it,
    // so an update from the model does not come back as an edit.
    connect(m_primary, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setPrimary(text); });
    connect(m_secondary, &QLineEdit::textEdited, this, [this](const QString& text) { m_model->setSecondary(text); });
    connect(m_model, &Model::changed, this, &ZeltoBrandingAdminSettings::render);
    render();
}

// Null when no preview is shown, and also once the sheet has been destroyed, since the pointer is
// guarded.
ZeltoConnectedPDFSheet* ZeltoBrandingAdminSettings::sheet() const
{
    return m_sheet;
}

void ZeltoBrandingAdminSettings::openPanel()
{
    // The panel runs its own event loop: a second click meanwhile must not
    // open another.
    if (!m_model->state().importing || m_panelOpen)
        return;
    m_panelOpen = true;
    const std::optional<QString> path =
        m_choosePath(this, QStringLiteral("Elegir PNG"), QStringLiteral("Imágenes PNG (*.png)"));
    m_panelOpen = false;
    // A cancelled panel is passed on too, as an empty path: the model needs it to leave the
    // importing state.
    m_model->chosen(path);
}

// Writes the complete state each time instead of tracking what changed, so repeated calls with the
// same state leave the same result. It must also cope with the empty state before the first load,
// when there is no snapshot.
void ZeltoBrandingAdminSettings::render()
{
    const Model::State& state = m_model->state();
    const bool loaded = state.snapshot.has_value();
    const bool editable = !state.busy && !state.uncertain;
    m_progress->setVisible(state.busy);
    m_refresh->setText(loaded ? QStringLiteral("Actualizar") : QStringLiteral("Cargar"));
    // Refresh stays available while a save is uncertain: a successful read is what unlocks editing
    // again.
    m_refresh->setEnabled(!state.busy);
    m_content->setVisible(loaded);
    // Written only when different, because setText moves the cursor to the end. While the person
    // types, the model already holds the same text and the field is left alone.
    if (m_primary->text() != state.primary)
        m_primary->setText(state.primary);
    if (m_secondary->text() != state.secondary)
        m_secondary->setText(state.secondary);
    m_primary->setEnabled(editable);
    m_secondary->setEnabled(editable);
    for (const auto& [variant, row] : m_rows) {
        // The loaded test comes first, as it guards the access to the snapshot.
        row.row->setVisible(loaded && state.snapshot->supports(variant));
        const auto thumbnail = state.thumbnails.find(variant);
        // The cast holds because the constructor puts nothing but a LogoPlate in this field.
        auto* plate = static_cast<LogoPlate*>(row.thumbnail);
        plate->setImage(thumbnail == state.thumbnails.end() ? QImage() : thumbnail->second);
        // An empty plate holds the place of a thumbnail still being made.
        plate->setVisible(thumbnail != state.thumbnails.end() || state.pendingThumbnails.contains(variant));
        row.choose->setEnabled(editable);
    }
    m_save->setEnabled(state.canSave());
    m_preview->setEnabled(editable);
    m_uncertain->setVisible(state.uncertain);
    m_notice->setText(state.notice.value_or(QString()));
    m_notice->setVisible(state.notice.has_value());
    m_error->setText(state.error.value_or(QString()));
    m_error->setVisible(state.error.has_value());

    // The test of m_sheet keeps later renders from opening a second sheet for the same document.
    // When the person closes the sheet, finished makes the model drop the document, its changed
    // signal leads back here, and the other branch removes the sheet.
    if (state.document && !m_sheet) {
        m_sheet = new ZeltoConnectedPDFSheet(*state.document, {}, {}, this);
        connect(m_sheet, &QDialog::finished, this, [this] { m_model->closeDocument(); });
        m_sheet->open();
    } else if (!state.document && m_sheet) {
        // Closed by the person, or dropped by the model: the sheet goes.
        ZeltoConnectedPDFSheet* sheet = m_sheet;
        // Cleared before close(), whose finished signal calls the model again; closeDocument then
        // finds no document and returns without a signal.
        m_sheet = nullptr;
        if (sheet->isVisible())
            sheet->close();
        // Deferred, because this may be running inside the sheet's own finished signal.
        sheet->deleteLater();
    }
}

/*
 * Builds the treatment dialog and runs its submissions one at a time. The line edits and the zone
 * picker write straight into m_draft, which create() hands to the submit callback and awaits.
 * Success accepts the dialog; a refusal is shown in it, and its code may change which location row
 * showLocation() reveals for the next attempt. m_saving holds back a second submission, Escape and
 * the window's close, while m_closing tells create() that the close button has already hidden the
 * dialog and that it must finish it.
 */
#include "admin/tax/screen/ZeltoTaxAdminTreatmentEditor.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/tax/ZeltoTaxAdminFailure.h"
#include "domain/ZeltoDescribedError.h"
#include "ui/ZeltoAccessibility.h"

namespace {

// "zone" becomes "zelto-tax-treatment-zone".
QString identifierTreatmentEditor(const char* name)
{
    return QStringLiteral("zelto-tax-treatment-") + QString::fromLatin1(name);
}

}  // namespace

ZeltoTaxAdminTreatmentEditor::ZeltoTaxAdminTreatmentEditor(const ZeltoTaxAdminSnapshot& snapshot, Submit submit,
                                                           QWidget* parent)
    : QDialog(parent),
      m_submit(std::move(submit))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-tax-treatment"));
    setWindowTitle(QStringLiteral("Crear tratamiento fiscal"));
    resize(500, 355);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* heading = new QLabel(QStringLiteral("Crear tratamiento fiscal"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* lead = new QLabel(QStringLiteral("Quembino crea el tratamiento, el impuesto y su regla en una operación."));
    lead->setWordWrap(true);
    lead->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(lead);

    m_form = new QWidget;
    m_rows = new QFormLayout(m_form);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The pointer to member lets one helper bind each line edit to its own draft field. textEdited
    // reports the user's edits only, so text set from code would not reach the draft.
    const auto text = [this](const QString& label, const char* name, QString ZeltoTaxAdminTreatmentDraft::*field) {
        auto* edit = new QLineEdit;
        ZeltoAccessibility::identify(edit, identifierTreatmentEditor(name), label);
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& typed) { m_draft.*field = typed; });
        m_rows->addRow(label, edit);
        return edit;
    };
    text(QStringLiteral("Nombre"), "name", &ZeltoTaxAdminTreatmentDraft::name);
    text(QStringLiteral("Código"), "code", &ZeltoTaxAdminTreatmentDraft::code);
    text(QStringLiteral("Porcentaje"), "percentage", &ZeltoTaxAdminTreatmentDraft::percentage);
    m_country = text(QStringLiteral("País (por ejemplo, MX)"), "country", &ZeltoTaxAdminTreatmentDraft::country);
    m_zone = new QComboBox;
    ZeltoAccessibility::identify(m_zone, identifierTreatmentEditor("zone"), QStringLiteral("Ubicación fiscal"));
    // The placeholder carries an empty id, so going back to it clears zoneID instead of keeping
    // the zone picked before.
    m_zone->addItem(QStringLiteral("Seleccionar"), QString(""));
    for (const ZeltoTaxAdminRow& zone : snapshot.zones)
        m_zone->addItem(zone.title(ZeltoTaxAdminResource::zones), zone.documentId);
    connect(m_zone, &QComboBox::activated, this,
            [this](int index) { m_draft.zoneID = m_zone->itemData(index).toString(); });
    m_rows->addRow(QStringLiteral("Ubicación fiscal"), m_zone);
    layout->addWidget(m_form);
    layout->addStretch(1);

    m_error = new QLabel;
    ZeltoAccessibility::identify(m_error, identifierTreatmentEditor("error"));
    m_error->setWordWrap(true);
    // Plain text keeps any markup in a refusal from being rendered.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    m_close = new QPushButton(QStringLiteral("Cerrar"));
    ZeltoAccessibility::identify(m_close, identifierTreatmentEditor("close"));
    // With autoDefault on, a focused close button would take Enter away from the create button.
    m_close->setAutoDefault(false);
    m_create = new QPushButton(QStringLiteral("Crear tratamiento"));
    ZeltoAccessibility::identify(m_create, identifierTreatmentEditor("create"));
    m_create->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    // "Cerrar" works while saving; only Escape and the window's close wait.
    connect(m_close, &QPushButton::clicked, this, [this] {
        // While a save runs, hiding is all that happens here: create() finds m_closing set once
        // the submission ends and rejects the dialog then.
        m_closing = true;
        hide();
        if (!m_saving)
            QDialog::reject();
    });
    connect(m_create, &QPushButton::clicked, this, [this] { create(); });
    // Needs both location rows in place; it brings them in line with the draft's starting location
    // before the dialog is first shown.
    showLocation();
}

void ZeltoTaxAdminTreatmentEditor::showLocation()
{
    using Location = ZeltoTaxAdminTreatmentDraft::Location;
    // Each row answers to one Location value, so at most one of them is visible. Hiding a row
    // leaves its draft field alone: a country typed earlier stays in m_draft.country when the zone
    // row takes over.
    m_rows->setRowVisible(m_country, m_draft.location == Location::country);
    m_rows->setRowVisible(m_zone, m_draft.location == Location::zone);
}

void ZeltoTaxAdminTreatmentEditor::reject()
{
    // The request is dropped, not queued: an Escape pressed during a save has to be pressed again
    // afterwards.
    if (!m_saving)
        QDialog::reject();
}

void ZeltoTaxAdminTreatmentEditor::closeEvent(QCloseEvent* event)
{
    if (m_saving)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

QCoro::Task<> ZeltoTaxAdminTreatmentEditor::create()
{
    if (m_saving)
        co_return;
    // Becomes null if the dialog is deleted during the await, which is the only way the resumed
    // coroutine can tell.
    QPointer<ZeltoTaxAdminTreatmentEditor> self(this);
    m_error->hide();
    m_saving = true;
    m_form->setEnabled(false);
    m_create->setEnabled(false);
    // Kept in the coroutine rather than the dialog, so the handlers can fill them before self is
    // checked.
    std::optional<QString> refusal;
    std::optional<QString> code;
    try {
        // The call and the await share the try, so an exception from either becomes a refusal.
        // Submit takes the draft by value and works on its own copy.
        auto submitting = m_submit(m_draft);
        co_await submitting;
    } catch (const ZeltoTaxAdminFailure& failure) {
        // Only this handler keeps a code. The general one below leaves it empty, and the location
        // rows then stay as they were.
        refusal = failure.message();
        code = failure.code();
    } catch (const std::exception& error) {
        refusal = ZeltoDescribedError::shown(error);
    }
    if (!self)
        co_return;
    m_saving = false;
    m_form->setEnabled(true);
    m_create->setEnabled(true);
    // The operator has already dismissed the sheet, so the dialog ends as rejected whatever the
    // outcome, and a refusal is not shown here.
    if (m_closing) {
        QDialog::reject();
        co_return;
    }
    if (!refusal) {
        accept();
        co_return;
    }
    using Location = ZeltoTaxAdminTreatmentDraft::Location;
    // For example, TAX_COUNTRY_REQUIRED sets the location to country, showLocation() reveals that
    // row, and the next create() submits the same draft with the country filled in. Any other
    // code, or none, keeps the current location, so a row already revealed remains.
    if (code == QStringLiteral("TAX_COUNTRY_REQUIRED"))
        m_draft.location = Location::country;
    else if (code == QStringLiteral("TAX_ZONE_SELECTION_REQUIRED"))
        m_draft.location = Location::zone;
    showLocation();
    m_error->setText(*refusal);
    m_error->show();
}

/*
 * Shows a modal-style form for one tax record or the tax settings and hands the edited draft to a
 * submit callback. The resource decides which fields are built, and each widget writes its value
 * straight into the draft as the operator edits, so saving needs no collecting step. Saving is a
 * coroutine that locks the form, awaits the answer, and then either shows the refusal or accepts
 * the dialog. One saving flag, shared by the save, cancel and close paths, keeps the dialog open
 * and the draft unchanged while a request runs.
 */
#include "admin/tax/screen/ZeltoTaxAdminEditor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "admin/tax/ZeltoTaxAdminWire.h"
#include "admin/tax/screen/ZeltoTaxAdminSubmission.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

namespace {

// Flattens a fixed table of choices into value and label pairs. Labels are read as UTF-8 because
// they may carry accents, values as Latin-1.
template <size_t N>
std::vector<std::pair<QString, QString>> entriesOf(const std::array<ZeltoTaxAdminWire::Choice, N>& table)
{
    std::vector<std::pair<QString, QString>> entries;
    for (const ZeltoTaxAdminWire::Choice& choice : table)
        entries.emplace_back(QString::fromLatin1(choice.value), QString::fromUtf8(choice.label));
    return entries;
}

// A record in a reference list: its name, else its code, else its id; an
// empty name or code still counts as given.
QString referenceLabel(const ZeltoTaxAdminRow& row)
{
    // Tests presence, not content: a record with the name "" and the code "IVA" is listed with an
    // empty label.
    if (row.name)
        return *row.name;
    if (row.code)
        return *row.code;
    return row.documentId;
}

QString identifier(const char* name)
{
    return QStringLiteral("zelto-tax-editor-") + QString::fromLatin1(name);
}

}  // namespace

// Builds the whole dialog up front. The snapshot is read only during construction; the widgets
// keep copies of the ids and labels they need, so no field refers to it later.
ZeltoTaxAdminEditor::ZeltoTaxAdminEditor(ZeltoTaxAdminResource resource, const ZeltoTaxAdminSnapshot& snapshot,
                                         ZeltoTaxAdminDraft draft, Submit submit, QTimeZone zone,
                                         std::function<QDateTime()> now, QWidget* parent)
    : QDialog(parent),
      m_draft(std::move(draft)),
      m_submit(std::move(submit)),
      m_zone(std::move(zone)),
      m_now(std::move(now))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-tax-editor"));
    const QString title = ZeltoTaxAdminResources::title(resource);
    setWindowTitle(title);
    // Rates and rules have the longest forms, both with a validity group, and so start taller.
    const bool tall = resource == ZeltoTaxAdminResource::rates || resource == ZeltoTaxAdminResource::rules;
    resize(490, tall ? 540 : 330);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* heading = new QLabel(title);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);

    m_form = new QWidget;
    // `m_rows` must exist before buildFields runs, since each add method appends to it.
    m_rows = new QFormLayout(m_form);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_rows->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // Many zones make a long form: it scrolls rather than squeezing rows.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_form);
    layout->addWidget(scroll, 1);
    buildFields(resource, snapshot);

    m_error = new QLabel;
    ZeltoAccessibility::identify(m_error, identifier("error"));
    m_error->setWordWrap(true);
    // Plain text shows a refusal literally, even when it contains characters that Qt would
    // otherwise take for markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancelar"));
    ZeltoAccessibility::identify(m_cancel, identifier("cancel"));
    // Push buttons in a QDialog are auto-default, so a focused Cancel would take the Enter key;
    // switching that off leaves Enter to Guardar.
    m_cancel->setAutoDefault(false);
    m_progress = new QProgressBar;
    ZeltoAccessibility::label(m_progress, QStringLiteral("Guardando"));
    // A range of 0 to 0 makes the bar a busy indicator, as the progress of a request is not known.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(80);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_save = new QPushButton(QStringLiteral("Guardar"));
    ZeltoAccessibility::identify(m_save, identifier("save"));
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_progress);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // Goes to the overridden reject, so the saving check applies here as well.
    connect(m_cancel, &QPushButton::clicked, this, &ZeltoTaxAdminEditor::reject);
    // The returned task is dropped and the coroutine carries on by itself; its outcome shows only
    // through the dialog.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
}

// Adds the fields for one resource, in the order in which they appear. Each field is bound to a
// draft member, so a member without a field here keeps the value it came with.
void ZeltoTaxAdminEditor::buildFields(ZeltoTaxAdminResource resource, const ZeltoTaxAdminSnapshot& snapshot)
{
    using Draft = ZeltoTaxAdminDraft;
    using Resource = ZeltoTaxAdminResource;
    switch (resource) {
    case Resource::settings:
        addChoice(QStringLiteral("Captura de precios"), "pricing", &Draft::pricingMode,
                  entriesOf(ZeltoTaxAdminWire::pricingModes));
        addChoice(QStringLiteral("Redondeo"), "rounding", &Draft::roundingMode, entriesOf(ZeltoTaxAdminWire::roundingModes));
        // Passing true offers "Sin zona" as the empty choice, since the settings may go without a
        // default zone; the rule references pass false and show "Seleccionar" instead.
        addReference(QStringLiteral("Zona predeterminada"), "default-zone", &Draft::zoneID, snapshot.zones, true);
        addSwitch(QStringLiteral("Aplicar impuesto al envío por defecto"), "shipping", &Draft::shipping);
        break;
    case Resource::categories: {
        addNamed();
        QPlainTextEdit* description = ZeltoOperationWidgets::growingTextBox(2, 4);
        ZeltoAccessibility::identify(description, identifier("description"));
        description->setPlainText(m_draft.description);
        // Connected after the text is set, so filling the box does not write back to the draft.
        // The text is kept as typed, with its spaces and line breaks.
        connect(description, &QPlainTextEdit::textChanged, this,
                [this, description] { m_draft.description = description->toPlainText(); });
        m_rows->addRow(QStringLiteral("Descripción"), description);
        break;
    }
    case Resource::zones:
        addNamed();
        addText(QStringLiteral("Países (MX, CO)"), "countries", &Draft::countries);
        addText(QStringLiteral("Estados (MX-NLE)"), "subdivisions", &Draft::subdivisions);
        break;
    case Resource::rates:
        addNamed();
        addText(QStringLiteral("Porcentaje"), "percentage", &Draft::percentage);
        addChoice(QStringLiteral("Tipo de impuesto"), "type", &Draft::type, entriesOf(ZeltoTaxAdminWire::taxTypes));
        addSwitch(QStringLiteral("Incluido en el precio"), "inclusive", &Draft::inclusive);
        addSwitch(QStringLiteral("Aplicar al envío"), "shipping", &Draft::shipping);
        // Without zones the group would be an empty frame, so it is left out and the draft's zone
        // ids stay as they are.
        if (!snapshot.zones.empty())
            addZoneSwitches(snapshot.zones);
        addDates();
        break;
    case Resource::rules:
        addReference(QStringLiteral("Zona"), "zone", &Draft::zoneID, snapshot.zones, false);
        addReference(QStringLiteral("Tipo de producto"), "category", &Draft::categoryID, snapshot.categories, false);
        addReference(QStringLiteral("Impuesto"), "rate", &Draft::rateID, snapshot.rates, false);
        addChoice(QStringLiteral("Tipo de cliente"), "customer", &Draft::customerType,
                  entriesOf(ZeltoTaxAdminWire::customerTypes));
        addText(QStringLiteral("Prioridad"), "priority", &Draft::priority);
        addSwitch(QStringLiteral("Regla activa"), "active", &Draft::active);
        addSwitch(QStringLiteral("Calcular sobre la base más impuestos anteriores"), "compound", &Draft::compound);
        addSwitch(QStringLiteral("Aplicar al envío"), "shipping", &Draft::shipping);
        addDates();
        break;
    }
}

void ZeltoTaxAdminEditor::addNamed()
{
    addText(QStringLiteral("Nombre"), "name", &ZeltoTaxAdminDraft::name);
    addText(QStringLiteral("Código"), "code", &ZeltoTaxAdminDraft::code);
}

// The pointer to member names the draft field to fill, so one method serves all the single-line
// texts. Percentage and priority are also kept as typed text; nothing is parsed here.
void ZeltoTaxAdminEditor::addText(const QString& label, const char* name, QString ZeltoTaxAdminDraft::*field)
{
    auto* edit = new QLineEdit(m_draft.*field);
    ZeltoAccessibility::identify(edit, identifier(name), label);
    // textEdited fires for the operator's typing and not for setText, so a change made by code
    // would not reach the draft.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { m_draft.*field = text; });
    m_rows->addRow(label, edit);
}

void ZeltoTaxAdminEditor::addSwitch(const QString& label, const char* name, bool ZeltoTaxAdminDraft::*field)
{
    auto* box = new QCheckBox(label);
    ZeltoAccessibility::identify(box, identifier(name), label);
    // Set before the connection, so the initial state does not trigger a write.
    box->setChecked(m_draft.*field);
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { m_draft.*field = on; });
    m_rows->addRow(box);
}

// Binds a list to a text member of the draft: the label is shown, and the value travels as the
// item's data. Two entries with the same label therefore remain distinct choices.
void ZeltoTaxAdminEditor::addChoice(const QString& label, const char* name, QString ZeltoTaxAdminDraft::*field,
                                    const std::vector<std::pair<QString, QString>>& entries)
{
    auto* box = new QComboBox;
    ZeltoAccessibility::identify(box, identifier(name), label);
    for (const auto& [value, text] : entries)
        box->addItem(text, value);
    // A value no entry offers (a removed record) stays in the draft, with
    // nothing chosen, until the operator picks another.
    box->setCurrentIndex(box->findData(m_draft.*field));
    // activated fires only when the operator chooses. Together with findData giving -1 for an
    // unknown value, this means that opening the form doesn't overwrite a draft value that is not
    // on offer.
    connect(box, &QComboBox::activated, this,
            [this, field, box](int index) { m_draft.*field = box->itemData(index).toString(); });
    m_rows->addRow(label, box);
}

// Turns records into choices by id, behind a leading entry with an empty id. That entry lets the
// operator go back to no reference, and a draft whose id is empty starts on it.
void ZeltoTaxAdminEditor::addReference(const QString& label, const char* name, QString ZeltoTaxAdminDraft::*field,
                                       const std::vector<ZeltoTaxAdminRow>& rows, bool optional)
{
    std::vector<std::pair<QString, QString>> entries;
    entries.emplace_back(QString(""), optional ? QStringLiteral("Sin zona") : QStringLiteral("Seleccionar"));
    for (const ZeltoTaxAdminRow& row : rows)
        entries.emplace_back(row.documentId, referenceLabel(row));
    addChoice(label, name, field, entries);
}

void ZeltoTaxAdminEditor::addZoneSwitches(const std::vector<ZeltoTaxAdminRow>& zones)
{
    auto* group = new QGroupBox(QStringLiteral("Zonas del impuesto"));
    ZeltoAccessibility::identify(group, identifier("zones"));
    auto* layout = new QVBoxLayout(group);
    // One box per listed zone. An id in the draft that no listed zone has gets no box and stays in
    // the set, so it is submitted along with the ticked ones.
    for (const ZeltoTaxAdminRow& zone : zones) {
        auto* box = new QCheckBox(zone.title(ZeltoTaxAdminResource::zones));
        box->setObjectName(identifier("zone"));
        box->setChecked(m_draft.zoneIDs.contains(zone.documentId));
        // Copied for the lambda, because the row belongs to the caller's snapshot, which this
        // dialog does not keep.
        const QString id = zone.documentId;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                m_draft.zoneIDs.insert(id);
            else
                m_draft.zoneIDs.erase(id);
        });
        layout->addWidget(box);
    }
    m_rows->addRow(group);
}

void ZeltoTaxAdminEditor::addDates()
{
    auto* group = new QGroupBox(QStringLiteral("Vigencia"));
    ZeltoAccessibility::identify(group, identifier("validity"));
    auto* rows = new QFormLayout(group);
    // Points `m_rows` at the group's own form for a moment, so addDate appends inside the group.
    // The second swap must come before the group is added, or the group would be inserted into its
    // own layout.
    std::swap(rows, m_rows);
    addDate(QStringLiteral("Inicio"), "from", &ZeltoTaxAdminDraft::validFrom);
    addDate(QStringLiteral("Fin"), "to", &ZeltoTaxAdminDraft::validTo);
    std::swap(rows, m_rows);
    m_rows->addRow(group);
}

// Binds an optional instant to a check box and a picker. The draft holds the truth: `show` copies
// it to the widgets, and the two handlers write changes back to it.
void ZeltoTaxAdminEditor::addDate(const QString& caption, const char* name,
                                  std::optional<QDateTime> ZeltoTaxAdminDraft::*field)
{
    auto* defined = new QCheckBox(QStringLiteral("Definir ") + caption.toLower());
    ZeltoAccessibility::identify(defined, identifier(name) + QStringLiteral("-defined"));
    // The caption and the picker share one widget so that both can be hidden together while no
    // date is defined.
    auto* pickerRow = new QWidget;
    auto* pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    auto* picker = new QDateTimeEdit;
    ZeltoAccessibility::identify(picker, identifier(name), caption);
    // The picker shows the branch's wall clock; the draft keeps the instant.
    picker->setTimeSpec(Qt::UTC);
    picker->setLocale(ZeltoOperationWidgets::displayLocale());
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    picker->setCalendarPopup(true);
    pickerLayout->addWidget(new QLabel(caption));
    pickerLayout->addWidget(picker, 1);
    // Captures the widget pointers by value, because it is copied into the handler below and runs
    // long after this method has returned.
    const auto show = [this, picker, pickerRow, defined, field] {
        const std::optional<QDateTime>& date = m_draft.*field;
        // Setting the box from the draft must not run the toggled handler, which would replace the
        // stored date with the current time.
        const QSignalBlocker quietBox(defined);
        defined->setChecked(date.has_value());
        pickerRow->setVisible(date.has_value());
        if (date) {
            // The wall clock is relabelled as UTC so that the picker applies no further
            // conversion. With a zone at UTC-6, the instant 06:00Z is shown as 00:00 of the same
            // day.
            const QDateTime wall = date->toTimeZone(m_zone);
            // Without this the picker would write the shown time back to the draft. In an hour
            // that a clock change repeats, that could turn the stored instant into the other one.
            const QSignalBlocker quiet(picker);
            picker->setDateTime(QDateTime(wall.date(), wall.time(), Qt::UTC));
        }
    };
    show();
    // Ticking the box starts from the current time, and unticking clears the date. Ticking it
    // again does not bring back the earlier value.
    connect(defined, &QCheckBox::toggled, this, [this, field, show](bool on) {
        if (on)
            m_draft.*field = m_now();
        else
            (m_draft.*field).reset();
        show();
    });
    // The reverse of `show`: the shown date and time are read as wall clock in the branch's zone
    // and stored as UTC, so 00:00 at UTC-6 becomes 06:00Z.
    connect(picker, &QDateTimeEdit::dateTimeChanged, this, [this, field](const QDateTime& shown) {
        m_draft.*field = QDateTime(shown.date(), shown.time(), m_zone).toUTC();
    });
    m_rows->addRow(defined);
    m_rows->addRow(pickerRow);
}

// Switches the whole dialog between editing and waiting. The flag is set along with the widgets
// because Escape and the window's close button do not go through the disabled buttons.
void ZeltoTaxAdminEditor::setSaving(bool saving)
{
    m_saving = saving;
    m_form->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_progress->setVisible(saving);
}

// Cancel and the Escape key both arrive here; during a save they do nothing, so the answer still
// finds the dialog open.
void ZeltoTaxAdminEditor::reject()
{
    if (!m_saving)
        QDialog::reject();
}

// Closing the window is ignored while saving, for the same reason.
void ZeltoTaxAdminEditor::closeEvent(QCloseEvent* event)
{
    if (m_saving)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Submits the draft and applies the answer. An empty result means success; a text is the refusal
// to show.
QCoro::Task<> ZeltoTaxAdminEditor::save()
{
    // A second call during a save ends here, so one dialog does not send two requests at once.
    if (m_saving)
        co_return;
    // The dialog may be destroyed while the coroutine is suspended. The pointer then turns null,
    // and no member may be touched after the await until it has been checked.
    QPointer<ZeltoTaxAdminEditor> self(this);
    // Locks the form before the draft is handed over, so the operator cannot change it while it is
    // being submitted.
    setSaving(true);
    auto submitting = ZeltoTaxAdminSubmission::refusal(m_submit(m_draft));
    const std::optional<QString> refusal = co_await submitting;
    if (!self)
        co_return;
    setSaving(false);
    // After a refusal the form is open again with everything as typed, ready for another try. The
    // message stays visible during that try and is replaced if it is refused too.
    if (refusal) {
        m_error->setText(*refusal);
        m_error->show();
    } else {
        accept();
    }
}

/*
 * Builds the customer form from a draft, gathers what was typed back into a draft, and sends it
 * through a coroutine that can outlive the dialog. The constructor records each text line under
 * its draft field name, and draft() finds the lines again by those names. save() raises the busy
 * flag, then run() awaits the directory and ends in one of four ways: saved, held for approval,
 * failed or cancelled. Busy and locked together decide what is enabled, and refresh() is the one
 * place that applies them. Busy ends with the save, while locked lasts as long as the dialog.
 */
#include "connected/directory/screen/ZeltoConnectedCustomerEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "connected/directory/ZeltoDirectoryError.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoDescribedError.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;
using Editor = ZeltoConnectedCustomerEditor;

namespace {

// Shown when a save returns without a saved customer. It holds accented UTF-8 text, so it is read
// with fromUtf8.
const char* const kHeld =
    "Quembino recibió el cambio y lo dejó pendiente de aprobación. La ficha sigue mostrando los datos vigentes.";

}  // namespace

Editor::ZeltoConnectedCustomerEditor(ZeltoConnectedDirectoryAdministration administration,
                                     std::optional<ZeltoDirectoryCustomer> customer, OnSave onSave, QWidget* parent)
    : QDialog(parent), m_administration(std::move(administration)), m_customer(std::move(customer)),
      m_onSave(std::move(onSave))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-connected-customer-editor"));
    const QString title = m_customer ? QStringLiteral("Editar cliente") : QStringLiteral("Nuevo cliente");
    setWindowTitle(title);
    setModal(true);
    setMinimumSize(550, 460);
    resize(560, 640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    header->addWidget(heading(title, TextSize::title2, this));
    header->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Cancelar"), this);
    // An auto-default button would take Return whenever it had the focus. With this off, Return
    // goes to "Guardar", the default button.
    m_close->setAutoDefault(false);
    ZeltoAccessibility::identify(m_close, QStringLiteral("zelto-connected-customer-editor-close"));
    header->addWidget(m_close);
    m_save = prominentButton(QStringLiteral("Guardar"), this);
    m_save->setDefault(true);
    ZeltoAccessibility::identify(m_save, QStringLiteral("zelto-connected-customer-editor-save"));
    header->addWidget(m_save);
    column->addLayout(header);
    column->addWidget(divider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_form = new QWidget(scroll);
    auto* sections = new QVBoxLayout(m_form);
    sections->setContentsMargins(18, 12, 18, 12);
    // Without a customer the draft is built from an empty optional, so the same code fills the
    // form for a new customer and for an edit.
    const ZeltoDirectoryCustomerDraft draft(m_customer);
    const auto section = [&](const QString& name) {
        auto* box = new QGroupBox(name, m_form);
        auto* form = new QFormLayout(box);
        sections->addWidget(box);
        return form;
    };
    // Creates a labelled line and registers it in m_fields. The name must match one in the table
    // of draft(), or what is typed there never reaches the save.
    const auto text = [&](QFormLayout* form, const QString& label, const QString& name, const QString& value) {
        auto* line = new QLineEdit(value, m_form);
        ZeltoAccessibility::identify(line, QStringLiteral("zelto-connected-customer-editor-") + name, label);
        form->addRow(label, line);
        m_fields.emplace_back(name, line);
        return line;
    };
    QFormLayout* contact = section(QStringLiteral("Contacto"));
    text(contact, QStringLiteral("Nombre"), QStringLiteral("firstName"), draft.firstName);
    text(contact, QStringLiteral("Apellidos"), QStringLiteral("lastName"), draft.lastName);
    text(contact, QStringLiteral("Correo electrónico"), QStringLiteral("email"), draft.email);
    text(contact, QStringLiteral("Teléfono"), QStringLiteral("phone"), draft.phone);
    text(contact, QStringLiteral("WhatsApp"), QStringLiteral("whatsapp"), draft.whatsapp);
    QFormLayout* address = section(QStringLiteral("Dirección"));
    text(address, QStringLiteral("Calle y número"), QStringLiteral("street"), draft.street);
    text(address, QStringLiteral("Ciudad"), QStringLiteral("city"), draft.city);
    text(address, QStringLiteral("Estado"), QStringLiteral("state"), draft.state);
    text(address, QStringLiteral("Código postal"), QStringLiteral("postalCode"), draft.postalCode);
    text(address, QStringLiteral("País"), QStringLiteral("country"), draft.country);
    // What the role may not set is neither shown nor sent nor compared.
    if (m_administration.canManageInventory()) {
        QFormLayout* credit = section(QStringLiteral("Crédito"));
        text(credit, QStringLiteral("Límite de crédito"), QStringLiteral("creditLimit"), draft.creditLimit)
            ->setPlaceholderText(QStringLiteral("0.00"));
    }
    if (m_administration.isAdministrator()) {
        QFormLayout* fiscal = section(QStringLiteral("Tratamiento fiscal"));
        m_fiscalType = new QComboBox(m_form);
        m_fiscalType->addItem(QStringLiteral("Consumidor"), QStringLiteral("consumer"));
        m_fiscalType->addItem(QStringLiteral("Empresa"), QStringLiteral("business"));
        // Anything other than "business" selects index 0, "consumer". The indexes follow the order
        // of the two addItem calls above.
        m_fiscalType->setCurrentIndex(draft.fiscalType == QLatin1String("business") ? 1 : 0);
        ZeltoAccessibility::identify(m_fiscalType, QStringLiteral("zelto-connected-customer-editor-fiscalType"),
                                     QStringLiteral("Tipo"));
        fiscal->addRow(QStringLiteral("Tipo"), m_fiscalType);
        m_taxExempt = new QCheckBox(QStringLiteral("Exento de impuestos"), m_form);
        m_taxExempt->setChecked(draft.taxExempt);
        ZeltoAccessibility::identify(m_taxExempt, QStringLiteral("zelto-connected-customer-editor-taxExempt"));
        fiscal->addRow(m_taxExempt);
    }
    sections->addStretch(1);
    scroll->setWidget(m_form);
    column->addWidget(scroll, 1);

    m_outcome = new QLabel(this);
    m_outcome->setWordWrap(true);
    // The text may come from an error, so it is shown literally and markup in it is not
    // interpreted.
    m_outcome->setTextFormat(Qt::PlainText);
    m_outcome->setContentsMargins(16, 16, 16, 16);
    ZeltoAccessibility::identify(m_outcome, QStringLiteral("zelto-connected-customer-editor-outcome"));
    m_outcome->hide();
    column->addWidget(m_outcome);

    // Calls the base reject directly, which passes over the busy check in Editor::reject. The flag
    // is set first so that a reject() reaching the override while the dialog closes is let through
    // too.
    connect(m_close, &QPushButton::clicked, this, [this] {
        m_closing = true;
        QDialog::reject();
    });
    connect(m_save, &QPushButton::clicked, this, &Editor::save);
    // Needs the buttons and the form to exist already, so it stays last.
    refresh();
}

// Returns null for a name that has no line, as with "creditLimit" when the role does not manage
// inventory. Callers must check for it.
QLineEdit* Editor::field(const QString& name) const
{
    for (const auto& [key, line] : m_fields)
        if (key == name)
            return line;
    return nullptr;
}

// Starts from the stored customer and overwrites only what has a widget. A role without the credit
// section therefore keeps the creditLimit the draft took from the record, and the same holds for
// the fiscal values.
ZeltoDirectoryCustomerDraft Editor::draft() const
{
    ZeltoDirectoryCustomerDraft draft(m_customer);
    const std::pair<const char*, QString*> bound[] = {
        {"firstName", &draft.firstName}, {"lastName", &draft.lastName},     {"email", &draft.email},
        {"phone", &draft.phone},         {"whatsapp", &draft.whatsapp},     {"street", &draft.street},
        {"city", &draft.city},           {"state", &draft.state},           {"postalCode", &draft.postalCode},
        {"country", &draft.country},     {"creditLimit", &draft.creditLimit},
    };
    for (const auto& [name, target] : bound)
        if (QLineEdit* line = field(QString::fromLatin1(name)))
            *target = line->text();
    if (m_fiscalType)
        draft.fiscalType = m_fiscalType->currentData().toString();
    if (m_taxExempt)
        draft.taxExempt = m_taxExempt->isChecked();
    return draft;
}

void Editor::save()
{
    // The method is public, so a disabled button alone would not stop a second save.
    if (m_busy || m_locked)
        return;
    // Must come before run(): a QCoro task starts at once and may finish without suspending. Set
    // afterwards, busy would stay on for good.
    setBusy(true);
    run(this, m_administration, draft(), m_customer ? std::optional(m_customer->documentId) : std::nullopt, m_onSave);
}

// Static and given its arguments by value, so nothing it uses after the wait belongs to the
// dialog. The QPointer turns null when the dialog is destroyed and is tested before each use.
QCoro::Task<> Editor::run(QPointer<Editor> sheet, ZeltoConnectedDirectoryAdministration administration,
                          ZeltoDirectoryCustomerDraft draft, std::optional<QString> id, OnSave onSave)
{
    std::optional<ZeltoConnectedDirectoryAdministration::CustomerSaveResult> result;
    try {
        auto saving = administration.saveCustomer(std::move(draft), std::move(id));
        result = co_await saving;
    } catch (const ZeltoCancelled&) {
        // A cancelled save shows no message and does not lock, so the form can be sent again.
        if (sheet)
            sheet->setBusy(false);
        co_return;
    } catch (const std::exception& error) {
        if (sheet) {
            const auto* directory = dynamic_cast<const ZeltoDirectoryError*>(&error);
            // Only an uncertain outcome locks, since the change may have been applied. Other
            // errors leave the form open for correction and another try.
            sheet->showOutcome(ZeltoDescribedError::shown(error),
                               directory && directory->kind() == ZeltoDirectoryError::Case::uncertain);
            sheet->setBusy(false);
        }
        co_return;
    }
    // Both catch blocks return, so the result is set here. An empty saved means the change was
    // held.
    if (result->saved) {
        // The opener hears of a confirmed save even when the sheet has closed.
        if (onSave)
            onSave(*result->saved);
        // Tested after onSave, because the callback runs outside code that may have destroyed the
        // dialog.
        if (sheet) {
            sheet->setBusy(false);
            sheet->m_closing = true;
            sheet->accept();
        }
        co_return;
    }
    if (sheet) {
        sheet->showOutcome(QString::fromUtf8(kHeld), true);
        sheet->setBusy(false);
    }
}

void Editor::reject()
{
    // Escape and the window's close button wait while a save runs;
    // "Cancelar" always closes.
    if (m_busy && !m_closing)
        return;
    QDialog::reject();
}

void Editor::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void Editor::showOutcome(const QString& text, bool lock)
{
    // A lock is never lifted: a later call with lock false keeps it.
    m_locked = m_locked || lock;
    m_outcome->setText(text);
    // Muted text for a locked outcome, red for a failure that can be retried.
    m_outcome->setStyleSheet(m_locked ? QStringLiteral("color: palette(placeholder-text);")
                                      : QStringLiteral("color: #c62828;"));
    m_outcome->show();
    refresh();
}

// Run after each change of busy or locked. The close button is never disabled, so there is a way
// out even during a save.
void Editor::refresh()
{
    m_close->setText(m_locked ? QStringLiteral("Cerrar") : QStringLiteral("Cancelar"));
    m_save->setEnabled(!m_busy && !m_locked);
    m_form->setEnabled(!m_busy && !m_locked);
}

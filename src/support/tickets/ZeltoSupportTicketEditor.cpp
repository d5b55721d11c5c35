/*
 * Edits the draft of a new ticket in a dialog and offers the actions its creation model allows.
 * Data goes round in a loop: an edit is written to the model by edited(), the model signals
 * changed, and show() brings the widgets in line with its state. The draft, the busy flag and the
 * unconfirmed state live in the model, not in the dialog. m_showing breaks the loop while show()
 * fills the fields. The attachments editor works on the same model, so an upload locks the form as
 * a submission does.
 */
#include "support/tickets/ZeltoSupportTicketEditor.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "support/ZeltoSupportWidgets.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoTypography.h"

using ZeltoSupportWidgets::named;

// The model is taken by reference and outlives no promise here: the callbacks hold a guarded
// pointer to it and do nothing once it is gone.
ZeltoSupportTicketEditor::ZeltoSupportTicketEditor(ZeltoSupportTicketCreation& creation, ZeltoSupportTicketsClient client,
                                                   ZeltoSupportAttachmentsEditor::ChooseFile chooseFile, QWidget* parent)
    : QDialog(parent), m_creation(&creation)
{
    setObjectName(QStringLiteral("zelto-support-ticket-editor"));
    setWindowTitle(QStringLiteral("Nuevo ticket"));
    setMinimumSize(570, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Nuevo ticket"));
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_close = named(new QPushButton(QStringLiteral("Cerrar")), QStringLiteral("zelto-support-ticket-editor-close"));
    connect(m_close, &QPushButton::clicked, this, &ZeltoSupportTicketEditor::reject);
    header->addWidget(m_close);
    layout->addLayout(header);

    m_form = new QWidget;
    auto* formLayout = new QVBoxLayout(m_form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    auto* request = new QGroupBox(QStringLiteral("Solicitud"));
    auto* fields = new QFormLayout(request);
    m_title = named(new QLineEdit, QStringLiteral("zelto-support-ticket-title"));
    m_description = named(new QPlainTextEdit, QStringLiteral("zelto-support-ticket-description"));
    m_description->setFixedHeight(m_description->fontMetrics().lineSpacing() * 5 + 12);
    m_type = named(new QComboBox, QStringLiteral("zelto-support-ticket-type"));
    // The entries follow the order of the array, which edited() uses to turn an index back into a
    // value, while show() uses the enum's number as the index. The two agree only if the array
    // lists the values in enum order from 0; the same holds for modules and priorities. The :: is
    // needed because a local label is also called title.
    for (const auto type : ZeltoSupportTicketDraft::kRequestTypes)
        m_type->addItem(::title(type));
    m_module = named(new QComboBox, QStringLiteral("zelto-support-ticket-module"));
    for (const auto module : ZeltoSupportTicketDraft::kModules)
        m_module->addItem(::title(module));
    m_priority = named(new QComboBox, QStringLiteral("zelto-support-ticket-priority"));
    for (const auto priority : kZeltoSupportPriorities)
        m_priority->addItem(::title(priority));
    fields->addRow(QStringLiteral("Asunto"), m_title);
    fields->addRow(QStringLiteral("Descripción"), m_description);
    fields->addRow(QStringLiteral("Tipo"), m_type);
    fields->addRow(QStringLiteral("Módulo"), m_module);
    fields->addRow(QStringLiteral("Prioridad"), m_priority);
    formLayout->addWidget(request);
    auto* files = new QGroupBox(QStringLiteral("Adjuntos"));
    auto* filesLayout = new QVBoxLayout(files);
    const QPointer<ZeltoSupportTicketCreation> model(&creation);
    ZeltoSupportAttachmentsEditor::Owner owner;
    owner.attachments = [model] { return model ? model->state().attachments : std::vector<ZeltoSupportAttachment>(); };
    owner.setAttachments = [model](std::vector<ZeltoSupportAttachment> list) {
        if (model)
            model->setAttachments(std::move(list));
    };
    // With no model left begin() is false, so no upload or removal starts.
    owner.begin = [model] { return model && model->begin(); };
    owner.end = [model](std::optional<QString> failure) {
        if (model)
            model->end(std::move(failure));
    };
    m_attachments = new ZeltoSupportAttachmentsEditor(std::move(client), std::move(owner), std::move(chooseFile));
    filesLayout->addWidget(m_attachments);
    formLayout->addWidget(files);
    layout->addWidget(m_form, 1);

    m_failure = named(new QLabel, QStringLiteral("zelto-support-ticket-editor-failure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color: #c62828;"));
    layout->addWidget(m_failure);
    m_note = named(new QLabel(QStringLiteral("La creación quedó sin confirmar. Busca el ticket antes de volver a enviarlo.")),
                   QStringLiteral("zelto-support-ticket-editor-note"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto* footer = new QHBoxLayout;
    m_progress = new QProgressBar;
    ZeltoAccessibility::label(m_progress, QStringLiteral("Enviando ticket"));
    // An equal minimum and maximum make the bar a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(80);
    footer->addWidget(m_progress);
    footer->addStretch(1);
    m_submit = named(new QPushButton(QStringLiteral("Crear ticket")), QStringLiteral("zelto-support-ticket-submit"));
    m_submit->setDefault(true);
    m_continue = named(new QPushButton(QStringLiteral("Continuar con el borrador")),
                       QStringLiteral("zelto-support-ticket-continue"));
    m_recover = named(new QPushButton(QStringLiteral("Consultar en Quembino")),
                      QStringLiteral("zelto-support-ticket-recover"));
    footer->addWidget(m_submit);
    footer->addWidget(m_continue);
    footer->addWidget(m_recover);
    layout->addLayout(footer);

    connect(m_submit, &QPushButton::clicked, this, [model] {
        if (model)
            model->submit();
    });
    connect(m_recover, &QPushButton::clicked, this, [model] {
        if (model)
            model->recover();
    });
    connect(m_continue, &QPushButton::clicked, this, [model] {
        if (model)
            model->unlock();
    });
    // textEdited fires for typing but not for setText(). The description box has just textChanged,
    // which also fires when show() fills it, and m_showing covers that case. For the boxes below,
    // activated likewise answers a person's choice and not setCurrentIndex().
    connect(m_title, &QLineEdit::textEdited, this, &ZeltoSupportTicketEditor::edited);
    connect(m_description, &QPlainTextEdit::textChanged, this, &ZeltoSupportTicketEditor::edited);
    for (QComboBox* box : {m_type, m_module, m_priority})
        connect(box, &QComboBox::activated, this, &ZeltoSupportTicketEditor::edited);
    connect(&creation, &ZeltoSupportTicketCreation::changed, this, [this] {
        if (m_creation)
            show(m_creation->state());
    });
    // reopen() comes before the first show(), so the form opens on the state it leaves. The direct
    // call fills the widgets whether or not a signal was sent.
    creation.reopen();
    show(creation.state());
}

// Copies the model's current draft and overwrites the five fields of the form, so anything else
// the draft holds is kept. The array lookups need a selected entry in each box; the boxes are
// filled in the constructor, which selects the first.
void ZeltoSupportTicketEditor::edited()
{
    if (m_showing || !m_creation)
        return;
    ZeltoSupportTicketDraft draft = m_creation->state().draft;
    draft.title = m_title->text();
    draft.description = m_description->toPlainText();
    draft.type = ZeltoSupportTicketDraft::kRequestTypes[size_t(m_type->currentIndex())];
    draft.module = ZeltoSupportTicketDraft::kModules[size_t(m_module->currentIndex())];
    draft.priority = kZeltoSupportPriorities[size_t(m_priority->currentIndex())];
    m_creation->edit(draft);
}

// Brings the widgets in line with the state and can be repeated at will. m_showing is raised just
// while the fields are set, so that edited() does not send a half-filled form back to the model.
void ZeltoSupportTicketEditor::show(const ZeltoSupportTicketCreation::State& state)
{
    m_showing = true;
    // Equal text is left alone: this also runs after a keystroke, and setting the text again would
    // throw the cursor out of place. The description below is treated the same way.
    if (m_title->text() != state.draft.title)
        m_title->setText(state.draft.title);
    if (m_description->toPlainText() != state.draft.description)
        m_description->setPlainText(state.draft.description);
    m_type->setCurrentIndex(int(state.draft.type));
    m_module->setCurrentIndex(int(state.draft.module));
    m_priority->setCurrentIndex(int(state.draft.priority));
    m_showing = false;
    // A running request and an unconfirmed creation both freeze the draft, so it cannot change
    // while its outcome is open.
    const bool locked = state.busy || state.uncertain;
    m_form->setEnabled(!locked);
    // Disabling the form already greys out the files; this call also sets the editor's own flag,
    // which its requests test, and redraws the list.
    m_attachments->refresh(!locked);
    m_failure->setText(state.failure.value_or(QString()));
    m_failure->setVisible(state.failure.has_value());
    m_note->setVisible(state.uncertain);
    m_progress->setVisible(state.busy);
    // Closing is blocked by a running request alone; an unconfirmed creation can be left and stays
    // in the model.
    m_close->setEnabled(!state.busy);
    // Submitting gives way to recovering while the creation is unconfirmed, so the two are not
    // offered together. For example, uncertain with missing set shows the buttons to continue and
    // to recover, and uncertain without it shows just the latter.
    m_submit->setVisible(!state.uncertain);
    m_submit->setEnabled(!state.busy && m_creation && m_creation->canSubmit());
    m_continue->setVisible(state.uncertain && state.missing);
    m_continue->setEnabled(!state.busy);
    m_recover->setVisible(state.uncertain);
    m_recover->setEnabled(!state.busy);
}

// Cerrar and Escape end up here and have no effect during a request; the draft is not discarded on
// the way out.
void ZeltoSupportTicketEditor::reject()
{
    if (m_creation && m_creation->state().busy)
        return;
    QDialog::reject();
}

// The window's own close button sends this event, and ignoring it keeps the dialog open until the
// request ends.
void ZeltoSupportTicketEditor::closeEvent(QCloseEvent* event)
{
    if (m_creation && m_creation->state().busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

/*
 * Lists files with a button to add one and one per row to take it off, and runs the upload or
 * removal behind a click as a coroutine. The list itself stays with the owner: a request first
 * takes the owner's begin(), awaits the client, hands back the changed list and reports through
 * end(). Rows are redrawn by refresh(), which the constructor calls once and the holding sheet
 * calls after that.
 */
#include "support/tickets/ZeltoSupportAttachmentsEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "connected/session/ZeltoConnectedError.h"
#include "domain/ZeltoDescribedError.h"
#include "support/tickets/wire/ZeltoSupportWriteState.h"
#include "ui/ZeltoOperationWidgets.h"


ZeltoSupportAttachmentsEditor::ZeltoSupportAttachmentsEditor(ZeltoSupportTicketsClient client, Owner owner,
                                                             ChooseFile chooseFile, QWidget* parent)
    : QWidget(parent), m_client(std::move(client)), m_owner(std::move(owner)), m_chooseFile(std::move(chooseFile))
{
    setObjectName(QStringLiteral("zelto-support-attachments"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(QStringLiteral("Sin archivos adjuntos"));
    m_empty->setTextFormat(Qt::PlainText);
    layout->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    layout->addLayout(m_rows);
    m_add = new QPushButton(QStringLiteral("Adjuntar archivo"));
    m_add->setObjectName(QStringLiteral("zelto-support-attachments-add"));
    connect(m_add, &QPushButton::clicked, this, [this] { attach(QPointer(this)); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_add);
    row->addStretch(1);
    layout->addLayout(row);
    refresh(true);
}

// Rebuilds the rows from the owner's list instead of patching them, so the two cannot drift apart.
// The flag is also kept in m_editable, which attach() and remove() test before they start a
// request.
void ZeltoSupportAttachmentsEditor::refresh(bool editable)
{
    m_editable = editable;
    // Deleting a layout item does not delete its widget, so the widget is discarded separately.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            ZeltoOperationWidgets::discard(widget);
        delete item;
    }
    const auto attachments = m_owner.attachments();
    m_empty->setVisible(attachments.empty());
    int index = 0;
    for (const auto& attachment : attachments) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(attachment.name);
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("zelto-support-attachment-%1").arg(index));
        auto* remove = new QPushButton(QStringLiteral("Quitar"));
        remove->setObjectName(QStringLiteral("zelto-support-attachment-remove-%1").arg(index));
        remove->setAccessibleName(QStringLiteral("Quitar ") + attachment.name);
        remove->setEnabled(editable);
        // The attachment is captured by value, so the button stays tied to its file and not to a
        // row number. The local button hides the method of the same name, hence this->.
        connect(remove, &QPushButton::clicked, this, [this, attachment] { this->remove(QPointer(this), attachment); });
        line->addWidget(name, 1);
        line->addWidget(remove);
        m_rows->addWidget(row);
        ++index;
    }
    // With 11 files the button still works; with 12 it is off until one is taken away.
    m_add->setEnabled(editable && attachments.size() < kMostFiles);
}

QCoro::Task<> ZeltoSupportAttachmentsEditor::attach(QPointer<ZeltoSupportAttachmentsEditor> editor)
{
    if (!editor || !editor->m_editable || editor->m_owner.attachments().size() >= kMostFiles)
        co_return;
    const auto path = editor->m_chooseFile(editor);
    // The editor may be gone by the time the chooser returns, so it is tested again. begin() comes
    // last because a cancelled choice leaves without calling end().
    if (!editor || !path || !editor->m_owner.begin())
        co_return;
    // The copy lives in the coroutine's frame, so the suspended request does not reach into the
    // editor.
    const ZeltoSupportTicketsClient client = editor->m_client;
    std::optional<QString> failure;
    std::optional<ZeltoSupportAttachment> uploaded;
    try {
        uploaded = co_await client.attach(QUrl::fromLocalFile(*path));
    } catch (...) {
        failure = ZeltoSupportWriteState::description(std::current_exception());
    }
    if (!editor)
        co_return;
    if (uploaded) {
        // The list is read again after the upload and stored before end(), so a redraw caused by
        // end() already has the new file.
        auto attachments = editor->m_owner.attachments();
        attachments.push_back(*uploaded);
        editor->m_owner.setAttachments(std::move(attachments));
    }
    editor->m_owner.end(failure);
}

QCoro::Task<> ZeltoSupportAttachmentsEditor::remove(QPointer<ZeltoSupportAttachmentsEditor> editor,
                                                    ZeltoSupportAttachment attachment)
{
    if (!editor || !editor->m_editable || !editor->m_owner.begin())
        co_return;
    const ZeltoSupportTicketsClient client = editor->m_client;
    std::optional<QString> failure;
    bool gone = false;
    try {
        co_await client.remove(attachment);
        gone = true;
    } catch (const ZeltoConnectedError& error) {
        // Already removed on the service: the row goes all the same.
        gone = error == ZeltoConnectedError::status(404);
        if (!gone)
            failure = error.description();
    } catch (...) {
        failure = ZeltoSupportWriteState::description(std::current_exception());
    }
    if (!editor)
        co_return;
    if (gone) {
        auto attachments = editor->m_owner.attachments();
        // Entries are matched by equality, so a list that no longer holds this one stays
        // unchanged.
        std::erase(attachments, attachment);
        editor->m_owner.setAttachments(std::move(attachments));
    }
    editor->m_owner.end(failure);
}

/*
 * Declares the dialog through which a new ticket is filled in and sent. The creation is passed in
 * by reference and its state reaches the widgets through show(), so the sheet can be discarded and
 * built again over the same creation.
 */
#pragma once

#include <QDialog>
#include <QPointer>

#include "support/tickets/ZeltoSupportAttachmentsEditor.h"
#include "support/tickets/wire/ZeltoSupportTicketCreation.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// The "Nuevo ticket" sheet over the tickets screen's creation, which
// outlives it. It cannot be closed while a request runs.
class ZeltoSupportTicketEditor final : public QDialog {
    Q_OBJECT
public:
    ZeltoSupportTicketEditor(ZeltoSupportTicketCreation& creation, ZeltoSupportTicketsClient client,
                             ZeltoSupportAttachmentsEditor::ChooseFile chooseFile, QWidget* parent = nullptr);

    // QDialog sends Escape here and a window close to closeEvent(), so a rule about when the sheet
    // may close has to cover both.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show(const ZeltoSupportTicketCreation::State& state);
    void edited();

    // Not owned; it turns null by itself if the creation is destroyed first.
    QPointer<ZeltoSupportTicketCreation> m_creation;
    QWidget* m_form = nullptr;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_module = nullptr;
    QComboBox* m_priority = nullptr;
    ZeltoSupportAttachmentsEditor* m_attachments = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_note = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_recover = nullptr;
    bool m_showing = false;
};

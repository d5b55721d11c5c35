#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "support/tickets/ZeltoSupportAttachmentsEditor.h"
#include "support/tickets/wire/ZeltoSupportTicketReply.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// One ticket's messages, its reply box and its status actions. The reply
// is the tickets screen's, which keeps it when the sheet closes; the sheet
// cannot be closed while a request runs.
class ZeltoSupportTicketConversation final : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        ZeltoSupportTicketsClient client;
        ZeltoSupportTicket ticket;
        // The reply of this ticket, owned by the tickets screen.
        ZeltoSupportTicketReply* reply = nullptr;
        // After a confirmed reply or status change.
        std::function<void()> update;
        std::function<void(const QUrl&)> openURL;
        ZeltoSupportAttachmentsEditor::ChooseFile chooseFile;
        // The branch's: every date of the conversation is its local time.
        QTimeZone timeZone;
    };

    explicit ZeltoSupportTicketConversation(Inputs inputs, QWidget* parent = nullptr);

    void reject() override;
    const ZeltoSupportTicket& ticket() const { return m_ticket; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    static QCoro::Task<> refresh(QPointer<ZeltoSupportTicketConversation> sheet);
    static QCoro::Task<> send(QPointer<ZeltoSupportTicketConversation> sheet);
    static QCoro::Task<> changeStatus(QPointer<ZeltoSupportTicketConversation> sheet, ZeltoSupportStatus status);
    bool busy() const;
    void showTicket();
    void showState();

    Inputs m_inputs;
    ZeltoSupportTicket m_ticket;
    QPointer<ZeltoSupportTicketReply> m_reply;
    bool m_loaded = false;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_failure = nullptr;
    QLabel* m_loading = nullptr;
    QWidget* m_messages = nullptr;
    QVBoxLayout* m_messageList = nullptr;
    QWidget* m_replyBox = nullptr;
    QPlainTextEdit* m_text = nullptr;
    ZeltoSupportAttachmentsEditor* m_attachments = nullptr;
    QLabel* m_note = nullptr;
    QWidget* m_actions = nullptr;
    QToolButton* m_status = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_close = nullptr;
};

/*
 * Shows one support ticket as a dialog and runs its three requests: reading it again, sending a
 * reply and changing its status. The ticket passed in is drawn at once, then refresh() fetches the
 * current one. Requests share the busy flag and the failure text of the reply model, so one runs
 * at a time and both closing paths are refused meanwhile. After a request, showTicket() rebuilds
 * the content from m_ticket and ends in showState(), which sets visibility and enabled states; a
 * change in the model calls showState() alone. The coroutines hold guarded pointers and test them
 * again after a wait.
 */
#include "support/tickets/ZeltoSupportTicketConversation.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoDescribedError.h"
#include "platform/ZeltoClock.h"
#include "support/ZeltoSupportWidgets.h"
#include "support/tickets/wire/ZeltoSupportWriteState.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"

using ZeltoSupportWidgets::named;
using ZeltoSupportWidgets::plain;

namespace {


// Tries ISO 8601 with milliseconds first, then without. A text that fits neither, such as an empty
// one, gives nullopt, and the caller then shows no date.
std::optional<QDateTime> parsedTime(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

}  // namespace

// The ticket and the reply are read from m_inputs because the parameter has already been moved
// from. This relies on m_inputs being declared before them in the class, since members are
// initialised in that order.
ZeltoSupportTicketConversation::ZeltoSupportTicketConversation(Inputs inputs, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_ticket(m_inputs.ticket), m_reply(m_inputs.reply)
{
    setObjectName(QStringLiteral("zelto-support-conversation"));
    setWindowTitle(m_ticket.title);
    setMinimumSize(620, 570);
    resize(620, 670);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = named(plain(QString()), QStringLiteral("zelto-support-conversation-title"));
    m_title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    m_subtitle = named(plain(QString()), QStringLiteral("zelto-support-conversation-status"));
    m_details = plain(QString());
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addWidget(m_details);
    header->addLayout(titles, 1);
    m_refresh = named(new QPushButton(QStringLiteral("Actualizar")), QStringLiteral("zelto-support-conversation-refresh"));
    m_close = named(new QPushButton(QStringLiteral("Cerrar")), QStringLiteral("zelto-support-conversation-close"));
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    header->addWidget(m_close, 0, Qt::AlignTop);
    layout->addLayout(header);

    m_failure = named(plain(QString()), QStringLiteral("zelto-support-conversation-failure"));
    m_failure->setStyleSheet(QStringLiteral("color: #c62828;"));
    layout->addWidget(m_failure);

    m_loading = new QLabel(QStringLiteral("Consultando conversación…"));
    m_loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_loading, 1);
    auto* scroll = named(new QScrollArea, QStringLiteral("zelto-support-conversation-messages"));
    scroll->setWidgetResizable(true);
    m_messages = new QWidget;
    m_messageList = new QVBoxLayout(m_messages);
    m_messageList->setSpacing(10);
    // The stretch must stay the last item: it pushes the messages to the top, and showTicket()
    // inserts before it and clears up to it.
    m_messageList->addStretch(1);
    scroll->setWidget(m_messages);
    layout->addWidget(scroll, 1);

    m_replyBox = new QWidget;
    auto* replyLayout = new QVBoxLayout(m_replyBox);
    replyLayout->setContentsMargins(0, 0, 0, 0);
    m_text = named(new QPlainTextEdit, QStringLiteral("zelto-support-conversation-reply"));
    m_text->setPlaceholderText(QStringLiteral("Escribe una respuesta"));
    m_text->setAccessibleName(QStringLiteral("Respuesta"));
    // Room for three lines of text, plus 12 pixels for the frame and margins.
    m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * 3 + 12);
    replyLayout->addWidget(m_text);
    // The reply belongs to the tickets screen, so the callbacks hold a guarded pointer. Without a
    // reply they give an empty list, refuse begin() and ignore the rest.
    const QPointer<ZeltoSupportTicketReply> reply = m_reply;
    ZeltoSupportAttachmentsEditor::Owner owner;
    owner.attachments = [reply] { return reply ? reply->state().reply.attachments : std::vector<ZeltoSupportAttachment>(); };
    owner.setAttachments = [reply](std::vector<ZeltoSupportAttachment> list) {
        if (reply)
            reply->setAttachments(std::move(list));
    };
    owner.begin = [reply] { return reply && reply->begin(); };
    owner.end = [reply](std::optional<QString> failure) {
        if (reply)
            reply->end(std::move(failure));
    };
    m_attachments = new ZeltoSupportAttachmentsEditor(m_inputs.client, std::move(owner), m_inputs.chooseFile);
    replyLayout->addWidget(m_attachments);
    m_note = named(plain(QStringLiteral("El envío quedó sin confirmar. Puedes reintentar la misma respuesta.")),
                   QStringLiteral("zelto-support-conversation-note"));
    replyLayout->addWidget(m_note);
    layout->addWidget(m_replyBox);

    m_actions = new QWidget;
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    m_status = named(new QToolButton, QStringLiteral("zelto-support-conversation-status-menu"));
    m_status->setText(QStringLiteral("Cambiar estado"));
    m_status->setPopupMode(QToolButton::InstantPopup);
    m_status->setMenu(new QMenu(m_status));
    actions->addWidget(m_status);
    actions->addStretch(1);
    m_send = named(new QPushButton(QStringLiteral("Enviar respuesta")), QStringLiteral("zelto-support-conversation-send"));
    m_send->setDefault(true);
    actions->addWidget(m_send);
    layout->addWidget(m_actions);

    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(QPointer(this)); });
    connect(m_close, &QPushButton::clicked, this, &ZeltoSupportTicketConversation::reject);
    connect(m_send, &QPushButton::clicked, this, [this] { send(QPointer(this)); });
    // The comparison ends the round trip: text that came from the model equals the model's and is
    // not written back.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_reply && m_text->toPlainText() != m_reply->state().reply.text)
            m_reply->setText(m_text->toPlainText());
    });
    if (m_reply) {
        // A draft kept from an earlier opening of the sheet goes back into the box. The signal
        // this fires finds equal texts and does nothing.
        m_text->setPlainText(m_reply->state().reply.text);
        connect(m_reply, &ZeltoSupportTicketReply::changed, this, &ZeltoSupportTicketConversation::showState);
    }
    // Read, the conversation opens on the reply, else on its actions.
    ZeltoTabOrder::openOn(this, [this]() -> QWidget* {
        if (!m_loaded)
            return nullptr;
        return m_replyBox->isVisible() && m_text->isEnabled() ? m_text : ZeltoTabOrder::firstStop(this);
    });
    // Drawn before the request starts, so the title and status are there while it runs. m_loaded
    // is still false, which keeps the reply box and the actions hidden until a fetch succeeds.
    showTicket();
    refresh(QPointer(this));
}

// Once the reply model is gone this is false, so the sheet can still be closed.
bool ZeltoSupportTicketConversation::busy() const
{
    return m_reply && m_reply->state().busy;
}

// Redraws everything that depends on m_ticket and must run after each change of it. The widgets of
// the previous messages are thrown away, not updated.
void ZeltoSupportTicketConversation::showTicket()
{
    m_title->setText(m_ticket.title);
    m_subtitle->setText(m_ticket.code + QStringLiteral(" \u00B7 ") + title(m_ticket.status));
    const auto module = m_ticket.moduleTitle();
    const auto request = m_ticket.requestTitle();
    // The line needs both titles; with just one of them it is hidden, not shown in part.
    m_details->setVisible(module && request);
    if (module && request)
        m_details->setText(*module + QStringLiteral(" \u00B7 ") + *request + QStringLiteral(" \u00B7 Prioridad ")
                           + title(m_ticket.userPriority).toLower());
    // Stops at one item to keep the stretch. With two message boxes the count is 3, and the two
    // boxes go.
    while (m_messageList->count() > 1) {
        QLayoutItem* item = m_messageList->takeAt(0);
        if (item->widget())
            ZeltoOperationWidgets::discard(item->widget());
        delete item;
    }
    int index = 0;
    // count() - 1 is the index of the stretch, so a new box lands after the earlier ones and
    // before it.
    const auto insert = [&](QWidget* widget) { m_messageList->insertWidget(m_messageList->count() - 1, widget); };
    const QTimeZone zone = m_inputs.timeZone.isValid() ? m_inputs.timeZone : ZeltoTimeZone::branch();
    // A date that cannot be parsed adds no label, so the raw text does not reach the screen.
    const auto dated = [&](QVBoxLayout* column, const QString& text, const QString& name) {
        if (const auto time = parsedTime(text)) {
            const QString shown = ZeltoOperationWidgets::abbreviatedDateTime(ZeltoDate::fromDateTime(*time), zone);
            column->addWidget(named(plain(shown), name));
        }
    };
    const auto heading = [](const QString& text) {
        auto* label = plain(text);
        label->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
        return label;
    };
    // What the ticket was opened with stays the first message, where the
    // service does not list it among the messages itself.
    const std::vector<ZeltoSupportTicket::Message> none;
    // An absent list is treated like an empty one. The empty vector is a named local so that the
    // reference stays valid for the whole function.
    const std::vector<ZeltoSupportTicket::Message>& messages = m_ticket.messages ? *m_ticket.messages : none;
    const QString description = m_ticket.description.value_or(QString()).trimmed();
    // Both sides are trimmed: a description "Hola " and a first message "Hola" count as the same,
    // and no opening box is added. The test looks at the first message alone, and an empty list
    // always gets the box if there is a description.
    if (!description.isEmpty() && (messages.empty() || messages.front().body.trimmed() != description)) {
        auto* box = named(new QWidget, QStringLiteral("zelto-support-conversation-opening"));
        auto* column = new QVBoxLayout(box);
        column->setSpacing(6);
        column->addWidget(heading(QStringLiteral("Descripción del ticket")));
        column->addWidget(named(plain(*m_ticket.description), QStringLiteral("zelto-support-conversation-description")));
        dated(column, m_ticket.createdAt, QStringLiteral("zelto-support-conversation-description-date"));
        insert(box);
    }
    for (const auto& message : messages) {
        auto* box = named(new QWidget, QStringLiteral("zelto-support-message-%1").arg(index));
        auto* column = new QVBoxLayout(box);
        column->setSpacing(6);
        column->addWidget(heading(message.sender()));
        column->addWidget(named(plain(message.body), QStringLiteral("zelto-support-message-body-%1").arg(index)));
        int file = 0;
        for (const auto& attachment : message.attachments.value_or(std::vector<ZeltoSupportTicket::Message::Attachment>())) {
            // Files are numbered from 0 within their message, so the second file of the first
            // message ends in "message-0-file-1".
            const QString name = QStringLiteral("zelto-support-message-%1-file-%2").arg(index).arg(file++);
            // An attachment without a URL from safeURL() is shown as plain text with its name, so
            // there is nothing to click.
            if (const auto url = attachment.safeURL()) {
                auto* link = named(new QPushButton(attachment.name), name);
                link->setFlat(true);
                // The callback and the URL are copied into the slot, because the loop's variables
                // are gone when the click comes. An unset callback makes the click do nothing.
                const auto open = m_inputs.openURL;
                const QUrl target = *url;
                connect(link, &QPushButton::clicked, this, [open, target] {
                    if (open)
                        open(target);
                });
                column->addWidget(link, 0, Qt::AlignLeft);
            } else {
                column->addWidget(named(plain(attachment.name), name));
            }
        }
        dated(column, message.createdAt, QStringLiteral("zelto-support-message-date-%1").arg(index));
        insert(box);
        ++index;
    }
    QMenu* menu = m_status->menu();
    // The choices depend on the status, so they are rebuilt with each redraw; without clearing
    // they would pile up.
    menu->clear();
    const QPointer<ZeltoSupportTicketConversation> self(this);
    auto offer = [&](const QString& text, ZeltoSupportStatus status) {
        QAction* action = menu->addAction(text);
        connect(action, &QAction::triggered, this, [self, status] { changeStatus(self, status); });
    };
    // A ticket that accepts replies can be resolved or closed; any other can just be reopened.
    if (acceptsReply(m_ticket.status)) {
        offer(QStringLiteral("Marcar resuelto"), ZeltoSupportStatus::resolved);
        offer(QStringLiteral("Cerrar ticket"), ZeltoSupportStatus::closed);
    } else {
        offer(QStringLiteral("Reabrir ticket"), ZeltoSupportStatus::open);
    }
    showState();
}

// Derives visibility and enabled states from m_loaded, the ticket's status and the reply model,
// without touching the messages. It can therefore run on each change of the model, even while a
// person is typing.
void ZeltoSupportTicketConversation::showState()
{
    const bool working = busy();
    const bool uncertain = m_reply && m_reply->state().reply.uncertain;
    m_loading->setVisible(!m_loaded && working);
    // The parent of m_messages is the scroll area's viewport, and the parent of that is the scroll
    // area itself. The condition is the exact opposite of the one for the loading label, so one of
    // the two fills the space. After a failed first fetch the scroll area shows what the passed
    // ticket holds.
    m_messages->parentWidget()->parentWidget()->setVisible(m_loaded || !working);
    // An unconfirmed reply keeps its box even if the ticket has stopped accepting replies, so that
    // the same reply can be retried.
    const bool replying = acceptsReply(m_ticket.status) || uncertain;
    m_replyBox->setVisible(m_loaded && replying);
    m_actions->setVisible(m_loaded);
    m_text->setEnabled(!working && !uncertain);
    // Setting the text would move the cursor and drop the undo history, so it is done just when
    // the texts differ. The blocker keeps textChanged from sending the text back to the model.
    if (m_reply && m_text->toPlainText() != m_reply->state().reply.text) {
        const QSignalBlocker quiet(m_text);
        m_text->setPlainText(m_reply->state().reply.text);
    }
    // While a reply is unconfirmed its files are locked along with its text, since a retry must
    // repeat the same reply.
    m_attachments->refresh(!working && !uncertain);
    m_note->setVisible(uncertain);
    m_status->setEnabled(!working && !uncertain);
    m_send->setVisible(replying);
    m_send->setText(uncertain ? QStringLiteral("Reintentar la misma respuesta") : QStringLiteral("Enviar respuesta"));
    m_send->setEnabled(!working && m_reply && m_reply->canReply());
    m_refresh->setEnabled(!working);
    m_close->setEnabled(!working);
    const auto failure = m_reply ? m_reply->state().failure : std::nullopt;
    m_failure->setText(failure.value_or(QString()));
    m_failure->setVisible(failure.has_value());
}

// Reads the ticket again. It leaves quietly if begin() refuses, and a failed read keeps the old
// ticket and reports its text through end(). m_loaded turns true with the first success and is not
// reset, so a later failure leaves the conversation visible.
QCoro::Task<> ZeltoSupportTicketConversation::refresh(QPointer<ZeltoSupportTicketConversation> sheet)
{
    if (!sheet || !sheet->m_reply || !sheet->m_reply->begin())
        co_return;
    // Client and id are copied before the wait, so the request needs nothing from the sheet while
    // suspended.
    const ZeltoSupportTicketsClient client = sheet->m_inputs.client;
    const QString id = sheet->m_ticket.documentId;
    std::optional<QString> failure;
    std::optional<ZeltoSupportTicket> fetched;
    try {
        fetched = co_await client.ticket(id);
    } catch (...) {
        failure = ZeltoSupportWriteState::description(std::current_exception());
    }
    if (!sheet || !sheet->m_reply)
        co_return;
    if (fetched) {
        sheet->m_ticket = *fetched;
        sheet->m_loaded = true;
    }
    // end() goes before showTicket(), whose last step reads the busy flag and the failure from the
    // model.
    sheet->m_reply->end(failure);
    sheet->showTicket();
}

// Sends through the model, then reads the ticket again to show the new message. It tests busy()
// instead of calling begin(), leaving the start to the model's send(). An unconfirmed send returns
// early, without calling end() here.
QCoro::Task<> ZeltoSupportTicketConversation::send(QPointer<ZeltoSupportTicketConversation> sheet)
{
    if (!sheet || !sheet->m_reply || sheet->busy())
        co_return;
    const QPointer<ZeltoSupportTicketReply> reply = sheet->m_reply;
    const bool confirmed = co_await reply->send();
    if (!confirmed || !sheet || !reply)
        co_return;
    const ZeltoSupportTicketsClient client = sheet->m_inputs.client;
    const QString id = sheet->m_ticket.documentId;
    std::optional<QString> failure;
    std::optional<ZeltoSupportTicket> fetched;
    try {
        fetched = co_await client.ticket(id);
    } catch (...) {
        // The reply did arrive, and only the reading failed. The text says so, where the plain
        // error would invite a second send.
        failure = QStringLiteral("Respuesta confirmada. Actualiza la conversación para verla.");
    }
    if (!sheet || !reply)
        co_return;
    if (fetched)
        sheet->m_ticket = *fetched;
    reply->end(failure);
    sheet->showTicket();
    // Runs even when the ticket could not be read again, because the reply itself was confirmed.
    if (sheet->m_inputs.update)
        sheet->m_inputs.update();
}

// Sets the status and reads the ticket back, under one begin() and end(). The change counts as
// confirmed only when both calls succeed, so fetched is then sure to hold a ticket.
QCoro::Task<> ZeltoSupportTicketConversation::changeStatus(QPointer<ZeltoSupportTicketConversation> sheet,
                                                           ZeltoSupportStatus status)
{
    if (!sheet || !sheet->m_reply || !sheet->m_reply->begin())
        co_return;
    const ZeltoSupportTicketsClient client = sheet->m_inputs.client;
    const QString id = sheet->m_ticket.documentId;
    std::optional<QString> failure;
    std::optional<ZeltoSupportTicket> fetched;
    bool confirmed = false;
    try {
        co_await client.setStatus(status, id);
        fetched = co_await client.ticket(id);
        confirmed = true;
    } catch (...) {
        failure = ZeltoSupportWriteState::description(std::current_exception());
    }
    // After a failure the ticket is read once more, since the change may or may not have been
    // applied. This stands outside the handler because co_await is not allowed in a catch block.
    // An error of this second read is dropped, so the first one is what the person sees.
    if (!confirmed) {
        try {
            fetched = co_await client.ticket(id);
        } catch (...) {
        }
    }
    if (!sheet || !sheet->m_reply)
        co_return;
    if (fetched)
        sheet->m_ticket = *fetched;
    // The request went through but the ticket reads differently: asked for resolved and read back
    // as open, it is shown as open with this message.
    if (confirmed && fetched->status != status)
        failure = QStringLiteral("El estado volvió a cambiar. Se muestra la respuesta actual de Quembino.");
    sheet->m_reply->end(failure);
    sheet->showTicket();
    if (confirmed && sheet->m_inputs.update)
        sheet->m_inputs.update();
}

// The Cerrar button and the Escape key both come through here, so this one test stops either while
// a request runs.
void ZeltoSupportTicketConversation::reject()
{
    if (busy())
        return;
    QDialog::reject();
}

// Closing the window itself arrives as an event, which has to be ignored explicitly to keep the
// sheet open.
void ZeltoSupportTicketConversation::closeEvent(QCloseEvent* event)
{
    if (busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "support/tickets/wire/ZeltoSupportTicketsClient.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

// The files that go with a new ticket or a reply: each is uploaded as soon
// as it is chosen and can be taken off again. Its requests share the busy
// flag and the message line of the sheet that holds it.
class ZeltoSupportAttachmentsEditor final : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kMostFiles = 12;

    // What the holding sheet lends the editor.
    struct Owner {
        std::function<std::vector<ZeltoSupportAttachment>()> attachments;
        std::function<void(std::vector<ZeltoSupportAttachment>)> setAttachments;
        // False while another request of the sheet runs: nothing starts.
        std::function<bool()> begin;
        std::function<void(std::optional<QString> failure)> end;
    };
    // A file a person picks; nothing when the dialog was cancelled.
    using ChooseFile = std::function<std::optional<QString>(QWidget* parent)>;

    ZeltoSupportAttachmentsEditor(ZeltoSupportTicketsClient client, Owner owner, ChooseFile chooseFile,
                                  QWidget* parent = nullptr);

    // Shows the owner's list again.
    void refresh(bool editable);

private:
    static QCoro::Task<> attach(QPointer<ZeltoSupportAttachmentsEditor> editor);
    static QCoro::Task<> remove(QPointer<ZeltoSupportAttachmentsEditor> editor, ZeltoSupportAttachment attachment);

    ZeltoSupportTicketsClient m_client;
    Owner m_owner;
    ChooseFile m_chooseFile;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_empty = nullptr;
    bool m_editable = true;
};

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include <QPointer>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "support/tickets/ZeltoSupportAttachmentsEditor.h"
#include "support/tickets/wire/ZeltoSupportTicketCreation.h"
#include "support/tickets/wire/ZeltoSupportTicketReply.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class ZeltoSegmentedRow;
class ZeltoSupportTicketListModel;
class ZeltoSupportTicketConversation;
class ZeltoSupportTicketEditor;

// The account's tickets: the overview with its counters and the searchable
// list, the creation sheet and the conversations. It keeps what must
// outlive its sheets: the draft of a new ticket and each ticket's reply.
class ZeltoSupportTicketsView final : public QWidget {
    Q_OBJECT
public:
    enum class Tab { overview, list };

    struct Inputs {
        ZeltoSupportTicketsClient client;
        // The writes kept on this computer for the signed-in identity.
        std::function<std::optional<ZeltoSupportPendingWrites>()> pending;
        std::function<void(const QUrl&)> openURL;
        ZeltoSupportAttachmentsEditor::ChooseFile chooseFile;
        // The branch's zone, read when a conversation opens; the default
        // branch zone when absent.
        std::function<QTimeZone()> timeZone;
    };

    // What a load shows; a load of another value supersedes the running one.
    struct Query {
        Tab tab = Tab::overview;
        QString term;
        std::optional<ZeltoSupportStatus> status;
        int64_t revision = 0;
        bool active = false;

        bool operator==(const Query&) const = default;
    };

    explicit ZeltoSupportTicketsView(Inputs inputs, bool active, QWidget* parent = nullptr);

    void setActive(bool active);
    // The register's live support revision: a change reloads while shown.
    void setSupportRevision(int64_t revision);
    const Query& query() const { return m_query; }
    ZeltoSupportTicketCreation& creation() { return *m_creation; }

private:
    void applySearch();
    void raise();
    void reload();
    static QCoro::Task<> load(QPointer<ZeltoSupportTicketsView> view, Query query, ZeltoCancelToken cancel);
    void showFailure(const QString& text);
    void openEditor();
    void openConversation(const ZeltoSupportTicket& ticket);
    void showCreationButton();

    Inputs m_inputs;
    Query m_query;
    std::optional<Query> m_started;
    ZeltoCancelToken m_cancel;
    std::optional<int64_t> m_supportRevision;
    ZeltoSupportTicketCreation* m_creation = nullptr;
    std::map<QString, ZeltoSupportTicketReply*> m_replies;
    std::optional<ZeltoSupportTicket> m_openedAfterCreation;
    QPointer<ZeltoSupportTicketEditor> m_editor;
    QPointer<ZeltoSupportTicketConversation> m_conversation;

    ZeltoSegmentedRow* m_tabs = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_create = nullptr;
    QWidget* m_filters = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_statusFilter = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failurePage = nullptr;
    QLabel* m_failureText = nullptr;
    QWidget* m_overviewPage = nullptr;
    QLabel* m_counters[3] = {};
    QStackedWidget* m_recent = nullptr;
    QStackedWidget* m_list = nullptr;
    ZeltoSupportTicketListModel* m_recentModel = nullptr;
    ZeltoSupportTicketListModel* m_listModel = nullptr;
};

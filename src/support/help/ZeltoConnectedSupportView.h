#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "connected/session/ZeltoCancelToken.h"
#include "support/tickets/ZeltoSupportTicketsView.h"
#include "support/tickets/wire/ZeltoConnectedSupportRoute.h"
#include "support/tickets/wire/ZeltoSupportHelp.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ZeltoGuideEntryButton;
class ZeltoSegmentedRow;

// "Ayuda y soporte": the help centre, the contact channels and the tickets
// of a connected account, or an invitation to connect one.
class ZeltoConnectedSupportView final : public QWidget {
    Q_OBJECT
public:
    // The reply of the help centre searched by the query, or of the contact
    // channels.
    using Load = std::function<QCoro::Task<QByteArray>(ZeltoConnectedSupportRoute, QString, ZeltoCancelToken)>;

    struct Inputs {
        // Absent: no connected account, only the invitation.
        Load load;
        std::function<void()> onConnect;
        std::optional<ZeltoSupportTicketsView::Inputs> tickets;
        std::function<void(const QUrl&)> openURL;
    };

    // What a load answers; a load of another value is dropped.
    struct Request {
        ZeltoConnectedSupportRoute section = ZeltoConnectedSupportRoute::help;
        QString query;
        QUuid refreshID;

        bool operator==(const Request&) const = default;
    };

    explicit ZeltoConnectedSupportView(Inputs inputs, QWidget* parent = nullptr);

    Request request() const;
    ZeltoSupportTicketsView* ticketsView() const { return m_tickets; }
    // For the window's guide to wire; hidden until it does.
    ZeltoGuideEntryButton* guideButton() const { return m_guide; }

private:
    void choose(int segment);
    void searchHelp();
    void reload();
    static QCoro::Task<> fetch(QPointer<ZeltoConnectedSupportView> view, Request request, ZeltoCancelToken cancel);
    void showHelp();
    void showContact(const ZeltoSupportContact& contact);
    QWidget* emailLink(const QString& address);

    Inputs m_inputs;
    ZeltoConnectedSupportRoute m_section = ZeltoConnectedSupportRoute::help;
    bool m_showingTickets = false;
    QString m_appliedQuery;
    std::optional<QString> m_category;
    QUuid m_refreshID = QUuid::createUuid();
    std::optional<Request> m_started;
    ZeltoCancelToken m_cancel;
    std::optional<Request> m_answered;
    std::optional<ZeltoSupportHelp> m_help;

    ZeltoSegmentedRow* m_sections = nullptr;
    QWidget* m_data = nullptr;
    QWidget* m_searchBar = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_clear = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QWidget* m_helpPage = nullptr;
    QComboBox* m_categories = nullptr;
    QStackedWidget* m_articlesStack = nullptr;
    QVBoxLayout* m_articles = nullptr;
    QWidget* m_contactPage = nullptr;
    ZeltoSupportTicketsView* m_tickets = nullptr;
    ZeltoGuideEntryButton* m_guide = nullptr;
};

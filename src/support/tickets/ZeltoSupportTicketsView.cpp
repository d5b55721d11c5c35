/*
 * Shows one page at a time, loading, failure, overview or list, for the query held in m_query.
 * Tabs, search, status filter, refresh, activation and revision changes edit that query and end in
 * reload(), which drops the running load and starts another only when the query differs from the
 * last one started. A load writes its result back only if it is still the latest. Sheets open one
 * at a time over the page; the creation and the replies belong to the view, so closing a sheet
 * leaves them in place.
 */
#include "support/tickets/ZeltoSupportTicketsView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "domain/ZeltoDescribedError.h"
#include "support/ZeltoSupportWidgets.h"
#include "support/tickets/ZeltoSupportTicketConversation.h"
#include "support/tickets/ZeltoSupportTicketEditor.h"
#include "support/tickets/ZeltoSupportTicketListModel.h"
#include "support/tickets/wire/ZeltoSupportHelp.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoSegmentedRow.h"
#include "ui/ZeltoTypography.h"

using ZeltoSupportWidgets::named;

namespace {

// A list of tickets, or the empty state when there are none.
QStackedWidget* ticketList(ZeltoSupportTicketListModel* model, const QString& name, const QString& title,
                           const std::function<void(const ZeltoSupportTicket&)>& open)
{
    // Page 0 holds the rows and page 1 the empty state. The modelReset handler below picks them by
    // number, so the order of the addWidget calls matters.
    auto* stack = named(new QStackedWidget, name);
    auto* view = named(new QListView, name + QStringLiteral("-rows"));
    view->setAccessibleName(title);
    view->setModel(model);
    // The view takes one row's size for all of them instead of measuring each, which keeps a long
    // list quick to lay out.
    view->setUniformItemSizes(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The handler holds its own copy of open, because the argument is a temporary made from the
    // caller's lambda and is gone once ticketList returns.
    QObject::connect(view, &QListView::activated, view, [model, open](const QModelIndex& index) {
        if (index.isValid() && size_t(index.row()) < model->tickets().size())
            open(model->tickets()[size_t(index.row())]);
    });
    // A double click, or a style that activates on a single click, raises both signals for one
    // row. The second call does nothing, since openConversation returns while a conversation is
    // set.
    QObject::connect(view, &QListView::clicked, view, [model, open](const QModelIndex& index) {
        if (index.isValid() && size_t(index.row()) < model->tickets().size())
            open(model->tickets()[size_t(index.row())]);
    });
    stack->addWidget(view);
    QWidget* empty = ZeltoOperationWidgets::emptyState(QStringLiteral("Sin tickets para esta consulta"));
    empty->setObjectName(name + QStringLiteral("-empty"));
    stack->addWidget(empty);
    // setTickets resets the model even for an empty vector, so the page is chosen again after each
    // load that brings tickets.
    QObject::connect(model, &QAbstractItemModel::modelReset, stack,
                     [stack, model] { stack->setCurrentIndex(model->tickets().empty() ? 1 : 0); });
    return stack;
}

}  // namespace

ZeltoSupportTicketsView::ZeltoSupportTicketsView(Inputs inputs, bool active, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("zelto-support-tickets"));
    m_query.active = active;
    // Kept writes are read once here, so a creation left from an earlier run is known before the
    // sheet is first opened.
    m_creation = new ZeltoSupportTicketCreation(m_inputs.client, m_inputs.pending ? m_inputs.pending() : std::nullopt, this);
    connect(m_creation, &ZeltoSupportTicketCreation::changed, this, &ZeltoSupportTicketsView::showCreationButton);
    connect(m_creation, &ZeltoSupportTicketCreation::created, this, [this](const ZeltoSupportTicket& ticket) {
        // Stored before accept(), which emits finished at once; the handler set in openEditor
        // takes the ticket from here and opens its conversation. The reload comes last, so the new
        // ticket can show up behind it.
        m_openedAfterCreation = ticket;
        if (m_editor)
            m_editor->accept();
        raise();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* toolbar = new QHBoxLayout;
    m_tabs = new ZeltoSegmentedRow({QStringLiteral("Resumen"), QStringLiteral("Mis tickets")},
                                   QStringLiteral("Vista de tickets"));
    m_tabs->setObjectName(QStringLiteral("zelto-support-tickets-tabs"));
    m_tabs->segment(0)->setObjectName(QStringLiteral("zelto-support-tickets-tab-overview"));
    m_tabs->segment(1)->setObjectName(QStringLiteral("zelto-support-tickets-tab-list"));
    toolbar->addWidget(m_tabs);
    toolbar->addStretch(1);
    m_refresh = named(new QPushButton(QStringLiteral("Actualizar")), QStringLiteral("zelto-support-tickets-refresh"));
    m_refresh->setToolTip(QStringLiteral("Actualizar tickets"));
    toolbar->addWidget(m_refresh);
    m_create = named(new QPushButton(QStringLiteral("Nuevo ticket")), QStringLiteral("zelto-support-tickets-create"));
    toolbar->addWidget(m_create);
    layout->addLayout(toolbar);

    m_filters = new QWidget;
    auto* filters = new QHBoxLayout(m_filters);
    filters->setContentsMargins(0, 0, 0, 0);
    m_search = named(new QLineEdit, QStringLiteral("zelto-support-tickets-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar por asunto, folio o descripción"));
    m_search->setAccessibleName(m_search->placeholderText());
    auto* searchButton = named(new QPushButton(QStringLiteral("Buscar")), QStringLiteral("zelto-support-tickets-search-button"));
    m_statusFilter = named(new QComboBox, QStringLiteral("zelto-support-tickets-status"));
    m_statusFilter->addItem(QStringLiteral("Todos los estados"));
    for (const auto status : kZeltoSupportStatuses)
        m_statusFilter->addItem(title(status));
    filters->addWidget(m_search, 1);
    filters->addWidget(searchButton);
    auto* statusTitle = new QLabel(QStringLiteral("Estado"));
    statusTitle->setBuddy(m_statusFilter);
    filters->addWidget(statusTitle);
    filters->addWidget(m_statusFilter);
    layout->addWidget(m_filters);

    m_content = new QStackedWidget;
    m_loading = named(new ZeltoCenteredLoading(QStringLiteral("Consultando tickets…")), QStringLiteral("zelto-support-tickets-loading"));
    m_content->addWidget(m_loading);
    auto* retry = named(new QPushButton(QStringLiteral("Reintentar")), QStringLiteral("zelto-support-tickets-retry"));
    QLabel* failureTitle = nullptr;
    m_failurePage = ZeltoOperationWidgets::emptyState(QStringLiteral("No se pudieron consultar los tickets"), QString(),
                                                      retry, nullptr, &failureTitle);
    m_failurePage->setObjectName(QStringLiteral("zelto-support-tickets-failure"));
    m_failureText = named(new QLabel, QStringLiteral("zelto-support-tickets-failure-text"));
    // The message is shown as it stands; markup within it is not interpreted.
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignCenter);
    auto* failureBox = new QWidget;
    auto* failureLayout = new QVBoxLayout(failureBox);
    failureLayout->addWidget(m_failurePage, 1);
    failureLayout->addWidget(m_failureText);
    // From here on m_failurePage is the box around the empty state and the message. Only the box
    // is a page of m_content, so showFailure must switch to it and not to the inner widget.
    m_failurePage = failureBox;
    m_content->addWidget(m_failurePage);

    const auto open = [this](const ZeltoSupportTicket& ticket) { openConversation(ticket); };
    m_overviewPage = new QWidget;
    auto* overview = new QVBoxLayout(m_overviewPage);
    overview->setContentsMargins(0, 0, 0, 0);
    auto* counters = new QHBoxLayout;
    counters->setSpacing(12);
    const QString counterTitles[3] = {QStringLiteral("Abiertos"), QStringLiteral("Esperando tu respuesta"),
                                      QStringLiteral("Resueltos recientemente")};
    const QString counterNames[3] = {QStringLiteral("open"), QStringLiteral("waiting"), QStringLiteral("resolved")};
    // The order of the two arrays fixes what each counter means: load() writes the open count to
    // 0, the waiting one to 1 and the resolved one to 2. A change of order here needs the same
    // change there.
    for (int i = 0; i < 3; ++i) {
        auto* box = new QGroupBox;
        auto* column = new QVBoxLayout(box);
        column->setSpacing(6);
        column->addWidget(new QLabel(counterTitles[i]));
        m_counters[i] = named(new QLabel(QStringLiteral("0")), QStringLiteral("zelto-support-tickets-count-") + counterNames[i]);
        m_counters[i]->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
        column->addWidget(m_counters[i]);
        counters->addWidget(box, 1);
    }
    overview->addLayout(counters);
    auto* heading = new QLabel(QStringLiteral("Tickets recientes"));
    heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    overview->addWidget(heading);
    // A view does not own its model, so both models are children of this widget and last as long
    // as the lists that show them.
    m_recentModel = new ZeltoSupportTicketListModel(this);
    m_recent = ticketList(m_recentModel, QStringLiteral("zelto-support-tickets-recent"), heading->text(), open);
    overview->addWidget(m_recent, 1);
    auto* statusPage = named(new QPushButton(QStringLiteral("Estado del servicio")), QStringLiteral("zelto-support-tickets-status-page"));
    statusPage->setFlat(true);
    connect(statusPage, &QPushButton::clicked, this, [this] {
        if (m_inputs.openURL)
            m_inputs.openURL(zeltoSupportStatusPage());
    });
    overview->addWidget(statusPage, 0, Qt::AlignLeft);
    m_content->addWidget(m_overviewPage);
    m_listModel = new ZeltoSupportTicketListModel(this);
    m_list = ticketList(m_listModel, QStringLiteral("zelto-support-tickets-list"), QStringLiteral("Tickets"), open);
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);

    // The term and the status stay in the query while the overview is shown, so going back to the
    // list finds the same search.
    connect(m_tabs, &ZeltoSegmentedRow::selected, this, [this](int index) {
        m_query.tab = index == 0 ? Tab::overview : Tab::list;
        reload();
    });
    connect(m_refresh, &QPushButton::clicked, this, &ZeltoSupportTicketsView::raise);
    connect(retry, &QPushButton::clicked, this, &ZeltoSupportTicketsView::raise);
    connect(m_search, &QLineEdit::returnPressed, this, &ZeltoSupportTicketsView::applySearch);
    connect(searchButton, &QPushButton::clicked, this, &ZeltoSupportTicketsView::applySearch);
    // Row 0 means no filter, so the statuses are shifted by one: row 3 is
    // kZeltoSupportStatuses[2]. The signal also comes when the same row is picked again; the query
    // is then unchanged and reload() does nothing.
    connect(m_statusFilter, &QComboBox::activated, this, [this](int index) {
        m_query.status = index == 0 ? std::nullopt : std::optional(kZeltoSupportStatuses[size_t(index - 1)]);
        reload();
    });
    connect(m_create, &QPushButton::clicked, this, &ZeltoSupportTicketsView::openEditor);
    // Called by hand because a creation restored from the kept writes may already be uncertain,
    // before any changed signal reaches the button.
    showCreationButton();
    m_filters->setVisible(false);
    // Starts the first load if the view is born active. Otherwise it only records the inactive
    // query, and setActive(true) loads later.
    reload();
}

// Only the label depends on the uncertain flag; the button opens the same sheet over the same
// creation either way.
void ZeltoSupportTicketsView::showCreationButton()
{
    m_create->setText(m_creation->state().uncertain ? QStringLiteral("Revisar ticket pendiente")
                                                    : QStringLiteral("Nuevo ticket"));
}

// Activity is part of the query: going inactive cancels the running load, and coming back differs
// from the recorded query and so loads afresh. Repeating the same value does nothing.
void ZeltoSupportTicketsView::setActive(bool active)
{
    m_query.active = active;
    reload();
}

// The first revision is only recorded, as there is nothing to compare it with. After 7, another 7
// does nothing and 8 reloads. While inactive the number is just stored, since the next activation
// loads anyway.
void ZeltoSupportTicketsView::setSupportRevision(int64_t revision)
{
    const auto previous = std::exchange(m_supportRevision, revision);
    if (previous && *previous != revision && m_query.active)
        raise();
}

// Trimming comes before the cut, so blanks around the term do not use up its length. Going through
// raise() makes a second search for the same term ask the service again.
void ZeltoSupportTicketsView::applySearch()
{
    m_query.term = ZeltoSupportTicketsRequest::cut(m_search->text().trimmed(), ZeltoSupportTicketsRequest::kLargestSearch);
    raise();
}

// Forces a load of an otherwise equal query by changing its revision. It hides QWidget::raise(),
// so within this class the name has nothing to do with the stacking of windows.
void ZeltoSupportTicketsView::raise()
{
    ++m_query.revision;
    reload();
}

// The filters follow the tab even when no load is needed. An equal query returns early and leaves
// the running load alone; any difference cancels it, and an inactive query stops after that.
void ZeltoSupportTicketsView::reload()
{
    m_filters->setVisible(m_query.tab == Tab::list);
    if (m_started == m_query)
        return;
    m_cancel.cancel();
    m_cancel = ZeltoCancelToken();
    // Recorded before load() is called: the coroutine runs at once up to its first wait and later
    // compares m_started with its own query, so a late assignment could make it discard its own
    // result.
    m_started = m_query;
    if (!m_query.active)
        return;
    load(QPointer(this), m_query, m_cancel);
}

// Static, with its arguments held by value, so it does not depend on the view still existing after
// the wait. Between the co_await and the check below nothing may go through view, which turns null
// if the widget is destroyed meanwhile.
QCoro::Task<> ZeltoSupportTicketsView::load(QPointer<ZeltoSupportTicketsView> view, Query query, ZeltoCancelToken cancel)
{
    view->m_content->setCurrentWidget(view->m_loading);
    view->m_refresh->setEnabled(false);
    // A copy in the coroutine's own frame, so the request does not use the view's inputs while it
    // waits.
    const ZeltoSupportTicketsClient client = view->m_inputs.client;
    std::optional<ZeltoSupportOverview> overview;
    std::optional<std::vector<ZeltoSupportTicket>> tickets;
    std::optional<QString> failure;
    try {
        if (query.tab == Tab::overview)
            overview = co_await client.overview(cancel);
        else
            tickets = co_await client.tickets(query.term, query.status, cancel);
    } catch (const ZeltoCancelled&) {
    } catch (const ZeltoDescribedError& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        failure = ZeltoDescribedError::shown(error);
    }
    // Only the load of the latest query writes anything.
    if (!view || cancel.isCancelled() || view->m_started != query)
        co_return;
    // Reached only by the latest load; a superseded one returns above and cannot enable the button
    // while its successor still runs.
    view->m_refresh->setEnabled(true);
    if (failure) {
        view->showFailure(*failure);
        co_return;
    }
    if (overview) {
        // Counters are grouped the Mexican way whatever the system's language: 12345 reads 12,345.
        const QLocale mexican(QLocale::Spanish, QLocale::Mexico);
        view->m_counters[0]->setText(mexican.toString(qlonglong(overview->counters.open)));
        view->m_counters[1]->setText(mexican.toString(qlonglong(overview->counters.waitingCustomer)));
        view->m_counters[2]->setText(mexican.toString(qlonglong(overview->counters.resolvedRecent)));
        // Filling the model first lets its reset choose between rows and empty state before the
        // page comes into view.
        view->m_recentModel->setTickets(std::move(overview->recentTickets));
        view->m_content->setCurrentWidget(view->m_overviewPage);
    } else if (tickets) {
        view->m_listModel->setTickets(std::move(*tickets));
        view->m_content->setCurrentWidget(view->m_list);
    }
}

void ZeltoSupportTicketsView::showFailure(const QString& text)
{
    m_failureText->setText(text);
    m_content->setCurrentWidget(m_failurePage);
}

// One sheet at a time: a second click, or a click while a conversation is open, is ignored. open()
// does not block, so the rest happens in the finished handler.
void ZeltoSupportTicketsView::openEditor()
{
    if (m_editor || m_conversation)
        return;
    m_editor = new ZeltoSupportTicketEditor(*m_creation, m_inputs.client, m_inputs.chooseFile, this);
    connect(m_editor, &QDialog::finished, this, [this] {
        ZeltoOperationWidgets::discard(m_editor);
        // Cleared before the conversation is opened, because openConversation returns early while
        // m_editor is set. The exchange empties the stored ticket, so a later sheet closed without
        // creating anything opens no conversation.
        m_editor = nullptr;
        // The new ticket's conversation opens once the sheet has gone.
        if (auto ticket = std::exchange(m_openedAfterCreation, std::nullopt))
            openConversation(*ticket);
    });
    m_editor->open();
}

void ZeltoSupportTicketsView::openConversation(const ZeltoSupportTicket& ticket)
{
    if (m_conversation || m_editor)
        return;
    // A reference into the map: an unknown ticket gets a null entry, which the line below fills
    // with a new reply. Opening the same ticket again finds that reply, along with what was left
    // in it.
    ZeltoSupportTicketReply*& reply = m_replies[ticket.documentId];
    if (!reply)
        reply = new ZeltoSupportTicketReply(m_inputs.client, ticket.documentId,
                                            m_inputs.pending ? m_inputs.pending() : std::nullopt, std::nullopt, this);
    ZeltoSupportTicketConversation::Inputs in{m_inputs.client,     ticket,
                                              reply,               [this] { raise(); },
                                              m_inputs.openURL,    m_inputs.chooseFile,
                                              m_inputs.timeZone ? m_inputs.timeZone() : QTimeZone()};
    m_conversation = new ZeltoSupportTicketConversation(std::move(in), this);
    // Only the sheet is discarded. The reply is a child of this view and stays in m_replies for
    // the next opening.
    connect(m_conversation, &QDialog::finished, this, [this] {
        ZeltoOperationWidgets::discard(m_conversation);
        m_conversation = nullptr;
    });
    m_conversation->open();
}

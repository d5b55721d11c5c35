/*
 * Builds the help and contact screen, with an optional tickets view beside it, and fills it
 * through an asynchronous load callback. Choosing a segment, searching or retrying changes the
 * state that request() sums up or clears m_started, then reload decides whether a new fetch is
 * due. An answer reaches the widgets only if its Request still equals the current one when it
 * arrives. The help answer is stored, so changing category filters it without another load, while
 * contact data goes straight into widgets.
 */
#include "support/help/ZeltoConnectedSupportView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "domain/ZeltoDescribedError.h"
#include "domain/ZeltoError.h"
#include "platform/JsonValue.h"
#include "support/ZeltoSupportWidgets.h"
#include "support/guide/ZeltoGuideEntryButton.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoSegmentedRow.h"
#include "ui/ZeltoTypography.h"

using ZeltoSupportWidgets::named;
using ZeltoSupportWidgets::plain;

namespace {

// Shown when a body arrived but could not be decoded; failures of the load itself show their own
// text instead.
const QString kIncomplete = QStringLiteral("Quembino devolvió datos de soporte incompletos.");

}  // namespace

ZeltoConnectedSupportView::ZeltoConnectedSupportView(Inputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("zelto-connected-support"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Ayuda y soporte"));
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::largeTitle, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    // The segments exist only together with a load callback, because choose() works on m_data,
    // which is built further down under the same condition.
    if (m_inputs.load) {
        // Positions matter: choose() reads 0 as help, 1 as contact and 2 as tickets. A new segment
        // placed before these would shift that mapping.
        QStringList segments{::title(ZeltoConnectedSupportRoute::help), ::title(ZeltoConnectedSupportRoute::contact)};
        if (m_inputs.tickets)
            segments << QStringLiteral("Tickets");
        m_sections = new ZeltoSegmentedRow(segments, QStringLiteral("Sección de ayuda"));
        m_sections->setObjectName(QStringLiteral("zelto-connected-support-sections"));
        m_sections->segment(0)->setObjectName(QStringLiteral("zelto-connected-support-section-help"));
        m_sections->segment(1)->setObjectName(QStringLiteral("zelto-connected-support-section-contact"));
        if (m_inputs.tickets)
            m_sections->segment(2)->setObjectName(QStringLiteral("zelto-connected-support-section-tickets"));
        connect(m_sections, &ZeltoSegmentedRow::selected, this, &ZeltoConnectedSupportView::choose);
        header->addWidget(m_sections);
    }
    m_guide = new ZeltoGuideEntryButton;
    header->addWidget(m_guide);
    layout->addLayout(header);

    if (!m_inputs.load) {
        // The local name hides QObject::connect, hence the qualified call below. Without an
        // onConnect handler the pointer stays null and the empty state is given no button.
        QPushButton* connect = nullptr;
        if (m_inputs.onConnect) {
            connect = named(ZeltoOperationWidgets::prominentButton(QStringLiteral("Abrir Cuenta conectada")),
                            QStringLiteral("zelto-connected-support-connect"));
            QObject::connect(connect, &QPushButton::clicked, this, [this] { m_inputs.onConnect(); });
        }
        layout->addWidget(ZeltoOperationWidgets::emptyState(
                              QStringLiteral("Accede al soporte de Quembino"),
                              QStringLiteral("Conecta tu cuenta para consultar el Centro de ayuda y los canales de atención."),
                              connect),
                          1);
        // Leaves m_data, m_content and the other data widgets unbuilt. Nothing created up to here
        // leads to choose() or reload(), which would dereference them.
        return;
    }

    m_data = new QWidget;
    auto* data = new QVBoxLayout(m_data);
    data->setContentsMargins(0, 0, 0, 0);
    data->setSpacing(16);
    m_searchBar = new QWidget;
    auto* bar = new QHBoxLayout(m_searchBar);
    bar->setContentsMargins(11, 0, 11, 0);
    bar->setSpacing(9);
    m_search = named(new QLineEdit, QStringLiteral("zelto-connected-support-search"));
    m_search->setPlaceholderText(QStringLiteral("Buscar guías y respuestas"));
    m_search->setAccessibleName(m_search->placeholderText());
    m_clear = named(new QPushButton(QStringLiteral("Limpiar búsqueda")), QStringLiteral("zelto-connected-support-clear"));
    m_clear->setFlat(true);
    auto* search = named(new QPushButton(QStringLiteral("Buscar")), QStringLiteral("zelto-connected-support-search-button"));
    search->setFlat(true);
    bar->addWidget(m_search, 1);
    bar->addWidget(m_clear);
    bar->addWidget(search);
    data->addWidget(m_searchBar);
    // Return and the button both apply the search. Typing alone loads nothing; it only shows or
    // hides the clear button.
    connect(m_search, &QLineEdit::returnPressed, this, &ZeltoConnectedSupportView::searchHelp);
    connect(search, &QPushButton::clicked, this, &ZeltoConnectedSupportView::searchHelp);
    // Shown as soon as the field holds a character; space reserved so the
    // buttons beside it do not move.
    QSizePolicy keep = m_clear->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(keep);
    m_clear->setVisible(false);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // Must come before searchHelp, which reads the field: the applied query then becomes
        // empty. Clearing also emits textChanged, which hides this button.
        m_search->clear();
        searchHelp();
    });

    m_content = new QStackedWidget;
    m_loading = named(new ZeltoCenteredLoading(QStringLiteral("Consultando Quembino…")), QStringLiteral("zelto-connected-support-loading"));
    m_content->addWidget(m_loading);
    auto* retry = named(new QPushButton(QStringLiteral("Reintentar")), QStringLiteral("zelto-connected-support-retry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        // After a failure m_started still equals the current request, so reload would return
        // early. A fresh identifier makes the request differ.
        m_refreshID = QUuid::createUuid();
        reload();
    });
    m_failure = new QWidget;
    auto* failure = new QVBoxLayout(m_failure);
    failure->addWidget(ZeltoOperationWidgets::emptyState(QStringLiteral("No se pudo consultar el soporte"), QString(), retry), 1);
    // The empty state above is built once with fixed text, so the reason, which changes with each
    // failure, has its own label for fetch to fill.
    m_failureText = named(plain(QString()), QStringLiteral("zelto-connected-support-failure"));
    m_failureText->setAlignment(Qt::AlignCenter);
    failure->addWidget(m_failureText);
    m_content->addWidget(m_failure);

    m_helpPage = new QWidget;
    auto* help = new QVBoxLayout(m_helpPage);
    help->setContentsMargins(0, 0, 0, 0);
    help->setSpacing(12);
    m_categories = named(new QComboBox, QStringLiteral("zelto-connected-support-category"));
    m_categories->setToolTip(QStringLiteral("Categoría"));
    ZeltoAccessibility::label(m_categories, m_categories->toolTip());
    help->addWidget(m_categories, 0, Qt::AlignLeft);
    // QComboBox emits activated only for a user's choice, so showHelp can refill the box and set
    // its index without coming back here. The slug is copied first because that refill removes the
    // items.
    connect(m_categories, &QComboBox::activated, this, [this](int index) {
        const QString slug = m_categories->itemData(index).toString();
        m_category = index == 0 ? std::nullopt : std::optional(slug);
        showHelp();
    });
    m_articlesStack = new QStackedWidget;
    auto* scroll = named(new QScrollArea, QStringLiteral("zelto-connected-support-articles"));
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    m_articles = new QVBoxLayout(list);
    m_articles->setSpacing(10);
    // This stretch stays the last item for good: showHelp inserts articles before it and leaves it
    // in place when emptying the list.
    m_articles->addStretch(1);
    scroll->setWidget(list);
    m_articlesStack->addWidget(scroll);
    QWidget* empty = ZeltoOperationWidgets::emptyState(QStringLiteral("Sin artículos para esta consulta"),
                                                       QStringLiteral("Prueba con otra búsqueda o categoría."));
    empty->setObjectName(QStringLiteral("zelto-connected-support-empty"));
    // Page 1 is the empty message and page 0 the list; showHelp selects them by index, so the
    // order of adding counts.
    m_articlesStack->addWidget(empty);
    help->addWidget(m_articlesStack, 1);
    m_content->addWidget(m_helpPage);
    m_contactPage = new QWidget;
    m_contactPage->setObjectName(QStringLiteral("zelto-connected-support-contact"));
    new QVBoxLayout(m_contactPage);
    m_content->addWidget(m_contactPage);
    data->addWidget(m_content, 1);

    // Adding m_data makes this stack its parent, which is how choose() finds the stack again.
    // Another widget in between would break the cast there.
    auto* layers = new QStackedWidget;
    layers->addWidget(m_data);
    layout->addWidget(layers, 1);
    if (m_inputs.tickets) {
        m_tickets = new ZeltoSupportTicketsView(*m_inputs.tickets, false);
        layers->addWidget(m_tickets);
    }
    // Runs last because reload uses the search bar, the content stack and the loading page.
    reload();
}

ZeltoConnectedSupportView::Request ZeltoConnectedSupportView::request() const
{
    // The query counts only for help, so contact requests do not depend on the search, and the
    // applied query is still there on returning to help. Equality of this value decides both
    // whether to load and whether to accept an answer.
    return {m_section, m_section == ZeltoConnectedSupportRoute::help ? m_appliedQuery : QString(), m_refreshID};
}

void ZeltoConnectedSupportView::choose(int segment)
{
    // Tickets leave m_section as it was: going from contact to tickets keeps contact there, and
    // m_showingTickets alone marks the difference.
    m_showingTickets = segment == 2;
    if (!m_showingTickets)
        m_section = segment == 0 ? ZeltoConnectedSupportRoute::help : ZeltoConnectedSupportRoute::contact;
    auto* layers = static_cast<QStackedWidget*>(m_data->parentWidget());
    if (m_tickets) {
        layers->setCurrentWidget(m_showingTickets ? static_cast<QWidget*>(m_tickets) : m_data);
        m_tickets->setActive(m_showingTickets);
    }
    // Coming back to a data segment loads again, showing the last result of
    // the same request meanwhile.
    m_started.reset();
    reload();
}

void ZeltoConnectedSupportView::searchHelp()
{
    // The field's text enters the request only here, so half-typed words cannot make a running
    // load stale. Trimming comes first so that outer spaces do not use up the length limit.
    m_appliedQuery = ZeltoSupportTicketsRequest::cut(m_search->text().trimmed(), ZeltoSupportTicketsRequest::kLargestSearch);
    // Makes searching the same words again a new request, so it loads again and shows the loading
    // page.
    m_refreshID = QUuid::createUuid();
    reload();
}

void ZeltoConnectedSupportView::reload()
{
    m_searchBar->setVisible(m_section == ZeltoConnectedSupportRoute::help);
    const Request current = request();
    // With tickets on screen the running load is cancelled and forgotten, so nothing is fetched
    // for the hidden data page.
    if (m_showingTickets) {
        m_cancel.cancel();
        m_started.reset();
        return;
    }
    // m_started stays set after the answer, so an identical request is not repeated until choose()
    // clears it or the identifier changes.
    if (m_started == current)
        return;
    // Cancel before replacing: once the member holds the new token, the earlier fetch can no
    // longer be reached from here. The new fetch needs a token that has not been cancelled.
    m_cancel.cancel();
    m_cancel = ZeltoCancelToken();
    m_started = current;
    // Going from an answered help page to tickets and back gives the same request, so the old page
    // stays up during the reload. A new search differs, so the loading page appears.
    if (m_answered != current)
        m_content->setCurrentWidget(m_loading);
    // The returned task is dropped on purpose of no further use here: a QCoro coroutine starts at
    // once and continues without it.
    fetch(QPointer(this), current, m_cancel);
}

// Arguments are taken by value because they must live in the coroutine across the wait. The view
// may be destroyed meanwhile, which turns the QPointer null.
QCoro::Task<> ZeltoConnectedSupportView::fetch(QPointer<ZeltoConnectedSupportView> view, Request request,
                                              ZeltoCancelToken cancel)
{
    // Copied into the coroutine so that the callable does not depend on the view's lifetime during
    // the wait.
    const Load load = view->m_inputs.load;
    std::optional<QString> failure;
    std::optional<ZeltoSupportHelp> help;
    std::optional<ZeltoSupportContact> contact;
    try {
        const QByteArray body = co_await load(request.section, request.query, cancel);
        // The inner block covers decoding only. A ZeltoError from decode gives the fixed message,
        // while one thrown by the load passes to the outer handlers and keeps its own text.
        try {
            if (request.section == ZeltoConnectedSupportRoute::help)
                help = ZeltoSupportHelp::decode(body);
            else
                contact = ZeltoSupportContact::decode(body);
        } catch (const JsonError&) {
            failure = kIncomplete;
        } catch (const ZeltoError&) {
            failure = kIncomplete;
        }
    } catch (const ZeltoCancelled&) {
        // A cancelled load changes neither the page nor m_answered.
        co_return;
    } catch (const ZeltoDescribedError& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        failure = ZeltoDescribedError::shown(error);
    }
    // The null test must come first, since request() is called through the pointer. The token is
    // needed as well as the comparison: switching to tickets cancels the load but leaves request()
    // unchanged.
    if (!view || cancel.isCancelled() || view->request() != request)
        co_return;
    // Recorded for failures too, so a failure page also stays up while the same request loads
    // again.
    view->m_answered = request;
    if (failure) {
        view->m_failureText->setText(*failure);
        view->m_content->setCurrentWidget(view->m_failure);
    } else if (help) {
        // A chosen category survives a new search if the answer still lists it. If "a" was chosen
        // and only "b" comes back, the filter is dropped and all articles show. This must precede
        // the move of help below.
        if (view->m_category) {
            const bool kept = std::any_of(help->categories.begin(), help->categories.end(),
                                          [&](const auto& category) { return category.slug == *view->m_category; });
            if (!kept)
                view->m_category.reset();
        }
        view->m_help = std::move(help);
        view->showHelp();
        view->m_content->setCurrentWidget(view->m_helpPage);
    } else if (contact) {
        view->showContact(*contact);
        view->m_content->setCurrentWidget(view->m_contactPage);
    }
}

// Rebuilds the category box and the article list from the stored answer, both for a new answer and
// for a change of category.
void ZeltoConnectedSupportView::showHelp()
{
    if (!m_help)
        return;
    m_categories->clear();
    m_categories->addItem(QStringLiteral("Todas las categorías"));
    for (const auto& category : m_help->categories)
        m_categories->addItem(category.name, category.slug);
    m_categories->setVisible(!m_help->categories.empty());
    m_categories->setCurrentIndex(0);
    // findData returns -1 for an unknown slug; max turns that into 0, the entry for all
    // categories.
    if (m_category)
        m_categories->setCurrentIndex(std::max(0, m_categories->findData(*m_category)));
    // Stops at one item to spare the stretch: three articles make a count of 4, so three are
    // removed. Deleting a layout item does not delete its widget, hence the separate discard.
    while (m_articles->count() > 1) {
        QLayoutItem* item = m_articles->takeAt(0);
        if (item->widget())
            ZeltoOperationWidgets::discard(item->widget());
        delete item;
    }
    // Counts displayed articles, not positions in the answer: if the second of three is filtered
    // out, the others are numbered 0 and 1 in their object names.
    int shown = 0;
    for (const auto& article : m_help->articles) {
        // An article without a category appears only when no category is chosen.
        if (m_category && (!article.category || article.category->slug != *m_category))
            continue;
        auto* box = named(new QGroupBox, QStringLiteral("zelto-connected-support-article-%1").arg(shown));
        auto* column = new QVBoxLayout(box);
        column->setSpacing(7);
        if (article.category)
            column->addWidget(plain(article.category->name));
        auto* heading = plain(article.title);
        heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
        column->addWidget(heading);
        if (article.excerpt && !article.excerpt->isEmpty())
            column->addWidget(plain(*article.excerpt));
        if (article.content && !article.content->isEmpty()) {
            auto* toggle = named(new QToolButton, QStringLiteral("zelto-connected-support-article-%1-read").arg(shown));
            toggle->setText(QStringLiteral("Leer artículo"));
            // Every article has one: each is heard with the title it opens.
            toggle->setAccessibleName(QStringLiteral("Leer artículo: ") + article.title);
            toggle->setCheckable(true);
            auto* content = named(plain(*article.content), QStringLiteral("zelto-connected-support-article-%1-content").arg(shown));
            // Hidden explicitly to match the unchecked toggle; it then stays hidden when the box
            // is shown, until toggled drives it.
            content->setVisible(false);
            connect(toggle, &QToolButton::toggled, content, &QWidget::setVisible);
            column->addWidget(toggle, 0, Qt::AlignLeft);
            column->addWidget(content);
        }
        // The index count - 1 is the stretch's place: 0 for the first article, 1 for the second,
        // which keeps the answer's order.
        m_articles->insertWidget(m_articles->count() - 1, box);
        ++shown;
    }
    m_articlesStack->setCurrentIndex(shown == 0 ? 1 : 0);
}

// Returns a button when the address yields a URL and plain text otherwise, so callers can rely
// only on getting a QWidget.
QWidget* ZeltoConnectedSupportView::emailLink(const QString& address)
{
    if (const auto url = ZeltoSupportContact::emailURL(address)) {
        auto* link = new QPushButton(address);
        link->setFlat(true);
        // Copied out because the optional ends with this block, while the click handler runs
        // later.
        const QUrl target = *url;
        connect(link, &QPushButton::clicked, this, [this, target] {
            if (m_inputs.openURL)
                m_inputs.openURL(target);
        });
        return link;
    }
    return plain(address);
}

void ZeltoConnectedSupportView::showContact(const ZeltoSupportContact& contact)
{
    // The cast relies on the constructor having given this page a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_contactPage->layout());
    // Unlike the article list, this empties the layout completely, stretch included, so the
    // stretch is added again at the end.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget())
            ZeltoOperationWidgets::discard(item->widget());
        delete item;
    }
    auto* support = new QGroupBox(QStringLiteral("Soporte de Quembino"));
    auto* rows = new QFormLayout(support);
    QWidget* email = emailLink(contact.email);
    email->setObjectName(QStringLiteral("zelto-connected-support-email"));
    rows->addRow(QStringLiteral("Correo"), email);
    if (!contact.hours.isEmpty())
        rows->addRow(QStringLiteral("Horario"), named(plain(contact.hours), QStringLiteral("zelto-connected-support-hours")));
    if (contact.whatsapp) {
        // The row needs both a number and a URL made from it. Without either it is left out,
        // whereas an email address falls back to plain text.
        if (const auto url = ZeltoSupportContact::whatsAppURL(*contact.whatsapp)) {
            auto* chat = named(new QPushButton(QStringLiteral("Abrir conversación")), QStringLiteral("zelto-connected-support-chat"));
            chat->setFlat(true);
            const QUrl target = *url;
            connect(chat, &QPushButton::clicked, this, [this, target] {
                if (m_inputs.openURL)
                    m_inputs.openURL(target);
            });
            rows->addRow(QStringLiteral("WhatsApp"), chat);
        }
    }
    layout->addWidget(support);
    // Absent and empty addresses are treated alike: the whole group is omitted, so no empty box
    // appears.
    if (contact.commercialEmail && !contact.commercialEmail->isEmpty()) {
        auto* sales = new QGroupBox(QStringLiteral("Contacto comercial"));
        sales->setObjectName(QStringLiteral("zelto-connected-support-commercial"));
        auto* salesRows = new QFormLayout(sales);
        salesRows->addRow(QStringLiteral("Correo"), emailLink(*contact.commercialEmail));
        layout->addWidget(sales);
    }
    // Takes up the spare height so that the groups stay at the top.
    layout->addStretch(1);
}

/*
 * Builds the settings window: a searchable sidebar beside a stack of panes that are made on first
 * visit and then kept. connected() yields the session, if there is one; keyFor turns mode, session
 * and local store into a key for a section's pane, and syncPanes replaces a kept pane whose key
 * has changed. Changes of section, query, mode or account end in refresh or syncPanes, which
 * derive the widgets from m_section, m_query, m_mode and m_visited. Requests run as coroutines on
 * copies and guarded pointers, since a pane can go before its reply comes.
 */
#include "app/ZeltoSettingsWorkspace.h"

#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTabWidget>

#include "admin/operations/screen/ZeltoConnectedOperationSettings.h"
#include "admin/settings/ZeltoAccountSettingsPane.h"
#include "admin/settings/ZeltoConnectHint.h"
#include "admin/settings/ZeltoDeviceSettingsPane.h"
#include "admin/settings/ZeltoSystemCameraStatus.h"
#include "admin/organization/screen/ZeltoOrganizationAdminView.h"
#include "admin/branding/screen/ZeltoBrandingAdminSettings.h"
#include "admin/tax/screen/ZeltoTaxAdminSettings.h"
#include "admin/tax/screen/ZeltoTaxCatalogSettings.h"
#include "connected/data/ZeltoConnectedDataSettings.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/gateway/ZeltoConnectedKioskRequests.h"
#include "connected/gateway/ZeltoConnectedSettingsRequests.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskDevicesView.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskRecoverySection.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskRemoteRecoverySection.h"
#include "connected/reports/screen/ZeltoConnectedOrderWorkspace.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"
#include "connected/sale/wire/ZeltoConnectedSaleError.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "domain/ZeltoError.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoLocalText.h"
#include "local/settings/ZeltoLocalClassificationSettings.h"
#include "local/settings/ZeltoLocalOperationSettings.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredState.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoTypography.h"

namespace {

using Section = ZeltoSettingsSection;
using Destination = ZeltoSettingsNavigation::Destination;

// The variants a section's pane comes in.
enum Variant {
    // The variant is part of the PaneKey, so a change of variant alone, such as from this one to
    // connectedOperationsVariant on connecting, makes syncPanes build the section's pane anew.
    localSalesVariant,
    shiftShortcutVariant,
    printerWithReceiptVariant,
    printerAloneVariant,
    localCatalogVariant,
    // Covers two cases that catalogPane tells apart again: no local store, and a session without
    // administrator rights.
    catalogFooterVariant,
    dataVariant,
    kioskVariant,
    organizationVariant,
    // Takes the place of organizationVariant when the session's role is not an administrator's.
    organizationPlaceholderVariant,
    connectedOperationsVariant,
    taxCatalogVariant,
    accountVariant,
    kioskHintVariant,
    deviceVariant,
    printerBrandingVariant,
};

// The operation panes' transport: the request as a settings request of the
// session's scope, sent under its operator; a reply outside 2xx fails with
// its status. Everything it uses is a copy in its frame, as the pane that
// asked may go while the service answers.
QCoro::Task<QByteArray> sendOperation(QPointer<ZeltoConnectedAccount> account, ZeltoConnectedScope scope,
                                      ZeltoConnectedOwner owner, ZeltoOperationSettingsRequest request)
{
    // The scope goes into the request before anything is sent, so a register chosen while the
    // service answers cannot redirect it.
    ZeltoSettingsRequest settings = request.parameters(scope);
    if (!account)
        throw ZeltoCancelled();
    // The account is dereferenced only up to here; after the wait this frame reads nothing but the
    // reply.
    auto sending = ZeltoConnectedSettingsRequests::settingsRequest(*account, std::move(settings), std::move(owner));
    ZeltoConnectedResponse reply = co_await sending;
    // 200 to 299 pass, both ends included: 204 returns its body, 302 and 404 throw.
    if (reply.status < 200 || reply.status > 299)
        throw ZeltoConnectedError::status(reply.status);
    co_return reply.body;
}

// Reads the account's context and registers again after a saved change.
QCoro::Task<> refreshAfterSave(QPointer<ZeltoConnectedAccount> account, ZeltoConnectedOwner owner)
{
    if (!account)
        throw ZeltoCancelled();
    auto refreshing = account->refreshSettingsContext(std::move(owner));
    co_await refreshing;
}

QString raw(Section section)
{
    // Converted with its length, since a string_view does not promise a closing zero. Latin-1 is
    // enough because the raw names are plain ASCII.
    const std::string_view text = rawValue(section);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

QPushButton* actionButton(const QString& name, const QString& title)
{
    // Made without a parent; the layout that the caller adds it to gives it one.
    auto* button = new QPushButton(title);
    ZeltoAccessibility::identify(button, name, title);
    // Keeps Enter from pressing the button when it sits in a QDialog, where push buttons are
    // auto-default otherwise.
    button->setAutoDefault(false);
    return button;
}

// A form of `sections`, one under the other from the top.
QWidget* formOf(std::initializer_list<QWidget*> sections)
{
    auto* form = new QWidget;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(18, 18, 18, 18);
    for (QWidget* section : sections)
        layout->addWidget(section);
    // The stretch takes the spare height, so the sections keep their own height at the top instead
    // of spreading.
    layout->addStretch(1);
    return form;
}

// A form of one titled group holding `rows`, each at its leading edge. A
// sentence that wraps takes the group's width: held to its own, it wrapped
// early and its second line was cut.
QWidget* groupedForm(const QString& title, const std::vector<QWidget*>& rows)
{
    auto* group = new QGroupBox(title);
    auto* inside = new QVBoxLayout(group);
    for (QWidget* row : rows) {
        const auto* sentence = qobject_cast<const QLabel*>(row);
        // An empty alignment lets the row fill its cell, while AlignLeft holds it to its size
        // hint. A row that is no label makes the cast null and is aligned left.
        inside->addWidget(row, 0, sentence && sentence->wordWrap() ? Qt::Alignment() : Qt::AlignLeft);
    }
    return formOf({group});
}

// Why a part of a pane is closed to the session's role, where that part
// would be.
QLabel* roleNotice(const QString& text)
{
    QLabel* notice = ZeltoOperationWidgets::secondary(text);
    ZeltoAccessibility::identify(notice, QStringLiteral("zelto-settings-role-notice"));
    notice->setContentsMargins(18, 18, 18, 0);
    return notice;
}

// A bar with one button at its trailing edge, 14 inside every edge.
QWidget* trailingBar(QPushButton* button)
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 14, 14, 14);
    row->addStretch(1);
    row->addWidget(button);
    return bar;
}

// A pane stacked from the top, without spacing.
QWidget* column(std::initializer_list<std::pair<QWidget*, int>> parts)
{
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The number is the stretch: with a view at 1, a divider at 0 and a bar at 0, the view takes
    // all spare height and the bar stays at the bottom edge.
    for (const auto& [part, stretch] : parts)
        layout->addWidget(part, stretch);
    return pane;
}

}  // namespace

// Qt::Window makes this a top-level window although it has a parent, which still owns it. The
// navigation is held by reference and has to outlive the window.
ZeltoSettingsWorkspace::ZeltoSettingsWorkspace(ZeltoSettingsMode mode, ZeltoSettingsNavigation& navigation,
                                               Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Window), m_mode(mode), m_navigation(navigation), m_actions(std::move(actions))
{
    ZeltoAccessibility::identify(this, QStringLiteral("zelto-settings"));
    ZeltoAccessibility::window(this);
    setWindowTitle(QStringLiteral("Ajustes"));
    setMinimumSize(850, 600);
    resize(960, 680);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));

    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("zelto-settings-sidebar"));
    sidebar->setMinimumWidth(200);
    sidebar->setMaximumWidth(260);
    sidebar->setFixedWidth(222);
    auto* sideColumn = new QVBoxLayout(sidebar);
    sideColumn->setContentsMargins(12, 12, 12, 12);
    sideColumn->setSpacing(10);
    m_search = new QLineEdit(sidebar);
    ZeltoAccessibility::identify(m_search, QStringLiteral("zelto-settings-search"), QStringLiteral("Buscar ajustes"));
    m_search->setPlaceholderText(QStringLiteral("Buscar ajustes"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, &ZeltoSettingsWorkspace::setQuery);
    sideColumn->addWidget(m_search);
    auto* scroll = new QScrollArea(sidebar);
    m_rowsScroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Hidden bars only save the room they would take; the wheel still scrolls the rows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_rows = new QWidget;
    m_rows->setAutoFillBackground(false);
    m_rowsColumn = new QVBoxLayout(m_rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(4);
    // This stretch stays the last item of the column for good: rebuildSidebar clears the rows down
    // to it and inserts new ones before it.
    m_rowsColumn->addStretch(1);
    scroll->setWidget(m_rows);
    sideColumn->addWidget(scroll, 1);
    m_noResults = new QLabel(sidebar);
    m_noResults->setObjectName(QStringLiteral("zelto-settings-no-results"));
    m_noResults->setAlignment(Qt::AlignCenter);
    m_noResults->setWordWrap(true);
    m_noResults->setForegroundRole(QPalette::PlaceholderText);
    // Same stretch as the row list above. rebuildSidebar shows one of the two at a time, so
    // whichever is visible fills the column below the search field.
    sideColumn->addWidget(m_noResults, 1);
    split->addWidget(sidebar);

    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("zelto-settings-detail"));
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    m_header = new QLabel(detail);
    m_header->setObjectName(QStringLiteral("zelto-settings-header"));
    m_header->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title, QFont::DemiBold));
    m_header->setContentsMargins(24, 17, 24, 17);
    detailColumn->addWidget(m_header);
    detailColumn->addWidget(ZeltoOperationWidgets::divider());
    auto* area = new QWidget(detail);
    // Shows one pane at a time while the others stay alive behind it, with whatever was typed into
    // them. syncPanes fills it.
    m_paneArea = new QStackedLayout(area);
    detailColumn->addWidget(area, 1);
    split->addWidget(detail, 1);

    // The register window closes from its title bar, behind its close
    // guard; this window closes with the key as well.
    auto* closeWindow = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    // The shortcut works from any control inside this window and does nothing while another window
    // of the program is active.
    closeWindow->setContext(Qt::WindowShortcut);
    connect(closeWindow, &QShortcut::activated, this, &QWidget::close);

    // The store on screen is part of the local panes' keys and decides which variants apply, so a
    // change needs the full refresh, sidebar included.
    connect(&m_navigation, &ZeltoSettingsNavigation::localRegisterChanged, this, &ZeltoSettingsWorkspace::refresh);
    // Another register, user or role rebuilds the panes built for the old one.
    if (m_actions.account)
        connect(m_actions.account, &ZeltoConnectedAccount::changed, this, [this] {
            // Has to come first: it cuts m_visited down, and syncPanes then discards the panes of
            // sections no longer in it.
            followIdentity();
            syncPanes();
        });
    // Recorded before any change signal is handled, so that the first signal for this same session
    // is not taken for a new one and does not throw kept panes away.
    if (const auto session = connected())
        m_identity = identity(*session);
    refresh();
}

void ZeltoSettingsWorkspace::followIdentity()
{
    const auto session = connected();
    // No session is a value of its own here: none before and none now compares equal and returns,
    // while signing in or out counts as a change.
    const std::optional<Identity> now = session ? std::optional(identity(*session)) : std::nullopt;
    if (now == m_identity)
        return;
    m_identity = now;
    // What panes kept for the old session hold (a form half filled, a list
    // read for its register) must not outlive it.
    m_visited = {Section::account, currentSection()};
}

void ZeltoSettingsWorkspace::setMode(ZeltoSettingsMode mode)
{
    if (mode == m_mode)
        return;
    // Set before sections() is asked, because the list depends on connected(), which reads the
    // mode.
    m_mode = mode;
    if (m_section) {
        // A choice that the new mode does not offer is forgotten. With team selected, leaving
        // connected mode removes it from the list, and currentSection falls back to the first
        // listed section, account.
        const std::vector<Section> listed = sections();
        if (std::find(listed.begin(), listed.end(), *m_section) == listed.end())
            m_section.reset();
    }
    // Runs after the choice is settled, since it keeps the section that currentSection() returns
    // as visited.
    followIdentity();
    refresh();
}

std::vector<ZeltoSettingsSection> ZeltoSettingsWorkspace::sections() const
{
    // The team section needs a connected session; to any other role than an
    // administrator it says who administers the team.
    const bool team = connected().has_value();
    std::vector<Section> listed;
    // Walking allCases keeps the sidebar order, and filteredSections inherits it.
    for (const Section section : ZeltoSettingsSections::allCases)
        if ((section != Section::team || team) && isBuilt(section))
            listed.push_back(section);
    return listed;
}

std::vector<ZeltoSettingsSection> ZeltoSettingsWorkspace::filteredSections() const
{
    // Trimmed for matching only; m_query keeps the text as typed, and the no-results message
    // quotes it so.
    const QString trimmed = ZeltoLocalText::trimmed(m_query);
    std::vector<Section> shown;
    for (const Section section : sections())
        if (ZeltoSettingsSections::matches(section, trimmed))
            shown.push_back(section);
    return shown;
}

ZeltoSettingsSection ZeltoSettingsWorkspace::currentSection() const
{
    // m_section is a wish, tested against the list on each call because session and store come and
    // go. An unlisted choice is passed over but not erased here: if a session drops while team is
    // chosen, account shows, and team returns with the session unless another choice was made.
    const std::vector<Section> listed = sections();
    if (m_section && std::find(listed.begin(), listed.end(), *m_section) != listed.end())
        return *m_section;
    for (const Section section : listed)
        if (isBuilt(section))
            return section;
    return Section::account;
}

void ZeltoSettingsWorkspace::setSection(ZeltoSettingsSection section)
{
    // Not checked against the list: currentSection passes over a section that is not offered.
    m_section = section;
    refresh();
}

void ZeltoSettingsWorkspace::setQuery(const QString& query)
{
    // Ends the round trip with the search field: setText below emits textChanged, which calls this
    // method again with the text already stored. That is why m_query is assigned before the field
    // is touched.
    if (query == m_query)
        return;
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    const std::vector<Section> shown = filteredSections();
    // The selection moves only when the query hides it, and then to the first match. "IVA" set
    // while device is selected leaves catalog alone in the list and selects it. Clearing the query
    // moves nothing back.
    if (!query.isEmpty() && !shown.empty() && std::find(shown.begin(), shown.end(), currentSection()) == shown.end())
        m_section = shown.front();
    refresh();
}

QWidget* ZeltoSettingsWorkspace::pane(ZeltoSettingsSection section) const
{
    // Looks up and never builds: a section not yet visited, or whose pane was dropped, gives null.
    const auto kept = m_panes.find(section);
    return kept == m_panes.end() ? nullptr : kept->second.widget;
}

void ZeltoSettingsWorkspace::open(const ZeltoSettingsNavigation::Destination& destination)
{
    // The destination is handed over first, so the register window already has it when it is
    // brought up.
    m_navigation.open(destination);
    if (m_actions.showRegisterWindow)
        m_actions.showRegisterWindow();
}

QObject* ZeltoSettingsWorkspace::localStore() const
{
    // Only the local modes edit the store of the local window on screen.
    return m_mode == ZeltoSettingsMode::connected ? nullptr : m_navigation.localRegisterObject();
}

// A kept pane is replaced only when its key differs, so the key names what the variant depends on:
// the store for local editors, the identity for connected panes, the mode for hints. A value that
// a pane reads while being built but that is not in its key does not cause a rebuild.
ZeltoSettingsWorkspace::PaneKey ZeltoSettingsWorkspace::keyFor(ZeltoSettingsSection section) const
{
    QObject* store = localStore();
    switch (section) {
    case Section::sales:
        // A session is asked for before the store. The two exclude each other, since localStore()
        // is null in connected mode.
        if (const auto session = connected())
            return PaneKey{connectedOperationsVariant, nullptr, identity(*session)};
        // The mode belongs to the shortcut pane's key because that pane adds a connect hint in
        // connected mode only.
        return store ? PaneKey{localSalesVariant, store} : PaneKey{shiftShortcutVariant, nullptr, std::nullopt, m_mode};
    case Section::printing:
        if (const auto session = connected(); session && isAdministrator(*session))
            return PaneKey{printerBrandingVariant, nullptr, identity(*session)};
        return store ? PaneKey{printerWithReceiptVariant, store} : PaneKey{printerAloneVariant, nullptr};
    case Section::catalog:
        if (const auto session = connected(); session && isAdministrator(*session))
            return PaneKey{taxCatalogVariant, nullptr, identity(*session)};
        return store ? PaneKey{localCatalogVariant, store} : PaneKey{catalogFooterVariant, nullptr};
    case Section::data:
        // The identity is needed although the variant is the same: the rows depend on the role,
        // and the pending operations on the register.
        if (const auto session = connected())
            return PaneKey{dataVariant, nullptr, identity(*session)};
        return PaneKey{dataVariant, nullptr};
    case Section::kiosk:
        if (const auto session = connected())
            return PaneKey{kioskVariant, nullptr, identity(*session)};
        return PaneKey{kioskHintVariant, nullptr, std::nullopt, m_mode};
    case Section::team:
        // The role is part of the identity as well, so a promoted user gets the organization pane
        // in place of the notice.
        if (const auto session = connected())
            return isAdministrator(*session) ? PaneKey{organizationVariant, nullptr, identity(*session)}
                                             : PaneKey{organizationPlaceholderVariant, nullptr, identity(*session)};
        return PaneKey{organizationPlaceholderVariant, nullptr};
    case Section::account:
        // The pane is given the account object itself, so a change of user needs no new pane, only
        // a change of mode does.
        return PaneKey{accountVariant, nullptr, std::nullopt, m_mode};
    case Section::device:
        return PaneKey{deviceVariant, nullptr};
    }
    // Every section has its pane above: a new one that is not wired there
    // does not build.
    Q_UNREACHABLE();
    return PaneKey{deviceVariant, nullptr};
}

// Judged by variant and not by section: with a local store or an administrator's session, printing
// has a second tab to show and stays listed without a printer pane.
bool ZeltoSettingsWorkspace::isBuilt(ZeltoSettingsSection section) const
{
    // The printer's own pane is the program's to give; without it the
    // printing section has nothing of its own to show.
    return keyFor(section).variant != printerAloneVariant || bool(m_actions.printerPane);
}

QWidget* ZeltoSettingsWorkspace::makePane(ZeltoSettingsSection section)
{
    // syncPanes calls this right after working out the same key, so the connected cases below look
    // up the session that keyFor has just seen.
    const PaneKey key = keyFor(section);
    switch (key.variant) {
    case localSalesVariant:
        return localSalesPane();
    case shiftShortcutVariant:
        return shiftShortcutPane();
    case printerWithReceiptVariant:
        return printingPane(true);
    case printerAloneVariant:
        return printingPane(false);
    case printerBrandingVariant:
        if (const auto session = connected())
            return brandingPrintingPane(*session);
        break;
    case localCatalogVariant:
    case catalogFooterVariant:
        return catalogPane();
    case dataVariant:
        return dataPane();
    case kioskVariant:
        if (const auto session = connected())
            return kioskPane(*session);
        break;
    case organizationVariant:
        if (const auto session = connected())
            return organizationPane(*session);
        break;
    // The empty widget takes the spare height and keeps the notice at the top of the pane.
    case organizationPlaceholderVariant: {
        QWidget* placeholder = column(
            {{roleNotice(QStringLiteral("Las sucursales, las cajas y los operadores los administra un administrador o "
                                        "el propietario de la cuenta.")),
              0},
             {new QWidget, 1}});
        placeholder->setObjectName(QStringLiteral("zelto-settings-team-placeholder"));
        return placeholder;
    }
    case connectedOperationsVariant:
        if (const auto session = connected())
            return connectedOperationsPane(*session);
        break;
    case taxCatalogVariant:
        if (const auto session = connected())
            return taxCatalogPane(*session);
        break;
    case accountVariant:
        return accountPane();
    case kioskHintVariant:
        return formOf({connectHint()});
    case deviceVariant:
        return devicePane();
    }
    // The connected variants are chosen only with a session.
    Q_UNREACHABLE();
    return nullptr;
}

namespace {

// Everything it uses is a copy in its frame: the pane may go while the
// service answers.
QCoro::Task<ZeltoTaxAdminReply> sendTaxRequest(QPointer<ZeltoConnectedAccount> account, ZeltoConnectedOwner owner,
                                               QString target, QString method, std::optional<QByteArray> body)
{
    // Optional because it is built inside the try and sent outside it. Only an invalid_argument
    // thrown while building becomes invalidScope or notSent; failures of the sending itself pass
    // through as they are.
    std::optional<ZeltoSettingsRequest> request;
    try {
        if (!account)
            throw ZeltoCancelled();
        request = ZeltoSettingsRequest::fromTarget(target, method, std::move(body));
    } catch (const std::invalid_argument&) {
        // A read keeps the allow-list's own refusal; only a write that never
        // left is reported as not sent, for its caller to offer again.
        if (method == QLatin1String("GET"))
            throw ZeltoConnectedError::invalidScope();
        throw ZeltoConnectedSaleError::notSent();
    }
    // No wait lies between the account check and this use, so the pointer cannot have been cleared
    // in between.
    auto sending = ZeltoConnectedSettingsRequests::settingsRequest(*account, std::move(*request), std::move(owner));
    const ZeltoConnectedResponse reply = co_await sending;
    // The status is passed on unjudged: a 409 comes back as a reply for the pane to read, whereas
    // sendOperation throws for it.
    co_return ZeltoTaxAdminReply{reply.body, int(reply.status)};
}

}  // namespace

ZeltoTaxAdminTransport ZeltoSettingsWorkspace::adminTransport(QPointer<ZeltoConnectedAccount> account, Session session)
{
    // The closure holds the account and the owner but not this window. It is no coroutine itself:
    // each call copies its captures into sendTaxRequest's frame, so the closure may be destroyed
    // while that request is still running.
    return [account, owner = session.owner](QString target, QString method, std::optional<QByteArray> body) {
        return sendTaxRequest(account, owner, std::move(target), std::move(method), std::move(body));
    };
}

// A session takes connected mode, an account whose context has been read, a chosen register and an
// operator for it; if one is missing there is none. The result is a copy taken at this moment and
// does not follow the account, which is why panes ask isCurrent later on.
std::optional<ZeltoSettingsWorkspace::Session> ZeltoSettingsWorkspace::connected() const
{
    ZeltoConnectedAccount* account = m_actions.account;
    if (m_mode != ZeltoSettingsMode::connected || !account || !account->state().context)
        return std::nullopt;
    const auto scope = account->scope();
    if (!scope)
        return std::nullopt;
    try {
        return Session{*account->state().context, *scope, account->cashOperator(*scope).owner};
    } catch (const std::exception&) {
        // No one operates that register: there is no session, and nothing to say.
        return std::nullopt;
    }
}

// Scope, user and role only. A reread context with, say, another tenant name gives an equal
// identity, so a refresh after saving does not throw half-filled forms away.
ZeltoSettingsWorkspace::Identity ZeltoSettingsWorkspace::identity(const Session& session)
{
    return {session.scope, session.context.user.id, session.context.user.role};
}

bool ZeltoSettingsWorkspace::isCurrent(const Session& session) const
{
    // Compares the same three values as the identity but does not ask for an operator. An empty
    // scope never equals the session's, so an account without a chosen register is not current.
    ZeltoConnectedAccount* account = m_actions.account;
    if (m_mode != ZeltoSettingsMode::connected || !account || account->scope() != session.scope)
        return false;
    const auto& context = account->state().context;
    return context && context->user.id == session.context.user.id && context->user.role == session.context.user.role;
}

bool ZeltoSettingsWorkspace::isAdministrator(const Session& session)
{
    return ZeltoConnectedRole::isAdministrator(session.context.user.role);
}

// Selects a register for the account and reports failure by throwing. The parameters are taken by
// value because they must live in the frame across the waits, and members are read only before the
// first of them.
QCoro::Task<> ZeltoSettingsWorkspace::selectRegister(QString registerID, Session session)
{
    const QPointer<ZeltoSettingsWorkspace> self(this);
    const auto refused = [] {
        return ZeltoError::invalid(QStringLiteral("Termina o vacía la orden en Vender para seleccionar otra caja."));
    };
    // A window that has moved on to another session and an order that blocks the change are
    // refused alike, before anything is sent.
    if (!isCurrent(session) || !m_navigation.canChange(session.scope))
        throw refused();
    const QPointer<ZeltoConnectedAccount> account(m_actions.account);
    if (!account)
        throw refused();
    const auto& registers = account->state().registers;
    // A register missing from the account's list, such as one created after that list was read,
    // makes the account read its context first; a known one skips this request.
    if (std::none_of(registers.begin(), registers.end(), [&](const auto& each) { return each.documentId == registerID; })) {
        auto refreshing = account->refreshSettingsContext(session.owner);
        co_await refreshing;
    }
    // Window and account may both have gone during the wait, and the choice then ends as cancelled
    // instead of as an error to show.
    if (!self || !account)
        throw ZeltoCancelled();
    auto choosing = account->selectRegister(registerID);
    co_await choosing;
    if (!account)
        throw ZeltoCancelled();
    const auto scope = account->scope();
    // Success is read from the scope the account ends up with, not from the call having returned.
    // If it is still on another register, the account's own failure text is thrown, or the general
    // sentence when it has none.
    if (scope && scope->registerID == registerID)
        co_return;
    throw ZeltoError::invalid(account->state().failure.value_or(QStringLiteral("No se pudo seleccionar esta caja.")));
}

namespace {

// The organization pane's request, sent by the account for the session's
// operator; a free function, so the closure that calls it may go meanwhile.
QCoro::Task<ZeltoConnectedResponse> organizationRequest(QPointer<ZeltoConnectedAccount> account,
                                                        ZeltoConnectedOwner owner,
                                                        ZeltoOrganizationAdminRequest request, ZeltoCancelToken cancel)
{
    if (!account)
        throw ZeltoCancelled();
    ZeltoSettingsRequest settings{request.path, request.method, request.query, request.body};
    auto sending = ZeltoConnectedSettingsRequests::settingsRequest(*account, std::move(settings), std::move(owner),
                                                                   std::move(cancel));
    co_return co_await sending;
}

}  // namespace

QWidget* ZeltoSettingsWorkspace::organizationPane(const Session& session)
{
    const QPointer<ZeltoSettingsWorkspace> self(this);
    const QPointer<ZeltoConnectedAccount> account(m_actions.account);
    ZeltoClock* clock = m_actions.clock ? m_actions.clock : &ZeltoClock::system();
    ZeltoOrganizationAdminService service;
    service.context = session.context;
    service.scope = session.scope;
    // Once the window is gone the answer is false, so a late reply is not taken for one of the
    // current session.
    service.isCurrent = [self, session] { return self && self->isCurrent(session); };
    // Writing is held back while the account is busy, and for good once it is gone.
    service.canWrite = [account] { return account && !account->isBusy(); };
    service.transport = [account, owner = session.owner](ZeltoOrganizationAdminRequest request,
                                                         ZeltoCancelToken cancel) {
        return organizationRequest(account, owner, std::move(request), std::move(cancel));
    };
    service.provesNotSent = &ZeltoConnectedSaleError::isNotSent;
    service.now = [clock] { return clock->now(); };
    ZeltoOrganizationAdminView::Inputs inputs{std::move(service), {}, {}};
    inputs.selectRegister = [self, session](QString registerID) -> QCoro::Task<> {
        // The captures of a coroutine lambda live in the closure, not in the frame, and would
        // vanish with it. So the outer closure only starts this inner one, which captures nothing
        // and receives everything as parameters, which the frame does keep.
        return [](QPointer<ZeltoSettingsWorkspace> self, QString registerID, Session session) -> QCoro::Task<> {
            if (!self)
                throw ZeltoCancelled();
            auto choosing = self->selectRegister(std::move(registerID), std::move(session));
            co_await choosing;
        }(self, std::move(registerID), session);
    };
    inputs.refreshContext = [account, owner = session.owner]() -> QCoro::Task<> {
        // Same shape as selectRegister above, with account and owner passed as parameters.
        return [](QPointer<ZeltoConnectedAccount> account, ZeltoConnectedOwner owner) -> QCoro::Task<> {
            if (!account)
                throw ZeltoCancelled();
            auto refreshing = account->refreshSettingsContext(std::move(owner));
            co_await refreshing;
        }(account, owner);
    };
    auto* view = new ZeltoOrganizationAdminView(std::move(inputs));
    // With the view as receiver, the connection ends by itself when the pane is destroyed.
    if (account)
        connect(account, &ZeltoConnectedAccount::changed, view, &ZeltoOrganizationAdminView::loadWhenFree);
    return view;
}

QWidget* ZeltoSettingsWorkspace::kioskPane(const Session& session)
{
    using Model = ZeltoConnectedKioskDevicesModel;
    const QPointer<ZeltoSettingsWorkspace> self(this);
    const QPointer<ZeltoConnectedAccount> account(m_actions.account);
    // The view takes over the model, whose closures ask at call time whether the session still
    // holds and whether the account is free. Both answer false once their object is gone.
    auto model = std::make_unique<Model>(
        session.scope, session.context, [self, session] { return self && self->isCurrent(session); },
        [account] { return account && !account->isBusy(); }, Model::MakeIntent(),
        [account](ZeltoConnectedKioskDeviceAction action, ZeltoConnectedScope scope) {
            if (!account)
                throw ZeltoCancelled();
            return ZeltoConnectedKioskRequests::kioskDeviceRequest(*account, std::move(action), std::move(scope));
        });
    ZeltoConnectedKioskDevicesView::Inputs inputs;
    inputs.context = session.context;
    inputs.scope = session.scope;
    // Not checked for null: a session exists only with an account.
    inputs.registers = m_actions.account->state().registers;
    // Handed over as a function that builds the section when called, possibly much later, hence
    // the guarded pointers instead of this.
    inputs.recovery = [self, account, session] {
        ZeltoConnectedKioskRecoverySection::Source source;
        source.isCurrent = [self, session] { return self && self->isCurrent(session); };
        // Asks for the operator at each call instead of using session.owner, so the section sees
        // who operates the register now. It fails when nobody does.
        source.owner = [account, session] {
            if (!account)
                throw ZeltoCancelled();
            return account->cashOperator(session.scope).owner;
        };
        source.readKiosk = [account, where = session.scope](ZeltoConnectedKioskWire::Selection selection)
            -> QCoro::Task<std::optional<ZeltoConnectedKioskOrder>> {
            // The frame keeps its own copy: the section may go while the service answers.
            const ZeltoConnectedScope scope = where;
            if (!account)
                throw ZeltoCancelled();
            const QByteArray body = ZeltoConnectedKioskWire::readInput(selection, scope);
            auto reading = ZeltoConnectedKioskRequests::kioskCounterRead(
                *account, QStringLiteral("/api/mobile/pos/kiosk/read"), body, scope);
            // Past the wait only selection, a parameter, and the local scope are read, since both
            // live in the frame.
            co_return ZeltoConnectedKioskWire::read(co_await reading, selection, scope);
        };
        source.openRegister = [self] {
            if (self)
                self->open(ZeltoSettingsNavigation::Destination::to(ZeltoSection::register_));
        };
        // The register's own journal: under "--ui-testing" it is kept apart.
        source.journal = [uiTesting = self && self->m_actions.uiTesting] {
            return ZeltoConnectedSaleJournal::inApplicationSupport(uiTesting);
        };
        return new ZeltoConnectedKioskRecoverySection(std::move(source));
    };
    inputs.remoteRecovery = [self, account, session] {
        using Section = ZeltoConnectedKioskRemoteRecoverySection;
        Section::Source source;
        source.isCurrent = [self, session] { return self && self->isCurrent(session); };
        source.load = [account, session](std::optional<QString> folio, ZeltoCancelToken cancel)
            -> QCoro::Task<std::vector<ZeltoConnectedKioskRemoteReview>> {
            // Copied out of the closure before the wait, like the scope in readKiosk. folio and
            // cancel are parameters and need no copy.
            const ZeltoConnectedOwner owner = session.owner;
            if (!account)
                throw ZeltoCancelled();
            auto reading = ZeltoConnectedKioskRequests::kioskRemoteReviews(*account, std::move(folio), owner, cancel);
            co_return co_await reading;
        };
        // One check process shared by the order details opened from this section; it lives as long
        // as the last holder of the pointer.
        auto documents = std::make_shared<ZeltoConnectedDocumentCheckProcess>();
        const bool uiTesting = self && self->m_actions.uiTesting;
        source.orderDetail = [account, session, documents, uiTesting](const ZeltoConnectedKioskRemoteReview& review) -> QWidget* {
            // An empty widget instead of null, so the caller still has something to place.
            if (!account)
                return new QWidget;
            ZeltoConnectedOrderWorkspace::Inputs order;
            order.documentID = review.orderDocumentId;
            order.scope = session.scope;
            order.account = account.data();
            order.transport = &ZeltoConnectedAccountTransport::of(*account);
            order.documents = documents;
            order.currency = session.context.tenant.currencyCode;
            order.locale = session.context.tenant.locale;
            order.timeZone = session.context.tenant.timezone;
            order.readOnly = true;
            order.uiTesting = uiTesting;
            return new ZeltoConnectedOrderWorkspace(std::move(order));
        };
        source.currency = session.context.tenant.currencyCode;
        source.locale = session.context.tenant.locale;
        source.timeZone = session.context.tenant.timezone;
        return new Section(std::move(source));
    };
    ZeltoClock& clock = m_actions.clock ? *m_actions.clock : ZeltoClock::system();
    auto* view = new ZeltoConnectedKioskDevicesView(std::move(inputs), std::move(model), clock);
    auto* pane = column({{view, 1}});
    ZeltoAccessibility::identify(pane, QStringLiteral("zelto-connected-kiosk-settings"));
    return pane;
}

QWidget* ZeltoSettingsWorkspace::connectedOperationsPane(const Session& session)
{
    const QPointer<ZeltoConnectedAccount> account(m_actions.account);
    ZeltoConnectedOperationSettingsModel::Inputs inputs;
    inputs.scope = session.scope;
    inputs.role = session.context.user.role;
    inputs.currency = session.context.tenant.currencyCode;
    inputs.locale = session.context.tenant.locale;
    inputs.transport = [account, scope = session.scope, owner = session.owner](ZeltoOperationSettingsRequest request) {
        return sendOperation(account, scope, owner, std::move(request));
    };
    // The pane outlives this reread as long as scope, user and role come back unchanged, since its
    // key holds nothing else of the session.
    inputs.didSave = [account, owner = session.owner] { return refreshAfterSave(account, owner); };
    return column({{new ZeltoConnectedOperationSettings(std::move(inputs)), 1},
                   {ZeltoOperationWidgets::divider(), 0},
                   {trailingBar(cashButton()), 0}});
}

QPushButton* ZeltoSettingsWorkspace::cashButton()
{
    // A new button for each pane, because a widget can sit in only one layout.
    QPushButton* cash = actionButton(QStringLiteral("zelto-settings-open-cash"), QStringLiteral("Ir a Caja"));
    connect(cash, &QPushButton::clicked, this, [this] { open(Destination::to(ZeltoSection::cash)); });
    return cash;
}

QWidget* ZeltoSettingsWorkspace::localSalesPane()
{
    // Relies on the choice made in keyFor, which takes this variant only with a local store on
    // screen, so the pointer is not tested again. The store is in the key, and another store
    // therefore gets another pane.
    auto* store = m_navigation.localRegister<ZeltoDemoRegister>();
    return column({{new ZeltoLocalOperationSettings(*store, false), 1},
                   {ZeltoOperationWidgets::divider(), 0},
                   {trailingBar(cashButton()), 0}});
}

QWidget* ZeltoSettingsWorkspace::shiftShortcutPane()
{
    // formOf puts the group at index 0 and the stretch at 1, so the hint inserted at 1 lands below
    // the group and above the stretch.
    QWidget* form = groupedForm(QStringLiteral("Turnos de caja"), {cashButton()});
    // Connected without a register, the rest of the section waits for one.
    if (m_mode == ZeltoSettingsMode::connected)
        qobject_cast<QVBoxLayout*>(form->layout())->insertWidget(1, connectHint());
    return form;
}

QWidget* ZeltoSettingsWorkspace::accountPane()
{
    ZeltoAccountSettingsPane::Inputs inputs;
    inputs.mode = m_mode;
    inputs.account = m_actions.account;
    inputs.navigation = &m_navigation;
    inputs.switchMode = [this](ZeltoSettingsMode mode) { switchMode(mode); };
    return new ZeltoAccountSettingsPane(std::move(inputs));
}

QWidget* ZeltoSettingsWorkspace::connectHint()
{
    return new ZeltoConnectHint(m_mode, m_actions.account, [this](ZeltoSettingsMode mode) { switchMode(mode); });
}

QWidget* ZeltoSettingsWorkspace::devicePane()
{
    // The system's cameras are looked at only once the pane is wanted.
    if (!m_camera)
        m_camera = m_actions.camera ? m_actions.camera : new ZeltoSystemCameraStatus(this);
    // Stored back into m_actions for the same reason: the system's devices are looked up once per
    // window.
    if (!m_actions.cameraDevices.source)
        m_actions.cameraDevices = ZeltoCameraDevices::system();
    ZeltoDeviceSettingsPane::Inputs inputs;
    inputs.appearance = m_actions.appearance;
    inputs.setAppearance = m_actions.setAppearance;
    inputs.settings = m_actions.settings;
    inputs.uiTesting = m_actions.uiTesting;
    inputs.camera = m_camera;
    inputs.cameraDevices = m_actions.cameraDevices;
    // Passed as a question and not as a value, because orders, requests and print jobs change
    // while the pane is open.
    inputs.updates.canOpenInstaller = [this] { return canOpenInstaller(); };
    return new ZeltoDeviceSettingsPane(std::move(inputs));
}

// The installer has to wait for a busy account, for a change that the navigation does not allow,
// for a local order that has lines, and for a busy printer.
bool ZeltoSettingsWorkspace::canOpenInstaller() const
{
    if (const ZeltoConnectedAccount* account = m_actions.account) {
        if (account->isBusy() || !m_navigation.canChange(account->scope()))
            return false;
    }
    // The local order is looked at outside connected mode only. A store that is missing or has an
    // empty order does not hold the installer back.
    if (m_mode != ZeltoSettingsMode::connected) {
        const auto* store = m_navigation.localRegister<ZeltoDemoRegister>();
        if (store && !store->state().order.lines.empty())
            return false;
    }
    // A program that gives no printerBusy function counts as one whose printer is free.
    return !(m_actions.printerBusy && m_actions.printerBusy());
}

void ZeltoSettingsWorkspace::switchMode(ZeltoSettingsMode mode)
{
    // The choice is stored before the register window is asked to show it.
    if (m_actions.onModeChange)
        m_actions.onModeChange(mode);
    // m_mode is left alone here; this window takes up the new mode through setMode.
    open(Destination::to(ZeltoSection::register_));
}

QWidget* ZeltoSettingsWorkspace::printerPane()
{
    // Callers make sure the function is set, as calling an empty std::function throws. For the
    // pane without tabs isBuilt has done so; the tabbed ones test it themselves.
    return m_actions.printerPane();
}

QWidget* ZeltoSettingsWorkspace::printingPane(bool withReceiptData)
{
    // An administrator's session never gets here, because keyFor sends it to the branding pane. A
    // session found at this point therefore has a role that may not edit the brand.
    if (!withReceiptData && connected())
        return column({{roleNotice(QStringLiteral("La marca de los comprobantes la administra un administrador o el "
                                                  "propietario de la cuenta.")),
                        0},
                       {printerPane(), 1}});
    if (!withReceiptData)
        return printerPane();
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("zelto-printer-settings"));
    tabs->setDocumentMode(true);
    // Without a printer pane the receipt data is the only tab.
    if (m_actions.printerPane)
        tabs->addTab(printerPane(), QStringLiteral("Impresora"));
    auto* store = m_navigation.localRegister<ZeltoDemoRegister>();
    tabs->addTab(new ZeltoLocalOperationSettings(*store, true), QStringLiteral("Datos del ticket"));
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(tabs);
    return frame;
}

// The administrator's counterpart of the tabs in printingPane, under the same object name, so a
// lookup by that name finds whichever of the two is built.
QWidget* ZeltoSettingsWorkspace::brandingPrintingPane(const Session& session)
{
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("zelto-printer-settings"));
    tabs->setDocumentMode(true);
    // A theme without this icon gives an empty one, and the tab then shows its text alone.
    if (m_actions.printerPane)
        tabs->addTab(printerPane(), QIcon::fromTheme(QStringLiteral("printer")), QStringLiteral("Impresora"));
    tabs->addTab(new ZeltoBrandingAdminSettings(session.context.tenant.name,
                                                adminTransport(QPointer(m_actions.account), session),
                                                std::make_shared<ZeltoConnectedDocumentCheckProcess>()),
                 QIcon::fromTheme(QStringLiteral("image-x-generic")), QStringLiteral("Marca"));
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(tabs);
    return frame;
}

// Serves both variants and decides again between three layouts: the local editor, the role notice
// for a session, or an empty area, each above the inventory bar. The navigation may hold a local
// register even in connected mode, so localStore() is tested too and keeps that editor out.
QWidget* ZeltoSettingsWorkspace::catalogPane()
{
    QPushButton* inventory =
        actionButton(QStringLiteral("zelto-settings-open-inventory"), QStringLiteral("Abrir inventario"));
    connect(inventory, &QPushButton::clicked, this, [this] { open(Destination::to(ZeltoSection::inventory)); });
    // Slot: for an owner's or administrator's connected session, the tabs
    // "Clasificaciones" and "Impuestos" take the editor's place.
    if (auto* store = m_navigation.localRegister<ZeltoDemoRegister>(); store && localStore())
        return column({{new ZeltoLocalClassificationSettings(*store), 1},
                       {ZeltoOperationWidgets::divider(), 0},
                       {trailingBar(inventory), 0}});
    if (connected())
        return column({{roleNotice(QStringLiteral("Las clasificaciones y los impuestos del catálogo los administra un "
                                                  "administrador o el propietario de la cuenta.")),
                        0},
                       {new QWidget, 1},
                       {trailingBar(inventory), 0}});
    return column({{new QWidget, 1}, {trailingBar(inventory), 0}});
}

QWidget* ZeltoSettingsWorkspace::taxCatalogPane(const Session& session)
{
    QPushButton* inventory =
        actionButton(QStringLiteral("zelto-settings-open-inventory"), QStringLiteral("Abrir inventario"));
    connect(inventory, &QPushButton::clicked, this, [this] { open(Destination::to(ZeltoSection::inventory)); });
    auto* tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("zelto-settings-catalog-tabs"));
    // Copied as a pointer into the closures below, so they do not depend on this window but need
    // the clock to outlive the tabs. Without a clock they read the system's time in UTC.
    ZeltoClock* clock = m_actions.clock;
    tabs->addTab(new ZeltoTaxCatalogSettings(session.scope, session.context.user.id,
                                             adminTransport(QPointer(m_actions.account), session),
                                             [clock] { return clock ? clock->now() : QDateTime::currentDateTimeUtc(); }),
                 QStringLiteral("Clasificaciones"));
    // A tenant without a time zone of its own is given the default branch zone.
    tabs->addTab(new ZeltoTaxAdminSettings(session.scope, session.context.user.id,
                                           adminTransport(QPointer(m_actions.account), session),
                                           [clock] { return clock ? clock->now() : QDateTime::currentDateTimeUtc(); },
                                           ZeltoTimeZone::branch(session.context.tenant.timezone.value_or(
                                               QString::fromLatin1(ZeltoTimeZone::kDefaultBranchZone)))),
                 QStringLiteral("Impuestos"));
    return column({{tabs, 1}, {ZeltoOperationWidgets::divider(), 0}, {trailingBar(inventory), 0}});
}

QWidget* ZeltoSettingsWorkspace::dataPane()
{
    QPushButton* backup = actionButton(QStringLiteral("zelto-settings-open-backup"),
                                       QStringLiteral("Abrir respaldo y restauración"));
    // The mode is switched to local before the register window is sent to the local options, the
    // same order that switchMode keeps.
    connect(backup, &QPushButton::clicked, this, [this] {
        if (m_actions.onModeChange)
            m_actions.onModeChange(ZeltoSettingsMode::local);
        open(Destination::localOptions());
    });
    const auto session = connected();
    // Backup is offered in each case. The second row is the migration button, the role notice, or
    // nothing when the program gives no migration sheet.
    std::vector<QWidget*> rows{backup};
    // Without a session nobody is asked; with one, only administrators
    // move a business into the account. The move needs the program's
    // account, which gives the sheet.
    if (!session || isAdministrator(*session)) {
        if (m_actions.migrationSheet) {
            QPushButton* migrate =
                actionButton(QStringLiteral("zelto-settings-migrate"), QStringLiteral("Llevar datos a Quembino"));
            connect(migrate, &QPushButton::clicked, this, [this] {
                // The sheet may report completion after this window is gone, so its closure holds
                // a guarded pointer and then does nothing.
                QPointer<ZeltoSettingsWorkspace> self(this);
                QDialog* sheet = m_actions.migrationSheet(this, [self] {
                    if (!self)
                        return;
                    if (self->m_actions.onModeChange)
                        self->m_actions.onModeChange(ZeltoSettingsMode::connected);
                    self->open(Destination::to(ZeltoSection::register_));
                });
                // open() returns at once and nobody here keeps the sheet, so closing it is what
                // frees it.
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->open();
            });
            rows.push_back(migrate);
        }
    } else {
        QLabel* why = ZeltoOperationWidgets::secondary(
            QStringLiteral("Solo un administrador o el propietario de la cuenta lleva datos a Quembino."));
        ZeltoAccessibility::identify(why, QStringLiteral("zelto-settings-role-notice"));
        rows.push_back(why);
    }
    QWidget* form = groupedForm(QStringLiteral("Respaldo de Zelto Ondravel"), rows);
    // The parts below need a register's scope and an operator; without a session the backup form
    // is the whole pane.
    if (!session)
        return form;
    // The pending operations and imported records come first and take the
    // rest of the height; the form below them keeps the height it needs,
    // whatever it holds (a fixed one cut a cashier's notice in half).
    ZeltoConnectedDataSettings::Inputs inputs;
    inputs.scope = session->scope;
    inputs.owner = session->owner;
    inputs.account = m_actions.account;
    inputs.onNavigate = [this](ZeltoSection section) { open(Destination::to(section)); };
    inputs.navigation = &m_navigation;
    inputs.clock = m_actions.clock;
    return column({{new ZeltoConnectedDataSettings(std::move(inputs)), 1},
                   {ZeltoOperationWidgets::divider(), 0},
                   {form, 0}});
}

void ZeltoSettingsWorkspace::refresh()
{
    const Section current = currentSection();
    // Must come before syncPanes, which builds panes for visited sections only and then looks up
    // the current one with at(), which throws when there is none.
    m_visited.insert(current);
    rebuildSidebar();
    m_header->setText(ZeltoSettingsSections::title(current));
    m_header->setAccessibleName(m_header->text());
    syncPanes();
}

void ZeltoSettingsWorkspace::rebuildSidebar()
{
    // Stops at one item, the stretch at the end. takeAt hands the layout item over to be deleted
    // here. The widget goes through discard because this can run inside the clicked signal of one
    // of these rows, and a plain delete would destroy a button that is still emitting.
    while (m_rowsColumn->count() > 1) {
        QLayoutItem* item = m_rowsColumn->takeAt(0);
        ZeltoOperationWidgets::discard(item->widget());
        delete item;
    }
    const std::vector<Section> shown = filteredSections();
    const Section current = currentSection();
    int index = 0;
    for (const Section section : shown) {
        const QString title = ZeltoSettingsSections::title(section);
        auto* row = new QPushButton(title, m_rows);
        ZeltoAccessibility::identify(row, QStringLiteral("zelto-settings-section-") + raw(section), title);
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setMinimumHeight(38);
        // A click toggles the check by itself, even on the row already selected, but it also
        // rebuilds the rows, and the new ones take their check from currentSection.
        row->setCheckable(true);
        const bool selected = section == current;
        row->setChecked(selected);
        row->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 0 10px; border: none; border-radius: 8px;"
                           " color: %1; background: %2; }")
                .arg(selected ? QStringLiteral("white") : palette().color(QPalette::WindowText).name(),
                     selected ? ZeltoRegisterStyle::primaryAction().name() : QStringLiteral("transparent")));
        connect(row, &QPushButton::clicked, this, [this, section] { setSection(section); });
        // Counting up from 0 keeps each new row behind the previous one and all of them before the
        // stretch.
        m_rowsColumn->insertWidget(index++, row);
    }
    // Happens only through a query without matches, since the unfiltered list holds at least the
    // account section.
    const bool none = shown.empty();
    m_rowsScroll->setVisible(!none);
    m_noResults->setVisible(none);
    m_noResults->setText(none ? QStringLiteral("Sin resultados para “%1”\nRevisa la ortografía o intenta otra búsqueda.")
                                    .arg(m_query)
                              : QString());
}

void ZeltoSettingsWorkspace::syncPanes()
{
    const std::vector<Section> listed = sections();
    const Section current = currentSection();
    for (const Section section : listed) {
        // A section never opened costs nothing: its pane, and the requests that come with it, wait
        // for the first visit.
        if (!m_visited.count(section))
            continue;
        const PaneKey key = keyFor(section);
        KeptPane& kept = m_panes[section];
        // The old pane leaves the stack before it is discarded, and the pointer is cleared so that
        // the next step builds the replacement in the same pass.
        if (kept.widget && kept.key != key) {
            m_paneArea->removeWidget(kept.widget);
            ZeltoOperationWidgets::discard(kept.widget);
            kept.widget = nullptr;
        }
        if (!kept.widget) {
            kept.widget = makePane(section);
            // Kept with the widget: the next call compares against it, and an equal key leaves the
            // pane and its half-filled forms alone.
            kept.key = key;
            m_paneArea->addWidget(kept.widget);
        }
        // Only the current pane is seen, reached and enabled.
        kept.widget->setEnabled(section == current);
    }
    // The loop above skips sections that are unlisted or unvisited, so their panes are dropped
    // here: team after the session ends, or a pane that followIdentity took out of m_visited.
    // erase returns the next iterator, hence no increment on that path.
    for (auto it = m_panes.begin(); it != m_panes.end();) {
        if (std::find(listed.begin(), listed.end(), it->first) == listed.end() || !it->second.widget
            || !m_visited.count(it->first)) {
            if (it->second.widget) {
                m_paneArea->removeWidget(it->second.widget);
                ZeltoOperationWidgets::discard(it->second.widget);
            }
            it = m_panes.erase(it);
        } else {
            ++it;
        }
    }
    // Needs the current section to be listed and visited, so that the first loop has built its
    // pane. refresh sees to that, as does followIdentity when the identity changes.
    m_paneArea->setCurrentWidget(m_panes.at(current).widget);
}

void ZeltoSettingsWorkspace::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window, as it closes the program's sheets; a control
    // that uses the key itself (an open list, an edit) keeps it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZeltoSettingsWorkspace::paintEvent(QPaintEvent*)
{
    // The colour is worked out at each paint, so a switch between light and dark shows with the
    // next repaint and needs no stored state.
    QPainter painter(this);
    painter.fillRect(rect(), ZeltoStartupView::windowBackground(ZeltoRegisterStyle::isDark(this)));
}

/*
 * Keeps the window's body in step with the account: a startup view, a sign-in card, or a sidebar
 * with a detail beside it. The account's changed signal runs refresh, which picks the screen, then
 * has refreshDetail pick the detail and refreshToolbar redo the labels and menu. Screens are
 * discarded and rebuilt when their kind changes, so the pointers into them are cleared at the same
 * time. A register workspace is kept for as long as its scope stays the same. Section changes pass
 * through setSection, and the destination popover opens and closes through setShowWorkspace.
 */
#include "connected/workspace/ZeltoConnectedWorkspace.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedRole.h"
#include "connected/workspace/ZeltoConnectedAvatar.h"
#include "connected/workspace/ZeltoConnectedDestinationFields.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"
#include "connected/workspace/ZeltoConnectedSupportInputs.h"
#include "connected/workspace/ZeltoConnectedSignInCard.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOndravelGratisBadge.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoPOSSidebar.h"
#include "ui/ZeltoSellingLayout.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoSettingsNavigation.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWordmark.h"
#include "ui/ZeltoWorkspacePopover.h"
#include "ui/ZeltoWorkspaceToolbarGroup.h"

namespace {

const QString kTitleSeparator = QStringLiteral(" · ");

// An absent phase equals neither value and falls to the session stage, which is what shows while a
// restore runs before the account has reported a phase.
ZeltoStartupStage stageOf(std::optional<ZeltoConnectedStartupPhase> phase)
{
    if (phase == ZeltoConnectedStartupPhase::workspace)
        return ZeltoStartupStage::connectedWorkspace;
    if (phase == ZeltoConnectedStartupPhase::registers)
        return ZeltoStartupStage::connectedRegisters;
    return ZeltoStartupStage::connectedSession;
}

QLabel* failureLine(const QString& text)
{
    auto* label = new QLabel(text);
    ZeltoAccessibility::identify(label, QStringLiteral("zelto-connected-error"));
    label->setWordWrap(true);
    // Failure text is shown as it comes: with Qt's automatic format a message containing tags
    // would be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ZeltoRegisterStyle::css(QColor(0xd7, 0x26, 0x1e))));
    return label;
}

// The two ways out side by side when they fit the width they are given,
// else one above the other.
class Alternatives final : public QWidget {
public:
    // The stretches at both ends keep the pair centred, across the row when side by side and down
    // the column when stacked.
    Alternatives(QWidget* first, QWidget* second) : m_first(first), m_second(second)
    {
        m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
        m_layout->addStretch(1);
        m_layout->addWidget(first, 0, Qt::AlignHCenter);
        m_layout->addWidget(second, 0, Qt::AlignHCenter);
        m_layout->addStretch(1);
    }
    // Narrow enough to stand stacked.
    QSize minimumSizeHint() const override
    {
        // Reports the stacked size, so a parent layout may go narrower than the row. Buttons of
        // 150x32 and 190x36 give 190 wide and 32 + 8 + 36 = 76 high.
        const QSize first = wanted(m_first);
        const QSize second = wanted(m_second);
        return {std::max(first.width(), second.width()), first.height() + m_layout->spacing() + second.height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // With buttons 150 and 190 wide the row needs 150 + 8 + 190 = 348: at 348 they stand side
        // by side, at 347 they stack. The direction is set only when it differs, which spares a
        // new layout pass on every resize.
        const int row = wanted(m_first).width() + m_layout->spacing() + wanted(m_second).width();
        const auto direction = width() >= row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (direction != m_layout->direction())
            m_layout->setDirection(direction);
    }

private:
    // The minimum size counts because the local button keeps its text in child labels: its own
    // sizeHint does not see them, and makeLocalButton stores their size as the minimum.
    static QSize wanted(const QWidget* button) { return button->sizeHint().expandedTo(button->minimumSize()); }

    QWidget* m_first;
    QWidget* m_second;
    QBoxLayout* m_layout = nullptr;
};

}  // namespace

// m_restoring starts true outside UI tests, so the first refresh shows the startup view and not a
// sign-in card that would vanish once the restore begins. The toolbar and body must exist before
// that refresh, which writes to both.
ZeltoConnectedWorkspace::ZeltoConnectedWorkspace(ZeltoConnectedAccount& account, Action onDemo, Action onLocal,
                                                 ZeltoSettingsNavigation* navigation, ZeltoSettingsStore& settings,
                                                 bool uiTesting,
                                                 ZeltoClock& clock, ZeltoThermalPrinter* printer, QWidget* parent,
                                                 ZeltoProductPhotoCache* photos)
    : QWidget(parent),
      m_account(account),
      m_onDemo(std::move(onDemo)),
      m_onLocal(std::move(onLocal)),
      m_navigation(navigation),
      m_settings(settings),
      m_uiTesting(uiTesting),
      m_clock(clock),
      m_printer(printer),
      m_photos(photos),
      m_restoring(!uiTesting)
{
    setObjectName(QStringLiteral("zelto-connected-workspace-root"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("zelto-connected-toolbar"));
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(12);
    m_switcher = new QToolButton(m_toolbar);
    ZeltoAccessibility::identify(m_switcher, QStringLiteral("zelto-connected-workspace"));
    m_switcher->setToolTip(QStringLiteral("Cambiar empresa, sucursal o caja"));
    m_switcher->setAutoRaise(true);
    connect(m_switcher, &QToolButton::clicked, this, [this] { setShowWorkspace(!m_showWorkspace); });
    m_switcherGroup = zeltoWorkspaceToolbarGroup(m_switcher, m_toolbar);
    row->addWidget(m_switcherGroup);
    row->addStretch(1);
    m_accountButton = new QToolButton(m_toolbar);
    ZeltoAccessibility::identify(m_accountButton, QStringLiteral("zelto-workspace-mode"));
    m_accountButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_accountButton->setPopupMode(QToolButton::InstantPopup);
    m_accountButton->setAutoRaise(true);
    m_accountMenu = new QMenu(m_accountButton);
    m_accountMenu->setObjectName(QStringLiteral("zelto-workspace-mode-menu"));
    m_accountButton->setMenu(m_accountMenu);
    row->addWidget(m_accountButton);
    column->addWidget(m_toolbar);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);

    connect(&m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectedWorkspace::refresh);
    if (m_navigation) {
        connect(m_navigation, &ZeltoSettingsNavigation::requestChanged, this,
                &ZeltoConnectedWorkspace::followSettingsRequest);
        // An open popover refreshes itself only on the account's changed signal, so a change of
        // lock builds it again to bring the note and fields up to date.
        connect(m_navigation, &ZeltoSettingsNavigation::lockedScopeChanged, this, [this] {
            if (m_showWorkspace)
                presentWorkspace();
        });
    }
    refresh();
    // Takes up a request made before this widget existed, for which no signal will come.
    followSettingsRequest();
    if (!uiTesting)
        restoreSession();
}

ZeltoConnectedWorkspace::~ZeltoConnectedWorkspace()
{
    // The popover is a window of its own.
    delete m_popover;
}

// Null unless a register workspace is the detail being shown.
ZeltoConnectedRegisterWorkspace* ZeltoConnectedWorkspace::registerWorkspace() const
{
    return m_register;
}

// A reported phase counts as starting even when a context is already there. A running restore
// counts only until the context arrives, so the connected screen need not wait for the restore to
// return.
bool ZeltoConnectedWorkspace::isStarting() const
{
    const auto& state = m_account.state();
    return state.startupPhase.has_value() || (m_restoring && !state.context);
}

// Gives nothing both when no register is chosen and when the chosen one is not in the list; the
// callers put their own words in its place.
std::optional<QString> ZeltoConnectedWorkspace::currentRegisterName() const
{
    const auto& state = m_account.state();
    if (!state.registerID)
        return std::nullopt;
    for (const auto& entry : state.registers)
        if (entry.documentId == *state.registerID)
            return entry.name;
    return std::nullopt;
}

// The one way to change section, for the sidebar, the register workspace and settings requests
// alike. The new value is stored before it is passed on, so if one of them reports it back, the
// comparison ends the round there.
void ZeltoConnectedWorkspace::setSection(std::optional<ZeltoSection> section)
{
    if (section == m_section)
        return;
    m_section = section;
    if (m_sidebar)
        m_sidebar->setSelection(m_section);
    // With no section chosen the register workspace gets its selling section.
    if (m_register)
        m_register->setSection(m_section.value_or(ZeltoSection::register_));
    refreshDetail();
    // The sidebar's colours depend on the section as well, so they are worked out again.
    showCatalogReflections();
}

// Reached from the selling layout's signal and, with empty colours, from refresh when the scope
// changes. The value is kept so that a sidebar or register built later can be given it.
void ZeltoConnectedWorkspace::setCatalogReflections(const ZeltoCatalogReflectionColors& colors)
{
    m_catalogReflections = colors;
    showCatalogReflections();
}

void ZeltoConnectedWorkspace::showCatalogReflections()
{
    if (m_register)
        m_register->sellingLayout()->setCatalogReflections(m_catalogReflections);
    if (!m_sidebar)
        return;
    // The register layout belongs to a chosen register; before that the
    // plain list. Every change of scope comes through here.
    m_sidebar->setRegisterStyle(m_account.scope().has_value());
    // The plain list carries the wordmark itself: the toolbar's shows only
    // beside the register layout, so the window shows it once.
    if (auto* wordmark = m_switcherGroup->findChild<ZeltoWordmark*>())
        wordmark->setVisible(m_account.scope().has_value());
    // The sidebar takes them only while the catalog is beside it.
    m_sidebar->setCatalogReflections(m_section == ZeltoSection::register_ ? m_catalogReflections
                                                                          : ZeltoCatalogReflectionColors());
}

void ZeltoConnectedWorkspace::restoreSession()
{
    runRestore(this, &m_account);
}

// The workspace comes as a QPointer because it may be destroyed while the restore is suspended.
// The account is a plain pointer and must live until the restore has ended.
QCoro::Task<> ZeltoConnectedWorkspace::runRestore(QPointer<ZeltoConnectedWorkspace> self,
                                                  ZeltoConnectedAccount* account)
{
    // Set before refresh, since isStarting reads it: this is what replaces the sign-in card with
    // the startup view when the user resumes a saved session.
    self->m_restoring = true;
    self->refresh();
    auto restoring = account->restore();
    co_await restoring;
    // From here on the widget may be gone, so nothing of it is touched before this check.
    if (!self)
        co_return;
    // Cleared first for the same reason: if the restore brought no context and no phase remains,
    // this refresh lands on the sign-in card.
    self->m_restoring = false;
    self->refresh();
}

void ZeltoConnectedWorkspace::leave(const Action& action)
{
    // Only a sign-in under way in the browser is called off; a restore or other account work is
    // left running.
    if (m_account.state().tryingBrowser)
        m_account.cancelSignIn();
    // At once: the mode change never waits for the service.
    if (action)
        action();
}

void ZeltoConnectedWorkspace::refresh()
{
    const auto& state = m_account.state();
    // Runs before any screen or detail is rebuilt, so a new register workspace does not start with
    // the last one's colours.
    const std::optional<ZeltoConnectedScope> scope = m_account.scope();
    if (scope != m_seenScope) {
        // The sidebar never shows another register's colours.
        m_seenScope = scope;
        setCatalogReflections({});
    }
    // Starting wins over connected: a context that arrives while a phase is still reported does
    // not open the split view yet.
    const Screen screen = isStarting() ? Screen::starting : state.context ? Screen::connected : Screen::signIn;
    // The startup view is made for one stage, so moving from the session stage to the registers
    // stage rebuilds it although the screen is the same.
    const bool stageMoved = screen == Screen::starting && m_shownStage != stageOf(state.startupPhase);
    // m_screenShown forces the first build, when m_screen may already equal the wanted screen with
    // nothing on show.
    if (!m_screenShown || screen != m_screen || stageMoved)
        showScreen(screen);
    // Must follow showScreen, which leaves a new split view with an empty detail holder.
    if (m_screen == Screen::connected)
        refreshDetail();
    refreshToolbar();
    // The popover's destinations need a session, so it closes when the connected screen goes.
    if (m_showWorkspace && m_screen != Screen::connected)
        setShowWorkspace(false);
}

// Replaces the whole body. refresh decides when this is needed; calling it for the screen already
// shown would discard that screen's state.
void ZeltoConnectedWorkspace::showScreen(Screen screen)
{
    if (m_current)
        ZeltoOperationWidgets::discard(m_current);
    if (screen != Screen::connected && m_register) {
        // The register and its models go with the split view.
        m_register = nullptr;
    }
    m_screen = screen;
    m_screenShown = true;
    m_shownStage.reset();
    m_sidebar = nullptr;
    m_detailHolder = nullptr;
    // refreshDetail never chooses none, so its next run is bound to build something. If the old
    // value stayed, a detail of the same kind would be taken as already shown and the new holder
    // would remain empty.
    m_detail = Detail::none;
    m_detailText.reset();
    switch (screen) {
    case Screen::starting:
        m_current = makeStarting();
        break;
    case Screen::signIn:
        m_current = new ZeltoConnectedSignInCard(m_account, [this] { restoreSession(); }, makeAlternatives());
        m_current->setObjectName(QStringLiteral("zelto-connected-sign-in-card"));
        break;
    case Screen::connected:
        m_current = makeConnected();
        break;
    }
    m_body->layout()->addWidget(m_current);
    m_current->show();
}

// The button holds a text label and a badge in a layout of its own, so it has no text itself and
// needs the accessible name set by hand.
QPushButton* ZeltoConnectedWorkspace::makeLocalButton()
{
    auto* local = new QPushButton;
    local->setObjectName(QStringLiteral("zelto-connected-open-local"));
    local->setAccessibleName(QStringLiteral("Abrir Zelto Ondravel"));
    auto* localLabel = new QHBoxLayout(local);
    localLabel->setContentsMargins(14, 4, 14, 4);
    localLabel->setSpacing(6);
    auto* localText = new QLabel(QStringLiteral("Abrir Zelto Ondravel"));
    // Lets clicks on the label fall through to the button beneath, as for the badge.
    localText->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel* badge = zeltoOndravelGratisBadge(ZeltoRegisterStyle::isDark(this));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    localLabel->addWidget(localText);
    localLabel->addWidget(badge);
    // Without this the button would take the size of one with no text and cut off its labels.
    local->setMinimumSize(localLabel->sizeHint());
    connect(local, &QPushButton::clicked, this, [this] { leave(m_onLocal); });
    return local;
}

QPushButton* ZeltoConnectedWorkspace::makeDemoButton()
{
    auto* demo = new QPushButton(QStringLiteral("Abrir demostración"));
    demo->setObjectName(QStringLiteral("zelto-connected-open-demo"));
    connect(demo, &QPushButton::clicked, this, [this] { leave(m_onDemo); });
    return demo;
}

QWidget* ZeltoConnectedWorkspace::makeAlternatives()
{
    auto* row = new Alternatives(makeDemoButton(), makeLocalButton());
    row->setObjectName(QStringLiteral("zelto-connected-alternatives"));
    return row;
}

QWidget* ZeltoConnectedWorkspace::makeStarting()
{
    const ZeltoStartupStage stage = stageOf(m_account.state().startupPhase);
    // Remembered so that refresh can tell when the phase has moved to another stage.
    m_shownStage = stage;
    // The same ways out as the sign-in card's.
    auto* view = new ZeltoStartupView(stage, std::nullopt, {makeDemoButton(), makeLocalButton()});
    view->setObjectName(QStringLiteral("zelto-connected-restoring"));
    return view;
}

// Builds only the frame: the sidebar and an empty holder, which refreshDetail fills straight
// after.
QWidget* ZeltoConnectedWorkspace::makeConnected()
{
    auto* split = new QWidget;
    split->setObjectName(QStringLiteral("zelto-connected-split"));
    auto* row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new ZeltoPOSSidebar(split);
    // Selection and colours go in before the signals are connected, so setting up the sidebar
    // cannot come back as a choice by the user.
    m_sidebar->setSelection(m_section);
    showCatalogReflections();
    connect(m_sidebar, &ZeltoPOSSidebar::sectionChosen, this,
            [this](ZeltoSection section) { setSection(section); });
    connect(m_sidebar, &ZeltoPOSSidebar::settingsRequested, this, [this] {
        // Read at the click, so a handler set after the sidebar was made still works; without one
        // nothing happens.
        if (m_openSettings)
            m_openSettings();
    });
    row->addWidget(m_sidebar);
    m_detailHolder = new QWidget(split);
    auto* detail = new QVBoxLayout(m_detailHolder);
    detail->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_detailHolder, 1);
    return split;
}

// Chooses what stands beside the sidebar and rebuilds it only when the choice or its text has
// changed. It does nothing outside the connected screen, so setSection may call it at any time.
void ZeltoConnectedWorkspace::refreshDetail()
{
    if (!m_detailHolder)
        return;
    const auto& state = m_account.state();
    if (!state.context)
        return;
    const ZeltoConnectedContext& context = *state.context;
    const std::optional<ZeltoConnectedScope> scope = m_account.scope();

    // The first match wins. A chosen register comes first and shows support inside its own
    // workspace; support comes next, so help stays reachable with no register, without POS access
    // or while the account is busy. Restricted is what is left: no scope, another section and no
    // POS access.
    Detail detail = Detail::restricted;
    std::optional<QString> text;
    if (scope)
        detail = Detail::registerWorkspace;
    else if (m_section == ZeltoSection::support)
        detail = Detail::support;
    else if (context.hasPOSAccess && m_account.isBusy())
        detail = Detail::loading;
    else if (context.hasPOSAccess) {
        detail = Detail::chooseRegister;
        // A failure takes the place of the hint. It is compared below, so a new failure redraws
        // the empty state while a repeated one leaves it alone.
        text = state.failure.value_or(QStringLiteral("Elige una caja activa de la sucursal para entrar al POS."));
    }

    const QString registerName = currentRegisterName().value_or(QStringLiteral("Caja"));
    // Only the name and context are renewed here; the section has already reached the workspace
    // through setSection.
    if (detail == Detail::registerWorkspace && m_register && m_register->scope() == *scope) {
        // The same register: its models and their work carry on.
        m_register->setRegisterName(registerName);
        m_register->setContext(context);
        m_detail = detail;
        return;
    }
    // A registerWorkspace that gets this far has another scope or no workspace yet, so it must be
    // built even if the kind is unchanged.
    if (detail == m_detail && text == m_detailText && detail != Detail::registerWorkspace)
        return;

    // A register on its way out may still publish its catalog's colours;
    // they must not reach the next one.
    if (m_register)
        disconnect(m_register->sellingLayout(), nullptr, this, nullptr);
    if (m_detailWidget)
        ZeltoOperationWidgets::discard(m_detailWidget);
    // The workspace went with the detail widget above; when another register follows, the pointer
    // is replaced below instead.
    if (m_register && detail != Detail::registerWorkspace)
        m_register = nullptr;
    m_detail = detail;
    m_detailText = text;
    QWidget* shown = nullptr;
    switch (detail) {
    case Detail::registerWorkspace: {
        auto* workspace = new ZeltoConnectedRegisterWorkspace(
            *scope, m_account, context, m_section.value_or(ZeltoSection::register_), registerName,
            [this](ZeltoSection section) { setSection(section); }, m_navigation, m_clock, m_settings, m_uiTesting,
            m_printer);
        workspace->setQuickNumbers(m_quickNumbers);
        m_register = workspace;
        // Given before the connection below, so handing over the colours does not come back
        // through setCatalogReflections.
        workspace->sellingLayout()->setCatalogReflections(m_catalogReflections);
        connect(workspace->sellingLayout(), &ZeltoSellingLayout::catalogReflectionsChanged, this,
                &ZeltoConnectedWorkspace::setCatalogReflections);
        shown = workspace;
        break;
    }
    case Detail::support: {
        // Made afresh for each branch shown: another branch's search,
        // drafts and replies never carry over.
        shown = new ZeltoConnectedSupportView(ZeltoConnectedSupportInputs::make(m_account, {}, {}));
        break;
    }
    case Detail::loading:
        shown = new ZeltoCenteredLoading(QStringLiteral("Consultando Quembino…"));
        shown->setObjectName(QStringLiteral("zelto-connected-loading"));
        break;
    case Detail::chooseRegister:
    case Detail::restricted: {
        // Both cases are an empty state whose button opens the destination popover. Only
        // chooseRegister sets the text, so it is read for that case alone.
        const bool choose = detail == Detail::chooseRegister;
        auto* button = ZeltoOperationWidgets::prominentButton(choose ? QStringLiteral("Elegir caja")
                                                                     : QStringLiteral("Elegir empresa"));
        button->setObjectName(choose ? QStringLiteral("zelto-connected-choose-register")
                                     : QStringLiteral("zelto-connected-choose-company"));
        connect(button, &QPushButton::clicked, this, [this] { setShowWorkspace(true); });
        shown = ZeltoOperationWidgets::emptyState(
            choose ? QStringLiteral("Selecciona una caja") : QStringLiteral("Acceso al POS restringido"),
            choose ? *text : QStringLiteral("Elige una empresa con acceso a Punto de Venta."), button);
        shown->setObjectName(choose ? QStringLiteral("zelto-connected-no-register")
                                    : QStringLiteral("zelto-connected-no-access"));
        break;
    }
    // Marks a holder that has not been filled yet; the choice above does not produce it.
    case Detail::none:
        return;
    }
    m_detailWidget = shown;
    m_detailHolder->layout()->addWidget(shown);
    shown->show();
    // A register chosen opens ready for the first code.
    if (detail == Detail::registerWorkspace)
        m_register->focusCode();
}

void ZeltoConnectedWorkspace::refreshToolbar()
{
    const auto& state = m_account.state();
    // The switcher is hidden while starting even if a context exists, in line with the screen. A
    // branch "Centro" reads "Centro · Caja 2", or "Centro · Seleccionar caja" before a register is
    // chosen.
    const bool chooser = !isStarting() && state.context.has_value();
    m_switcherGroup->setVisible(chooser);
    if (chooser)
        zeltoSetWorkspaceToolbarLabel(m_switcher, state.context->branch.name + kTitleSeparator +
                                                      currentRegisterName().value_or(QStringLiteral("Seleccionar caja")));
    // An empty name is treated like a missing one.
    const QString name = state.context && state.context->user.name && !state.context->user.name->isEmpty()
                             ? *state.context->user.name
                             : QStringLiteral("Cuenta conectada");
    m_accountButton->setText(name);
    m_accountButton->setIcon(QIcon::fromTheme(QStringLiteral("avatar-default")));
    refreshMenu();
}

void ZeltoConnectedWorkspace::refreshMenu()
{
    const auto& state = m_account.state();
    // The menu is rebuilt on each refresh so that its entries and their enabled state match the
    // account; clear also deletes the old actions, which the menu owns.
    m_accountMenu->clear();
    QAction* demo = m_accountMenu->addAction(QStringLiteral("Abrir demostración"), this, [this] { leave(m_onDemo); });
    demo->setObjectName(QStringLiteral("zelto-workspace-open-demo"));
    QAction* local =
        m_accountMenu->addAction(QStringLiteral("Abrir Zelto Ondravel · Gratis"), this, [this] { leave(m_onLocal); });
    local->setObjectName(QStringLiteral("zelto-workspace-open-local"));
    if (!isStarting() && state.context) {
        QAction* choose = m_accountMenu->addAction(QStringLiteral("Empresa, sucursal y caja"), this,
                                                   [this] { setShowWorkspace(true); });
        choose->setObjectName(QStringLiteral("zelto-workspace-destination"));
    }
    // A saved session is enough to offer signing out, so it can be dropped from the sign-in card
    // without resuming it first.
    if (state.context || state.hasSavedSession) {
        m_accountMenu->addSeparator();
        QAction* signOut = m_accountMenu->addAction(QStringLiteral("Cerrar sesión de Quembino"), this,
                                                    [this] { m_account.signOut(); });
        signOut->setObjectName(QStringLiteral("zelto-workspace-sign-out"));
        signOut->setEnabled(!m_account.isBusy());
    }
}

// Without a navigation nothing can lock the register; otherwise the navigation decides from the
// scope in use now.
bool ZeltoConnectedWorkspace::canChangeScope() const
{
    return !m_navigation || m_navigation->canChange(m_account.scope());
}

void ZeltoConnectedWorkspace::setShowWorkspace(bool show)
{
    // A request to open outside the connected screen becomes a request to close, which ends at the
    // next check if nothing is open.
    if (show && m_screen != Screen::connected)
        show = false;
    if (show == m_showWorkspace)
        return;
    m_showWorkspace = show;
    if (show) {
        presentWorkspace();
    } else if (m_popover) {
        QFrame* popover = m_popover;
        // Cleared before hide, because hiding sends the event that eventFilter acts on; with the
        // pointer already null the filter leaves this popover to the lines here.
        m_popover = nullptr;
        popover->hide();
        popover->deleteLater();
    }
}

// Builds the popover from the current account and also replaces one that is open, as when the lock
// changes.
void ZeltoConnectedWorkspace::presentWorkspace()
{
    const auto& state = m_account.state();
    if (!state.context)
        return;
    if (m_popover) {
        QFrame* old = m_popover;
        m_popover = nullptr;
        // Together with the cleared pointer, this keeps the old popover's hide from setting
        // m_showWorkspace to false while its replacement is being made.
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    const ZeltoConnectedContext::User& user = state.context->user;
    QFrame* popover = ZeltoWorkspacePopover::make(this, QStringLiteral("zelto-connected-workspace-popover"),
                                                  m_switcher->toolTip());
    // Relies on ZeltoWorkspacePopover::make giving the frame a QVBoxLayout; another layout type
    // there would break this cast.
    auto* column = static_cast<QVBoxLayout*>(popover->layout());

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(11);
    auto* avatar = new ZeltoConnectedAvatar(user.image, popover, m_photos);
    avatar->setObjectName(QStringLiteral("zelto-connected-avatar"));
    header->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* who = new QVBoxLayout;
    who->setSpacing(4);
    // Name, then email, then a general word, with empty text passed over: an empty name with the
    // email "ana@example" shows the email.
    const QString operatorName = user.name && !user.name->isEmpty()     ? *user.name
                                 : user.email && !user.email->isEmpty() ? *user.email
                                                                        : QStringLiteral("Operador");
    auto* name = new QLabel(operatorName);
    ZeltoAccessibility::identify(name, QStringLiteral("zelto-connected-operator"));
    name->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    auto* role = new QLabel(ZeltoConnectedRole::title(user.role));
    role->setObjectName(QStringLiteral("zelto-connected-role"));
    role->setForegroundRole(QPalette::PlaceholderText);
    who->addWidget(name);
    who->addWidget(role);
    header->addLayout(who);
    header->addStretch(1);
    auto* busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("zelto-connected-busy"));
    ZeltoAccessibility::label(busy, QStringLiteral("Actualizando cuenta"));
    // Equal limits of zero make Qt draw a bar that moves without showing an amount.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(36);
    header->addWidget(busy);
    column->addLayout(header);
    column->addWidget(ZeltoOperationWidgets::divider(popover));

    auto* form = new QVBoxLayout;
    form->setContentsMargins(16, 16, 16, 16);
    // The fields' callbacks check this pointer since a popover is deleted later, from the event
    // loop, and could outlast the workspace.
    QPointer<ZeltoConnectedWorkspace> self(this);
    auto* fields = new ZeltoConnectedDestinationFields(
        m_account, [self] { return !self || self->canChangeScope(); },
        [self] {
            if (self)
                self->setShowWorkspace(false);
        },
        popover);
    form->addWidget(fields);
    auto* note = ZeltoOperationWidgets::secondary(QStringLiteral("Termina o pausa la orden actual para cambiar de caja."));
    note->setObjectName(QStringLiteral("zelto-connected-locked-note"));
    form->addWidget(note);
    column->addLayout(form);
    // Starts empty; the follow function fills it and hides it when there is no failure.
    QLabel* failure = failureLine(QString());
    failure->setContentsMargins(16, 0, 16, 16);
    column->addWidget(failure);

    // The popover follows the account while it is open.
    auto follow = [this, busy, note, failure, fields] {
        // The state is fetched on every run, while the widgets are captured as plain pointers into
        // the popover.
        const auto& now = m_account.state();
        busy->setVisible(m_account.isBusy());
        note->setVisible(m_navigation && !canChangeScope());
        failure->setText(now.failure.value_or(QString()));
        failure->setVisible(now.failure.has_value());
        fields->refresh();
    };
    // The popover is the connection's context, so Qt drops the connection when the popover is
    // destroyed and the captured widgets are not used after that.
    connect(&m_account, &ZeltoConnectedAccount::changed, popover, follow);
    // The signal tells only of later changes, so the first state is put in by hand.
    follow();

    // Closing by a click elsewhere or Escape ends the popover's state too.
    popover->installEventFilter(this);
    // Set before the popover is shown, so that eventFilter recognises its Hide event.
    m_popover = popover;
    ZeltoWorkspacePopover::showBelow(popover, m_switcher);
}

// Handles only a hide that did not start in this class: setShowWorkspace and presentWorkspace
// clear m_popover first, so their hides do not match.
bool ZeltoConnectedWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && event->type() == QEvent::Hide) {
        QFrame* popover = m_popover;
        m_popover = nullptr;
        m_showWorkspace = false;
        // Deleted later because the popover is still in the middle of its own hide event, which
        // goes on after this filter returns.
        popover->deleteLater();
    }
    return QWidget::eventFilter(watched, event);
}

void ZeltoConnectedWorkspace::followSettingsRequest()
{
    if (!m_navigation)
        return;
    // A request of another kind is left unhandled, so it stays there for whoever takes it.
    const auto& request = m_navigation->request();
    // The local register's options are the local window's to take.
    if (!request || request->destination.kind != ZeltoSettingsNavigation::Destination::Kind::section)
        return;
    // Copied before setSection, because the request is read through a reference and the work below
    // may change what it refers to.
    const QUuid id = request->id;
    setSection(request->destination.section);
    m_navigation->handled(id);
}

void ZeltoConnectedWorkspace::setQuickNumbers(ZeltoQuickNumbers* quickNumbers)
{
    // Kept as well as passed on, since refreshDetail hands it to each register workspace made
    // later.
    m_quickNumbers = quickNumbers;
    if (m_register)
        m_register->setQuickNumbers(quickNumbers);
}

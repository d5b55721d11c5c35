#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "connected/gateway/ZeltoConnectedDiscountApprovals.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "printing/ZeltoPrinterRouteSymbol.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "ui/ZeltoRegisterStatusToolbar.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoSettingsNavigation.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoWorkspacePanel.h"

namespace {

// A screen that a later part of the program fills: it names its place and
// says it is coming.
QWidget* comingSlot(const QString& name, const QString& title)
{
    QWidget* slot = ZeltoOperationWidgets::emptyState(title, QStringLiteral("Disponible próximamente"));
    slot->setObjectName(name);
    return slot;
}

}  // namespace

ZeltoConnectedRegisterWorkspace::ZeltoConnectedRegisterWorkspace(
    ZeltoConnectedScope scope, ZeltoConnectedAccount& account, ZeltoConnectedContext context, ZeltoSection section,
    QString registerName, std::function<void(ZeltoSection)> selectSection, ZeltoSettingsNavigation* navigation,
    ZeltoClock& clock, ZeltoSettingsStore& settings, bool uiTesting, ZeltoThermalPrinter* printer, QWidget* parent)
    : QWidget(parent),
      m_scope(std::move(scope)),
      m_account(account),
      m_context(std::move(context)),
      m_section(section),
      m_registerName(std::move(registerName)),
      m_selectSection(std::move(selectSection)),
      m_navigation(navigation),
      m_clock(clock),
      m_events(std::make_unique<ZeltoConnectedRegisterEvents>(clock))
{
    setObjectName(QStringLiteral("zelto-connected-register-workspace"));

    // The discount approvals carry the operator who opened the register; a
    // register whose operator cannot be named opens without them.
    if (const std::optional<ZeltoConnectedOwner> owner = actingOwner()) {
        QPointer<ZeltoConnectedAccount> guarded(&m_account);
        m_discounts = std::make_unique<ZeltoConnectedServeDiscountClient>(
            *owner,
            [guarded, owner = *owner](ZeltoConnectedServeDiscountList list) -> QCoro::Task<QByteArray> {
                if (!guarded)
                    throw ZeltoCancelled();
                auto reading = ZeltoConnectedDiscountApprovals::serveDiscountApprovals(*guarded, list, owner);
                co_return co_await reading;
            },
            [guarded, owner = *owner](ZeltoConnectedServeDiscountMutation mutation) -> QCoro::Task<QByteArray> {
                if (!guarded)
                    throw ZeltoCancelled();
                auto writing = ZeltoConnectedDiscountApprovals::serveDiscountMutation(*guarded, mutation, owner);
                co_return co_await writing;
            },
            clock);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The register's toolbar: the shift badge in selling only, then the
    // status group with business time of the company's zone.
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("zelto-connected-register-toolbar"));
    auto* toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(0, 4, 0, 4);
    m_shiftBadge = new ZeltoRegisterShiftBadge(toolbar);
    ZeltoAccessibility::identify(m_shiftBadge, QStringLiteral("zelto-connected-shift"));
    connect(m_shiftBadge, &QToolButton::clicked, this, [this] {
        if (m_selectSection)
            m_selectSection(ZeltoSection::cash);
    });
    toolbarRow->addWidget(m_shiftBadge);
    toolbarRow->addSpacing(10);
    toolbarRow->addStretch(1);
    toolbarRow->addWidget(new ZeltoRegisterStatusToolbar(printer ? new ZeltoPrinterRouteSymbol(*printer) : nullptr,
                                                         nullptr, clock, m_context.tenant.timezone,
                                                         m_context.tenant.locale, toolbar));
    column->addWidget(toolbar);

    auto* layers = new QWidget(this);
    m_stack = new QStackedLayout(layers);
    // The selling area stays built whatever the section, so it keeps its
    // state while the person visits the others: the catalog beside the
    // sale panel's place.
    m_selling = new QWidget(layers);
    m_selling->setObjectName(QStringLiteral("zelto-connected-selling"));
    auto* selling = new QHBoxLayout(m_selling);
    selling->setContentsMargins(0, 0, 0, 0);
    QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    m_catalog = new ZeltoConnectedCatalogView(
        m_scope, m_account, settings, uiTesting, clock,
        [self](ZeltoRegisterShiftStatus status) {
            if (self)
                self->setShiftStatus(status);
        },
        m_selling);
    m_catalog->setRevision(m_state.catalogRevision);
    selling->addWidget(m_catalog, 3);
    selling->addWidget(comingSlot(QStringLiteral("zelto-slot-connected-sale"), QStringLiteral("Orden")), 2);
    m_stack->addWidget(m_selling);
    // Until the first shift report the register says what it is preparing.
    m_settling = new ZeltoStartupView(ZeltoStartupStage::connectedCatalog, std::nullopt);
    m_settling->setObjectName(QStringLiteral("zelto-connected-settling"));
    m_stack->addWidget(m_settling);
    connect(this, &ZeltoConnectedRegisterWorkspace::changed, this, [this] {
        m_catalog->setRevision(m_state.catalogRevision);
        showSection();
    });
    column->addWidget(layers, 1);
    showSection();

    m_events->observeNetwork();
    connect(&m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectedRegisterWorkspace::followOperator);
    // On the next turn: the account finishes the change that made this
    // register before the channel's first read.
    QMetaObject::invokeMethod(
        this, [this] { followOperator(); }, Qt::QueuedConnection);
    applyLock();
}

ZeltoConnectedRegisterWorkspace::~ZeltoConnectedRegisterWorkspace()
{
    m_listening.cancel();
    // Leaving the register lets the settings window change its data again.
    if (m_navigation)
        m_navigation->setScopeLocked(false, m_scope);
}

template <typename Change>
void ZeltoConnectedRegisterWorkspace::update(Change&& change)
{
    State next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

void ZeltoConnectedRegisterWorkspace::setSection(ZeltoSection section)
{
    if (section == m_section)
        return;
    const ZeltoSection old = m_section;
    m_section = section;
    update([&](State& state) {
        // The quote requests are for one visit of the sales section.
        if (old == ZeltoSection::sales) {
            state.openQuotesOnEntry = false;
            state.composeOnboardingQuote = false;
        }
        // The catalog reloads every time the person comes back to selling.
        if (section == ZeltoSection::register_)
            ++state.catalogRevision;
    });
    showSection();
}

void ZeltoConnectedRegisterWorkspace::setRegisterName(const QString& name)
{
    m_registerName = name;
}

void ZeltoConnectedRegisterWorkspace::setCanChangeWorkspace(bool canChange)
{
    update([&](State& state) { state.canChangeWorkspace = canChange; });
    applyLock();
}

void ZeltoConnectedRegisterWorkspace::setShiftStatus(ZeltoRegisterShiftStatus status)
{
    m_shiftBadge->setStatus(status);
    update([&](State& state) {
        state.shiftStatus = status;
        // Settled for good at the first answer.
        if (status != ZeltoRegisterShiftStatus::loading)
            state.initialRegisterSettled = true;
    });
}

void ZeltoConnectedRegisterWorkspace::receive(ZeltoConnectedRegisterEvent event)
{
    switch (event) {
    case ZeltoConnectedRegisterEvent::inventoryUpdate:
    case ZeltoConnectedRegisterEvent::taxConfigurationUpdate:
        update([](State& state) { ++state.catalogRevision; });
        break;
    case ZeltoConnectedRegisterEvent::paymentUpdate:
        update([](State& state) { ++state.paymentRevision; });
        break;
    case ZeltoConnectedRegisterEvent::discountApproval:
    case ZeltoConnectedRegisterEvent::supportChanged:
        // The events client keeps its own revisions of these.
        break;
    }
}

void ZeltoConnectedRegisterWorkspace::showSection()
{
    if (m_sectionSlot && m_shownSection == m_section) {
        m_stack->setCurrentWidget(m_sectionSlot);
        return;
    }
    m_shownSection = m_section;
    if (m_sectionSlot) {
        ZeltoOperationWidgets::discard(m_sectionSlot);
        m_sectionSlot = nullptr;
    }
    m_shiftBadge->setVisible(m_section == ZeltoSection::register_);
    // Out of sight the selling area takes no input.
    m_selling->setEnabled(m_section == ZeltoSection::register_ && m_state.initialRegisterSettled);
    if (m_section == ZeltoSection::register_) {
        m_stack->setCurrentWidget(m_state.initialRegisterSettled ? m_selling : m_settling);
        return;
    }
    const QString name = QStringLiteral("zelto-slot-connected-%1").arg(QString::fromLatin1(rawValue(m_section)));
    m_sectionSlot = zeltoWorkspacePanel(comingSlot(name, ZeltoSections::title(m_section)));
    m_stack->addWidget(m_sectionSlot);
    m_stack->setCurrentWidget(m_sectionSlot);
}

std::optional<ZeltoConnectedOwner> ZeltoConnectedRegisterWorkspace::actingOwner() const
{
    try {
        return m_account.cashOperator(m_scope).owner;
    } catch (...) {
        return std::nullopt;
    }
}

void ZeltoConnectedRegisterWorkspace::followOperator()
{
    const std::optional<ZeltoConnectedOwner> owner = actingOwner();
    if (owner == m_listeningOwner)
        return;
    m_listening.cancel();
    m_listening = ZeltoCancelToken();
    m_listeningOwner = owner;
    if (!owner)
        return;
    QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    m_events->listen(
        *owner, &m_account,
        [self](ZeltoConnectedRegisterEvent event) {
            if (self)
                self->receive(event);
        },
        m_listening);
}

void ZeltoConnectedRegisterWorkspace::applyLock()
{
    if (m_navigation)
        m_navigation->setScopeLocked(!m_state.canChangeWorkspace, m_scope);
}

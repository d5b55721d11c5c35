#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"

#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/screen/ZeltoConnectedCustomersView.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/gateway/ZeltoConnectedDeliveryRequests.h"
#include "connected/gateway/ZeltoConnectedDiscountApprovals.h"
#include "connected/inventory/ZeltoConnectedInventoryView.h"
#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryAccess.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include "connected/quotes/ZeltoConnectedQuotesModel.h"
#include "connected/reports/screen/ZeltoConnectedSalesHub.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/sale/checkout/ZeltoConnectedProofChooser.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedRegisterStatusItem.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoPrinterRouteSymbol.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/guide/ZeltoGuideHost.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "ui/ZeltoRegisterStatusToolbar.h"
#include "ui/ZeltoSellingLayout.h"
#include "ui/ZeltoSettingsNavigation.h"
#include "ui/ZeltoStartupView.h"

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
      m_printer(printer),
      m_events(std::make_unique<ZeltoConnectedRegisterEvents>(clock)),
      m_documents(std::make_shared<ZeltoConnectedDocumentCheckProcess>()),
      m_proofChooser(std::make_shared<ZeltoConnectedProofDialog>()),
      m_uiTesting(uiTesting)
{
    setObjectName(QStringLiteral("zelto-connected-register-workspace"));

    // The discount approvals carry the operator who opened the register; a
    // register whose operator cannot be named opens without them.
    if (const std::optional<ZeltoConnectedOwner> owner = actingOwner()) {
        QPointer<ZeltoConnectedAccount> guarded(&m_account);
        m_discounts = std::make_shared<ZeltoConnectedServeDiscountClient>(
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

    // The branch's delivery orders, for this register's scope.
    {
        QPointer<ZeltoConnectedAccount> guarded(&m_account);
        const ZeltoConnectedScope scope = m_scope;
        m_delivery = std::make_unique<ZeltoConnectedDeliveryModel>(
            [guarded, scope]() -> QCoro::Task<QByteArray> {
                if (!guarded)
                    throw ZeltoCancelled();
                auto reading = ZeltoConnectedDeliveryRequests::deliveryOrders(*guarded, scope);
                co_return co_await reading;
            },
            [guarded, scope](QString id, ZeltoConnectedDeliveryAction action) -> QCoro::Task<QByteArray> {
                if (!guarded)
                    throw ZeltoCancelled();
                auto acting = ZeltoConnectedDeliveryRequests::actOnDeliveryOrder(*guarded, id, action, scope);
                co_return co_await acting;
            });
    }

    // The register's sale, with the same approvals client; its journal and
    // working orders live in the data folder.
    ZeltoConnectedSaleModel::Dependencies sale;
    sale.transport = &ZeltoConnectedAccountTransport::of(m_account);
    sale.journal = [uiTesting] { return ZeltoConnectedSaleJournal::inApplicationSupport(uiTesting); };
    sale.scope = m_scope;
    sale.discountClient = m_discounts;
    sale.locale = m_context.tenant.locale;
    sale.timeZone = m_context.tenant.timezone;
    sale.draftStore = [&clock](const ZeltoConnectedOwner& owner) {
        return ZeltoConnectedOrderDraftStore::inApplicationSupport(owner, clock);
    };
    sale.authorizeCash = ZeltoConnectedSaleModel::defaultAuthorizeCash(clock);
    // Every service quote of the working order is kept as its estimate for
    // offline preparations; the model ignores a failure to keep it.
    sale.recordEstimate = [](const ZeltoConnectedOwner& owner, const ZeltoConnectedOrderDraft& draft,
                             const ZeltoConnectedSaleQuote& quote, const std::vector<ZeltoConnectedSaleItem>& items,
                             const QDateTime& now) {
        ZeltoOfflinePreparationStore::inApplicationSupport(owner).record(draft, quote, items, now);
    };
    // Whether a working order was made into a quote is for the quotes'
    // journal and the service to say.
    auto quotes = std::make_shared<ZeltoConnectedQuotesModel>(
        m_scope, ZeltoConnectedAccountTransport::of(m_account),
        [&clock, uiTesting] { return ZeltoConnectedQuoteJournal::inApplicationSupport(clock, uiTesting); }, clock);
    sale.readDraftQuote = [quotes](QUuid draftID) { return quotes->draftQuote(draftID); };
    sale.clock = &clock;
    m_sale = std::make_unique<ZeltoConnectedSaleModel>(std::move(sale));
    // The register's cash shift, on the same transport; its journal is the
    // one the sale checks before charging.
    m_cash = std::make_unique<ZeltoConnectedCashModel>(
        ZeltoConnectedAccountTransport::of(m_account), m_scope, [&clock] { return ZeltoConnectedCashJournal::inApplicationSupport(clock); },
        clock);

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
    m_statusItem = new ZeltoConnectedRegisterStatusItem;
    toolbarRow->addWidget(new ZeltoRegisterStatusToolbar(printer ? new ZeltoPrinterRouteSymbol(*printer) : nullptr,
                                                         m_statusItem, clock, m_context.tenant.timezone,
                                                         m_context.tenant.locale, toolbar));
    column->addWidget(toolbar);

    auto* layers = new QWidget(this);
    m_stack = new QStackedLayout(layers);
    // The selling area stays built whatever the section, so it keeps its
    // state while the person visits the others: the catalog beside the
    // sale panel's place.
    QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    auto* catalogColumn = new QWidget;
    auto* catalogLayout = new QVBoxLayout(catalogColumn);
    // Clear of the surface's rounded corners.
    catalogLayout->setContentsMargins(8, 8, 8, 8);
    catalogLayout->setSpacing(8);
    // The counter's actions over the catalog, the first-task suggestion
    // under them.
    auto* counterActions = new QWidget(catalogColumn);
    auto* actions = new QHBoxLayout(counterActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(counterColumn(counterActions), 100);
    actions->addStretch(1);
    m_catalog = new ZeltoConnectedCatalogView(
        m_scope, ZeltoConnectedCatalogClient::over(m_account), settings, uiTesting, clock,
        [self](ZeltoRegisterShiftStatus status) {
            if (self)
                self->setShiftStatus(status);
        },
        catalogColumn);
    m_catalog->setCounterActions(counterActions);
    m_catalog->setRevision(m_state.catalogRevision);
    // A sale refused for its shift means the badge may say an open shift
    // that the service closed: it looks again.
    connect(m_sale.get(), &ZeltoConnectedSaleModel::shiftRefused, m_catalog, &ZeltoConnectedCatalogView::refreshShift);
    catalogLayout->addWidget(m_catalog, 1);
    m_salePanel = new ZeltoConnectedSaleView(nullptr, clock);
    bindSheets(clock, printer);
    // The connected register always shows its order column.
    m_selling = new ZeltoSellingLayout(catalogColumn, m_salePanel, true, layers);
    m_selling->setObjectName(QStringLiteral("zelto-connected-selling"));
    m_selling->splitter()->setObjectName(QStringLiteral("zelto-connected-selling-split"));
    m_stack->addWidget(m_selling);
    // Until the first shift report the register says what it is preparing.
    m_settling = new ZeltoStartupView(ZeltoStartupStage::connectedCatalog, std::nullopt);
    m_settling->setObjectName(QStringLiteral("zelto-connected-settling"));
    m_stack->addWidget(m_settling);
    connect(this, &ZeltoConnectedRegisterWorkspace::changed, this, [this] {
        m_catalog->setRevision(m_state.catalogRevision);
        if (m_salesHub)
            m_salesHub->setReloadRevision(m_state.paymentRevision);
        if (m_inventory) {
            m_inventory->setCatalogRevision(m_state.catalogRevision);
            m_inventory->takeServiceRequest();
        }
        showSection();
        showSale();
        showCounterSheet();
    });
    // The counter row, the status and the suggestion follow the account,
    // the live events and the sale.
    connect(&m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectedRegisterWorkspace::showCounter);
    connect(m_events.get(), &ZeltoConnectedRegisterEvents::changed, this, &ZeltoConnectedRegisterWorkspace::showCounter);
    // A decision on a discount request shows on the order at once.
    connect(m_events.get(), &ZeltoConnectedRegisterEvents::changed, this,
            [this, seen = m_events->state().approvalRevision]() mutable {
                if (std::exchange(seen, m_events->state().approvalRevision) != seen)
                    m_sale->approvalsChanged();
            });
    // Ctrl+K: the quick-number bar, as the row's button when it may act.
    auto* quickNumber = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    quickNumber->setContext(Qt::WindowShortcut);
    connect(quickNumber, &QShortcut::activated, this, [this] {
        if (!m_account.isBusy())
            openQuickNumber();
    });
    // Every change of the sale redraws the order column and the catalog's
    // add buttons, and moves the settings window's lock.
    for (auto signal : {&ZeltoConnectedSaleModel::draftsChanged, &ZeltoConnectedSaleModel::draftsLoadedChanged,
                        &ZeltoConnectedSaleModel::draftStorageErrorChanged,
                        &ZeltoConnectedSaleModel::availabilityChanged, &ZeltoConnectedSaleModel::counterIDChanged,
                        &ZeltoConnectedSaleModel::counterChanged, &ZeltoConnectedSaleModel::reviewChanged,
                        &ZeltoConnectedSaleModel::busyChanged, &ZeltoConnectedSaleModel::stateChanged,
                        &ZeltoConnectedSaleModel::unavailableReasonChanged,
                        &ZeltoConnectedSaleModel::canDiscardUnsentChanged,
                        &ZeltoConnectedSaleModel::terminalStatusChanged, &ZeltoConnectedSaleModel::pendingSaleChanged,
                        &ZeltoConnectedSaleModel::discountRulesChanged, &ZeltoConnectedSaleModel::draftQuoteChanged})
        connect(m_sale.get(), signal, this, [this] {
            showSale();
            setCanChangeWorkspace(m_sale->canChangeWorkspace());
        });
    column->addWidget(layers, 1);
    showSection();
    // A register made while the cash section is chosen (another operator
    // signing in there) opens onto it: its shift is read as on any visit.
    if (m_section == ZeltoSection::cash)
        refreshCash();

    m_events->observeNetwork();
    connect(&m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectedRegisterWorkspace::followOperator);
    // On the next turn: the account finishes the change that made this
    // register before the channel's first read.
    QMetaObject::invokeMethod(
        this, [this] { followOperator(); }, Qt::QueuedConnection);
    // Drafts the settings window imported for this register show at once.
    if (m_navigation)
        connect(m_navigation, &ZeltoSettingsNavigation::importedDraftChangeChanged, this, [this] {
            const auto& change = m_navigation->importedDraftChange();
            if (change && change->scope == m_scope)
                m_sale->reloadDrafts();
        });
    // Once per register: the working orders, then a sale the journal left
    // unresolved, before the cashier works.
    QMetaObject::invokeMethod(
        this, [this] { m_sale->restore(); }, Qt::QueuedConnection);
    showSale();
    setCanChangeWorkspace(m_sale->canChangeWorkspace());
    applyLock();

    // The in-app guide, over the register only while the cashier could be
    // interrupted: settled, in this scope, idle, with no counter sheet and
    // nothing being charged.
    QStringList arguments = QCoreApplication::arguments();
    if (uiTesting && !ZeltoSettings::isUITesting(arguments))
        arguments.append(QString::fromLatin1(ZeltoSettings::kUITestingArgument));
    m_guide = new ZeltoGuideHost(
        this, ZeltoGuideMode::connected, settings, arguments, [this] { return m_section; },
        [this](ZeltoSection chosen) {
            if (m_selectSection)
                m_selectSection(chosen);
        });
    connect(this, &ZeltoConnectedRegisterWorkspace::changed, this, &ZeltoConnectedRegisterWorkspace::updateGuide);
    connect(&m_account, &ZeltoConnectedAccount::changed, this, &ZeltoConnectedRegisterWorkspace::updateGuide);
    connect(m_sale.get(), &ZeltoConnectedSaleModel::stateChanged, this, &ZeltoConnectedRegisterWorkspace::updateGuide);
    updateGuide();

    // The delivery orders follow the window's phase, until a caller sets it.
    m_scenePhase = QGuiApplication::applicationState();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState phase) {
        if (m_scenePhaseSet || phase == m_scenePhase)
            return;
        m_scenePhase = phase;
        followScenePhase();
    });
    QMetaObject::invokeMethod(
        this, [this] { restartDeliveryPolling(); }, Qt::QueuedConnection);
}

bool ZeltoConnectedRegisterWorkspace::guideCanPresent() const
{
    return m_state.initialRegisterSettled && m_account.scope() == m_scope && !m_account.isBusy()
        && !m_state.counterSheet && !m_state.queuedLinkedOrder && m_sale
        && m_sale->state().kind() == ZeltoConnectedSaleState::Case::editing;
}

void ZeltoConnectedRegisterWorkspace::updateGuide()
{
    if (m_guide)
        m_guide->setCanPresent(guideCanPresent());
}

ZeltoConnectedRegisterWorkspace::~ZeltoConnectedRegisterWorkspace()
{
    // The guide's sheet and its menu action go before the models they read.
    delete m_guide;
    m_guide = nullptr;
    m_listening.cancel();
    // A counter sheet closing with the register is no dismissal to follow.
    if (m_sheet)
        m_sheet->disconnect(this);
    // The sale goes first, saying nothing more to the screens it fed.
    disconnect(m_sale.get(), nullptr, this, nullptr);
    m_sale.reset();
    // Leaving the register lets the settings window change its data again.
    if (m_navigation)
        m_navigation->setScopeLocked(false, m_scope);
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
    // The order on the counter may have been quoted, or its quote converted,
    // in the sales section.
    if (section == ZeltoSection::register_)
        m_sale->readDraftQuote();
    if (section == ZeltoSection::cash) {
        m_cash->dismissNotice();
        refreshCash();
    } else {
        m_cashRefresh.cancel();
    }
    showSection();
    showSale();
    if (m_deliveryAccess)
        m_deliveryAccess->setActive(section == ZeltoSection::register_);
    restartDeliveryPolling();
}

void ZeltoConnectedRegisterWorkspace::setScenePhase(Qt::ApplicationState phase)
{
    m_scenePhaseSet = true;
    if (phase == m_scenePhase)
        return;
    m_scenePhase = phase;
    followScenePhase();
}

void ZeltoConnectedRegisterWorkspace::followScenePhase()
{
    restartDeliveryPolling();
    // The table screen polls only while the window is active.
    if (auto* serve = qobject_cast<ZeltoConnectedServeView*>(m_sheet.data()))
        serve->setActive(m_scenePhase == Qt::ApplicationActive);
}

void ZeltoConnectedRegisterWorkspace::restartDeliveryPolling()
{
    pollDelivery(QPointer<ZeltoConnectedRegisterWorkspace>(this), ++m_deliveryPolling);
}

QCoro::Task<> ZeltoConnectedRegisterWorkspace::pollDelivery(QPointer<ZeltoConnectedRegisterWorkspace> self,
                                                            int64_t generation)
{
    const auto current = [&] { return self && self->m_deliveryPolling == generation; };
    if (!current() || self->m_section != ZeltoSection::register_)
        co_return;
    // A read already running answers for this one; what it will say of
    // `enabled` is not known yet, so the polling waits once regardless.
    bool unknown = self->m_delivery->busy();
    auto first = self->m_delivery->refresh();
    co_await first;
    if (!current() || self->m_scenePhase != Qt::ApplicationActive)
        co_return;
    while (current() && (self->m_delivery->state().enabled || unknown)) {
        unknown = false;
        ZeltoClock& clock = self->m_clock;
        auto waiting = clock.sleep(std::chrono::seconds(15));
        co_await waiting;
        if (!current())
            co_return;
        auto again = self->m_delivery->refresh();
        co_await again;
    }
}

void ZeltoConnectedRegisterWorkspace::setRegisterName(const QString& name)
{
    m_registerName = name;
}

void ZeltoConnectedRegisterWorkspace::setContext(const ZeltoConnectedContext& context)
{
    if (context == m_context)
        return;
    m_context = context;
    showCounter();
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
        m_catalog->catalogChanged();
        break;
    case ZeltoConnectedRegisterEvent::paymentUpdate:
        update([](State& state) { ++state.paymentRevision; });
        // The event of cash changes, the opening and closing of shifts included.
        m_catalog->refreshShift();
        // The cash section shows the shift's figures, which move with it.
        if (m_section == ZeltoSection::cash)
            refreshCash();
        break;
    case ZeltoConnectedRegisterEvent::discountApproval:
    case ZeltoConnectedRegisterEvent::supportChanged:
        // The events client keeps its own revisions of these.
        break;
    }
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

void ZeltoConnectedRegisterWorkspace::setQuickNumbers(ZeltoQuickNumbers* quickNumbers)
{
    m_quickNumbers = quickNumbers;
}

void ZeltoConnectedRegisterWorkspace::setOpenURL(std::function<void(const QUrl&)> openURL)
{
    m_openURL = std::move(openURL);
}

bool ZeltoConnectedRegisterWorkspace::businessTaskEligible() const
{
    return m_section == ZeltoSection::register_ && m_sale->canEdit() && !m_sale->counterTitle()
        && !m_account.isBusy() && m_events->state().online && m_account.scope() == m_scope
        && m_account.state().context == m_context;
}

std::optional<ZeltoConnectedBusinessProfile::Task> ZeltoConnectedRegisterWorkspace::businessTask() const
{
    if (!businessTaskEligible() || !m_context.businessProfile)
        return std::nullopt;
    if (m_state.hiddenBusinessProfile == m_context.businessProfile)
        return std::nullopt;
    const ZeltoConnectedDirectoryAdministration administration = directory();
    return m_context.businessProfile->eligibleTask(administration.canManageInventory(),
                                                   administration.canManageCustomers());
}

void ZeltoConnectedRegisterWorkspace::focusSearch()
{
    update([](State& state) { state.searchFocusRequest = QUuid::createUuid(); });
    if (auto* search = m_catalog->findChild<QLineEdit*>(QStringLiteral("zelto-connected-search")))
        search->setFocus(Qt::OtherFocusReason);
}

void ZeltoConnectedRegisterWorkspace::startBusinessTask(ZeltoConnectedBusinessProfile::Task task)
{
    if (!businessTaskEligible())
        return;
    using Task = ZeltoConnectedBusinessProfile::Task;
    using Destination = ZeltoSettingsNavigation::Destination;
    switch (task) {
    case Task::firstSale:
        focusSearch();
        break;
    case Task::prepareMenu:
        if (m_openURL)
            m_openURL(ZeltoConnectedBusinessProfile::catalogURL(m_context.tenant.subdomain));
        else
            QDesktopServices::openUrl(ZeltoConnectedBusinessProfile::catalogURL(m_context.tenant.subdomain));
        break;
    case Task::addService:
        if (!m_navigation)
            break;
        update([](State& state) { state.createServiceRequest = true; });
        m_navigation->open(Destination::to(ZeltoSection::inventory));
        break;
    case Task::createQuote:
        // A quote is made from the order on the counter; with nothing in it
        // the first step is finding an article.
        if (m_sale->catalogLines().empty()) {
            focusSearch();
            break;
        }
        update([](State& state) {
            state.openQuotesOnEntry = true;
            state.composeOnboardingQuote = true;
        });
        if (m_selectSection)
            m_selectSection(ZeltoSection::sales);
        break;
    case Task::addCustomer:
        if (!m_navigation)
            break;
        update([](State& state) { state.createCustomerRequest = true; });
        m_navigation->open(Destination::to(ZeltoSection::customers));
        // Already on the customers section: it takes the request now.
        if (m_customers)
            m_customers->takeCreateRequest();
        break;
    case Task::manageInventory:
        if (m_navigation)
            m_navigation->open(Destination::to(ZeltoSection::inventory));
        break;
    }
}

void ZeltoConnectedRegisterWorkspace::dismissBusinessTask()
{
    update([this](State& state) { state.hiddenBusinessProfile = m_context.businessProfile; });
    focusSearch();
    showCounter();
}

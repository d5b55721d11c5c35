#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedQuickProductView.h"
#include "connected/credit/screen/ZeltoConnectedCustomerCreditWorkspace.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/gateway/ZeltoConnectedAccountReceipts.h"
#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/cash/ZeltoConnectedCashView.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/gateway/ZeltoConnectedDeliveryRequests.h"
#include "connected/gateway/ZeltoConnectedDiscountApprovals.h"
#include "connected/gateway/ZeltoConnectedKioskRequests.h"
#include "connected/gateway/ZeltoConnectedQuoteValidity.h"
#include "connected/orders/offline/ZeltoOfflinePreparationStore.h"
#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/ZeltoConnectedServeDiscountClient.h"
#include "connected/directory/screen/ZeltoConnectedCustomerEditor.h"
#include "connected/directory/screen/ZeltoConnectedCustomersView.h"
#include "connected/inventory/ZeltoConnectedInventoryView.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryAccess.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include "connected/gateway/ZeltoConnectedCounterReads.h"
#include "connected/workspace/ZeltoConnectedCounterActions.h"
#include "connected/reports/screen/ZeltoConnectedSalesHub.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCustomers.h"
#include "connected/sale/wire/ZeltoConnectedDocumentCheckProcess.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedBusinessTaskBanner.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedCounterActions.h"
#include "connected/workspace/ZeltoConnectedLinkedOrderPanel.h"
#include "printing/ZeltoThermalPrinter.h"
#include "connected/workspace/ZeltoConnectedQuickNumberLookup.h"
#include "connected/workspace/ZeltoConnectedRegisterStatusItem.h"
#include "connected/workspace/ZeltoConnectedScannedOrder.h"
#include "connected/workspace/ZeltoConnectedSupportInputs.h"
#include "entry/ZeltoQuickNumberBar.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoPrinterRouteSymbol.h"
#include "support/guide/ZeltoGuideHost.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "ui/ZeltoRegisterStatusToolbar.h"
#include "ui/ZeltoSellingLayout.h"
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

using Sale = QPointer<ZeltoConnectedSaleModel>;

// The panel's actions hold the model weakly: a task of the panel that
// outlives the register finds it gone and stops there.
ZeltoConnectedSaleModel& alive(const Sale& sale)
{
    if (!sale)
        throw ZeltoCancelled();
    return *sale;
}

// The checkout sheet shows what the order panel holds now: its inputs, its
// quote in progress and its customer; quoting and the end of the sale go
// through the panel, so that both stay in step.
ZeltoConnectedSaleCheckout::Inputs checkoutInputs(ZeltoConnectedSaleView& panel,
                                                  std::optional<ZeltoConnectedReceiptActions> receiptActions)
{
    const ZeltoConnectedSaleView::Inputs& in = panel.inputs();
    const QPointer<ZeltoConnectedSaleView> view(&panel);
    ZeltoConnectedSaleCheckout::Inputs sheet;
    sheet.state = in.state;
    sheet.canCharge = in.canQuote;
    sheet.quoteStarting = panel.quoteStarting();
    sheet.quoteFailure = panel.quoteFailure();
    sheet.customer = panel.checkoutCustomer();
    sheet.formatMoney = [view](int64_t cents) { return view ? view->formatMoney(cents) : QString(); };
    sheet.onQuote = [view] {
        if (view)
            view->beginQuote();
    };
    sheet.onCharge = in.onCharge;
    sheet.onReconcile = in.onReconcile;
    sheet.onDone = [view] {
        if (view)
            view->finishSale();
    };
    sheet.onDiscardUnsent = in.onDiscardUnsent;
    sheet.terminalStatus = in.terminalStatus;
    sheet.onCompletePayment = in.onCompletePayment;
    sheet.onLoadPaymentOptions = in.onLoadPaymentOptions;
    sheet.onUploadAttachment = in.onUploadAttachment;
    sheet.onStartTerminal = in.onStartTerminal;
    sheet.onCheckTerminal = in.onCheckTerminal;
    sheet.onPollTerminal = in.onPollTerminal;
    sheet.onCancelTerminal = in.onCancelTerminal;
    sheet.onRetryTerminal = in.onRetryTerminal;
    sheet.initialMethod = panel.checkoutMethod();
    sheet.receiptActions = std::move(receiptActions);
    return sheet;
}

ZeltoConnectedAccountTransport& accountTransport(ZeltoConnectedAccount& account)
{
    return ZeltoConnectedAccountTransport::of(account);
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
    sale.transport = &accountTransport(m_account);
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
    sale.clock = &clock;
    m_sale = std::make_unique<ZeltoConnectedSaleModel>(std::move(sale));
    // The register's cash shift, on the same transport; its journal is the
    // one the sale checks before charging.
    m_cash = std::make_unique<ZeltoConnectedCashModel>(
        accountTransport(m_account), m_scope, [&clock] { return ZeltoConnectedCashJournal::inApplicationSupport(clock); },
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
                        &ZeltoConnectedSaleModel::terminalStatusChanged, &ZeltoConnectedSaleModel::pendingSaleChanged})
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
    if (section == ZeltoSection::cash)
        refreshCash();
    else
        m_cashRefresh.cancel();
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
    if (m_section == ZeltoSection::sales) {
        using Tab = ZeltoConnectedSalesHub::Tab;
        const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
        ZeltoConnectedSalesHub::Sales sales;
        sales.account = &m_account;
        sales.reloadRevision = m_state.paymentRevision;
        // An order changed from the section changes what the catalog shows.
        sales.onOrderChange = [self] {
            if (self)
                self->update([](State& state) { ++state.catalogRevision; });
        };
        ZeltoConnectedOrderWorkspace::Inputs pane;
        pane.scope = m_scope;
        pane.account = &m_account;
        pane.transport = &accountTransport(m_account);
        pane.documents = m_documents;
        pane.currency = m_context.tenant.currencyCode;
        pane.locale = m_context.tenant.locale;
        pane.timeZone = m_context.tenant.timezone;
        pane.printer = m_printer.data();
        pane.proofChooser = m_proofChooser.get();
        pane.openURL = m_openURL;
        pane.uiTesting = m_uiTesting;
        sales.orderPane = std::move(pane);
        sales.chooseExportPath = m_exportChooser;
        m_salesHub = new ZeltoConnectedSalesHub(m_scope, m_context, accountTransport(m_account), m_documents, m_clock,
                                                std::move(sales), m_state.openQuotesOnEntry ? Tab::quotes : Tab::orders,
                                                nullptr, quotesInputs());
        m_sectionSlot = zeltoWorkspacePanel(m_salesHub);
    } else if (m_section == ZeltoSection::cash) {
        m_sectionSlot = zeltoWorkspacePanel(cashSection());
    } else if (m_section == ZeltoSection::customers) {
        m_sectionSlot = zeltoWorkspacePanel(customersSection());
    } else if (m_section == ZeltoSection::inventory) {
        m_sectionSlot = zeltoWorkspacePanel(inventorySection());
    } else if (m_section == ZeltoSection::support) {
        m_sectionSlot = zeltoWorkspacePanel(supportSection());
    } else {
        const QString name = QStringLiteral("zelto-slot-connected-%1").arg(QString::fromLatin1(rawValue(m_section)));
        m_sectionSlot = zeltoWorkspacePanel(comingSlot(name, ZeltoSections::title(m_section)));
    }
    m_stack->addWidget(m_sectionSlot);
    m_stack->setCurrentWidget(m_sectionSlot);
}

QWidget* ZeltoConnectedRegisterWorkspace::supportSection()
{
    auto* view = new ZeltoConnectedSupportView(ZeltoConnectedSupportInputs::make(m_account, m_openURL, m_importChooser));
    if (m_guide)
        m_guide->addEntryButton(view->guideButton());
    // The register's live events tell the tickets when support changed.
    if (ZeltoSupportTicketsView* tickets = view->ticketsView()) {
        tickets->setSupportRevision(m_events->state().supportRevision);
        connect(m_events.get(), &ZeltoConnectedRegisterEvents::changed, tickets,
                [this, tickets] { tickets->setSupportRevision(m_events->state().supportRevision); });
    }
    return view;
}

ZeltoConnectedQuotesView::Inputs ZeltoConnectedRegisterWorkspace::quotesInputs()
{
    ZeltoConnectedQuotesView::Inputs quotes;
    quotes.transport = &accountTransport(m_account);
    quotes.scope = m_scope;
    quotes.currency = m_context.tenant.currencyCode;
    quotes.locale = m_context.tenant.locale;
    quotes.timeZone = m_context.tenant.timezone;
    quotes.cart = m_sale->quoteItems();
    quotes.cartID = m_sale->quoteDraftID();
    if (const auto& customer = m_sale->drafts().active.customer)
        quotes.customerID = customer->id;
    const Sale sale(m_sale.get());
    quotes.searchCustomers = [sale](QString query) { return alive(sale).searchCustomers(std::move(query)); };
    quotes.initialNotes = m_sale->draftNote();
    quotes.composeOnEntry = m_state.openQuotesOnEntry && (m_sale->quoteOnly() || m_state.composeOnboardingQuote);
    ZeltoConnectedAccount* account = &m_account;
    const ZeltoConnectedScope scope = m_scope;
    quotes.validityDays = [account, scope] { return ZeltoConnectedQuoteValidity::quoteDefaultValidityDays(*account, scope); };
    // A converted quote's order opens in its pane over the register.
    quotes.onOpenOrder = [self = QPointer<ZeltoConnectedRegisterWorkspace>(this)](const QString& orderID) {
        if (!self)
            return;
        self->update([](State& state) { ++state.catalogRevision; });
        self->setCounterSheet(ZeltoConnectedCounterSheet::linkedOrder(orderID, false));
    };
    quotes.documents = m_documents;
    quotes.clock = &m_clock;
    quotes.uiTesting = m_uiTesting;
    return quotes;
}

void ZeltoConnectedRegisterWorkspace::refreshCash()
{
    m_cashRefresh.cancel();
    m_cashRefresh = ZeltoCancelToken();
    m_cash->refresh(m_cashRefresh);
}

ZeltoConnectedDirectoryAdministration ZeltoConnectedRegisterWorkspace::directory() const
{
    // A run under "--ui-testing" keeps its stock movements apart.
    std::optional<QString> journal;
    if (m_uiTesting)
        journal = ZeltoConnectedDirectoryAdministration::defaultMovementJournalDirectory(true);
    return {&m_account, m_scope, m_context.user.role, journal};
}

QWidget* ZeltoConnectedRegisterWorkspace::customersSection()
{
    QPointer<ZeltoConnectedSaleModel> sale(m_sale.get());
    QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    auto search = [sale](QString query) -> QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> {
        if (!sale)
            throw ZeltoCancelled();
        return sale->searchCustomers(std::move(query));
    };
    ZeltoConnectedCustomersView::CreateRequest request{
        [self] { return self && self->m_state.createCustomerRequest; },
        [self](bool value) {
            if (self)
                self->update([value](State& state) { state.createCustomerRequest = value; });
        }};
    // A customer's account statement and payments on account, for this register.
    ZeltoConnectedCustomersView::Detail credit = [self](const ZeltoConnectedCheckoutCustomer& customer,
                                                        std::function<void()> reload) -> QWidget* {
        if (!self)
            return new QWidget;
        ZeltoConnectedCustomerCreditWorkspace::Inputs in;
        in.documentID = customer.id;
        in.scope = self->m_scope;
        in.account = &self->m_account;
        in.onChange = std::move(reload);
        in.documents = self->m_documents;
        in.uiTesting = self->m_uiTesting;
        return new ZeltoConnectedCustomerCreditWorkspace(std::move(in));
    };
    const QTimeZone zone = m_context.tenant.timezone ? ZeltoTimeZone::branch(*m_context.tenant.timezone)
                                                     : ZeltoTimeZone::branch();
    auto* view = new ZeltoConnectedCustomersView(std::move(search), directory(), std::move(request), std::move(credit),
                                                 nullptr, zone);
    m_customers = view;
    return view;
}

QWidget* ZeltoConnectedRegisterWorkspace::inventorySection()
{
    QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    ZeltoConnectedInventoryView::Inputs in;
    in.scope = m_scope;
    in.client = ZeltoConnectedCatalogClient::over(m_account);
    in.currency = m_context.tenant.currencyCode;
    in.locale = m_context.tenant.locale;
    in.catalogRevision = m_state.catalogRevision;
    in.administration = directory();
    in.serviceRequest = ZeltoConnectedInventoryView::ServiceRequest{
        [self] { return self && self->m_state.createServiceRequest; },
        [self](bool value) {
            if (self)
                self->update([value](State& state) { state.createServiceRequest = value; });
        }};
    // A write from the section changes what the selling catalog shows.
    in.onChange = [self] {
        if (self)
            self->update([](State& state) { ++state.catalogRevision; });
    };
    in.quickNumbers = m_quickNumbers;
    if (m_exportChooser)
        in.chooser.exportPath = m_exportChooser;
    if (m_importChooser)
        in.chooser.importPath = m_importChooser;
    auto* view = new ZeltoConnectedInventoryView(std::move(in));
    m_inventory = view;
    return view;
}

QWidget* ZeltoConnectedRegisterWorkspace::cashSection()
{
    ZeltoThermalCashClose::Identity identity;
    identity.businessName = m_context.tenant.name;
    identity.branchName = m_context.branch.name;
    identity.registerName = m_registerName;
    identity.operatorName = m_context.user.name.value_or(m_context.user.email.value_or(QStringLiteral("Operador")));
    identity.footer = QStringLiteral("Gracias por tu compra");
    identity.live = true;
    // The service's times read in the branch's zone, as the register's clock.
    const QTimeZone zone = m_context.tenant.timezone ? QTimeZone(m_context.tenant.timezone->toUtf8())
                                                     : QTimeZone::systemTimeZone();
    return new ZeltoConnectedCashView(*m_cash, m_registerName, identity, zone, m_clock, m_printer);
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

void ZeltoConnectedRegisterWorkspace::finishSale()
{
    m_sale->done();
    if (m_sale->state().kind() == ZeltoConnectedSaleState::Case::editing)
        update([](State& state) { ++state.catalogRevision; });
}

void ZeltoConnectedRegisterWorkspace::openQuickProduct()
{
    if (!m_sale->canEdit() || m_sale->quoteOnly())
        return;
    setCounterSheet(ZeltoConnectedCounterSheet::of(ZeltoConnectedCounterSheet::Case::quickProduct));
}

QCoro::Task<bool> ZeltoConnectedRegisterWorkspace::openScannedOrder(QPointer<ZeltoConnectedRegisterWorkspace> self,
                                                                     QString text)
{
    if (!self)
        throw ZeltoCancelled();
    auto finding = ZeltoConnectedScannedOrder::find(self->m_account, self->m_scope, std::move(text));
    const std::optional<QString> id = co_await finding;
    // A register closed meanwhile opens nothing.
    if (!self)
        throw ZeltoCancelled();
    if (!id)
        co_return false;
    self->setCounterSheet(ZeltoConnectedCounterSheet::linkedOrder(*id, false));
    co_return true;
}

void ZeltoConnectedRegisterWorkspace::bindSheets(ZeltoClock& clock, ZeltoThermalPrinter* printer)
{
    // The receipt's print, PDF and sending act for the operator selling when
    // the sheet opened; a program without a thermal printer offers no print.
    auto receipts = std::make_shared<ZeltoConnectedAccountReceipts>(m_account, m_documents);
    const QPointer<ZeltoConnectedAccount> account(&m_account);
    const QPointer<ZeltoThermalPrinter> thermal(printer);
    const ZeltoConnectedScope scope = m_scope;
    m_salePanel->setCheckoutSheet(
        [&clock, receipts, account, thermal, scope](ZeltoConnectedSaleView& panel) -> QDialog* {
            std::optional<ZeltoConnectedReceiptActions> actions;
            if (account)
                actions.emplace(*account, receipts, scope);
            auto* sheet = new ZeltoConnectedSaleCheckout(checkoutInputs(panel, actions), clock, thermal.data(),
                                                         std::make_shared<ZeltoConnectedProofDialog>(), &panel);
            QObject::connect(&panel, &ZeltoConnectedSaleView::changed, sheet,
                             [sheet, &panel, actions] { sheet->setInputs(checkoutInputs(panel, actions)); });
            return sheet;
        });
    m_salePanel->setCustomerPicker([&clock](const std::optional<ZeltoConnectedCheckoutCustomer>& selection,
                                            const auto& search, const auto& choose, QWidget* parent) -> QWidget* {
        if (!search)
            return nullptr;
        return new ZeltoConnectedSaleCustomers(selection, search, choose, clock, parent);
    });
    const ZeltoConnectedDirectoryAdministration customers = directory();
    m_salePanel->setNewCustomerSheet(
        [customers](std::function<void(const ZeltoConnectedCheckoutCustomer&)> choose, QWidget* parent) -> QDialog* {
            return new ZeltoConnectedCustomerEditor(
                customers, std::nullopt,
                [choose](const ZeltoDirectoryCustomer& saved) { choose(saved.checkoutCustomer()); }, parent);
        },
        customers.canManageCustomers());
}

void ZeltoConnectedRegisterWorkspace::showSale()
{
    m_salePanel->setInputs(panelInputs());
    ZeltoConnectedCatalogView::Inputs catalog;
    catalog.currency = m_context.tenant.currencyCode;
    catalog.locale = m_context.tenant.locale;
    catalog.isActive = m_section == ZeltoSection::register_;
    catalog.focusRequest = m_state.searchFocusRequest;
    catalog.canAdd = m_sale->canEdit();
    catalog.quoteOnly = m_sale->quoteOnly();
    catalog.stockException = m_sale->stockException();
    catalog.stock = m_sale->availability();
    catalog.cartLines = m_sale->catalogLines();
    const Sale sale(m_sale.get());
    catalog.add = [sale](const ZeltoConnectedProduct& product) { alive(sale).add(product); };
    catalog.addScanned = [sale](const ZeltoConnectedProduct& product, int64_t quantity) {
        alive(sale).add(product, quantity);
    };
    catalog.refreshStock = [sale](QStringList ids) { return alive(sale).refreshStock(std::move(ids)); };
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    catalog.openScannedOrder = [self](QString text) { return openScannedOrder(self, std::move(text)); };
    m_catalog->setInputs(std::move(catalog));
    showCounter();
}

ZeltoConnectedSaleView::Inputs ZeltoConnectedRegisterWorkspace::panelInputs()
{
    const ZeltoConnectedSaleModel& model = *m_sale;
    const Sale sale(m_sale.get());
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    ZeltoConnectedSaleView::Inputs in;
    in.lines = model.counter() ? model.counter()->lines() : model.catalogLines();
    in.state = model.state();
    in.canEdit = model.canEdit();
    in.canQuote = model.canQuote();
    in.unavailableReason = model.unavailableReason();
    in.currencyCode = m_context.tenant.currencyCode;
    in.localeIdentifier = m_context.tenant.locale;
    in.terminalStatus = model.terminalStatus();
    in.pendingSale = model.pendingSale();
    in.catalogActive = m_section == ZeltoSection::register_;
    in.catalogRevision = m_state.catalogRevision;
    in.draftRevision = model.draftRevision();
    in.storedCustomer = model.draftCustomer();
    // The zone of the toolbar's clock: the company's, else the default branch zone.
    in.branchTimeZone = ZeltoTimeZone::branch(m_context.tenant.timezone.value_or(QString()));
    in.discount = model.discount();
    in.discountReason = model.discountReason();
    in.discountStatus = model.discountStatus();
    in.draftNote = model.draftNote();
    in.heldDrafts = model.heldDrafts();
    in.heldCounters = model.heldCounters();
    in.quoteOnly = model.quoteOnly();
    in.stockException = model.stockException();
    in.draftStorageError = model.draftStorageError();
    in.counterTitle = model.counterTitle();
    in.counterAllowsCustomer = model.counterAllowsCustomer();
    in.serveCustomer = model.serveCustomer();

    // Each action is the model's operation of the same meaning, its
    // arguments passed on; asynchronous ones hand back the model's own task.
    in.onSetQuantity = [sale](const QString& id, int64_t quantity) { alive(sale).setQuantity(id, quantity); };
    in.onQuote = [sale]() { return alive(sale).quote(); };
    in.onCharge = [sale](const QString& quoteID, int64_t received) { return alive(sale).charge(quoteID, received); };
    in.onReconcile = [sale]() { return alive(sale).reconcile(); };
    in.onSearchPending = [sale]() { return alive(sale).searchPending(); };
    in.onAbandonPending = [sale](const QString& reason) { alive(sale).abandonPending(reason); };
    in.onEndPendingSale = [sale] { alive(sale).endPendingSale(); };
    in.onLeaveUnpaid = [sale](const QString& reason) { return alive(sale).leaveUnpaid(reason); };
    in.onSearchCustomers = [sale](const QString& text) { return alive(sale).searchCustomers(text); };
    in.onLoadPaymentOptions = [sale]() { return alive(sale).paymentOptions(); };
    in.onUploadAttachment = [sale](ZeltoConnectedTransferAttachment attachment) {
        return alive(sale).uploadAttachment(std::move(attachment));
    };
    using Terminal = ZeltoConnectedSaleModel::TerminalAction;
    in.onCheckTerminal = [sale]() { return alive(sale).performTerminal(Terminal::check); };
    in.onPollTerminal = [sale]() { return alive(sale).performTerminal(Terminal::poll); };
    in.onCancelTerminal = [sale]() { return alive(sale).performTerminal(Terminal::cancel); };
    in.onRetryTerminal = [sale]() { return alive(sale).performTerminal(Terminal::send); };
    in.onDone = [self] {
        if (self)
            self->finishSale();
    };
    if (model.canDiscardUnsent())
        in.onDiscardUnsent = [sale] { alive(sale).discardUnsent(); };
    in.onQuoteForCustomer = [sale](const std::optional<QString>& customerID) {
        return alive(sale).quote(customerID);
    };
    in.onCompletePayment = [sale](const QString& quoteID, const ZeltoConnectedCheckoutInput& input) {
        return alive(sale).submit(quoteID, input);
    };
    in.onStartTerminal = [sale](const QString& quoteID, const ZeltoConnectedCheckoutInput& input,
                                const ZeltoConnectedTerminal& terminal) {
        return alive(sale).submit(quoteID, input, terminal);
    };
    in.onPreviewOrder = [sale](const std::optional<QString>& customerID) {
        return alive(sale).previewOrder(customerID);
    };
    in.onStoreCustomer = [sale](const std::optional<ZeltoConnectedCheckoutCustomer>& customer) {
        alive(sale).setCustomer(customer);
    };
    in.onEditLine = [sale](const QString& id, int64_t quantity, int64_t unitPriceCents,
                           const std::optional<QString>& staffID, const std::optional<ZeltoDate>& appointment) {
        alive(sale).editLine(id, quantity, unitPriceCents, staffID, appointment);
    };
    in.onLoadServiceStaff = [sale]() { return alive(sale).serviceStaff(); };
    in.onApplyDiscount = [sale](const std::optional<ZeltoConnectedOrderDiscount>& discount, const QString& reason) {
        alive(sale).applyDiscount(discount, reason);
    };
    in.onRequestDiscount = [sale]() { return alive(sale).requestDiscount(); };
    in.discountClient = m_discounts;
    in.registerEvents = m_events.get();
    in.onRemoveHeldCounter = [sale](const QString& id) { alive(sale).removeHeldCounter(id); };
    // A held table or kiosk order reopens in its panel.
    in.onOpenCounter = [self](const ZeltoConnectedHeldCounterOrder& order) {
        if (self)
            self->setCounterSheet(ZeltoConnectedCounterSheet::heldCounter(order));
    };
    in.onOpenQuotes = [self] {
        // Copies: the update hands the panel new inputs, which drops this
        // action while it runs.
        const QPointer<ZeltoConnectedRegisterWorkspace> workspace = self;
        if (!workspace)
            return;
        workspace->update([](State& state) { state.openQuotesOnEntry = true; });
        if (workspace && workspace->m_selectSection)
            workspace->m_selectSection(ZeltoSection::sales);
    };
    const bool canLeaveCounter = model.canLeaveCounter();
    // The table account as it is now: the panel reopens on this one.
    if (const std::optional<QString> table = model.serveAccountID(); table && canLeaveCounter)
        in.onEditServeCustomer = [self, account = *table] {
            if (self)
                self->setCounterSheet(ZeltoConnectedCounterSheet::serveAccount(account));
        };
    if (canLeaveCounter) {
        in.onPauseCounter = [sale] { alive(sale).pauseCounter(); };
        in.onLeaveCounter = [sale] { alive(sale).leaveCounter(); };
    }
    in.onToggleStockException = [sale] { alive(sale).toggleStockException(); };
    in.onReloadDrafts = [sale] { alive(sale).restore(); };
    in.onPause = [sale] { alive(sale).pause(); };
    in.onResume = [sale](const QUuid& id) { alive(sale).resume(id); };
    in.onSaveNote = [sale](const QString& note) { alive(sale).saveNote(note); };
    in.onToggleQuoteOnly = [sale] { alive(sale).toggleQuoteOnly(); };
    in.onClearOrder = [sale] { alive(sale).clearOrder(); };
    return in;
}

QWidget* ZeltoConnectedRegisterWorkspace::counterColumn(QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    const auto act = [self](void (ZeltoConnectedRegisterWorkspace::*action)()) {
        return [self, action] {
            if (self)
                (self->*action)();
        };
    };
    const auto present = [self](ZeltoConnectedCounterSheet::Case kind) {
        return [self, kind] {
            if (self)
                self->setCounterSheet(ZeltoConnectedCounterSheet::of(kind));
        };
    };
    using Case = ZeltoConnectedCounterSheet::Case;
    m_counterActions = new ZeltoConnectedCounterActions(
        {act(&ZeltoConnectedRegisterWorkspace::openQuickProduct), act(&ZeltoConnectedRegisterWorkspace::openQuickNumber),
         present(Case::serve), present(Case::kiosk)},
        column);
    layout->addWidget(m_counterActions);
    // The delivery platforms' entry ends the counter actions, under the
    // row so that the row's own arrangement never has to make room for it.
    m_deliveryAccess = new ZeltoConnectedDeliveryAccess(*m_delivery, m_context.branch.name, m_context.tenant.timezone, column);
    m_deliveryAccess->setActive(m_section == ZeltoSection::register_);
    layout->addWidget(m_deliveryAccess, 0, Qt::AlignLeft);
    m_bannerHolder = new QWidget(column);
    m_bannerHolder->setObjectName(QStringLiteral("zelto-connected-business-task-place"));
    auto* banner = new QVBoxLayout(m_bannerHolder);
    banner->setContentsMargins(0, 0, 0, 0);
    m_bannerHolder->hide();
    layout->addWidget(m_bannerHolder);
    return column;
}

void ZeltoConnectedRegisterWorkspace::setQuickNumbers(ZeltoQuickNumbers* quickNumbers)
{
    m_quickNumbers = quickNumbers;
}

void ZeltoConnectedRegisterWorkspace::setOpenURL(std::function<void(const QUrl&)> openURL)
{
    m_openURL = std::move(openURL);
}

void ZeltoConnectedRegisterWorkspace::showCounter()
{
    if (!m_counterActions)
        return;
    m_counterActions->setInputs({m_account.isBusy(), m_sale->canEdit(), m_sale->quoteOnly()});
    m_statusItem->setEvents(m_events->state());

    std::optional<std::pair<ZeltoConnectedBusinessProfile::Task, bool>> next;
    if (const auto task = businessTask())
        next.emplace(*task, !m_sale->catalogLines().empty());
    if (next == m_bannerShown)
        return;
    m_bannerShown = next;
    // The banner may be the one whose button got us here: it goes on the
    // next turn.
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    m_bannerHolder->setVisible(next.has_value());
    if (!next)
        return;
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    const ZeltoConnectedBusinessProfile::Task task = next->first;
    m_banner = new ZeltoConnectedBusinessTaskBanner(
        task, next->second,
        [self, task] {
            if (self)
                self->startBusinessTask(task);
        },
        [self] {
            if (self)
                self->dismissBusinessTask();
        },
        m_bannerHolder);
    m_bannerHolder->layout()->addWidget(m_banner);
    m_banner->show();
}

void ZeltoConnectedRegisterWorkspace::setCounterSheet(std::optional<ZeltoConnectedCounterSheet> sheet)
{
    update([&](State& state) {
        if (sheet) {
            state.counterSheet = std::move(sheet);
            return;
        }
        state.counterSheet = std::move(state.queuedLinkedOrder);
        state.queuedLinkedOrder.reset();
    });
}

void ZeltoConnectedRegisterWorkspace::queueLinkedOrder(const QString& orderID, bool readOnly)
{
    update([&](State& state) { state.queuedLinkedOrder = ZeltoConnectedCounterSheet::linkedOrder(orderID, readOnly); });
}

void ZeltoConnectedRegisterWorkspace::handOffKioskOrder(const ZeltoConnectedKioskCheckout& checkout)
{
    // Its service order exists already: that order opens, never a second charge.
    if (checkout.order.orderDocumentId) {
        queueLinkedOrder(*checkout.order.orderDocumentId, false);
        return;
    }
    m_sale->beginKiosk(checkout);
}

ZeltoConnectedKioskOrdersView::Inputs ZeltoConnectedRegisterWorkspace::kioskOrders(std::optional<QString> resumeFolio)
{
    using Products = std::vector<ZeltoConnectedProduct>;
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    const ZeltoConnectedScope scope = m_scope;
    // The window may outlive a click that closes the register: each call
    // finds the workspace first, and a workspace gone ends it quietly.
    const auto account = [self]() -> ZeltoConnectedAccount& {
        if (!self)
            throw ZeltoCancelled();
        return self->m_account;
    };
    ZeltoConnectedKioskOrdersView::Inputs inputs;
    inputs.scope = scope;
    inputs.operatorID = m_context.user.id;
    inputs.currency = m_context.tenant.currencyCode;
    inputs.locale = m_context.tenant.locale;
    inputs.timeZone = m_context.tenant.timezone;
    inputs.request = [account, scope](QString path, QByteArray body) {
        return ZeltoConnectedKioskRequests::kioskCounterRead(account(), std::move(path), std::move(body), scope);
    };
    inputs.lookupProducts = [account, scope]() -> QCoro::Task<Products> {
        return ZeltoConnectedCatalogClient::over(account()).allProducts(scope, QString(), std::nullopt, false);
    };
    // A register that cannot take a kiosk order now is offered none.
    if (ZeltoConnectedCounterActions::offersKioskClaim(*m_sale)) {
        const Sale sale(m_sale.get());
        inputs.authorizeClaim = [sale] { return alive(sale).authorizeKioskClaim(); };
    }
    inputs.claim = [account, scope](QByteArray body) {
        return ZeltoConnectedKioskRequests::kioskCounterClaim(account(), std::move(body), scope);
    };
    inputs.onCheckout = [self](const ZeltoConnectedKioskCheckout& checkout) {
        if (!self)
            throw ZeltoCancelled();
        self->handOffKioskOrder(checkout);
    };
    inputs.onViewOrder = [self](const QString& orderID) {
        if (self)
            self->queueLinkedOrder(orderID, true);
    };
    inputs.resumeFolio = std::move(resumeFolio);
    const bool uiTesting = m_uiTesting;
    inputs.journal = [uiTesting] { return ZeltoConnectedKioskClaimJournal::inApplicationSupport(uiTesting); };
    return inputs;
}

void ZeltoConnectedRegisterWorkspace::openQuickNumber()
{
    if (m_section != ZeltoSection::register_ || m_state.counterSheet || !m_sale->canEdit())
        return;
    setCounterSheet(ZeltoConnectedCounterSheet::quickNumber(m_sale->draftID()));
}

void ZeltoConnectedRegisterWorkspace::showCounterSheet()
{
    const QString wanted = m_state.counterSheet ? m_state.counterSheet->identity() : QString();
    if (wanted == m_sheetID)
        return;
    if (m_sheet) {
        // Replaced or withdrawn: closing it is not the person's dismissal.
        QDialog* old = m_sheet;
        m_sheet = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    m_sheetID = wanted;
    if (!m_state.counterSheet)
        return;

    QDialog* dialog = nullptr;
    const ZeltoConnectedCounterSheet::Route route = m_state.counterSheet->route();
    if (route.panel == ZeltoConnectedCounterSheet::Panel::quickProduct) {
        const Sale sale(m_sale.get());
        dialog = new ZeltoConnectedQuickProductView(
            [sale](const QString& name, const QString& sku, int64_t cents, int64_t quantity, int64_t costCents) {
                alive(sale).addQuickProduct(name, sku, cents, quantity, costCents);
            },
            this);
    } else if (route.panel == ZeltoConnectedCounterSheet::Panel::linkedOrder) {
        ZeltoConnectedOrderWorkspace::Inputs pane;
        pane.documentID = route.resume.value_or(QString());
        pane.scope = m_scope;
        pane.account = &m_account;
        pane.transport = &accountTransport(m_account);
        pane.documents = m_documents;
        pane.currency = m_context.tenant.currencyCode;
        pane.locale = m_context.tenant.locale;
        pane.timeZone = m_context.tenant.timezone;
        pane.readOnly = m_state.counterSheet->readOnly;
        // A payment or a cancellation changes what the catalog shows.
        pane.onChange = [self = QPointer<ZeltoConnectedRegisterWorkspace>(this)] {
            if (self)
                self->update([](State& state) { ++state.catalogRevision; });
        };
        pane.printer = m_printer.data();
        pane.proofChooser = m_proofChooser.get();
        pane.openURL = m_openURL;
        pane.uiTesting = m_uiTesting;
        dialog = new ZeltoConnectedLinkedOrderPanel(std::move(pane), this);
    } else if (route.panel == ZeltoConnectedCounterSheet::Panel::kiosk) {
        dialog = new ZeltoConnectedKioskOrdersView(kioskOrders(route.resume), this);
    } else if (route.panel == ZeltoConnectedCounterSheet::Panel::serve) {
        dialog = servePanel(route.resume);
    } else {
        const ZeltoConnectedQuickNumberLookup lookup{&m_account, m_scope, m_context, m_sale.get(), m_quickNumbers};
        dialog = new ZeltoQuickNumberBar(
            [lookup, orderID = m_state.counterSheet->orderID](int64_t number) {
                return ZeltoConnectedQuickNumberLookup::lookup(lookup, number, orderID);
            },
            this);
    }
    dialog->setProperty("sheetID", wanted);
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("zelto-connected-counter-sheet"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_sheet != dialog)
            return;
        m_sheet = nullptr;
        m_sheetID.clear();
        setCounterSheet(std::nullopt);
    });
    dialog->open();
}

QDialog* ZeltoConnectedRegisterWorkspace::servePanel(const std::optional<QString>& resumeAccount)
{
    const QPointer<ZeltoConnectedAccount> account(&m_account);
    const ZeltoConnectedScope scope = m_scope;
    const Sale sale(m_sale.get());
    ZeltoConnectedServeView::Inputs in;
    in.scope = scope;
    in.branchName = m_context.branch.name;
    in.currency = m_context.tenant.currencyCode;
    in.locale = m_context.tenant.locale;
    const auto live = [account]() -> ZeltoConnectedAccount& {
        if (!account)
            throw ZeltoCancelled();
        return *account;
    };
    in.request = [live, scope](QString path, QByteArray body) {
        return ZeltoConnectedCounterReads::serveCounterRead(live(), std::move(path), std::move(body), scope);
    };
    in.loadProducts = [live, scope] {
        return ZeltoConnectedCatalogClient::over(live()).allProducts(scope, QString(), std::nullopt, false);
    };
    in.quoteServe = [live, scope](QByteArray body) {
        return ZeltoConnectedCounterReads::serveCounterQuote(live(), std::move(body), scope);
    };
    in.discountClient = m_discounts;
    if (ZeltoConnectedCounterActions::offersServeCheckout(*m_sale))
        in.onCheckout = [sale](const ZeltoConnectedServePrepared& prepared) { alive(sale).beginServe(prepared); };
    in.receiptActions.emplace(m_account, std::make_shared<ZeltoConnectedAccountReceipts>(m_account, m_documents), scope);
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    in.onOpenOrder = [self](const QString& orderID) {
        if (self)
            self->queueLinkedOrder(orderID, false);
    };
    in.customerForAccount = [sale](const QString& accountID) { return alive(sale).customerForServeAccount(accountID); };
    in.searchCustomers = [sale](QString query) { return alive(sale).searchCustomers(std::move(query)); };
    in.checkoutAccountID = m_sale->serveAccountID();
    in.resumeAccountID = resumeAccount ? resumeAccount : m_sale->serveAccountID();
    in.isActive = [self] { return self && self->scenePhase() == Qt::ApplicationActive; };
    in.timeZone = ZeltoTimeZone::branch(m_context.tenant.timezone.value_or(QString()));
    return new ZeltoConnectedServeView(std::move(in), m_clock, m_printer.data(), this);
}

void ZeltoConnectedRegisterWorkspace::validateQuickNumberOrder(const QUuid& orderID) const
{
    ZeltoConnectedQuickNumberLookup{&m_account, m_scope, m_context, m_sale.get(), m_quickNumbers}.validate(orderID);
}

QCoro::Task<ZeltoQuickNumberItem> ZeltoConnectedRegisterWorkspace::lookupQuickNumber(int64_t number,
                                                                                     const QUuid& orderID) const
{
    return ZeltoConnectedQuickNumberLookup::lookup(
        {&m_account, m_scope, m_context, m_sale.get(), m_quickNumbers}, number, orderID);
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

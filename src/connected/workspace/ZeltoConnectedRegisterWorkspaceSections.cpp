// The register's sections beside the sale: quotes, customers, inventory,
// cash and support, each made when first shown.
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"

#include <QStackedLayout>

#include "connected/cash/ZeltoConnectedCashModel.h"
#include "connected/cash/ZeltoConnectedCashView.h"
#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/credit/screen/ZeltoConnectedCustomerCreditWorkspace.h"
#include "connected/directory/ZeltoConnectedDirectoryAdministration.h"
#include "connected/directory/screen/ZeltoConnectedCustomersView.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/gateway/ZeltoConnectedQuoteValidity.h"
#include "connected/inventory/ZeltoConnectedInventoryView.h"
#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include "connected/reports/screen/ZeltoConnectedSalesHub.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedCounterActions.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspaceParts.h"
#include "connected/workspace/ZeltoConnectedSupportInputs.h"
#include "printing/ZeltoThermalPrinter.h"
#include "support/guide/ZeltoGuideHost.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "ui/ZeltoSellingLayout.h"
#include "ui/ZeltoWorkspacePanel.h"

namespace {

using Sale = QPointer<ZeltoConnectedSaleModel>;
using ZeltoConnectedRegisterWorkspaceParts::alive;

}  // namespace

// MARK: Sections

void ZeltoConnectedRegisterWorkspace::showSection()
{
    // The same section asked for again keeps its screen and whatever was typed in it. The register
    // has no slot of its own, so a repeated call for it goes on to the switch and chooses again
    // between the selling and the settling widget, which is how the end of settling comes into
    // view.
    if (m_sectionSlot && m_shownSection == m_section) {
        m_stack->setCurrentWidget(m_sectionSlot);
        return;
    }
    m_shownSection = m_section;
    // A section's screen is not kept when another one is chosen; coming back builds a new one from
    // the state of that moment. The pointer is cleared because the register case returns without
    // setting it, and a later call would otherwise find a discarded widget.
    if (m_sectionSlot) {
        ZeltoOperationWidgets::discard(m_sectionSlot);
        m_sectionSlot = nullptr;
    }
    m_shiftBadge->setVisible(m_section == ZeltoSection::register_);
    // Out of sight the selling area takes no input.
    m_selling->setEnabled(m_section == ZeltoSection::register_ && m_state.initialRegisterSettled);
    // Every section has its screen: a new one that is not wired here does
    // not build.
    QWidget* section = nullptr;
    switch (m_section) {
    case ZeltoSection::register_:
        m_stack->setCurrentWidget(m_state.initialRegisterSettled ? m_selling : m_settling);
        // Returns instead of breaking, because the selling and settling widgets already belong to
        // the stack and must not be wrapped or discarded as a section's slot.
        return;
    case ZeltoSection::sales: {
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
        // Account, transport, printer and proof chooser go in as plain pointers, so they have to
        // live as long as the hub that uses this pane.
        ZeltoConnectedOrderWorkspace::Inputs pane;
        pane.scope = m_scope;
        pane.account = &m_account;
        pane.transport = &ZeltoConnectedAccountTransport::of(m_account);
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
        // The opening tab is decided here once. With openQuotesOnEntry set, as the order panel's
        // quotes action does, the hub starts on quotes, otherwise on orders. quotesInputs() is
        // also read now, so the hub starts with the cart as it stands.
        m_salesHub = new ZeltoConnectedSalesHub(m_scope, m_context, ZeltoConnectedAccountTransport::of(m_account), m_documents, m_clock,
                                                std::move(sales), quotesInputs(),
                                                m_state.openQuotesOnEntry ? Tab::quotes : Tab::orders);
        section = m_salesHub;
        break;
    }
    case ZeltoSection::cash:
        section = cashSection();
        break;
    case ZeltoSection::customers:
        section = customersSection();
        break;
    case ZeltoSection::inventory:
        section = inventorySection();
        break;
    case ZeltoSection::support:
        section = supportSection();
        break;
    }
    // The slot is the panel around the screen, not the screen itself; this is the widget that the
    // next change of section discards.
    m_sectionSlot = zeltoWorkspacePanel(section);
    // A stacked layout can only show a widget it already holds, so adding comes before selecting.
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
        // The signal below reports later changes only, so the present revision is given once by
        // hand; without it the tickets would wait for the next event to learn it.
        tickets->setSupportRevision(m_events->state().supportRevision);
        // With the tickets view as context, Qt ends this connection when the section is discarded,
        // although the register's events go on.
        connect(m_events.get(), &ZeltoConnectedRegisterEvents::changed, tickets,
                [this, tickets] { tickets->setSupportRevision(m_events->state().supportRevision); });
    }
    return view;
}

// Collects what the quotes tab starts from: the current cart, its draft id, its customer and its
// note. These are copies made when the hub is built, whereas the customer search goes to the
// living model each time.
ZeltoConnectedQuotesView::Inputs ZeltoConnectedRegisterWorkspace::quotesInputs()
{
    ZeltoConnectedQuotesView::Inputs quotes;
    quotes.transport = &ZeltoConnectedAccountTransport::of(m_account);
    quotes.scope = m_scope;
    quotes.currency = m_context.tenant.currencyCode;
    quotes.locale = m_context.tenant.locale;
    quotes.timeZone = m_context.tenant.timezone;
    quotes.cart = m_sale->quoteItems();
    quotes.cartID = m_sale->quoteDraftID();
    // A draft without a customer leaves the id unset, so the quote starts without one.
    if (const auto& customer = m_sale->drafts().active.customer)
        quotes.customerID = customer->id;
    const Sale sale(m_sale.get());
    quotes.searchCustomers = [sale](QString query) { return alive(sale).searchCustomers(std::move(query)); };
    quotes.initialNotes = m_sale->draftNote();
    // Opening the tab and starting a quote are separate. With openQuotesOnEntry true but neither
    // quote-only mode nor an onboarding quote, the tab opens and nothing is composed; with either
    // of them, composing starts at once. Without openQuotesOnEntry the other two have no effect
    // here.
    quotes.composeOnEntry = m_state.openQuotesOnEntry && (m_sale->quoteOnly() || m_state.composeOnboardingQuote);
    ZeltoConnectedAccount* account = &m_account;
    const ZeltoConnectedScope scope = m_scope;
    // The validity is asked for when the screen calls this, not while the inputs are built. The
    // account is a plain pointer, so it must still be alive at that time.
    quotes.validityDays = [account, scope] { return ZeltoConnectedQuoteValidity::quoteDefaultValidityDays(*account, scope); };
    // A converted quote's order opens in its pane over the register.
    quotes.onOpenOrder = [self = QPointer<ZeltoConnectedRegisterWorkspace>(this)](const QString& orderID) {
        if (!self)
            return;
        // Converting a quote has made an order, so the catalog is told to reload before that order
        // is opened.
        self->update([](State& state) { ++state.catalogRevision; });
        self->setCounterSheet(ZeltoConnectedCounterSheet::linkedOrder(orderID, false));
    };
    quotes.documents = m_documents;
    quotes.clock = &m_clock;
    quotes.uiTesting = m_uiTesting;
    return quotes;
}

// Leaves at most one refresh running uncancelled. The token is replaced after cancelling so that
// the new refresh does not start with one that is already cancelled.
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
    // Returned by value with the user's role as it is now. Callers that keep the result, such as
    // the new customer sheet, keep that role with it.
    return {&m_account, m_scope, m_context.user.role, journal};
}

QWidget* ZeltoConnectedRegisterWorkspace::customersSection()
{
    QPointer<ZeltoConnectedSaleModel> sale(m_sale.get());
    QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    // Despite its return type this lambda is no coroutine: a model that is gone makes the call
    // itself throw, before any task exists.
    auto search = [sale](QString query) -> QCoro::Task<std::vector<ZeltoConnectedCheckoutCustomer>> {
        if (!sale)
            throw ZeltoCancelled();
        return sale->searchCustomers(std::move(query));
    };
    // A pair of reader and writer over the workspace's own flag. The reader answers false once the
    // workspace is gone, and the writer goes through update() so that the change takes the same
    // path as other changes of state.
    ZeltoConnectedCustomersView::CreateRequest request{
        [self] { return self && self->m_state.createCustomerRequest; },
        [self](bool value) {
            if (self)
                self->update([value](State& state) { state.createCustomerRequest = value; });
        }};
    // A customer's account statement and payments on account, for this register.
    ZeltoConnectedCustomersView::Detail credit = [self](const ZeltoConnectedCheckoutCustomer& customer,
                                                        std::function<void()> reload) -> QWidget* {
        // An empty widget stands in here, so the caller still gets something it can place in its
        // layout.
        if (!self)
            return new QWidget;
        ZeltoConnectedCustomerCreditWorkspace::Inputs in;
        in.documentID = customer.id;
        in.scope = self->m_scope;
        in.account = &self->m_account;
        // The credit screen reports its changes straight to the customers view, which passed
        // reload in.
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
    // The same reader and writer pair as for new customers, here over the request to create a
    // service.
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
    // The chooser is replaced only when the workspace was given one; an empty function assigned
    // here would wipe out whatever the inputs hold by default. The import chooser below follows
    // the same rule.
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
    // The name comes first, then the e-mail, then a fixed word. A user without a name but with an
    // e-mail is printed by the e-mail; a name that is present but blank is used as it is, since
    // only an absent value falls through.
    identity.operatorName = m_context.user.name.value_or(m_context.user.email.value_or(QStringLiteral("Operador")));
    identity.footer = QStringLiteral("Gracias por tu compra");
    identity.live = true;
    // The service's times read in the branch's zone, as the register's clock.
    const QTimeZone zone = m_context.tenant.timezone ? QTimeZone(m_context.tenant.timezone->toUtf8())
                                                     : QTimeZone::systemTimeZone();
    // The view works on the same cash model that refreshCash() refreshes, so a refresh started by
    // the workspace reaches the open screen.
    return new ZeltoConnectedCashView(*m_cash, m_registerName, identity, zone, m_clock, m_printer);
}

// The counter beside the order: the column of counter actions, the sheet
// they open (tables, kiosk orders, quick numbers, linked orders) and the
// hand-off of a table or kiosk order to the sale.
#include "connected/workspace/ZeltoConnectedRegisterWorkspace.h"

#include <QVBoxLayout>

#include "connected/catalog/ZeltoConnectedCatalogClient.h"
#include "connected/catalog/ZeltoConnectedQuickProductView.h"
#include "connected/credit/screen/ZeltoConnectedCustomerCreditWorkspace.h"
#include "connected/directory/screen/ZeltoConnectedCustomersView.h"
#include "connected/gateway/ZeltoConnectedAccountReceipts.h"
#include "connected/gateway/ZeltoConnectedAccountTransport.h"
#include "connected/gateway/ZeltoConnectedCounterReads.h"
#include "connected/gateway/ZeltoConnectedKioskRequests.h"
#include "connected/inventory/ZeltoConnectedInventoryView.h"
#include "connected/orders/ZeltoConnectedDeliveryModel.h"
#include "connected/orders/ZeltoConnectedOrderDraftStore.h"
#include "connected/orders/kiosk/screen/ZeltoConnectedKioskOrdersView.h"
#include "connected/orders/screen/ZeltoConnectedDeliveryAccess.h"
#include "connected/orders/serve/screen/ZeltoConnectedServeView.h"
#include "connected/sale/ZeltoConnectedSaleModel.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "connected/workspace/ZeltoConnectedBusinessTaskBanner.h"
#include "connected/workspace/ZeltoConnectedCatalogView.h"
#include "connected/workspace/ZeltoConnectedCounterActions.h"
#include "connected/workspace/ZeltoConnectedLinkedOrderPanel.h"
#include "connected/workspace/ZeltoConnectedQuickNumberLookup.h"
#include "connected/workspace/ZeltoConnectedRegisterStatusItem.h"
#include "connected/workspace/ZeltoConnectedRegisterWorkspaceParts.h"
#include "entry/ZeltoQuickNumberBar.h"
#include "printing/ZeltoThermalPrinter.h"

namespace {

using Sale = QPointer<ZeltoConnectedSaleModel>;
using ZeltoConnectedRegisterWorkspaceParts::alive;

}  // namespace

// MARK: Counter orders

QWidget* ZeltoConnectedRegisterWorkspace::counterColumn(QWidget* parent)
{
    // Everything built here hangs from the column, so Qt deletes it with the column; the members
    // set below are plain pointers that own nothing.
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The buttons may call back after the workspace is gone, so each callback holds this guarded
    // pointer and does nothing once it is null.
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    const auto act = [self](void (ZeltoConnectedRegisterWorkspace::*action)()) {
        return [self, action] {
            if (self)
                (self->*action)();
        };
    };
    // Unlike openQuickNumber, which checks the section, the sheet and the order itself, these go
    // straight to setCounterSheet and so replace whatever sheet is up.
    const auto present = [self](ZeltoConnectedCounterSheet::Case kind) {
        return [self, kind] {
            if (self)
                self->setCounterSheet(ZeltoConnectedCounterSheet::of(kind));
        };
    };
    using Case = ZeltoConnectedCounterSheet::Case;
    // The braces are positional: quick product, quick number, tables, kiosk orders. Swapping two
    // of them still compiles and only miswires the buttons.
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
    // The holder stays in the column for good, while showCounter makes and drops the banner inside
    // it. Hidden, it takes no room in the layout.
    m_bannerHolder = new QWidget(column);
    m_bannerHolder->setObjectName(QStringLiteral("zelto-connected-business-task-place"));
    auto* banner = new QVBoxLayout(m_bannerHolder);
    banner->setContentsMargins(0, 0, 0, 0);
    m_bannerHolder->hide();
    layout->addWidget(m_bannerHolder);
    return column;
}

// Safe to call as often as anything it reads changes: the row and the status item are simply given
// their values again, while the banner is rebuilt only when its task or wording flag differs.
void ZeltoConnectedRegisterWorkspace::showCounter()
{
    // Before counterColumn has run there is no row to redraw.
    if (!m_counterActions)
        return;
    m_counterActions->setInputs({m_account.isBusy(), m_sale->canEdit(), m_sale->quoteOnly()});
    m_statusItem->setEvents(m_events->state());

    // The pair is the task and whether the order already has catalog lines. Adding the first line
    // turns (task, false) into (task, true) and rebuilds the banner; adding a second leaves (task,
    // true) and returns below.
    std::optional<std::pair<ZeltoConnectedBusinessProfile::Task, bool>> next;
    if (const auto task = businessTask())
        next.emplace(*task, !m_sale->catalogLines().empty());
    if (next == m_bannerShown)
        return;
    m_bannerShown = next;
    // The banner may be the one whose button got us here: it goes on the
    // next turn.
    if (m_banner) {
        // Hidden at once, since deleteLater leaves the widget alive until the event loop runs and
        // the old banner would otherwise show beside the new one.
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    m_bannerHolder->setVisible(next.has_value());
    if (!next)
        return;
    const QPointer<ZeltoConnectedRegisterWorkspace> self(this);
    // Copied out because the button's callback outlives the local pair.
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
    // The whole transition is one update, so listeners get a single changed signal and never see
    // the closed sheet and the queued order half swapped.
    update([&](State& state) {
        if (sheet) {
            // Replacing a sheet leaves the queued order waiting; only a real close below takes it.
            state.counterSheet = std::move(sheet);
            return;
        }
        // With nothing queued this assigns an empty optional, which is the plain close.
        state.counterSheet = std::move(state.queuedLinkedOrder);
        // Moving from an optional leaves it engaged with a moved-from value. Without the reset,
        // the next close would bring up that hollow sheet.
        state.queuedLinkedOrder.reset();
    });
}

// There is one place in the queue, so a second request before the sheet closes replaces the first.
// Nothing opens here: the order waits for the next setCounterSheet with no sheet.
void ZeltoConnectedRegisterWorkspace::queueLinkedOrder(const QString& orderID, bool readOnly)
{
    update([&](State& state) { state.queuedLinkedOrder = ZeltoConnectedCounterSheet::linkedOrder(orderID, readOnly); });
}

void ZeltoConnectedRegisterWorkspace::handOffKioskOrder(const ZeltoConnectedKioskCheckout& checkout)
{
    // Its service order exists already: that order opens, never a second charge.
    if (checkout.order.orderDocumentId) {
        // False keeps the order editable, unlike the read-only view opened from the kiosk window's
        // own list.
        queueLinkedOrder(*checkout.order.orderDocumentId, false);
        return;
    }
    m_sale->beginKiosk(checkout);
}

// Builds the callbacks only; no request is made until the window calls them. Scope and texts are
// copied now, while the account is looked up afresh at each call.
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
    // This lambda only passes on the client's task and is no coroutine itself, so a workspace
    // already gone throws from the call, not from the awaited task.
    inputs.lookupProducts = [account, scope]() -> QCoro::Task<Products> {
        return ZeltoConnectedCatalogClient::over(account()).allProducts(scope, QString(), std::nullopt, false);
    };
    // A register that cannot take a kiosk order now is offered none.
    if (ZeltoConnectedCounterActions::offersKioskClaim(*m_sale)) {
        // Decided once, when the inputs are built. Otherwise authorizeClaim stays unset, which is
        // how the window learns that no claim is offered.
        const Sale sale(m_sale.get());
        inputs.authorizeClaim = [sale] { return alive(sale).authorizeKioskClaim(); };
    }
    inputs.claim = [account, scope](QByteArray body) {
        return ZeltoConnectedKioskRequests::kioskCounterClaim(account(), std::move(body), scope);
    };
    // A checkout must not seem to succeed when no register is left to take it, so this throws,
    // where viewing an order below just does nothing.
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
    // Copied so that the journal can be opened without reaching back into the workspace.
    const bool uiTesting = m_uiTesting;
    inputs.journal = [uiTesting] { return ZeltoConnectedKioskClaimJournal::inApplicationSupport(uiTesting); };
    return inputs;
}

void ZeltoConnectedRegisterWorkspace::openQuickNumber()
{
    if (m_section != ZeltoSection::register_ || m_state.counterSheet || !m_sale->canEdit())
        return;
    // The sheet is tied to the draft open at this moment. Its lookups keep passing that id even if
    // the sale moves on to another draft, so the mismatch can be noticed.
    setCounterSheet(ZeltoConnectedCounterSheet::quickNumber(m_sale->draftID()));
}

// Brings the dialog in line with the state. It compares identities, so a state change that leaves
// the sheet alone, such as a raised catalogRevision, does not rebuild the dialog and lose what was
// typed.
void ZeltoConnectedRegisterWorkspace::showCounterSheet()
{
    const QString wanted = m_state.counterSheet ? m_state.counterSheet->identity() : QString();
    if (wanted == m_sheetID)
        return;
    if (m_sheet) {
        // Replaced or withdrawn: closing it is not the person's dismissal.
        QDialog* old = m_sheet;
        // Cleared and disconnected before close, because closing emits finished. Its handler would
        // call setCounterSheet with none and wipe out the sheet that is just replacing this one.
        m_sheet = nullptr;
        old->disconnect(this);
        old->close();
        old->deleteLater();
    }
    // Recorded before the dialog is built, so a nested call for the same sheet returns early
    // instead of opening a second one.
    m_sheetID = wanted;
    if (!m_state.counterSheet)
        return;

    QDialog* dialog = nullptr;
    const ZeltoConnectedCounterSheet::Route route = m_state.counterSheet->route();
    if (route.panel == ZeltoConnectedCounterSheet::Panel::quickProduct) {
        // Guarded, since the dialog's callback may come when the sale model no longer exists.
        const Sale sale(m_sale.get());
        dialog = new ZeltoConnectedQuickProductView(
            [sale](const QString& name, const QString& sku, int64_t cents, int64_t quantity, int64_t costCents) {
                alive(sale).addQuickProduct(name, sku, cents, quantity, costCents);
            },
            this);
    } else if (route.panel == ZeltoConnectedCounterSheet::Panel::linkedOrder) {
        ZeltoConnectedOrderWorkspace::Inputs pane;
        // The route's resume value means something different per panel: an order's document id
        // here, a folio for the kiosk window, a table account for the serve panel.
        pane.documentID = route.resume.value_or(QString());
        pane.scope = m_scope;
        pane.account = &m_account;
        pane.transport = &ZeltoConnectedAccountTransport::of(m_account);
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
        // Null when the register has no printer.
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
        // The remaining case is the quick-number bar. The lookup and the order id are captured by
        // value, so the bar keeps those of the moment it opened.
        const ZeltoConnectedQuickNumberLookup lookup{&m_account, m_scope, m_context, m_sale.get(), m_quickNumbers};
        dialog = new ZeltoQuickNumberBar(
            [lookup, orderID = m_state.counterSheet->orderID](int64_t number) {
                return ZeltoConnectedQuickNumberLookup::lookup(lookup, number, orderID);
            },
            this);
    }
    dialog->setProperty("sheetID", wanted);
    // A view that named itself keeps its name; the common one is only a fallback.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("zelto-connected-counter-sheet"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the dialog opens, because the finished handler acts only for the dialog held
    // here.
    m_sheet = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_sheet != dialog)
            return;
        // Both are cleared before the state changes, so that showCounterSheet, run again for a
        // queued order, finds no old dialog to close. Closing the kiosk sheet with an order queued
        // thus leads straight to that order's sheet.
        m_sheet = nullptr;
        m_sheetID.clear();
        setCounterSheet(std::nullopt);
    });
    // Window-modal and returns at once, so live events and polling go on while the sheet is up.
    dialog->open();
}

QDialog* ZeltoConnectedRegisterWorkspace::servePanel(const std::optional<QString>& resumeAccount)
{
    // The reads here depend on the account alone, so they guard it rather than the workspace, as
    // kioskOrders does.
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
    // Shared with the panel, and null when no operator could be named.
    in.discountClient = m_discounts;
    // Left unset when the sale cannot take a table now, judged once as the panel is built.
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
    // An account asked for wins over the sale's own. With table A in the sale and B asked for, the
    // panel opens on B while checkoutAccountID still names A.
    in.resumeAccountID = resumeAccount ? resumeAccount : m_sale->serveAccountID();
    // Asked anew at each call, so the panel follows the window's phase; a workspace already gone
    // counts as inactive.
    in.isActive = [self] { return self && self->scenePhase() == Qt::ApplicationActive; };
    in.timeZone = ZeltoTimeZone::branch(m_context.tenant.timezone.value_or(QString()));
    return new ZeltoConnectedServeView(std::move(in), m_clock, m_printer.data(), this);
}

void ZeltoConnectedRegisterWorkspace::validateQuickNumberOrder(const QUuid& orderID) const
{
    // The bundle is made from the members at each call, so a quick-number store set later is used
    // here, whereas an open bar keeps the one it was given.
    ZeltoConnectedQuickNumberLookup{&m_account, m_scope, m_context, m_sale.get(), m_quickNumbers}.validate(orderID);
}

QCoro::Task<ZeltoQuickNumberItem> ZeltoConnectedRegisterWorkspace::lookupQuickNumber(int64_t number,
                                                                                     const QUuid& orderID) const
{
    return ZeltoConnectedQuickNumberLookup::lookup(
        {&m_account, m_scope, m_context, m_sale.get(), m_quickNumbers}, number, orderID);
}

/*
 * Builds and drives the window of the local register: a toolbar over a sidebar and a detail area,
 * which shows either the permanent selling area or one operation pane. What the user does reaches
 * the ZeltoDemoRegister through perform() or through the callbacks of a pane or sheet; its
 * stateChanged signal then runs refresh(), which hands the new state back to the widgets. The
 * sheet, the clear confirmation and the failure alert each have a state member beside their dialog
 * pointer, and the guide and the quick number bar hold back according to those state members. A
 * write by another instance is looked for when the window is activated and before a sheet is
 * presented; the failure alert can then lead to a reload, and to an offer to keep an order the
 * reload dropped.
 */
#include "app/ZeltoWindow.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/cash/ZeltoConnectedCashReportPanel.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "domain/ZeltoTotals.h"
#include "entry/ZeltoQuickNumberBar.h"
#include "entry/store/ZeltoQuickNumbers.h"
#include "local/ZeltoCashClosureDetails.h"
#include "local/ZeltoCashView.h"
#include "local/ZeltoCatalogView.h"
#include "local/ZeltoCheckoutView.h"
#include "local/ZeltoCustomerDetail.h"  // ZeltoCustomersView.h needs it complete
#include "local/ZeltoCustomerEditor.h"
#include "local/ZeltoCustomersView.h"
#include "local/ZeltoDemoOperatorProfile.h"
#include "local/ZeltoOrderDetailsSheet.h"
#include "local/ZeltoOrderInspector.h"
#include "local/ZeltoPickerSheet.h"
#include "local/ZeltoProductSheet.h"
#include "local/ZeltoSalesView.h"
#include "local/engine/ZeltoDemoRegister.h"
#include "local/engine/ZeltoScanInput.h"
#include "local/inventory/ZeltoInventoryView.h"
#include "local/quotes/ZeltoDemoDiscountApprovalSheet.h"
#include "local/quotes/ZeltoDemoQuotesView.h"
#include "printing/ZeltoPrinterRouteSymbol.h"
#include "printing/ZeltoReceiptFile.h"
#include "printing/ZeltoReceiptPDF.h"
#include "printing/ZeltoReceiptView.h"
#include "printing/ZeltoSystemPrint.h"
#include "printing/ZeltoThermalCashClose.h"
#include "platform/ZeltoSettings.h"
#include "support/guide/ZeltoGuideHost.h"
#include "support/help/ZeltoConnectedSupportView.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoBranchClock.h"
#include "ui/ZeltoRegisterShiftBadge.h"
#include "ui/ZeltoRegisterStatusToolbar.h"
#include "ui/ZeltoWorkspacePopover.h"
#include "ui/ZeltoWorkspaceToolbarGroup.h"
#include "ui/ZeltoOndravelGratisBadge.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoPOSSidebar.h"
#include "ui/ZeltoSellingLayout.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoSettingsNavigation.h"
#include "ui/ZeltoStartupView.h"
#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWorkspacePanel.h"

namespace {

const QString kRegisterName = QStringLiteral("Caja 01");
// One message serves three cases: the register has moved on to another order, the window is gone,
// or the store is gone by the time a quick number is answered.
const QString kOrderChanged = QStringLiteral("Cambió la orden. Abre de nuevo Agregar por número.");

// A quick number is resolved and added in separate steps, and the order can be replaced between
// them. Comparing ids keeps a quantity out of an order the bar was not opened for; lines changed
// within the same order do not matter here.
void requireOrder(const ZeltoDemoRegister& store, const QUuid& orderID)
{
    if (store.state().order.id != orderID)
        throw ZeltoError::invalid(kOrderChanged);
}


// The operator's picture in the workspace popover.
QLabel* operatorPicture(const QColor& ink)
{
    QPixmap picture(42, 42);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF(3, 3, 36, 36));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(15, 9, 12, 12));
    // Qt counts angles in sixteenths of a degree, so 180 * 16 is the upper half of the ellipse:
    // shoulders from y 23 to 33, inside the disc that ends at 39. The full ellipse would reach y
    // 43, past the disc and the pixmap.
    painter.drawPie(QRectF(9, 23, 24, 20), 0, 180 * 16);
    // Painting ends before the label takes the pixmap, so the label holds the finished picture and
    // no painter is still active on it.
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->setFixedSize(42, 42);
    return label;
}

// The local register answers at once; the bar awaits every register alike.
QCoro::Task<ZeltoQuickNumberItem> resolvedNow(QPointer<ZeltoWindow> window, QUuid orderID, int64_t number)
{
    // The QPointer is null once the window is destroyed. This throw, like one from
    // resolveQuickNumber(), is kept in the task and surfaces where the caller awaits it, not where
    // the task is made. The parameters are values so that the coroutine owns what it reads.
    if (!window)
        throw ZeltoError::invalid(kOrderChanged);
    co_return window->resolveQuickNumber(orderID, number);
}

}  // namespace

// The widgets are made before the store is connected: refresh() uses the toolbar labels and the
// catalog without null checks, so makeToolbar() and makeSellingArea() have to come before the
// first refresh and before stateChanged can call it.
ZeltoWindow::ZeltoWindow(std::shared_ptr<ZeltoDemoRegister> store, ZeltoSettingsStore& settings,
                         ZeltoThermalPrinter& printer, bool uiTesting, Action onSwitchMode, Action onConnected,
                         QWidget* parent)
    : QWidget(parent),
      m_store(std::move(store)),
      m_settings(settings),
      m_printer(printer),
      m_uiTesting(uiTesting),
      m_onSwitchMode(std::move(onSwitchMode)),
      m_onConnected(std::move(onConnected))
{
    setObjectName(QStringLiteral("zelto-local-window"));
    // paintEvent() fills the whole window itself, so a palette fill beneath it would not be seen.
    setAutoFillBackground(false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(makeToolbar());

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_sidebar = new ZeltoPOSSidebar(this);
    connect(m_sidebar, &ZeltoPOSSidebar::sectionChosen, this, [this](ZeltoSection chosen) { setSelection(chosen); });
    connect(m_sidebar, &ZeltoPOSSidebar::settingsRequested, this, [this] {
        // Looked up at the click, so a handler set after construction is used; without one the
        // sidebar's settings entry does nothing.
        if (m_openSettings)
            m_openSettings();
    });
    body->addWidget(m_sidebar);

    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("zelto-local-detail"));
    m_detail = new QStackedLayout(detail);
    m_sellingArea = makeSellingArea();
    m_detail->addWidget(m_sellingArea);
    body->addWidget(detail, 1);
    root->addLayout(body, 1);

    QStringList arguments = QCoreApplication::arguments();
    // The guide is given an argument list and not m_uiTesting, so a window built for testing in a
    // process started without the flag adds it here. The check keeps it from being listed twice.
    if (m_uiTesting && !ZeltoSettings::isUITesting(arguments))
        arguments.append(QString::fromLatin1(ZeltoSettings::kUITestingArgument));
    // The guide reads and changes the section through these two callbacks, so its moves go through
    // setSelection() exactly as a click in the sidebar does.
    m_guide = new ZeltoGuideHost(
        this, m_store->isFreeLocal() ? ZeltoGuideMode::local : ZeltoGuideMode::demonstration, m_settings, arguments,
        [this] { return section(); }, [this](ZeltoSection chosen) { setSelection(chosen); });

    connect(m_store.get(), &ZeltoDemoRegister::stateChanged, this, &ZeltoWindow::refresh);
    // The state the store already holds sends no signal, so the first fill is made by hand.
    // showSection() and updateGuide() likewise give the sidebar, the detail area and the guide
    // their starting values.
    refresh();
    showSection();
    updateGuide();
}

// Answers from the state members and not from the dialogs. The guide host keeps the last value it
// was told, so code that changes one of these three has to call updateGuide() afterwards.
bool ZeltoWindow::guideCanPresent() const
{
    return !m_sheet && !m_showClearConfirmation && !m_failure;
}

void ZeltoWindow::updateGuide()
{
    if (m_guide)
        m_guide->setCanPresent(guideCanPresent());
}

// Left to QWidget's destructor, the child widgets would be deleted after this class's members,
// m_store among them, are gone. Deleting them here keeps the window's hold on the store until the
// last of them is destroyed.
ZeltoWindow::~ZeltoWindow()
{
    if (m_navigation)
        m_navigation->hide(m_store.get());
    // The panes and sheets read the store until they go: they go first.
    // None of their last signals reaches this half-destroyed window.
    m_workspacePopover = nullptr;
    // A copy, because deleting a child takes it out of the live list. All children are
    // disconnected before the first is deleted, so the end of one cannot signal this window
    // through another; lambdas connected with this as their context are cut as well.
    const QObjectList owned = children();
    for (QObject* child : owned)
        child->disconnect(this);
    // Children that are not widgets, such as the root layout, are left to QWidget's own
    // destructor.
    for (QObject* child : owned)
        if (child->isWidgetType())
            delete child;
}

// Only the toolbar's clock is switched in place. Panes and sheets take *m_clock when they are
// made, so one already open is not told of the change. The pointer is kept, so the clock has to
// outlive its use here.
void ZeltoWindow::setClock(ZeltoClock& clock)
{
    m_clock = &clock;
    m_branchClock->setClock(clock);
}

QWidget* ZeltoWindow::makeToolbar()
{
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("zelto-local-toolbar"));
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(12);

    // Navigation: the wordmark and the workspace button, then the shift badge.
    m_workspaceButton = new QToolButton(toolbar);
    ZeltoAccessibility::identify(m_workspaceButton, QStringLiteral("zelto-local-workspace"));
    m_workspaceButton->setToolTip(QStringLiteral("Espacio de trabajo"));
    m_workspaceButton->setAutoRaise(true);
    connect(m_workspaceButton, &QToolButton::clicked, this, [this] { setShowWorkspace(!m_showWorkspace); });
    row->addWidget(zeltoWorkspaceToolbarGroup(m_workspaceButton, toolbar));

    m_shiftBadge = new ZeltoRegisterShiftBadge(toolbar);
    ZeltoAccessibility::identify(m_shiftBadge, QStringLiteral("zelto-local-shift"));
    connect(m_shiftBadge, &QToolButton::clicked, this, [this] { setSelection(ZeltoSection::cash); });
    row->addWidget(m_shiftBadge);
    row->addSpacing(10);
    row->addStretch(1);

    // Status: the printer route symbol, the mode label, then the branch
    // clock in Mexican Spanish and in the zone every list, receipt and
    // ticket of this register uses, so the toolbar never disagrees with them.
    m_modeLabel = new QLabel;
    m_modeLabel->setObjectName(QStringLiteral("zelto-local-mode"));
    m_modeLabel->setToolTip(QStringLiteral("Guardado en este equipo"));
    m_modeLabel->setForegroundRole(QPalette::PlaceholderText);
    auto* status = new ZeltoRegisterStatusToolbar(new ZeltoPrinterRouteSymbol(m_printer), m_modeLabel, *m_clock,
                                                  QString::fromUtf8(ZeltoTimeZone::local().id()), std::nullopt,
                                                  toolbar);
    m_branchClock = &status->clock();
    row->addWidget(status);

    // Primary action: the operator menu, kept visible.
    m_operatorProfile = new ZeltoDemoOperatorProfile(
        *m_store,
        [this](ZeltoDemoOperatorRole role) { perform([this, role] { m_store->changeDemoOperator(role); }); },
        [this](QMenu* menu) { addOperatorActions(menu); }, toolbar);
    // Fixed horizontally, so a narrow window takes the width from the stretch and the other items
    // before it takes any from the operator menu.
    m_operatorProfile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_operatorProfile);
    return toolbar;
}

QWidget* ZeltoWindow::makeSellingArea()
{
    const ZeltoDemoState& state = m_store->state();
    m_catalog = new ZeltoCatalogView(
        state.catalog, state.order.lines,
        // By copy: the pane's own tiles are replaced while the store publishes.
        [this](const QString& productID) { perform([this, id = productID] { m_store->add(id, 1); }); },
        [this](const QString& productID, int64_t quantity) {
            // Not wrapped in perform(), unlike the callback for a single article: an error from
            // add() goes back to the catalog that called and raises no alert of the window. The id
            // is copied for the same reason as above.
            const QString id = productID;
            m_store->add(id, quantity);
        },
        [this](const QString& text) { return openScannedOrder(text); },
        [this] { setSheet(ZeltoSheet::of(ZeltoSheet::Kind::product)); }, [this] { requestQuickNumber(); },
        m_store->allowsOutOfStockInCurrentOrder(), m_settings, m_uiTesting);

    using Kind = ZeltoSheet::Kind;
    // Callbacks that need more input open a sheet or the confirmation; holding the order acts at
    // once through perform(). The last callback lends perform() to the column, so its own
    // operations report failures in the same alert.
    m_orderColumn = new ZeltoOrderInspector(
        *m_store, [this] { setSheet(ZeltoSheet::of(Kind::customer)); },
        [this](const ZeltoOrderLine& line) { setSheet(ZeltoSheet::editLine(line)); },
        [this] { setSheet(ZeltoSheet::of(Kind::order)); }, [this] { setSheet(ZeltoSheet::of(Kind::quotes)); },
        [this] { setSheet(ZeltoSheet::of(Kind::discountApproval)); }, [this] { setShowClearConfirmation(true); },
        [this] { perform([this] { m_store->holdOrder(); }); }, [this] { setSheet(ZeltoSheet::of(Kind::held)); },
        [this](ZeltoPayment::Method method) { setSheet(ZeltoSheet::checkout(method)); },
        [this] {
            // Led from the order to open a shift: the cash pane opens on
            // its "Abrir turno".
            setSelection(ZeltoSection::cash);
            // makeOperationPane() fills m_cashView inside setSelection(), so this has to come
            // after it.
            if (m_cashView)
                m_cashView->focusNextStep();
        },
        [this](const std::function<void()>& operation) { perform(operation); });
    m_sellingLayout = new ZeltoSellingLayout(m_catalog, m_orderColumn, m_showOrder, this);
    m_sellingLayout->setObjectName(QStringLiteral("zelto-local-selling"));
    connect(m_sellingLayout, &ZeltoSellingLayout::catalogReflectionsChanged, this,
            &ZeltoWindow::setCatalogReflections);
    return m_sellingLayout;
}

// Returns a new pane for the section, or null for register_, whose selling area is permanent and
// is shown by showSection(). The sales and cash panes are also kept in members because refresh()
// and the order column reach them later.
QWidget* ZeltoWindow::makeOperationPane(ZeltoSection section)
{
    ZeltoDemoRegister& store = *m_store;
    switch (section) {
    case ZeltoSection::register_:
        break;
    case ZeltoSection::sales: {
        // cancelSale() is called without perform(), so a refusal is thrown back into the sales
        // pane that asked for the cancellation.
        auto* pane = new ZeltoSalesView(
            store.state().sales, [this](const ZeltoSale& sale) { setSheet(ZeltoSheet::receipt(sale)); },
            [this](const QUuid& saleID, const QString& reason) { m_store->cancelSale(saleID, reason); },
            store.canCancelSales(), nullptr, *m_clock);
        m_salesView = pane;
        return pane;
    }
    case ZeltoSection::cash: {
        m_cashView = new ZeltoCashView(store, [this](const ZeltoShift& shift, const QString& reportName, QWidget* parent) {
            return cashReport(shift, reportName, parent);
        });
        return m_cashView;
    }
    case ZeltoSection::inventory:
        // The quick number store is handed over as it is now; one set later through
        // setQuickNumbers() reaches the inventory pane that is built next.
        return new ZeltoInventoryView(store, m_quickNumberStore);
    case ZeltoSection::customers:
        return new ZeltoCustomersView(
            store,
            [this](const ZeltoCustomer& chosen) {
                // Copied because selectCustomer() changes the store, and the customers pane may
                // replace the list that chosen refers to before the call returns.
                const ZeltoCustomer customer = chosen;
                // The window moves to the register only when the customer was taken; after a
                // failure the customers pane stays under the alert.
                if (perform([&] { m_store->selectCustomer(customer); }))
                    setSelection(ZeltoSection::register_);
            },
            [this](const ZeltoSale& sale) { setSheet(ZeltoSheet::receipt(sale)); });
    case ZeltoSection::support: {
        // Without a loader or a tickets client: only the invitation to
        // connect, through onConnected when the window has it.
        ZeltoConnectedSupportView::Inputs support;
        support.onConnect = m_onConnected;
        auto* view = new ZeltoConnectedSupportView(std::move(support));
        // This pane is made anew at each visit, so its guide button is handed to the guide each
        // time.
        if (m_guide)
            m_guide->addEntryButton(view->guideButton());
        return view;
    }
    }
    return nullptr;
}

void ZeltoWindow::setSelection(std::optional<ZeltoSection> selection)
{
    // Read before m_selection changes. The code field takes the focus only on the way back from
    // another section; choosing the register while it is already shown leaves the focus where it
    // is.
    const bool toSelling = section() != ZeltoSection::register_;
    m_selection = selection;
    showSection();
    if (toSelling && section() == ZeltoSection::register_)
        m_catalog->focusCode();
}

void ZeltoWindow::setCatalogReflections(const ZeltoCatalogReflectionColors& colors)
{
    // Kept as well as passed on, because the sidebar drops the colours while an operation pane is
    // up and needs them again when the selling area returns.
    m_catalogReflections = colors;
    m_sellingLayout->setCatalogReflections(colors);
    showSidebarReflections();
}

void ZeltoWindow::showSidebarReflections()
{
    // The sidebar takes the catalog's colours only while the catalog is
    // beside it.
    const bool selling = !m_selection || m_selection == ZeltoSection::register_;
    m_sidebar->setCatalogReflections(selling ? m_catalogReflections : ZeltoCatalogReflectionColors());
}

// Brings the sidebar, the detail area and the shift badge in line with m_selection. Going from
// sales to cash removes the sales panel and builds a cash one; choosing cash again finds a panel
// whose m_operationSection is equal, and builds nothing.
void ZeltoWindow::showSection()
{
    const ZeltoSection shown = section();
    m_sidebar->setSelection(m_selection);
    showSidebarReflections();
    // A pane is made afresh each time its section is chosen and kept while
    // the section stays chosen.
    if (m_operationPanel && m_operationSection != shown) {
        m_detail->removeWidget(m_operationPanel);
        // Deleted later and not at once, because the change of section can come from inside this
        // very panel, as when a customer is chosen for the order. Its callback has to return
        // before the panel goes.
        m_operationPanel->deleteLater();
        m_operationPanel = nullptr;
        m_operationSection.reset();
    }
    if (shown == ZeltoSection::register_) {
        // Enabled again here because setSelection() puts the focus in the code field right after,
        // and a disabled widget cannot take it.
        m_sellingArea->setEnabled(true);
        m_detail->setCurrentWidget(m_sellingArea);
    } else {
        if (!m_operationPanel) {
            // The pane is not null here: register_ is the one section makeOperationPane() answers
            // with null, and it took the branch above.
            QWidget* panel = zeltoWorkspacePanel(makeOperationPane(shown), this);
            // Set on the panel as a whole, so the widgets in it inherit the register's accent for
            // selections and links. It is chosen for the light or dark look at the time the panel
            // is built.
            QPalette tinted = panel->palette();
            const QColor accent = ZeltoRegisterStyle::accent(ZeltoRegisterStyle::isDark(this));
            tinted.setColor(QPalette::Highlight, accent);
            tinted.setColor(QPalette::Link, accent);
            panel->setPalette(tinted);
            m_operationPanel = panel;
            m_operationSection = shown;
            m_detail->addWidget(panel);
        }
        // The selling area stays, out of sight, out of reach and disabled,
        // so the catalog keeps its search and scan state.
        m_detail->setCurrentWidget(m_operationPanel);
        m_sellingArea->setEnabled(false);
    }
    m_shiftBadge->setVisible(shown == ZeltoSection::register_);
}

void ZeltoWindow::setShowOrder(bool show)
{
    m_showOrder = show;
    m_sellingLayout->setShowsOrder(show);
}

// Runs on each stateChanged. The catalog is updated even while an operation pane covers it, so it
// is current when it comes back; the sales pane and the workspace popover are updated only while
// they exist. Panes that were given the store itself, such as the cash pane, are not touched here.
void ZeltoWindow::refresh()
{
    const ZeltoDemoState& state = m_store->state();
    zeltoSetWorkspaceToolbarLabel(m_workspaceButton, businessTitle() + QStringLiteral(" · ") + kRegisterName);
    m_shiftBadge->setStatus(state.activeShift ? ZeltoRegisterShiftStatus::open : ZeltoRegisterShiftStatus::closed);
    m_modeLabel->setText(modeTitle());
    // Whether articles without stock may be sold is asked again each time, since the answer
    // belongs to the current order and can change with it.
    m_catalog->setInputs(state.catalog, state.order.lines, m_store->allowsOutOfStockInCurrentOrder());
    if (m_salesView) {
        m_salesView->setSales(state.sales);
        m_salesView->setCanCancel(m_store->canCancelSales());
    }
    if (m_workspacePopover)
        presentWorkspace();
    // The pickers list what the document holds now.
    if (auto* picker = qobject_cast<ZeltoPickerSheet*>(m_sheetDialog.data()))
        picker->refresh();
}

void ZeltoWindow::addOperatorActions(QMenu* menu)
{
    QAction* switchMode = menu->addAction(m_store->isFreeLocal() ? QStringLiteral("Abrir demostración")
                                                                  : QStringLiteral("Abrir Zelto Ondravel · Gratis"));
    switchMode->setObjectName(QStringLiteral("zelto-local-switch-mode"));
    connect(switchMode, &QAction::triggered, this, [this] {
        if (m_onSwitchMode)
            m_onSwitchMode();
    });
    // This entry and the next are listed only when their action is set, so their handlers call it
    // unchecked. The switch entry above is listed regardless and checks at the click.
    if (m_onConnected) {
        QAction* connected = menu->addAction(QStringLiteral("Abrir Cuenta conectada"));
        connected->setObjectName(QStringLiteral("zelto-local-open-connected"));
        connect(connected, &QAction::triggered, this, [this] { m_onConnected(); });
    }
    if (m_onManageLocal) {
        QAction* manage = menu->addAction(QStringLiteral("Respaldos y negocio local…"));
        manage->setObjectName(QStringLiteral("zelto-local-manage"));
        connect(manage, &QAction::triggered, this, [this] { m_onManageLocal(); });
    }
    if (section() == ZeltoSection::register_) {
        menu->addSeparator();
        QAction* toggle =
            menu->addAction(m_showOrder ? QStringLiteral("Ocultar orden") : QStringLiteral("Mostrar orden"));
        toggle->setObjectName(QStringLiteral("zelto-local-toggle-order"));
        connect(toggle, &QAction::triggered, this, [this] { setShowOrder(!m_showOrder); });
    }
}

// Runs a change and turns a thrown error into the failure alert. The result tells the caller
// whether to go on: reloadFromFile() stops on false. ZeltoError is caught first for its own
// description; a thrown value that is neither of the two types passes through to the caller.
bool ZeltoWindow::perform(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const ZeltoError& error) {
        setFailure(error.description());
    } catch (const std::exception& error) {
        setFailure(ZeltoDescribedError::shown(error));
    }
    return false;
}

// One alert serves successive failures: a new message replaces the text of the box already up. The
// exception is a store changed elsewhere while the open box has no reload button; that box is
// dropped and a new one is built with the button.
void ZeltoWindow::setFailure(const QString& message)
{
    m_failure = message;
    updateGuide();
    if (m_failureAlert && m_store->changedElsewhere()
        && !m_failureAlert->findChild<QPushButton*>(QStringLiteral("zelto-local-reload"))) {
        // The way back needs a new alert: buttons of an open one stay as
        // they were drawn.
        QMessageBox* old = m_failureAlert;
        // Let go and disconnected before it is hidden, so the old box's handler cannot reset
        // m_failure, which already holds the new message.
        m_failureAlert = nullptr;
        old->disconnect(this);
        old->hide();
        old->deleteLater();
    }
    if (!m_failureAlert) {
        auto* alert = new QMessageBox(this);
        alert->setObjectName(QStringLiteral("zelto-local-failure"));
        alert->setWindowModality(Qt::WindowModal);
        alert->setIcon(QMessageBox::Warning);
        alert->setWindowTitle(QStringLiteral("Revisa la operación"));
        alert->setText(QStringLiteral("Revisa la operación"));
        QPushButton* accept = alert->addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
        accept->setObjectName(QStringLiteral("zelto-local-failure-accept"));
        alert->setDefaultButton(accept);
        // Escape counts as accepting even when the reload button becomes the default below, so
        // dismissing the alert that way does not replace the document.
        alert->setEscapeButton(accept);
        QPushButton* reload = nullptr;
        if (m_store->changedElsewhere()) {
            reload = alert->addButton(QStringLiteral("Volver a abrir la caja"), QMessageBox::ActionRole);
            reload->setObjectName(QStringLiteral("zelto-local-reload"));
            alert->setDefaultButton(reload);
        }
        // However the alert goes away, the failure goes with it.
        connect(alert, &QMessageBox::finished, this, [this, alert, reload] {
            if (m_failureAlert == alert)
                m_failure.reset();
            updateGuide();
            alert->deleteLater();
            if (reload && alert->clickedButton() == reload)
                reloadFromFile();
        });
        m_failureAlert = alert;
        alert->setInformativeText(message);
        // open() returns at once and runs no nested event loop; the answer arrives in the finished
        // handler above. The other dialogs of this window are opened the same way.
        alert->open();
        return;
    }
    m_failureAlert->setInformativeText(message);
}

// Replaces the register's state with the stored one. An order that had lines, and that
// holdsOrder() does not find afterwards, is offered back; an empty one goes without a question.
void ZeltoWindow::reloadFromFile()
{
    // A copy and not a reference: reload() replaces the state this is read from, and the
    // comparison below needs the order as it was.
    const ZeltoOrder before = m_store->state().order;
    // Sheets and confirmations were drawn from the document being replaced.
    setSheet(std::nullopt);
    setShowClearConfirmation(false);
    // When the reload fails, perform() has already reported why, and no order is offered.
    if (!perform([this] { m_store->reload(); }))
        return;
    if (!before.lines.empty() && !m_store->holdsOrder(before.id))
        offerLostOrder(before);
}

// Returns true when the store notices a write by another instance, with the failure already
// reported. setSheet() relies on that answer to drop the sheet it was about to present.
bool ZeltoWindow::followOtherWrites()
{
    if (!m_store->noticeOtherWrite())
        return false;
    setFailure(ZeltoDemoRepository::changedElsewhere().description());
    return true;
}

// ActivationChange arrives when the window loses activation as well as when it gains it;
// isActiveWindow() limits the check to the gain.
void ZeltoWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A sheet or the confirmation up has the front; the check waits until
    // they close and the window has it again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_sheetDialog && !m_clearConfirmation)
        followOtherWrites();
}

void ZeltoWindow::offerLostOrder(const ZeltoOrder& order)
{
    if (m_lostOrderAlert)
        m_lostOrderAlert->deleteLater();
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("zelto-local-lost-order"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    const QString title = QStringLiteral("La orden %1 no se guardó").arg(order.folio());
    alert->setWindowTitle(title);
    alert->setText(title);
    alert->setInformativeText(QStringLiteral("Otra instancia de Zelto cambió la caja antes de guardarla. "
                                             "Puedes conservarla en Órdenes en espera."));
    QPushButton* keep = alert->addButton(QStringLiteral("Conservar en espera"), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("zelto-local-keep-lost-order"));
    QPushButton* discard = alert->addButton(QStringLiteral("Descartar orden"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("zelto-local-discard-lost-order"));
    // Enter keeps the order, while Escape counts as discarding it.
    alert->setDefaultButton(keep);
    alert->setEscapeButton(discard);
    // The order is captured by value: open() returns at once, and the caller's copy is gone long
    // before the user answers.
    connect(alert, &QMessageBox::finished, this, [this, alert, keep, order] {
        alert->deleteLater();
        if (alert->clickedButton() == keep)
            perform([this, &order] { m_store->recoverOrder(order); });
    });
    m_lostOrderAlert = alert;
    alert->open();
}

void ZeltoWindow::setShowWorkspace(bool show)
{
    if (show == m_showWorkspace)
        return;
    m_showWorkspace = show;
    if (show) {
        presentWorkspace();
    } else if (m_workspacePopover) {
        QFrame* popover = m_workspacePopover;
        // Cleared before hide(), which sends the Hide event eventFilter() watches for. With the
        // member still set, the filter would take this for a close from outside and do the same
        // cleanup again.
        m_workspacePopover = nullptr;
        popover->hide();
        popover->deleteLater();
    }
}

void ZeltoWindow::presentWorkspace()
{
    const bool dark = ZeltoRegisterStyle::isDark(this);
    if (m_workspacePopover) {
        // Redrawn in place with what the store says now.
        QFrame* old = m_workspacePopover;
        // Cleared before hide() here too: otherwise eventFilter() would set m_showWorkspace to
        // false during a mere redraw, and the next click on the workspace button would open the
        // popover instead of closing it.
        m_workspacePopover = nullptr;
        old->hide();
        old->deleteLater();
    }
    QFrame* popover = ZeltoWorkspacePopover::make(this, QStringLiteral("zelto-local-workspace-popover"),
                                                  m_workspaceButton->toolTip());
    // The cast holds only as long as ZeltoWorkspacePopover::make() gives its popover a
    // QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(popover->layout());

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(11);
    header->addWidget(operatorPicture(palette().color(QPalette::PlaceholderText)), 0, Qt::AlignVCenter);
    auto* who = new QVBoxLayout;
    who->setSpacing(4);
    auto* name = new QLabel(m_store->cashOperatorName());
    name->setObjectName(QStringLiteral("zelto-local-workspace-operator"));
    name->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    auto* role = new QLabel(roleTitle());
    role->setObjectName(QStringLiteral("zelto-local-workspace-role"));
    role->setForegroundRole(QPalette::PlaceholderText);
    who->addWidget(name);
    who->addWidget(role);
    header->addLayout(who);
    header->addStretch(1);
    column->addLayout(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* form = new QFormLayout;
    form->setContentsMargins(16, 16, 16, 16);
    // Its own gap: a form inherits the popover column's spacing of 0, which
    // glued "Sucursal" to its value.
    form->setHorizontalSpacing(12);
    auto* mode = new QHBoxLayout;
    mode->setSpacing(6);
    mode->addWidget(new QLabel(modeTitle()));
    if (m_store->isFreeLocal())
        mode->addWidget(zeltoOndravelGratisBadge(dark));
    mode->addStretch(1);
    form->addRow(QStringLiteral("Modo"), mode);
    form->addRow(QStringLiteral("Sucursal"), new QLabel(businessTitle()));
    form->addRow(QStringLiteral("Caja"), new QLabel(kRegisterName));
    column->addLayout(form);

    // Closing by a click elsewhere or Escape ends the popover's state too.
    popover->installEventFilter(this);
    // Stored before the popover is shown, since eventFilter() recognises only the one held in this
    // member.
    m_workspacePopover = popover;
    ZeltoWorkspacePopover::showBelow(popover, m_workspaceButton);
}

// Only the popover in m_workspacePopover counts, because the window clears that member before
// closing one itself. The popover is deleted later, as it is still in the middle of handling its
// own Hide event.
bool ZeltoWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_workspacePopover && event->type() == QEvent::Hide) {
        QFrame* popover = m_workspacePopover;
        m_workspacePopover = nullptr;
        m_showWorkspace = false;
        popover->deleteLater();
    }
    return QWidget::eventFilter(watched, event);
}

void ZeltoWindow::setShowClearConfirmation(bool show)
{
    if (show == m_showClearConfirmation)
        return;
    m_showClearConfirmation = show;
    if (show) {
        presentClearConfirmation();
    } else if (m_clearConfirmation) {
        QMessageBox* box = m_clearConfirmation;
        // Cleared first, so that the box's finished handler, should it still run, finds another
        // value and leaves the state alone.
        m_clearConfirmation = nullptr;
        box->hide();
        box->deleteLater();
    }
    updateGuide();
}

void ZeltoWindow::presentClearConfirmation()
{
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("zelto-local-clear-confirmation"));
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(QStringLiteral("¿Vaciar la orden?"));
    box->setText(QStringLiteral("¿Vaciar la orden?"));
    QPushButton* clear = box->addButton(QStringLiteral("Vaciar orden"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("zelto-local-clear-order"));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("zelto-local-clear-cancel"));
    // Cancel is both the default and the escape button: Enter as the box opens, and Escape, leave
    // the order as it is.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        const bool cleared = box->clickedButton() == clear;
        // Only the box still held may reset the state; one that was already let go no longer
        // speaks for it.
        if (m_clearConfirmation == box) {
            m_clearConfirmation = nullptr;
            m_showClearConfirmation = false;
        }
        box->deleteLater();
        updateGuide();
        // The order is cleared after the confirmation's state is reset: perform() may raise a
        // failure alert, and the confirmation must not still count as open by then.
        if (cleared)
            perform([this] { m_store->clearOrder(); });
    });
    m_clearConfirmation = box;
    box->open();
}

// Opens, replaces or, with nullopt, closes the window's one sheet. Asking for a sheet with the id
// of the one already open keeps its dialog, and with it whatever was entered there; only m_sheet
// takes the new value.
void ZeltoWindow::setSheet(std::optional<ZeltoSheet> sheet)
{
    const bool keep = sheet && m_sheet && m_sheetDialog && sheet->id() == m_sheet->id();
    m_sheet = std::move(sheet);
    if (keep)
        return;
    if (m_sheetDialog) {
        // Replaced: the old sheet goes without clearing the new value.
        QDialog* old = m_sheetDialog;
        m_sheetDialog = nullptr;
        old->disconnect(this);
        old->hide();
        // The replaced sheet may be the one asking, as when the customer picker opens the editor
        // for a new customer, so it is deleted only after its callback has returned.
        old->deleteLater();
    }
    // A sheet drawn from a document another instance replaced would only
    // fail at its end: the alert and its way back come instead.
    if (m_sheet && followOtherWrites())
        m_sheet.reset();
    if (m_sheet)
        presentSheet();
    updateGuide();
}

void ZeltoWindow::presentSheet()
{
    // The reference to *m_sheet is good only during this call, as a later setSheet() overwrites
    // it. Callbacks that need something from the sheet description therefore capture their own
    // copy.
    QDialog* dialog = sheetContent(*m_sheet);
    dialog->setProperty("zeltoSheetID", m_sheet->id());
    dialog->setWindowModality(Qt::WindowModal);
    // A sheet that closes itself leaves the window without a sheet.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_sheetDialog == dialog) {
            m_sheetDialog = nullptr;
            m_sheet.reset();
        }
        dialog->deleteLater();
        updateGuide();
    });
    m_sheetDialog = dialog;
    dialog->open();
}

// Makes the dialog for one kind of sheet without opening it. The callbacks that change the store
// here do not use perform(): a refusal is thrown into the sheet that asked and raises no alert of
// the window.
QDialog* ZeltoWindow::sheetContent(const ZeltoSheet& sheet)
{
    ZeltoDemoRegister& store = *m_store;
    switch (sheet.kind) {
    case ZeltoSheet::Kind::order:
        return new ZeltoOrderDetailsSheet(
            store.state().order,
            [this](const QString& notes, const ZeltoDiscount& discount, const std::optional<ZeltoDate>& saleDate,
                   const std::optional<QString>& discountReason) {
                m_store->editOrder(notes, discount, saleDate, discountReason);
            },
            this);
    case ZeltoSheet::Kind::newCustomer:
        // Created from the order's customer picker: the new customer is
        // chosen for the order at once.
        return new ZeltoCustomerEditor(
            std::nullopt,
            [this](const ZeltoCustomerInput& input) {
                // validated() runs before saveCustomer(), and that before selectCustomer(), so
                // input refused by the first is neither saved nor chosen.
                m_store->selectCustomer(m_store->saveCustomer(input.validated(), std::nullopt));
            },
            this);
    case ZeltoSheet::Kind::line: {
        // A sheet of this kind has to carry its line, as it is read unchecked. The copy lets the
        // callback name the line and compare its price as they were when the sheet opened.
        const ZeltoOrderLine line = *sheet.line;
        return new ZeltoProductSheet(
            line,
            [this, line](const QString&, int64_t quantity, int64_t priceCents) {
                // The price the line was added at is no override of it.
                const std::optional<int64_t> price =
                    priceCents == line.product.priceCents ? std::nullopt : std::optional<int64_t>(priceCents);
                // For a product priced at 2500 cents, a sheet returning 2500 sends no price here,
                // and one returning 2300 sends 2300.
                m_store->editLine(line.id(), quantity, price);
            },
            this);
    }
    case ZeltoSheet::Kind::checkout: {
        auto* checkout = new ZeltoCheckoutView(store, store.state().order, sheet.method, this);
        checkout->setReceiptFactory([this](const ZeltoSale& sale, QWidget* parent) -> QWidget* {
            return new ZeltoReceiptView(sale, true, m_printer, m_uiTesting, parent);
        });
        // Reopening ends this checkout as well: reloadFromFile() begins by closing the open sheet,
        // whose dialog lives on until control is back in the event loop.
        checkout->setReopen([this] { reloadFromFile(); });
        // A sale recorded, the next one starts with a code.
        connect(checkout, &QDialog::finished, this, [this, checkout] {
            // A checkout closed without a sale leaves the focus alone.
            if (checkout->sale())
                m_catalog->focusCode();
        });
        return checkout;
    }
    case ZeltoSheet::Kind::product:
        return new ZeltoProductSheet(
            std::nullopt,
            [this](const QString& name, int64_t quantity, int64_t priceCents) {
                m_store->addQuickProduct(name, priceCents, quantity);
            },
            this);
    case ZeltoSheet::Kind::customer:
        // The rows come from a function and not from a fixed list, so refresh() on an open picker
        // can read the customers again. The last callback swaps this picker for the editor of a
        // new customer.
        return new ZeltoPickerSheet(
            QStringLiteral("Cliente de la orden"),
            std::function<std::vector<ZeltoCustomer>()>([this] { return m_store->state().customers; }),
            std::function<QString(const ZeltoCustomer&)>([](const ZeltoCustomer& row) { return row.id; }),
            std::function<QString(const ZeltoCustomer&)>([](const ZeltoCustomer& row) { return row.name; }),
            std::function<QString(const ZeltoCustomer&)>(
                [](const ZeltoCustomer& row) { return row.email.value_or(QString()); }),
            QStringLiteral("Seleccionar cliente"),
            std::function<void(const ZeltoCustomer&)>(
                [this](const ZeltoCustomer& row) { m_store->selectCustomer(row); }),
            [this] { setSheet(ZeltoSheet::of(ZeltoSheet::Kind::newCustomer)); }, this);
    case ZeltoSheet::Kind::held:
        // The empty function stands where the customer picker has its way to a new customer; held
        // orders can only be picked here. The second text of each row is the order's total, worked
        // out from the row itself.
        return new ZeltoPickerSheet(
            QStringLiteral("Órdenes en espera"),
            std::function<std::vector<ZeltoOrder>()>([this] { return m_store->state().heldOrders; }),
            std::function<QString(const ZeltoOrder&)>(
                [](const ZeltoOrder& row) { return row.id.toString(QUuid::WithoutBraces); }),
            std::function<QString(const ZeltoOrder&)>([](const ZeltoOrder& row) { return row.folio(); }),
            std::function<QString(const ZeltoOrder&)>(
                [](const ZeltoOrder& row) { return ZeltoMoney::formatted(ZeltoTotals(row).totalCents()); }),
            QStringLiteral("Recuperar orden"),
            std::function<void(const ZeltoOrder&)>([this](const ZeltoOrder& row) { m_store->restoreOrder(row.id); }),
            {}, this);
    case ZeltoSheet::Kind::receipt:
        // A sheet of this kind has to carry its sale, since it is read unchecked; the window makes
        // such sheets through ZeltoSheet::receipt(), which takes one.
        return ZeltoReceiptView::sheet(*sheet.sale, m_printer, m_uiTesting, this);
    case ZeltoSheet::Kind::discountApproval:
        return new ZeltoDemoDiscountApprovalSheet(store, std::nullopt, *m_clock, this);
    case ZeltoSheet::Kind::quotes: {
        // Services that open something take a parent to open over. Going through setSheet()
        // instead would close the quotes sheet, as the window holds one sheet at a time.
        ZeltoDemoQuotesView::Services services;
        services.receipt = [this](const ZeltoSale& sale, QWidget* parent) {
            return ZeltoReceiptView::sheet(sale, m_printer, m_uiTesting, parent);
        };
        services.checkoutReceipt = [this](const ZeltoSale& sale, QWidget* parent) -> QWidget* {
            return new ZeltoReceiptView(sale, true, m_printer, m_uiTesting, parent);
        };
        services.reopen = [this] { reloadFromFile(); };
        services.pdf = [](const ZeltoDemoQuote& quote) { return ZeltoReceiptPDF::makeQuote(quote); };
        services.print = [](const QByteArray& pdf, QWidget* parent) { ZeltoSystemPrint::run(pdf, parent); };
        services.save = [](const QByteArray& pdf, const QString& name, QWidget* parent) {
            ZeltoReceiptFile{pdf}.save(parent, name);
        };
        return new ZeltoDemoQuotesView(store, std::move(services), *m_clock, this);
    }
    case ZeltoSheet::Kind::quickNumber:
        // The order's id dates from the moment the bar was requested, not from when a number is
        // entered. If the order is replaced meanwhile, resolving fails with kOrderChanged and does
        // not price the article against the new order.
        return new ZeltoQuickNumberBar(
            [window = QPointer<ZeltoWindow>(this), orderID = sheet.orderID](int64_t number) {
                return resolvedNow(window, orderID, number);
            },
            this);
    }
    // Every kind has its sheet above: a new kind that is not wired there
    // does not build.
    Q_UNREACHABLE();
    return nullptr;
}

namespace {

// The close's ticket from the register as it is when printing: its sales and
// receipt identity.
QCoro::Task<ZeltoThermalCashClose> localCashTicket(std::weak_ptr<ZeltoDemoRegister> store, ZeltoShift shift)
{
    // The report holds only a weak pointer, so an open report does not keep a closed register
    // alive. The lock holds the store while the ticket is being made.
    const std::shared_ptr<ZeltoDemoRegister> open = store.lock();
    if (!open)
        throw ZeltoError::invalid(QStringLiteral("La caja ya no está abierta."));
    const ZeltoCashClosureDetails::TicketIdentity heading = ZeltoCashClosureDetails::ticketIdentity(*open);
    // Filled by position: the order of these seven values has to match the fields of
    // ZeltoThermalCashClose::Identity.
    const ZeltoThermalCashClose::Identity identity{heading.businessName, heading.branchName, heading.registerName,
                                                   heading.operatorName, heading.footer, heading.live,
                                                   heading.demonstration};
    co_return ZeltoThermalCashClose::local(shift, open->state().sales, identity);
}

}  // namespace

// Dresses a local shift as a connected closure so that the connected report panel can show it.
// Without figures from reportClosure() the closure stays at its defaults; with them, the last four
// fields stay empty.
QDialog* ZeltoWindow::cashReport(const ZeltoShift& shift, const QString& reportName, QWidget* parent)
{
    const std::optional<ZeltoCashClosureDetails::ReportClosure> figures = ZeltoCashClosureDetails::reportClosure(shift);
    ZeltoConnectedCashClosure closure;
    if (figures)
        closure = ZeltoConnectedCashClosure{figures->expectedCents, figures->countedCents, figures->differenceCents,
                                            figures->note,          figures->closedAt,     std::nullopt,
                                            std::nullopt,           std::nullopt,          std::nullopt};
    const std::weak_ptr<ZeltoDemoRegister> store = m_store;
    auto* report = new ZeltoConnectedCashReportPanel(
        reportName, closure, std::nullopt, [store, shift] { return localCashTicket(store, shift); }, &m_printer,
        ZeltoTimeZone::local(), parent);
    try {
        // The identity is left empty because only the cash rows of this ticket are used; the one
        // that is printed is made anew by localCashTicket().
        report->setCashRows(ZeltoThermalCashClose::local(shift, m_store->state().sales, {}).cashRows());
    } catch (const ZeltoError&) {
        // Figures out of range: the report keeps its three totals, and the
        // ticket, printed from the same figures, says what is wrong.
    }
    return report;
}

// Returns true only when the text is a folio of a sale in this register, and then shows its
// receipt. Text that is no folio, and a folio without a sale, both give false, which leaves the
// text to the catalog.
bool ZeltoWindow::openScannedOrder(const QString& text)
{
    const std::optional<int64_t> folio = ZeltoScanInput::localFolio(text);
    if (!folio)
        return false;
    for (const ZeltoSale& sale : m_store->state().sales) {
        if (sale.order.number == *folio) {
            setSheet(ZeltoSheet::receipt(sale));
            return true;
        }
    }
    return false;
}

// Sets both the pointer handed to the inventory pane and the lookup used by resolveQuickNumber().
// Null clears both, and each number is then reported as unassigned.
void ZeltoWindow::setQuickNumbers(ZeltoQuickNumbers* store)
{
    m_quickNumberStore = store;
    if (!store) {
        m_quickNumbers = {};
        return;
    }
    // The lookup holds a QPointer, so a number asked for after the store was destroyed gives a
    // storage error and not a dangling access.
    m_quickNumbers = [store = QPointer<ZeltoQuickNumbers>(store)](int64_t number,
                                                                 const std::optional<QString>& installationID) {
        if (!store)
            throw ZeltoError::storage(QString::fromUtf8(ZeltoQuickNumbers::kUnreadable));
        // With an installation id the number is looked up in that installation's scope, otherwise
        // in the demonstration's, so the two do not share assignments.
        return store->productID(number, installationID ? ZeltoQuickNumberScope::local(*installationID)
                                                       : ZeltoQuickNumberScope::demo());
    };
}

// Ignored outside the selling area and while a sheet, the confirmation or a failure is up, so the
// bar does not replace a sheet someone is filling in.
void ZeltoWindow::requestQuickNumber()
{
    if (section() != ZeltoSection::register_ || m_sheet || m_showClearConfirmation || m_failure)
        return;
    setSheet(ZeltoSheet::quickNumber(m_store->state().order.id));
}

void ZeltoWindow::validateQuickNumberOrder(const QUuid& orderID) const
{
    requireOrder(*m_store, orderID);
}

// Goes from the number to a product id, then to the catalog article and its price. Nothing is
// added yet: the item carries a function that adds the chosen quantity and checks the order again,
// because it runs later.
ZeltoQuickNumberItem ZeltoWindow::resolveQuickNumber(const QUuid& orderID, int64_t number) const
{
    validateQuickNumberOrder(orderID);
    const ZeltoDemoState& state = m_store->state();
    if (!m_quickNumbers)
        throw ZeltoError::invalid(QStringLiteral("El número ") + QString::number(number) +
                                  QStringLiteral(" no está asignado en este inventario."));
    const QString productID = m_quickNumbers(number, state.freeInstallationID);

    const auto article = std::find_if(state.catalog.begin(), state.catalog.end(),
                                      [&](const ZeltoProduct& product) { return product.id == productID; });
    // An assignment can name an article the catalog does not list, so the id found is still looked
    // up here before use.
    if (article == state.catalog.end())
        throw ZeltoError::invalid(QStringLiteral("El artículo asignado a ese número ya no está en el catálogo."));
    // The price a line of it has now: the order's own price when it is there.
    int64_t priceCents = article->priceCents;
    // Relies on a line's id being its product's id. An article at 1200 cents in the catalog with a
    // line at 1000 in this order shows 1000; without a line it shows 1200.
    for (const ZeltoOrderLine& line : state.order.lines) {
        if (line.id() == productID) {
            priceCents = line.unitCents();
            break;
        }
    }
    // The item can outlive both this window and the register, so its function captures a weak
    // pointer and copies of the ids, and nothing of the window.
    const std::weak_ptr<ZeltoDemoRegister> store = m_store;
    return ZeltoQuickNumberItem{article->name, ZeltoMoney::formatted(priceCents),
                                [store, orderID, productID](int64_t quantity) {
                                    const std::shared_ptr<ZeltoDemoRegister> open = store.lock();
                                    if (!open)
                                        throw ZeltoError::invalid(kOrderChanged);
                                    requireOrder(*open, orderID);
                                    open->add(productID, quantity);
                                }};
}

QString ZeltoWindow::modeTitle() const
{
    return m_store->isFreeLocal() ? QStringLiteral("Zelto Ondravel") : QStringLiteral("Demostración");
}

QString ZeltoWindow::businessTitle() const
{
    return m_store->businessName().value_or(QStringLiteral("Centro"));
}

QString ZeltoWindow::roleTitle() const
{
    if (m_store->isFreeLocal())
        return QStringLiteral("Propietario");
    return ZeltoDemoOperatorProfile::roleTitle(m_store->demoOperatorRole());
}

// Works before or after the window is shown: a visible window announces its register and takes a
// waiting request at once, a hidden one leaves both to showEvent(). Null detaches the window from
// the navigation it had.
void ZeltoWindow::setSettingsNavigation(ZeltoSettingsNavigation* navigation)
{
    if (m_navigation)
        m_navigation->disconnect(this);
    m_navigation = navigation;
    if (!navigation)
        return;
    connect(navigation, &ZeltoSettingsNavigation::requestChanged, this, &ZeltoWindow::followSettingsRequest);
    if (isVisible()) {
        navigation->setLocalRegister(m_store.get());
        followSettingsRequest();
    }
}

void ZeltoWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Minimising is no leaving the screen: only real shows and hides count.
    if (event->spontaneous())
        return;
    // The register opens ready for the first code.
    if (section() == ZeltoSection::register_)
        m_catalog->focusCode();
    if (!m_navigation)
        return;
    // A request made while the window was hidden was passed over by followSettingsRequest() and
    // sends no second signal, so it is picked up here.
    m_navigation->setLocalRegister(m_store.get());
    followSettingsRequest();
}

void ZeltoWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Takes back what showEvent() announced. The destructor repeats the call, because this
    // override is no longer reached once the base class is being destroyed.
    if (m_navigation && !event->spontaneous())
        m_navigation->hide(m_store.get());
}

void ZeltoWindow::followSettingsRequest()
{
    if (!m_navigation || !isVisible())
        return;
    const std::optional<ZeltoSettingsNavigation::Request>& request = m_navigation->request();
    // The options of the free local business are the start panel's to show.
    if (!request || request->destination.kind != ZeltoSettingsNavigation::Destination::Kind::section)
        return;
    // Taken before the selection changes, so handled() names the request that was carried out even
    // if another has replaced it by then.
    const QUuid id = request->id;
    setSelection(request->destination.section);
    m_navigation->handled(id);
}

void ZeltoWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The look is asked for at each paint, so a change between light and dark needs only a
    // repaint.
    painter.fillRect(rect(), ZeltoStartupView::windowBackground(ZeltoRegisterStyle::isDark(this)));
}

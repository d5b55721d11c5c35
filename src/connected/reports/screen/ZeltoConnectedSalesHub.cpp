/*
 * Shows the row of sales tabs and builds the chosen tab's screen on demand. The constructor lays
 * out the buttons and the first screen; after that a click goes to setTab, which discards the
 * current screen and has content build the next. The history and report screens read through
 * callbacks made here, which capture the account pointer and a copy of the scope but not the hub
 * itself. A new reload revision is stored for later screens and also passed to a history list that
 * is still alive.
 */
#include "connected/reports/screen/ZeltoConnectedSalesHub.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "connected/gateway/ZeltoConnectedHistoryReads.h"
#include "connected/gateway/ZeltoConnectedOrderRequests.h"
#include "connected/invoicing/screen/ZeltoConnectedInvoicesView.h"
#include "connected/reports/screen/ZeltoConnectedSalesReportsView.h"
#include "connected/reports/screen/ZeltoConnectedSalesView.h"
#include "connected/session/ZeltoConnectedAccount.h"
#include "platform/ZeltoClock.h"
#include "ui/ZeltoOperationWidgets.h"

using namespace ZeltoOperationWidgets;

namespace {

// Sets the order of the buttons from left to right. Unlike a switch over Tab, this list draws no
// compiler warning when a new enumerator is left out: that tab would simply have no button.
constexpr ZeltoConnectedSalesHub::Tab kTabs[] = {
    ZeltoConnectedSalesHub::Tab::orders, ZeltoConnectedSalesHub::Tab::pending, ZeltoConnectedSalesHub::Tab::quotes,
    ZeltoConnectedSalesHub::Tab::reports, ZeltoConnectedSalesHub::Tab::invoices};

}  // namespace

QString ZeltoConnectedSalesHub::rawValue(Tab tab)
{
    switch (tab) {
    case Tab::orders:
        return QStringLiteral("Ventas");
    case Tab::pending:
        return QStringLiteral("Pendientes");
    case Tab::quotes:
        return QStringLiteral("Cotizaciones");
    case Tab::reports:
        return QStringLiteral("Reportes");
    case Tab::invoices:
        return QStringLiteral("Facturación");
    }
    // Reached only by a number cast to Tab that matches no enumerator. There is no default case,
    // so the compiler can warn about a tab without a title.
    return {};
}

// The invoice transport and the clock are kept as references, so both must outlive the hub.
ZeltoConnectedSalesHub::ZeltoConnectedSalesHub(ZeltoConnectedScope scope, ZeltoConnectedContext context,
                                               ZeltoConnectedInvoiceTransport& invoiceTransport,
                                               std::shared_ptr<ZeltoConnectedDocumentCheck> documents,
                                               const ZeltoClock& clock, Sales sales,
                                               ZeltoConnectedQuotesView::Inputs quotes, Tab tab, QWidget* parent)
    : QWidget(parent),
      m_scope(std::move(scope)),
      m_context(std::move(context)),
      m_invoiceTransport(invoiceTransport),
      m_documents(std::move(documents)),
      m_clock(clock),
      m_sales(std::move(sales)),
      m_tab(tab),
      m_quotes(std::move(quotes))
{
    setObjectName(QStringLiteral("zelto-connected-sales"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 12);
    header->setSpacing(16);
    QLabel* title = label(QStringLiteral("Ventas"), TextSize::largeTitle, true, this);
    title->setAccessibleDescription(QStringLiteral("Encabezado"));
    header->addWidget(title);
    header->addStretch();
    auto* picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("zelto-connected-sales-sections"));
    picker->setAccessibleName(QStringLiteral("Sección de ventas"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    for (Tab each : kTabs) {
        auto* segment = new QPushButton(rawValue(each), picker);
        segment->setCheckable(true);
        segment->setChecked(each == m_tab);
        segments->addWidget(segment);
        // The enumerator's number serves as the button's id, which idClicked hands back below to
        // be cast to Tab.
        m_segments->addButton(segment, int(each));
    }
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(picker);
    column->addLayout(header);
    column->addWidget(divider(this));
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    // idClicked answers clicks but not setChecked, so setTab can check a segment without being
    // called again.
    connect(m_segments, &QButtonGroup::idClicked, this, [this](int id) { setTab(Tab(id)); });
    // Has to follow the creation of m_stack, which the screens take as their parent.
    m_shown = content(m_tab);
    m_stack->addWidget(m_shown);
}

void ZeltoConnectedSalesHub::setTab(Tab tab)
{
    // A click on the current tab keeps its screen, with whatever was typed or loaded there.
    if (tab == m_tab)
        return;
    m_tab = tab;
    // After a click the segment is already checked; this line serves callers that change the tab
    // from code.
    if (QAbstractButton* segment = m_segments->button(int(tab)))
        segment->setChecked(true);
    // Each tab starts afresh with its own defaults.
    discard(m_shown);
    m_shown = content(tab);
    m_stack->addWidget(m_shown);
    // addWidget makes a page current only when the stack was empty, so the switch is made
    // explicitly.
    m_stack->setCurrentWidget(m_shown);
}

void ZeltoConnectedSalesHub::setReloadRevision(int64_t revision)
{
    // Stored as well as passed on: a history built later takes the revision from m_sales.
    m_sales.reloadRevision = revision;
    // The QPointer turns null once the list is deleted, so with no history alive only the stored
    // value changes.
    if (m_history)
        m_history->setReloadRevision(revision);
}

QWidget* ZeltoConnectedSalesHub::content(Tab tab)
{
    // Every tab has its screen: a new one that is not wired here does not
    // build.
    switch (tab) {
    case Tab::orders:
        return history(false);
    case Tab::pending:
        return history(true);
    case Tab::reports:
        return reports();
    case Tab::invoices: {
        const QTimeZone zone = ZeltoTimeZone::branch(m_context.tenant.timezone.value_or(QString()));
        const ZeltoConnectedContext::User& user = m_context.user;
        // The name shown is the user's name, else the email, else empty text. A name that is
        // present but empty is kept.
        return new ZeltoConnectedInvoicesView(m_scope, user.role, user.id, user.name.value_or(user.email.value_or(QString())),
                                              m_invoiceTransport, zone, ZeltoConnectedInvoiceService::application(),
                                              m_documents, m_clock, m_stack);
    }
    case Tab::quotes:
        // Copied from, not moved: the tab can be left and opened again, and needs the same inputs
        // each time.
        return new ZeltoConnectedQuotesView(m_quotes, m_stack);
    }
    return nullptr;
}

QWidget* ZeltoConnectedSalesHub::history(bool pending)
{
    using Status = ZeltoConnectedSaleSummary::Status;
    // The callbacks below run long after this method returns, so they take copies of the pointer
    // and the scope. The account itself must outlive them.
    ZeltoConnectedAccount* account = m_sales.account;
    const ZeltoConnectedScope scope = m_scope;
    ZeltoConnectedSalesView::Inputs inputs;
    inputs.currency = m_context.tenant.currencyCode;
    inputs.locale = m_context.tenant.locale;
    inputs.timeZone = m_context.tenant.timezone;
    inputs.showTitle = false;
    inputs.pendingOnly = pending;
    inputs.reloadRevision = m_sales.reloadRevision;
    // Serves two inputs: load passes nullopt as the status, while loadStatus passes the chosen one
    // through. The page number also goes to decode along with the reply.
    const auto read = [account, scope](QString query, int64_t page, std::optional<Status> status,
                                       ZeltoCancelToken cancel) -> QCoro::Task<ZeltoConnectedSalesPage> {
        auto reading = ZeltoConnectedHistoryReads::saleHistory(*account, query, page, status, scope, cancel);
        const QByteArray reply = co_await reading;
        co_return ZeltoConnectedSalesPage::decode(reply, page);
    };
    if (pending) {
        // pending is given a reader instead of a reply: it supplies the status and the token of
        // each read itself. The query and page are captured, so its reads all ask for the same
        // page number.
        inputs.load = [account, scope](QString query, int64_t page, ZeltoCancelToken cancel) {
            return ZeltoConnectedSalesPage::pending(
                page,
                [account, scope, query, page](Status status, ZeltoCancelToken token) {
                    return ZeltoConnectedHistoryReads::saleHistory(*account, query, page, status, scope, token);
                },
                cancel);
        };
    } else {
        inputs.load = [read](QString query, int64_t page, ZeltoCancelToken cancel) {
            return read(query, page, std::nullopt, cancel);
        };
        // Set in this branch only; the pending list has no loader by status.
        inputs.loadStatus = read;
    }
    if (m_sales.orderPane) {
        const ZeltoConnectedOrderWorkspace::Inputs pane = *m_sales.orderPane;
        const std::function<void()> onOrderChange = m_sales.onOrderChange;
        inputs.orderDetail = [pane, onOrderChange](const ZeltoConnectedSaleSummary& sale, std::function<void()> reload,
                                                   std::function<void()> dismiss) {
            // A fresh copy for each order opened, so the captured pane stays as it was for the
            // next one. The fields set below replace whatever it held.
            ZeltoConnectedOrderWorkspace::Inputs order = pane;
            order.documentID = sale.id;
            order.readOnly = false;
            order.dismiss = std::move(dismiss);
            // The list reloads first, then the owner of the section is told. Only the second
            // callback may be empty; reload is called unchecked.
            order.onChange = [reload, onOrderChange] {
                reload();
                if (onOrderChange)
                    onOrderChange();
            };
            return new ZeltoConnectedOrderWorkspace(std::move(order));
        };
    }
    auto* view = new ZeltoConnectedSalesView(std::move(inputs), m_stack);
    // Kept a second time under its own type, since setReloadRevision cannot reach the list through
    // the plain QWidget in m_shown.
    m_history = view;
    return view;
}

QWidget* ZeltoConnectedSalesHub::reports()
{
    ZeltoConnectedAccount* account = m_sales.account;
    const ZeltoConnectedScope scope = m_scope;
    ZeltoConnectedSalesReportsView::Inputs inputs;
    inputs.scope = scope;
    inputs.timeZone = m_context.tenant.timezone;
    // Looks the operator up at each call, which lets an export compare the present one with the
    // one it started with.
    inputs.currentOwner = [account, scope] { return account->cashOperator(scope).owner; };
    inputs.loadOverview = [account, scope](ZeltoConnectedReportRange range, ZeltoCancelToken cancel) {
        return ZeltoConnectedOrderRequests::salesOverview(*account, range, scope, cancel);
    };
    inputs.loadPage = [account, scope](ZeltoConnectedReportFilters filters, int64_t page, std::optional<QString> asOf,
                                       ZeltoCancelToken cancel) -> QCoro::Task<QByteArray> {
        // Query and owner are put together anew for each page, so the owner is the operator at the
        // time of that request, not when the screen was built. The reply goes back as undecoded
        // bytes.
        ZeltoConnectedQuery query{{QStringLiteral("branch"), scope.branchID}};
        query.append(filters.parameters(page, asOf));
        const ZeltoConnectedOwner owner = account->cashOperator(scope).owner;
        auto reading = account->saleScopedGet(QStringLiteral("/api/mobile/pos/orders"), query, owner, std::nullopt, cancel);
        co_return co_await reading;
    };
    // Without a chooser from the owner, the system's own is used.
    inputs.chooseExportPath = m_sales.chooseExportPath ? m_sales.chooseExportPath : ZeltoFileChooser::system().exportPath;
    return new ZeltoConnectedSalesReportsView(std::move(inputs), m_clock, m_stack);
}

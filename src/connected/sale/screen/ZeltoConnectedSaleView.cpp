#include "connected/sale/screen/ZeltoConnectedSaleView.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/orders/screen/ZeltoConnectedServeDiscountInbox.h"
#include "connected/sale/screen/ZeltoConnectedLineEditor.h"
#include "connected/sale/screen/ZeltoConnectedOrderDiscountEditor.h"
#include "connected/sale/screen/ZeltoConnectedSaleCartRow.h"
#include "connected/sale/screen/ZeltoConnectedSaleMoney.h"
#include "connected/session/ZeltoCancelled.h"
#include "connected/session/ZeltoConnectedError.h"
#include "connected/session/ZeltoConnectedRegisterEvents.h"
#include "domain/ZeltoMoney.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAmountLabel.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTypography.h"

using namespace std::chrono_literals;
using State = ZeltoConnectedSaleState::Case;

namespace {

// Rows built at once; more are built as the list scrolls towards its end.
constexpr int kRowBatch = 30;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QLabel* redLine(const QString& identifier, QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setObjectName(identifier);
    line->setWordWrap(true);
    line->setStyleSheet(QStringLiteral("color: #d70015;"));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    return line;
}

void showRed(QLabel* line, const std::optional<QString>& message)
{
    line->setText(message.value_or(QString()));
    line->setVisible(message.has_value());
}

QPushButton* button(const QString& title, const QString& identifier, QWidget* parent)
{
    auto* result = new QPushButton(title, parent);
    ZeltoAccessibility::identify(result, identifier, title);
    result->setAutoDefault(false);
    return result;
}

QPushButton* entry(const QString& identifier, QWidget* parent)
{
    auto* result = new QPushButton(parent);
    result->setObjectName(identifier);
    result->setFlat(true);
    result->setStyleSheet(QStringLiteral("text-align: left; padding: 0 8px 3px 8px;"));
    return result;
}

// Runs a change and answers its refusal's text, or nothing.
std::optional<QString> attempt(const std::function<void()>& change)
{
    try {
        change();
    } catch (const std::exception& error) {
        return ZeltoOperationWidgets::failureText(error);
    }
    return std::nullopt;
}

}  // namespace

// The panel's widgets, made once; render() shows the inputs of the moment in them.
struct ZeltoConnectedSaleView::Parts {
    QLabel* folio = nullptr;
    QLabel* units = nullptr;

    QFrame* counter = nullptr;
    QLabel* counterTitle = nullptr;
    QPushButton* pauseCounter = nullptr;
    QPushButton* leaveCounter = nullptr;

    QPushButton* customer = nullptr;
    QPushButton* serveCustomer = nullptr;
    QPointer<QFrame> customerPopover;

    QWidget* functions = nullptr;
    QPushButton* functionsHeader = nullptr;
    QWidget* entries = nullptr;
    QPushButton* openQuotes = nullptr;
    QPushButton* pause = nullptr;
    QPushButton* held = nullptr;
    QPushButton* note = nullptr;
    QPushButton* quoteOnly = nullptr;
    QPushButton* discount = nullptr;
    QPushButton* approvals = nullptr;
    QCheckBox* stockException = nullptr;
    QPushButton* clear = nullptr;

    QScrollArea* scroll = nullptr;
    QWidget* rowsHost = nullptr;
    QVBoxLayout* rows = nullptr;
    std::map<QString, ZeltoConnectedSaleCartRow*> rowByID;
    std::vector<QFrame*> dividers;
    int builtRows = 0;
    QWidget* empty = nullptr;

    QWidget* storage = nullptr;
    QLabel* storageMessage = nullptr;
    QPushButton* reload = nullptr;
    QLabel* failure = nullptr;

    QWidget* terminal = nullptr;
    QLabel* terminalTitle = nullptr;
    QWidget* charging = nullptr;
    QWidget* recovery = nullptr;
    QLabel* recoveryMessage = nullptr;
    QPushButton* recover = nullptr;
    QPushButton* discard = nullptr;
    QWidget* pendingWays = nullptr;
    QLabel* pendingFinding = nullptr;
    QPushButton* searchPending = nullptr;
    QPushButton* abandonPending = nullptr;
    QPushButton* endPending = nullptr;
    QPushButton* leaveUnpaid = nullptr;
    QPushButton* viewReceipt = nullptr;
    QWidget* amounts = nullptr;
    QVBoxLayout* amountRows = nullptr;
    bool taxesExpanded = false;
    QLabel* unavailable = nullptr;
    QPushButton* checkout = nullptr;
    QWidget* quickPayments = nullptr;
    QPushButton* createQuote = nullptr;

    QShortcut* pauseShortcut = nullptr;
    QShortcut* checkoutShortcut = nullptr;

    QPointer<QDialog> checkoutSheet;
    QPointer<QDialog> heldSheet;
    QLabel* heldFailure = nullptr;
    QVBoxLayout* heldRows = nullptr;
    QLabel* heldNotice = nullptr;
    QPointer<QDialog> noteSheet;
    QLabel* noteFailure = nullptr;
    QPointer<ZeltoConnectedLineEditor> lineEditor;
    QPointer<ZeltoConnectedOrderDiscountEditor> discountSheet;
    QPointer<ZeltoConnectedServeDiscountInbox> approvalsSheet;
    QPointer<QMessageBox> clearConfirmation;
    QPointer<QMessageBox> discardConfirmation;
    QPointer<QDialog> abandonSheet;
};

ZeltoConnectedSaleView::ZeltoConnectedSaleView(QWidget* parent, ZeltoClock& clock)
    : QWidget(parent), m_clock(clock), m_parts(std::make_unique<Parts>())
{
    build();
    render();
}

ZeltoConnectedSaleView::~ZeltoConnectedSaleView()
{
    // A task still waiting finds the generation moved and the view gone.
    ++m_previewGeneration;
}

// MARK: - Rules

bool ZeltoConnectedSaleView::allowsCartChanges(const ZeltoConnectedSaleState& state)
{
    return state.kind() == State::editing || state.kind() == State::quoted;
}

bool ZeltoConnectedSaleView::canChangeLines() const
{
    return m_inputs.canEdit && allowsCartChanges(m_inputs.state) && !m_quoteStarting && !m_inputs.terminalStatus;
}

std::optional<ZeltoConnectedSaleView::Customer> ZeltoConnectedSaleView::checkoutCustomer() const
{
    if (m_inputs.counterTitle)
        return m_inputs.counterAllowsCustomer ? m_kioskCustomer : m_inputs.serveCustomer;
    return m_inputs.onStoreCustomer ? m_inputs.storedCustomer : m_customer;
}

bool ZeltoConnectedSaleView::canOpenCheckout() const
{
    return m_inputs.catalogActive && m_inputs.canQuote && !m_inputs.lines.empty() && !m_quoteStarting
           && allowsCartChanges(m_inputs.state);
}

ZeltoConnectedSaleView::PreviewRequest ZeltoConnectedSaleView::previewRequest() const
{
    const std::optional<Customer> customer = checkoutCustomer();
    return {m_inputs.lines, customer ? std::optional<QString>(customer->id) : std::nullopt, m_inputs.counterTitle,
            m_inputs.catalogRevision, m_inputs.draftRevision};
}

std::optional<ZeltoConnectedSaleView::PreviewRequest> ZeltoConnectedSaleView::previewWhileActive() const
{
    if (!m_inputs.catalogActive || !m_inputs.canQuote || m_checkoutPresented || m_inputs.lines.empty()
        || !m_inputs.onPreviewOrder)
        return std::nullopt;
    return previewRequest();
}

std::optional<ZeltoConnectedSaleQuoteDisplay> ZeltoConnectedSaleView::currentPreview() const
{
    if (!m_preview || m_preview->first != previewRequest())
        return std::nullopt;
    return m_preview->second;
}

std::optional<int64_t> ZeltoConnectedSaleView::itemAmount(const std::vector<ZeltoConnectedSaleLine>& lines)
{
    int64_t sum = 0;
    for (const auto& line : lines) {
        const std::optional<int64_t> amount =
            ZeltoConnectedSaleMoney::lineAmount(line.lineTotalCents, line.unitPriceCents, line.quantity);
        if (!amount || __builtin_add_overflow(sum, *amount, &sum))
            return std::nullopt;
    }
    return sum;
}

QString ZeltoConnectedSaleView::moneyCurrencyCode() const
{
    return ZeltoConnectedSaleMoney::currencyCode(m_inputs.currencyCode);
}

QString ZeltoConnectedSaleView::formatMoney(int64_t cents) const
{
    return ZeltoConnectedSaleMoney::format(cents, m_inputs.currencyCode, m_inputs.localeIdentifier);
}

// MARK: - Inputs and reactions

void ZeltoConnectedSaleView::setInputs(Inputs inputs)
{
    const bool counterChanged = inputs.counterTitle != m_inputs.counterTitle;
    const bool reachedReceipt = inputs.state.kind() == State::receipt && inputs.state != m_inputs.state;
    m_inputs = std::move(inputs);
    if (counterChanged) {
        m_kioskCustomer.reset();
        m_preview.reset();
        if (m_parts->customerPopover)
            m_parts->customerPopover->close();
        m_cartFailure.reset();
        m_quoteFailure.reset();
    }
    if (reachedReceipt) {
        // A sale finished while the sheet was closed (a recovery) shows its receipt.
        m_cartFailure.reset();
        m_checkoutPresented = true;
        presentCheckout();
    }
    render();
}

void ZeltoConnectedSaleView::editDraft(const std::function<void()>& change)
{
    if (const std::optional<QString> refused = attempt(change)) {
        m_cartFailure = refused;
    } else {
        m_cartFailure.reset();
        m_quoteFailure.reset();
        m_preview.reset();
    }
    render();
}

void ZeltoConnectedSaleView::clearOrder()
{
    if (!canChangeLines() || m_inputs.lines.empty() || !m_inputs.onClearOrder)
        return;
    const auto clear = m_inputs.onClearOrder;
    if (const std::optional<QString> refused = attempt(clear)) {
        m_cartFailure = refused;
    } else {
        m_cartFailure.reset();
        m_quoteFailure.reset();
        m_preview.reset();
        m_customer.reset();
        if (const auto tell = m_inputs.onCustomerSelection)
            tell(std::nullopt);
    }
    render();
}

void ZeltoConnectedSaleView::finishSale()
{
    m_checkoutPresented = false;
    if (m_parts->checkoutSheet)
        m_parts->checkoutSheet->close();
    m_checkoutMethod.reset();
    m_quoteFailure.reset();
    m_cartFailure.reset();
    if (!m_inputs.counterTitle) {
        m_customer.reset();
        if (const auto tell = m_inputs.onCustomerSelection)
            tell(std::nullopt);
    }
    if (const auto done = m_inputs.onDone)
        done();
    render();
}

void ZeltoConnectedSaleView::chooseCustomer(const std::optional<Customer>& customer)
{
    if (m_inputs.counterAllowsCustomer) {
        // Kept by the panel for the kiosk order only; the live amounts follow by themselves.
        m_kioskCustomer = customer;
    } else {
        std::optional<QString> refused;
        if (const auto store = m_inputs.onStoreCustomer)
            refused = attempt([&] { store(customer); });
        if (refused) {
            m_cartFailure = refused;
        } else {
            m_customer = customer;
            if (const auto tell = m_inputs.onCustomerSelection)
                tell(customer ? std::optional<QString>(customer->id) : std::nullopt);
            m_cartFailure.reset();
            m_quoteFailure.reset();
            m_preview.reset();
        }
    }
    if (m_parts->customerPopover)
        m_parts->customerPopover->close();
    render();
}

// MARK: - Quote, checkout and recovery

void ZeltoConnectedSaleView::beginQuote()
{
    if (!m_inputs.canQuote || m_inputs.lines.empty() || m_quoteStarting || !allowsCartChanges(m_inputs.state))
        return;
    m_quoteStarting = true;
    m_quoteFailure.reset();
    quoting(this);
    render();
}

QCoro::Task<> ZeltoConnectedSaleView::quoting(QPointer<ZeltoConnectedSaleView> view)
{
    // The actions are copied: new inputs may replace them while the quote runs.
    const auto forCustomer = view->m_inputs.onQuoteForCustomer;
    const auto plain = view->m_inputs.onQuote;
    const std::optional<Customer> customer = view->checkoutCustomer();
    std::optional<QString> failure;
    try {
        if (forCustomer) {
            QCoro::Task<> quote = forCustomer(customer ? std::optional<QString>(customer->id) : std::nullopt);
            co_await quote;
        } else if (plain) {
            QCoro::Task<> quote = plain();
            co_await quote;
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!view)
        co_return;
    view->m_quoteStarting = false;
    if (failure)
        view->m_quoteFailure = failure;
    view->render();
}

void ZeltoConnectedSaleView::openCheckout(const std::optional<ZeltoConnectedCheckoutMethod>& method)
{
    if (!canOpenCheckout())
        return;
    m_checkoutMethod = method;
    m_checkoutPresented = true;
    presentCheckout();
    beginQuote();
    render();
}

void ZeltoConnectedSaleView::presentCheckout()
{
    if (!m_checkoutSheet || m_parts->checkoutSheet)
        return;
    QDialog* sheet = m_checkoutSheet(*this);
    if (!sheet)
        return;
    m_parts->checkoutSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] {
        m_parts->checkoutSheet = nullptr;
        m_checkoutPresented = false;
        render();
    });
    sheet->open();
}

void ZeltoConnectedSaleView::recoverFromCart()
{
    if (m_recovering || m_inputs.state.kind() != State::recovery)
        return;
    m_recovering = true;
    m_cartFailure.reset();
    recovering(this, m_inputs.onReconcile);
    render();
}

void ZeltoConnectedSaleView::searchFromCart()
{
    if (m_recovering || !m_inputs.pendingSale || !m_inputs.onSearchPending)
        return;
    m_recovering = true;
    m_searching = true;
    m_cartFailure.reset();
    recovering(this, m_inputs.onSearchPending);
    render();
}

QCoro::Task<> ZeltoConnectedSaleView::recovering(QPointer<ZeltoConnectedSaleView> view,
                                                 std::function<QCoro::Task<>()> action)
{
    std::optional<QString> failure;
    try {
        if (action) {
            QCoro::Task<> settling = action();
            co_await settling;
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!view)
        co_return;
    if (failure)
        view->m_cartFailure = failure;
    view->m_recovering = false;
    view->m_searching = false;
    view->render();
}

// MARK: - Live amounts

void ZeltoConnectedSaleView::updatePreviewTask()
{
    std::optional<PreviewRequest> key = previewWhileActive();
    if (key == m_previewKey)
        return;
    m_previewKey = std::move(key);
    // The running task, if any, finds its generation gone and stops.
    const uint64_t generation = ++m_previewGeneration;
    if (m_previewKey)
        previewing(this, generation);
}

QCoro::Task<> ZeltoConnectedSaleView::previewing(QPointer<ZeltoConnectedSaleView> view, uint64_t generation)
{
    const std::optional<PreviewRequest> request = view->previewWhileActive();
    const auto preview = view->m_inputs.onPreviewOrder;
    if (!request || !preview)
        co_return;
    // No amount of another order stays on screen while this one is fetched.
    if (view->m_preview && view->m_preview->first != *request)
        view->m_preview.reset();
    ZeltoClock& clock = view->m_clock;
    std::optional<ZeltoConnectedSaleQuoteDisplay> display;
    std::optional<QString> refusal;
    try {
        // A burst of changes asks once, for the order it ends with.
        QCoro::Task<> debounce = clock.sleep(300ms);
        co_await debounce;
        if (!view || view->m_previewGeneration != generation)
            co_return;
        QCoro::Task<ZeltoConnectedSaleQuoteDisplay> asking = preview(request->customerID);
        display = co_await asking;
    } catch (const ZeltoConnectedError& error) {
        // The footer falls back to the amounts it can compute, silently,
        // unless the service no longer takes the session even after one
        // renewal: no amount comes back until the cashier acts on that.
        const bool sessionRefused = error.kind() == ZeltoConnectedError::Case::accountChanged
            || (error.kind() == ZeltoConnectedError::Case::status && (error.code() == 401 || error.code() == 403));
        if (sessionRefused)
            refusal = error.description();
    } catch (const std::exception&) {
    }
    if (!view || view->m_previewGeneration != generation)
        co_return;
    if (view->previewWhileActive() != request)
        co_return;
    if (display)
        view->m_preview = std::make_pair(*request, *display);
    else
        view->m_preview.reset();
    if (refusal)
        view->m_previewRefusal = std::make_pair(*request, *refusal);
    else
        view->m_previewRefusal.reset();
    view->render();
}

// MARK: - Layout

void ZeltoConnectedSaleView::build()
{
    Parts& p = *m_parts;
    setObjectName(QStringLiteral("zelto-connected-sale"));
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    setMinimumWidth(280);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    // 1. Heading.
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Orden"), this);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::largeTitle, QFont::Bold));
    title->setAccessibleName(QStringLiteral("Orden"));
    heading->addWidget(title, 0, Qt::AlignBaseline);
    p.folio = new QLabel(this);
    p.folio->setObjectName(QStringLiteral("zelto-connected-sale-folio"));
    p.folio->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
    p.folio->setForegroundRole(QPalette::PlaceholderText);
    heading->addWidget(p.folio, 0, Qt::AlignBaseline);
    heading->addStretch(1);
    p.units = new QLabel(this);
    p.units->setObjectName(QStringLiteral("zelto-connected-sale-units"));
    p.units->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
    p.units->setForegroundRole(QPalette::PlaceholderText);
    heading->addWidget(p.units, 0, Qt::AlignBaseline);
    column->addLayout(heading);

    // 2. Counter banner.
    p.counter = new QFrame(this);
    p.counter->setObjectName(QStringLiteral("zelto-connected-sale-counter"));
    p.counter->setStyleSheet(QStringLiteral("#zelto-connected-sale-counter { background: %1; border-radius: 10px; }")
                                 .arg(ZeltoRegisterStyle::css(ZeltoRegisterStyle::controlFill(ZeltoRegisterStyle::isDark(this)))));
    auto* counter = new QVBoxLayout(p.counter);
    counter->setContentsMargins(10, 10, 10, 10);
    counter->setSpacing(8);
    p.counterTitle = new QLabel(p.counter);
    ZeltoAccessibility::identify(p.counterTitle, QStringLiteral("zelto-connected-sale-counter-origin"));
    p.counterTitle->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    counter->addWidget(p.counterTitle);
    p.pauseCounter = button(QStringLiteral("Pausar y volver al mostrador"),
                            QStringLiteral("zelto-connected-sale-pause-counter"), p.counter);
    p.pauseCounter->setFlat(true);
    counter->addWidget(p.pauseCounter, 0, Qt::AlignLeft);
    p.leaveCounter = button(QStringLiteral("Volver a la orden del mostrador"),
                            QStringLiteral("zelto-connected-sale-leave-counter"), p.counter);
    p.leaveCounter->setFlat(true);
    counter->addWidget(p.leaveCounter, 0, Qt::AlignLeft);
    column->addWidget(p.counter);
    connect(p.pauseCounter, &QPushButton::clicked, this, [this] {
        if (const auto pauseCounter = m_inputs.onPauseCounter)
            editDraft(pauseCounter);
    });
    connect(p.leaveCounter, &QPushButton::clicked, this, [this] {
        const auto leave = m_inputs.onLeaveCounter;
        if (!leave)
            return;
        if (const std::optional<QString> refused = attempt(leave))
            m_cartFailure = refused;
        render();
    });

    // 3. Customer row.
    p.customer = new QPushButton(this);
    ZeltoAccessibility::identify(p.customer, QStringLiteral("zelto-connected-sale-customer"),
                                 QStringLiteral("Cliente de la venta"));
    p.customer->setAutoDefault(false);
    p.customer->setMinimumHeight(26);
    p.customer->setStyleSheet(QStringLiteral("text-align: left; padding: 0 3px;"));
    column->addWidget(p.customer);
    connect(p.customer, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openCustomerPopover);
    p.serveCustomer = new QPushButton(this);
    ZeltoAccessibility::identify(p.serveCustomer, QStringLiteral("zelto-connected-sale-serve-customer"),
                                 QStringLiteral("Cambiar cliente fiscal en Vivid"));
    p.serveCustomer->setAutoDefault(false);
    p.serveCustomer->setStyleSheet(QStringLiteral("text-align: left;"));
    column->addWidget(p.serveCustomer);
    connect(p.serveCustomer, &QPushButton::clicked, this, [this] {
        if (const auto edit = m_inputs.onEditServeCustomer)
            edit();
    });

    // 4. Sale functions.
    p.functions = new QWidget(this);
    auto* functions = new QVBoxLayout(p.functions);
    functions->setContentsMargins(0, 0, 0, 0);
    functions->setSpacing(9);
    p.functionsHeader = button(QStringLiteral("Funciones de venta"), QStringLiteral("zelto-connected-sale-functions"),
                               p.functions);
    p.functionsHeader->setMinimumHeight(25);
    p.functionsHeader->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body, QFont::Medium));
    functions->addWidget(p.functionsHeader);
    p.entries = new QWidget(p.functions);
    auto* entries = new QVBoxLayout(p.entries);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(9);
    p.openQuotes = entry(QStringLiteral("zelto-connected-sale-open-quotes"), p.entries);
    p.openQuotes->setText(QStringLiteral("Cotizaciones"));
    p.pause = entry(QStringLiteral("zelto-connected-sale-pause"), p.entries);
    p.pause->setText(QStringLiteral("Pausar orden"));
    p.held = entry(QStringLiteral("zelto-connected-sale-held"), p.entries);
    p.note = entry(QStringLiteral("zelto-connected-sale-note"), p.entries);
    p.quoteOnly = entry(QStringLiteral("zelto-connected-sale-quote-only"), p.entries);
    p.discount = entry(QStringLiteral("zelto-connected-sale-discount"), p.entries);
    p.discount->setText(QStringLiteral("Descuento de la orden"));
    p.approvals = entry(QStringLiteral("zelto-connected-sale-approvals"), p.entries);
    p.approvals->setText(QStringLiteral("Autorizaciones"));
    p.stockException = new QCheckBox(QStringLiteral("Vender sin stock en esta orden"), p.entries);
    p.stockException->setObjectName(QStringLiteral("zelto-connected-sale-stock-exception"));
    p.clear = entry(QStringLiteral("zelto-connected-sale-clear-order"), p.entries);
    p.clear->setText(QStringLiteral("Vaciar orden"));
    // Red only while it can be pressed: a disabled entry reads as disabled.
    p.clear->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 8px 3px 8px; } "
                                          "QPushButton:enabled { color: #d70015; }"));
    for (QWidget* item : std::initializer_list<QWidget*>{p.openQuotes, p.pause, p.held, p.note, p.quoteOnly,
                                                         p.discount, p.approvals, p.stockException, p.clear})
        entries->addWidget(item, 0, Qt::AlignLeft);
    functions->addWidget(p.entries);
    column->addWidget(p.functions);
    connect(p.functionsHeader, &QPushButton::clicked, this, [this] {
        m_showSaleFunctions = !m_showSaleFunctions;
        render();
    });
    connect(p.openQuotes, &QPushButton::clicked, this, [this] {
        if (const auto open = m_inputs.onOpenQuotes)
            open();
    });
    connect(p.pause, &QPushButton::clicked, this, &ZeltoConnectedSaleView::pause);
    connect(p.held, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openHeldOrders);
    connect(p.note, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openNoteEditor);
    connect(p.quoteOnly, &QPushButton::clicked, this, [this] {
        if (const auto toggle = m_inputs.onToggleQuoteOnly; toggle && canChangeLines())
            editDraft(toggle);
    });
    connect(p.discount, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openDiscount);
    connect(p.approvals, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openApprovals);
    connect(p.stockException, &QCheckBox::clicked, this, [this] {
        // The model flips its own flag; the box shows it on the next render.
        if (const auto toggle = m_inputs.onToggleStockException)
            editDraft(toggle);
        else
            render();
    });
    connect(p.clear, &QPushButton::clicked, this, &ZeltoConnectedSaleView::confirmClearOrder);

    // 5. Lines.
    p.scroll = new QScrollArea(this);
    p.scroll->setObjectName(QStringLiteral("zelto-connected-sale-lines"));
    p.scroll->setWidgetResizable(true);
    p.scroll->setFrameShape(QFrame::NoFrame);
    p.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p.rowsHost = new QWidget(p.scroll);
    p.rows = new QVBoxLayout(p.rowsHost);
    p.rows->setContentsMargins(0, 0, 0, 0);
    p.rows->setSpacing(0);
    p.rows->addStretch(1);
    p.scroll->setWidget(p.rowsHost);
    column->addWidget(p.scroll, 1);
    connect(p.scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const QScrollBar* bar = m_parts->scroll->verticalScrollBar();
        if (value >= bar->maximum() - bar->pageStep())
            buildMoreRows();
    });
    p.empty = ZeltoOperationWidgets::emptyState(QStringLiteral("Orden vacía"),
                                                QStringLiteral("Agrega un artículo del catálogo."), nullptr, this);
    p.empty->setObjectName(QStringLiteral("zelto-connected-sale-empty"));
    column->addWidget(p.empty, 1);

    // 6. Storage notice; 7. failure line.
    p.storage = new QWidget(this);
    auto* storage = new QVBoxLayout(p.storage);
    storage->setContentsMargins(0, 0, 0, 0);
    p.storageMessage = redLine(QStringLiteral("zelto-connected-sale-storage-error"), p.storage);
    p.storageMessage->show();
    storage->addWidget(p.storageMessage);
    p.reload = button(QStringLiteral("Volver a leer las órdenes"), QStringLiteral("zelto-connected-sale-reload-drafts"),
                      p.storage);
    storage->addWidget(p.reload, 0, Qt::AlignLeft);
    column->addWidget(p.storage);
    connect(p.reload, &QPushButton::clicked, this, [this] {
        if (const auto reload = m_inputs.onReloadDrafts)
            reload();
    });
    p.failure = redLine(QStringLiteral("zelto-connected-sale-error"), this);
    column->addWidget(p.failure);

    // 8. Divider; 9. footer.
    column->addWidget(ZeltoOperationWidgets::divider(this));
    auto* footer = new QVBoxLayout;
    footer->setSpacing(10);

    p.terminal = new QWidget(this);
    auto* terminal = new QVBoxLayout(p.terminal);
    terminal->setContentsMargins(0, 0, 0, 0);
    p.terminalTitle = new QLabel(p.terminal);
    p.terminalTitle->setObjectName(QStringLiteral("zelto-connected-sale-terminal-phase"));
    p.terminalTitle->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    terminal->addWidget(p.terminalTitle);
    auto* openTerminal = button(QStringLiteral("Ver cobro en terminal"), QStringLiteral("zelto-connected-sale-terminal-open"),
                                p.terminal);
    ZeltoRegisterStyle::makeProminent(openTerminal);
    terminal->addWidget(openTerminal);
    footer->addWidget(p.terminal);
    connect(openTerminal, &QPushButton::clicked, this, [this] {
        m_checkoutPresented = true;
        presentCheckout();
        render();
    });

    p.charging = new QWidget(this);
    p.charging->setObjectName(QStringLiteral("zelto-connected-sale-charging"));
    auto* charging = new QHBoxLayout(p.charging);
    charging->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(p.charging);
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    charging->addWidget(spinner);
    charging->addWidget(new QLabel(QStringLiteral("Registrando venta…"), p.charging), 1);
    footer->addWidget(p.charging);

    p.recovery = new QWidget(this);
    auto* recovery = new QVBoxLayout(p.recovery);
    recovery->setContentsMargins(0, 0, 0, 0);
    auto* banner = new QWidget(p.recovery);
    banner->setObjectName(QStringLiteral("zelto-connected-sale-recovery"));
    auto* bannerColumn = new QVBoxLayout(banner);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(7);
    auto* bannerTitle = new QLabel(QStringLiteral("Venta por verificar"), banner);
    bannerTitle->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    bannerColumn->addWidget(bannerTitle);
    p.recoveryMessage = ZeltoOperationWidgets::secondary(QString(), banner);
    p.recoveryMessage->setObjectName(QStringLiteral("zelto-connected-sale-recovery-message"));
    bannerColumn->addWidget(p.recoveryMessage);
    auto* explanation = ZeltoOperationWidgets::secondary(
        QStringLiteral("Zelto usa la operación original para consultar si Quembino registró el cobro."), banner);
    explanation->setFont(ZeltoTypography::zelto(ZeltoTextStyle::subheadline));
    bannerColumn->addWidget(explanation);
    recovery->addWidget(banner);
    p.recover = button(QStringLiteral("Recuperar venta"), QStringLiteral("zelto-connected-sale-recover"), p.recovery);
    ZeltoRegisterStyle::makeProminent(p.recover);
    recovery->addWidget(p.recover);
    p.discard = button(QStringLiteral("Descartar borrador sin enviar"), QStringLiteral("zelto-connected-sale-discard-unsent"),
                       p.recovery);
    p.discard->setStyleSheet(QStringLiteral("color: #d70015;"));
    recovery->addWidget(p.discard);
    footer->addWidget(p.recovery);
    connect(p.recover, &QPushButton::clicked, this, &ZeltoConnectedSaleView::recoverFromCart);
    connect(p.discard, &QPushButton::clicked, this, &ZeltoConnectedSaleView::confirmDiscard);

    // The ways out of a sale whose answer was lost, under its banner or its
    // card-terminal panel alike.
    p.pendingWays = new QWidget(this);
    auto* ways = new QVBoxLayout(p.pendingWays);
    ways->setContentsMargins(0, 0, 0, 0);
    p.pendingFinding = ZeltoOperationWidgets::secondary(QString(), p.pendingWays);
    p.pendingFinding->setObjectName(QStringLiteral("zelto-connected-sale-pending-finding"));
    ways->addWidget(p.pendingFinding);
    p.searchPending = button(QStringLiteral("Buscar la venta en Quembino"),
                             QStringLiteral("zelto-connected-sale-search-pending"), p.pendingWays);
    ways->addWidget(p.searchPending);
    p.endPending = button(QStringLiteral("Terminar la venta"), QStringLiteral("zelto-connected-sale-end-pending"),
                          p.pendingWays);
    ZeltoRegisterStyle::makeProminent(p.endPending);
    ways->addWidget(p.endPending);
    p.abandonPending = button(QStringLiteral("Anular cobro pendiente"), QStringLiteral("zelto-connected-sale-abandon-pending"),
                              p.pendingWays);
    p.abandonPending->setStyleSheet(QStringLiteral("color: #d70015;"));
    ways->addWidget(p.abandonPending);
    p.leaveUnpaid = button(QStringLiteral("Dejar pedido con saldo pendiente"),
                           QStringLiteral("zelto-connected-sale-leave-unpaid"), p.pendingWays);
    ways->addWidget(p.leaveUnpaid);
    footer->addWidget(p.pendingWays);
    connect(p.searchPending, &QPushButton::clicked, this, &ZeltoConnectedSaleView::searchFromCart);
    connect(p.abandonPending, &QPushButton::clicked, this, [this] { confirmEnding(false); });
    connect(p.leaveUnpaid, &QPushButton::clicked, this, [this] { confirmEnding(true); });
    connect(p.endPending, &QPushButton::clicked, this, [this] {
        if (const auto end = m_inputs.onEndPendingSale)
            if (const std::optional<QString> refused = attempt(end)) {
                m_cartFailure = refused;
                render();
            }
    });

    p.viewReceipt = button(QStringLiteral("Ver comprobante"), QStringLiteral("zelto-connected-sale-view-receipt"), this);
    ZeltoRegisterStyle::makeProminent(p.viewReceipt);
    footer->addWidget(p.viewReceipt);
    connect(p.viewReceipt, &QPushButton::clicked, this, [this] {
        m_checkoutPresented = true;
        presentCheckout();
        render();
    });

    p.amounts = new QWidget(this);
    p.amounts->setObjectName(QStringLiteral("zelto-connected-sale-amounts"));
    p.amountRows = new QVBoxLayout(p.amounts);
    p.amountRows->setContentsMargins(0, 0, 0, 0);
    p.amountRows->setSpacing(6);
    footer->addWidget(p.amounts);

    p.unavailable = ZeltoOperationWidgets::secondary(QString(), this);
    ZeltoAccessibility::identify(p.unavailable, QStringLiteral("zelto-connected-sale-unavailable"));
    footer->addWidget(p.unavailable);

    p.checkout = button(QStringLiteral("Cobrar"), QStringLiteral("zelto-connected-sale-checkout"), this);
    p.checkout->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title3, QFont::DemiBold));
    p.checkout->setMinimumHeight(34);
    ZeltoRegisterStyle::makeProminent(p.checkout);
    footer->addWidget(p.checkout);
    connect(p.checkout, &QPushButton::clicked, this, [this] { openCheckout(std::nullopt); });

    p.quickPayments = new QWidget(this);
    auto* quick = new QHBoxLayout(p.quickPayments);
    quick->setContentsMargins(0, 0, 0, 0);
    quick->setSpacing(6);
    const std::pair<ZeltoConnectedCheckoutMethod, const char*> quickMethods[] = {
        {ZeltoConnectedCheckoutMethod::cash, "Efectivo"},
        {ZeltoConnectedCheckoutMethod::card, "Tarjeta"},
        {ZeltoConnectedCheckoutMethod::transfer, "Transferencia"},
    };
    for (const auto& [method, title] : quickMethods) {
        auto* quickButton = new QPushButton(text(title), p.quickPayments);
        ZeltoAccessibility::identify(
            quickButton, QStringLiteral("zelto-connected-sale-shortcut-") + QString::fromLatin1(rawValue(method)),
            QStringLiteral("Cobrar con ") + text(title).toLower());
        quickButton->setFont(ZeltoTypography::zelto(ZeltoTextStyle::caption, QFont::Medium));
        quickButton->setAutoDefault(false);
        quickButton->setMinimumHeight(40);
        quick->addWidget(quickButton, 1);
        connect(quickButton, &QPushButton::clicked, this, [this, method] { openCheckout(method); });
    }
    footer->addWidget(p.quickPayments);

    p.createQuote = button(QStringLiteral("Crear cotización"), QStringLiteral("zelto-connected-sale-create-quote"), this);
    ZeltoRegisterStyle::makeProminent(p.createQuote);
    footer->addWidget(p.createQuote);
    connect(p.createQuote, &QPushButton::clicked, this, [this] {
        if (const auto open = m_inputs.onOpenQuotes; open && !m_inputs.lines.empty() && canChangeLines())
            open();
    });
    column->addLayout(footer);

    // The hidden commands: they take no space and no clicks.
    p.pauseShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
    p.pauseShortcut->setObjectName(QStringLiteral("zelto-connected-sale-pause-shortcut"));
    connect(p.pauseShortcut, &QShortcut::activated, this, &ZeltoConnectedSaleView::pause);
    p.checkoutShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    p.checkoutShortcut->setObjectName(QStringLiteral("zelto-connected-sale-checkout-shortcut"));
    connect(p.checkoutShortcut, &QShortcut::activated, this, [this] {
        if (m_parts->checkout->isVisibleTo(this) && m_parts->checkout->isEnabled())
            openCheckout(std::nullopt);
    });
}

void ZeltoConnectedSaleView::render()
{
    updatePreviewTask();
    renderHeading();
    renderCounter();
    renderCustomer();
    renderFunctions();
    renderLines();
    Parts& p = *m_parts;
    p.storage->setVisible(m_inputs.draftStorageError.has_value());
    p.storageMessage->setText(m_inputs.draftStorageError.value_or(QString()));
    p.reload->setVisible(bool(m_inputs.onReloadDrafts));
    showRed(p.failure, m_cartFailure);
    renderFooter();
    renderSheets();
    Q_EMIT changed();
}

void ZeltoConnectedSaleView::renderHeading()
{
    Parts& p = *m_parts;
    std::optional<QString> folio;
    if (const auto* receipt = m_inputs.state.receiptDisplay())
        folio = receipt->folio;
    else if (m_inputs.terminalStatus)
        folio = m_inputs.terminalStatus->orderFolio;
    p.folio->setText(folio.value_or(QString()));
    p.folio->setVisible(folio.has_value());
    int64_t units = 0;
    for (const auto& line : m_inputs.lines)
        units += line.quantity;
    p.units->setText(units == 1 ? QStringLiteral("1 artículo") : QString::number(units) + QStringLiteral(" artículos"));
    p.units->setVisible(units >= 1);
}

void ZeltoConnectedSaleView::renderCounter()
{
    Parts& p = *m_parts;
    p.counter->setVisible(m_inputs.counterTitle.has_value());
    p.counterTitle->setText(m_inputs.counterTitle.value_or(QString()));
    p.pauseCounter->setVisible(bool(m_inputs.onPauseCounter));
    p.leaveCounter->setVisible(bool(m_inputs.onLeaveCounter));
    const bool free = !m_quoteStarting && !m_checkoutPresented;
    p.pauseCounter->setEnabled(free);
    p.leaveCounter->setEnabled(free);
}

void ZeltoConnectedSaleView::renderCustomer()
{
    Parts& p = *m_parts;
    const bool kiosk = m_inputs.counterTitle && m_inputs.counterAllowsCustomer;
    const bool control = (!m_inputs.counterTitle || m_inputs.counterAllowsCustomer) && m_inputs.onSearchCustomers
                         && m_inputs.onQuoteForCustomer;
    const std::optional<Customer> customer = checkoutCustomer();
    const QString name = customer ? customer->name : QStringLiteral("Público general");
    p.customer->setVisible(control);
    p.customer->setText(name + QStringLiteral("  ▾"));
    p.customer->setToolTip(name);
    p.customer->setEnabled(kiosk ? allowsCartChanges(m_inputs.state) && !m_quoteStarting && !m_inputs.terminalStatus
                                 : canChangeLines());
    p.serveCustomer->setVisible(!control && bool(m_inputs.onEditServeCustomer));
    const QString serveName = m_inputs.serveCustomer ? m_inputs.serveCustomer->name : QStringLiteral("Público general");
    p.serveCustomer->setText(QStringLiteral("Cliente fiscal: %1  ›").arg(serveName));
    p.serveCustomer->setToolTip(serveName);
    p.serveCustomer->setEnabled(allowsCartChanges(m_inputs.state) && !m_quoteStarting && !m_checkoutPresented);
}

void ZeltoConnectedSaleView::renderFunctions()
{
    Parts& p = *m_parts;
    const Inputs& in = m_inputs;
    p.functions->setVisible(!in.counterTitle && (in.onOpenQuotes || in.onClearOrder));
    p.functionsHeader->setText(QStringLiteral("Funciones de venta  ") + (m_showSaleFunctions ? QStringLiteral("▴") : QStringLiteral("▾")));
    p.functionsHeader->setAccessibleDescription(m_showSaleFunctions ? QStringLiteral("Expandido") : QStringLiteral("Contraído"));
    p.entries->setVisible(m_showSaleFunctions);
    const bool can = canChangeLines();
    const bool hasLines = !in.lines.empty();
    p.openQuotes->setVisible(bool(in.onOpenQuotes));
    p.pause->setVisible(bool(in.onPause));
    p.pause->setEnabled(can && hasLines && in.catalogActive);
    const size_t held = in.heldDrafts.size() + in.heldCounters.size();
    p.held->setVisible(bool(in.onResume));
    p.held->setText(held == 0 ? QStringLiteral("Órdenes en espera")
                              : QStringLiteral("Órdenes en espera (%1)").arg(QString::number(held)));
    p.held->setEnabled(can && held > 0);
    p.note->setVisible(bool(in.onSaveNote));
    p.note->setText(in.draftNote.isEmpty() ? QStringLiteral("Agregar nota") : QStringLiteral("Editar nota"));
    p.note->setEnabled(can);
    p.quoteOnly->setVisible(bool(in.onToggleQuoteOnly));
    p.quoteOnly->setText(in.quoteOnly ? QStringLiteral("Volver a venta") : QStringLiteral("Cotizar sin stock"));
    p.quoteOnly->setEnabled(can);
    p.discount->setVisible(bool(in.onApplyDiscount));
    p.discount->setEnabled(can && hasLines);
    p.approvals->setVisible(bool(in.discountClient));
    p.stockException->setVisible(bool(in.onToggleStockException));
    p.stockException->setChecked(in.stockException);
    p.stockException->setEnabled(!in.quoteOnly && can && !(in.stockException && hasLines));
    p.clear->setVisible(bool(in.onClearOrder));
    p.clear->setEnabled(can && hasLines);
    p.pauseShortcut->setEnabled(bool(in.onPause));
}

void ZeltoConnectedSaleView::renderLines()
{
    Parts& p = *m_parts;
    const auto& lines = m_inputs.lines;
    p.scroll->setVisible(!lines.empty());
    p.empty->setVisible(lines.empty() && allowsCartChanges(m_inputs.state));
    // Rows whose line left the order go; the others are kept and updated.
    std::map<QString, ZeltoConnectedSaleCartRow*> kept;
    const int shown = std::min(int(lines.size()), kMaximumLines);
    for (int i = 0; i < shown; ++i) {
        auto found = p.rowByID.find(lines[size_t(i)].id);
        if (found != p.rowByID.end()) {
            kept.insert(*found);
            p.rowByID.erase(found);
        }
    }
    for (auto& [id, row] : p.rowByID)
        ZeltoOperationWidgets::discard(row);
    p.rowByID = std::move(kept);
    p.builtRows = std::min(shown, std::max(p.builtRows, kRowBatch));
    placeRows();
}

void ZeltoConnectedSaleView::buildMoreRows()
{
    Parts& p = *m_parts;
    const int shown = std::min(int(m_inputs.lines.size()), kMaximumLines);
    if (p.builtRows >= shown)
        return;
    p.builtRows = std::min(shown, p.builtRows + kRowBatch);
    placeRows();
}

void ZeltoConnectedSaleView::placeRows()
{
    Parts& p = *m_parts;
    const auto& lines = m_inputs.lines;
    const int shown = std::min(int(lines.size()), kMaximumLines);
    while (QLayoutItem* item = p.rows->takeAt(0))
        delete item;
    for (QFrame* line : p.dividers)
        ZeltoOperationWidgets::discard(line);
    p.dividers.clear();
    const bool can = canChangeLines();
    const auto format = [this](int64_t cents) { return formatMoney(cents); };
    for (int i = 0; i < p.builtRows; ++i) {
        const ZeltoConnectedSaleLine& line = lines[size_t(i)];
        ZeltoConnectedSaleCartRow*& row = p.rowByID[line.id];
        if (!row) {
            row = new ZeltoConnectedSaleCartRow(p.rowsHost);
            connect(row, &ZeltoConnectedSaleCartRow::quantityRequested, this, [this, row](int64_t quantity) {
                setQuantity(row->line(), quantity);
            });
            connect(row, &ZeltoConnectedSaleCartRow::editRequested, this, [this, row] { openLineEditor(row->line()); });
        }
        row->update(line, can, format);
        p.rows->addWidget(row);
        row->show();
        // A divider under every row but the last line's.
        if (i + 1 < shown) {
            QFrame* divider = ZeltoOperationWidgets::divider(p.rowsHost);
            p.dividers.push_back(divider);
            p.rows->addWidget(divider);
            divider->show();
        }
    }
    p.rows->addStretch(1);
}

void ZeltoConnectedSaleView::renderFooter()
{
    Parts& p = *m_parts;
    const Inputs& in = m_inputs;
    const State state = in.state.kind();
    const bool terminal = in.terminalStatus && state != State::receipt;
    const bool order = !terminal && (state == State::editing || state == State::quoting || state == State::quoted);
    p.terminal->setVisible(terminal);
    if (in.terminalStatus)
        p.terminalTitle->setText(title(in.terminalStatus->phase));
    p.charging->setVisible(!terminal && state == State::charging);
    p.recovery->setVisible(!terminal && state == State::recovery);
    p.recoveryMessage->setText(in.state.recoveryMessage() ? *in.state.recoveryMessage() : QString());
    p.recover->setText(m_recovering && !m_searching ? QStringLiteral("Consultando Quembino…")
                                                    : QStringLiteral("Recuperar venta"));
    p.recover->setEnabled(!m_recovering);
    // Only the operator who recorded a sale can send it again.
    p.recover->setVisible(!in.pendingSale || in.pendingSale->own);
    p.discard->setVisible(bool(in.onDiscardUnsent));
    p.discard->setEnabled(!m_recovering);
    const std::optional<ZeltoConnectedPendingSale>& pending = in.pendingSale;
    p.pendingWays->setVisible(pending && (terminal || state == State::recovery)
                              && (pending->finding || pending->canSearch || pending->canEnd || pending->canLeaveUnpaid));
    p.pendingFinding->setVisible(pending && pending->finding);
    p.pendingFinding->setText(pending && pending->finding ? *pending->finding : QString());
    p.searchPending->setVisible(pending && pending->canSearch && in.onSearchPending);
    p.searchPending->setText(m_searching ? QStringLiteral("Buscando en Quembino…")
                                         : QStringLiteral("Buscar la venta en Quembino"));
    p.searchPending->setEnabled(!m_recovering);
    p.abandonPending->setVisible(pending && pending->canAbandon && in.onAbandonPending);
    p.abandonPending->setEnabled(!m_recovering);
    p.endPending->setVisible(pending && pending->canEnd && in.onEndPendingSale);
    p.endPending->setEnabled(!m_recovering);
    p.leaveUnpaid->setVisible(pending && pending->canLeaveUnpaid && in.onLeaveUnpaid);
    p.leaveUnpaid->setEnabled(!m_recovering);
    p.viewReceipt->setVisible(!terminal && state == State::receipt);

    p.amounts->setVisible(order);
    const bool canOpen = canOpenCheckout();
    const std::optional<ZeltoConnectedSaleQuoteDisplay> preview = currentPreview();
    p.unavailable->setVisible(order && !in.quoteOnly && in.unavailableReason && !in.lines.empty());
    p.unavailable->setText(in.unavailableReason.value_or(QString()));
    p.checkout->setVisible(order && !in.quoteOnly);
    p.checkout->setText(preview ? QStringLiteral("Cobrar ") + formatMoney(preview->totalCents) : QStringLiteral("Cobrar"));
    p.checkout->setEnabled(canOpen);
    p.quickPayments->setVisible(order && !in.quoteOnly && in.onCompletePayment);
    p.quickPayments->setEnabled(canOpen);
    p.createQuote->setVisible(order && in.quoteOnly && in.onOpenQuotes);
    p.createQuote->setEnabled(!in.lines.empty() && canChangeLines());
    if (!order)
        return;

    // The amounts are remade each time: they hold nothing to click but the tax breakdown.
    while (QLayoutItem* item = p.amountRows->takeAt(0)) {
        ZeltoOperationWidgets::discard(item->widget());
        delete item;
    }
    const auto amountRow = [this, &p](const QString& title, int64_t cents, const QString& identifier = {}) {
        QLabel* name = nullptr;
        QWidget* row = ZeltoOperationWidgets::amountRow(title, formatMoney(cents), p.amounts, &name);
        name->setForegroundRole(QPalette::PlaceholderText);
        row->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
        if (!identifier.isEmpty())
            row->setObjectName(identifier);
        p.amountRows->addWidget(row);
        row->show();
    };
    const auto orderTotal = [this, &p](int64_t cents) {
        auto* row = new QWidget(p.amounts);
        row->setObjectName(QStringLiteral("zelto-connected-sale-preview-total"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 3, 0, 3);
        auto* total = new QLabel(QStringLiteral("Total"), row);
        total->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::Bold));
        line->addWidget(total, 0, Qt::AlignBaseline);
        line->addStretch(1);
        auto* amount = new ZeltoAmountLabel(formatMoney(cents), row);
        amount->setObjectName(QStringLiteral("zelto-connected-sale-total-amount"));
        amount->setFont(ZeltoTypography::zelto(ZeltoTextStyle::largeTitle, QFont::Bold));
        amount->setAccessibleName(QStringLiteral("Total"));
        line->addWidget(amount, 0, Qt::AlignBaseline);
        auto* code = new QLabel(moneyCurrencyCode(), row);
        code->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
        code->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(code, 0, Qt::AlignBaseline);
        p.amountRows->addWidget(row);
        row->show();
    };
    if (preview) {
        amountRow(QStringLiteral("Subtotal"), preview->subtotalCents);
        if (preview->discountCents >= 1)
            amountRow(QStringLiteral("Descuento"), -preview->discountCents,
                      QStringLiteral("zelto-connected-sale-preview-discount"));
        amountRow(preview->taxesIncluded.value_or(false) ? QStringLiteral("Impuestos incluidos") : QStringLiteral("Impuestos"),
                  preview->taxCents);
        if (!preview->taxes.empty()) {
            auto* breakdown = new QToolButton(p.amounts);
            breakdown->setObjectName(QStringLiteral("zelto-connected-sale-tax-breakdown"));
            breakdown->setText(QStringLiteral("Desglose de impuestos"));
            breakdown->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
            breakdown->setCheckable(true);
            breakdown->setChecked(p.taxesExpanded);
            breakdown->setAutoRaise(true);
            breakdown->setArrowType(p.taxesExpanded ? Qt::DownArrow : Qt::RightArrow);
            breakdown->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            p.amountRows->addWidget(breakdown);
            breakdown->show();
            connect(breakdown, &QToolButton::toggled, this, [this](bool on) {
                m_parts->taxesExpanded = on;
                render();
            });
            if (p.taxesExpanded)
                for (const auto& tax : preview->taxes)
                    amountRow(tax.name, tax.amountCents);
        }
        if (preview->tipCents >= 1)
            amountRow(QStringLiteral("Propina"), preview->tipCents);
        QFrame* rule = ZeltoOperationWidgets::divider(p.amounts);
        p.amountRows->addWidget(rule);
        rule->show();
        orderTotal(preview->totalCents);
    } else if (!in.lines.empty()) {
        if (m_previewRefusal && m_previewRefusal->first == previewRequest()) {
            QLabel* refusal = redLine(QStringLiteral("zelto-connected-sale-preview-failure"), p.amounts);
            refusal->setText(m_previewRefusal->second);
            refusal->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
            p.amountRows->addWidget(refusal);
            refusal->show();
        }
        if (const std::optional<int64_t> items = itemAmount(in.lines))
            amountRow(QStringLiteral("Importe de artículos"), *items, QStringLiteral("zelto-connected-sale-article-amount"));
    } else {
        orderTotal(0);
    }
}

void ZeltoConnectedSaleView::renderSheets()
{
    Parts& p = *m_parts;
    if (p.heldFailure)
        showRed(p.heldFailure, m_cartFailure);
    if (p.noteFailure)
        showRed(p.noteFailure, m_cartFailure);
    if (p.heldSheet && p.heldRows) {
        p.heldNotice->setVisible(!m_inputs.lines.empty());
        while (QLayoutItem* item = p.heldRows->takeAt(0)) {
            ZeltoOperationWidgets::discard(item->widget());
            delete item;
        }
        QWidget* host = p.heldRows->parentWidget();
        const auto row = [&](const QString& title, const QString& detail, const QString& note) {
            auto* widget = new QWidget(host);
            auto* line = new QHBoxLayout(widget);
            line->setContentsMargins(0, 4, 0, 4);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            auto* heading = new QLabel(title, widget);
            heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
            texts->addWidget(heading);
            texts->addWidget(ZeltoOperationWidgets::secondaryLine(detail, widget));
            if (!note.isEmpty()) {
                auto* noteLabel = new QLabel(note, widget);
                noteLabel->setWordWrap(true);
                noteLabel->setMaximumHeight(2 * noteLabel->fontMetrics().lineSpacing() + 2);
                texts->addWidget(noteLabel);
            }
            line->addLayout(texts, 1);
            p.heldRows->addWidget(widget);
            widget->show();
            return std::make_pair(widget, line);
        };
        // In business time, as the toolbar's clock: not this computer's zone.
        const QTimeZone zone = m_inputs.branchTimeZone.value_or(ZeltoTimeZone::branch());
        for (const auto& draft : m_inputs.heldDrafts) {
            auto [widget, line] = row(draft.customer ? draft.customer->name : QStringLiteral("Público general"),
                                      QString::number(draft.units()) + QStringLiteral(" artículos · ")
                                          + ZeltoOperationWidgets::abbreviatedDateTime(draft.updatedAt, zone),
                                      draft.note);
            auto* resume = button(QStringLiteral("Recuperar"),
                                  QStringLiteral("zelto-connected-sale-resume-") + draft.id.toString(QUuid::WithoutBraces),
                                  widget);
            line->addWidget(resume);
            const QUuid id = draft.id;
            connect(resume, &QPushButton::clicked, this, [this, id] {
                const auto resumeDraft = m_inputs.onResume;
                if (!resumeDraft)
                    return;
                if (const std::optional<QString> refused = attempt([&] { resumeDraft(id); })) {
                    m_cartFailure = refused;
                    render();
                    return;
                }
                if (m_parts->heldSheet)
                    m_parts->heldSheet->close();
                m_cartFailure.reset();
                m_quoteFailure.reset();
                m_preview.reset();
                render();
            });
        }
        for (const auto& order : m_inputs.heldCounters) {
            auto [widget, line] = row(order.label, ZeltoOperationWidgets::abbreviatedDateTime(order.heldAt, zone), QString());
            auto* consult = button(QStringLiteral("Consultar"), QStringLiteral("zelto-connected-sale-consult-") + order.id(),
                                   widget);
            auto* remove = button(QStringLiteral("Quitar de espera"),
                                  QStringLiteral("zelto-connected-sale-unhold-") + order.id(), widget);
            line->addWidget(consult);
            line->addWidget(remove);
            connect(consult, &QPushButton::clicked, this, [this, order] {
                m_heldCounterToOpen = order;
                if (m_parts->heldSheet)
                    m_parts->heldSheet->close();
            });
            const QString id = order.id();
            connect(remove, &QPushButton::clicked, this, [this, id] {
                if (const auto removeHeld = m_inputs.onRemoveHeldCounter)
                    editDraft([&] { removeHeld(id); });
            });
        }
        p.heldRows->addStretch(1);
    }
}

// MARK: - Actions

void ZeltoConnectedSaleView::setQuantity(const ZeltoConnectedSaleLine& line, int64_t quantity)
{
    if (!canChangeLines())
        return;
    const auto set = m_inputs.onSetQuantity;
    if (!set)
        return;
    const QString id = line.id;
    m_cartFailure = attempt([&] { set(id, quantity); });
    render();
}

void ZeltoConnectedSaleView::pause()
{
    const auto pauseOrder = m_inputs.onPause;
    if (!pauseOrder || !canChangeLines() || m_inputs.lines.empty() || !m_inputs.catalogActive)
        return;
    editDraft(pauseOrder);
}

void ZeltoConnectedSaleView::openLineEditor(const ZeltoConnectedSaleLine& line)
{
    if (!canChangeLines() || m_parts->lineEditor)
        return;
    auto* sheet = new ZeltoConnectedLineEditor(line, m_inputs.onEditLine, m_inputs.onSetQuantity,
                                               m_inputs.onLoadServiceStaff, m_inputs.branchTimeZone, m_cartFailure,
                                               this, m_clock);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_parts->lineEditor = sheet;
    connect(sheet, &QDialog::finished, this, [this] { m_parts->lineEditor = nullptr; });
    connect(sheet, &ZeltoConnectedLineEditor::failed, this, [this](const QString& message) {
        m_cartFailure = message;
        render();
    });
    connect(sheet, &ZeltoConnectedLineEditor::applied, this, [this] {
        m_cartFailure.reset();
        m_quoteFailure.reset();
        m_preview.reset();
        render();
    });
    sheet->open();
}

void ZeltoConnectedSaleView::openCustomerPopover()
{
    Parts& p = *m_parts;
    if ((p.customerPopover && p.customerPopover->isVisible()) || !p.customer->isEnabled())
        return;
    auto* popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("zelto-connected-sale-customer-popover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_customerPicker) {
        const auto choose = [view = QPointer<ZeltoConnectedSaleView>(this)](const std::optional<Customer>& customer) {
            if (view)
                view->chooseCustomer(customer);
        };
        if (QWidget* picker = m_customerPicker(checkoutCustomer(), m_inputs.onSearchCustomers, choose, popover))
            column->addWidget(picker);
    }
    if (m_newCustomerSheet && m_canManageCustomers) {
        column->addWidget(ZeltoOperationWidgets::divider(popover));
        auto* create = new QPushButton(QStringLiteral("Nuevo cliente"), popover);
        create->setObjectName(QStringLiteral("zelto-connected-sale-new-customer"));
        create->setAccessibleName(QStringLiteral("Nuevo cliente"));
        create->setAutoDefault(false);
        auto* holder = new QWidget(popover);
        auto* padded = new QVBoxLayout(holder);
        padded->setContentsMargins(12, 12, 12, 12);
        padded->addWidget(create);
        column->addWidget(holder);
        connect(create, &QPushButton::clicked, this, [this, popover] {
            popover->close();
            const auto choose = [view = QPointer<ZeltoConnectedSaleView>(this)](const Customer& customer) {
                if (view)
                    view->chooseCustomer(customer);
            };
            if (QDialog* sheet = m_newCustomerSheet(choose, this)) {
                sheet->setAttribute(Qt::WA_DeleteOnClose);
                sheet->open();
            }
        });
    }
    p.customerPopover = popover;
    popover->adjustSize();
    popover->move(p.customer->mapToGlobal(QPoint(0, p.customer->height())));
    popover->show();
}

void ZeltoConnectedSaleView::openHeldOrders()
{
    Parts& p = *m_parts;
    if (!canChangeLines() || p.heldSheet || !m_inputs.onResume)
        return;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("zelto-connected-sale-held-orders"));
    sheet->setWindowTitle(QStringLiteral("Órdenes en espera"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(460, 290);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Órdenes en espera"), sheet);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    column->addWidget(title);
    p.heldNotice = ZeltoOperationWidgets::secondary(QStringLiteral("La orden actual también quedará en espera."), sheet);
    column->addWidget(p.heldNotice);
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    auto* host = new QWidget(scroll);
    p.heldRows = new QVBoxLayout(host);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);
    p.heldFailure = redLine(QStringLiteral("zelto-connected-sale-held-error"), sheet);
    column->addWidget(p.heldFailure);
    auto* close = button(QStringLiteral("Cerrar"), QStringLiteral("zelto-connected-sale-held-close"), sheet);
    close->setShortcut(QKeySequence::Cancel);
    column->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(sheet, &QDialog::finished, this, [this] {
        m_parts->heldSheet = nullptr;
        m_parts->heldRows = nullptr;
        m_parts->heldFailure = nullptr;
        m_parts->heldNotice = nullptr;
        // Only "Consultar" leaves an order to open once the sheet is gone.
        if (std::optional<ZeltoConnectedHeldCounterOrder> order = std::exchange(m_heldCounterToOpen, std::nullopt))
            if (const auto open = m_inputs.onOpenCounter)
                open(*order);
    });
    p.heldSheet = sheet;
    renderSheets();
    sheet->open();
}

void ZeltoConnectedSaleView::openNoteEditor()
{
    Parts& p = *m_parts;
    if (!canChangeLines() || p.noteSheet || !m_inputs.onSaveNote)
        return;
    m_noteInput = m_inputs.draftNote;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("zelto-connected-sale-note-editor"));
    sheet->setWindowTitle(QStringLiteral("Nota de venta"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(420);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Nota de venta"), sheet);
    title->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title2, QFont::DemiBold));
    column->addWidget(title);
    auto* editor = new QPlainTextEdit(m_noteInput, sheet);
    ZeltoAccessibility::identify(editor, QStringLiteral("zelto-connected-sale-note-text"), QStringLiteral("Nota de venta"));
    editor->setMinimumHeight(100);
    column->addWidget(editor);
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] { m_noteInput = editor->toPlainText(); });
    p.noteFailure = redLine(QStringLiteral("zelto-connected-sale-note-error"), sheet);
    column->addWidget(p.noteFailure);
    auto* buttons = new QHBoxLayout;
    auto* cancel = button(QStringLiteral("Cancelar"), QStringLiteral("zelto-connected-sale-note-cancel"), sheet);
    cancel->setShortcut(QKeySequence::Cancel);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* save = ZeltoOperationWidgets::prominentButton(QStringLiteral("Guardar"), sheet);
    save->setObjectName(QStringLiteral("zelto-connected-sale-note-save"));
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, [this] {
        if (const auto saveNote = m_inputs.onSaveNote) {
            const QString note = m_noteInput;
            if (const std::optional<QString> refused = attempt([&] { saveNote(note); })) {
                m_cartFailure = refused;
                render();
                return;
            }
        }
        if (m_parts->noteSheet)
            m_parts->noteSheet->close();
        m_cartFailure.reset();
        m_quoteFailure.reset();
        m_preview.reset();
        render();
    });
    connect(sheet, &QDialog::finished, this, [this] {
        m_parts->noteSheet = nullptr;
        m_parts->noteFailure = nullptr;
    });
    p.noteSheet = sheet;
    renderSheets();
    sheet->open();
}

void ZeltoConnectedSaleView::openDiscount()
{
    Parts& p = *m_parts;
    const auto apply = m_inputs.onApplyDiscount;
    if (!canChangeLines() || m_inputs.lines.empty() || !apply || p.discountSheet)
        return;
    // A quote-only order asks for no approval.
    auto* sheet = new ZeltoConnectedOrderDiscountEditor(
        m_inputs.discount, m_inputs.discountReason, m_inputs.discountStatus, apply,
        m_inputs.quoteOnly ? ZeltoConnectedOrderDiscountEditor::Request() : m_inputs.onRequestDiscount, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    p.discountSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this] { m_parts->discountSheet = nullptr; });
    sheet->open();
}

void ZeltoConnectedSaleView::openApprovals()
{
    Parts& p = *m_parts;
    if (!m_inputs.discountClient || p.approvalsSheet)
        return;
    auto* sheet = new ZeltoConnectedServeDiscountInbox(m_inputs.discountClient, m_inputs.registerEvents, m_clock,
                                                       m_inputs.branchTimeZone.value_or(ZeltoTimeZone::branch()), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    p.approvalsSheet = sheet;
    sheet->open();
}

void ZeltoConnectedSaleView::confirmClearOrder()
{
    if (!canChangeLines() || m_inputs.lines.empty() || m_parts->clearConfirmation)
        return;
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Vaciar la orden?"),
                                   QStringLiteral("¿Vaciar la orden?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("zelto-connected-sale-clear-confirmation"));
    dialog->setInformativeText(QStringLiteral("Se quitarán los artículos y se restablecerá el cliente de la venta."));
    QPushButton* clear = dialog->addButton(QStringLiteral("Vaciar orden"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("zelto-connected-sale-clear-confirm"));
    dialog->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(clear, &QPushButton::clicked, this, &ZeltoConnectedSaleView::clearOrder);
    m_parts->clearConfirmation = dialog;
    connect(dialog, &QDialog::finished, this, [this] { m_parts->clearConfirmation = nullptr; });
    dialog->open();
}

void ZeltoConnectedSaleView::confirmEnding(bool unpaid)
{
    const bool offered = unpaid ? bool(m_inputs.onLeaveUnpaid) : bool(m_inputs.onAbandonPending);
    if (m_recovering || !offered || !m_inputs.pendingSale || m_parts->abandonSheet)
        return;
    const ZeltoConnectedPendingSale pending = *m_inputs.pendingSale;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("zelto-connected-sale-abandon-sheet"));
    sheet->setWindowTitle(unpaid ? QStringLiteral("Dejar pedido con saldo pendiente") : QStringLiteral("Anular cobro pendiente"));
    sheet->setMinimumWidth(460);
    auto* column = new QVBoxLayout(sheet);
    auto* heading = new QLabel(unpaid ? QStringLiteral("¿Dejar el pedido con saldo pendiente?")
                                      : QStringLiteral("¿Anular el cobro pendiente?"),
                               sheet);
    heading->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    column->addWidget(heading);
    const QString what =
        unpaid ? QStringLiteral("La tarjeta no se cobró. El pedido queda en Quembino con %1 por cobrar y la caja vuelve a "
                                "vender; se guarda quién lo dejó así, cuándo y por qué.")
                     .arg(ZeltoMoney::formatted(pending.unpaidCents))
               : QStringLiteral("Quembino no registró esta venta de %1. Devuelve %2 al cliente: el cobro queda anulado y "
                                "se guarda quién lo anuló, cuándo y por qué.")
                     .arg(ZeltoMoney::formatted(pending.totalCents), ZeltoMoney::formatted(pending.handBackCents));
    auto* explanation = new QLabel(what, sheet);
    explanation->setObjectName(QStringLiteral("zelto-connected-sale-abandon-amount"));
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto* reason = new QLineEdit(sheet);
    reason->setObjectName(QStringLiteral("zelto-connected-sale-abandon-reason"));
    reason->setAccessibleName(QStringLiteral("Motivo"));
    reason->setPlaceholderText(unpaid ? QStringLiteral("Motivo (por ejemplo: tarjeta rechazada, pagará después)")
                                      : QStringLiteral("Motivo (por ejemplo: se devolvió el efectivo)"));
    reason->setMaxLength(500);
    column->addWidget(reason);
    // Shown from the start, empty, so that a refusal moves no button.
    auto* refusal = redLine(QStringLiteral("zelto-connected-sale-abandon-error"), sheet);
    refusal->setMinimumHeight(refusal->fontMetrics().lineSpacing() * 2);
    refusal->show();
    column->addWidget(refusal);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = button(QStringLiteral("Cancelar"), QStringLiteral("zelto-connected-sale-abandon-cancel"), sheet);
    buttons->addWidget(cancel);
    auto* confirm = button(unpaid ? QStringLiteral("Dejar con saldo") : QStringLiteral("Anular cobro"),
                           QStringLiteral("zelto-connected-sale-abandon-confirm"), sheet);
    confirm->setStyleSheet(QStringLiteral("color: #d70015;"));
    confirm->setEnabled(false);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(reason, &QLineEdit::textChanged, confirm, [this, confirm](const QString& text) {
        confirm->setEnabled(!text.trimmed().isEmpty() && !m_recovering);
    });
    connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, sheet, [this, sheet, reason, refusal, confirm, unpaid] {
        if (unpaid) {
            refusal->clear();
            confirm->setEnabled(false);
            leaving(this, sheet, reason->text());
            return;
        }
        const auto abandon = m_inputs.onAbandonPending;
        if (!abandon)
            return;
        const QString why = reason->text();
        if (const std::optional<QString> refused = attempt([&] { abandon(why); })) {
            refusal->setText(*refused);
            return;
        }
        sheet->accept();
    });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_parts->abandonSheet = sheet;
    sheet->open();
}

QCoro::Task<> ZeltoConnectedSaleView::leaving(QPointer<ZeltoConnectedSaleView> view, QPointer<QDialog> sheet, QString reason)
{
    const auto leave = view->m_inputs.onLeaveUnpaid;
    if (!leave)
        co_return;
    view->m_recovering = true;
    view->render();
    std::optional<QString> failure;
    QString outcome;
    try {
        QCoro::Task<QString> leavingTask = leave(reason);
        outcome = co_await leavingTask;
    } catch (const ZeltoCancelled&) {
        failure = QString();
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!view)
        co_return;
    view->m_recovering = false;
    view->render();
    if (failure) {
        if (sheet) {
            sheet->findChild<QLabel*>(QStringLiteral("zelto-connected-sale-abandon-error"))->setText(*failure);
            auto* reasonField = sheet->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sale-abandon-reason"));
            sheet->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-abandon-confirm"))
                ->setEnabled(!reasonField->text().trimmed().isEmpty());
        }
        co_return;
    }
    if (sheet)
        sheet->accept();
    auto* notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Pedido con saldo pendiente"), outcome,
                                   QMessageBox::Ok, view);
    notice->setObjectName(QStringLiteral("zelto-connected-sale-left-unpaid"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->open();
}

void ZeltoConnectedSaleView::confirmDiscard()
{
    if (m_recovering || !m_inputs.onDiscardUnsent || m_parts->discardConfirmation)
        return;
    auto* dialog = new QMessageBox(QMessageBox::Warning, QStringLiteral("¿Descartar el borrador sin enviar?"),
                                   QStringLiteral("¿Descartar el borrador sin enviar?"), QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("zelto-connected-sale-discard-confirmation"));
    dialog->setInformativeText(QStringLiteral("Los productos de la orden se conservan para volver a cotizar."));
    QPushButton* discard = dialog->addButton(QStringLiteral("Descartar borrador"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("zelto-connected-sale-discard-confirm"));
    dialog->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(discard, &QPushButton::clicked, this, [this] {
        // The sale model restores the working order; the footer follows its state.
        if (const auto discardUnsent = m_inputs.onDiscardUnsent)
            if (const std::optional<QString> refused = attempt(discardUnsent)) {
                m_cartFailure = refused;
                render();
            }
    });
    m_parts->discardConfirmation = dialog;
    connect(dialog, &QDialog::finished, this, [this] { m_parts->discardConfirmation = nullptr; });
    dialog->open();
}

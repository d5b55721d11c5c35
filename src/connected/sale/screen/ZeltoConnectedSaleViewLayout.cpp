// The order panel's widgets, built once, and how they show the inputs of
// the moment: heading, counter order, customer, functions, lines and footer.
#include "connected/sale/screen/ZeltoConnectedSaleView.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "connected/sale/screen/ZeltoConnectedSaleCartRow.h"
#include "connected/sale/screen/ZeltoConnectedSaleViewParts.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoAmountLabel.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoRegisterStyle.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"

using State = ZeltoConnectedSaleState::Case;
using ZeltoConnectedSaleViewParts::attempt;
using ZeltoConnectedSaleViewParts::button;
using ZeltoConnectedSaleViewParts::redLine;
using ZeltoConnectedSaleViewParts::showRed;

namespace {

// Rows built at once; more are built as the list scrolls towards its end.
constexpr int kRowBatch = 30;

// Wraps the captions that reach the code as plain char pointers, as those in the quick payment
// table do; QStringLiteral only takes a literal written in place.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Makes one entry of the functions list, without a caption, because three of them (held, note,
// quoteOnly) get theirs in renderFunctions() from the inputs of the moment. The caller owns
// nothing: the parent deletes the button.
QPushButton* entry(const QString& identifier, QWidget* parent)
{
    auto* result = new QPushButton(parent);
    result->setObjectName(identifier);
    result->setFlat(true);
    result->setStyleSheet(QStringLiteral("text-align: left; padding: 0 8px 3px 8px;"));
    return result;
}

}  // namespace

// MARK: - Layout

void ZeltoConnectedSaleView::build()
{
    // Everything build() makes that must change later is kept as a pointer in m_parts. The render
    // methods use those pointers without testing them, so build() has to have run before the first
    // render(), and a widget added to Parts has to be created here.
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
    // The rule names the frame by its object name, because a bare background would also be
    // inherited by the labels and buttons inside it. Renaming the object without changing the
    // selector would lose the fill.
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
    // The callback is copied out of m_inputs before it runs, so the function being called stays
    // alive even if running it leads to new inputs being set. The other handlers here that call an
    // input copy it first in the same way.
    connect(p.pauseCounter, &QPushButton::clicked, this, [this] {
        if (const auto pauseCounter = m_inputs.onPauseCounter)
            editDraft(pauseCounter);
    });
    // Leaving goes through attempt(), which gives back a message when the step is refused. The
    // message is kept in m_cartFailure, and render() puts it on the red failure line; without a
    // refusal an earlier message is left as it was. The panel is drawn again in both cases.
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
    ZeltoAccessibility::identify(p.customer, QStringLiteral("zelto-connected-sale-customer"));
    // In a QDialog, Qt makes push buttons auto-default, so Return would press one of them. Turning
    // it off keeps Return from opening the customer list.
    p.customer->setAutoDefault(false);
    p.customer->setMinimumHeight(26);
    p.customer->setStyleSheet(QStringLiteral("text-align: left; padding: 0 3px;"));
    column->addWidget(p.customer);
    connect(p.customer, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openCustomerPopover);
    // This row and p.customer stand for each other: renderCustomer() shows at most one of them, so
    // they can lie one after the other in the column without both taking room.
    p.serveCustomer = new QPushButton(this);
    ZeltoAccessibility::identify(p.serveCustomer, QStringLiteral("zelto-connected-sale-serve-customer"));
    p.serveCustomer->setAccessibleDescription(QStringLiteral("Cambiar cliente fiscal en Vivid"));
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
    // Spoken without the chevron its text ends with, which is drawing.
    p.functionsHeader->setAccessibleName(QStringLiteral("Funciones de venta"));
    p.functionsHeader->setMinimumHeight(25);
    p.functionsHeader->setFont(ZeltoTypography::zelto(ZeltoTextStyle::body, QFont::Medium));
    functions->addWidget(p.functionsHeader);
    // Folding hides this inner widget only, so the header that unfolds it stays on screen.
    p.entries = new QWidget(p.functions);
    // Two entries a row: one a row, at 768 pixels high, the list took the
    // order's lines' height and its entries ran into one another.
    auto* entries = new QGridLayout(p.entries);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setHorizontalSpacing(4);
    entries->setVerticalSpacing(2);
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
    // The style set just below replaces the one given by entry() instead of adding to it, which is
    // why it repeats the alignment and padding. It needs full selectors because the colour hangs
    // on the :enabled state.
    p.clear = entry(QStringLiteral("zelto-connected-sale-clear-order"), p.entries);
    p.clear->setText(QStringLiteral("Vaciar orden"));
    // Red only while it can be pressed: a disabled entry reads as disabled.
    p.clear->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 8px 3px 8px; } "
                                          "QPushButton:enabled { color: #d70015; }"));
    // Counts the entries placed, and afterwards gives the row for the check box. With eight
    // entries it ends at 8, and (8 + 1) / 2 = 4 is the first row under rows 0 to 3. Rounding up
    // keeps that true for an odd number: 7 entries also end in row 3 and give 4.
    int place = 0;
    for (QWidget* item : std::initializer_list<QWidget*>{p.openQuotes, p.pause, p.held, p.note, p.quoteOnly,
                                                         p.discount, p.approvals, p.clear}) {
        // The third entry, at place 2, goes to row 1, column 0; the eighth, at place 7, to row 3,
        // column 1. Cells are fixed here, so an entry that renderFunctions() hides leaves its half
        // empty, and the others do not move up.
        entries->addWidget(item, place / 2, place % 2, Qt::AlignLeft);
        ++place;
    }
    // Its sentence is longer than half the panel.
    entries->addWidget(p.stockException, (place + 1) / 2, 0, 1, 2, Qt::AlignLeft);
    entries->setColumnStretch(0, 1);
    entries->setColumnStretch(1, 1);
    functions->addWidget(p.entries);
    column->addWidget(p.functions);
    // Only the flag changes here; render() then turns it into the chevron, the spoken state and
    // the visibility of the entries, so these cannot disagree.
    connect(p.functionsHeader, &QPushButton::clicked, this, [this] {
        m_showSaleFunctions = !m_showSaleFunctions;
        render();
    });
    // An entry used folds the list back: it is there to be used and put
    // away, not to keep the order's lines short.
    for (QPushButton* item : {p.openQuotes, p.pause, p.held, p.note, p.quoteOnly, p.discount, p.approvals, p.clear})
        connect(item, &QPushButton::clicked, this, &ZeltoConnectedSaleView::foldSaleFunctions);
    // Qt runs the slots of a signal in the order they were connected. The fold connected in the
    // loop above has therefore already drawn the panel again when one of the actions below starts,
    // and connecting an action before that loop would turn this round. The check box is not in the
    // loop, so ticking it leaves the list open.
    connect(p.openQuotes, &QPushButton::clicked, this, [this] {
        if (const auto open = m_inputs.onOpenQuotes)
            open();
    });
    connect(p.pause, &QPushButton::clicked, this, &ZeltoConnectedSaleView::pause);
    connect(p.held, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openHeldOrders);
    connect(p.note, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openNoteEditor);
    connect(p.quoteOnly, &QPushButton::clicked, this, [this] {
        // The entry is already disabled while lines cannot change, but that is as old as the last
        // render; asking again here covers a state that has moved on since.
        if (const auto toggle = m_inputs.onToggleQuoteOnly; toggle && canChangeLines())
            editDraft(toggle);
    });
    connect(p.discount, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openDiscount);
    connect(p.approvals, &QPushButton::clicked, this, &ZeltoConnectedSaleView::openApprovals);
    // Uses clicked and not toggled, because renderFunctions() calls setChecked(), which emits
    // toggled but never clicked; with toggled, drawing the box would flip the model. Qt has
    // already changed the tick when this runs, so without a callback render() is needed to put it
    // back to what the inputs say.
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
    ZeltoTabOrder::keepFocusInSight(p.scroll);
    p.scroll->setWidgetResizable(true);
    p.scroll->setFrameShape(QFrame::NoFrame);
    p.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p.rowsHost = new QWidget(p.scroll);
    p.rows = new QVBoxLayout(p.rowsHost);
    p.rows->setContentsMargins(0, 0, 0, 0);
    p.rows->setSpacing(0);
    // The stretch takes the height left over, so that a few rows stay at the top instead of
    // spreading. placeRows() removes it with the other items and has to add it again as the last
    // one.
    p.rows->addStretch(1);
    p.scroll->setWidget(p.rowsHost);
    column->addWidget(p.scroll, 1);
    // Builds the next batch once less than about a page is left below. With a maximum of 900 and a
    // page of 400, that starts at 500. Near the end this fires for many small moves, so
    // buildMoreRows() returns at once when nothing remains to build.
    connect(p.scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const QScrollBar* bar = m_parts->scroll->verticalScrollBar();
        if (value >= bar->maximum() - bar->pageStep())
            buildMoreRows();
    });
    // Has the same stretch as the scroll area because it takes its place: renderLines() never
    // shows both. Both are hidden when there are no lines and the state does not allow cart
    // changes.
    p.empty = ZeltoOperationWidgets::emptyState(QStringLiteral("Orden vacía"),
                                                QStringLiteral("Agrega un artículo del catálogo."), nullptr, this);
    p.empty->setObjectName(QStringLiteral("zelto-connected-sale-empty"));
    column->addWidget(p.empty, 1);

    // 6. Storage notice; 7. failure line.
    p.storage = new QWidget(this);
    auto* storage = new QVBoxLayout(p.storage);
    storage->setContentsMargins(0, 0, 0, 0);
    p.storageMessage = redLine(QStringLiteral("zelto-connected-sale-storage-error"), p.storage);
    // The message itself stays visible for good; render() shows or hides the p.storage widget
    // around it, together with the button.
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
    // The footer holds the blocks for all the states at once, and renderFooter() picks among them
    // by visibility. Hidden widgets take no room in a Qt layout, so the order in which they are
    // added here is simply their order from top to bottom when shown.
    auto* footer = new QVBoxLayout;
    footer->setSpacing(10);

    p.terminal = new QWidget(this);
    auto* terminal = new QVBoxLayout(p.terminal);
    terminal->setContentsMargins(0, 0, 0, 0);
    p.terminalTitle = new QLabel(p.terminal);
    p.terminalTitle->setObjectName(QStringLiteral("zelto-connected-sale-terminal-phase"));
    p.terminalTitle->setFont(ZeltoTypography::zelto(ZeltoTextStyle::headline));
    terminal->addWidget(p.terminalTitle);
    // Kept as a local and not in Parts because nothing about it changes after this: it comes and
    // goes with p.terminal.
    auto* openTerminal = button(QStringLiteral("Ver cobro en terminal"), QStringLiteral("zelto-connected-sale-terminal-open"),
                                p.terminal);
    ZeltoRegisterStyle::makeProminent(openTerminal);
    terminal->addWidget(openTerminal);
    footer->addWidget(p.terminal);
    // The flag is set before the checkout is presented, and render() comes last so that the panel
    // is drawn with it: the counter's ways out and the tax customer row are disabled while
    // m_checkoutPresented is true. The receipt button below follows the same order.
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
    ZeltoAccessibility::label(spinner, QStringLiteral("Registrando venta"));
    // A range from 0 to 0 makes Qt draw a busy indicator without a percentage, as there is no
    // progress to measure here.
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
    p.pendingWait = ZeltoOperationWidgets::secondary(QString(), p.pendingWays);
    p.pendingWait->setObjectName(QStringLiteral("zelto-connected-sale-pending-wait"));
    ways->addWidget(p.pendingWait);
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
    // The two endings share one confirmation and differ only in the argument: false gives up the
    // pending charge, true leaves the order with an unpaid balance. Swapping them would confirm
    // the other ending.
    connect(p.abandonPending, &QPushButton::clicked, this, [this] { confirmEnding(false); });
    connect(p.leaveUnpaid, &QPushButton::clicked, this, [this] { confirmEnding(true); });
    // Unlike the two endings above, this one calls the input directly, without confirmEnding(). It
    // draws the panel again only for a refusal, to show the message.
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

    // A discount beyond the operator's own limit is said on the order, with
    // the way to settle it, before anyone reaches the charge.
    p.discountMark = new QWidget(this);
    p.discountMark->setObjectName(QStringLiteral("zelto-connected-sale-discount-mark"));
    auto* mark = new QVBoxLayout(p.discountMark);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(6);
    p.discountMarkText = new QLabel(p.discountMark);
    p.discountMarkText->setObjectName(QStringLiteral("zelto-connected-sale-discount-mark-text"));
    p.discountMarkText->setWordWrap(true);
    p.discountMarkText->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
    mark->addWidget(p.discountMarkText);
    // Separate from p.failure, so that a request about the discount that failed is told next to
    // the mark it concerns. renderFooter() shows it only for the mark it belongs to.
    p.discountMarkFailure = redLine(QStringLiteral("zelto-connected-sale-discount-mark-failure"), p.discountMark);
    mark->addWidget(p.discountMarkFailure);
    p.discountMarkAction = button(QStringLiteral("Solicitar autorización"),
                                  QStringLiteral("zelto-connected-sale-discount-mark-action"), p.discountMark);
    mark->addWidget(p.discountMarkAction);
    footer->addWidget(p.discountMark);
    connect(p.discountMarkAction, &QPushButton::clicked, this, &ZeltoConnectedSaleView::actOnDiscountMark);

    // Articles already in a quote are said on the order, with the way to
    // empty it, so that nobody charges them here and there.
    p.quoted = new QWidget(this);
    p.quoted->setObjectName(QStringLiteral("zelto-connected-sale-quoted"));
    auto* quoted = new QVBoxLayout(p.quoted);
    quoted->setContentsMargins(0, 0, 0, 0);
    quoted->setSpacing(6);
    p.quotedText = new QLabel(p.quoted);
    p.quotedText->setObjectName(QStringLiteral("zelto-connected-sale-quoted-text"));
    p.quotedText->setWordWrap(true);
    p.quotedText->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
    p.quotedText->setStyleSheet(QStringLiteral("color: #b25000;"));
    quoted->addWidget(p.quotedText);
    p.quotedClear = button(QStringLiteral("Vaciar orden"), QStringLiteral("zelto-connected-sale-quoted-clear"), p.quoted);
    quoted->addWidget(p.quotedClear, 0, Qt::AlignLeft);
    footer->addWidget(p.quoted);
    connect(p.quotedClear, &QPushButton::clicked, this, &ZeltoConnectedSaleView::confirmClearOrder);

    p.unavailable = ZeltoOperationWidgets::secondary(QString(), this);
    ZeltoAccessibility::identify(p.unavailable, QStringLiteral("zelto-connected-sale-unavailable"));
    footer->addWidget(p.unavailable);

    p.checkout = button(QStringLiteral("Cobrar"), QStringLiteral("zelto-connected-sale-checkout"), this);
    p.checkout->setFont(ZeltoTypography::zelto(ZeltoTextStyle::title3, QFont::DemiBold));
    p.checkout->setMinimumHeight(34);
    ZeltoRegisterStyle::makeProminent(p.checkout);
    footer->addWidget(p.checkout);
    // An empty optional means that no payment method is named in advance; the quick payment
    // buttons below call the same method with theirs.
    connect(p.checkout, &QPushButton::clicked, this, [this] { openCheckout(std::nullopt); });

    p.quickPayments = new QWidget(this);
    auto* quick = new QHBoxLayout(p.quickPayments);
    quick->setContentsMargins(0, 0, 0, 0);
    quick->setSpacing(6);
    // One line here is enough for another quick button: its object name comes from the raw value
    // of the method, and its spoken name from the caption.
    const std::pair<ZeltoConnectedCheckoutMethod, const char*> quickMethods[] = {
        {ZeltoConnectedCheckoutMethod::cash, "Efectivo"},
        {ZeltoConnectedCheckoutMethod::card, "Tarjeta"},
        {ZeltoConnectedCheckoutMethod::transfer, "Transferencia"},
    };
    for (const auto& [method, title] : quickMethods) {
        auto* quickButton = new QPushButton(text(title), p.quickPayments);
        // The caption alone would be read as a bare word, so the spoken name says what pressing
        // does: "Efectivo" becomes "Cobrar con efectivo".
        ZeltoAccessibility::identify(
            quickButton, QStringLiteral("zelto-connected-sale-shortcut-") + QString::fromLatin1(rawValue(method)),
            QStringLiteral("Cobrar con ") + text(title).toLower());
        quickButton->setFont(ZeltoTypography::zelto(ZeltoTextStyle::caption, QFont::Medium));
        quickButton->setAutoDefault(false);
        quickButton->setMinimumHeight(40);
        quick->addWidget(quickButton, 1);
        // The method is captured by value because the table is a local of build() and is gone when
        // the button is pressed.
        connect(quickButton, &QPushButton::clicked, this, [this, method] { openCheckout(method); });
    }
    footer->addWidget(p.quickPayments);

    p.createQuote = button(QStringLiteral("Crear cotización"), QStringLiteral("zelto-connected-sale-create-quote"), this);
    ZeltoRegisterStyle::makeProminent(p.createQuote);
    footer->addWidget(p.createQuote);
    // Uses the same callback as the "Cotizaciones" entry, but only with lines in the order and
    // while they may change. These are the conditions renderFooter() enables the button by, asked
    // again at the click.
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
    // The shortcut follows the button, so it cannot open a checkout that the panel does not offer.
    // isVisibleTo(this) asks whether the button is hidden within the panel, whatever the state of
    // the window around it. Qt::Key_Return is the main Return key; Qt has another code for Enter
    // on the keypad.
    connect(p.checkoutShortcut, &QShortcut::activated, this, [this] {
        if (m_parts->checkout->isVisibleTo(this) && m_parts->checkout->isEnabled())
            openCheckout(std::nullopt);
    });
}

// Draws the whole panel from m_inputs and the view's own flags, so handlers change a flag and call
// this instead of touching widgets. The preview task is brought up to date before anything is
// drawn, and changed() goes out last, when all the parts agree. A slot connected directly to
// changed() must not call render(), or the two would call each other without end.
void ZeltoConnectedSaleView::render()
{
    updatePreviewTask();
    renderHeading();
    renderCounter();
    renderCustomer();
    renderFunctions();
    renderLines();
    Parts& p = *m_parts;
    // The error decides whether the notice appears; the callback decides only whether its button
    // does. With an error and no callback, the message stands alone.
    p.storage->setVisible(m_inputs.draftStorageError.has_value());
    p.storageMessage->setText(m_inputs.draftStorageError.value_or(QString()));
    p.reload->setVisible(bool(m_inputs.onReloadDrafts));
    showRed(p.failure, m_cartFailure);
    renderFooter();
    renderSheets();
    Q_EMIT changed();
}

// The folio of a receipt wins over that of a card-terminal charge, and without either the label is
// hidden.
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
    // Lines sold by amount have no pieces to count and add 0. Lines of 2 and 3 pieces and one by
    // amount give "5 artículos"; an order with by-amount lines only gives 0, which hides the
    // label.
    int64_t units = 0;
    for (const auto& line : m_inputs.lines)
        units += line.byAmount ? 0 : line.quantity;
    p.units->setText(units == 1 ? QStringLiteral("1 artículo") : QString::number(units) + QStringLiteral(" artículos"));
    p.units->setVisible(units >= 1);
}

// The banner appears for an order that has a counter title, and each way out only if its callback
// is set. Both are locked while a quote is starting or the checkout is open, so the order cannot
// be swapped under either.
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

// Chooses between the customer control and the tax customer row. An order of the panel's own gets
// the control if both customer callbacks are set, and so does a counter order that allows a
// customer. Otherwise the tax customer row is shown, if it can be edited; failing that, neither
// is.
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
    // Both spoken without the chevron their text ends with, which is drawing.
    p.customer->setAccessibleName(QStringLiteral("Cliente de la venta, ") + name);
    // A counter order that allows a customer has its own rule, spelled out here, because
    // canChangeLines() is about the lines; other orders go by canChangeLines().
    p.customer->setEnabled(kiosk ? allowsCartChanges(m_inputs.state) && !m_quoteStarting && !m_inputs.terminalStatus
                                 : canChangeLines());
    p.serveCustomer->setVisible(!control && bool(m_inputs.onEditServeCustomer));
    const QString serveName = m_inputs.serveCustomer ? m_inputs.serveCustomer->name : QStringLiteral("Público general");
    p.serveCustomer->setText(QStringLiteral("Cliente fiscal: %1  ›").arg(serveName));
    p.serveCustomer->setAccessibleName(QStringLiteral("Cliente fiscal: %1").arg(serveName));
    p.serveCustomer->setToolTip(serveName);
    p.serveCustomer->setEnabled(allowsCartChanges(m_inputs.state) && !m_quoteStarting && !m_checkoutPresented);
}

// Returns without drawing when the list is already folded; otherwise it draws the whole panel
// once.
void ZeltoConnectedSaleView::foldSaleFunctions()
{
    if (!m_showSaleFunctions)
        return;
    m_showSaleFunctions = false;
    render();
}

void ZeltoConnectedSaleView::renderFunctions()
{
    Parts& p = *m_parts;
    const Inputs& in = m_inputs;
    // The section needs the quotes or the clear callback to appear at all. The other entries are
    // shown by their own callbacks, but only inside it, so setting onPause alone does not bring
    // the section up. A counter order never has it.
    p.functions->setVisible(!in.counterTitle && (in.onOpenQuotes || in.onClearOrder));
    p.functionsHeader->setText(QStringLiteral("Funciones de venta  ") + (m_showSaleFunctions ? QStringLiteral("▴") : QStringLiteral("▾")));
    p.functionsHeader->setAccessibleDescription(m_showSaleFunctions ? QStringLiteral("Expandido") : QStringLiteral("Contraído"));
    p.entries->setVisible(m_showSaleFunctions);
    // One answer for all the entries below, so that they are locked and freed together in one
    // pass. The entries that act on lines also ask for at least one.
    const bool can = canChangeLines();
    const bool hasLines = !in.lines.empty();
    p.openQuotes->setVisible(bool(in.onOpenQuotes));
    p.pause->setVisible(bool(in.onPause));
    p.pause->setEnabled(can && hasLines && in.catalogActive);
    // Held drafts and held counter orders are counted as one: 2 drafts and 1 counter order read
    // "Órdenes en espera (3)". With none, the caption has no number and the entry is disabled.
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
    // Depends on the client alone and is not disabled with the others, so authorisations can be
    // looked at while the lines are locked.
    p.approvals->setVisible(bool(in.discountClient));
    p.stockException->setVisible(bool(in.onToggleStockException));
    p.stockException->setChecked(in.stockException);
    // Once the exception is on and the order has lines, it cannot be taken back, since those lines
    // may have been added under it. Off with 3 lines can be ticked; on with 3 lines is locked; on
    // with none can be unticked. A quote-only order has it locked throughout.
    p.stockException->setEnabled(!in.quoteOnly && can && !(in.stockException && hasLines));
    p.clear->setVisible(bool(in.onClearOrder));
    p.clear->setEnabled(can && hasLines);
    p.pauseShortcut->setEnabled(bool(in.onPause));
}

// Keeps the row widgets of lines that are still in the order, found by line id, and leaves making
// new ones to placeRows(). With rows for A, B and C and new lines A, C and D, the widgets of A and
// C are kept, B is discarded and D gets one if it falls within the rows built. Ids have to be
// unique, as two lines with the same id would share one widget.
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
        // A row found is moved from the old map to the new one, so whatever is left in rowByID
        // after the loop belongs to no line shown and can be discarded.
        auto found = p.rowByID.find(lines[size_t(i)].id);
        if (found != p.rowByID.end()) {
            kept.insert(*found);
            p.rowByID.erase(found);
        }
    }
    for (auto& [id, row] : p.rowByID)
        ZeltoOperationWidgets::discard(row);
    p.rowByID = std::move(kept);
    // At least one batch, but never fewer than were already built, so that a redraw does not take
    // away rows the operator has scrolled to. With 100 lines and 60 built it stays 60; when the
    // order drops to 12 it becomes 12, and back at 50 lines it starts again from 30.
    p.builtRows = std::min(shown, std::max(p.builtRows, kRowBatch));
    placeRows();
}

// Adds one batch for the scroll handler, up to the number of lines shown: with 75 lines, 30
// becomes 60 and then 75. Past that it returns before laying anything out.
void ZeltoConnectedSaleView::buildMoreRows()
{
    Parts& p = *m_parts;
    const int shown = std::min(int(m_inputs.lines.size()), kMaximumLines);
    if (p.builtRows >= shown)
        return;
    p.builtRows = std::min(shown, p.builtRows + kRowBatch);
    placeRows();
}

// Lays out the first builtRows rows again from nothing, making those that do not exist yet. Both
// callers set builtRows to no more than the number of lines before calling, which is what keeps
// the indexing into lines within bounds.
void ZeltoConnectedSaleView::placeRows()
{
    Parts& p = *m_parts;
    const auto& lines = m_inputs.lines;
    const int shown = std::min(int(lines.size()), kMaximumLines);
    // Deleting a layout item does not delete the widget it holds, so the row widgets survive and
    // are added again below in the current order. The dividers belong to no line and are made new
    // each time.
    while (QLayoutItem* item = p.rows->takeAt(0))
        delete item;
    for (QFrame* line : p.dividers)
        ZeltoOperationWidgets::discard(line);
    p.dividers.clear();
    const bool can = canChangeLines();
    const auto format = [this](int64_t cents) { return formatMoney(cents); };
    std::vector<QWidget*> placed;
    for (int i = 0; i < p.builtRows; ++i) {
        const ZeltoConnectedSaleLine& line = lines[size_t(i)];
        // A reference into the map: for an id not seen before, operator[] puts in a null pointer,
        // and the assignment below fills that same slot. Without the reference the new row would
        // not be remembered.
        ZeltoConnectedSaleCartRow*& row = p.rowByID[line.id];
        if (!row) {
            row = new ZeltoConnectedSaleCartRow(p.rowsHost);
            // Connected only when the row is made, since doing it on each pass would run the
            // handlers several times per click. The capture copies the pointer, not the map slot
            // it came from, and the line is asked of the row when the signal arrives, so a reused
            // row acts on the line it has by then.
            connect(row, &ZeltoConnectedSaleCartRow::quantityRequested, this, [this, row](int64_t quantity) {
                setQuantity(row->line(), quantity);
            });
            connect(row, &ZeltoConnectedSaleCartRow::editRequested, this, [this, row] { openLineEditor(row->line()); });
        }
        row->update(line, can, format);
        p.rows->addWidget(row);
        // Qt does not show a child on its own when it is made after its parent is already on
        // screen, hence the explicit call; the dividers and the footer's amount rows need it too.
        row->show();
        placed.push_back(row);
        // A divider under every row but the last line's.
        if (i + 1 < shown) {
            // Measured against the lines shown and not the rows built so far: with 30 of 75 built,
            // the thirtieth row still gets its divider, because more rows will follow under it.
            QFrame* divider = ZeltoOperationWidgets::divider(p.rowsHost);
            p.dividers.push_back(divider);
            p.rows->addWidget(divider);
            divider->show();
        }
    }
    p.rows->addStretch(1);
    // Rows made as lines come are reached in the order they are listed,
    // where the lines lie in the column.
    ZeltoTabOrder::follow(p.scroll, placed);
}

// Decides which footer blocks apply, then refills the amounts. A card-terminal status takes the
// footer over from every state but the receipt. Without one, charging, recovery and receipt have
// their own blocks, and editing, quoting and quoted share the order block, called "order" here.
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
    // m_recovering locks the buttons for a recovery and a search alike; m_searching only tells
    // which of the two captions says that work is going on.
    p.recover->setText(m_recovering && !m_searching ? QStringLiteral("Consultando Quembino…")
                                                    : QStringLiteral("Recuperar venta"));
    p.recover->setEnabled(!m_recovering);
    // Only the operator who recorded a sale can send it again.
    p.recover->setVisible(!in.pendingSale || in.pendingSale->own);
    p.discard->setVisible(bool(in.onDiscardUnsent));
    p.discard->setEnabled(!m_recovering);
    const std::optional<ZeltoConnectedPendingSale>& pending = in.pendingSale;
    const std::optional<QString> wait = pendingWaitText();
    // Opens under the terminal panel or the recovery banner, and only with something to tell or
    // offer, because an empty widget would still add the footer's spacing. Each way inside needs
    // both the permission of the pending sale and its callback.
    p.pendingWays->setVisible(pending && (terminal || state == State::recovery)
                              && (pending->finding || pending->canSearch || pending->canEnd || pending->canLeaveUnpaid
                                  || wait));
    p.pendingFinding->setVisible(pending && pending->finding);
    p.pendingFinding->setText(pending && pending->finding ? *pending->finding : QString());
    p.pendingWait->setVisible(wait.has_value());
    p.pendingWait->setText(wait.value_or(QString()));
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
    // The reason is told only for a sale that has lines: an empty order has nothing to charge yet,
    // and a quote-only one is not charged here.
    p.unavailable->setVisible(order && !in.quoteOnly && in.unavailableReason && !in.lines.empty());
    p.unavailable->setText(in.unavailableReason.value_or(QString()));
    const std::optional<ZeltoConnectedDiscountMark>& mark = in.discountMark;
    p.discountMark->setVisible(order && !in.quoteOnly && mark);
    p.discountMarkText->setText(mark ? mark->text : QString());
    p.discountMarkText->setStyleSheet(mark && mark->granted ? QStringLiteral("color: #2e7d32;")
                                                            : QStringLiteral("color: #b25000;"));
    // The failure is stored with the text of the mark it was about. When the discount changes and
    // the mark reads differently, the old failure no longer matches and disappears without anyone
    // having to clear it.
    showRed(p.discountMarkFailure, mark && m_markFailure && m_markFailure->first == mark->text
                                       ? std::optional(m_markFailure->second)
                                       : std::nullopt);
    // A mark that can be requested needs onRequestDiscount; one that cannot be requested but can
    // be refreshed needs onReadDiscountRules. With neither, the text stands without a button.
    p.discountMarkAction->setVisible(mark && (mark->canRequest ? bool(in.onRequestDiscount)
                                                               : mark->canRefresh && in.onReadDiscountRules));
    p.discountMarkAction->setText(mark && mark->canRefresh ? QStringLiteral("Consultar autorización")
                                                           : QStringLiteral("Solicitar autorización"));
    p.discountMarkAction->setEnabled(!m_markWorking && canChangeLines());
    // Looked up only while the order block is shown, so a draft's quote is not mentioned beside a
    // charge or a receipt. The pointer is not owned and is used only within this pass.
    const ZeltoConnectedDraftQuote* quote = order ? shownDraftQuote() : nullptr;
    p.quoted->setVisible(quote);
    if (quote)
        p.quotedText->setText(quote->orderFolio
                                  ? QStringLiteral("Los artículos de esta orden están en %1, que se convirtió en el pedido %2.")
                                        .arg(quoteName(*quote), *quote->orderFolio)
                                  : QStringLiteral("Los artículos de esta orden están en %1.").arg(quoteName(*quote)));
    p.quotedClear->setEnabled(canChangeLines());
    // The charge button and the quote button further down exclude each other through quoteOnly, so
    // the order offers one main action at a time.
    p.checkout->setVisible(order && !in.quoteOnly);
    // A marked discount's total is not one to charge until it is authorised.
    p.checkout->setText(preview && (!mark || mark->granted) ? QStringLiteral("Cobrar ") + formatMoney(preview->totalCents)
                                                            : QStringLiteral("Cobrar"));
    p.checkout->setEnabled(canOpen);
    p.quickPayments->setVisible(order && !in.quoteOnly && in.onCompletePayment);
    p.quickPayments->setEnabled(canOpen);
    p.createQuote->setVisible(order && in.quoteOnly && in.onOpenQuotes);
    p.createQuote->setEnabled(!in.lines.empty() && canChangeLines());
    // In the other states the amounts are hidden, so their old rows are left in place and replaced
    // the next time an order is shown.
    if (!order)
        return;

    // The amounts are remade each time: they hold nothing to click but the tax breakdown.
    while (QLayoutItem* item = p.amountRows->takeAt(0)) {
        // Everything in this layout was put there with addWidget(), so widget() is not null. The
        // tax breakdown button reaches this loop through its own toggled signal and render(), so
        // whatever discard() does must be fit for a widget that is still emitting.
        ZeltoOperationWidgets::discard(item->widget());
        delete item;
    }
    // The helper hands back the caption label through its last argument, and it is used at once
    // without a test. The identifier is optional because the rows for subtotal, taxes and tip have
    // none.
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
    // Used for a previewed total and for the zero of an empty order, so both look the same and
    // carry the same object names.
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
        ZeltoAccessibility::label(amount, QStringLiteral("Total"));
        line->addWidget(amount, 0, Qt::AlignBaseline);
        auto* code = new QLabel(moneyCurrencyCode(), row);
        code->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout, QFont::Medium));
        code->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(code, 0, Qt::AlignBaseline);
        p.amountRows->addWidget(row);
        row->show();
    };
    if (preview) {
        // The service's subtotal has the discount taken off already: the
        // rows that are summed (subtotal, taxes, tip) add up to the total,
        // and the discount is told beside them, never as one more term.
        const bool discounted = preview->discountCents >= 1;
        // With a subtotal of 9000 cents after a discount of 1000, and taxes of 1440, the total is
        // 9000 + 1440 = 10440. The caption says that the discount is already in, so that nobody
        // subtracts the 1000 again.
        amountRow(discounted ? QStringLiteral("Subtotal con descuento") : QStringLiteral("Subtotal"),
                  preview->subtotalCents);
        if (discounted) {
            QLabel* note = ZeltoOperationWidgets::secondary(
                QStringLiteral("Incluye un descuento de %1.").arg(formatMoney(preview->discountCents)), p.amounts);
            note->setObjectName(QStringLiteral("zelto-connected-sale-preview-discount"));
            note->setFont(ZeltoTypography::zelto(ZeltoTextStyle::caption));
            p.amountRows->addWidget(note);
            note->show();
        }
        // When the preview does not say whether taxes are included, they are captioned as not
        // included. Only the caption depends on it, not the amount.
        amountRow(preview->taxesIncluded.value_or(false) ? QStringLiteral("Impuestos incluidos") : QStringLiteral("Impuestos"),
                  preview->taxCents);
        if (!preview->taxes.empty()) {
            auto* breakdown = new QToolButton(p.amounts);
            breakdown->setObjectName(QStringLiteral("zelto-connected-sale-tax-breakdown"));
            breakdown->setText(QStringLiteral("Desglose de impuestos"));
            breakdown->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
            breakdown->setCheckable(true);
            // Set before toggled is connected below. Connected first, checking the button on an
            // expanded breakdown would call render(), which would make and check another button,
            // and so on without end.
            breakdown->setChecked(p.taxesExpanded);
            breakdown->setAutoRaise(true);
            breakdown->setArrowType(p.taxesExpanded ? Qt::DownArrow : Qt::RightArrow);
            breakdown->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            p.amountRows->addWidget(breakdown);
            breakdown->show();
            // The button is remade at each render, so whether it is open is kept in Parts and not
            // in the button. The handler draws everything again to add or remove the rows of the
            // single taxes.
            connect(breakdown, &QToolButton::toggled, this, [this](bool on) {
                m_parts->taxesExpanded = on;
                render();
            });
            // These rows split up the tax amount above them and are not further terms of the
            // total.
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
        // The refusal is kept with the request it answered and shown only while the order would
        // still send that same request, so changing the order makes it go away.
        if (m_previewRefusal && m_previewRefusal->first == previewRequest()) {
            QLabel* refusal = redLine(QStringLiteral("zelto-connected-sale-preview-failure"), p.amounts);
            refusal->setText(m_previewRefusal->second);
            refusal->setFont(ZeltoTypography::zelto(ZeltoTextStyle::callout));
            p.amountRows->addWidget(refusal);
            refusal->show();
        }
        // Without a preview there are no taxes or final total to show, so the sum of the lines has
        // its own caption and is not called a total. If itemAmount() gives no value, the row is
        // left out instead of showing zero.
        if (const std::optional<int64_t> items = itemAmount(in.lines))
            amountRow(QStringLiteral("Importe de artículos"), *items, QStringLiteral("zelto-connected-sale-article-amount"));
    } else {
        // An empty order has nothing to preview, and its total is shown as zero.
        orderTotal(0);
    }
}

/*
 * Runs the sheet that takes a sale from its quote to its receipt. Outside facts arrive as m_inputs
 * through setInputs(), the cashier's choices live in m_view, and refresh() maps both through
 * content() to one panel, which showContent() keeps or replaces before fitToScreen() sizes the
 * sheet. follow() compares the quote before and after an input change to clear old entries, load
 * the payment options and start terminal polling. The option load, the submission and the upload
 * are coroutines that hold the sheet through a QPointer, raise a flag in m_view while they run and
 * refresh when they end. m_closed and a generation counter let a late option load be dropped.
 */
#include "connected/sale/checkout/ZeltoConnectedSaleCheckout.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "connected/sale/checkout/ZeltoConnectedCheckoutReceipt.h"
#include "connected/sale/checkout/ZeltoConnectedPaymentInputs.h"
#include "connected/sale/checkout/ZeltoConnectedProof.h"
#include "connected/sale/checkout/ZeltoConnectedSaleCheckoutParts.h"
#include "connected/session/ZeltoCancelled.h"
#include "domain/ZeltoError.h"
#include "domain/ZeltoMoney.h"
#include "platform/ZeltoClock.h"
#include "platform/ZeltoSettings.h"
#include "printing/ZeltoThermalPrinter.h"
#include "ui/ZeltoAccessibility.h"
#include "ui/ZeltoCenteredLoading.h"
#include "ui/ZeltoOperationWidgets.h"
#include "ui/ZeltoTabOrder.h"
#include "ui/ZeltoTypography.h"
#include "ui/ZeltoWindowFrame.h"

namespace {

using Method = ZeltoConnectedCheckoutMethod;
using Tender = ZeltoConnectedCheckoutTender;
using Phase = ZeltoConnectedCheckoutTerminalPhase;
using Form = ZeltoConnectedCheckoutForm;
using ZeltoConnectedSaleCheckoutParts::button;
using ZeltoConnectedSaleCheckoutParts::failureOf;
using ZeltoConnectedSaleCheckoutParts::redLine;
using ZeltoConnectedSaleCheckoutParts::reserved;
using ZeltoConnectedSaleCheckoutParts::reservedLine;
using ZeltoConnectedSaleCheckoutParts::stack;
using ZeltoConnectedSaleCheckoutParts::textRow;

// Upper bound for the height updatePayment() asks for the scrolling fields.
constexpr int kMaximumFieldsHeight = 355;

QString methodTitle(Method method)
{
    switch (method) {
    case Method::cash:
        return QStringLiteral("Efectivo");
    case Method::card:
        return QStringLiteral("Tarjeta");
    case Method::transfer:
        return QStringLiteral("Transferencia");
    case Method::mixed:
        return QStringLiteral("Mixto");
    case Method::cod:
        return QStringLiteral("Contra entrega");
    case Method::credit:
        return QStringLiteral("Crédito");
    }
    // Reached only for a value outside the enum. The switch has no default, so a compiler can
    // point out a method added without a title.
    return {};
}

QStyle::StandardPixmap methodIcon(Method method)
{
    switch (method) {
    case Method::cash:
        return QStyle::SP_DialogYesButton;
    case Method::card:
        return QStyle::SP_DriveHDIcon;
    case Method::transfer:
        return QStyle::SP_BrowserReload;
    case Method::mixed:
        return QStyle::SP_FileDialogListView;
    case Method::cod:
        return QStyle::SP_DirHomeIcon;
    case Method::credit:
        return QStyle::SP_ComputerIcon;
    }
    return QStyle::SP_CustomBase;
}

// Replaces what `holder` shows with a fresh column.
QVBoxLayout* refill(QWidget* holder, int spacing)
{
    // The holder must already have a layout. Its direct children go and one new inner widget takes
    // their place. Callers reach that widget through the returned layout's parentWidget() and use
    // it as the parent of their rows, so the next refill drops all the rows together.
    for (QWidget* child : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        ZeltoOperationWidgets::discard(child);
    auto* inner = new QWidget(holder);
    holder->layout()->addWidget(inner);
    return stack(inner, spacing);
}

}  // namespace

ZeltoConnectedSaleCheckout::ZeltoConnectedSaleCheckout(Inputs inputs, ZeltoClock& clock, ZeltoThermalPrinter* thermal,
                                                       std::shared_ptr<ZeltoConnectedProofChooser> chooser,
                                                       QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_clock(clock), m_thermal(thermal), m_chooser(std::move(chooser))
{
    setObjectName(QStringLiteral("zelto-connected-sale-checkout"));
    setWindowTitle(QStringLiteral("Cobrar"));
    setWindowModality(Qt::WindowModal);
    setFont(ZeltoTypography::zelto(ZeltoTextStyle::body));
    setFixedWidth(515);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(15);
    // A busy printer keeps the sheet from being closed and disables the button for a new sale, so
    // a change in the printer has to be drawn.
    if (m_thermal)
        connect(m_thermal, &ZeltoThermalPrinter::changed, this, &ZeltoConnectedSaleCheckout::refresh);
    refresh();
    // The first appearance runs the quote's task without the change rules.
    follow(quoteID());
}

ZeltoConnectedSaleCheckout::~ZeltoConnectedSaleCheckout() = default;

void ZeltoConnectedSaleCheckout::setInputs(Inputs inputs)
{
    // The old id is taken before the inputs are overwritten, because follow() has to see whether
    // the quote changed. follow() runs before refresh(), so the panel is drawn with the entries
    // already cleared for a new quote.
    const std::optional<QString> previous = quoteID();
    m_inputs = std::move(inputs);
    follow(previous);
    refresh();
}

// Reacts to the step from the previous quote to the current one. On the first run both ids are
// equal, yet the block below still applies the initial method and starts loading the options.
// Later it runs when the id changes, which includes the quote going away.
void ZeltoConnectedSaleCheckout::follow(const std::optional<QString>& previousQuote)
{
    if (m_closed)
        return;
    const bool firstRun = m_quoteGeneration == 0;
    const ZeltoConnectedSaleQuoteDisplay* quote = m_inputs.state.quote();
    if (firstRun || previousQuote != quoteID()) {
        // A quote that went away (a charge refused before it left) keeps
        // its failure on screen and the cash typed for the next quote of
        // the same amount; a new quote is a new attempt.
        if (!firstRun && quote) {
            m_view.actionFailure.reset();
            // Cash typed for 15,000 cents survives a lost quote that is followed by another of
            // 15,000, since m_typedTotal keeps the last quoted total meanwhile. A new quote of
            // 16,000 clears it.
            if (m_typedTotal != quote->totalCents)
                m_view.form.received.clear();
        }
        // Moves on with each change of quote, its loss included. The first value is 1, which
        // leaves 0 free for loads not tied to a quote.
        const uint64_t generation = ++m_quoteGeneration;
        // The caller's initial method is applied once, so a later quote keeps what the cashier has
        // chosen since.
        if (!m_view.didApplyInitialMethod) {
            m_view.didApplyInitialMethod = true;
            if (m_inputs.initialMethod)
                m_view.form.method = *m_inputs.initialMethod;
        }
        // Options already loaded serve later quotes too, so the load is started only while there
        // are none and a quote exists.
        if (quoteID() && !m_view.options)
            loadingOptions(this, generation);
    }
    if (quote)
        m_typedTotal = quote->totalCents;
    if (!m_inputs.terminalStatus)
        m_view.unanswered = false;
    const std::optional<QString> folio = pendingTerminalFolio();
    // The inputs can change many times while the terminal works on the same order. Comparing
    // folios starts a poll when the pending folio changes and not on each update, and the new
    // generation number goes with the poll that replaces an earlier one.
    if (folio != m_polledFolio) {
        m_polledFolio = folio;
        const uint64_t generation = ++m_pollGeneration;
        if (folio)
            polling(this, generation);
    }
}

// follow() tells quotes apart by this id; it is empty while the state holds no quote.
std::optional<QString> ZeltoConnectedSaleCheckout::quoteID() const
{
    if (const auto* quote = m_inputs.state.quote())
        return quote->id;
    return std::nullopt;
}

// True while a charge is under way, as told by the sale's state or by the sheet's own submission.
// submit() raises the sheet's flag before the callback runs, so it also covers the time until the
// state says charging.
bool ZeltoConnectedSaleCheckout::sending() const
{
    return m_inputs.state.kind() == ZeltoConnectedSaleState::Case::charging || m_view.isSubmitting;
}

// Blocks new actions: submitting, attaching a proof, choosing a method and editing the inputs all
// test it. Unlike dismissible() it counts the option load and leaves out the printer.
bool ZeltoConnectedSaleCheckout::working() const
{
    return sending() || m_view.isRecovering || m_view.isUploading || m_view.loadingOptions;
}

// There is a folio to poll while the terminal's status can be checked and its phase is pending or
// uncertain. Other phases give nothing, which makes follow() forget the polled folio, so the same
// folio turning pending again starts a new poll.
std::optional<QString> ZeltoConnectedSaleCheckout::pendingTerminalFolio() const
{
    const auto& status = m_inputs.terminalStatus;
    if (!status || !status->canCheck || (status->phase != Phase::pending && status->phase != Phase::uncertain))
        return std::nullopt;
    return status->orderFolio;
}

bool ZeltoConnectedSaleCheckout::dismissible() const
{
    // Loading the options alone does not hold the sheet.
    return !sending() && !m_view.isRecovering && !m_view.isUploading && !(m_thermal && m_thermal->isBusy());
}

bool ZeltoConnectedSaleCheckout::available(Method method, const ZeltoConnectedCheckoutOptions& options,
                                           const std::optional<ZeltoConnectedCheckoutCustomer>& customer)
{
    switch (method) {
    case Method::cash:
        return options.cashEnabled;
    case Method::card:
        return options.cardEnabled;
    case Method::transfer:
        return options.transferEnabled;
    case Method::cod:
        return options.codEnabled;
    case Method::credit:
        return options.creditEnabled && Form::canUseCredit(customer);
    case Method::mixed:
        // A mixed sale needs two usable tenders. Cash and card are enough, whereas cash plus a
        // credit that Form::allows() refuses counts as one and makes mixed unavailable.
        return std::count_if(ZeltoConnectedCheckoutTenders::allCases.begin(),
                             ZeltoConnectedCheckoutTenders::allCases.end(),
                             [&](Tender tender) { return Form::allows(tender, options, customer); })
            >= 2;
    }
    return false;
}

// A total of 0 is checked against cash-only options and so does not wait for the load; any other
// total throws until the options are there. submit() sends the returned input and updatePayment()
// shows the exception's text, so the reason on screen and the refusal at the click come from the
// same check.
ZeltoConnectedCheckoutInput ZeltoConnectedSaleCheckout::validated(const ZeltoConnectedSaleQuoteDisplay& quote) const
{
    const int64_t total = quote.totalCents;
    if (total != 0 && !m_view.options)
        throw ZeltoError::invalid(QString::fromUtf8(kOptionsPending));
    const ZeltoConnectedCheckoutOptions options =
        total == 0 ? ZeltoConnectedCheckoutOptions::cashOnly() : *m_view.options;
    return m_view.form.input(total, options, m_inputs.customer, m_view.cardRoute);
}

// Decides which footer button shows. A terminal is returned for a positive total whose form
// includes card, with the options loaded and the chosen route still among the offered terminals. A
// manual card route gives nothing, and the plain confirm button is used.
std::optional<ZeltoConnectedTerminal> ZeltoConnectedSaleCheckout::footerTerminal(
    const ZeltoConnectedSaleQuoteDisplay& quote) const
{
    if (quote.totalCents <= 0 || !m_view.form.includes(Tender::card) || !m_view.options)
        return std::nullopt;
    return ZeltoConnectedPaymentInputs::selectedTerminal(m_view.cardRoute, *m_view.options);
}

// Loading and applying the options.

void ZeltoConnectedSaleCheckout::loadOptions()
{
    // Generation 0 marks a load the cashier asked for, which a newer quote does not make stale.
    loadingOptions(this, 0);
}

QCoro::Task<> ZeltoConnectedSaleCheckout::loadingOptions(QPointer<ZeltoConnectedSaleCheckout> sheet,
                                                        uint64_t generation)
{
    if (!sheet || sheet->m_closed || sheet->m_view.loadingOptions)
        co_return;
    sheet->m_view.loadingOptions = true;
    sheet->m_view.optionsFailure.reset();
    sheet->refresh();
    // Copied into the coroutine's frame, because setInputs() can replace m_inputs, or the sheet
    // can be destroyed, while the load is awaited.
    const auto load = sheet->m_inputs.onLoadPaymentOptions;
    std::optional<ZeltoConnectedCheckoutOptions> options;
    std::optional<QString> failure;
    // Without a loader the sheet offers cash only.
    if (!load) {
        options = ZeltoConnectedCheckoutOptions::cashOnly();
    } else {
        try {
            // A cancelled load is not told as a failure: both results stay empty. Other standard
            // exceptions become the text that the sheet shows.
            auto loading = load();
            options = co_await loading;
        } catch (const ZeltoCancelled&) {
        } catch (const std::exception& error) {
            failure = ZeltoOperationWidgets::failureText(error);
        }
    }
    // The QPointer is tested again after the wait, as the sheet may have been destroyed meanwhile;
    // no member may be touched before this.
    if (!sheet)
        co_return;
    // The flag comes down for a stale result too, otherwise working() would stay true and block
    // the sheet.
    sheet->m_view.loadingOptions = false;
    // A task of the quote's that a newer quote or the closing replaced.
    const bool stale = sheet->m_closed || (generation != 0 && generation != sheet->m_quoteGeneration);
    if (!stale) {
        if (failure)
            sheet->m_view.optionsFailure = failure;
        else if (options)
            sheet->applyOptions(std::move(*options));
    }
    sheet->refresh();
}

void ZeltoConnectedSaleCheckout::applyOptions(ZeltoConnectedCheckoutOptions options)
{
    m_view.options = std::move(options);
    const ZeltoConnectedCheckoutOptions& loaded = *m_view.options;
    ZeltoConnectedCheckoutForm& form = m_view.form;
    // An initial method given by the caller is left as it is even when unavailable, and
    // updatePayment() then says that it is not enabled. Otherwise the first available method in
    // allCases order replaces one that cannot be used; if none is available the form keeps its
    // method.
    if (!m_inputs.initialMethod && !available(form.method, loaded, m_inputs.customer)) {
        for (Method method : ZeltoConnectedCheckoutMethods::allCases) {
            if (available(method, loaded, m_inputs.customer)) {
                form.method = method;
                break;
            }
        }
    }
    // A deposit tender that is not allowed gives way to the first one offered. With none offered
    // it stays as it was, and the inputs then leave the deposit fields out.
    if (!Form::allows(form.depositMethod, loaded, m_inputs.customer)) {
        const std::vector<Tender> tenders = ZeltoConnectedPaymentInputs::depositTenders(loaded);
        if (!tenders.empty())
            form.depositMethod = tenders.front();
    }
    const auto& terminals = loaded.availableTerminals;
    const auto offered = [&](const QString& key) {
        return std::any_of(terminals.begin(), terminals.end(), [&](const auto& t) { return t.key == key; });
    };
    const auto& route = m_view.cardRoute;
    const bool keep = route
        && (route->kind == ZeltoConnectedCardRoute::Kind::manual ? loaded.manualCardEnabled : offered(route->terminalKey));
    // A route still on offer is kept, so a reload does not undo the cashier's pick. Otherwise the
    // order is the preferred terminal if it is offered, the first terminal, manual entry, and at
    // last no route. With two terminals and the second one preferred, a sheet without a route gets
    // the second.
    if (!keep) {
        if (loaded.preferredTerminalKey && offered(*loaded.preferredTerminalKey))
            m_view.cardRoute = ZeltoConnectedCardRoute::terminal(*loaded.preferredTerminalKey);
        else if (!terminals.empty())
            m_view.cardRoute = ZeltoConnectedCardRoute::terminal(terminals.front().key);
        else if (loaded.manualCardEnabled)
            m_view.cardRoute = ZeltoConnectedCardRoute::manual();
        else
            m_view.cardRoute.reset();
    }
}

// The actions.

void ZeltoConnectedSaleCheckout::submit(const ZeltoConnectedSaleQuoteDisplay& quote,
                                        const std::optional<ZeltoConnectedTerminal>& terminal)
{
    // The quote passed in must still be the current one and the state must still be quoted, so a
    // click that arrives after a change does nothing. working() keeps a second click from starting
    // another submission.
    const auto* current = m_inputs.state.quote();
    if (!m_inputs.canCharge || working() || m_inputs.state.kind() != ZeltoConnectedSaleState::Case::quoted || !current
        || current->id != quote.id)
        return;
    ZeltoConnectedCheckoutInput input;
    try {
        // Checked again at the click, and this result is what gets sent, so edits made later
        // cannot change it.
        input = validated(quote);
    } catch (const std::exception&) {
        // The footer already shows why.
        return;
    }
    // Raised before refresh(), which then draws the buttons disabled, and before the coroutine
    // starts, so that nothing gets past working() in between.
    m_view.isSubmitting = true;
    m_view.actionFailure.reset();
    refresh();
    submitting(this, quote.id, std::move(input), terminal);
}

QCoro::Task<> ZeltoConnectedSaleCheckout::submitting(QPointer<ZeltoConnectedSaleCheckout> sheet, QString quoteID,
                                                     ZeltoConnectedCheckoutInput input,
                                                     std::optional<ZeltoConnectedTerminal> terminal)
{
    // The callbacks live in this frame while they run.
    const auto startTerminal = sheet->m_inputs.onStartTerminal;
    const auto completePayment = sheet->m_inputs.onCompletePayment;
    const auto charge = sheet->m_inputs.onCharge;
    std::optional<QString> failure;
    try {
        // The order decides how the sale is paid: a chosen terminal first, then the general
        // payment callback, then the cash callback. The last one gets just the received cents and
        // no method, hence the test for a cash sale.
        if (terminal && startTerminal) {
            auto started = startTerminal(quoteID, input, *terminal);
            co_await started;
        } else if (completePayment) {
            auto completed = completePayment(quoteID, input);
            co_await completed;
        } else if (input.method == Method::cash && charge) {
            auto charged = charge(quoteID, input.receivedCents());
            co_await charged;
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!sheet)
        co_return;
    // Ends the submission whatever the outcome. A success shows nothing by itself, since the
    // receipt or terminal panel comes with the inputs the owner sets next. A cancellation leaves
    // no message either.
    sheet->m_view.isSubmitting = false;
    if (failure)
        sheet->m_view.actionFailure = failure;
    sheet->refresh();
}

void ZeltoConnectedSaleCheckout::attachProof()
{
    if (working() || !m_inputs.onUploadAttachment || !m_chooser)
        return;
    // A chooser can run a dialog with its own event loop, so the sheet's state may have moved on
    // when it returns. uploading() therefore tests the callback and working() once more.
    if (const std::optional<QString> path = m_chooser->choose(this))
        uploading(this, *path);
}

QCoro::Task<> ZeltoConnectedSaleCheckout::uploading(QPointer<ZeltoConnectedSaleCheckout> sheet, QString path)
{
    const auto upload = sheet->m_inputs.onUploadAttachment;
    if (!upload || sheet->working())
        co_return;
    sheet->m_view.attachmentFailure.reset();
    sheet->m_view.isUploading = true;
    sheet->refresh();
    std::optional<QString> failure;
    try {
        // Read once: the bytes checked are the bytes sent, whatever the
        // file turns into meanwhile.
        ZeltoConnectedProof proof = ZeltoConnectedProof::read(path);
        // Only the attachment is moved out, so proof.fileName is still there after the wait. The
        // read stands inside the try as well, which turns a refused size or type into the failure
        // shown with the proof controls.
        auto sent = upload(std::move(proof.attachment));
        const int64_t id = co_await sent;
        // The proof counts as attached once the upload has returned its id, and id and name are
        // stored together so the inputs can show one for the other.
        if (sheet) {
            sheet->m_view.form.attachmentID = id;
            sheet->m_view.attachmentName = proof.fileName;
        }
    } catch (const ZeltoCancelled&) {
    } catch (const std::exception& error) {
        failure = ZeltoOperationWidgets::failureText(error);
    }
    if (!sheet)
        co_return;
    sheet->m_view.isUploading = false;
    if (failure)
        sheet->m_view.attachmentFailure = failure;
    sheet->refresh();
}

// Also runs when the chosen method's own button is clicked. The click has unchecked that button by
// then, and refresh() checks it again from the form. The cash received is cleared, while split
// amounts, the deposit and the references stay for a return to their method.
void ZeltoConnectedSaleCheckout::chooseMethod(Method method)
{
    if (working())
        return;
    m_view.form.method = method;
    m_view.form.received.clear();
    m_view.actionFailure.reset();
    refresh();
}

// Escape and the window's close button end up here in a QDialog, so a charge, a recovery, an
// upload or a print in progress keeps the sheet open. dismiss() goes straight to done() without
// this test.
void ZeltoConnectedSaleCheckout::reject()
{
    if (dismissible())
        QDialog::reject();
}

void ZeltoConnectedSaleCheckout::done(int result)
{
    // Its tasks end with it; an action already sent finishes in the model.
    m_closed = true;
    // Moving the counters on puts the generation held by a running load or poll out of date. This
    // and the flag come before QDialog::done(), so slots it reaches already find the sheet closed.
    ++m_quoteGeneration;
    ++m_pollGeneration;
    QDialog::done(result);
}

void ZeltoConnectedSaleCheckout::dismiss()
{
    done(QDialog::Rejected);
}

bool ZeltoConnectedSaleCheckout::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    // What the sheet shows changed its size: grown once placed, it moves up
    // as far as it must to stay on the screen.
    if (event->type() == QEvent::LayoutRequest) {
        fitToScreen();
        // A hidden sheet is sized but not moved, as it has no place to correct yet.
        if (isVisible() && screen())
            ZeltoWindowFrame::keepInside(*this, screen()->availableGeometry());
    }
    return handled;
}

void ZeltoConnectedSaleCheckout::showEvent(QShowEvent* event)
{
    // Sized first: the dialog places itself by the size it has.
    fitToScreen();
    QDialog::showEvent(event);
}

void ZeltoConnectedSaleCheckout::fitToScreen()
{
    // The screen of the parent's window is used, since the sheet opens over it and may not be
    // placed yet. Without a parent the sheet asks for its own.
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : this;
    const QScreen* screen = anchor->screen();
    if (!screen || !layout())
        return;
    // Applies the style and font before anything is measured; a sheet not shown yet could
    // otherwise be sized without them.
    ensurePolished();
    // Its own title bar and borders included: a maximised window's frame,
    // which has no borders, is no measure of the sheet's.
    const int tallest = (screen->availableGeometry() - ZeltoWindowFrame::margins(*this)).height();
    // Worked out anew on each call, because the steps below change the fields' height and with it
    // the height the layout wants. activate() brings the layout up to date first.
    const auto wanted = [this] {
        layout()->activate();
        return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height();
    };
    if (QScrollArea* fields = m_payment.scroll) {
        // The fields give up height first and scroll: the buttons stay in view.
        constexpr int kFewestFieldsHeight = 65;
        // The method's most, and no more than its fields show: a card's few
        // fields leave no room empty under them.
        const QWidget* content = fields->widget();
        const int shown = (content->hasHeightForWidth() ? content->heightForWidth(fields->viewport()->width())
                                                        : content->sizeHint().height())
                          + 2 * fields->frameWidth();
        // With 180 asked by the method, content 120 high gets 120, content 400 high gets 180 and
        // scrolls, and content 40 high still gets 65.
        const int asked = std::min(m_payment.fieldsHeight, std::max(shown, kFewestFieldsHeight));
        // A new scroll area has no fixed height yet, and its maximum is then a huge default that
        // would spoil the subtraction below. Fixing it first makes maximumHeight() the height it
        // takes in the layout.
        if (fields->minimumHeight() != fields->maximumHeight())
            fields->setFixedHeight(asked);
        const int rest = wanted() - fields->maximumHeight();
        // rest is what the sheet needs without the fields. With a rest of 400, 320 asked and 700
        // on the screen, the fields get 300. With 440 on the screen just 40 would remain, so they
        // keep their least of 65 and the sheet itself is held to 440 below.
        const int given = std::max(std::min(asked, tallest - rest), std::min(asked, kFewestFieldsHeight));
        // A changed height asks the layout for another pass, and event() then calls this function
        // again. Setting it only when it differs lets those calls come to rest, and the resize
        // below is guarded for the same reason.
        if (given != fields->maximumHeight())
            fields->setFixedHeight(given);
    }
    const int height = std::min(wanted(), tallest);
    if (height != this->height())
        resize(width(), height);
}

// What the sheet shows.

QString ZeltoConnectedSaleCheckout::money(int64_t cents) const
{
    // Without a formatter from the caller the amounts use ZeltoMoney's own format.
    return m_inputs.formatMoney ? m_inputs.formatMoney(cents) : ZeltoMoney::formatted(cents);
}

QWidget* ZeltoConnectedSaleCheckout::amount(const QString& title, int64_t cents, bool emphasize, QWidget* parent)
{
    QLabel* value = nullptr;
    QWidget* row = ZeltoOperationWidgets::amountRow(title, money(cents), parent, nullptr, &value);
    value->setFont(emphasize ? ZeltoTypography::zelto(ZeltoTextStyle::title3, QFont::DemiBold)
                             : ZeltoTypography::zelto(ZeltoTextStyle::body));
    return row;
}

ZeltoConnectedSaleCheckout::Content ZeltoConnectedSaleCheckout::content() const
{
    using Case = ZeltoConnectedSaleState::Case;
    // The order is a priority. A receipt wins over a terminal status that is still set, and a
    // terminal status wins over the payment fields. Charging keeps the payment panel, so the
    // fields stay in place while the sale is sent. A quoted state with quoteStarting set falls
    // through to the quotation panel.
    const Case kind = m_inputs.state.kind();
    if (kind == Case::receipt)
        return Content::receipt;
    if (m_inputs.terminalStatus)
        return Content::terminal;
    if ((kind == Case::quoted && !m_inputs.quoteStarting) || kind == Case::charging)
        return Content::payment;
    if (kind == Case::recovery)
        return Content::recovery;
    return Content::quotation;
}

void ZeltoConnectedSaleCheckout::refresh()
{
    showContent(content());
}

void ZeltoConnectedSaleCheckout::showContent(Content kind)
{
    const auto* display = m_inputs.state.receiptDisplay();
    // The payment panel and an unchanged receipt stay in place, which keeps the scroll position
    // and the widgets the cashier is using. Other panels are built anew on each refresh.
    const bool keep = kind == m_shown
        && (kind == Content::payment || (kind == Content::receipt && display && m_shownReceipt == *display));
    // Taken before the old panel goes, so that the same control can get the focus in the new one.
    const QString focused = ZeltoTabOrder::focusedIn(m_content);
    if (!keep) {
        if (m_content) {
            // The receipt panel of the same order lives on.
            if (m_receiptPanel && !(kind == Content::receipt && display && display->documentID
                                    && *display->documentID == m_receiptPanel->documentID())) {
                m_receiptPanel->deleteLater();
                m_receiptPanel = nullptr;
            }
            // Moved out from under m_content, whose removal would otherwise take it along.
            // receiptSummary() then puts it into the new panel.
            if (m_receiptPanel)
                m_receiptPanel->setParent(this);
            ZeltoOperationWidgets::discard(m_content);
        }
        // These point into the panel just discarded. fitToScreen(), the queued focus call and the
        // code below test them, so they must be null until a new panel sets them.
        m_payment = {};
        m_done = nullptr;
        m_shownReceipt.reset();
        switch (kind) {
        case Content::quotation:
            m_content = quotationPanel();
            break;
        case Content::payment:
            m_content = paymentPanel();
            break;
        case Content::terminal:
            m_content = terminalPanel(*m_inputs.terminalStatus);
            break;
        case Content::recovery:
            m_content = recoveryPanel(m_inputs.state.recoveryMessage() ? *m_inputs.state.recoveryMessage() : QString());
            break;
        case Content::receipt:
            // Relies on a receipt state having its display. The copy is what the next call
            // compares with to decide whether the panel can stay.
            m_shownReceipt = *display;
            m_content = receiptSummary(*display);
            break;
        case Content::none:
            break;
        }
        m_shown = kind;
        if (m_content) {
            m_column->addWidget(m_content);
            // The same control of the new panel takes the focus (a status
            // of the terminal drawn anew), else its first one as soon as it
            // can take it (the payment and the receipt choose their own).
            ZeltoTabOrder::refocus(m_content, focused);
            const bool choosesItsOwn = kind == Content::payment || kind == Content::receipt;
            if (!choosesItsOwn && !m_content->isAncestorOf(focusWidget()))
                ZeltoTabOrder::openOn(m_content, [panel = m_content] { return ZeltoTabOrder::firstStop(panel); });
        }
    }
    // Runs on each refresh, for a new panel and for a kept one, since paymentPanel() leaves the
    // changing parts empty. content() picks payment for a quoted or a charging state, so quote()
    // has to give a quote in both.
    if (kind == Content::payment)
        updatePayment(*m_inputs.state.quote());
    if (m_done) {
        // The next sale waits until the printer is done; its change signal leads back here and
        // enables the button.
        m_done->setEnabled(!(m_thermal && m_thermal->isBusy()));
        // The sale recorded, Return starts the next one.
        if (!keep)
            m_done->setFocus(Qt::OtherFocusReason);
    }
    fitToScreen();
}

QWidget* ZeltoConnectedSaleCheckout::quotationPanel()
{
    auto* panel = new QWidget(this);
    auto* column = stack(panel, 15);
    column->addWidget(ZeltoOperationWidgets::heading(QStringLiteral("Cobrar"), ZeltoOperationWidgets::TextSize::title2, panel));
    // The tests below go by what matters now: a quote on its way hides any older failure, and a
    // refused charge is told before a failed quote. The plain hint remains when there is neither.
    const bool loading = m_inputs.state.kind() == ZeltoConnectedSaleState::Case::quoting || m_inputs.quoteStarting;
    if (loading) {
        auto* placeholder = new ZeltoCenteredLoading(QStringLiteral("Consultando importes e impuestos en Quembino…"), panel);
        ZeltoAccessibility::identify(placeholder, QStringLiteral("zelto-connected-quote-loading"));
        placeholder->setMinimumHeight(86);
        column->addWidget(placeholder);
    } else if (m_view.actionFailure) {
        // The charge refused on the way out brought the sheet back here.
        column->addWidget(
            reservedLine(*m_view.actionFailure, QStringLiteral("zelto-connected-cash-payment-error"), panel));
    } else if (m_inputs.quoteFailure) {
        column->addWidget(
            reservedLine(*m_inputs.quoteFailure, QStringLiteral("zelto-connected-quote-unavailable"), panel));
    } else {
        QLabel* hint =
            ZeltoOperationWidgets::secondary(QStringLiteral("Confirma los importes de la orden en Quembino antes de cobrar."), panel);
        ZeltoAccessibility::identify(hint, QStringLiteral("zelto-connected-quote-unavailable"));
        column->addWidget(reserved(hint));
    }
    auto* row = new QHBoxLayout;
    auto* cancel = button(QStringLiteral("Cancelar"), QStringLiteral("zelto-connected-quote-cancel"), panel);
    connect(cancel, &QPushButton::clicked, this, &ZeltoConnectedSaleCheckout::dismiss);
    row->addWidget(cancel);
    row->addStretch(1);
    if (!loading) {
        auto* retry = button(QStringLiteral("Consultar importes"), QStringLiteral("zelto-connected-quote-retry"), panel);
        retry->setDefault(true);
        retry->setEnabled(m_inputs.canCharge);
        connect(retry, &QPushButton::clicked, this, [this] {
            // The new quote's answer is what the panel says next.
            m_view.actionFailure.reset();
            refresh();
            if (m_inputs.onQuote)
                m_inputs.onQuote();
        });
        row->addWidget(retry);
    }
    column->addLayout(row);
    return panel;
}

// Builds the frame of the panel and leaves pointers to its changing pieces in m_payment;
// updatePayment() fills in texts, amounts and visibility. This does not run again while the panel
// is kept, so a value that can change belongs in updatePayment().
QWidget* ZeltoConnectedSaleCheckout::paymentPanel()
{
    auto* panel = new QWidget(this);
    auto* column = stack(panel, 15);
    Payment& p = m_payment;
    p.title = ZeltoOperationWidgets::heading(QString(), ZeltoOperationWidgets::TextSize::title2, panel);
    column->addWidget(p.title);
    auto* confirmed = ZeltoOperationWidgets::secondaryLine(QStringLiteral("Importes e impuestos confirmados por Quembino"), panel);
    confirmed->setObjectName(QStringLiteral("zelto-connected-quote-confirmed"));
    column->addWidget(confirmed);
    auto* group = new QGroupBox(panel);
    p.summaryHolder = group;
    auto* groupColumn = new QVBoxLayout(group);
    groupColumn->setContentsMargins(5, 5, 5, 5);
    column->addWidget(group);

    // Only this part scrolls. The summary above and the footer below stay outside it, so the total
    // and the buttons do not scroll away.
    p.scroll = new QScrollArea(panel);
    p.scroll->setWidgetResizable(true);
    p.scroll->setFrameShape(QFrame::NoFrame);
    p.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* fields = new QWidget(p.scroll);
    auto* fieldColumn = stack(fields, 13);
    fieldColumn->setContentsMargins(1, 1, 1, 1);
    p.status = new QWidget(fields);
    stack(p.status, 8);
    fieldColumn->addWidget(p.status);

    // One row when the six buttons fit the sheet, else two rows of three.
    p.picker = new QWidget(fields);
    auto* grid = new QGridLayout(p.picker);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    std::vector<QPushButton*> buttons;
    int width = 0;
    for (Method method : ZeltoConnectedCheckoutMethods::allCases) {
        auto* choice = new QPushButton(style()->standardIcon(methodIcon(method)), methodTitle(method), p.picker);
        ZeltoAccessibility::identify(choice, QStringLiteral("zelto-connected-sale-method-%1")
                                                 .arg(QString::fromLatin1(rawValue(method).data(), qsizetype(rawValue(method).size()))),
                                     methodTitle(method));
        choice->setCheckable(true);
        // clicked comes from the cashier, while setChecked() in updatePayment() sends toggled but
        // not clicked, so marking the chosen method does not choose it again.
        connect(choice, &QPushButton::clicked, this, [this, method] { chooseMethod(method); });
        width += choice->sizeHint().width() + 5;
        buttons.push_back(choice);
    }
    // 467 is the sheet's fixed width less its two margins of 24. Buttons that need more go three
    // to a row, where index 4 lands in row 1, column 1.
    const bool oneRow = width <= 515 - 48;
    for (size_t i = 0; i < buttons.size(); ++i)
        grid->addWidget(buttons[i], oneRow ? 0 : int(i / 3), oneRow ? int(i) : int(i % 3));
    fieldColumn->addWidget(p.picker);

    p.unavailable = ZeltoOperationWidgets::secondary(QString(), fields);
    p.unavailable->setObjectName(QStringLiteral("zelto-connected-sale-method-unavailable"));
    fieldColumn->addWidget(p.unavailable);
    p.inputs = new ZeltoConnectedPaymentInputs([this](int64_t cents) { return money(cents); }, fields);
    // Typing arrives here: the edited state is copied into m_view, and refresh() sends it back to
    // the inputs through setState(). Just these four members are taken, as the rest of the state
    // is filled from m_inputs and m_view. An input that edits another member needs a line of its
    // own here, or its edit is lost.
    connect(p.inputs, &ZeltoConnectedPaymentInputs::edited, this, [this](const ZeltoConnectedPaymentInputs::State& next) {
        if (working())
            return;
        m_view.form = next.form;
        m_view.cardRoute = next.cardRoute;
        m_view.attachmentName = next.attachmentName;
        m_view.attachmentFailure = next.attachmentFailure;
        refresh();
    });
    connect(p.inputs, &ZeltoConnectedPaymentInputs::reloadOptionsRequested, this, [this] {
        if (m_inputs.onLoadPaymentOptions)
            loadOptions();
    });
    connect(p.inputs, &ZeltoConnectedPaymentInputs::attachmentRequested, this, &ZeltoConnectedSaleCheckout::attachProof);
    fieldColumn->addWidget(p.inputs);
    p.summary = new QWidget(fields);
    stack(p.summary, 6);
    fieldColumn->addWidget(p.summary);
    fieldColumn->addStretch(1);
    p.scroll->setWidget(fields);
    column->addWidget(p.scroll);

    p.failure = redLine(QString(), QStringLiteral("zelto-connected-cash-payment-error"), panel);
    column->addWidget(p.failure);

    // The register's own line says so too, but under this sheet.
    p.sending = new QLabel(QStringLiteral("Registrando venta…"), panel);
    p.sending->setObjectName(QStringLiteral("zelto-connected-sale-checkout-sending"));
    column->addWidget(p.sending);

    auto* footer = new QHBoxLayout;
    auto* spinner = new QProgressBar(panel);
    ZeltoAccessibility::label(spinner, QStringLiteral("Registrando venta"));
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(40);
    p.spinner = spinner;
    footer->addWidget(spinner);
    footer->addStretch(1);
    p.cancel = button(QStringLiteral("Cancelar"), QStringLiteral("zelto-connected-sale-cancel"), panel);
    connect(p.cancel, &QPushButton::clicked, this, &ZeltoConnectedSaleCheckout::dismiss);
    footer->addWidget(p.cancel);
    // This button and the confirm button take turns, never showing together. The terminal is
    // looked up at the click, while the confirm button passes none and so cannot start a terminal.
    p.terminal = button(QString(), QStringLiteral("zelto-connected-sale-terminal-start"), panel);
    connect(p.terminal, &QPushButton::clicked, this, [this] {
        if (const auto* quote = m_inputs.state.quote())
            submit(*quote, footerTerminal(*quote));
    });
    footer->addWidget(p.terminal);
    p.confirm = button(QStringLiteral("Confirmar venta en Quembino"), QStringLiteral("zelto-connected-sale-submit"), panel);
    p.confirm->setDefault(true);
    connect(p.confirm, &QPushButton::clicked, this, [this] {
        if (const auto* quote = m_inputs.state.quote())
            submit(*quote, std::nullopt);
    });
    footer->addWidget(p.confirm);
    column->addLayout(footer);

    // The cash received takes the keyboard first once the inputs show it.
    QMetaObject::invokeMethod(this, [this] {
        // Queued, because the inputs get their fields in updatePayment(), which runs after this
        // function returns. By then the panel may have gone, which leaves m_payment.inputs null,
        // or the method may show no cash field; the focus is then left alone.
        if (m_payment.inputs)
            if (auto* field = m_payment.inputs->findChild<QLineEdit*>(QStringLiteral("zelto-connected-sale-cash-received")))
                field->setFocus();
    }, Qt::QueuedConnection);
    return panel;
}

void ZeltoConnectedSaleCheckout::updatePayment(const ZeltoConnectedSaleQuoteDisplay& quote)
{
    Payment& p = m_payment;
    const int64_t total = quote.totalCents;
    const ZeltoConnectedCheckoutForm& form = m_view.form;
    p.title->setText(total != 0 ? QStringLiteral("Cobrar") : QStringLiteral("Revisar venta"));

    QVBoxLayout* summary = refill(p.summaryHolder, 6);
    QWidget* summaryParent = summary->parentWidget();
    if (m_inputs.customer)
        summary->addWidget(textRow(QStringLiteral("Cliente"), m_inputs.customer->name, {}, summaryParent));
    // The quote's subtotal has the discount taken off already: subtotal,
    // taxes and tip add up to the total, and the discount is told beside
    // them, never as one more term.
    const bool discounted = quote.discountCents >= 1;
    // With goods of 10,000, a discount of 1,000, taxes of 1,440 and a tip of 500, the rows read
    // 9,000, 1,440 and 500, and the total 10,940.
    summary->addWidget(amount(discounted ? QStringLiteral("Subtotal con descuento") : QStringLiteral("Subtotal"),
                              quote.subtotalCents, false, summaryParent));
    if (discounted) {
        QLabel* discount = ZeltoOperationWidgets::secondary(
            QStringLiteral("Incluye un descuento de %1.").arg(money(quote.discountCents)), summaryParent);
        ZeltoAccessibility::identify(discount, QStringLiteral("zelto-connected-quote-discount"));
        summary->addWidget(discount);
    }
    summary->addWidget(amount(QStringLiteral("Impuestos"), quote.taxCents, false, summaryParent));
    if (quote.tipCents >= 1)
        summary->addWidget(amount(QStringLiteral("Propina"), quote.tipCents, false, summaryParent));
    summary->addWidget(ZeltoOperationWidgets::divider(summaryParent));
    QWidget* totalRow = amount(QStringLiteral("Total"), total, true, summaryParent);
    ZeltoAccessibility::identify(totalRow, QStringLiteral("zelto-connected-quote-total"));
    summary->addWidget(totalRow);

    std::optional<ZeltoConnectedCheckoutInput> input;
    QString invalid;
    // When validated() throws, the assignment does not happen: input stays empty and invalid holds
    // the reason. input then decides the rows and the buttons below, and invalid is the line that
    // tells the cashier what to correct.
    if (const auto failure = failureOf([&] { input = validated(quote); }))
        invalid = *failure;

    // Which of the fields show.
    QVBoxLayout* status = refill(p.status, 8);
    QWidget* statusParent = status->parentWidget();
    // A total of 0 needs no method, and without options none can be offered, so the status takes
    // the place of the picker and the fields. Once there are options, a failed reload no longer
    // hides them, and its message goes to the card inputs instead.
    const bool showFields = total != 0 && m_view.options;
    if (total == 0) {
        status->addWidget(ZeltoOperationWidgets::secondary(QStringLiteral("Esta venta tiene total de cero."), statusParent));
    } else if (!m_view.options && m_view.optionsFailure) {
        status->addWidget(redLine(*m_view.optionsFailure, QStringLiteral("zelto-connected-sale-options-failure"), statusParent));
        auto* again = button(QStringLiteral("Volver a consultar métodos"), QStringLiteral("zelto-connected-sale-options-retry"),
                             statusParent);
        again->setEnabled(!m_view.loadingOptions);
        connect(again, &QPushButton::clicked, this, &ZeltoConnectedSaleCheckout::loadOptions);
        status->addWidget(again, 0, Qt::AlignLeft);
    } else if (!m_view.options) {
        auto* progress = ZeltoOperationWidgets::secondaryLine(QStringLiteral("Consultando métodos de pago y terminales…"),
                                                              statusParent);
        progress->setObjectName(QStringLiteral("zelto-connected-sale-options-loading"));
        status->addWidget(progress);
    }
    p.status->setVisible(!showFields);
    p.picker->setVisible(showFields);
    // The order of the test matters: showFields is what guarantees that m_view.options holds a
    // value.
    const bool methodAvailable = showFields && available(form.method, *m_view.options, m_inputs.customer);
    p.unavailable->setVisible(showFields && !methodAvailable);
    p.inputs->setVisible(methodAvailable);
    p.summary->setVisible(methodAvailable);
    if (showFields) {
        const ZeltoConnectedCheckoutOptions& options = *m_view.options;
        // Disabling the picker overrides the enabled state of its buttons, so the loop below need
        // not look at working().
        p.picker->setEnabled(!working());
        for (Method method : ZeltoConnectedCheckoutMethods::allCases) {
            auto* choice = p.picker->findChild<QPushButton*>(QStringLiteral("zelto-connected-sale-method-%1")
                                                                 .arg(QString::fromLatin1(rawValue(method).data(),
                                                                                          qsizetype(rawValue(method).size()))));
            const bool chosen = method == form.method;
            choice->setChecked(chosen);
            choice->setDefault(false);
            choice->setEnabled(available(method, options, m_inputs.customer));
            choice->setToolTip(method == Method::credit && !Form::canUseCredit(m_inputs.customer)
                                   ? QStringLiteral("Selecciona un cliente con crédito habilitado.")
                                   : methodTitle(method));
        }
        p.unavailable->setText(methodTitle(form.method) + QStringLiteral(" no está habilitado en esta caja."));
        ZeltoConnectedPaymentInputs::State state;
        state.total = total;
        state.form = form;
        state.options = options;
        state.optionsFailure = m_view.optionsFailure;
        state.cardRoute = m_view.cardRoute;
        state.customer = m_inputs.customer;
        state.working = working();
        state.canReloadOptions = bool(m_inputs.onLoadPaymentOptions);
        state.canUploadAttachment = bool(m_inputs.onUploadAttachment);
        state.isUploading = m_view.isUploading;
        state.attachmentName = m_view.attachmentName;
        state.attachmentFailure = m_view.attachmentFailure;
        // setState() compares the whole state, so a refresh that changed none of it leaves the
        // fields as they are.
        p.inputs->setState(state);

        QVBoxLayout* rows = refill(p.summary, 6);
        QWidget* rowsParent = rows->parentWidget();
        if (!input) {
            QLabel* reason = ZeltoOperationWidgets::secondary(invalid, rowsParent);
            reason->setFont(ZeltoTypography::zelto(ZeltoTextStyle::footnote));
            ZeltoAccessibility::identify(reason, QStringLiteral("zelto-connected-sale-payment-validation"));
            rows->addWidget(reason);
        } else {
            // Credit is owed and not paid now, so it is left out. Parts of 10,000 in cash and
            // 40,000 on credit for a total of 50,000 give 10,000 paid now and 40,000 as Saldo por
            // cobrar.
            int64_t paidNow = 0;
            for (const auto& part : input->parts)
                if (part.method != Tender::credit)
                    paidNow += part.amountCents;
            if (paidNow < total)
                rows->addWidget(amount(QStringLiteral("Saldo por cobrar"), total - paidNow, true, rowsParent));
            const auto cash = std::find_if(input->parts.begin(), input->parts.end(),
                                           [](const auto& part) { return part.method == Tender::cash; });
            // A plain cash sale already shows its change in the inputs. Elsewhere the change is
            // measured against the cash part alone: 50,000 received for a cash part of 30,000
            // gives 20,000.
            if (input->method != Method::cash && cash != input->parts.end()
                && cash->amountCents < input->receivedCents())
                rows->addWidget(amount(QStringLiteral("Cambio a entregar"), input->receivedCents() - cash->amountCents,
                                       false, rowsParent));
        }
        // The method's fields, made anew with each method, come in Tab's
        // order where they lie: under the method buttons, before the
        // footer's buttons.
        const QList<QPushButton*> methods = p.picker->findChildren<QPushButton*>();
        if (!methods.isEmpty())
            ZeltoTabOrder::follow(methods.last(), {p.unavailable, p.inputs, p.summary});
    }
    // The height wished for the method's fields; fitToScreen() may give less. The tallest case is
    // tested first, so a cod sale whose form includes card gets 320 and not 220.
    int height = 65;
    if (total > 0 && m_view.options) {
        if (form.includes(Tender::card) || form.includes(Tender::transfer) || form.method == Method::mixed)
            height = 320;
        else if (form.method == Method::cod || form.method == Method::credit)
            height = 220;
        else
            height = 180;
    }
    p.fieldsHeight = std::min(height, kMaximumFieldsHeight);

    p.failure->setText(m_view.actionFailure.value_or(QString()));
    p.failure->setVisible(m_view.actionFailure.has_value());

    using Case = ZeltoConnectedSaleState::Case;
    p.spinner->setVisible(sending());
    p.sending->setVisible(m_inputs.state.kind() == Case::charging && !m_inputs.terminalStatus);
    // Loading the options or a recovery does not disable the button, but a charge, a submission or
    // an upload does.
    p.cancel->setEnabled(m_inputs.state.kind() != Case::charging && !m_view.isSubmitting && !m_view.isUploading);
    const std::optional<ZeltoConnectedTerminal> terminal = footerTerminal(quote);
    // The footer buttons need leave to charge, nothing running and a valid input. submit() tests
    // the same again at the click.
    const bool ready = m_inputs.canCharge && !working() && input.has_value();
    p.terminal->setVisible(terminal.has_value());
    p.confirm->setVisible(!terminal);
    if (terminal) {
        p.terminal->setText(QStringLiteral("Cobrar en ") + title(terminal->provider));
        // The terminal's button also needs its own callback. Without one submit() would go on to
        // the general payment callback.
        p.terminal->setEnabled(ready && bool(m_inputs.onStartTerminal));
    }
    p.confirm->setEnabled(ready);
}

QWidget* ZeltoConnectedSaleCheckout::receiptSummary(const ZeltoConnectedSaleReceiptDisplay& display)
{
    auto* panel = new QWidget(this);
    auto* column = stack(panel, 15);
    // A balance of at least 1 cent still to collect turns the heading from a recorded sale into a
    // recorded order.
    QLabel* recorded = ZeltoOperationWidgets::heading(display.remainingCents >= 1 ? QStringLiteral("Pedido registrado")
                                                                                 : QStringLiteral("Venta registrada"),
                                                      ZeltoOperationWidgets::TextSize::title2, panel);
    recorded->setObjectName(QStringLiteral("zelto-connected-sale-recorded"));
    recorded->setStyleSheet(QStringLiteral("color: green;"));
    column->addWidget(recorded);
    column->addWidget(textRow(QStringLiteral("Folio"), display.folio, QStringLiteral("zelto-connected-sale-folio"), panel));

    auto* group = new QGroupBox(display.totalCents != 0 ? methodTitle(display.method) : QStringLiteral("Importe"), panel);
    group->setObjectName(QStringLiteral("zelto-connected-sale-receipt-amounts"));
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(8);
    rows->addWidget(amount(QStringLiteral("Total"), display.totalCents, true, group));
    // Shown when it tells something the total does not: a sale paid in full has both amounts equal
    // and gets no such row.
    if (display.paidCents && *display.paidCents != display.totalCents)
        rows->addWidget(amount(QStringLiteral("Pagado"), *display.paidCents, false, group));
    if (display.remainingCents >= 1)
        rows->addWidget(amount(QStringLiteral("Saldo por cobrar"), display.remainingCents, true, group));
    // Every tender of a sale paid in several has its row, so the amounts
    // read against the total.
    for (const ZeltoConnectedSaleReceiptDisplay::Payment& payment : display.payments) {
        QWidget* row = amount(payment.title, payment.cents, false, group);
        row->setObjectName(QStringLiteral("zelto-connected-sale-receipt-payment"));
        rows->addWidget(row);
    }
    // Without cash received there is no change to hand over, so neither row is added.
    if (display.receivedCents >= 1) {
        rows->addWidget(amount(QStringLiteral("Efectivo recibido"), display.receivedCents, false, group));
        QWidget* change = amount(QStringLiteral("Cambio a entregar"), display.changeCents, true, group);
        ZeltoAccessibility::identify(change, QStringLiteral("zelto-connected-sale-receipt-change"));
        rows->addWidget(change);
    }
    column->addWidget(group);

    if (m_inputs.receiptActions && display.documentID) {
        // A panel still here belongs to this same document, as showContent() drops the one of
        // another order. It moves into the new panel instead of being built again.
        if (!m_receiptPanel)
            m_receiptPanel = new ZeltoConnectedCheckoutReceipt(
                display, *display.documentID, *m_inputs.receiptActions, m_thermal,
                ZeltoSettings::isUITesting(QCoreApplication::arguments()), panel);
        else
            m_receiptPanel->setParent(panel);
        column->addWidget(m_receiptPanel);
        // setParent() hides a widget, so a panel that was moved has to be shown again.
        m_receiptPanel->show();
    }

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // showContent() enables and focuses the button through m_done. A click just calls onDone, and
    // the sheet stays open until its owner acts on that.
    m_done = button(QStringLiteral("Nueva venta"), QStringLiteral("zelto-connected-sale-done"), panel);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_inputs.onDone)
            m_inputs.onDone();
    });
    row->addWidget(m_done);
    column->addLayout(row);
    return panel;
}
